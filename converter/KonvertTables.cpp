/*
 * Moves rows between a project table and memory. Copied fields pass through RowValues, which keeps
 * a kind with each value, and applyValues() uses that kind to pick the matching setter. The
 * table's cursor is shared state: copyRow(), rowValues() and applyValues() work on the row it
 * stands on, while copyRows() and moveToRow() move it.
 */
#include "converter/KonvertTables.h"

namespace tpx {

using platform::table::FieldType;
using platform::table::Table;

MemoryRow copyRow(Table& table) {
    MemoryRow row;
    row.setStrict(true);
    const RowValues values = rowValues(table);
    for (const FieldValue& v : values.values())
        row.set(v);
    return row;
}

RowValues rowValues(Table& table) {
    RowValues row;
    for (int i = 0; i < table.fieldCount(); ++i) {
        platform::table::Field& f = table.field(i);
        // Null is tested before the type, so an empty number stays null; types without a branch of
        // their own are kept as text.
        if (f.isNull())
            row.setNull(f.name());
        else if (f.type() == FieldType::Long || f.type() == FieldType::Short ||
                 f.type() == FieldType::AutoInc)
            row.setInteger(f.name(), f.asInteger());
        else if (f.type() == FieldType::Logical)
            row.setBoolean(f.name(), f.asBoolean());
        else
            row.setText(f.name(), f.asString());
    }
    return row;
}

std::vector<MemoryRow> copyRows(Table& table) {
    std::vector<MemoryRow> rows;
    for (table.first(); !table.eof(); table.next())
        rows.push_back(copyRow(table));
    return rows;
}

void applyValues(Table& table, const RowValues& values) {
    for (const FieldValue& v : values.values()) {
        platform::table::Field& f = table.fieldByName(v.field);
        switch (v.kind) {
        case FieldValue::Kind::Text:
            f.setAsString(v.text);
            break;
        case FieldValue::Kind::Integer:
            f.setAsInteger(v.integer);
            break;
        case FieldValue::Kind::Boolean:
            f.setAsBoolean(v.boolean);
            break;
        case FieldValue::Kind::Null:
            f.clear();
            break;
        }
    }
}

bool moveToRow(Table& table, int index) {
    if (index < 0) return false;
    table.first();
    if (table.eof()) return false;
    // A shorter move means the row does not exist: with 3 rows, index 2 succeeds and index 3 gives
    // false, with the cursor already moved.
    return table.moveBy(index) == index;
}

} // namespace tpx
