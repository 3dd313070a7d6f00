/*
 * Carries out the table and record operations of the project tree by handing each to the record
 * class of the node's kind. TDataBase holds the entry points for a node: it opens or creates the
 * table, has Rec change the record and has DBTool show the page and load the fields. DBTool also
 * finds the tables of related nodes by walking the tree through DispatchHost. Each kind has one
 * family table, and record operations take no table name, so the right table must be opened under
 * its kind before a record is touched. Opening another table of the same kind changes what later
 * calls work on.
 */
#include "configurator/core/DBDispatch.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/Plausibility.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "platform/fs/fs.h"
#include "platform/ui/MessageBoxService.h"

TDataTable DataTable;
TDBTool DBTool;
TRec Rec;
TDataBase DataBase;

using platform::table::Field;
using platform::table::Table;
using platform::table::TableError;

namespace {

// Checks the range before the lookup and gives null outside it. Callers treat null as nothing to
// do or as failure, so a kind such as -1 can be passed in without a check.
TRecordClass* ClassOf(int kind) {
    return kind >= 0 && kind <= NodeCpu ? RecordClassOf(kind) : nullptr;
}

// The name is matched without regard to case, so a table named differently in the tree and on disk
// is still found.
bool TableFileExists(const std::string& table) {
    return platform::fs::findCaseInsensitive(ProjectDataDir(), table).has_value();
}

// The platform's report of an input/output error, for a table file that cannot be deleted.
void ReportIoError(const std::string& what) {
    platform::ui::BoxRequest box;
    box.kind = platform::ui::BoxKind::Error;
    box.text = what;
    platform::ui::messageBoxes().show(box);
}

} // namespace

// --- TDataTable -----------------------------------------------------------------------------------------

void TDataTable::CreateTable(const std::string& dir, const std::string& table, int kind) {
    if (TRecordClass* c = ClassOf(kind)) {
        c->CreateTable(dir, table);
        // A new table is opened at once, because OpenNodeRecord goes straight on to SetDefaults,
        // which works on the open table.
        OpenTable(dir, table, kind);
    }
}

void TDataTable::OpenTable(const std::string& dir, const std::string& table, int kind) {
    if (TRecordClass* c = ClassOf(kind)) c->OpenTable(dir, table, kind);
}

// A kind within the range may have no record class but still has a family table, which is then
// closed directly. Kinds outside the range do nothing.
void TDataTable::CloseTable(int kind) {
    if (TRecordClass* c = ClassOf(kind))
        c->CloseTable();
    else if (kind >= 0 && kind <= NodeCpu)
        DataModule1().FamilyTable(kind).close();
}

void TDataTable::CloseAllTables() {
    for (int kind : {NodeLan, NodeStation, NodeTransport, NodeDPHost, NodeDPSlave, NodeModul, NodeCpu})
        CloseTable(kind);
}

void TDataTable::SetDefaults(int kind, int position, const std::string& caption) {
    if (TRecordClass* c = ClassOf(kind)) c->SetDefaults(kind, position, caption);
}

void TDataTable::NewTableName(int nodeCode, std::string& name) {
    // Codes without a branch, such as 5, leave the kind at -1; ClassOf then gives null and the
    // caller's name stays unchanged.
    int kind = -1;
    if (nodeCode >= 0 && nodeCode <= 4)
        kind = NodeTransport;
    else if (nodeCode == 11)
        kind = NodeStation;
    else if (nodeCode == 12)
        kind = NodeDPHost;
    else if (nodeCode == 13)
        kind = NodeDPSlave;
    else if (nodeCode == 14)
        kind = NodeModul;
    else if (nodeCode == 17)
        kind = NodeCpu;
    if (TRecordClass* c = ClassOf(kind)) c->NewTableName(name);
}

// --- TDBTool --------------------------------------------------------------------------------------------

