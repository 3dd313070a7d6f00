#include "configurator/core/TVForm1.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/NodeCopy.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "platform/fs/fs.h"
#include "platform/table/transaction.h"

#include <algorithm>

TTVForm1* TVForm1 = nullptr;

namespace {

// The caption and image of a node made by AddNode, by node code.
struct NodeCodeInfo {
    int code;
    int kind;
    const char* caption; // nullptr: the LAN caption of the project's bus type
    unsigned text = 0;   // a caption in the window's language, in place of `caption`
};
constexpr NodeCodeInfo NodeCodes[] = {
    {10, NodeLan, nullptr},
    {11, NodeStation, "H1/TCPIP ..."},
    {0, NodeTransport, "Transport ..."},
    {1, NodeDatagram, nullptr, TextNo(7586)},
    {2, NodeTcp, "Tcp ..."},
    {4, NodeIcp, "Ipc ..."},
    {3, NodeUdp, "Udp ..."},
    {12, NodeDPHost, "DP Master ..."},
    {13, NodeDPSlave, "DP Slave ..."},
    {14, NodeModul, nullptr, TextNo(7587)},
    {17, NodeCpu, "CPU ..."},
};

const NodeCodeInfo* CodeInfo(int code) {
    for (const auto& c : NodeCodes)
        if (c.code == code) return &c;
    return nullptr;
}

// The icon files of the tree, in the order of their image indices.
constexpr const char* IconFiles[] = {"Lan.ico", "Station.ico", "Train.ico",   "Datagr.ico",  "Tcp.ico",
                                     "Udp.ico", "DPHost.ico",  "DPSlave.ico", "DPModul.ico", "Ipc.ico"};

BusType ProjectBus() {
    return MForm ? MForm->CurrentBusType() : BusType::Ethernet;
}

// The node after this one in tree order (first child, next sibling, or the next sibling of an ancestor).
ui::TreeNode* NextNode(ui::TreeNode* n) {
    if (!n) return nullptr;
    if (auto* c = n->GetFirstChild()) return c;
    for (; n; n = n->Parent())
        if (auto* s = n->GetNextSibling()) return s;
    return nullptr;
}

// The node before this one in tree order.
ui::TreeNode* PrevNode(ui::TreeNode* n) {
    if (!n) return nullptr;
    if (auto* s = n->GetPrevSibling()) {
        while (s->Count() > 0)
            s = s->Item(s->Count() - 1);
        return s;
    }
    return n->Parent();
}

bool TableExists(const std::string& table) {
    return !table.empty() && platform::fs::findCaseInsensitive(ProjectDataDir(), table).has_value();
}

// The tree as the table dispatch sees it, and the parameter form's part of the host.
class TTreeHost : public TDispatchHost {
public:
    explicit TTreeHost(TTVForm1& tree) : tree_(tree) {}
    TTreeNodeRef CurrentNode() const override { return tree_.CurrentNode; }
    TTreeNodeRef Parent(TTreeNodeRef n) const override { return node(n)->Parent(); }
    TTreeNodeRef NextInTreeOrder(TTreeNodeRef n) const override { return NextNode(node(n)); }
    int Position(TTreeNodeRef n) const override { return node(n)->Index(); }
    int NodeType(TTreeNodeRef n) const override { return TTVForm1::NodeType(node(n)); }
    std::string ChildTable(TTreeNodeRef n) const override {
        auto* info = TTVForm1::Info(node(n));
        return info ? info->ChildTable : std::string();
    }
    bool Rebuilding() const override { return tree_.Rebuilding != 0; }
    void StartEdit() override { tree_.BeginEdit(); }
    void ResetPageControls(bool modulePage) override {
        if (DBForm) DBForm->ResetPageControls(modulePage);
    }
    int FormBusAddress(int kind) const override { return DBForm ? DBForm->BusAddress(kind) : 0; }
    void ReleaseBusAddress(int address) override { tree_.handovers.releaseBusAddress(address); }
    void SavePool(int kind) override { tree_.handovers.savePool(kind); }
    void ReleaseModuleAddresses() override { tree_.handovers.releaseModuleAddresses(); }
    void WriteMapsToParent(int parentKind) override { tree_.handovers.writeMapsToParent(parentKind); }
    void BindIOMapSelection(bool bind) override { tree_.handovers.bindIOMapSelection(bind); }
    void NumberSlots() override { tree_.handovers.numberSlots(); }

private:
    static ui::TreeNode* node(TTreeNodeRef n) { return static_cast<ui::TreeNode*>(const_cast<void*>(n)); }
    TTVForm1& tree_;
};

std::unique_ptr<TTreeHost> treeHost;

} // namespace

