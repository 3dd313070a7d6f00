// Serial export and import on rows held in memory.
#include "converter/SsmKonvert.h"

#include "protocol/cpimage/CpRecords.h"

#include <gtest/gtest.h>

using namespace tpx;
using namespace cpimage;

namespace {

// The first test expects 3 for Kachelanzahl and "BG 43" for Schnittstellen after a round trip, so
// changing either value here changes what that test must expect.
RowValues serialStation() {
    RowValues s;
    s.setInteger("StationIndex", 0);
    s.setText("Datum", "14.12.2026");
    s.setText("Version", "V1");
    s.setText("Stationsname", "Waage");
    s.setInteger("KachelBasisadresse", 0);
    s.setInteger("Kachelanzahl", 3);
    s.setText("Schnittstellen", "BG 43");
    return s;
}

// One row fills the fields of several protocols at once. The export keeps those that belong to the
// given protocol, which lets the tests check what is dropped: ASCII_ZNA is 100 here, yet reads
// back as 0 from an STX/ETX row.
RowValues serialConnection(const char* name, const char* protocol) {
    RowValues c;
    c.setInteger("Verbindung", 0);
    c.setText("Verbindungsname", name);
    c.setText("Baudrate", "9K6");
    c.setText("DataBits", "8");
    c.setText("Parity", "even");
    c.setText("StopBits", "1");
    c.setText("FlowControl", "XON/XOFF");
    c.setText("SchnittstelleTyp", protocol);
    c.setInteger("SchnittstelleNr", 2);
    c.setInteger("KacheloffsetSend", 1);
    // Send job 3 and receive job 4 differ so that a test can tell which of the two came back.
    c.setInteger("AuftragsnummerSend", 3);
    c.setInteger("KacheloffsetReceive", 1);
    c.setInteger("AuftragsnummerReceive", 4);
    c.setInteger("ProtBufAnzSend", 2);
    c.setInteger("ProtBufSizeSend", 128);
    c.setInteger("ProtBufAnzRecv", 3);
    c.setInteger("ProtBufSizeRecv", 256);
    c.setInteger("ASCII_ZNA", 100);
    c.setInteger("ASCII_ZVZ", 200);
    c.setInteger("STX_StartAnzSend", 1);
    c.setText("STX_StartKennSend", "\x02");
    c.setInteger("STX_EndeAnzSend", 2);
    // Two characters, matching the count of 2 above; the import also gives them as the hex text
    // "0304".
    c.setText("STX_EndeKennSend", "\x03\x04");
    c.setInteger("STX_StartAnzRecv", 0);
    c.setInteger("STX_EndeAnzRecv", 1);
    c.setText("STX_EndeKennRecv", "#");
    return c;
}

// A null rows pointer is handed on as a null connection list. The result is checked with EXPECT
// because gtest's ASSERT macros only work in functions returning void; on a mismatch the caller
// therefore still gets the bytes.
Bytes exportImage(const RowValues& station, const std::vector<RowValues>* rows, int expect = 0) {
    CpImage img;
    std::vector<MemoryRow> memory;
    if (rows)
        for (const RowValues& r : *rows)
            memory.emplace_back(r);
    EXPECT_EQ(BuildSerialImage(MemoryRow(station), rows ? &memory : nullptr, img), expect);
    return Bytes(img.usedBytes().begin(), img.usedBytes().end());
}

// Reads, validates and parses in that order. The checks are not fatal, so parsing runs even after
// a failed step, and a broken image can show up as several failures.
ImageImport importImage(const Bytes& bytes) {
    CpImage img;
    EXPECT_EQ(img.ReadImageBytes(bytes, kEthernetImageSize), kStatusOk);
    EXPECT_EQ(img.ValidateImage(), kStatusOk);
    ImageImport out;
    EXPECT_EQ(ParseSerialImage(img, out), 0);
    return out;
}

} // namespace

TEST(SsmKonvert, StationWithoutConnectionsGivesTheSmallImage) {
    Bytes img = exportImage(serialStation(), nullptr);
    // Fatal, because the fixed offsets below must lie inside the image.
    ASSERT_EQ(img.size(), 1280u);
    EXPECT_EQ(img[83], 0); // no MAC text
    EXPECT_EQ(img[95], ' ');
    ImageWalker w(img);
    RecordCursor c = w.FindBlock(kSystemDirectory, 1);
    // Moves c on from the start of the block to the station record, whose data is compared next.
    w.FindRecord(kTagStation, c);
    EXPECT_EQ(Bytes(w.data(c).begin(), w.data(c).end()), (Bytes{3, 2}));
    ImageImport in = importImage(img);
    EXPECT_EQ(MemoryRow(in.station).text("Schnittstellen"), "BG 43");
    EXPECT_EQ(MemoryRow(in.station).text("Kachelanzahl"), "3");
    // The name comes back padded with blanks, so the comparison has to include them.
    EXPECT_EQ(in.stationName, "Waage              ");
    EXPECT_TRUE(in.connections.empty());
}