void TDBTool::TableOfNode(TTreeNodeRef node, std::string& name) const {
    // A node's record lies in the table linked to its parent. The root has no parent, so its table
    // has the fixed name.
    const TTreeNodeRef parent = DispatchHost().Parent(node);
    name = parent ? DispatchHost().ChildTable(parent) : LanTableName;
}

// Finds the table and row of a wanted kind, seen from the selected node. Going up or staying, self
// gives the table a node's record lies in and its row; going down, childOf gives the table below a
// node and row 0. From a NodeDPSlave, for example, NodeModul means its own child table at row 0
// and NodeLan means climbing two levels. A wanted kind without a branch falls back to the selected
// node itself.
void TDBTool::ResolveTable(int currentKind, int wantedKind, std::string& table, int& position) const {
    TDispatchHost& host = DispatchHost();
    const TTreeNodeRef current = host.CurrentNode();
    auto self = [&](TTreeNodeRef node) {
        TableOfNode(node, table);
        position = host.Position(node);
    };
    auto childOf = [&](TTreeNodeRef node) {
        if (!node) {
            // An empty name and -1 mark a missing node; OpenRelatedTable turns them into its
            // failure result.
            table.clear();
            position = -1;
            return;
        }
        table = host.ChildTable(node);
        position = 0;
    };
    const TTreeNodeRef parent = current ? host.Parent(current) : nullptr;
    const TTreeNodeRef grandParent = parent ? host.Parent(parent) : nullptr;
    switch (currentKind) {
    // From the top no particular branch is selected, so the way down follows tree order: one step
    // on for the table of the NodeDPSlave records, two steps for that of the modules.
    case NodeLan:
        if (wantedKind == NodeDPHost)
            childOf(current);
        else if (wantedKind == NodeDPSlave)
            childOf(current ? host.NextInTreeOrder(current) : nullptr);
        else if (wantedKind == NodeModul) {
            const TTreeNodeRef first = current ? host.NextInTreeOrder(current) : nullptr;
            childOf(first ? host.NextInTreeOrder(first) : nullptr);
        } else
            self(current);
        return;
    case NodeDPHost:
        if (wantedKind == NodeLan)
            self(parent);
        else if (wantedKind == NodeDPSlave)
            childOf(current);
        else
            self(current);
        return;
    case NodeDPSlave:
        if (wantedKind == NodeLan)
            self(grandParent);
        else if (wantedKind == NodeDPHost)
            self(parent);
        else if (wantedKind == NodeModul)
            childOf(current);
        else
            self(current);
        return;
    case NodeModul:
        if (wantedKind == NodeDPHost)
            self(grandParent);
        else if (wantedKind == NodeDPSlave || wantedKind == NodeCpu)
            self(parent);
        else
            self(current);
        return;
    case NodeCpu:
        if (wantedKind == NodeLan)
            self(parent);
        else if (wantedKind == NodeModul)
            childOf(current);
        else
            self(current);
        return;
    default:
        self(current);
    }
}

// Returns the row to load, or -1 when there is no such node or its table file does not exist yet.
// The file is checked before opening, so on -1 the family table of the wanted kind stays as it
// was.
int TDBTool::OpenRelatedTable(int currentKind, int wantedKind) {
    std::string table;
    int position = -1;
    ResolveTable(currentKind, wantedKind, table, position);
    if (table.empty() || position < 0 || !TableFileExists(table)) return -1;
    DataTable.OpenTable(ProjectDataDir(), table, wantedKind);
    return position;
}

int TDBTool::ReopenNodeTable(int currentKind, int wantedKind) {
    DataTable.CloseTable(wantedKind);
    std::string table;
    int position = 0;
    // Passing the current kind twice makes ResolveTable end at the selected node itself, whichever
    // kind it is.
    ResolveTable(currentKind, currentKind, table, position);
    DataTable.OpenTable(ProjectDataDir(), table, currentKind);
    return position;
}

bool TDBTool::LoadRecord(int kind, int position) {
    if (TRecordClass* c = ClassOf(kind)) c->LoadRecord(kind, position);
    // Runs for every kind, so that leaving a module also switches the binding off.
    DispatchHost().BindIOMapSelection(kind == NodeModul);
    return true;
}

