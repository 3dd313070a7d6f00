// The converter's side of the project tables: rows copied out of a table for the exports, the values of
// an import written into a table, and the row positioning that both use.
#pragma once

#include "converter/KonvertRow.h"
#include "platform/table/table.h"

#include <vector>

namespace tpx {

// The current row of an open table, every field with its value (texts, integers, booleans, nulls).
// Reading a field the table does not have throws MissingField.
MemoryRow copyRow(platform::table::Table& table);

// The current row of an open table as values that applyValues() can write back.
RowValues rowValues(platform::table::Table& table);

// Every row of an open table, from the first to the last.
std::vector<MemoryRow> copyRows(platform::table::Table& table);

// Sets the fields of the row being edited, in order. Throws TableError for a field the table does not
// have or a value it cannot take.
void applyValues(platform::table::Table& table, const RowValues& values);

// Goes to the first row and forward by `index` rows; false when the table has no such row.
bool moveToRow(platform::table::Table& table, int index);

} // namespace tpx
