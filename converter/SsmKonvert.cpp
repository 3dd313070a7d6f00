/*
 * Converts serial station and connection rows to image records and back. Both directions share the
 * code tables and the two JobColumns sets, so one routine per direction handles the send and the
 * receive job. The export writes the station record first, then one block per connection: head,
 * jobs, end record. The import starts from default rows and overwrites them with what the records
 * hold. The protocol in the head decides the layout of the jobs behind it, so the head has to come
 * first in both directions.
 */
#include "converter/SsmKonvert.h"

#include "protocol/cpimage/CpRecords.h"
#include "platform/bytes/codepage.h"

#include <array>
#include <string_view>

namespace tpx {

using namespace cpimage;
using platform::bytes::cp1252ToUtf8;
using platform::bytes::utf8ToCp1252;

namespace {

// The texts of a head field and their codes. The export compares exactly (with case) and gives 0 for
// any other text; the import writes the text of a code, or nothing for an unknown code.
struct CodeText {
    std::uint8_t code;
    std::string_view exported;
    std::string_view imported;
};

// The two spellings differ from code 4 on: the export matches "9K6" to get 9, and the import
// writes "9600" for 9.
constexpr CodeText kBaudrates[] = {{1, "150", "150"},     {2, "300", "300"},       {3, "600", "600"},
                                   {4, "1K2", "1200"},    {5, "1K8", "1800"},      {6, "2K4", "2400"},
                                   {7, "4K8", "4800"},    {8, "7K2", "7200"},      {9, "9K6", "9600"},
                                   {10, "14K4", "14400"}, {11, "19K2", "19200"},   {12, "38K4", "38400"},
                                   {13, "57K6", "57600"}, {14, "115K2", "115200"}, {15, "153K6", "153600"}};
// Code 3 has no text to match, so the export reaches it only through the fallback that the caller
// passes to codeOf().
constexpr CodeText kDataBits[] = {{0, "5", "5"}, {1, "6", "6"}, {2, "7", "7"}, {3, "", "8"}};
constexpr CodeText kParities[] = {{0, "", "none"}, {1, "odd", "odd"}, {3, "even", "even"}};
constexpr CodeText kStopBits[] = {{1, "1", "1"}, {2, "1.5", "1.5"}, {3, "2", "2"}};
constexpr CodeText kFlowControls[] = {
    {0, "", "none"}, {1, "Hardware(RTS/CTS)", "Hardware(RTS/CTS)"}, {2, "XON/XOFF", "XON/XOFF"}};
constexpr CodeText kProtocols[] = {
    {0, "", "none"},         {1, "ASCII", "ASCII"}, {2, "STX/ETX", "STX/ETX"}, {3, "3964", "3964"},
    {4, "3964/R", "3964/R"}, {5, "RK512", "RK512"}, {6, "RK512/R", "RK512/R"}};
constexpr CodeText kModules[] = {{0, "", "BG 41"}, {1, "BG 42", "BG 42"}, {2, "BG 43", "BG 43"}};

// Entries with an empty export text are skipped, so an empty field gives `otherwise` and not the
// code of such an entry.
template <std::size_t N>
std::uint8_t codeOf(const CodeText (&table)[N], std::string_view text, std::uint8_t otherwise) {
    for (const CodeText& c : table)
        if (!c.exported.empty() && c.exported == text) return c.code;
    return otherwise;
}

// A code outside the table gives an empty text, for example stop bits 0, which the export writes
// for an unknown text.
template <std::size_t N> std::string textOf(const CodeText (&table)[N], std::uint8_t code) {
    for (const CodeText& c : table)
        if (c.code == code) return std::string(c.imported);
    return {};
}

// Keeps the low 8 bits without a range check: 256 becomes 0 and -1 becomes 255.
std::uint8_t low8(std::int32_t v) {
    return static_cast<std::uint8_t>(v);
}

// The columns of the send and the receive job.
struct JobColumns {
    const char* tileOffset;
    const char* jobNumber;
    const char* bufferCount;
    const char* bufferSize;
    const char* asciiTime;
    const char* startCount;
    const char* startChars;
    const char* startHex;
    const char* endCount;
    const char* endChars;
    const char* endHex;
    // Written into the exported job record; the import goes by the order of the jobs instead.
    std::uint8_t direction;
};
// The initialisers are positional and all but the last are plain strings, so two swapped column
// names would still compile. Keep the order of the struct.
constexpr JobColumns kSend{
    "KacheloffsetSend", "AuftragsnummerSend", "ProtBufAnzSend",      "ProtBufSizeSend",
    "ASCII_ZNA",        "STX_StartAnzSend",   "STX_StartKennSend",   "STX_StartKennHexSend",
    "STX_EndeAnzSend",  "STX_EndeKennSend",   "STX_EndeKennHexSend", kDirectionSend};
constexpr JobColumns kReceive{
    "KacheloffsetReceive", "AuftragsnummerReceive", "ProtBufAnzRecv",      "ProtBufSizeRecv",
    "ASCII_ZVZ",           "STX_StartAnzRecv",      "STX_StartKennRecv",   "STX_StartKennHexRecv",
    "STX_EndeAnzRecv",     "STX_EndeKennRecv",      "STX_EndeKennHexRecv", kDirectionReceive};

// Fills the fields for all protocols; encode() is given the protocol afterwards. Counts and sizes
// are cut to 16 bits, and the characters go from UTF-8 to code page 1252.
SerialJobRecord exportJob(const RowReader& row, const JobColumns& col) {
    SerialJobRecord j;
    j.tileOffset = low8(row.integer(col.tileOffset));
    j.jobNumber = low8(row.integer(col.jobNumber));
    j.direction = col.direction;
    j.bufferCount = static_cast<std::int16_t>(row.integer(col.bufferCount));
    j.bufferSize = static_cast<std::int16_t>(row.integer(col.bufferSize));
    j.asciiTime = static_cast<std::uint32_t>(row.integer(col.asciiTime));
    j.startCount = static_cast<std::int16_t>(row.integer(col.startCount));
    j.startChars = utf8ToCp1252(row.text(col.startChars));
    j.endCount = static_cast<std::int16_t>(row.integer(col.endCount));
    j.endChars = utf8ToCp1252(row.text(col.endChars));
    return j;
}

// Writes only the columns that the protocol uses; the others keep what connectionDefaults() put
// there. ASCII adds the buffer values and the time, STX/ETX the buffer values and the start and
// end characters, and other protocols stop after the offset and job number.
void importJob(const SerialJobRecord& j, std::uint8_t protocol, const JobColumns& col, RowValues& v) {
    v.setText(col.tileOffset, std::to_string(j.tileOffset));
    // Job number 0 leaves the column unset, because the export takes a non-null job number as the
    // sign that the job exists.
    if (j.jobNumber != 0) v.setText(col.jobNumber, std::to_string(j.jobNumber));
    if (protocol != kProtocolAscii && protocol != kProtocolStxEtx) return;
    v.setInteger(col.bufferCount, j.bufferCount);
    v.setInteger(col.bufferSize, j.bufferSize);
    if (protocol == kProtocolAscii) {
        v.setInteger(col.asciiTime, static_cast<std::int32_t>(j.asciiTime));
        return;
    }
    v.setInteger(col.startCount, j.startCount);
    v.setInteger(col.endCount, j.endCount);
    // The text column ends at the first zero byte while the hex column gets all bytes: 02 00 03
    // gives one character as text but three bytes as hex.
    auto chars = [&v](const char* text, const char* hex, const std::string& bytes) {
        v.setText(text, cp1252ToUtf8(bytes.substr(0, bytes.find('\0'))));
        v.setText(
            hex, bytesToHexText(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    };
    chars(col.startChars, col.startHex, j.startChars);
    chars(col.endChars, col.endHex, j.endChars);
}

// Has to run before the header texts and the station record are read, since these replace some of
// the values.
void stationDefaults(RowValues& s) {
    s.setInteger("StationIndex", 0);
    s.setText("Datum", "01.01.2000");
    s.setText("Version", "Topaxa");
    s.setText("Stationsname", "Südpol");
    s.setText("KachelBasisadresse", "0");
    s.setInteger("Kachelanzahl", 1);
    s.setText("Schnittstellen", "0");
}

// Gives the columns a value before any record is read, so that a connection with one job or
// another protocol still has them filled. The job number columns are left out on purpose of the
// later null test: they are set only by importJob().
void connectionDefaults(RowValues& c) {
    c.setInteger("VerbindungIndex", 0);
    c.setInteger("Verbindung", 0);
    c.setText("Verbindungsname", "Nordpol");
    c.setInteger("KacheloffsetSend", 0);
    c.setInteger("KacheloffsetReceive", 0);
    for (const char* f : {"Baudrate", "DataBits", "Parity", "StopBits", "FlowControl", "SchnittstelleTyp"})
        c.setText(f, "");
    c.setNull("SchnittstelleNr");
    for (const JobColumns* col : {&kSend, &kReceive}) {
        for (const char* f :
             {col->bufferCount, col->bufferSize, col->asciiTime, col->startCount, col->endCount})
            c.setInteger(f, 0);
        for (const char* f : {col->startChars, col->endChars, col->startHex, col->endHex})
            c.setText(f, "");
    }
}

// Turns one block into a row; false means the block is damaged. The cursor comes by value, so the
// caller's position is not changed.
bool importConnection(const CpImage& image, RecordCursor c, ImportedRow& row, bool& hasRow) {
    RowValues& v = row.values;
    connectionDefaults(v);
    bool head = false;
    std::string name;
    std::uint8_t protocol = kProtocolNone;
    int jobs = 0;
    // The first step leaves the block's own header and reaches its first record. Records with
    // other tags are passed over.
    for (image.NextRecord(c); !c.empty() && c.tag != kTagEnd; image.NextRecord(c)) {
        ByteSpan d = image.data(c);
        if (c.tag == kTagConnectionHead) {
            auto h = SerialHeadRecord::decode(d);
            if (!h) return false;
            head = true;
            protocol = h->protocol;
            v.setText("Baudrate", textOf(kBaudrates, h->baudrate));
            v.setText("DataBits", textOf(kDataBits, h->dataBits));
            v.setText("Parity", textOf(kParities, h->parity));
            v.setText("StopBits", textOf(kStopBits, h->stopBits));
            v.setText("FlowControl", textOf(kFlowControls, h->flowControl));
            v.setText("SchnittstelleTyp", textOf(kProtocols, h->protocol));
            // The record counts interfaces from 0 and the row from 1, so a stored 0 becomes "1".
            v.setText("SchnittstelleNr", std::to_string(h->interfaceNr + 1u));
            name = cp1252ToUtf8(h->name);
            v.setText("Verbindungsname", name);
        } else if (c.tag == kTagJobS) {
            auto j = SerialJobRecord::decode(d, protocol);
            if (!j) return false;
            // A connection without a name is named after its first job, for example "ANR=5
            // SSNR=2"; later jobs do not change it.
            if (jobs == 0 && name.empty()) {
                name = "ANR=" + std::to_string(j->jobNumber) + " SSNR=" + std::to_string(j->tileOffset);
                v.setText("Verbindungsname", name);
            }
            // The first job fills the send columns and the second the receive columns. Further
            // jobs are not stored, but they must still decode or the block is refused.
            if (jobs < 2) importJob(*j, protocol, jobs == 0 ? kSend : kReceive, v);
            ++jobs;
        }
    }
    // An empty cursor here means that the records ran out before an end record was met.
    if (c.empty()) return false;
    // A block without a head record is not an error; it only yields no row.
    hasRow = head;
    v.setInteger("Verbindung", 0);
    row.kind = kKindSerialConnection;
    row.name = name;
    return true;
}

} // namespace

// A null `connections` gives an image with the station record alone. On kKonvertFailed the image
// may already hold the blocks of earlier rows, so the caller must not use it.
int BuildSerialImage(const RowReader& station, const std::vector<MemoryRow>* connections, CpImage& image) {
    if (image.AllocImage(kEthernetImageSize) != kStatusOk) return kStatusNoMemory;
    image.InvalidateImage();
    SerialStationRecord s17{low8(station.integer("Kachelanzahl")),
                            codeOf(kModules, station.text("Schnittstellen"), 0)};
    // The length byte counts the tag and itself too, hence the size plus 2.
    Bytes data{kTagStation, static_cast<std::uint8_t>(SerialStationRecord::kSize + 2)};
    const Bytes record = s17.encode();
    data.insert(data.end(), record.begin(), record.end());
    if (image.InitImage(kSerialImageSize, exportHeader(station, false), data) != kStatusOk)
        return kKonvertFailed;
    if (!connections) return kKonvertOk;

    int number = 1;
    for (const MemoryRow& row : *connections) {
        // A serial image holds as many connections as its pages allow; one more cannot be exported.
        RecordCursor block = image.NewBlock(kBlockSerial, number, {});
        if (block.empty()) return kKonvertFailed;
        SerialHeadRecord h;
        h.baudrate = codeOf(kBaudrates, row.text("Baudrate"), 0);
        // The fallback is 3, the code for 8 data bits, so "8", an empty field and an unknown text
        // all give 3.
        h.dataBits = codeOf(kDataBits, row.text("DataBits"), 3);
        h.parity = codeOf(kParities, row.text("Parity"), 0);
        h.stopBits = codeOf(kStopBits, row.text("StopBits"), 0);
        h.flowControl = codeOf(kFlowControls, row.text("FlowControl"), 0);
        // Interface 1 in the row is stored as 0; importConnection() adds the 1 again.
        h.interfaceNr = low8(row.integer("SchnittstelleNr") - 1);
        h.protocol = codeOf(kProtocols, row.text("SchnittstelleTyp"), 0);
        h.name = utf8ToCp1252(row.text("Verbindungsname"));
        image.AddRecord(kTagConnectionHead, h.encode(), block);
        // Send goes before receive because the import tells the two apart by position. A job whose
        // number is null is left out.
        for (const JobColumns* col : {&kSend, &kReceive})
            if (!row.isNull(col->jobNumber))
                image.AddRecord(kTagJobS, exportJob(row, *col).encode(h.protocol), block);
        // importConnection() refuses a block that lacks this record.
        image.AddEndRecord(block);
        ++number;
    }
    return kKonvertOk;
}

// Whatever `out` held before is dropped. The defaults, header texts and station record are applied
// in that order, so the later source wins.
int ParseSerialImage(const CpImage& image, ImageImport& out) {
    out = {};
    stationDefaults(out.station);
    importHeaderTexts(image, out.station, out.stationName);
    RecordCursor c = image.FindBlock(kSystemDirectory, 1);
    image.FindRecord(kTagStation, c);
    // Without a readable station record the defaults stay and the import goes on to the
    // connections.
    if (auto r = SerialStationRecord::decode(image.data(c))) {
        out.station.setText("Kachelanzahl", std::to_string(r->tileCount));
        out.station.setText("Schnittstellen", textOf(kModules, r->interfaceModule));
    }

    return importConnections(image, {kBlockSerial}, importConnection, out.connections);
}

} // namespace tpx
