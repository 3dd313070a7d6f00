// TDataModule1: one table component per table family, the spare table for rebuilding and copying, and
// the shared after-edit handler. Each family table is open on at most one file at a time.
#pragma once

#include "platform/table/table.h"

class TDataModule1 {
public:
    TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    platform::table::Table LANTable1;
    platform::table::Table StationTable1;
    platform::table::Table VerbindungTable1;
    platform::table::Table DPHostTable1;
    platform::table::Table DPSlaveTable1;
    platform::table::Table DPModulTable1;
    platform::table::Table CPUTable1;
    platform::table::Table CopyTable;

    // The family table of a node type (2 to 6 share the connection table).
    platform::table::Table& FamilyTable(int kind);

    // Shared by the seven family tables: a row that enters edit mode starts the tree's edit state, except
    // while the tree is rebuilding.
    void LANTable1AfterEdit(platform::table::Table& table);
};

// The program's one data module, made on first use.
TDataModule1& DataModule1();
