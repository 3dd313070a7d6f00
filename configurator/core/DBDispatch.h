// The dispatchers of the project tables: each routes an operation to the record class of a node type
// (node types 2 to 6 all go to the connection class, with the node type handed on). They hold no state;
// the program has one instance of each.
#pragma once

#include "configurator/core/DispatchHost.h"

#include <string>

class TDataTable {
public:
    // The kind's CreateTable, then OpenTable with the same arguments.
    void CreateTable(const std::string& dir, const std::string& table, int kind);
    // The kind's OpenTable; nothing for a kind above 10.
    void OpenTable(const std::string& dir, const std::string& table, int kind);
    void CloseTable(int kind);
    // LAN, station, connection, DP master, DP slave, module, CPU.
    void CloseAllTables();
    void SetDefaults(int kind, int position, const std::string& caption);
    // Node code 0-4 the connections, 11 stations, 12 DP masters, 13 slaves, 14 modules, 17 CPUs; any other
    // code leaves the name. Empty when all 1001 names of the letter are used.
    void NewTableName(int nodeCode, std::string& name);
};

class TDBTool {
public:
    // "LANS.DB" for a root node, else the child table named by the parent node.
    void TableOfNode(TTreeNodeRef node, std::string& name) const;
    // Where the record of the wanted kind lies, relative to the tree's current node.
    void ResolveTable(int currentKind, int wantedKind, std::string& table, int& position) const;
    // Resolves and opens that table as the wanted kind; -1 when its file does not exist.
    int OpenRelatedTable(int currentKind, int wantedKind);
    // Closes the wanted kind's family table and opens the current node's own table again.
    int ReopenNodeTable(int currentKind, int wantedKind);
    bool LoadRecord(int kind, int position);
    void ShowPage(int kind, int resetModulePage);
    void SetChildLink(const std::string& parentTable, const std::string& childTable, int parentKind,
                      int parentPosition);
    void ClearChildLink(const std::string& parentTable, int parentKind, int parentPosition);
    int TableKindOf(const std::string& name) const;
    int NodeCodeOf(const std::string& name) const;
    int CountRecords(const std::string& table);
    // Releases what the rows of an H or K table hold, closes the family table and deletes the table's
    // files in the project data directory.
    bool DeleteTableFiles(const std::string& table);
};

class TRec {
public:
    // CheckNodeRecord first; false when it refuses or for a kind above 10.
    bool SaveRecord(int kind);
    bool AppendRecord(int kind, int position, const std::string& caption);
    bool InsertRecord(int kind, int position, const std::string& caption);
    // Deletes the current record of the kind's family table with its releases; always true.
    bool DeleteRecord(int kind);
};

class TDataBase {
public:
    // Opens the table (creating it with one row of defaults when its file is missing), shows the page and
    // the record; 0.
    int OpenNodeRecord(const std::string& table, int position, const std::string& caption, int kind);
    // 0, or 5001 / 5002 / 5003 when the record class reports failure. A deletion that the table layer
    // refuses for a cause of its own (a keyed table, a table the system refuses, one another program
    // holds, a name taken by no file, a password, a log it cannot trust) throws that error on.
    int InsertNodeRecord(int position, const std::string& caption, int kind);
    int AppendNodeRecord(int position, const std::string& caption, int kind);
    int DeleteNodeRecord(int kind);
};

extern TDataTable DataTable;
extern TDBTool DBTool;
extern TRec Rec;
extern TDataBase DataBase;
