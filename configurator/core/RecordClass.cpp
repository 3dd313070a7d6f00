/*
 * Maps node types to their record classes and does the work those classes share on their family
 * table. Each operation fetches that table from DataModule1 by kind_, so the open file and current
 * row carry over from one call to the next. OpenTable hands a damaged, missing or differently
 * structured file to RestructureTable, which on success opens the table again through DataTable.
 */
#include "configurator/core/RecordClass.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/Restructure.h"
#include "platform/fs/fs.h"
#include "platform/table/schemas/schemas.h"

#include <map>

using platform::table::Table;
using platform::table::TableError;

namespace {

std::map<int, TRecordClass*>& Registry() {
    // Built on the first call, so static objects in other files can register whatever their order
    // of initialisation.
    static std::map<int, TRecordClass*> classes;
    return classes;
}

// Both table names have passed through setTableName, so they compare in the same form; case is
// ignored for them, but not for the folder.
bool SameFile(const Table& t, const std::string& dir, const std::string& table) {
    Table probe;
    probe.setDatabaseName(dir);
    probe.setTableName(table);
    return t.active() && t.databaseName() == std::filesystem::path(dir) &&
           platform::fs::iequals(t.tableName(), probe.tableName());
}

} // namespace

void RegisterRecordClass(int kind, TRecordClass* recordClass) {
    if (recordClass)
        Registry()[kind] = recordClass;
    else
        Registry().erase(kind);
}

TRecordClass* RecordClassOf(int kind) {
    const auto it = Registry().find(kind);
    return it == Registry().end() ? nullptr : it->second;
}

TFamilyRecord::TFamilyRecord(int kind, std::string linkField)
    : kind_(kind), linkField_(std::move(linkField)) {}

Table& TFamilyRecord::FamilyTable() const {
    return DataModule1().FamilyTable(kind_);
}

void TFamilyRecord::CreateTable(const std::string& dir, const std::string& table) {
    Table& t = FamilyTable();
    t.close();
    t.setDatabaseName(dir);
    t.setTableName(table);
    t.fieldDefs() = platform::table::schemas::fieldsOf(FamilyOfKind(kind_));
    t.createTable();
}

void TFamilyRecord::OpenTable(const std::string& dir, const std::string& table, int kind) {
    Table& t = FamilyTable();
    if (SameFile(t, dir, table)) return;
    t.close();
    t.setDatabaseName(dir);
    t.setTableName(table);
    t.fieldDefs() = platform::table::schemas::fieldsOf(FamilyOfKind(kind_)); // keeps the required flags
    try {
        t.open();
    } catch (const TableError& e) {
        // Only a damaged (or missing) table is rebuilt; any other error is named, and the table stays
        // closed and unchanged.
        if (MayRebuild(e))
            RestructureTable(dir, table, kind);
        else if (!ShowTableRefusal(e))
            ShowMessageById(MsgNo(5302));
        // A rebuild has already opened the table again or left it closed, so the structure check
        // below must not run.
        return;
    }
    // A table of an older (or a foreign) structure is rebuilt into the current one.
    if (!platform::table::schemas::matchesFamily(FamilyOfKind(kind_), t.fieldDefs())) {
        t.close();
        RestructureTable(dir, table, kind);
    }
}

void TFamilyRecord::CloseTable() {
    FamilyTable().close();
}

void TFamilyRecord::NewTableName(std::string& name) {
    const std::string letter = TableLetterOfKind(kind_);
    if (!letter.empty()) name = LowestFreeTableName(ProjectDataDir(), letter);
}

void TFamilyRecord::MoveToRecord(int position) const {
    Table& t = FamilyTable();
    t.first();
    t.moveBy(position);
}

void TFamilyRecord::SetChildLink(int position, const std::string& child) {
    Table& t = FamilyTable();
    // With 3 records, positions 0 to 2 pass; any other returns before the edit, so no wrong row is
    // written.
    if (linkField_.empty() || !t.active() || position < 0 || position >= t.recordCount()) return;
    MoveToRecord(position);
    t.edit();
    t.fieldByName(linkField_).setAsString(child);
    t.post();
}

void TFamilyRecord::ClearChildLink(int position) {
    SetChildLink(position, std::string());
}
