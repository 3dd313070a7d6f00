/*
 * Copies a tree node by keeping its record as plain values and its place as a path of indexes, and
 * builds a duplicate from them on paste. CopyNode fills row_ and sourcePath_; PasteNode finds the
 * source again if its tree node has gone, checks level, bus and module, lists the subtree and only
 * then starts a folder transaction. Inside it the new node gets the copied values, and
 * copyDuplicatedTables gives the tables of the subtree new files, with the links rewritten from
 * the top down. An exception there puts the project back and goes on to the caller.
 */
#include "configurator/core/NodeCopy.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/TableRefusal.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"
#include "platform/table/transaction.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

TNodeCopy NodeCopy;

using platform::table::FieldType;
using platform::table::Table;

namespace {

// The node code that makes a node of the source's type.
int NodeCodeOfKind(int kind) {
    // Indexed by node kind 0 to 10. The codes do not follow the order of the kinds: NodeIcp (5)
    // gives 4 and NodeUdp (6) gives 3, so a kind must not be passed where a code is wanted.
    static constexpr int codes[] = {10, 11, 0, 1, 2, 4, 3, 12, 13, 14, 17};
    return kind >= 0 && kind <= NodeCpu ? codes[kind] : -1;
}

// Preorder step: the first child, else the next sibling of the node or of its nearest ancestor
// that has one. It does not stop at the subtree it began in, so the caller has to compare levels.
ui::TreeNode* NextNode(ui::TreeNode* n) {
    if (auto* c = n->GetFirstChild()) return c;
    for (; n; n = n->Parent())
        if (auto* s = n->GetNextSibling()) return s;
    return nullptr;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string BaseName(const std::string& table) {
    return std::filesystem::path(table).stem().string();
}

// The bus type of the project suits the target's type (and a module target the source's level).
bool BusFits(int targetKind, int sourceLevel) {
    const BusType bus = MForm ? MForm->CurrentBusType() : BusType::Ethernet;
    if (targetKind >= NodeStation && targetKind <= NodeUdp) return bus == BusType::Ethernet;
    if (targetKind == NodeDPHost || targetKind == NodeDPSlave) return bus == BusType::Profibus;
    if (targetKind == NodeCpu) return bus == BusType::Cpu;
    if (targetKind == NodeModul) {
        // A module lies at level 2 below a CPU and at level 3 below a slave, so the source's level
        // tells which bus it belongs to.
        if (sourceLevel == 2) return bus == BusType::Cpu;
        if (sourceLevel == 3) return bus == BusType::Profibus;
    }
    return true;
}

} // namespace

// Follows the stored indexes down from the root. A node without children is expanded first, since
// they may not be in the tree yet; an index past the end gives null, and PasteNode then makes
// nothing.
ui::TreeNode* TNodeCopy::resolveSource() {
    if (!TVForm1 || sourcePath_.empty()) return nullptr;
    const auto& roots = TVForm1->TreeView1.Roots();
    if (sourcePath_[0] < 0 || sourcePath_[0] >= static_cast<int>(roots.size())) return nullptr;
    ui::TreeNode* node = roots[static_cast<std::size_t>(sourcePath_[0])].get();
    for (std::size_t i = 1; i < sourcePath_.size() && node; ++i) {
        if (node->Count() == 0) node->SetExpanded(true);
        node = sourcePath_[i] < node->Count() ? node->Item(sourcePath_[i]) : nullptr;
    }
    return node;
}

// Text is there only for fields that CopyNode stored through its default branch; a numeric,
// logical or binary field gives an empty string as well.
std::string TNodeCopy::copiedText(const std::string& name) const {
    for (const Value& v : row_)
        if (Lower(v.name) == Lower(name)) return v.null ? std::string() : v.text;
    return {};
}

// Only the pointers are dropped, so that none dangles. row_ and sourcePath_ stay, and the next
// paste resolves the source from the path.
void TNodeCopy::NodeDeleted(const ui::TreeNode* node) {
    if (node == SourceNode) SourceNode = nullptr;
    if (node == WalkNode) WalkNode = nullptr;
}

void TNodeCopy::Forget() {
    SourceNode = WalkNode = nullptr;
    sourcePath_.clear();
    row_.clear();
    if (TVForm1) TVForm1->PasteNode.SetEnabled(false);
}

void TNodeCopy::CopyNode() {
    if (!TVForm1) return;
    ui::TreeNode* node = TVForm1->TreeView1.Selected();
    if (!node) return;
    const int kind = TTVForm1::NodeType(node);
    SourceNode = WalkNode = node;
    sourcePath_.clear();
    for (ui::TreeNode* n = node; n; n = n->Parent())
        sourcePath_.insert(sourcePath_.begin(), n->Index());
    Table& copy = DataModule1().CopyTable;
    copy.close();
    copy.setDatabaseName(ProjectDataDir());
    const std::string table = TTVForm1::TableOfNode(node);
    const auto file = platform::fs::findCaseInsensitive(ProjectDataDir(), table);
    row_.clear();
    try {
        copy.setTableName(file ? file->filename().string() : table);
        // The record shown may hold changes not yet written; the copy takes the written record.
        copy.open();
        // The row is found by position: the table's rows must stand in the same order as the
        // sibling nodes in the tree, so node index 3 is the fourth row.
        copy.first();
        copy.moveBy(node->Index());
        for (int i = 0; i < copy.fieldCount(); ++i) {
            const platform::table::Field& f = copy.field(i);
            Value v;
            v.name = f.name();
            v.null = f.isNull();
            if (!v.null) switch (f.type()) {
                case FieldType::Short:
                case FieldType::Long:
                case FieldType::AutoInc:
                    v.integer = f.asInteger();
                    break;
                case FieldType::Logical:
                    v.boolean = f.asBoolean();
                    break;
                case FieldType::Number:
                case FieldType::Currency:
                    v.number = f.asFloat();
                    break;
                case FieldType::Bytes:
                case FieldType::Blob:
                case FieldType::Ole:
                case FieldType::Graphic:
                    v.bytes = f.asBytes();
                    break;
                default:
                    v.text = f.asString();
                }
            row_.push_back(std::move(v));
        }
    } catch (const platform::table::TableError&) {
        // No half-read row may stay behind, since a paste takes any non-empty row_ as a complete
        // one.
        Forget();
        return;
    }
    const TNodeInfo* info = TTVForm1::Info(node);
    const bool hasChildTable = info && !info->ChildTable.empty();
    // A node with a child table can be pasted only if it is a LAN, a station or a CPU. A DP host
    // or slave with a child table leaves the item disabled; one without enables it.
    TVForm1->PasteNode.SetEnabled(!hasChildTable || kind == NodeLan || kind == NodeStation ||
                                  kind == NodeCpu);
}

// Copies the files that share the base name, each keeping its extension: from S3.db to S7.db, a
// file S3.mb becomes S7.mb. They are sorted because a directory is read in no fixed order. The
// first file that cannot be copied, or whose destination exists already, ends the loop with 5564.
int TNodeCopy::copyDuplicatedTables(const std::string& from, const std::string& to) {
    const std::filesystem::path dir = ProjectDataDir();
    const std::string base = Lower(BaseName(from));
    const std::string target = BaseName(to);
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file() && Lower(e.path().stem().string()) == base && !e.path().extension().empty())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const auto dest = dir / (target + f.extension().string());
        bool kept = true;
        try {
            platform::table::noteFileChange(dest); // a rollback removes it again
        } catch (const platform::table::TableError&) {
            kept = false;
        }
        if (!kept || std::filesystem::exists(dest) || !platform::fs::copyFile(f, dest)) {
            ShowMessageById(MsgNo(5564));
            return MsgNo(5564);
        }
    }
    return 0;
}