int NodeKindOfCode(int nodeCode) {
    const NodeCodeInfo* c = CodeInfo(nodeCode);
    return c ? c->kind : -1;
}

// The window's controls: the tool panel with the creation buttons and the delete button (the text
// shows where a picture is missing), the tree, and the bottom panel with the commands.
const ControlRow TreeWindowControls[] = {
    {ControlKind::Panel, "TVToolPanel", "", 0, 0, 267, 28},
    {ControlKind::Button, "BBLan", "TVToolPanel", 0, 2, 22, 24, "LAN"},
    {ControlKind::Button, "BBStation", "TVToolPanel", 22, 2, 22, 24, "Stat"},
    {ControlKind::Button, "BBHost", "TVToolPanel", 44, 2, 22, 24, "DPM"},
    {ControlKind::Button, "BBCpu", "TVToolPanel", 66, 2, 22, 24, "CPU"},
    {ControlKind::Button, "BBTrans", "TVToolPanel", 88, 2, 22, 24, "Tr"},
    {ControlKind::Button, "BBData", "TVToolPanel", 110, 2, 22, 24, "Dg"},
    {ControlKind::Button, "BBTCP", "TVToolPanel", 132, 2, 22, 24, "Tcp"},
    {ControlKind::Button, "BBUdp", "TVToolPanel", 154, 2, 22, 24, "Udp"},
    {ControlKind::Button, "BBICP", "TVToolPanel", 176, 2, 22, 24, "Ipc"},
    {ControlKind::Button, "BBSlave", "TVToolPanel", 198, 2, 22, 24, "DPS"},
    {ControlKind::Button, "BBModul", "TVToolPanel", 220, 2, 22, 24, "Mod"},
    {ControlKind::Button, "BBTrash", "TVToolPanel", 242, 2, 22, 24, "Del"},
    {ControlKind::TreeView, "TreeView1", "", 0, 28, 267, 333},
    {ControlKind::Panel, "Panel1", "", 0, 361, 267, 32},
    {ControlKind::Button, "BBImport", "Panel1", 2, 4, 51, 24, "Import"},
    {ControlKind::Button, "BBExport", "Panel1", 55, 4, 51, 24, "Export"},
    {ControlKind::Button, "BBCpTrans", "Panel1", 108, 4, 51, 24, "Transfer"},
    {ControlKind::Button, "BBCpTest", "Panel1", 161, 4, 51, 24, "Test"},
    {ControlKind::Button, "BHilfe", "Panel1", 214, 4, 51, 24, "&Hilfe"},
};

std::span<const ControlRow> TTVForm1::Layout() {
    return TreeWindowControls;
}

