// Another reader and writer of the same file format, used only here: pxlib lists the fields and rows of
// a table that our layer wrote, and our layer reads a table that pxlib wrote.
#include "platform/table/table.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace platform::table;

namespace {

// Owns one pxlib document. The destructor closes before it deletes, since deleting frees what
// closing still uses. Tests that write through pxlib keep it in a block of its own, so that the
// file is closed before our layer opens it; an ASSERT that returns early closes it too. Not to be
// copied: two owners would delete one document twice.
struct PxDoc {
    pxdoc_t* doc = PX_new();
    ~PxDoc() {
        PX_close(doc);
        PX_delete(doc);
    }
};

// One row as text, read through pxlib only: "<null>" for a null value.
std::vector<std::string> pxRow(pxdoc_t* doc, int recno) {
    std::vector<char> data(static_cast<std::size_t>(PX_get_recordsize(doc)));
    std::vector<std::string> out;
    // An unreadable record gives a row of no values, which matches no expected row.
    if (!PX_get_record(doc, recno, data.data())) return out;
    char* p = data.data();
    pxfield_t* f = PX_get_fields(doc);
    // The comma step runs ++i first, so f[i - 1] is the field just read and p moves by its width:
    // in K1.db to 32, 36, 38, 39, 47. This takes px_flen for the bytes stored, which a BCD field
    // would break (17 bytes for a length of 2, see the last test).
    for (int i = 0; i < PX_get_num_fields(doc); ++i, p += f[i - 1].px_flen) {
        const pxfield_t& fi = f[i];
        std::string v = "<null>";
        // A value of zero bytes is null in the format; pxlib's own null test of long integers reads
        // past the field on 64-bit hosts, so the test looks at the bytes itself.
        if (std::all_of(p, p + fi.px_flen, [](char c) { return c == 0; })) {
            out.push_back(v);
            // The loop's step still runs, so p passes the null field.
            continue;
        }
        switch (fi.px_ftype) {
        case pxfAlpha: {
            char* s = nullptr;
            // pxlib allocates the string, so it goes back through the document's own free. A
            // result of 0 or less leaves "<null>" standing, here and in the cases below.
            if (PX_get_data_alpha(doc, p, fi.px_flen, &s) > 0 && s) {
                v = s;
                doc->free(doc, s);
            }
            break;
        }
        case pxfLong: {
            long l = 0;
            if (PX_get_data_long(doc, p, fi.px_flen, &l) > 0) v = std::to_string(l);
            break;
        }
        case pxfShort: {
            short s = 0;
            if (PX_get_data_short(doc, p, fi.px_flen, &s) > 0) v = std::to_string(s);
            break;
        }
        case pxfLogical: {
            char b = 0;
            if (PX_get_data_byte(doc, p, fi.px_flen, &b) > 0) v = b ? "True" : "False";
            break;
        }
        case pxfNumber: {
            double d = 0;
            if (PX_get_data_double(doc, p, fi.px_flen, &d) > 0) v = std::to_string(d);
            break;
        }
        case pxfBytes:
            // Built with an explicit length, because the bytes may hold zeros: row 0 of K1.db ends
            // in one.
            v = std::string(p, static_cast<std::size_t>(fi.px_flen));
            break;
        }
        out.push_back(v);
    }
    return out;
}

// Our layer writes, pxlib reads. BusAdresse is left unset in every third row and Syncfaehig in
// every even one, so nulls and values alternate. Row 5 holds -195, -5, True and 1.25; row 3 holds
// null, -3, False and 0.75. Row 200 sets BusAdresse to 0, which must come back as "0" and not as a
// null.
TEST(PxlibCrossCheck, PxlibListsTheFieldsAndRowsOfATableWeWrote) {
    platform::fs::TempDir dir("pxcheck");
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("K1.db");
    t.fieldDefs() = {{"SlaveName", FieldType::Alpha, 32}, {"BusAdresse", FieldType::Long},
                     {"Kurz", FieldType::Short},          {"Syncfaehig", FieldType::Logical},
                     {"Wert", FieldType::Number},         {"Parameter", FieldType::Bytes, 4}};
    t.createTable();
    t.open();
    t.beginBatch();
    for (int i = 0; i < 400; ++i) { // more than one data block
        t.append();
        t.fieldByName("SlaveName").setAsString("Slave " + std::to_string(i));
        if (i % 3) t.fieldByName("BusAdresse").setAsInteger(i - 200);
        t.fieldByName("Kurz").setAsInteger(-i);
        if (i % 2) t.fieldByName("Syncfaehig").setAsBoolean(i % 4 == 1);
        t.fieldByName("Wert").setAsFloat(i / 4.0);
        t.fieldByName("Parameter").setAsBytes(platform::bytes::Bytes{1, 2, 3, static_cast<std::uint8_t>(i)});
        t.post();
    }
    t.endBatch();
    // pxlib opens the file by itself, so the rows have to be in it by now; the path stays
    // available from the closed table.
    t.close();

    PxDoc px;
    ASSERT_EQ(PX_open_file(px.doc, t.dbPath().c_str()), 0);
    // Asserted, as the loops below index six fields and 400 rows.
    ASSERT_EQ(PX_get_num_fields(px.doc), 6);
    ASSERT_EQ(PX_get_num_records(px.doc), 400);
    const struct {
        const char* name;
        int type, len;
    } fields[] = {{"SlaveName", pxfAlpha, 32},   {"BusAdresse", pxfLong, 4}, {"Kurz", pxfShort, 2},
                  {"Syncfaehig", pxfLogical, 1}, {"Wert", pxfNumber, 8},     {"Parameter", pxfBytes, 4}};
    for (int i = 0; i < 6; ++i) {
        pxfield_t* f = PX_get_field(px.doc, i);
        EXPECT_STREQ(f->px_fname, fields[i].name);
        EXPECT_EQ(f->px_ftype, fields[i].type);
        EXPECT_EQ(f->px_flen, fields[i].len);
    }
    // pxlib counts records from 0. The numbers are expected through the same std::to_string that
    // pxRow uses, so 1.25 is "1.250000" on both sides.
    for (int i = 0; i < 400; ++i) {
        const std::vector<std::string> expected = {
            "Slave " + std::to_string(i), i % 3 ? std::to_string(i - 200) : "<null>",
            std::to_string(-i),           i % 2 ? (i % 4 == 1 ? "True" : "False") : "<null>",
            std::to_string(i / 4.0),      std::string{1, 2, 3, static_cast<char>(i)}};
        ASSERT_EQ(pxRow(px.doc, i), expected) << "row " << i;
    }
}

// The other direction: pxlib writes 50 rows whose record is laid out by hand, and our layer reads
// them.
TEST(PxlibCrossCheck, WeReadATableThatPxlibWrote) {
    platform::fs::TempDir dir("pxcheck");
    const std::string path = (dir.path() / "C0.db").string();
    {
        PxDoc px;
        // The field array and the names are handed over to the document, so they come from its
        // allocator and are not freed here.
        pxfield_t* f = static_cast<pxfield_t*>(px.doc->malloc(px.doc, 4 * sizeof(pxfield_t), "fields"));
        const struct {
            const char* name;
            char type;
            int len;
        } defs[] = {{"CpuName", pxfAlpha, 32},
                    {"CpuTyp", pxfLong, 4},
                    {"IOCheck", pxfLogical, 1},
                    {"Zeit", pxfShort, 2}};
        for (int i = 0; i < 4; ++i) {
            f[i].px_fname = static_cast<char*>(px.doc->malloc(px.doc, 32, "name"));
            std::snprintf(f[i].px_fname, 32, "%s", defs[i].name);
            f[i].px_ftype = defs[i].type;
            f[i].px_flen = defs[i].len;
            // malloc clears nothing, so this member is set as well.
            f[i].px_fdc = 0;
        }
        ASSERT_EQ(PX_create_file(px.doc, f, 4, path.c_str(), pxfFileTypNonIndexDB), 0);
        for (int i = 0; i < 50; ++i) {
            // 39 is 32 + 4 + 1 + 2, which puts the fields at offsets 0, 32, 36 and 37. The buffer
            // starts as zeros for each row, so the CpuTyp that row 7 skips stays zero bytes, which
            // is a null.
            std::vector<char> rec(39, 0);
            char name[33];
            std::snprintf(name, sizeof name, "CPU %d", i);
            PX_put_data_alpha(px.doc, rec.data(), 32, name);
            if (i != 7) PX_put_data_long(px.doc, rec.data() + 32, 4, i * 100);
            PX_put_data_byte(px.doc, rec.data() + 36, 1, static_cast<char>(i % 2));
            PX_put_data_short(px.doc, rec.data() + 37, 2, static_cast<short>(-i));
            ASSERT_GE(PX_put_record(px.doc, rec.data()), 0);
        }
    }
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("C0.db");
    t.open();
    ASSERT_EQ(t.fieldCount(), 4);
    EXPECT_EQ(t.field(1).name(), "CpuTyp");
    EXPECT_EQ(t.field(1).type(), FieldType::Long);
    ASSERT_EQ(t.recordCount(), 50);
    int i = 0;
    // The table has no index, so the rows are expected in the order pxlib put them, and i can
    // stand for the row.
    for (t.first(); !t.eof(); t.next(), ++i) {
        EXPECT_EQ(t.fieldByName("CpuName").asString(), "CPU " + std::to_string(i));
        EXPECT_EQ(t.fieldByName("CpuTyp").isNull(), i == 7);
        if (i != 7) {
            EXPECT_EQ(t.fieldByName("CpuTyp").asInteger(), i * 100);
        }
        EXPECT_EQ(t.fieldByName("IOCheck").asBoolean(), i % 2 == 1);
        EXPECT_EQ(t.fieldByName("Zeit").asInteger(), -i);
    }
}

// --- tables from the real world ------------------------------------------------------------------------

std::string fileText(const std::filesystem::path& p) {
    // A file that can't be read gives an empty text.
    return platform::fs::readFile(p).value_or(std::string());
}

// Overwrites bytes at `at` and keeps the length, as long as the range lies inside the file. The
// whole file is written anew, so the tests call this while their table is closed and open it
// afterwards. A failing ASSERT here returns from this function only; the test goes on.
void patchFile(const std::filesystem::path& p, std::size_t at, const std::string& bytes) {
    std::string s = fileText(p);
    s.replace(at, bytes.size(), bytes);
    ASSERT_TRUE(platform::fs::atomicReplace(p, s));
}

// Low byte first: 1252 is 0x04E4 and gives E4 04.
std::string le16Text(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

// Each text goes both ways: written by our layer and read by pxlib, then put by pxlib as raw bytes
// and read by our layer.
TEST(PxlibCrossCheck, TextInEachCodePageReadsTheSameInPxlibAndInOurLayer) {
    platform::fs::TempDir dir("pxcheck");
    const struct {
        std::uint16_t codePage;
        const char* text;
        // The literals are split before an "e" because a hex escape takes in every hex digit that
        // follows, and "e" is one.
        const char* inFile; // the text's bytes in that code page
    } cases[] = {{1252, "Grüße €",
                  "Gr\xFC\xDF"
                  "e \x80"},
                 {437, "Grüße",
                  "Gr\x81\xE1"
                  "e"},
                 {850, "Grüße Ø",
                  "Gr\x81\xE1"
                  "e \x9D"},
                 {866, "Привет", "\x8F\xE0\xA8\xA2\xA5\xE2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Ours, in that code page, read by pxlib.
        const std::string name = "cp" + std::to_string(c.codePage) + ".db";
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName(name);
        t.fieldDefs() = {{"Name", FieldType::Alpha, 20}};
        t.createTable();
        // The code page is put into the header between creating and opening, so that the open
        // finds it there and the text set afterwards is stored in it.
        patchFile(t.dbPath(), 0x6A, le16Text(c.codePage));
        t.open();
        t.append();
        t.fieldByName("Name").setAsString(c.text);
        t.post();
        t.close();
        {
            PxDoc px;
            ASSERT_EQ(PX_open_file(px.doc, t.dbPath().c_str()), 0);
            // Has pxlib convert from the table's code page, so that its string compares with the
            // UTF-8 literal.
            PX_set_targetencoding(px.doc, "UTF-8");
            std::vector<char> rec(20);
            ASSERT_TRUE(PX_get_record(px.doc, 0, rec.data()));
            char* s = nullptr;
            ASSERT_GT(PX_get_data_alpha(px.doc, rec.data(), 20, &s), 0);
            EXPECT_STREQ(s, c.text);
            px.doc->free(px.doc, s);
        }
        // pxlib's, written in that code page, read by ours.
        const std::string theirs = (dir.path() / ("px" + name)).string();
        {
            PxDoc px;
            pxfield_t* f = static_cast<pxfield_t*>(px.doc->malloc(px.doc, sizeof(pxfield_t), "fields"));
            f[0].px_fname = static_cast<char*>(px.doc->malloc(px.doc, 8, "name"));
            std::snprintf(f[0].px_fname, 8, "Name");
            f[0].px_ftype = pxfAlpha;
            f[0].px_flen = 20;
            f[0].px_fdc = 0;
            ASSERT_EQ(PX_create_file(px.doc, f, 1, theirs.c_str(), pxfFileTypNonIndexDB), 0);
            // Set before the record is put. No input encoding is given to pxlib, so the bytes of
            // inFile are stored as they stand.
            PX_set_value(px.doc, "codepage", c.codePage);
            std::vector<char> rec(20, 0);
            PX_put_data_alpha(px.doc, rec.data(), 20, const_cast<char*>(c.inFile));
            ASSERT_GE(PX_put_record(px.doc, rec.data()), 0);
        }
        Table r;
        r.setDatabaseName(dir.path());
        r.setTableName("px" + name);
        r.open();
        // The open leaves the table on its first row, so no first() is needed.
        EXPECT_EQ(r.fieldByName("Name").asString(), c.text);
    }
}

TEST(PxlibCrossCheck, TablesPxlibProtectedWithAPasswordAreRefusedEmptyOrNot) {
    platform::fs::TempDir dir("pxcheck");
    // With no rows there is no record to stumble over, so the refusal has to come from the header
    // alone.
    for (int rows : {0, 1}) {
        const std::string path = (dir.path() / ("pw" + std::to_string(rows) + ".db")).string();
        {
            PxDoc px;
            pxfield_t* f = static_cast<pxfield_t*>(px.doc->malloc(px.doc, sizeof(pxfield_t), "fields"));
            f[0].px_fname = static_cast<char*>(px.doc->malloc(px.doc, 8, "name"));
            std::snprintf(f[0].px_fname, 8, "Name");
            f[0].px_ftype = pxfAlpha;
            f[0].px_flen = 10;
            f[0].px_fdc = 0;
            ASSERT_EQ(PX_create_file(px.doc, f, 1, path.c_str(), pxfFileTypNonIndexDB), 0);
            ASSERT_EQ(PX_set_parameter(px.doc, "password", "geheim"), 0);
            std::vector<char> rec(10, 0);
            PX_put_data_alpha(px.doc, rec.data(), 10, const_cast<char*>("x"));
            for (int i = 0; i < rows; ++i)
                ASSERT_GE(PX_put_record(px.doc, rec.data()), 0);
        }
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName("pw" + std::to_string(rows) + ".db");
        // Caught by hand, since the kind matters too: a table refused as damaged, say, would not
        // do.
        try {
            t.open();
            ADD_FAILURE() << rows << " rows: opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Password) << e.what();
        }
    }
}

TEST(PxlibCrossCheck, MemosAroundAParagraphReadBackInPxlib) {
    platform::fs::TempDir dir("pxcheck");
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("memo.db");
    t.fieldDefs() = {{"Nr", FieldType::Long}, {"Notiz", FieldType::Memo, 10}};
    t.createTable();
    t.open();
    // Lengths on both sides of 16 and of 2048, and some well away from them. All exceed the memo's
    // declared 10, so none fits into the record itself.
    const std::vector<int> lengths = {15, 16, 17, 80, 2047, 2048, 5000};
    // The letter depends on the length: 15 gives p, 16 q, 17 r, 80 c, 2047 t, 2048 u and 5000 i.
    // All differ, so a memo read from another's place shows.
    auto text = [](int n) {
        return std::string(static_cast<std::size_t>(n), static_cast<char>('a' + n % 26));
    };
    for (int n : lengths) {
        t.append();
        t.fieldByName("Nr").setAsInteger(n);
        t.fieldByName("Notiz").setAsString(text(n));
        t.post();
    }
    t.close();

    // pxlib's own opening of a blob file overflows a stack buffer (it reads a larger block header into
    // a smaller struct), so its blob reader is given the file through a stream of ours.
    std::unique_ptr<FILE, int (*)(FILE*)> mb(std::fopen(t.mbPath().c_str(), "rb"), &std::fclose);
    ASSERT_TRUE(mb);
    pxstream_t stream{};
    stream.s.fp = mb.get();
    // Declared after the file and the stream, so it is destroyed before them.
    PxDoc px;
    ASSERT_EQ(PX_open_file(px.doc, t.dbPath().c_str()), 0);
    pxblob_t* blobs = PX_new_blob(px.doc);
    ASSERT_TRUE(blobs);
    blobs->mb_stream = &stream;
    // Lambdas without captures, as pxlib takes plain function pointers; the file reaches them
    // through the stream argument.
    blobs->read = [](pxblob_t*, pxstream_t* s, size_t n, void* buffer) -> size_t {
        return std::fread(buffer, 1, n, s->s.fp);
    };
    blobs->seek = [](pxblob_t*, pxstream_t* s, long offset, int whence) {
        return std::fseek(s->s.fp, offset, whence);
    };
    blobs->tell = [](pxblob_t*, pxstream_t* s) { return std::ftell(s->s.fp); };
    std::vector<char> rec(static_cast<std::size_t>(PX_get_recordsize(px.doc)));
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        ASSERT_TRUE(PX_get_record(px.doc, static_cast<int>(i), rec.data()));
        int mod = 0, size = 0;
        char* blob = nullptr;
        // The 4 skips the Nr field. The 20 is the memo's whole place in the record: its declared
        // 10 bytes and 10 more that refer to the blob file.
        blob = PX_read_blobdata(blobs, rec.data() + 4, 20, &mod, &size);
        ASSERT_TRUE(blob);
        ASSERT_EQ(size, lengths[i]);
        EXPECT_EQ(std::string(blob, static_cast<std::size_t>(size)), text(lengths[i]));
        px.doc->free(px.doc, blob);
    }
    blobs->mb_stream = nullptr; // ours, not pxlib's to close
}

// Rows are posted normally, then single fields are overwritten in the closed file with bytes our
// layer was not asked to write, and both readers must judge them alike.
TEST(PxlibCrossCheck, NullsAndDatesAgreeWithPxlib) {
    platform::fs::TempDir dir("pxcheck");
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("werte.db");
    t.fieldDefs() = {
        {"Name", FieldType::Alpha, 8}, {"Betrag", FieldType::Bcd, 2}, {"Datum", FieldType::Date}};
    t.createTable();
    t.open();
    for (int i = 0; i < 4; ++i) {
        t.append();
        t.fieldByName("Name").setAsString("x");
        t.post();
    }
    t.close();
    // Row by row: an alpha of zero first byte, a BCD of zero first byte, and dates around year 1.
    const std::string db = fileText(t.dbPath());
    // The header's length, low byte first. Without the casts, a byte of 0x80 or more could turn
    // negative and spoil the sum.
    const std::size_t header = static_cast<unsigned char>(db[2]) | static_cast<unsigned char>(db[3]) << 8;
    // The BCD takes 17 bytes although it is declared with 2, so the date starts at 25.
    const std::size_t recordSize = 8 + 17 + 4;
    // Stored high byte first with the sign bit flipped: 1 becomes 80 00 00 01 and -400 becomes 7F
    // FF FE 70. Day 0 becomes 80 00 00 00, so it is not the zero bytes of a null.
    auto date = [](std::int32_t d) {
        const std::uint32_t u = static_cast<std::uint32_t>(d) ^ 0x80000000u;
        return std::string{static_cast<char>(u >> 24), static_cast<char>(u >> 16 & 0xFF),
                           static_cast<char>(u >> 8 & 0xFF), static_cast<char>(u & 0xFF)};
    };
    const std::int32_t dates[] = {0, -400, 1, 738000};
    for (int i = 0; i < 4; ++i) {
        // The 6 steps over the head of the first data block, which holds all four rows; row 2
        // starts 58 bytes after row 0.
        const std::size_t rec = header + 6 + static_cast<std::size_t>(i) * recordSize;
        // The length is given because the literal starts with a zero, which would otherwise end it
        // at once.
        if (i == 0) patchFile(t.dbPath(), rec, std::string("\0abc", 4));
        if (i == 1) patchFile(t.dbPath(), rec + 8, std::string(1, '\0') + std::string(16, '\x01'));
        patchFile(t.dbPath(), rec + 25, date(dates[i]));
    }

    // Opened after the last patch, since each patch replaces the file.
    PxDoc px;
    ASSERT_EQ(PX_open_file(px.doc, t.dbPath().c_str()), 0);
    t.open();
    std::vector<char> rec(recordSize);
    for (int i = 0; i < 4; ++i, t.next()) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PX_get_record(px.doc, i, rec.data()));
        char* s = nullptr;
        const bool pxAlphaNull = PX_get_data_alpha(px.doc, rec.data(), 8, &s) == 0;
        if (s) px.doc->free(px.doc, s);
        EXPECT_EQ(t.fieldByName("Name").isNull(), pxAlphaNull);
        // Cleared, so that the string already freed above is not freed again if the next call sets
        // none.
        s = nullptr;
        const bool pxBcdNull =
            PX_get_data_bcd(px.doc, reinterpret_cast<unsigned char*>(rec.data()) + 8, 2, &s) == 0;
        if (s) px.doc->free(px.doc, s);
        EXPECT_EQ(t.fieldByName("Betrag").isNull(), pxBcdNull);
        long days = 0;
        ASSERT_GT(PX_get_data_long(px.doc, rec.data() + 25, 4, &days), 0);
        int y = 0, m = 0, d = 0;
        // Day 1 is 1 January of year 1, whose serial day number is 1721426, hence the offset;
        // 738000 comes out as 29.07.2021.
        PX_SdnToGregorian(days + 1721425, &y, &m, &d);
        char text[32];
        // The minus is written apart from the digits, because %04d counts it in the width: year -1
        // would give -001 instead of -0001.
        std::snprintf(text, sizeof text, "%02d.%02d.%s%04d", d, m, y < 0 ? "-" : "", y < 0 ? -y : y);
        EXPECT_EQ(t.fieldByName("Datum").asString(), text);
    }
}

} // namespace
