// Damaged tables: mutations of real files (ours, and another writer's where present) go through the
// reader and the text access of every field. The reader must refuse them with TableError or read them;
// AddressSanitizer and UndefinedBehaviorSanitizer watch that it never reads out of bounds.
#include "platform/table/table.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform::table;

namespace {

using Bytes = platform::bytes::Bytes;

Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reads the pair and touches every value of every row; salvaging, also with the structure the table is
// known to have (its header may be the damaged part).
void readAll(const Bytes& db, const Bytes& mb, bool salvage, const std::vector<FieldDef>* known = nullptr) {
    try {
        TableImage image = readTable(db, mb, salvage, known);
        const auto offsets = fieldOffsets(image.fields);
        for (const auto& row : image.rows) {
            ASSERT_EQ(row.record.size(), static_cast<std::size_t>(image.recordSize()));
            ASSERT_EQ(row.blobs.size(), image.fields.size());
        }
        // Written back, the image must read again the same.
        if (!image.fields.empty()) {
            TableImage copy = image;
            const Bytes mb2 = writeBlobFile(copy);
            layOutDensely(copy);
            const Bytes db2 = writeTableFile(copy);
            TableImage again = readTable(db2, mb2);
            ASSERT_EQ(again.rows.size(), image.rows.size());
        }
    } catch (const TableError&) {
    }
}

TEST(TableFuzz, DamagedTableAndBlobFilesNeverCrashTheReader) {
    platform::fs::TempDir dir("tablefuzz");
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("H0.db");
    t.fieldDefs() = {{"Name", FieldType::Alpha, 12}, {"Zahl", FieldType::Long},
                     {"Flag", FieldType::Logical},   {"Wert", FieldType::Number},
                     {"Map", FieldType::Blob, 0},    {"Memo", FieldType::Memo, 3},
                     {"Pool", FieldType::Bytes, 16}};
    t.createTable();
    t.open();
    for (int i = 0; i < 40; ++i) {
        t.append();
        t.fieldByName("Name").setAsString("row" + std::to_string(i));
        t.fieldByName("Zahl").setAsInteger(i);
        t.fieldByName("Map").setAsBytes(Bytes(i % 3 ? 256 : 3000, static_cast<std::uint8_t>(i)));
        t.fieldByName("Memo").setAsString(std::string(static_cast<std::size_t>(i), 'm'));
        t.post();
    }
    t.close();
    const std::vector<FieldDef> fields = t.fieldDefs();
    std::vector<std::pair<Bytes, Bytes>> seeds = {
        {toBytes(*platform::fs::readFile(t.dbPath())), toBytes(*platform::fs::readFile(t.mbPath()))}};
    const auto data = std::filesystem::path(SUITE_SOURCE_DIR) / "../shared/testdata/paradox";
    if (std::filesystem::exists(data / "TypSammlung.DB"))
        seeds.push_back({toBytes(*platform::fs::readFile(data / "TypSammlung.DB")),
                         toBytes(*platform::fs::readFile(data / "TypSammlung.MB"))});

    std::mt19937 rng(4711);
    for (const auto& [db, mb] : seeds) {
        readAll(db, mb, false);
        for (int round = 0; round < 4000; ++round) {
            Bytes d = db, m = mb;
            Bytes& target = round % 3 == 2 ? m : d;
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && !target.empty(); ++e) {
                // Damage where it hurts most: the header and block heads more often than the rest.
                const std::size_t span =
                    rng() % 2 ? std::min<std::size_t>(target.size(), 0x900) : target.size();
                const std::size_t at = rng() % span;
                switch (rng() % 4) {
                case 0:
                    target[at] = static_cast<std::uint8_t>(rng());
                    break;
                case 1:
                    target[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                    break;
                case 2:
                    target[at] = rng() % 2 ? 0xFF : 0x00;
                    break;
                default:
                    target.resize(at);
                    break;
                }
            }
            readAll(d, m, round % 2 == 0, round % 4 == 0 ? &fields : nullptr);
        }
    }
}

} // namespace
