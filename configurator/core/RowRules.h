// The rules every row of a project table keeps by the way the configurator makes it, held against the rows
// a rebuild takes from a damaged file, so that a row from elsewhere (another project's table, an older copy
// of a block, a block written twice) never enters the project where it breaks them.
#pragma once

#include "platform/table/table.h"

// The check for the rows of a table of node type `kind`, fresh for each table (it remembers the rows it let
// in): no two slaves of a master at one bus address; no two modules of a station at one input or output
// address, and every module of a table of one station type (the modules of a slave or a CPU all carry their
// station's; a module of another station is no row of this table). Other kinds let every row in.
platform::table::RowCheck ProjectRowRules(int kind);
