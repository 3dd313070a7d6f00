// The record-class operation set: every record class (TLan, TETHStation, TETHVerbindung, TDPHost,
// TDPSlave, TDPModul, TCpu) implements it, registers itself for its node types, and the dispatchers route
// each operation to the class of a node type. The arguments are those the dispatchers pass; "kind" is the
// node type, and a class takes from them what it needs.
#pragma once

#include "configurator/core/DispatchHost.h"

#include <string>

namespace platform::table {
class Table;
}

class TRecordClass {
public:
    virtual ~TRecordClass() = default;

    // Creates the family's table with its field definitions in `dir` under `table`, replacing one of
    // that name.
    virtual void CreateTable(const std::string& dir, const std::string& table) = 0;
    // Points the family table at the file and opens it, unless it is open on it already; a table that
    // cannot be read or has another structure is rebuilt (RestructureTable).
    virtual void OpenTable(const std::string& dir, const std::string& table, int kind) = 0;
    virtual void CloseTable() = 0;
    // Puts the family table into edit mode (a new first row on an empty table) and fills the kind's
    // defaults; not posted.
    virtual void SetDefaults(int kind, int position, const std::string& caption) = 0;
    // The lowest free table name of the family's letter; a class without child tables leaves it.
    virtual void NewTableName(std::string& name) = 0;
    virtual bool SaveRecord(int kind) = 0;
    virtual bool AppendRecord(int kind, int position, const std::string& caption) = 0;
    virtual bool InsertRecord(int kind, int position, const std::string& caption) = 0;
    virtual void CancelEdit(int kind) = 0;
    virtual void LoadRecord(int kind, int position) = 0;
    virtual void ShowPage(int kind) = 0;
    // Link to the child table in record `position`; classes without child tables do nothing.
    virtual void SetChildLink(int /*position*/, const std::string& /*child*/) {}
    virtual void ClearChildLink(int /*position*/) {}
    virtual void AddChildNodes(TTreeNodeRef /*parent*/, const std::string& /*dir*/,
                               const std::string& /*table*/) {}
    // Message number, 0 = valid; not shown here. A negative number: the class has shown its message itself
    // (one that names a field).
    virtual int CheckRecord(int kind) = 0;
    virtual int CheckRecordIndexed(int /*kind*/, int /*position*/) { return 0; }
    // The table that one OK writes in both SaveRecord and CheckRecordIndexed: the form's OK puts the two
    // into one batch of it, so that it is written once. nullptr when they write different tables.
    virtual platform::table::Table* SaveTable(int /*kind*/) { return nullptr; }
};

// The common part of every record class: creating, opening (with the rebuild) and closing the family
// table of its node type from the schema registry, the lowest free table name of its letter, and
// writing or emptying the child link field. A record class derives from it and adds the rest.
class TFamilyRecord : public TRecordClass {
public:
    // `kind`: the node type whose family this class keeps (2 for the connections); `linkField`: the field
    // naming the child table, empty when the family has none.
    TFamilyRecord(int kind, std::string linkField);

    void CreateTable(const std::string& dir, const std::string& table) override;
    void OpenTable(const std::string& dir, const std::string& table, int kind) override;
    void CloseTable() override;
    void NewTableName(std::string& name) override;
    void SetChildLink(int position, const std::string& child) override;
    void ClearChildLink(int position) override;

protected:
    platform::table::Table& FamilyTable() const;
    // First row, then `position` rows on.
    void MoveToRecord(int position) const;
    int kind_;
    std::string linkField_;
};

// Registers the class of a node type (not owned; nullptr removes it) and finds it; nullptr for a node type
// without a class.
void RegisterRecordClass(int kind, TRecordClass* recordClass);
TRecordClass* RecordClassOf(int kind);
