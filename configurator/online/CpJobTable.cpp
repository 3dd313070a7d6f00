/*
 * Turns raw CP replies into job entries, status records, connection views and display texts, and
 * supplies the function numbers for requests. JobTable ties a request to its reply: Addressed
 * picks entries, Ids writes their bytes in that order, and StoreRecords must get the same index
 * list back to place the records. Most fields are read by fixed offsets through helpers that give
 * zero or an empty text past the end, so short replies need no special handling by callers. Codes
 * without a table row get a fallback text.
 */
#include "configurator/online/CpJobTable.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/ToolKonv.h"
#include "configurator/online/AddressTexts.h"
#include "platform/bytes/bytes.h"
#include "platform/bytes/codepage.h"

#include <algorithm>
#include <cstdio>

namespace {

using platform::bytes::ByteSpan;
using platform::bytes::Reader;

// A word that does not lie wholly inside the bytes reads as 0.
std::uint16_t Le16At(ByteSpan bytes, std::size_t offset) {
    return platform::bytes::le16At(bytes, offset).value_or(0);
}

// Characters of a fixed field up to the first NUL, in the CP's code page.
std::string FieldText(ByteSpan bytes, std::size_t offset, std::size_t width) {
    // A field that starts past the end is empty, and one that runs over the end is cut: offset 9
    // and width 32 in 20 bytes reads 11.
    if (offset >= bytes.size()) return {};
    Reader r(bytes, offset);
    return platform::bytes::cp1252ToUtf8(r.fixedString(std::min(width, bytes.size() - offset)));
}

// Words that are followed by a text end in a blank, since KindText joins the two parts without a
// separator.
struct KindRow {
    std::uint16_t kind;
    const char* word;
    unsigned text; // 0: the word alone
};

// The job kinds of the overall list; any other kind is "undefind".
constexpr KindRow OverallKinds[] = {
    {129, "Send", 0},
    {130, "Receive", 0},
    {131, "Fetch ", TextNo(318)},
    {132, "Fetch ", TextNo(317)},
    {145, "Read ", TextNo(318)},
    {146, "Read ", TextNo(317)},
    {147, "Write ", TextNo(318)},
    {148, "Write ", TextNo(317)},
    {161, "IPK Read ", TextNo(318)},
    {162, "IPK Read ", TextNo(317)},
};
// The job kinds of the single status window; any other kind is text 9.
constexpr KindRow SingleKinds[] = {
    {129, "Send", 0},
    {130, "Receive", 0},
    {132, "Fetch passiv", 0},
    {145, "Read ", TextNo(318)},
    {146, "Read ", TextNo(317)},
    {147, "Write ", TextNo(318)},
    {148, "Write ", TextNo(317)},
    {162, "IPK Read ", TextNo(317)},
};

std::string KindText(std::span<const KindRow> rows, std::uint16_t kind, const std::string& other) {
    for (const auto& r : rows)
        if (r.kind == kind) return std::string(r.word) + (r.text ? LoadMessage(r.text) : std::string());
    return other;
}

struct ValueText {
    std::uint16_t value;
    unsigned text;
};

// Exact values only. StatusByteText handles 0x18 to 0xF8 with low digit 8 by calculation before it
// looks here; 0x08 stays in the table because its high digit is 0.
constexpr ValueText StatusBytes[] = {
    {0x00, TextNo(9)},   {0x02, TextNo(626)}, {0x04, TextNo(624)}, {0x05, TextNo(625)}, {0x08, TextNo(622)},
    {0x09, TextNo(623)}, {0xAA, TextNo(621)}, {0xEA, TextNo(673)}, {0xFA, TextNo(620)},
};

constexpr ValueText JobStates[] = {
    {0x00, TextNo(651)}, {0x20, TextNo(652)}, {0x21, TextNo(653)}, {0x22, TextNo(654)}, {0x23, TextNo(655)},
    {0x24, TextNo(656)}, {0x40, TextNo(657)}, {0x48, TextNo(658)}, {0x4A, TextNo(659)}, {0x50, TextNo(660)},
    {0x52, TextNo(661)}, {0x58, TextNo(662)}, {0x5A, TextNo(663)}, {0x60, TextNo(664)},
};

constexpr ValueText ConnStates[] = {
    {0x000, TextNo(666)}, {0x100, TextNo(667)}, {0x101, TextNo(668)}, {0x300, TextNo(669)},
    {0x500, TextNo(670)}, {0x501, TextNo(671)}, {0xF00, TextNo(636)},
};

unsigned Lookup(std::span<const ValueText> rows, std::uint16_t value) {
    for (const auto& r : rows)
        if (r.value == value) return r.text;
    return TextNo(9);
}

// Error numbers 1 to 15 and the status bytes 0x18 .. 0xF8 share texts 627 to 641.
constexpr unsigned NumberedText(unsigned n) {
    // n starts at 1, giving 627. Callers keep 0 out, as it would give 626, the text of status byte
    // 0x02.
    return TextNo(626) + n;
}

std::string HexBytes(ByteSpan bytes) {
    std::string out;
    FormatHexBytes(bytes.data(), out, static_cast<int>(bytes.size()), 0);
    return out;
}

// Eight characters of a TSAP; a place past its end is a blank.
std::string TsapChars(ByteSpan tsap) {
    // The result has eight places whatever the length: three bytes give three characters and five
    // blanks, and from a longer TSAP only the first eight are shown.
    std::string out;
    for (std::size_t k = 0; k < 8; ++k)
        out += k < tsap.size() ? ByteToChar(tsap[k]) : std::string(" ");
    return out;
}

} // namespace

