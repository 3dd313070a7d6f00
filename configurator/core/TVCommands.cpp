// The commands of the tree window: which tool buttons the selection and the bus type allow, import and
// export of a node's exchange file, the entry into the online windows, delete, insert mode and zoom.
#include "common/CaptionTable.h"
#include "common/MException.h"
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/TableRefusal.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/NodeCopy.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"
#include "platform/table/transaction.h"

#include <filesystem>
#include <optional>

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
    dialog.Filter = FileFilter(LoadMessage(TextNo(7588)), ext);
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
    const int cpuType = handovers.cpuType();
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
    // The import that fits the project, and whether its target node can be made; an import that is not
    // built says so before an empty node is added.
    Handovers::Import* import = nullptr;
    int code = -1;
    if (*bus == BusType::Profibus && BBHost.Enabled()) {
        import = &handovers.importDPMaster;
        code = 12;
    } else if (*bus == BusType::Ethernet && BBStation.Enabled()) {
        import = &handovers.importCP;
        code = 11;
    } else if (*bus == BusType::Cpu && BBCpu.Enabled()) {
        import = &handovers.importCPU;
        code = 17;
    }
    if (import && !*import) {
        (*import)(nullptr, ProjectDataDir(), path); // says "not available"
        return;
    }
    // A file that is no image is refused before a master is made for it: nothing of the project changes.
    if (import == &handovers.importDPMaster && handovers.checkDPMaster(path) != 0) return;
    const auto result =
        ImportUnderNewNode(code, [&](ui::TreeNode* node) { return (*import)(node, ProjectDataDir(), path); });
    if (result && *result != 0) ShowMessageById(static_cast<unsigned>(*result));
}

std::optional<int> TTVForm1::ImportUnderNewNode(int code, const std::function<int(ui::TreeNode*)>& import) {
    // The import stands whole or not at all: its node, rows and tables are written under one transaction
    // of the project's tables, so a program killed in the middle leaves the project as it was, and an
    // import that breaks off puts it back.
    std::optional<platform::table::FolderTransaction> transaction;
    try {
        transaction.emplace(ProjectDataDir());
    } catch (const platform::table::TableError& e) {
        ShowChangeRefusal(e, MsgNo(5302));
        return std::nullopt;
    }
    const int lanIndex = LanIndexOf(CurrentNode ? CurrentNode : TreeView1.Selected());
    const bool insert = Insert.Checked(); // the imports switch it off while they add nodes
    int result = 0;
    try {
        ui::TreeNode* node = code >= 0 ? AddNode(code) : nullptr;
        NewNodePending = 0;
        result = node ? import(node) : MsgNo(5000);
        NewNodePending = 0;
        transaction->commit();
    } catch (const std::exception& e) {
        NewNodePending = 0;
        const auto* table = dynamic_cast<const platform::table::TableError*>(&e);
        const bool fileError = dynamic_cast<const std::filesystem::filesystem_error*>(&e) ||
                               (table && table->kind() == platform::table::ErrorKind::Io);
        Insert.SetChecked(insert);
        PutBack(*transaction, lanIndex);
        // A table that refused the change names itself and why (a link, an odd file, a journal that cannot
        // be trusted ...); a file that could not be written is a file error; anything else means the image
        // led the import somewhere the project's records cannot follow: the image is refused.
        if (table && ShowTableRefusal(*table)) return std::nullopt;
        ShowMessageById(MsgNo(fileError ? 5302 : 5604));
        return std::nullopt;
    }
    return result;
}

int TTVForm1::LanIndexOf(const ui::TreeNode* node) {
    while (node && node->Parent())
        node = node->Parent();
    return node ? node->Index() : 0;
}