TTVForm1::TTVForm1()
    : ui::Form("TVForm1"),
      TreeView1((BuildControls(*this, Layout()), Need<ui::TreeView>(*this, "TreeView1"))),
      TVToolPanel(Need<ui::Panel>(*this, "TVToolPanel")), BBLan(Need<ui::Button>(*this, "BBLan")),
      BBStation(Need<ui::Button>(*this, "BBStation")), BBHost(Need<ui::Button>(*this, "BBHost")),
      BBCpu(Need<ui::Button>(*this, "BBCpu")), BBTrans(Need<ui::Button>(*this, "BBTrans")),
      BBData(Need<ui::Button>(*this, "BBData")), BBTCP(Need<ui::Button>(*this, "BBTCP")),
      BBUdp(Need<ui::Button>(*this, "BBUdp")), BBICP(Need<ui::Button>(*this, "BBICP")),
      BBSlave(Need<ui::Button>(*this, "BBSlave")), BBModul(Need<ui::Button>(*this, "BBModul")),
      BBTrash(Need<ui::Button>(*this, "BBTrash")), Panel1(Need<ui::Panel>(*this, "Panel1")),
      BBImport(Need<ui::Button>(*this, "BBImport")), BBExport(Need<ui::Button>(*this, "BBExport")),
      BBCpTrans(Need<ui::Button>(*this, "BBCpTrans")), BBCpTest(Need<ui::Button>(*this, "BBCpTest")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), NetzwerkMenu(add<ui::PopupMenu>("NetzwerkMenu")),
      Insert(NetzwerkMenu.Insert(-1, "Insert", "E&infügemodus")),
      CopyNode(NetzwerkMenu.Insert(-1, "CopyNode", "Kopieren")),
      PasteNode(NetzwerkMenu.Insert(-1, "PasteNode", "Einfügen")),
      Zoom(NetzwerkMenu.Insert(-1, "Zoom", "&Zoom")), ImportDialog(add<ui::OpenDialog>("ImportDialog")),
      ExportDialog(add<ui::SaveDialog>("ExportDialog")) {
    SetCaption("Netzwerk");
    SetBounds(0, 86, 275, 420);
    HelpContext = 14;
    BorderIcons = ui::biMinimize | ui::biMaximize; // no close box
    TreeView1.PopupMenu = &NetzwerkMenu;

    // The creation buttons with their hints and node codes.
    const struct {
        ui::Button& button;
        const char* hint;
        int code; // node code of a creation button, -1 otherwise
    } defs[] = {
        {BBLan, "LAN", 10},
        {BBStation, "Station", 11},
        {BBHost, "Profibus Host/Master", 12},
        {BBCpu, "CPU-Master/ Slave", 17},
        {BBTrans, "Transportverbindung", 0},
        {BBData, "Datagrammverbindung", 1},
        {BBTCP, "Tcp-Verbindung", 2},
        {BBUdp, "Udp-Verbindung", 3},
        {BBICP, "Ipc-Verbindung einfügen", 4},
        {BBSlave, "Profibus Slave", 13},
        {BBModul, "Modul", 14},
        {BBTrash, "Löschen", -1},
    };
    for (const auto& d : defs) {
        d.button.SetHint(d.hint);
        if (d.code >= 0) {
            const int code = d.code;
            d.button.OnClick = [this, code](ui::Component&) { AddNode(code); };
        }
    }
    BBICP.SetVisible(false);
    BBTrash.OnClick = [this](ui::Component&) { BBTrashClick(); };
    const struct {
        ui::Button& button;
        std::function<void()> click;
    } bottom[] = {{BBImport, [this] { BBImportClick(); }},
                  {BBExport, [this] { BBExportClick(); }},
                  {BBCpTrans, [this] { BBCpTransClick(); }},
                  {BBCpTest, [this] { BBCpTestClick(); }},
                  {BHilfe, [this] { BHilfeClick(); }}};
    for (const auto& b : bottom)
        b.button.OnClick = [click = b.click](ui::Component&) { click(); };
    Insert.OnClick = [this](ui::Component&) { InsertClick(); };
    CopyNode.ShortCut = "Ctrl+C";
    CopyNode.OnClick = [this](ui::Component&) { CopyNodeClick(); };
    PasteNode.ShortCut = "Ctrl+V";
    PasteNode.SetEnabled(false);
    PasteNode.OnClick = [this](ui::Component&) { PasteNodeClick(); };
    Zoom.OnClick = [this](ui::Component&) { ZoomClick(); };
    ImportDialog.Title = "Importieren";
    ExportDialog.Title = "Exportieren";

    TreeView1.OnExpanding = [this](ui::Component&, ui::TreeNode* node, bool& allow) {
        allow = true;
        TreeView1Expanding(node);
    };
    TreeView1.OnChange = [this](ui::Component&, ui::TreeNode* node) { TreeView1Change(node); };
    TreeView1.OnClick = [this](ui::Component&) { TreeView1Click(); };
    TreeView1.OnDeletion = [this](ui::Component&, ui::TreeNode* node) {
        NodeCopy.NodeDeleted(node);
        infos_.erase(node);
        if (CurrentNode == node) CurrentNode = nullptr;
    };
    TreeView1.OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned) {
        if (key == ui::VK_DELETE) BBTrashClick();
    };

    treeHost = std::make_unique<TTreeHost>(*this);
}

TTVForm1::~TTVForm1() {
    TreeView1.OnDeletion = nullptr;
    if (&DispatchHost() == treeHost.get()) SetDispatchHost(nullptr);
    treeHost.reset();
}

TDispatchHost& TTVForm1::Host() {
    return *treeHost;
}

std::span<const CaptionRow> TTVForm1::CaptionRows() {
    using enum CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(216), "BBLan", Hint},    {TextNo(218), "BBStation", Hint},
        {TextNo(220), "BBTrans", Hint},  {TextNo(222), "BBData", Hint},
        {TextNo(224), "BBTCP", Hint},    {TextNo(226), "BBUdp", Hint},
        {TextNo(227), "BBICP", Hint},    {TextNo(228), "BBTrash", Hint},
        {TextNo(7583), "BBModul", Hint}, {TextNo(233), "Zoom", Hint},
        {TextNo(235), "Insert", Hint},   {TextNo(210), "BBExport", Hint},
        {TextNo(212), "BBImport", Hint}, {TextNo(214), "BBCpTrans", Hint},
        {TextNo(215), "BBCpTest", Hint}, {TextNo(1705), "Insert"},
        {TextNo(1706), "CopyNode"},      {TextNo(1707), "PasteNode"},
        {TextNo(1708), "Zoom"},          {TextNo(4), "BHilfe"},
        {TextNo(212), "ImportDialog"},   {TextNo(210), "ExportDialog"},
    };
    return rows;
}

