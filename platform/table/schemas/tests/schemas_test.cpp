/*
 * Sends the field definitions of each table family through real files: tables are created in a
 * temporary folder, filled with three rows, then read by a second table object and compared with
 * values that fill() generates again from the row number. A second test needs no files and checks
 * which altered field lists matchesFamily accepts or refuses.
 */
#include "platform/table/schemas/schemas.h"

#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

using namespace platform::table;
using namespace platform::table::schemas;

namespace {

struct FamilyCase {
    Family family;
    const char* table;
    std::size_t fields;
    const char* probe; // a field that must be there, spelled as the record classes spell it
};

const FamilyCase kFamilies[] = {
    {Family::Lan, "LANS.DB", 24, "MinSlaveIntervall"},
    {Family::Station, "S0.db", 84, "RK512_BufferSize"},
    {Family::Connection, "V0.db", 45, "PDUSizeIPK"},
    {Family::DPHost, "H0.db", 35, "BoolRes2"},
    {Family::DPSlave, "K0.db", 18, "GSD_Name"},
    {Family::DPModul, "M0.db", 43, "EtikettLine9"},
    {Family::Cpu, "C0.db", 48, "ERTMbOffs"},
    {Family::SerialConnection, "V1.db", 32, "STX_EndeKennHexRecv"},
};

// A value for every field, different per row, of the field's type.
void fill(Table& t, int row) {
    for (int i = 0; i < t.fieldCount(); ++i) {
        Field& f = t.field(i);
        switch (f.type()) {
        case FieldType::Long:
            // Row 0, field 0 gives 0, which is still not null: zero is stored as 0x80000000 and
            // only all zero bytes mean null.
            f.setAsInteger(row * 1000 + i);
            break;
        case FieldType::Logical:
            f.setAsBoolean((row + i) % 2);
            break;
        case FieldType::Alpha:
            // Fills the whole width with one letter, so a wrong field size shows up: row 1, field
            // 27 gives 28 % 26 = 2, the letter 'c'.
            f.setAsString(
                std::string(static_cast<std::size_t>(f.size()), static_cast<char>('a' + (row + i) % 26)));
            break;
        default:
            // Only Bytes and blob fields may land here, as setAsBytes throws for other types; a
            // Bytes field takes what fits and pads the rest with zeros.
            f.setAsBytes(platform::bytes::Bytes(f.type() == FieldType::Bytes ? 255 : 256,
                                                static_cast<std::uint8_t>(row + i)));
        }
    }
}

TEST(Schemas, EveryFamilyIsCreatedReopenedAndReadBack) {
    platform::fs::TempDir dir("schemas");
    for (const auto& c : kFamilies) {
        SCOPED_TRACE(c.table);
        const auto& fields = fieldsOf(c.family);
        EXPECT_EQ(fields.size(), c.fields);
        {
            Table t;
            t.setDatabaseName(dir.path());
            t.setTableName(c.table);
            t.fieldDefs() = fields;
            t.createTable();
            t.open();
            for (int row = 0; row < 3; ++row) {
                t.append();
                fill(t, row);
                t.post();
            }
        }
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName(c.table);
        t.open();
        // Opening replaces the definitions with those read from the file, so this tests what was
        // stored.
        EXPECT_TRUE(matchesFamily(c.family, t.fieldDefs()));
        EXPECT_NE(t.findField(c.probe), nullptr);
        ASSERT_EQ(t.recordCount(), 3);
        int row = 0;
        for (t.first(); !t.eof(); t.next(), ++row) {
            Table expected; // the values fill() writes, compared field by field through a scratch table
            expected.setDatabaseName(dir.path());
            expected.setTableName("scratch.db");
            expected.fieldDefs() = fields;
            expected.createTable();
            expected.open();
            expected.append();
            fill(expected, row);
            for (int i = 0; i < t.fieldCount(); ++i) {
                EXPECT_EQ(t.field(i).asBytes(), expected.field(i).asBytes()) << t.field(i).name();
                // Equal bytes alone would also pass if both fields were null.
                EXPECT_FALSE(t.field(i).isNull()) << t.field(i).name();
            }
            // Comes after the comparison because the fields read the insert buffer only until the
            // row is cancelled.
            expected.cancel();
        }
    }
}

TEST(Schemas, TheConverterFormOfTheConnectionTableIsAConnectionTable) {
    const auto& conv = converterConnectionFields();
    // Stops the test here on a wrong count, before conv[27] could reach past the end.
    ASSERT_EQ(conv.size(), 45u);
    EXPECT_EQ(conv[27].name, "LokalerPort");
    EXPECT_EQ(conv[27].type, FieldType::Alpha);
    EXPECT_EQ(conv[27].size, 5);
    EXPECT_TRUE(matchesFamily(Family::Connection, conv));
    EXPECT_FALSE(matchesFamily(Family::Station, conv));
    // An older table with fewer columns is not the family's structure.
    auto older = fieldsOf(Family::DPSlave);
    // Works on a copy, so the shared definitions keep their 18 fields.
    older.pop_back();
    EXPECT_FALSE(matchesFamily(Family::DPSlave, older));
    // Names match without regard to case.
    auto lower = fieldsOf(Family::Lan);
    lower[0].name = "LANINDEX";
    EXPECT_TRUE(matchesFamily(Family::Lan, lower));
}

} // namespace
