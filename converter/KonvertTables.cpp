#include "converter/KonvertTables.h"

namespace tpx {

using platform::table::FieldType;
using platform::table::Table;

MemoryRow copyRow(Table& table) {
    MemoryRow row;
    row.setStrict(true);
    for (int i = 0; i < table.fieldCount(); ++i) {
        platform::table::Field& f = table.field(i);
        FieldValue v;
        v.field = f.name();
        if (f.isNull()) {
            v.kind = FieldValue::Kind::Null;
        } else if (f.type() == FieldType::Long || f.type() == FieldType::Short ||
                   f.type() == FieldType::AutoInc) {
            v.kind = FieldValue::Kind::Integer;
            v.integer = f.asInteger();
        } else if (f.type() == FieldType::Logical) {
            v.kind = FieldValue::Kind::Boolean;
            v.boolean = f.asBoolean();
        } else {
            v.kind = FieldValue::Kind::Text;
            v.text = f.asString();
        }
        row.set(v);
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
    return table.moveBy(index) == index;
}

} // namespace tpx