// Function number for the job list. The index is the kind in the order of KindName, so TCP (2)
// gives 3 and Datagramm (3) gives 2. A kind above KindIpc gives 0, like kind 0.
std::uint8_t ListFunction(std::uint8_t kind) {
    static constexpr std::uint8_t f[] = {0, 1, 3, 2, 4, 5};
    return kind <= KindIpc ? f[kind] : 0;
}

// Function number for selecting several jobs. Transport and Datagramm share 2, TCP and UDP share
// 3, and IPC has 6.
std::uint8_t SelectFunction(std::uint8_t kind) {
    static constexpr std::uint8_t f[] = {0, 2, 3, 2, 3, 6};
    return kind <= KindIpc ? f[kind] : 0;
}

// Same grouping as SelectFunction, with other numbers for the selection of a single job.
std::uint8_t SelectOneFunction(std::uint8_t kind) {
    static constexpr std::uint8_t f[] = {0, 4, 5, 4, 5, 7};
    return kind <= KindIpc ? f[kind] : 0;
}

// Copies no more than the record holds; surplus bytes of the reply are ignored.
JobStatusRecord JobStatusRecord::From(std::span<const std::uint8_t> reply) {
    JobStatusRecord r;
    std::copy_n(reply.begin(), std::min(reply.size(), r.bytes.size()), r.bytes.begin());
    return r;
}

// The record begins with seven little-endian words at offsets 0 to 12, and the job's data follows
// from 14.
std::uint16_t JobStatusRecord::Marker() const {
    return Le16At(bytes, 0);
}
std::uint16_t JobStatusRecord::ConnState() const {
    return Le16At(bytes, 2);
}
std::uint16_t JobStatusRecord::Value() const {
    return Le16At(bytes, 4);
}
std::uint16_t JobStatusRecord::JobKind() const {
    return Le16At(bytes, 6);
}
std::uint16_t JobStatusRecord::JobState() const {
    return Le16At(bytes, 8);
}
std::uint16_t JobStatusRecord::Error() const {
    return Le16At(bytes, 10);
}
std::uint16_t JobStatusRecord::DataLength() const {
    return Le16At(bytes, 12);
}
// DataLength comes from the CP and may be larger than the part kept in the record, so the span is
// limited to JobDataShown.
std::span<const std::uint8_t> JobStatusRecord::ShownData() const {
    return std::span<const std::uint8_t>(bytes).subspan(14,
                                                        std::min<std::size_t>(DataLength(), JobDataShown));
}

// Reads pairs of ssnr and anr. A single byte left over is ignored, so 7 bytes give 3 jobs, and
// pairs beyond MaxJobs are dropped. Only id and position are set here; marks are removed by
// ClearSelection and records replaced by StoreRecords.
void JobTable::TakeList(std::span<const std::uint8_t> reply) {
    if (reply.empty()) {
        count = 0;
        return;
    }
    const auto n = std::min<std::size_t>(MaxJobs, reply.size() / 2);
    Reader r(reply);
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = entries[i];
        e.id.ssnr = r.u8();
        e.id.anr = r.u8();
        e.position = static_cast<std::uint16_t>(i + 1);
    }
    count = static_cast<std::uint16_t>(n);
}

bool JobTable::AnySelected() const {
    return std::any_of(entries.begin(), entries.begin() + count,
                       [](const JobEntry& e) { return e.selected; });
}

// Goes over the whole array and not just the first count entries, so that a longer list loaded
// later does not start with old marks.
void JobTable::ClearSelection() {
    for (auto& e : entries)
        e.selected = 0;
}

