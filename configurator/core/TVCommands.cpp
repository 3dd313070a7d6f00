// The commands of the tree window: which tool buttons the selection and the bus type allow, import and
// export of a node's exchange file, the entry into the online windows, delete, insert mode and zoom.
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/NodeCopy.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"

#include <filesystem>

namespace {

std::optional<BusType> ProjectBus() {
    if (!MForm) return std::nullopt;
    if (MForm->Eth.Checked()) return BusType::Ethernet;
    if (MForm->Profi.Checked()) return BusType::Profibus;
    if (MForm->CPU.Checked()) return BusType::Cpu;
    return std::nullopt;
}

// The LanTyp of the LAN record that the node belongs to (its root), 0 when unknown.
int LanTypOf(ui::TreeNode* node) {
    while (node && node->Parent())
        node = node->Parent();
    if (!node) return 0;
    auto& lans = DataModule1().LANTable1;
    const auto file = platform::fs::findCaseInsensitive(ProjectDataDir(), LanTableName);
    if (!file) return 0;
    platform::table::Table t;
    t.setDatabaseName(ProjectDataDir());
    t.setTableName(file->filename().string());
    try {
        // The LAN table may be open with changes of the record being edited; those count.
        if (lans.active() &&
            platform::fs::findCaseInsensitive(lans.databaseName(), lans.tableName()) == file &&
            lans.recNo() == node->Index() + 1)
            return lans.fieldByName("LanTyp").asInteger();
        t.open();
        t.first();
        t.moveBy(node->Index());
        platform::table::Field* f = t.findField("LanTyp");
        return f && !f->isNull() ? f->asInteger() : 0;
    } catch (const platform::table::TableError&) {
        return 0;
    }
}

// The filter and extension of an exchange file kind ("tpx", "2bf", "s5d", "cfg") in a file dialog, and
// the file it proposes (empty: the one it holds).
void SetExchangeDialog(ui::OpenDialog& dialog, const char* ext, const char* file, std::string& proposed) {
    dialog.Filter = std::string("Datenbasis Dateien ( *.") + ext + ")|*." + ext;
    dialog.DefaultExt = ext;
    if (*file) proposed = file;
}

bool IsCpuFamily1(int cpuType) {
    return cpuType >= 1 && cpuType <= 16;
}
bool IsCpuFamily2(int cpuType) {
    return cpuType >= 100 && cpuType <= 112;
}

// Folder and file of the exchange file of a node type.
void ExchangeFileOf(int kind, std::string& dir, std::string& file) {
    GetExchangeFile(dir, file, kind);
}

} // namespace

void TTVForm1::FormActivate() {
    const auto bus = ProjectBus();
    BBLan.SetVisible(true);
    BBTrash.SetVisible(true);
    Panel1.SetVisible(true);
    BBICP.SetVisible(false);
    if (!bus) return;
    const bool eth = *bus == BusType::Ethernet, profi = *bus == BusType::Profibus, cpu = *bus == BusType::Cpu;
    for (ui::Button* b : {&BBStation, &BBTrans, &BBData, &BBTCP, &BBUdp})
        b->SetVisible(eth);
    for (ui::Button* b : {&BBHost, &BBSlave})
        b->SetVisible(profi);
    BBCpu.SetVisible(cpu);
    BBModul.SetVisible(profi || cpu);
    // The visible buttons stand side by side.
    int left = 0;
    for (ui::Button* b : {&BBLan, &BBStation, &BBHost, &BBCpu, &BBTrans, &BBData, &BBTCP, &BBUdp, &BBICP,
                          &BBSlave, &BBModul, &BBTrash})
        if (b->Visible()) {
            b->SetBounds(left, 2, 34, 24);
            left += 34;
        }
}

