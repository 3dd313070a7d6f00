// The network tree window TTVForm1: the open project as a tree of LANs, stations, connections, DP masters,
// slaves, modules and CPUs. Each node carries a TNodeInfo; children are read from the parent's child table
// whenever the parent is expanded. The tool buttons add and delete nodes together with their records and
// tables, and the edit state locks the tree and the main window while a record is being changed.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/core/DispatchHost.h"
#include "configurator/core/HandOver.h"
#include "configurator/core/TNodeInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace ui = platform::ui;
namespace platform::table {
class FolderTransaction;
}

class TTVForm1 : public ui::Form {
public:
    TTVForm1();
    ~TTVForm1() override;

    ui::TreeView& TreeView1;
    // The icon files of the tree, index 0 to 9 (empty while the icon folder could not be read).
    std::vector<std::string> IconList1;
    int IconSize = 16;

    ui::Panel& TVToolPanel;
    ui::Button &BBLan, &BBStation, &BBHost, &BBCpu, &BBTrans, &BBData, &BBTCP, &BBUdp, &BBICP, &BBSlave,
        &BBModul, &BBTrash;
    ui::Panel& Panel1;
    ui::Button &BBImport, &BBExport, &BBCpTrans, &BBCpTest, &BHilfe;
    ui::PopupMenu& NetzwerkMenu;
    ui::MenuItem &Insert, &CopyNode, &PasteNode, &Zoom;
    ui::OpenDialog& ImportDialog;
    ui::SaveDialog& ExportDialog;

    ui::TreeNode* CurrentNode = nullptr;
    unsigned char FromTree = 0;
    unsigned char NewNodePending = 0;
    unsigned char Rebuilding = 0;

    // --- the tree (nodes, records and tables)
    // Builds the tree of an opened project, as a new project or from its tables; 0, a message number, or
    // TreeRefused when the LAN table refused to open (why has been shown; the tree stays empty).
    int LoadTree(bool isNew, const std::string& dataDir);
    static constexpr int TreeRefused = -2;
    // Disposes every node and closes the window.
    void ClearTree();
    // Adds a node of the node code relative to the selection and creates its record; nullptr when refused
    // or when its record could not be made. The parent's link, the node's table and its record are one
    // transaction of the project's tables.
    ui::TreeNode* AddNode(int nodeCode);
    // Deletes the selected node with its subtree, records and tables, all of it one transaction of the
    // project's tables; the number of nodes left. Broken off by an error, it leaves the project as it was
    // and the tree read afresh.
    int DeleteSelectedNode();
    void SetSelectedCaption(const std::string& text);
    void BeginEdit();
    // Leaves the edit state; with cancel a node not yet confirmed is removed. The former NewNodePending.
    int EndEdit(int cancel);
    bool Editing() const { return editing_; }
    // Expands the tree and selects the first node below the first root whose caption is `text`.
    void SelectNodeByText(const std::string& text);
    // Makes sure the node's subtree is read from the tables.
    void ExpandFully(ui::TreeNode* node);
    // Adds a node below `parent` (nullptr: a root) with a fresh TNodeInfo, for the record classes that
    // build a parent's children from its table; the node shows an expansion button when `childTable` names
    // an existing file of the project.
    ui::TreeNode* AddTableNode(ui::TreeNode* parent, const std::string& caption, int kind,
                               const std::string& childTable);
    // Moves the selection to the last sibling of the selected node.
    void SelectLastSibling();
    // The node type of the current node, or -1 without one.
    int CurrentNodeType() const;
    static int NodeType(const ui::TreeNode* node);
    static TNodeInfo* Info(const ui::TreeNode* node);
    // The table that holds the node's record: "LANS.DB" for a root, else the parent's child table.
    static std::string TableOfNode(const ui::TreeNode* node);
    void PrintAllNodes();
    void LoadTreeIcons();
    // The caption setter: hints of the tool buttons and the pop-up menu's texts from the language library.
    void SetCaptions();
    static std::span<const CaptionRow> CaptionRows();
    // The window's controls as data.
    static std::span<const ControlRow> Layout();

    // --- the commands of the window (TVCommands.cpp)
    // Refreshes the tool buttons after a selection, a bus-type switch or an opened project.
    void TreeView1Click();
    // Shows the tool set of the project's bus type.
    void FormActivate();
    void BBImportClick();
    // Adds a node of the code below the selection and runs `import` on it, both under one transaction of
    // the project's tables: the import's result (5000 when no node can be added); nothing when the import
    // broke off, after the project is put back and the failure shown.
    std::optional<int> ImportUnderNewNode(int code, const std::function<int(ui::TreeNode*)>& import);
    // After a change of several nodes broke off (an import, a delete, a paste): the project's tables as
    // they were before it, the tree read afresh with the LAN of that index selected.
    void PutBack(platform::table::FolderTransaction& transaction, int lanIndex);
    // The index of the LAN (root) that the node lies in, 0 without a node.
    static int LanIndexOf(const ui::TreeNode* node);
    void BBExportClick();
    void BBCpTransClick();
    void BBCpTestClick();
    void BHilfeClick();
    void BBTrashClick();
    void InsertClick();
    void ZoomClick();
    void CopyNodeClick();
    void PasteNodeClick();

