// Another reader and writer of the same file format, used only here: pxlib lists the fields and rows of
// a table that our layer wrote, and our layer reads a table that pxlib wrote.
#include "platform/table/table.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <string>
#include <vector>

using namespace platform::table;

namespace {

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
    if (!PX_get_record(doc, recno, data.data())) return out;
    char* p = data.data();
    pxfield_t* f = PX_get_fields(doc);
    for (int i = 0; i < PX_get_num_fields(doc); ++i, p += f[i - 1].px_flen) {
        const pxfield_t& fi = f[i];
        std::string v = "<null>";
        // A value of zero bytes is null in the format; pxlib's own null test of long integers reads
        // past the field on 64-bit hosts, so the test looks at the bytes itself.
        if (std::all_of(p, p + fi.px_flen, [](char c) { return c == 0; })) {
            out.push_back(v);
            continue;
        }
        switch (fi.px_ftype) {
        case pxfAlpha: {
            char* s = nullptr;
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
            v = std::string(p, static_cast<std::size_t>(fi.px_flen));
            break;
        }
        out.push_back(v);
    }
    return out;
}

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
    t.close();

    PxDoc px;
    ASSERT_EQ(PX_open_file(px.doc, t.dbPath().c_str()), 0);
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
    for (int i = 0; i < 400; ++i) {
        const std::vector<std::string> expected = {
            "Slave " + std::to_string(i), i % 3 ? std::to_string(i - 200) : "<null>",
            std::to_string(-i),           i % 2 ? (i % 4 == 1 ? "True" : "False") : "<null>",
            std::to_string(i / 4.0),      std::string{1, 2, 3, static_cast<char>(i)}};
        ASSERT_EQ(pxRow(px.doc, i), expected) << "row " << i;
    }
}

TEST(PxlibCrossCheck, WeReadATableThatPxlibWrote) {
    platform::fs::TempDir dir("pxcheck");
    const std::string path = (dir.path() / "C0.db").string();
    {
        PxDoc px;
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
            f[i].px_fdc = 0;
        }
        ASSERT_EQ(PX_create_file(px.doc, f, 4, path.c_str(), pxfFileTypNonIndexDB), 0);
        for (int i = 0; i < 50; ++i) {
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

} // namespace
