// Ethernet export and import on rows held in memory: the golden image, the rows an import makes of it,
// and the cases of single fields.
#include "converter/EthKonvert.h"

#include "KonvertFixture.h"
#include "protocol/cpimage/CpRecords.h"

#include <gtest/gtest.h>

using namespace tpx;
using namespace cpimage;

namespace {

// The builder reads connections as MemoryRow, while the fixtures and the imports deliver
// RowValues.
std::vector<MemoryRow> memoryRows(const std::vector<RowValues>& rows) {
    std::vector<MemoryRow> out;
    for (const RowValues& r : rows)
        out.emplace_back(r);
    return out;
}

// Keeps a null list apart from an empty one, so that tests can export both. The result is checked
// with EXPECT, so the bytes come back even when a failure is expected.
Bytes exportImage(const RowValues& station, const std::vector<RowValues>* connections, int expect = 0) {
    CpImage img;
    std::vector<MemoryRow> rows;
    if (connections) rows = memoryRows(*connections);
    EXPECT_EQ(BuildEthernetImage(MemoryRow(station), connections ? &rows : nullptr, img), expect);
    return Bytes(img.usedBytes().begin(), img.usedBytes().end());
}

// Parsing needs an image that was read and validated, so both steps are checked first; a damaged
// connection block is expected to pass them and fail only in the parser. EXPECT is used because
// ASSERT cannot return from a function with a result.
ImageImport importImage(const Bytes& bytes, int expect = 0) {
    CpImage img;
    EXPECT_EQ(img.ReadImageBytes(bytes, kEthernetImageSize), kStatusOk);
    EXPECT_EQ(img.ValidateImage(), kStatusOk);
    ImageImport out;
    EXPECT_EQ(ParseEthernetImage(img, out), expect);
    return out;
}

std::string text(const RowValues& row, const char* field) {
    return MemoryRow(row).text(field);
}

// The sizes are compared first so that the loop stays inside both buffers. The cast to int makes a
// difference print as numbers. A failed ASSERT leaves only this helper, not the test that called
// it.
void expectSameBytes(const Bytes& got, const Bytes& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(int(got[i]), int(want[i])) << "first difference at offset " << i;
}

} // namespace

// Fixes the export byte for byte: a change in layout, padding or record order shows up here with
// its first offset.
TEST(EthKonvert, ExportGivesTheGoldenImage) {
    const std::vector<RowValues> rows = fixture::connectionRows();
    expectSameBytes(exportImage(fixture::stationRow(), &rows), fixture::goldenImage());
}

