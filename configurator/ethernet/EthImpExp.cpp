#include "configurator/ethernet/EthImpExp.h"

#include "common/FormLayout.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "converter/include/tpx32.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <filesystem>

TEthImp EthImp;
TEthExp EthExp;

namespace {

namespace ui = platform::ui;

constexpr const char* ConverterLibrary = "tpx32.dll";

bool TableFileExists(const std::string& dir, const std::string& table) {
    std::error_code ec;
    return !table.empty() && std::filesystem::is_regular_file(std::filesystem::path(dir) / table, ec);
}

// The converter's connection kind to the node type: 0 transport, 1 datagram, 2 TCP, 3 UDP, 4 ICP.
int NodeTypeOfConverterKind(int kind) {
    static constexpr int types[] = {NodeTransport, NodeDatagram, NodeTcp, NodeUdp, NodeIcp};
    return kind >= 0 && kind <= 4 ? types[kind] : -1;
}

// The first connection whose status word offset its job records cannot carry (one byte: 0 to 255), as a
// project stored while the page took offsets up to 2040 may hold one: named with its box and connection
// (5740), and the image is not written. 0 when every row fits.
int StatusWordOffsetUnfit(const std::string& dataDir, const std::string& connections) {
    const auto file =
        connections.empty() ? std::nullopt : platform::fs::findCaseInsensitive(dataDir, connections);
    if (!file) return 0;
    platform::table::Table t;
    t.setDatabaseName(dataDir);
    t.setTableName(file->filename().string());
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        const platform::table::Field* offset = t.findField("OffsetAW");
        if (!offset || offset->isNull() || (offset->asInteger() >= 0 && offset->asInteger() <= 255)) continue;
        // The box of the page that shows the connection's indirect addressing.
        const platform::table::Field* kind = t.findField("Verbindung");
        const int k = kind && !kind->isNull() ? kind->asInteger() : 0;
        const std::string box = k == 4 ? "IcpOffsetAW" : k >= 2 ? "TcpOffsetAW" : "TransOffsetAW";
        const platform::table::Field* name = t.findField("Verbindungsname");
        ShowMessageByIdFmt(MsgNo(5740), {std::to_string(offset->asInteger()),
                                         DBForm ? DBForm->FieldCaption(Need<ui::Control>(*DBForm, box)) : box,
                                         name ? name->asString() : std::string(), "0", "255"});
        return MsgNo(5740);
    }
    return 0;
}

} // namespace

extern "C" std::int32_t ImportNodeCallback(std::int32_t kind, const char* name) {
    if (!TVForm1) return 0;
    const std::string text = name ? name : "";
    if (kind == 11) {
        TVForm1->SetSelectedCaption(text);
        return 0;
    }
    const int nodeType = NodeTypeOfConverterKind(kind);
    if (nodeType < 0) {
        ShowMessageById(MsgNo(5316));
        return MsgNo(5316);
    }
    ui::TreeNode* station = TVForm1->TreeView1.Selected();
    if (!station) return 0;
    // Appended in table order whatever the insert mode, so that a node's position is its row; until the
    // station is expanded again every connection shows image 2.
    ui::TreeNode* node = TVForm1->AddTableNode(station, text, nodeType, std::string());
    node->ImageIndex = node->SelectedIndex = 2;
    return 0;
}

int TEthImp::Import(ui::TreeNode* node, const std::string& dataDir, const std::string& imagePath) {
    if (!node || !TVForm1) return MsgNo(5000);
    const std::string stationTable = TTVForm1::TableOfNode(node);
    const int position = node->Index();
    std::string connectionTable;
    DataTable.NewTableName(0, connectionTable);
    TTVForm1::Info(node)->ChildTable = connectionTable;
    DBTool.SetChildLink(stationTable, connectionTable, NodeStation, position);
    if (!TableFileExists(dataDir, stationTable)) {
        TVForm1->EndEdit(0);
        return 0;
    }
    // The station's pending record is written (a row in browse state is on file already: writing it
    // again would only cost a synchronised write).
    auto& stations = DataModule1().StationTable1;
    if (stations.active() && (stations.state() == platform::table::State::Edit ||
                              stations.state() == platform::table::State::Insert))
        stations.post();
    DataTable.CloseTable(NodeStation);
    DataTable.CloseTable(NodeTransport);

    int status = 0;
    auto library = platform::dynlib::Library::load(GetProgramDir(), ConverterLibrary);
    auto konvert = library.bind<KonvertFct>("Konvert");
    if (!konvert) {
        ShowMessageById(MsgNo(5333));
        status = MsgNo(5333);
    } else {
        status = konvert(imagePath.c_str(), dataDir.c_str(), stationTable.c_str(), position,
                         connectionTable.c_str(), KONVERT_IMPORT_ETHERNET, ImportNodeCallback);
        if (status != 0) {
            TVForm1->DeleteSelectedNode();
            ShowMessageById(MsgNo(5610));
        } else {
            DataBase.OpenNodeRecord(stationTable, position, std::string(), NodeStation);
            if (node->Count() == 0) {
                // An image without connections: the station keeps no link and the node no child table.
                DBTool.ClearChildLink(stationTable, NodeStation, position);
                TTVForm1::Info(node)->ChildTable.clear();
            }
        }
    }
    library.unload();
    TVForm1->EndEdit(0);
    return status;
}

int TEthExp::Export(const std::string& dataDir, const std::string& imagePath) {
    ui::TreeNode* station = TVForm1 ? TVForm1->TreeView1.Selected() : nullptr;
    if (!station) return MsgNo(5010);
    const std::string stationTable = TTVForm1::TableOfNode(station);
    if (!TableFileExists(dataDir, stationTable)) {
        ShowMessageById(MsgNo(5010));
        return MsgNo(5010);
    }
    // A connection table the station names that is missing is named, not converted as none.
    LinkedTableFile(dataDir, TTVForm1::Info(station)->ChildTable);
    DataTable.CloseTable(NodeTransport);
    const std::string connections = TTVForm1::Info(station)->ChildTable;
    if (const int unfit = StatusWordOffsetUnfit(dataDir, connections)) return unfit;
    auto library = platform::dynlib::Library::load(GetProgramDir(), ConverterLibrary);
    if (!library.loaded()) {
        ShowMessageById(MsgNo(5331));
        return MsgNo(5331);
    }
    auto konvert = library.bind<KonvertFct>("Konvert");
    if (!konvert) {
        ShowMessageById(MsgNo(5333));
        return MsgNo(5333);
    }
    const int status = konvert(imagePath.c_str(), dataDir.c_str(), stationTable.c_str(), station->Index(),
                               connections.c_str(), KONVERT_EXPORT_ETHERNET, ImportNodeCallback);
    if (status != 0) ShowMessageById(MsgNo(5611));
    return status;
}