void TTVForm1::TreeView1Click() {
    ++TreeView1Clicks;
    ui::TreeNode* sel = TreeView1.Selected();
    if (!sel) return;
    const bool cpuProject = ProjectBus() == BusType::Cpu;
    const std::initializer_list<ui::Button*> connections = {&BBTrans, &BBData, &BBTCP, &BBICP, &BBUdp};
    auto set = [](std::initializer_list<ui::Button*> buttons, bool enabled) {
        for (ui::Button* b : buttons)
            b->SetEnabled(enabled);
    };
    auto setConnections = [&](bool enabled) { set(connections, enabled); };
    BBTrash.SetEnabled(true);
    const int kind = NodeType(sel);
    switch (sel->Level()) {
    case 0: {
        set({&BBLan, &BBStation, &BBHost, &BBCpu, &BBImport, &BBCpTrans, &BBCpTest}, true);
        setConnections(false);
        set({&BBSlave, &BBModul, &BBExport}, false);
        switch (LanTypOf(sel)) {
        case 1:
            set({&BBHost, &BBCpu}, false);
            break;
        case 2:
            set({&BBStation, &BBCpu, &BBCpTest}, false);
            break;
        case 4:
            set({&BBStation, &BBHost, &BBExport, &BBCpTrans, &BBCpTest}, false);
            break;
        }
        break;
    }
    case 1:
        set({&BBStation, &BBHost, &BBSlave, &BBCpu, &BBImport, &BBExport, &BBCpTrans, &BBCpTest}, true);
        setConnections(true);
        BBModul.SetEnabled(cpuProject);
        BBLan.SetEnabled(false);
        if (kind == NodeStation) {
            set({&BBHost, &BBSlave, &BBCpu, &BBModul}, false);
        } else if (kind == NodeDPHost) {
            setConnections(false);
            set({&BBStation, &BBCpu, &BBModul, &BBCpTest}, false);
        } else if (kind == NodeCpu) {
            setConnections(false);
            set({&BBStation, &BBHost, &BBSlave, &BBCpTrans, &BBCpTest}, false);
        }
        break;
    case 2:
        setConnections(true);
        BBSlave.SetEnabled(true);
        BBModul.SetEnabled(cpuProject);
        set({&BBLan, &BBStation, &BBHost, &BBCpu, &BBImport, &BBExport, &BBCpTrans, &BBCpTest}, false);
        if (kind >= NodeTransport && kind <= NodeUdp) {
            set({&BBSlave, &BBModul}, false);
        } else if (kind == NodeDPSlave) {
            setConnections(false);
            set({&BBCpu, &BBCpTrans}, false);
            BBModul.SetEnabled(!cpuProject);
        } else if (kind == NodeModul) {
            setConnections(false);
            BBSlave.SetEnabled(false);
        }
        break;
    default:
        BBModul.SetEnabled(!cpuProject);
        setConnections(false);
        set({&BBLan, &BBStation, &BBHost, &BBSlave, &BBCpu, &BBImport, &BBExport, &BBCpTrans, &BBCpTest},
            false);
        break;
    }
    if (MForm && (MForm->OnlineFormOpen || MForm->ProfiTransOpen)) set({&BBCpTrans, &BBCpTest}, false);
    const int current = NodeType(CurrentNode);
    CopyNode.SetEnabled(current != NodeDPHost && current != NodeDPSlave);
    FormActivate();
}

void TTVForm1::BBImportClick() {
    const auto bus = ProjectBus();
    if (!bus) return;
    std::string dir, file;
    ExchangeFileOf(NodeType(CurrentNode), dir, file);
    const int cpuType = handovers.cpuType ? handovers.cpuType() : 0;
    ImportDialog.InitialDir = dir;
    if (*bus == BusType::Cpu && IsCpuFamily1(cpuType)) {
        ImportDialog.InitialDir = std::filesystem::current_path().string();
        SetExchangeDialog(ImportDialog, "s5d", "db1@@@st.s5d", file);
    } else if (*bus == BusType::Cpu) {
        SetExchangeDialog(ImportDialog, "cfg", "", file);
    } else if (*bus == BusType::Profibus) {
        SetExchangeDialog(ImportDialog, "2bf", "profi.2bf", file);
    } else {
        SetExchangeDialog(ImportDialog, "tpx", "cp.tpx", file);
    }
    ImportDialog.FileName = file;
    if (!ImportDialog.Execute()) return;
    const std::string path = ImportDialog.FileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        ShowMessageById(MsgNo(5302));
        return;
    }
    ui::TreeNode* node = nullptr;
    std::function<int(ui::TreeNode*, const std::string&, const std::string&)> import;
    if (*bus == BusType::Profibus && BBHost.Enabled()) {
        node = AddNode(12);
        import = handovers.importDPMaster;
    } else if (*bus == BusType::Ethernet && BBStation.Enabled()) {
        node = AddNode(11);
        import = handovers.importCP;
    } else if (*bus == BusType::Cpu && BBCpu.Enabled()) {
        node = AddNode(17);
        import = handovers.importCPU;
    }
    NewNodePending = 0;
    int result = 0;
    if (!node)
        result = MsgNo(5000);
    else if (import)
        result = import(node, ProjectDataDir(), path);
    NewNodePending = 0;
    if (result != 0) ShowMessageById(static_cast<unsigned>(result));
}