// Each case changes one field of an ASCII row, checks the code at its offset in the connection
// head and then the text the import makes of it. The two directions are not mirror images: "9K6"
// is stored as 9 and returns as "9600", while "9600" is stored as 0 and returns empty.
TEST(SsmKonvert, HeadCodesComeFromTheTableTexts) {
    struct Case {
        const char* field;
        const char* text;
        std::size_t byte;
        int code;
        const char* imported;
    } cases[] = {{"Baudrate", "9K6", 0, 9, "9600"},
                 {"Baudrate", "9600", 0, 0, ""},
                 {"DataBits", "8", 1, 3, "8"},
                 {"DataBits", "x", 1, 3, "8"},
                 {"DataBits", "6", 1, 1, "6"},
                 {"Parity", "Even", 2, 0, "none"},
                 {"Parity", "odd", 2, 1, "odd"},
                 {"StopBits", "1.5", 3, 2, "1.5"},
                 {"FlowControl", "Hardware(RTS/CTS)", 4, 1, "Hardware(RTS/CTS)"},
                 {"SchnittstelleTyp", "RK512/R", 6, 6, "RK512/R"}};
    for (const Case& c : cases) {
        RowValues row = serialConnection("S", "ASCII");
        row.setText(c.field, c.text);
        std::vector<RowValues> rows{row};
        Bytes img = exportImage(serialStation(), &rows);
        ImageWalker w(img);
        RecordCursor r = w.FindBlock(kConnectionDirectory, 1);
        w.FindRecord(kTagConnectionHead, r);
        // Checked before indexing; a wrong size ends the whole test, leaving the remaining cases
        // unrun.
        ASSERT_EQ(w.data(r).size(), SerialHeadRecord::kSize);
        EXPECT_EQ(w.data(r)[c.byte], c.code) << c.field << " " << c.text;
        EXPECT_EQ(w.data(r)[5], 1); // interface 2 - 1
        ImageImport in = importImage(img);
        ASSERT_EQ(in.connections.size(), 1u);
        EXPECT_EQ(MemoryRow(in.connections[0].values).text(c.field), c.imported) << c.field << " " << c.text;
    }
}

TEST(SsmKonvert, JobsCarryTheFieldsOfTheirProtocol) {
    std::vector<RowValues> rows{serialConnection("Ascii", "ASCII"), serialConnection("Stx", "STX/ETX"),
                                serialConnection("Rk", "RK512")};
    Bytes img = exportImage(serialStation(), &rows);
    // Each of the three connections adds 256 bytes to the 1280 of a station alone, giving 2048.
    EXPECT_EQ(img.size(), 1280u + 3 * 256);
    ImageImport in = importImage(img);
    ASSERT_EQ(in.connections.size(), 3u);
    for (const ImportedRow& r : in.connections)
        EXPECT_EQ(r.kind, kKindSerialConnection);
    // The imported connections keep the order of the exported rows, so the index identifies the
    // protocol.
    const MemoryRow ascii(in.connections[0].values), stx(in.connections[1].values),
        rk(in.connections[2].values);
    EXPECT_EQ(ascii.integer("ASCII_ZNA"), 100);
    EXPECT_EQ(ascii.integer("ASCII_ZVZ"), 200);
    EXPECT_EQ(ascii.integer("ProtBufSizeRecv"), 256);
    EXPECT_EQ(stx.text("STX_EndeKennSend"), "\x03\x04");
    EXPECT_EQ(stx.text("STX_EndeKennHexSend"), "0304");
    // "#" is character 0x23; the hex text is made by the import, as the exported row has no such
    // field.
    EXPECT_EQ(stx.text("STX_EndeKennHexRecv"), "23");
    EXPECT_EQ(stx.integer("STX_StartAnzRecv"), 0);
    EXPECT_EQ(stx.integer("ASCII_ZNA"), 0);
    EXPECT_EQ(rk.text("AuftragsnummerSend"), "3");
    EXPECT_EQ(rk.text("AuftragsnummerReceive"), "4");
    // The row had 2 here, but the buffer count does not survive an RK512 connection and reads as
    // 0.
    EXPECT_EQ(rk.integer("ProtBufAnzSend"), 0);
    EXPECT_EQ(rk.text("SchnittstelleNr"), "2");
}

TEST(SsmKonvert, ReceiveJobAloneIsImportedAsTheSendJob) {
    RowValues row = serialConnection("", "3964");
    // Null means that there is no send job, so only receive job 4 reaches the image.
    row.setNull("AuftragsnummerSend");
    std::vector<RowValues> rows{row};
    Bytes img = exportImage(serialStation(), &rows);
    ImageWalker w(img);
    RecordCursor r = w.FindBlock(kConnectionDirectory, 1);
    w.FindRecord(kTagJobS, r);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(w.data(r)[2], kDirectionReceive);
    // The end tag directly after the first job proves that no second job record was written.
    w.NextRecord(r);
    EXPECT_EQ(r.tag, kTagEnd);
    ImageImport in = importImage(img);
    ASSERT_EQ(in.connections.size(), 1u);
    // The exported name was empty, so the import forms one, with the job number 4 after ANR.
    EXPECT_EQ(in.connections[0].name, "ANR=4 SSNR=1");
    const MemoryRow c(in.connections[0].values);
    // The image's only job fills the send field although its direction is receive, and the receive
    // field stays null. A round trip thus does not restore this row.
    EXPECT_EQ(c.text("AuftragsnummerSend"), "4");
    EXPECT_TRUE(c.isNull("AuftragsnummerReceive"));
}

TEST(SsmKonvert, MoreConnectionsThanTheSmallImageHoldsFail) {
    std::vector<RowValues> rows(11, serialConnection("S", "RK512"));
    // Eleven connections fill the image exactly: 1280 + 11 * 256 = 4096. A twelfth would need 4352
    // bytes.
    EXPECT_EQ(exportImage(serialStation(), &rows).size(), 4096u);
    rows.push_back(serialConnection("one too many", "RK512"));
    // The expected failure code is checked inside exportImage; the returned bytes have no use
    // here.
    exportImage(serialStation(), &rows, kKonvertFailed);
}