void TTVForm1::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}

TNodeInfo* TTVForm1::Info(const ui::TreeNode* node) {
    return node ? static_cast<TNodeInfo*>(node->Data) : nullptr;
}

int TTVForm1::NodeType(const ui::TreeNode* node) {
    const TNodeInfo* info = Info(node);
    return info ? info->NodeKind : -1;
}

std::string TTVForm1::TableOfNode(const ui::TreeNode* node) {
    if (!node || !node->Parent()) return LanTableName;
    const TNodeInfo* info = Info(node->Parent());
    return info ? info->ChildTable : std::string();
}

std::string TTVForm1::LanCaption() const {
    switch (ProjectBus()) {
    case BusType::Profibus:
        return "Profibus ";
    case BusType::Cpu:
        return "System Q20";
    default:
        return "Ethernet";
    }
}

ui::TreeNode* TTVForm1::NewTreeNode(ui::TreeNode* parent, ui::TreeNode* before, const std::string& caption,
                                    int kind, const std::string& childTable) {
    ui::TreeNode* node = before ? TreeView1.Insert(before, caption) : TreeView1.AddChild(parent, caption);
    auto info = NewNodeInfo(kind, ImageIndexOfKind(kind), childTable);
    node->ImageIndex = node->SelectedIndex = info->ImageIndex;
    node->Data = info.get();
    infos_[node] = std::move(info);
    return node;
}

ui::TreeNode* TTVForm1::AddTableNode(ui::TreeNode* parent, const std::string& caption, int kind,
                                     const std::string& childTable) {
    ui::TreeNode* node = NewTreeNode(parent, nullptr, caption, kind, childTable);
    node->HasChildren = TableExists(childTable);
    if (!childTable.empty() && !node->HasChildren) missingTables_.push_back(childTable);
    return node;
}

void TTVForm1::TellMissingTables() {
    // Each once while the project is open: the tree reads a level again at every expansion.
    std::vector<std::string> missing;
    missing.swap(missingTables_);
    for (const std::string& table : missing)
        if (toldMissing_.insert(platform::fs::toLowerAscii(table)).second)
            ShowMessageByIdFmt(MsgNo(5721), (std::filesystem::path(ProjectDataDir()) / table).string());
}

void TTVForm1::LoadTreeIcons() {
    IconList1.clear();
    TreeView1.Images.clear();
    const auto folder = std::filesystem::path(MGlobalRecord.ProgramDir) / "icon";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        ShowMessageById(MsgNo(5318));
        return;
    }
    for (const char* file : IconFiles) {
        // The icons are authored as pictures of the same base name.
        auto found = platform::fs::findCaseInsensitive(folder, file);
        if (!found)
            found = platform::fs::findCaseInsensitive(folder,
                                                      std::filesystem::path(file).stem().string() + ".xpm");
        IconList1.push_back(found ? found->string() : std::string());
    }
    TreeView1.Images = IconList1;
    TreeView1.ImageSize = IconSize;
    // The tool buttons show pictures of the nodes they make; the text stays for a missing picture.
    const struct {
        ui::Button& button;
        const char* picture;
    } pictures[] = {{BBLan, "Lan.xpm"},       {BBStation, "Station.xpm"}, {BBHost, "DPHost.xpm"},
                    {BBCpu, "cpu.xpm"},       {BBTrans, "Train.xpm"},     {BBData, "Datagr.xpm"},
                    {BBTCP, "Tcp.xpm"},       {BBUdp, "Udp.xpm"},         {BBICP, "Ipc.xpm"},
                    {BBSlave, "DPSlave.xpm"}, {BBModul, "DPModul.xpm"},   {BBTrash, "trash.xpm"}};
    for (const auto& p : pictures)
        if (auto found = platform::fs::findCaseInsensitive(folder, p.picture))
            p.button.Glyph = found->string();
}