void TDBTool::ShowPage(int kind, int resetModulePage) {
    // OpenNodeRecord passes 0 and leaves the module page alone; inserting and appending pass 1.
    DispatchHost().ResetPageControls(resetModulePage == 1);
    if (TRecordClass* c = ClassOf(kind)) c->ShowPage(kind);
}

void TDBTool::SetChildLink(const std::string& parentTable, const std::string& childTable, int parentKind,
                           int parentPosition) {
    if (TRecordClass* c = ClassOf(parentKind)) {
        // The record class gets only a row number, so the parent's table must be the open one of
        // its kind. It stays open afterwards.
        DataTable.OpenTable(ProjectDataDir(), parentTable, parentKind);
        c->SetChildLink(parentPosition, childTable);
    }
}

void TDBTool::ClearChildLink(const std::string& parentTable, int parentKind, int parentPosition) {
    if (TRecordClass* c = ClassOf(parentKind)) {
        DataTable.OpenTable(ProjectDataDir(), parentTable, parentKind);
        c->ClearChildLink(parentPosition);
    }
}

int TDBTool::TableKindOf(const std::string& name) const {
    // The leading "::" reaches the free function; without it the method would call itself without
    // end.
    return ::TableKindOf(name);
}

int TDBTool::NodeCodeOf(const std::string& name) const {
    return ::NodeCodeOf(name);
}

// Opens the table to count it and leaves it open, in place of the one open for that kind before.
int TDBTool::CountRecords(const std::string& table) {
    const int kind = NodeKindOfTableKind(::TableKindOf(table));
    DataTable.OpenTable(ProjectDataDir(), table, kind);
    return DataModule1().FamilyTable(kind).recordCount();
}

// The order matters: the bus addresses are read while the records still exist, then the table is
// closed, and only then are its files deleted. A table without a file counts as deleted. A failed
// deletion is reported in a box and the result is true all the same.
bool TDBTool::DeleteTableFiles(const std::string& table) {
    const int tableKind = ::TableKindOf(table);
    const int kind = NodeKindOfTableKind(tableKind);
    if (kind == NodeDPHost || kind == NodeDPSlave) {
        // Every master or slave in the table gives its bus address back, shown in the tree or not.
        if (TableFileExists(table)) {
            DataTable.OpenTable(ProjectDataDir(), table, kind);
            Table& t = DataModule1().FamilyTable(kind);
            if (t.active())
                for (t.first(); !t.eof(); t.next())
                    if (Field* f = t.findField("BusAdresse"); f && !f->isNull())
                        DispatchHost().ReleaseBusAddress(f->asInteger());
            // The pool is saved once after the loop, not for each address.
            if (const TTreeNodeRef current = DispatchHost().CurrentNode())
                DispatchHost().SavePool(DispatchHost().NodeType(current));
        }
    }
    DataTable.CloseTable(kind);
    std::string failed;
    if (!TableFileExists(table)) return true;
    if (!DeleteTableFilesIn(ProjectDataDir(), table, &failed)) ReportIoError("I/O error: " + failed);
    return true;
}

// --- TRec -----------------------------------------------------------------------------------------------

bool TRec::SaveRecord(int kind) {
    TRecordClass* c = ClassOf(kind);
    if (!c) return false;
    // The plausibility check comes before the write, so a record that fails it leaves the table
    // unchanged.
    if (!CheckNodeRecord(kind)) return false;
    return c->SaveRecord(kind);
}

bool TRec::AppendRecord(int kind, int position, const std::string& caption) {
    TRecordClass* c = ClassOf(kind);
    return c && c->AppendRecord(kind, position, caption);
}

bool TRec::InsertRecord(int kind, int position, const std::string& caption) {
    TRecordClass* c = ClassOf(kind);
    return c && c->InsertRecord(kind, position, caption);
}