void TTVForm1::PutBack(platform::table::FolderTransaction& transaction, int lanIndex) {
    // The files go back with the table objects as they were before the change; the tables are closed
    // and the tree is read afresh.
    try {
        transaction.rollBack();
    } catch (const platform::table::TableError&) {
        // The log stays; the next open of a table puts the files back.
    }
    try {
        DataTable.CloseAllTables();
    } catch (const platform::table::TableError&) {
        // Nothing of the change is left in them to write.
    }
    // The project stays open: what it told of missing tables is not told again.
    const auto told = toldMissing_;
    ClearTree();
    toldMissing_ = told;
    LoadTree(false, ProjectDataDir());
    const auto& roots = TreeView1.Roots();
    if (lanIndex >= 0 && static_cast<std::size_t>(lanIndex) < roots.size()) {
        CurrentNode = roots[static_cast<std::size_t>(lanIndex)].get();
        CurrentNode->SetExpanded(true); // as it was when the change began below it
        TreeView1.SetSelected(CurrentNode);
    }
}

void TTVForm1::BBExportClick() {
    const int kind = NodeType(CurrentNode);
    const int cpuType = handovers.cpuType();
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
    // An export that is not built says so before a file is asked for.
    const HandOverSlot* exporter = &handovers.exportCPU;
    if (kind == NodeStation)
        exporter = &handovers.exportCP;
    else if (kind == NodeDPHost)
        exporter = &handovers.exportDPMaster;
    else if (IsCpuFamily1(cpuType))
        exporter = &handovers.exportDataBlocks;
    if (!exporter->IsSet()) {
        ShowMessageById(MsgNo(5380));
        return;
    }
    ExportDialog.FileName = file;
    if (!ExportDialog.Execute()) return;
    const std::filesystem::path chosen(ExportDialog.FileName);
    SetExchangeFile(chosen.parent_path().string(), chosen.filename().string(), kind);
    const std::string path = chosen.string();
    int result = 0;
    if (kind == NodeStation) {
        result = handovers.exportCP(ProjectDataDir(), path);
    } else if (kind == NodeDPHost) {
        result = handovers.exportDPMaster(ProjectDataDir(), path);
    } else if (IsCpuFamily1(cpuType)) {
        ExpandFully(CurrentNode);
        result = handovers.exportDataBlocks(path);
    } else if (IsCpuFamily2(cpuType)) {
        if (ExternalMakeFile) {
            platform::ini::IniFile::Batch makeFile(*ExternalMakeFile);
            makeFile.WriteString("INFORMATION", "HARDWARE", chosen.filename().string());
            auto& cpu = DataModule1().CPUTable1;
            if (cpu.active() && cpu.findField("CpuName"))
                makeFile.WriteString("ZARO", "CPUName", cpu.fieldByName("CpuName").asString());
            if (!makeFile.Commit()) ShowIniWriteError(*ExternalMakeFile);
        }
        result = handovers.exportCPU(ProjectDataDir(), path);
    }
    if (result > 0) ShowMessageById(static_cast<unsigned>(result)); // a negative one has been shown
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
        // Without a transfer window the flag stays clear, so Transfer and Test stay usable.
        if (!handovers.showTransfer) {
            handovers.showTransfer("", ""); // says "not available"
            return;
        }
        if (MForm) MForm->OnlineFormOpen = 1;
        if (DBForm)
            handovers.showTransfer(DBForm->StationIPAdresse.Text(), DBForm->StationStationsadresse.Text());
    } else if ((level == 0 && lanTyp == 2) || (level == 1 && kind == NodeDPHost)) {
        if (MForm && MForm->ProfiTransOpen) return;
        if (!handovers.showProfiTransfer) {
            handovers.showProfiTransfer(); // says "not available"
            return;
        }
        if (MForm) MForm->ProfiTransOpen = 1;
        handovers.showProfiTransfer();
    }
}

void TTVForm1::BBCpTestClick() {
    const auto bus = ProjectBus();
    if (bus == BusType::Profibus && BBHost.Enabled()) return;
    if (bus != BusType::Ethernet || !BBStation.Enabled()) return;
    if (DBForm) handovers.runTest(DBForm->StationIPAdresse.Text(), DBForm->StationStationsadresse.Text());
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