int TTVForm1::LoadTree(bool isNew, const std::string& dataDir) {
    dataDir_ = dataDir;
    if (IconList1.empty()) LoadTreeIcons();
    Rebuilding = 1;
    TreeView1.Clear();
    missingTables_.clear();
    if (isNew) {
        NewTreeNode(nullptr, nullptr, LanCaption(), NodeLan, "");
    } else if (platform::fs::findCaseInsensitive(dataDir, LanTableName)) {
        DataTable.OpenTable(dataDir, LanTableName, NodeLan);
        auto& lans = DataModule1().LANTable1;
        if (!lans.active()) { // refused (a log that cannot be trusted, a table held or denied), and named
            Rebuilding = 0;
            return TreeRefused;
        }
        for (lans.first(); !lans.eof(); lans.next())
            AddTableNode(nullptr, lans.fieldByName("LanName").asString(), NodeLan,
                         lans.fieldByName("DBStationen").asString());
        DataTable.CloseTable(NodeLan);
    }
    Rebuilding = 0;
    TellMissingTables();
    BBLan.SetEnabled(true);
    BBStation.SetEnabled(true);
    if (DBForm) DBForm->Show();
    Show();
    if (TreeView1.Roots().empty()) {
        // Nothing to show (a LAN table rebuilt empty): the form shows no record of an earlier project.
        if (DBForm) DBForm->ClearRecord();
        return 0;
    }
    ui::TreeNode* first = TreeView1.Roots().front().get();
    CurrentNode = first;
    TreeView1.SetSelected(first);
    return 0;
}

void TTVForm1::ClearTree() {
    NodeCopy.Forget();
    missingTables_.clear();
    toldMissing_.clear();
    Rebuilding = 1;
    TreeView1.Clear();
    Rebuilding = 0;
    CurrentNode = nullptr;
    editing_ = false;
    NewNodePending = 0;
    Close();
}

void TTVForm1::TreeView1Expanding(ui::TreeNode* node) {
    const TNodeInfo* info = Info(node);
    if (!info || !TableExists(info->ChildTable)) return;
    const int savedRebuilding = Rebuilding;
    Rebuilding = 1;
    while (node->Count() > 0)
        TreeView1.Delete(node->Item(node->Count() - 1));
    const int childKind = NodeKindOfTableKind(TableKindOf(info->ChildTable));
    if (TRecordClass* c = RecordClassOf(childKind))
        c->AddChildNodes(node, ProjectDataDir(), info->ChildTable);
    Rebuilding = static_cast<unsigned char>(savedRebuilding);
    node->HasChildren = node->Count() > 0;
    TellMissingTables();
    if (ui::TreeNode* sel = TreeView1.Selected()) TreeView1Change(sel);
}

void TTVForm1::ExpandFully(ui::TreeNode* node) {
    if (!node) return;
    ui::TreeNode* next = NextNode(node);
    if (next && next->Expanded() && next->Parent()) return;
    std::function<void(ui::TreeNode*)> expand = [&](ui::TreeNode* n) {
        n->SetExpanded(true);
        for (int i = 0; i < n->Count(); ++i)
            expand(n->Item(i));
    };
    expand(node);
}

void TTVForm1::TreeView1Change(ui::TreeNode* node) {
    CurrentNode = node;
    if (!node) return;
    const int kind = NodeType(node);
    // A master or slave with children keeps its slave family and station type. The boxes are locked
    // before the record loads, which fills their lists only when they are open (a node not expanded yet
    // has its children still unread).
    if ((kind == NodeDPHost || kind == NodeDPSlave) && DBForm)
        DBForm->LockSlaveType(node->Count() > 0 || node->HasChildren);
    DataBase.OpenNodeRecord(TableOfNode(node), node->Index(), node->Text(), kind);
    // The parameter form shows the record: a form the user closed comes back, where it was.
    if (DBForm && !DBForm->Visible()) DBForm->Show();
    FormActivate();
    TreeView1Click();
}

ui::TreeNode* TTVForm1::AddNode(int nodeCode) {
    // Left by an error, the transaction takes back what the steps did not clear up themselves.
    platform::table::FolderTransaction whole(ProjectDataDir());
    ui::TreeNode* node = AddNodeSteps(nodeCode);
    whole.commit();
    return node;
}

