// Rebuilding a project table that cannot be read or has an older structure: the rows move by column
// position into a new table of the current structure, built in the folder "temp" below the table's folder.
// The old files are kept in the folder "backup" (unless every row of a sound table of another structure
// moved), so no row is ever lost; a backup never replaces an earlier one. The new files take the table's
// place as one change under the folder's transaction log, so a rebuild cut short leaves the old table or
// the new one, never neither.
// Only a table file that is itself damaged (or missing, or of another structure) is rebuilt: a table the
// system refuses, one another program holds, a folder whose transaction log cannot be trusted are named
// and nothing is changed.
#pragma once

#include "common/TableRefusal.h"
#include "platform/table/paradox.h"

#include <filesystem>
#include <string>

// True when an open that failed with this error may lead to a rebuild: the table file is damaged or there
// is none. Any other error is shown by name (ShowTableRefusal) and nothing is changed.
bool MayRebuild(const platform::table::TableError& e);

// Rebuilds the table `table` in `dir` as the family of node type `kind` and opens it again. Returns when
// the table is open (or, when the temp folder cannot be made, after the warning box, closed).
void RestructureTable(const std::string& dir, const std::string& table, int kind);

// Appends every row of the spare table to the kind's family table, columns by position; rows that cannot
// be moved are skipped. Returns the number moved.
int CopyBackTable(int kind);