// No mark means the whole list. With 5 jobs and the second and fourth marked the result is 1 and
// 3; with all true, or without marks, it is 0 to 4. The indexes are ascending.
std::vector<int> JobTable::Addressed(bool all) const {
    const bool onlySelected = !all && AnySelected();
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (!onlySelected || entries[static_cast<std::size_t>(i)].selected) out.push_back(i);
    return out;
}

// Two bytes for an entry, ssnr before anr. An empty choice gives an empty vector, which
// LoadJobStatus takes as nothing to request.
std::vector<std::uint8_t> JobTable::Ids(const std::vector<int>& which) const {
    std::vector<std::uint8_t> out;
    for (int i : which) {
        out.push_back(entries[static_cast<std::size_t>(i)].id.ssnr);
        out.push_back(entries[static_cast<std::size_t>(i)].id.anr);
    }
    return out;
}

// Record k of the reply belongs to entry which[k]; the records are not compared with the job ids.
// An incomplete last record is ignored, and entries that the reply does not reach keep their
// earlier status.
int JobTable::StoreRecords(const std::vector<int>& which, std::span<const std::uint8_t> reply) {
    const std::size_t n =
        std::min({reply.size() / JobStatusRecordSize, which.size(), static_cast<std::size_t>(MaxJobs)});
    for (std::size_t k = 0; k < n; ++k) {
        const auto i = which[k];
        if (i < 0 || i >= MaxJobs) continue;
        entries[static_cast<std::size_t>(i)].status =
            JobStatusRecord::From(reply.subspan(k * JobStatusRecordSize, JobStatusRecordSize));
    }
    return static_cast<int>(n);
}

// An unknown kind has size 0, which makes From return an empty record whose bytes all read as 0.
std::size_t ConnectionRecord::SizeOf(std::uint8_t kind) {
    switch (kind) {
    case KindTransport:
    case KindDatagram:
        return 127;
    case KindTcp:
    case KindUdp:
        return 103;
    case KindIpc:
        return 106;
    default:
        return 0;
    }
}

ConnectionRecord ConnectionRecord::From(std::uint8_t kind, std::span<const std::uint8_t> reply) {
    ConnectionRecord r;
    // Filled with zeros to the full size first, so a short reply leaves zeros in the remaining
    // fields.
    r.bytes.assign(SizeOf(kind), 0);
    std::copy_n(reply.begin(), std::min(reply.size(), r.bytes.size()), r.bytes.begin());
    return r;
}

std::uint8_t ConnectionRecord::At(std::size_t offset) const {
    return platform::bytes::u8At(bytes, offset).value_or(0);
}

std::uint16_t ConnectionRecord::Le16(std::size_t offset) const {
    return Le16At(bytes, offset);
}

std::string ConnectionRecord::Name(std::size_t offset) const {
    return FieldText(bytes, offset, 32);
}

// Splits a connection record by kind. From the name on, the fields read here have the same spacing
// in both layouts, 24 bytes later for Transport and Datagramm: name at 33 or 9, ssnr offset at 65
// or 41, anr at 66 or 42, prio at 69 or 45. Other kinds return the view with its defaults.
ConnectionView ViewConnection(std::uint8_t kind, const ConnectionRecord& record) {
    ConnectionView v;
    const ByteSpan bytes = record.bytes;
    if (kind == KindTransport || kind == KindDatagram) {
        v.name = record.Name(33);
        v.prio = record.At(69);
        v.ssnrOffset = record.At(65);
        v.anr = record.At(66);
        // The TSAP block lies within bytes 1 to 31: the local length byte at 1, the local TSAP from 2, the
        // remote length byte at n + 15 and the remote TSAP from n + 16. Lengths beyond that are cut.
        const std::size_t n = std::min<std::size_t>(record.At(1), 16);
        // The two TSAPs share 16 bytes. With a local length of 8 the remote address is at 15 to
        // 20, its length byte at 23 and the remote TSAP from 24 with at most 8 bytes, ending at
        // 31. With 16 local bytes nothing is left for the remote TSAP.
        const std::size_t m = std::min<std::size_t>(record.At(n + 15), 16 - n);
        // Gives an empty span when the part would pass the end of the record, because subspan
        // itself does not check this.
        const auto part = [&](std::size_t offset, std::size_t count) {
            return offset + count <= bytes.size() ? bytes.subspan(offset, count) : ByteSpan();
        };
        v.localTsapLength = static_cast<int>(n);
        v.localTsapHex = HexBytes(part(2, n));
        v.localTsapAsc = TsapChars(part(2, n));
        v.remoteAddress = HexBytes(part(n + 7, 6));
        v.remoteTsapLength = static_cast<int>(m);
        v.remoteTsapHex = HexBytes(part(n + 16, m));
        v.remoteTsapAsc = TsapChars(part(n + 16, m));
    } else if (kind == KindTcp || kind == KindUdp || kind == KindIpc) {
        v.name = record.Name(9);
        v.prio = record.At(45);
        v.ssnrOffset = record.At(41);
        v.anr = record.At(42);
        // The address part comes first here: local port at 0, the four IP bytes from 2 and the
        // remote port at 6, with both ports little-endian.
        v.localPort = record.Le16(0);
        v.remotePort = record.Le16(6);
        const std::uint8_t ip[4] = {record.At(2), record.At(3), record.At(4), record.At(5)};
        v.remoteIp = FormatIpAddress(ip);
    }
    return v;
}

