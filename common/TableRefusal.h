// A refusal of the table layer shown to the user by name: what the error knows of its cause (the log, the
// table, the folder, the program that holds it) goes into the message.
#pragma once

#include "platform/table/paradox.h"

// A table error that is no damage and no plain file error, shown by name: a transaction log that cannot be
// trusted (5383 with what is wrong with it), a table or folder held by another program (5389, naming it),
// one the system refuses this program (5390), a table with a password (5391), a keyed table, which is
// only read (5712), a table's name taken by something that is no file (5714), a table the project refers
// to that is missing (5721), a table's file that is a link, through which nothing is changed (5760), a
// change refused because the program's hold of the project no longer stands (5761). False, and nothing shown,
// for any other error.
bool ShowTableRefusal(const platform::table::TableError& e);

// Shows why the table layer refused a change: another program is changing the project's tables under a
// transaction (7383), a damaged table the error names (5715), a cause the error names (ShowTableRefusal),
// else the message `otherwise`.
void ShowChangeRefusal(const platform::table::TableError& e, unsigned otherwise);

// A project opened anew tells again what was told of its tables before (see ShowTableRefusal: a refusal
// met again by the same change, or by a reading with no change begun since, is told once).
void ForgetToldRefusals();