// Addresses are given back before the record goes, while the form still holds its values. A kind
// outside the range has nothing to delete and counts as success.
bool TRec::DeleteRecord(int kind) {
    if (kind < 0 || kind > NodeCpu) return true;
    TDispatchHost& host = DispatchHost();
    if (kind == NodeDPHost || kind == NodeDPSlave) {
        host.ReleaseBusAddress(host.FormBusAddress(kind));
        host.SavePool(kind);
    } else if (kind == NodeModul) {
        host.ReleaseModuleAddresses();
        const TTreeNodeRef current = host.CurrentNode();
        const TTreeNodeRef parent = current ? host.Parent(current) : nullptr;
        const int parentKind = parent ? host.NodeType(parent) : -1;
        // Written after the release, so that the parent's maps no longer contain the addresses of
        // the deleted module. Without a parent the kind is -1 and nothing is written.
        if (parentKind == NodeDPSlave || parentKind == NodeCpu) host.WriteMapsToParent(parentKind);
    }
    Table& t = DataModule1().FamilyTable(kind);
    // Deleting needs an open table with at least one record; otherwise this step is skipped.
    if (t.active() && !t.isEmpty()) t.deleteRecord();
    // The modules after a deleted one move up a place, and their slot numbers with them.
    if (kind == NodeModul) host.NumberSlots();
    return true;
}

// --- TDataBase ------------------------------------------------------------------------------------------

int TDataBase::OpenNodeRecord(const std::string& table, int position, const std::string& caption, int kind) {
    // The first visit to a node finds no file, so the table is created and filled with defaults
    // under the given caption. On later visits the caption is not used. Either way the page is
    // shown before the record is loaded.
    if (TableFileExists(table)) {
        DataTable.OpenTable(ProjectDataDir(), table, kind);
    } else {
        DataTable.CreateTable(ProjectDataDir(), table, kind);
        DataTable.SetDefaults(kind, position, caption);
    }
    DBTool.ShowPage(kind, 0);
    DBTool.LoadRecord(kind, position);
    return 0;
}

namespace {
// The record operation's result, false also when the table layer refused it.
template <class Op> bool WithoutTableError(Op op) {
    // Other exceptions pass through; only the table layer's own become false.
    try {
        return op();
    } catch (const TableError&) {
        return false;
    }
}
} // namespace

int TDataBase::InsertNodeRecord(int position, const std::string& caption, int kind) {
    bool ok = WithoutTableError([&] { return Rec.InsertRecord(kind, position, caption); });
    // A refusal by the record class, a kind without a class and a table error all end in message
    // 5001. The page is shown only after success.
    if (!ok) return MsgNo(5001);
    DBTool.ShowPage(kind, 1);
    return 0;
}

int TDataBase::AppendNodeRecord(int position, const std::string& caption, int kind) {
    bool ok = WithoutTableError([&] { return Rec.AppendRecord(kind, position, caption); });
    if (!ok) return MsgNo(5002);
    DBTool.ShowPage(kind, 1);
    return 0;
}

int TDataBase::DeleteNodeRecord(int kind) {
    // WithoutTableError would swallow the cause, so deletion catches the error itself and sorts it
    // by kind.
    try {
        return Rec.DeleteRecord(kind) ? 0 : MsgNo(5003);
    } catch (const TableError& e) {
        // A refusal with a cause of its own (a keyed table, a table the system refuses or another program
        // holds ...) goes on to be named; a write that failed is the deletion's failure.
        using platform::table::ErrorKind;
        switch (e.kind()) {
        case ErrorKind::ReadOnly:
        case ErrorKind::Denied:
        case ErrorKind::Locked:
        case ErrorKind::NotAFile:
        case ErrorKind::Linked:
        case ErrorKind::Password:
        case ErrorKind::LogRefused:
            // A bare throw passes on the same exception, with its kind and text, to the caller.
            throw;
        default:
            return MsgNo(5003);
        }
    }
}