std::string KindName(std::uint8_t kind) {
    static const char* const names[] = {"", "Transport", "TCP", "Datagramm", "UDP", "IPC"};
    return kind <= KindIpc ? names[kind] : "";
}

// Works on a zero-filled copy of full size, so the fixed offsets below stay valid for a short
// reply: station 0, firmware 32, Ethernet address 48, IP address 54, subnet mask 58, serial number
// 62.
IdentTexts ReadIdent(std::span<const std::uint8_t> reply) {
    std::array<std::uint8_t, IdentReplySize> b{};
    std::copy_n(reply.begin(), std::min(reply.size(), b.size()), b.begin());
    IdentTexts t;
    t.station = IdentStation(b);
    t.firmware = FieldText(b, 32, 16);
    t.ethernet = HexBytes(ByteSpan(b).subspan(48, 6));
    t.ip = FormatIpAddress(b.data() + 54);
    t.subnet = FormatIpAddress(b.data() + 58);
    char serial[16];
    // The serial number is stored with its lowest byte first, so it is printed backwards: bytes 0C
    // 0B 0A at 62 to 64 become "SNR-0a0b0c".
    std::snprintf(serial, sizeof serial, "SNR-%.02x%.02x%.02x", b[64], b[63], b[62]);
    t.serial = serial;
    return t;
}

// Separate from ReadIdent because the overall status window needs only the name for its title.
std::string IdentStation(std::span<const std::uint8_t> reply) {
    return FieldText(reply, 0, 32);
}

unsigned StatusByteText(std::uint8_t status) {
    // The high digit is the number of the text: 0x18 gives 627, 0x38 gives 629 and 0xF8 gives 641.
    if ((status & 0x0F) == 0x08 && (status >> 4) >= 1) return NumberedText(status >> 4);
    return Lookup(StatusBytes, status);
}

unsigned JobStateText(std::uint16_t state) {
    return Lookup(JobStates, state);
}

unsigned ErrorNumberText(std::uint16_t error) {
    // Error 0 has a text of its own, 1 to 15 are numbered, and anything higher gets the fallback
    // text 9.
    if (error == 0) return TextNo(716);
    if (error <= 15) return NumberedText(error);
    return TextNo(9);
}

std::string OverallJobKindText(std::uint16_t kind) {
    return KindText(OverallKinds, kind, "undefind");
}

std::string SingleJobKindText(std::uint16_t kind) {
    return KindText(SingleKinds, kind, LoadMessage(TextNo(9)));
}

std::string ConnStateText(std::uint16_t connState) {
    static const char* const modes[] = {" (passive)", " (active)", " (dynamic)"};
    // The top four bits hold the mode and the lower twelve the state: 0x1101 looks up 0x101, text
    // 668, and adds " (active)". A mode above 2 adds text 9 instead.
    const unsigned mode = connState >> 12;
    return LoadMessage(Lookup(ConnStates, connState & 0x0FFF)) +
           (mode <= 2 ? std::string(modes[mode]) : LoadMessage(TextNo(9)));
}

std::string Hex4(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// Two hex digits and a blank for a byte, the last one included: 0A FF becomes "0A FF ".
std::string DataHex(const JobStatusRecord& record) {
    std::string out;
    for (std::uint8_t b : record.ShownData()) {
        char text[8];
        std::snprintf(text, sizeof text, "%.02X ", b);
        out += text;
    }
    return out;
}

std::string DataChars(const JobStatusRecord& record) {
    std::string out;
    for (std::uint8_t b : record.ShownData())
        out += ByteToChar(b) + " ";
    return out;
}

SingleJobRecords SingleJob;

// Returns a reference into the shared records, so what a caller writes is seen by later readers.
// TCP and UDP use the same record, and any kind other than TCP, UDP and IPC uses the transport
// one.
ConnectionRecord& SingleJobRecords::ForKind(std::uint8_t kind) {
    if (kind == KindTcp || kind == KindUdp) return ip;
    if (kind == KindIpc) return ipc;
    return transport;
}