ui::TreeNode* TTVForm1::AddNodeSteps(int nodeCode) {
    const NodeCodeInfo* code = CodeInfo(nodeCode);
    if (!code) return nullptr;
    const int kind = code->kind;
    const BusType bus = ProjectBus();
    ui::TreeNode* sel = TreeView1.Selected();
    const int selLevel = sel ? sel->Level() : -1;
    const int selKind = NodeType(sel);
    const bool insertMode = Insert.Checked();

    // Where the node goes: below the selection (a child) or beside it (a sibling); refused otherwise.
    bool asChild = false;
    bool allowed = true;
    switch (nodeCode) {
    case 10:
        break;
    case 11:
    case 12:
    case 17:
        asChild = selLevel == 0;
        allowed = selLevel <= 1;
        break;
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        asChild = selLevel == 1 && selKind == NodeStation;
        allowed = asChild || (selLevel == 2 && selKind >= NodeTransport && selKind <= NodeUdp);
        break;
    case 13:
        asChild = selLevel == 1 && selKind == NodeDPHost;
        allowed = asChild || (selLevel == 2 && selKind == NodeDPSlave);
        break;
    case 14:
        if (bus == BusType::Cpu) {
            asChild = selLevel == 1 && selKind == NodeCpu;
            allowed = asChild || (selLevel == 2 && selKind == NodeModul);
        } else {
            asChild = selLevel == 2 && selKind == NodeDPSlave;
            allowed = asChild || (selLevel == 3 && selKind == NodeModul);
        }
        break;
    }
    if (!allowed || (!sel && nodeCode != 10)) return nullptr;
    ui::TreeNode* parent = asChild ? sel : (sel ? sel->Parent() : nullptr);
    // The new node stands once its first OK stored it, which writes the tables of its owners too (the pool,
    // the I/O maps): where one of them is a link, and so is not changed, the add is refused before it
    // writes anything, rather than leaving a node that can be neither stored nor taken back whole.
    for (const ui::TreeNode* owner = parent; owner; owner = owner->Parent())
        RefuseLinkedTable(ProjectDataDir(), TableOfNode(owner));
    // A parent whose link names a table that is missing gets no new table under that name: restored from a
    // backup, the table would meet one made meanwhile.
    if (parent && !Info(parent)->ChildTable.empty())
        LinkedTableFile(ProjectDataDir(), Info(parent)->ChildTable);
    // A parent is expanded before a child is added to it (a sibling's parent is expanded already).
    if (asChild && !Info(sel)->ChildTable.empty()) sel->SetExpanded(true);
    if (nodeCode == 14 && parent) {
        const int max = bus == BusType::Cpu ? 32 : handovers.maxModules(parent);
        if (max >= 0 && parent->Count() >= max) return nullptr;
    }

    // A parent without a child table gets one; its record's link names it.
    bool allocated = false;
    if (asChild && Info(sel)->ChildTable.empty()) {
        std::string name;
        DataTable.NewTableName(nodeCode, name);
        if (name.empty()) return nullptr; // every name of the letter is taken
        // The tree names the table once the parent's record does: a link that cannot be stored (a full
        // disk, a read-only folder) leaves the parent as it was, and the application's handler names why.
        try {
            DBTool.SetChildLink(TableOfNode(sel), name, selKind, sel->Index());
        } catch (const platform::table::TableError&) {
            // The link's edit started the edit state: it ends with the refused post.
            DataModule1().FamilyTable(selKind).cancel();
            if (Editing()) EndEdit(0);
            throw;
        }
        Info(sel)->ChildTable = name;
        allocated = true;
    }

    const std::string caption = code->text      ? LoadMessage(code->text)
                                : code->caption ? code->caption
                                                : LanCaption();
    ui::TreeNode* before = nullptr;
    if (insertMode) before = asChild ? parent->GetFirstChild() : sel;
    ui::TreeNode* node = NewTreeNode(parent, before, caption, kind, "");
    if (asChild) parent->HasChildren = true;

    int result = 0;
    if (!allocated) {
        const std::string table = TableOfNode(node);
        DataTable.OpenTable(ProjectDataDir(), table, kind);
        auto& t = DataModule1().FamilyTable(kind);
        if (!t.active()) {
            // The open refused the table and told why (a journal that cannot be trusted, what is no
            // file ...): no node is added to it, and no page waits for an OK that could not store it.
            DropUnstoredNode(node, sel, nullptr);
            return nullptr;
        }
        const int position = node->Index();
        if (insertMode && t.active() && position < t.recordCount()) {
            t.first();
            t.moveBy(position);
            result = DataBase.InsertNodeRecord(position, caption, kind);
        } else {
            result = DataBase.AppendNodeRecord(position, caption, kind);
        }
    }
    try {
        TreeView1.SetSelected(node);
    } catch (const platform::table::TableError&) {
        DropUnstoredNode(node, sel, allocated ? parent : nullptr);
        throw;
    }
    BeginEdit();
    if (result != 0) return nullptr;
    NewNodePending = 1;
    return node;
}