    // What the import, export and online buttons hand over to, and the maximum module count of a slave;
    // the parts that read and write the exchange files and talk to the devices fill them in the
    // composition root. An unset command says "not available" (5380).
    struct Handovers {
        // (node, project data directory, path) -> 0 or a message number.
        using Import = HandOver<int(ui::TreeNode*, const std::string&, const std::string&)>;
        using Export = HandOver<int(const std::string&, const std::string&)>;
        Import importDPMaster{"TTVForm1", "importDPMaster", SlotKind::Command},
            importCP{"TTVForm1", "importCP", SlotKind::Command},
            importCPU{"TTVForm1", "importCPU", SlotKind::Command};
        // Whether the DP master image at a path can be imported, asked before the import's node is made:
        // 0, or the number of the message it has shown (every file passes while unset).
        HandOver<int(const std::string&)> checkDPMaster{"TTVForm1", "checkDPMaster", SlotKind::Query, 0};
        Export exportCP{"TTVForm1", "exportCP", SlotKind::Command},
            exportDPMaster{"TTVForm1", "exportDPMaster", SlotKind::Command},
            exportCPU{"TTVForm1", "exportCPU", SlotKind::Command};
        HandOver<int(const std::string&)> exportDataBlocks{"TTVForm1", "exportDataBlocks", SlotKind::Command};
        // Shows the Ethernet transfer window (the protocol window set from the station's addresses), runs
        // the test command.
        HandOver<void(const std::string&ip, const std::string&mac)> showTransfer{"TTVForm1", "showTransfer",
                                                                                 SlotKind::Command},
            runTest{"TTVForm1", "runTest", SlotKind::Command};
        HandOver<void()> showProfiTransfer{"TTVForm1", "showProfiTransfer", SlotKind::Command};
        // The modules a slave may carry (Max_Module of its GSD file); unlimited (-1) while unset.
        HandOver<int(ui::TreeNode*)> maxModules{"TTVForm1", "maxModules", SlotKind::Query, -1};
        // The report of the table that holds the selected node's record.
        HandOver<void()> printReport{"TTVForm1", "printReport", SlotKind::Command};
        // The CPU type of the CPU record last loaded; 0 while unset.
        HandOver<int()> cpuType{"TTVForm1", "cpuType", SlotKind::Query, 0};
        // The table dispatch's bus-address pool, as the tree's dispatch host hands it on: a deleted master
        // or slave frees its address, and the pool is saved into the LAN record of the node kind given.
        HandOver<void(int address)> releaseBusAddress{"TDispatchHost", "ReleaseBusAddress", SlotKind::Query};
        HandOver<void(int kind)> savePool{"TDispatchHost", "SavePool", SlotKind::Query};
        // The I/O maps, as the host hands them on: a deleted module frees its addresses, the maps go into
        // the record of the module's owner (8 the slave's master, 10 the CPU), and the map window's cells
        // select a module's addresses only while a module is shown.
        HandOver<void()> releaseModuleAddresses{"TDispatchHost", "ReleaseModuleAddresses", SlotKind::Query};
        HandOver<void(int parentKind)> writeMapsToParent{"TDispatchHost", "WriteMapsToParent",
                                                         SlotKind::Query};
        HandOver<void(bool bind)> bindIOMapSelection{"TDispatchHost", "BindIOMapSelection", SlotKind::Query};
        // The modules left below a deleted module's owner take the slot numbers of their new places.
        HandOver<void()> numberSlots{"TDispatchHost", "NumberSlots", SlotKind::Query};
    };
    Handovers handovers;
    // What the table dispatch needs of the tree and the parameter form; the composition root installs it.
    TDispatchHost& Host();

private:
    void TreeView1Expanding(ui::TreeNode* node);
    void TreeView1Change(ui::TreeNode* node);
    // The steps of AddNode and DeleteSelectedNode, inside their transaction.
    ui::TreeNode* AddNodeSteps(int nodeCode);
    int DeleteSelectedNodeSteps();
    void DeleteSubtree(ui::TreeNode* node);
    void DeleteNode(ui::TreeNode* node);
    // A new node whose first record could not be stored goes again, with the child table made for it
    // under `linkedParent` (none: the table held rows before); the tree and the form go back to `former`.
    void DropUnstoredNode(ui::TreeNode* node, ui::TreeNode* former, ui::TreeNode* linkedParent);
    ui::TreeNode* NewTreeNode(ui::TreeNode* parent, ui::TreeNode* before, const std::string& caption,
                              int kind, const std::string& childTable);
    std::string LanCaption() const;
    void SetEditButtons(bool enabled);

    // Names the child tables that rows read since the last call link to but that are missing (each once
    // while the project is open).
    void TellMissingTables();

    // The TNodeInfo of every node, owned here and disposed with the node.
    std::map<const ui::TreeNode*, std::unique_ptr<TNodeInfo>> infos_;
    // Linked child tables found missing by AddTableNode, not yet named; those named (lower case).
    std::vector<std::string> missingTables_;
    std::set<std::string> toldMissing_;
    // The child tables whose node shows an expansion button without children read yet.
    bool editing_ = false;
    std::string dataDir_;
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TTVForm1* TVForm1;

// The tree's node codes: the creation buttons, AddNode, imports and paste use them.
int NodeKindOfCode(int nodeCode);