// Checks the form of the imported texts as well as their values, since numbers come back padded to
// the width of their field.
TEST(EthKonvert, ImportGivesTheStationAndConnectionRowsBack) {
    const ImageImport in = importImage(fixture::goldenImage());
    // The name keeps the padding it has in the image header; the import does not trim it.
    EXPECT_EQ(in.stationName, "Presse 1           ");
    const std::pair<const char*, const char*> station[] = {{"Datum", "14.12.20"},
                                                           {"Version", "V2.1    "},
                                                           {"KachelBasisadresse", " 16"},
                                                           {"Stationsadresse", "08000601abcd"},
                                                           {"Kachelanzahl", "2"},
                                                           {"IPAdresse0", "192"},
                                                           {"IPAdresse2", "000"},
                                                           {"SubnetMask3", "000"},
                                                           {"Router1_3", "001"},
                                                           {"UhrMaster", "True"},
                                                           {"UhrZykluszeit", "10"},
                                                           {"UhrZeitformat", "1"},
                                                           {"UhrZieladresse", "ffffffffffff"},
                                                           {"UhrZieladresseTyp", "0"},
                                                           {"AbortTimeout", "6000"},
                                                           {"KeepAliveTime", "30000"},
                                                           {"HugePacketsSize", "4096"},
                                                           {"LargePacketsSize", "1514"},
                                                           {"SysIPPduSize", "512"},
                                                           {"SysDNSAktiv", "True"},
                                                           {"IPKActive", "True"},
                                                           {"AnzIPKListen", "4"},
                                                           {"Protokoll", "5"},
                                                           {"RK512_QVZReceive", "4000"},
                                                           {"HostName", "plc1"},
                                                           {"DomainName", "plant.local"},
                                                           {"DnsSvr3", "002"},
                                                           {"ProtocolClass", "4"}};
    for (auto [field, value] : station)
        EXPECT_EQ(text(in.station, field), value) << field;

    // Stops here on a wrong count, because the checks below index the three connections.
    ASSERT_EQ(in.connections.size(), 3u);
    const std::pair<int, const char*> kinds[] = {{0, "Transport"}, {2, "TCP"}, {4, "ICP"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(in.connections[i].kind, kinds[i].first);
        EXPECT_EQ(in.connections[i].name, kinds[i].second);
        // The kind is held twice, in the imported row and in its Verbindung column, and the two
        // must agree.
        EXPECT_EQ(MemoryRow(in.connections[i].values).integer("Verbindung"), kinds[i].first);
    }
    const MemoryRow transport(in.connections[0].values), tcp(in.connections[1].values),
        icp(in.connections[2].values);
    // Both columns show the same eight bytes: 54 53 41 50 is "TSAP" and 30 30 30 31 is "0001".
    EXPECT_EQ(transport.text("LokalerTsapHex"), "5453415030303031");
    EXPECT_EQ(transport.text("LokalerTsapAsc"), "TSAP0001");
    EXPECT_EQ(transport.text("AdresseFremd"), "080006010204");
    EXPECT_EQ(transport.text("Auftragsnummer1"), "2");
    EXPECT_EQ(transport.integer("Auftragsart1"), 1);
    // This connection has jobs in slots 0 and 1 only; an unused slot keeps a null job number.
    EXPECT_TRUE(transport.isNull("Auftragsnummer2"));
    EXPECT_EQ(transport.text("OperandQZ"), "DB");
    EXPECT_EQ(transport.integer("LaengeQZ"), 64);
    EXPECT_EQ(transport.text("OperandAW"), "MW");
    // Ports are padded to five digits, so 102 becomes "00102"; the parts of an address are padded
    // to three.
    EXPECT_EQ(tcp.text("LokalerPort"), "02000");
    EXPECT_EQ(tcp.text("FremderPort"), "00102");
    EXPECT_EQ(tcp.text("FremdeIPAdresse3"), "020");
    EXPECT_EQ(tcp.text("OperandQZ"), "MB");
    EXPECT_EQ(tcp.text("OperandAW"), "");
    EXPECT_EQ(tcp.integer("Auftragstyp"), 1);
    EXPECT_EQ(tcp.integer("Auftragsart0"), 2);
    EXPECT_EQ(tcp.text("DNSRetry"), "01");
    EXPECT_EQ(icp.text("HostName"), "peer");
    EXPECT_TRUE(icp.boolean("DNSCheck"));
    EXPECT_EQ(icp.integer("Auftragstyp"), 3);
    EXPECT_EQ(icp.integer("Auftragsart1"), 5);
    EXPECT_EQ(icp.integer("TimeoutIPK"), -1);
}

// The export has to accept the padded texts that the import writes, or the bytes would differ.
// Only the values are handed on, so the connection kind must travel in the Verbindung column.
TEST(EthKonvert, ExportOfImportedRowsGivesTheSameBytes) {
    const ImageImport in = importImage(fixture::goldenImage());
    std::vector<RowValues> rows;
    for (const ImportedRow& r : in.connections)
        rows.push_back(r.values);
    expectSameBytes(exportImage(in.station, &rows), fixture::goldenImage());
}

TEST(EthKonvert, StationWithoutConnectionsHasSystemBlocksOnly) {
    const std::vector<RowValues> none;
    // The cast gives both entries the same pointer type, without which the type of the list could
    // not be deduced.
    for (const std::vector<RowValues>* rows : {static_cast<const std::vector<RowValues>*>(nullptr), &none}) {
        Bytes img = exportImage(fixture::stationRow(), rows);
        // 1536 is the 1024 bytes in front of the first block plus 512 bytes of system blocks.
        EXPECT_EQ(img.size(), 1536u);
        ImageImport in = importImage(img);
        EXPECT_TRUE(in.connections.empty());
    }
}

TEST(EthKonvert, StationFieldsBecomeHeaderAndSystemRecords) {
    RowValues s = fixture::stationRow();
    s.setText("Datum", "01.01.2000");
    s.setText("Stationsadresse", "02A0B40000"); // 10 characters: the last MAC byte is 0
    s.setInteger("UhrZeitformat", 0);
    s.setInteger("HugePacketsSize", 2048);
    Bytes img = exportImage(s, nullptr);
    // The date is cut to 8 characters and closed by a carriage return, so the year 2000 appears as
    // "20".
    EXPECT_EQ(std::string(img.begin() + 61, img.begin() + 70), "01.01.20\r");
    EXPECT_EQ(std::string(img.begin() + 83, img.begin() + 93), "02A0B40000");
    EXPECT_EQ(img[93], 0);
    // The same address in binary: the ten hex digits give five bytes and the missing sixth is 0.
    // The station record's data begins 8 bytes into the block, after 6 bytes of block header and 2
    // of tag and length.
    EXPECT_EQ(Bytes(img.begin() + 1024 + 8, img.begin() + 1024 + 14), (Bytes{0x02, 0xA0, 0xB4, 0, 0, 0}));
    // The time format is stored as a letter: 0 gives 'M' here and 5 gives 'B' below.
    EXPECT_EQ(img[1024 + 61 + 5], 'M');
    // The import takes a huge packet size outside 4096..9216 as 9216.
    EXPECT_EQ(text(importImage(img).station, "HugePacketsSize"), "9216");
    // 8192 lies inside the accepted range and therefore comes back unchanged.
    s.setInteger("HugePacketsSize", 8192);
    s.setInteger("UhrZeitformat", 5);
    img = exportImage(s, nullptr);
    EXPECT_EQ(img[1024 + 61 + 5], 'B');
    EXPECT_EQ(text(importImage(img).station, "HugePacketsSize"), "8192");
}

// A row of unknown kind is skipped without an error but still uses up its number, so the ICP
// connection in the third row stays number 3.
TEST(EthKonvert, UnknownConnectionKindLeavesItsNumberFree) {
    std::vector<RowValues> rows = fixture::connectionRows();
    rows[1] = fixture::connectionRow(9, "Unknown");
    Bytes img = exportImage(fixture::stationRow(), &rows);
    // Two blocks of 256 bytes follow the system blocks; the skipped row takes no space.
    EXPECT_EQ(img.size(), 1536u + 2 * 256);
    ImageWalker w(img);
    EXPECT_FALSE(w.FindBlock(kConnectionDirectory, 1).empty());
    EXPECT_TRUE(w.FindBlock(kConnectionDirectory, 2).empty());
    EXPECT_EQ(w.FindBlock(kConnectionDirectory, 3).tag, kBlockIcp);
    ImageImport in = importImage(img);
    ASSERT_EQ(in.connections.size(), 2u);
    EXPECT_EQ(in.connections[1].name, "ICP");
}

// Each case exports one connection, looks at the raw bytes of one job record and then imports the
// image again. The expected type has its own column because it does not always survive: TCP type 2
// comes back as 0.
TEST(EthKonvert, JobRecordsFollowTheConnectionKind) {
    struct Case {
        const char* what;
        int verbindung;
        int auftragstyp;
        int slot;         // the job record looked at (its position in the block)
        std::uint8_t tag; // expected tag and bytes 2, 3, 5 and 6
        int b2, b3, b5, b6;
        int importedTyp;
    } cases[] = {
        {"transport slot 0", 0, 0, 0, kTagJobS, 1, 0x81, 0, 0, 0},
        {"transport slot 2 with Auftragsart 2", 0, 0, 2, kTagJobS, 0, 0, 0, 0, 0},
        {"datagram type 2", 1, 2, 0, kTagJobV, 2, 0x81, 0, 3, 0}, // slots 2 and 3 decide: 0
        {"UDP type 1", 3, 1, 0, kTagJobV, 0, 0x81, 0, 3, 1},
        {"TCP type 2", 2, 2, 0, kTagJobS, 0, 0x81, 0, 0, 0},
        {"ICP type 3", 4, 3, 1, kTagJobS, 3, 0x82, 0, 0, 3},
    };
    for (const Case& c : cases) {
        RowValues row = fixture::connectionRow(c.verbindung, "C");
        row.setInteger("Auftragstyp", c.auftragstyp);
        // Kinds 0 and 1 have four job slots, the others two.
        const int slots = c.verbindung <= 1 ? 4 : 2;
        // The Auftragsart values of the slots are 0, 1, 2 and 1. In the cases below, 0 shows up as
        // 0x81 in byte 3, 1 as 0x82 and 2 as 0.
        for (int slot = 0; slot < slots; ++slot)
            fixture::job(row, slot, 1, 10 + slot, 2, slot == 2 ? 2 : slot % 2);
        std::vector<RowValues> rows{row};
        Bytes img = exportImage(fixture::stationRow(), &rows);
        ImageWalker w(img);
        RecordCursor r = w.FindBlock(kConnectionDirectory, 1);
        // Takes slot + 2 steps: one from the block header to the head record, one to the first
        // job, then one for each further slot. Slot 2 needs four.
        for (int i = 0; i <= c.slot + 1; ++i)
            w.NextRecord(r);
        ByteSpan d = w.data(r);
        // Guards the fixed indexes below against a short or missing record.
        ASSERT_GE(d.size(), 16u) << c.what;
        EXPECT_EQ(r.tag, c.tag) << c.what;
        EXPECT_EQ(d[2], c.b2) << c.what;
        EXPECT_EQ(d[3], c.b3) << c.what;
        EXPECT_EQ(d[5], c.b5) << c.what;
        EXPECT_EQ(d[6], c.b6) << c.what;
        ImageImport in = importImage(img);
        ASSERT_EQ(in.connections.size(), 1u) << c.what;
        EXPECT_EQ(in.connections[0].kind, c.verbindung) << c.what;
        EXPECT_EQ(MemoryRow(in.connections[0].values).integer("Auftragstyp"), c.importedTyp) << c.what;
    }
}

// The empty slot 0 is not written, so the image does not show which slot the job came from, and
// the import puts it into slot 0. With no name in the head, one is built from job number 5 and
// offset 2.
TEST(EthKonvert, ImportFillsSlotsInRecordOrderAndNamesNamelessConnections) {
    RowValues row = fixture::connectionRow(0, "");
    fixture::job(row, 1, 2, 5, 3, 1); // the only job, in the second slot
    std::vector<RowValues> rows{row};
    Bytes img = exportImage(fixture::stationRow(), &rows);
    ImageImport in = importImage(img);
    ASSERT_EQ(in.connections.size(), 1u);
    const MemoryRow c(in.connections[0].values);
    EXPECT_EQ(in.connections[0].name, "ANR=5 SSNR=2");
    EXPECT_EQ(c.text("Verbindungsname"), "ANR=5 SSNR=2");
    EXPECT_EQ(c.text("Auftragsnummer0"), "5");
    EXPECT_EQ(c.text("Kacheloffset0"), "2");
    EXPECT_EQ(c.integer("Auftragsart0"), 1);
    EXPECT_TRUE(c.isNull("Auftragsnummer1"));
}

// There is no job record here to infer a kind from, so it has to come from the block itself.
TEST(EthKonvert, ConnectionWithoutJobsKeepsTheKindOfItsBlock) {
    std::vector<RowValues> rows{fixture::connectionRow(2, "NoJobs"), fixture::connectionRow(4, "IcpNoJobs")};
    ImageImport in = importImage(exportImage(fixture::stationRow(), &rows));
    ASSERT_EQ(in.connections.size(), 2u);
    EXPECT_EQ(in.connections[0].kind, 2);
    EXPECT_EQ(in.connections[1].kind, 4);
}

// Tests both sides of the limit. Each connection takes one 256-byte page, so 127 of them end at
// 1536 + 32512 = 34048 bytes, and the 128th row is refused.
TEST(EthKonvert, MoreConnectionsThanTheImageHoldsFail) {
    std::vector<RowValues> rows(127, fixture::connectionRow(2, "C"));
    Bytes img = exportImage(fixture::stationRow(), &rows);
    EXPECT_EQ(img.size(), 1536u + 127 * 256);
    EXPECT_EQ(importImage(img).connections.size(), 127u);
    rows.push_back(fixture::connectionRow(2, "one too many"));
    exportImage(fixture::stationRow(), &rows, kKonvertFailed);
}

TEST(EthKonvert, DamagedConnectionBlockFailsTheImportWithoutRows) {
    Bytes img = fixture::goldenImage();
    // The second connection block starts at 1536 + 256 = 1792, and its checksum is byte 3. The
    // transport block before it is intact, yet the import must return no rows at all.
    img[1792 + 3] ^= 0x40; // checksum of the TCP block
    ImageImport in = importImage(img, kKonvertFailed);
    EXPECT_TRUE(in.connections.empty());
    // A head record too short for its fixed part is damage too.
    Bytes shortHead = fixture::goldenImage();
    // The first record follows the 6-byte block header.
    const std::size_t head = 1792 + 6;
    shortHead[head + 1] = 8;                // 6 data bytes
    shortHead[head + 8] = kTagContinuation; // the rest of the old head is skipped
    shortHead[head + 9] = 0;
    // The target is an offset in the image, low byte first: 1792 + 6 + 78 = 1876 is stored as 54
    // 07 in hex.
    shortHead[head + 10] = static_cast<std::uint8_t>((head + 78) & 0xFF);
    shortHead[head + 11] = static_cast<std::uint8_t>((head + 78) >> 8);
    unsigned sum = 0;
    // Block header, shortened head and the 22 bytes at the target; the continuation record itself
    // is not counted.
    const unsigned length = 6 + 8 + 22;
    shortHead[1792 + 4] = static_cast<std::uint8_t>(length);
    // The checksum has to be right again, or the block would be refused for that and the short
    // head never reached. The sum covers the 6 header bytes and 8 head bytes without the checksum
    // byte, then the 22 bytes at the target. The new length is set beforehand because it is part
    // of the sum.
    for (std::size_t i = 0; i < 14; ++i)
        if (i != 3) sum += shortHead[1792 + i];
    for (std::size_t i = 0; i < 22; ++i)
        sum += shortHead[head + 78 + i];
    // The negated sum makes all counted bytes, checksum included, add up to 0 modulo 256.
    shortHead[1792 + 3] = static_cast<std::uint8_t>(-sum);
    importImage(shortHead, kKonvertFailed);
}