void TTVForm1::DropUnstoredNode(ui::TreeNode* node, ui::TreeNode* former, ui::TreeNode* linkedParent) {
    // The new row that could not be written (a full disk) is dropped, not written with the next move.
    DataModule1().FamilyTable(NodeType(node)).cancel();
    const unsigned char savedRebuilding = Rebuilding;
    Rebuilding = 1;
    CurrentNode = former;
    DeleteNode(node);
    if (linkedParent) {
        // The table was made for this node: it goes, and the parent's link with it. A link that cannot be
        // cleared stays: it names a table that no longer exists, which reads as no children.
        const std::string table = Info(linkedParent)->ChildTable;
        DBTool.DeleteTableFiles(table);
        Info(linkedParent)->ChildTable.clear();
        linkedParent->HasChildren = linkedParent->Count() > 0;
        const int parentKind = NodeType(linkedParent);
        try {
            DBTool.ClearChildLink(TableOfNode(linkedParent), parentKind, linkedParent->Index());
        } catch (const platform::table::TableError&) {
            DataModule1().FamilyTable(parentKind).cancel();
        }
    }
    if (Editing()) EndEdit(0);
    if (former && TreeView1.Selected() == former)
        TreeView1Change(former);
    else
        TreeView1.SetSelected(former);
    Rebuilding = savedRebuilding;
}

void TTVForm1::DeleteNode(ui::TreeNode* node) {
    TreeView1.Delete(node); // its TNodeInfo goes with it (OnDeletion)
}

void TTVForm1::DeleteSubtree(ui::TreeNode* node) {
    while (node->Count() > 0) {
        ui::TreeNode* child = node->Item(node->Count() - 1);
        if (child->Count() > 0) DeleteSubtree(child);
        const TNodeInfo* info = Info(child);
        if (info && !info->ChildTable.empty()) {
            CurrentNode = child;
            DBTool.DeleteTableFiles(info->ChildTable);
        } else {
            const int kind = NodeType(child);
            CurrentNode = child;
            DataBase.OpenNodeRecord(TableOfNode(child), child->Index(), child->Text(), kind);
            DataBase.DeleteNodeRecord(kind);
        }
        DeleteNode(child);
    }
}

int TTVForm1::DeleteSelectedNode() {
    platform::table::FolderTransaction whole(ProjectDataDir());
    const int lanIndex = LanIndexOf(TreeView1.Selected());
    int left = 0;
    try {
        left = DeleteSelectedNodeSteps();
        whole.commit();
    } catch (...) {
        Rebuilding = 0;
        PutBack(whole, lanIndex);
        throw;
    }
    return left;
}

int TTVForm1::DeleteSelectedNodeSteps() {
    ui::TreeNode* node = TreeView1.Selected();
    if (!node) return static_cast<int>(TreeView1.AllNodes().size());
    Rebuilding = 1;
    DeleteSubtree(node);
    if (TreeView1.AllNodes().size() < 2) {
        const TNodeInfo* info = Info(node);
        if (info && !info->ChildTable.empty()) DBTool.DeleteTableFiles(info->ChildTable);
        DBTool.DeleteTableFiles(LanTableName);
        DeleteNode(node);
        CurrentNode = nullptr;
        Rebuilding = 0;
        return 0;
    }
    ui::TreeNode* chosen = node->GetPrevSibling();
    if (!chosen) chosen = node->GetNextSibling();
    if (!chosen) chosen = PrevNode(node);
    if (!chosen) chosen = NextNode(node);
    ui::TreeNode* parent = node->Parent();
    const int kind = NodeType(node);
    const std::string table = TableOfNode(node);
    // The node is current before its child table goes: deleting a slave table frees its slaves' bus
    // addresses and saves the pool into the LAN of the current node (the subtree's deletion left none).
    CurrentNode = node;
    if (const TNodeInfo* info = Info(node); info && !info->ChildTable.empty())
        DBTool.DeleteTableFiles(info->ChildTable);
    DataBase.OpenNodeRecord(table, node->Index(), node->Text(), kind);
    if (DataBase.DeleteNodeRecord(kind) != 0) {
        // The row stays (a full disk refused its deletion), and so does the node with its stored record
        // on the form; the cause is named.
        DataModule1().FamilyTable(kind).cancel();
        node->HasChildren = node->Count() > 0;
        TreeView1Change(node);
        Rebuilding = 0;
        ShowMessageById(FileErrorMessage());
        return static_cast<int>(TreeView1.AllNodes().size());
    }
    DeleteNode(node);
    if (parent && DBTool.CountRecords(table) == 0) {
        DBTool.DeleteTableFiles(table);
        Info(parent)->ChildTable.clear();
        parent->HasChildren = false;
        // A station, DP master or CPU lies in a LAN's table: the LAN's link is cleared. A link that cannot
        // be cleared (a full disk) breaks the delete off, which puts the table back: a link names a table
        // that is there, or none.
        const bool inLan = kind == NodeStation || kind == NodeDPHost || kind == NodeCpu;
        const int parentKind = inLan ? NodeLan : NodeType(parent);
        try {
            DBTool.ClearChildLink(inLan ? std::string(LanTableName) : TableOfNode(parent), parentKind,
                                  parent->Index());
        } catch (const platform::table::TableError&) {
            DataModule1().FamilyTable(parentKind).cancel();
            throw;
        }
        // The parent's record after its link is cleared (the dispatch re-reads it on selection).
        chosen = parent;
    }
    // The selection is moved with the tree still rebuilding, so that no edit state starts.
    if (TreeView1.Selected() == chosen)
        TreeView1Change(chosen);
    else
        TreeView1.SetSelected(chosen);
    Rebuilding = 0;
    CurrentNode = chosen;
    if (DBForm && NodeType(chosen) == NodeModul) DBForm->ModulTypChange(nullptr);
    return static_cast<int>(TreeView1.AllNodes().size());
}