void TTVForm1::BBExportClick() {
    const int kind = NodeType(CurrentNode);
    const int cpuType = handovers.cpuType ? handovers.cpuType() : 0;
    std::string dir, file;
    ExchangeFileOf(kind, dir, file);
    ExportDialog.InitialDir = dir;
    if (kind == NodeStation) {
        SetExchangeDialog(ExportDialog, "tpx", "cp.tpx", file);
    } else if (kind == NodeDPHost) {
        SetExchangeDialog(ExportDialog, "2bf", "profi.2bf", file);
    } else if (kind == NodeCpu && IsCpuFamily1(cpuType)) {
        ExportDialog.InitialDir = std::filesystem::current_path().string();
        SetExchangeDialog(ExportDialog, "s5d", "db1@@@st.s5d", file);
    } else if (kind == NodeCpu) {
        SetExchangeDialog(ExportDialog, "cfg", "", file);
    } else {
        return;
    }
    ExportDialog.FileName = file;
    if (!ExportDialog.Execute()) return;
    const std::filesystem::path chosen(ExportDialog.FileName);
    SetExchangeFile(chosen.parent_path().string(), chosen.filename().string(), kind);
    const std::string path = chosen.string();
    int result = 0;
    if (kind == NodeStation) {
        if (handovers.exportCP) result = handovers.exportCP(ProjectDataDir(), path);
    } else if (kind == NodeDPHost) {
        if (handovers.exportDPMaster) result = handovers.exportDPMaster(ProjectDataDir(), path);
    } else if (IsCpuFamily1(cpuType)) {
        ExpandFully(CurrentNode);
        if (handovers.exportDataBlocks) result = handovers.exportDataBlocks(path);
    } else if (IsCpuFamily2(cpuType)) {
        if (ExternalMakeFile) {
            platform::ini::IniFile::Batch makeFile(*ExternalMakeFile);
            makeFile.WriteString("INFORMATION", "HARDWARE", chosen.filename().string());
            auto& cpu = DataModule1().CPUTable1;
            if (cpu.active() && cpu.findField("CpuName"))
                makeFile.WriteString("ZARO", "CPUName", cpu.fieldByName("CpuName").asString());
            if (!makeFile.Commit()) ShowIniWriteError(*ExternalMakeFile);
        }
        if (handovers.exportCPU) result = handovers.exportCPU(ProjectDataDir(), path);
    }
    if (result != 0) ShowMessageById(static_cast<unsigned>(result));
}

void TTVForm1::BBCpTransClick() {
    FromTree = 1;
    ui::TreeNode* sel = TreeView1.Selected();
    if (!sel) return;
    const int kind = NodeType(sel);
    const int level = sel->Level();
    const int lanTyp = level == 0 ? LanTypOf(sel) : 0;
    if ((level == 0 && lanTyp == 1) || (level == 1 && kind == NodeStation)) {
        if (MForm && MForm->OnlineFormOpen) return;
        if (MForm) MForm->OnlineFormOpen = 1;
        if (handovers.showTransfer && DBForm)
            handovers.showTransfer(DBForm->StationIPAdresse.Text(), DBForm->StationStationsadresse.Text());
    } else if ((level == 0 && lanTyp == 2) || (level == 1 && kind == NodeDPHost)) {
        if (MForm && MForm->ProfiTransOpen) return;
        if (MForm) MForm->ProfiTransOpen = 1;
        if (handovers.showProfiTransfer) handovers.showProfiTransfer();
    }
}

void TTVForm1::BBCpTestClick() {
    const auto bus = ProjectBus();
    if (bus == BusType::Profibus && BBHost.Enabled()) return;
    if (bus != BusType::Ethernet || !BBStation.Enabled()) return;
    if (handovers.runTest && DBForm)
        handovers.runTest(DBForm->StationIPAdresse.Text(), DBForm->StationStationsadresse.Text());
}

void TTVForm1::BHilfeClick() {
    ui::application().HelpContext(26);
}

void TTVForm1::BBTrashClick() {
    if (ShowMessageById(MsgNo(6002)) != 6) return;
    ExpandFully(CurrentNode);
    if (DeleteSelectedNode() > 0)
        TreeView1Click();
    else
        CloseProject();
}

void TTVForm1::InsertClick() {
    Insert.SetChecked(!Insert.Checked());
    TreeView1.SetFocus();
}

void TTVForm1::ZoomClick() {
    Zoom.SetChecked(!Zoom.Checked());
    IconSize = IconSize == 16 ? 32 : 16;
    LoadTreeIcons();
    TreeView1.nodeChanged();
}

void TTVForm1::CopyNodeClick() {
    NodeCopy.CopyNode();
}

void TTVForm1::PasteNodeClick() {
    NodeCopy.PasteNode();
}