void TNodeCopy::PasteNode() {
    if (!TVForm1 || !DBForm) return;
    TTVForm1& tree = *TVForm1;
    ui::TreeNode* target = tree.TreeView1.Selected();
    // The copy is used once: the item is disabled whatever the paste does.
    struct Finish {
        TTVForm1& tree;
        ~Finish() { tree.PasteNode.SetEnabled(false); }
    } finish{tree};
    // The hourglass; the saved cursor comes back however the paste ends.
    const platform::ui::HourGlassCursor busy;
    if (!SourceNode) SourceNode = resolveSource(); // its part of the tree was read afresh since the copy
    if (!SourceNode || !target || row_.empty()) return;
    WalkNode = SourceNode;
    ui::TreeNode* source = SourceNode;
    tree.ExpandFully(source);

    const int sourceKind = TTVForm1::NodeType(source);
    const int targetKind = TTVForm1::NodeType(target);
    const int sourceLevel = source->Level(), targetLevel = target->Level();
    const int sourceParentKind = source->Parent() ? TTVForm1::NodeType(source->Parent()) : -1;
    // The target is either a node at the source's own level or the future parent one level up: a
    // source at level 2 fits a target at level 2 or 1.
    if (targetLevel != sourceLevel && targetLevel != sourceLevel - 1) {
        ShowMessageById(MsgNo(5565));
        return;
    }
    if (!BusFits(targetKind, sourceLevel)) {
        ShowMessageById(MsgNo(5566));
        return;
    }
    // On a root node nothing but a LAN can be pasted, so a station goes onto another station and
    // not onto its LAN. Elsewhere the target must have the source's kind or its parent's: a
    // connection fits one of the same kind or a station.
    if ((targetLevel == 0 && sourceKind != NodeLan) ||
        (targetKind != sourceKind && targetKind != sourceParentKind)) {
        ShowMessageById(MsgNo(5565));
        return;
    }
    // A module goes only where the GSD file of its new owner lists it.
    if (sourceKind == NodeModul) {
        ui::TreeNode* owner = targetKind == NodeModul ? target->Parent() : target;
        const std::string type = copiedText("ModulTyp"), identifier = copiedText("Kennung");
        if (moduleRefusal(type, identifier, copiedText("StationTyp"), owner) != 0) return;
    }

    // What the walk needs of the source's subtree, taken now: making the new node may read the source's
    // parent afresh from its table, and the source's tree nodes with it.
    struct WalkEntry {
        int level, position, kind;
        std::string childTable;
    };
    std::vector<WalkEntry> walk;
    for (WalkNode = NextNode(source); WalkNode && WalkNode->Level() > sourceLevel;
         WalkNode = NextNode(WalkNode)) {
        const TNodeInfo* info = TTVForm1::Info(WalkNode);
        walk.push_back({WalkNode->Level(), WalkNode->Index(), TTVForm1::NodeType(WalkNode),
                        info ? info->ChildTable : std::string()});
    }
    const TNodeInfo* sourceInfo = TTVForm1::Info(source);
    const std::string sourceChildTable = sourceInfo ? sourceInfo->ChildTable : std::string();
    WalkNode = nullptr;

    // The paste stands whole or not at all: the new node, its record, its duplicated tables and links are
    // one transaction of the project's tables. Broken off by an error, the project goes back as it was and
    // the tree is read afresh.
    std::optional<platform::table::FolderTransaction> whole;
    try {
        whole.emplace(ProjectDataDir());
    } catch (const platform::table::TableError& e) {
        ShowChangeRefusal(e, FileErrorMessage());
        return;
    }
    // Taken before the steps, because AddNode may replace the tree nodes around the target and
    // PutBack still needs the index afterwards.
    const int lanIndex = TTVForm1::LanIndexOf(target);
    auto steps = [&] {
        ui::TreeNode* node = tree.AddNode(NodeCodeOfKind(sourceKind));
        tree.NewNodePending = 0;
        if (!node) return;
        const int kind = TTVForm1::NodeType(node);
        Table& family = DataModule1().FamilyTable(kind);
        family.edit();
        // Fields pair up by position, which holds because source and new node have the same kind
        // and so share a family. The link to the child table is copied along, so the new row names
        // the source's child table until SetChildLink replaces it.
        for (int i = 0; i < family.fieldCount() && i < static_cast<int>(row_.size()); ++i) {
            platform::table::Field& f = family.field(i);
            const Value& v = row_[static_cast<std::size_t>(i)];
            if (v.null) {
                f.clear();
                continue;
            }
            switch (f.type()) {
            case FieldType::Short:
            case FieldType::Long:
            case FieldType::AutoInc:
                f.setAsInteger(v.integer);
                break;
            case FieldType::Logical:
                f.setAsBoolean(v.boolean);
                break;
            case FieldType::Number:
            case FieldType::Currency:
                f.setAsFloat(v.number);
                break;
            case FieldType::Bytes:
            case FieldType::Blob:
            case FieldType::Ole:
            case FieldType::Graphic:
                f.setAsBytes(v.bytes);
                break;
            default:
                f.setAsString(v.text);
            }
        }
        family.post();
        DBTool.LoadRecord(kind, node->Index());
        if (kind == NodeDPHost)
            DBForm->MasterAdresseExit(&DBForm->MasterAdresse);
        else if (kind == NodeDPSlave)
            DBForm->MasterAdresseExit(&DBForm->SlaveAdresse);
        else if (kind == NodeModul && relocateModule)
            relocateModule();
        DataModule1().CopyTable.close();
        DBForm->OKBitBtnClick();
        if (sourceChildTable.empty()) return;

        // The subtree: every table below the source under a new name, the links of the duplicates rewritten.
        const std::string parentTable = TTVForm1::TableOfNode(node);
        std::string n;
        DataTable.NewTableName(NodeCodeOf(sourceChildTable), n);
        if (n.empty()) return;
        // The link is kept twice, in the tree node and in the parent's row, and both must name the
        // new table. HasChildren makes the node expandable although its children are not in the
        // tree yet.
        TTVForm1::Info(node)->ChildTable = n;
        DBTool.SetChildLink(parentTable, n, kind, node->Index());
        node->HasChildren = true;
        copyDuplicatedTables(sourceChildTable, n);
        LevelTables.fill({});
        std::string lastAllocated = n;
        if (!walk.empty() && walk.front().level < 5)
            LevelTables[static_cast<std::size_t>(walk.front().level)] = n;
        // Parents come before their children in the walk, so the table that takes a link has
        // already been duplicated. Say a LAN's stations A and B, at level 1, were copied to S1.db,
        // and both have connections. A gets V2.db, linked in row 0 of S1.db, and LevelTables[2]
        // becomes V2.db. Back at level 1, B still finds S1.db in LevelTables[1], gets V3.db linked
        // in row 1, and LevelTables[2] moves on to V3.db.
        for (std::size_t i = 0; i < walk.size(); ++i) {
            const WalkEntry& w = walk[i];
            if (!w.childTable.empty() && w.level < 5) {
                std::string m;
                DataTable.NewTableName(NodeCodeOf(w.childTable), m);
                if (!m.empty()) {
                    DBTool.SetChildLink(LevelTables[static_cast<std::size_t>(w.level)], m, w.kind,
                                        w.position);
                    copyDuplicatedTables(w.childTable, m);
                    lastAllocated = m;
                }
            }
            if (i + 1 < walk.size() && walk[i + 1].level > w.level && walk[i + 1].level < 5)
                LevelTables[static_cast<std::size_t>(walk[i + 1].level)] = lastAllocated;
        }
        // The links were written through the family tables: show the new node's record again and confirm.
        DataBase.OpenNodeRecord(parentTable, node->Index(), node->Text(), kind);
        DBForm->OKBitBtnClick();
    };
    try {
        steps();
        whole->commit();
    } catch (...) {
        tree.PutBack(*whole, lanIndex);
        throw;
    }
}