void TTVForm1::SetSelectedCaption(const std::string& text) {
    if (ui::TreeNode* sel = TreeView1.Selected()) sel->SetText(text);
}

void TTVForm1::SetEditButtons(bool enabled) {
    for (ui::Button* b : {&BBLan, &BBStation, &BBHost, &BBTrans, &BBData, &BBTCP, &BBICP, &BBUdp, &BBSlave,
                          &BBModul, &BBTrash, &BBImport, &BBExport, &BBCpTrans, &BBCpTest})
        b->SetEnabled(enabled);
}

void TTVForm1::BeginEdit() {
    editing_ = true;
    SetEnabled(false);
    if (MForm) {
        MForm->SetEnabled(false);
        MForm->DisableButtons();
    }
    SetEditButtons(false);
}

int TTVForm1::EndEdit(int cancel) {
    const int former = NewNodePending;
    editing_ = false;
    SetEnabled(true);
    if (MForm) {
        MForm->SetEnabled(true);
        MForm->ButtonsProjectOpen();
    }
    if (cancel == 1 && NewNodePending == 1) {
        NewNodePending = 0;
        // The new node's edits are dropped before it goes: reading its row for the deletion would write
        // them first (and a full disk would refuse that, keeping the node and the values never stored).
        if (const ui::TreeNode* sel = TreeView1.Selected()) DataModule1().FamilyTable(NodeType(sel)).cancel();
        if (DeleteSelectedNode() == 0) {
            CloseProject();
            return former;
        }
    }
    TreeView1Click();
    return former;
}

void TTVForm1::SelectNodeByText(const std::string& text) {
    if (TreeView1.Roots().empty()) return;
    ui::TreeNode* node = TreeView1.Roots().front().get();
    while (node) {
        try {
            ExpandFully(node);
        } catch (...) {
            // A table that cannot be read leaves that part of the tree unexpanded.
        }
        ui::TreeNode* candidate = node->GetFirstChild();
        if (!candidate) candidate = NextNode(node);
        if (!candidate) return;
        if (candidate->Text() == text) {
            TreeView1.SetSelected(candidate);
            CurrentNode = candidate;
            return;
        }
        node = candidate;
    }
}

void TTVForm1::SelectLastSibling() {
    auto* node = TreeView1.Selected();
    if (!node) return;
    while (auto* next = node->GetNextSibling())
        node = next;
    TreeView1.SetSelected(node);
    CurrentNode = node;
}

int TTVForm1::CurrentNodeType() const {
    return NodeType(CurrentNode);
}

void TTVForm1::PrintAllNodes() {
    if (TreeView1.Roots().empty()) return;
    // A node's children are nodes only once it was expanded: a node whose children were never read is
    // expanded as the walk reaches it, so that every table prints, whatever the tree shows.
    const auto readChildren = [this](ui::TreeNode* n) {
        if (n->Count() == 0 && Info(n) && !Info(n)->ChildTable.empty()) n->SetExpanded(true);
    };
    ui::TreeNode* node = TreeView1.Roots().front().get();
    TreeView1.SetSelected(node);
    handovers.printReport();
    while (node) {
        readChildren(node);
        if (auto* child = node->GetFirstChild()) {
            TreeView1.SetSelected(child);
            handovers.printReport();
            node = child;
        } else {
            node = NextNode(node);
            if (node) TreeView1.SetSelected(node);
        }
    }
}
