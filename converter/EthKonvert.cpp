/*
 * Turns the database rows of an Ethernet station and its connections into a binary CP image, and
 * reads such an image back into rows. Export fills the image in a fixed order: header and station
 * records, system block 4, then one block per connection, numbered by its place in the list.
 * Import starts from default rows and overwrites them with what the image holds, so a missing or
 * undecodable station record only leaves defaults, while a damaged connection makes the whole
 * import fail. Texts are UTF-8 in the rows and code page 1252 in the image, and numbers are cut to
 * the width of their record field. The two directions mirror each other, so a change to a mapping
 * on one side needs its counterpart on the other.
 */
#include "converter/EthKonvert.h"

#include "protocol/cpimage/CpRecords.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tpx {

using namespace cpimage;
using platform::bytes::cp1252ToUtf8;
using platform::bytes::utf8ToCp1252;

namespace {

// Five records with 2 bytes of framing each make 10 bytes, the zero-filled record takes 40, and
// the other four share the remaining 111. BuildEthernetImage compares its data with this sum, so a
// record whose encoded length changes makes every export fail until this number follows.
constexpr std::size_t kStationScratch = 161; // sub-records 17, 19, 20, 21 and 22 with their framing

// The format must take exactly one long, since the value is passed as such; a result longer than
// 31 characters would be cut.
std::string format(const char* fmt, long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
// The precision pads with zeros to at least three digits: 7 gives "007" and 192 gives "192".
std::string dec3(unsigned v) {
    return format("%.3ld", static_cast<long>(v));
}
std::string unsignedText(unsigned v) {
    return format("%ld", static_cast<long>(v));
}

// Keeps the value modulo 256 with no range check: 300 becomes 44 and -1 becomes 255. A column has
// to be within range before export if it is to come back unchanged.
std::uint8_t low8(std::int32_t v) {
    return static_cast<std::uint8_t>(v);
}
// The same modulo 65536: 70000 becomes 4464 and -1 becomes 65535.
std::uint16_t low16(std::int32_t v) {
    return static_cast<std::uint16_t>(v);
}

// Builds the names of numbered columns: "IPAdresse" with 0 gives "IPAdresse0", and "Router1_" with
// 2 gives "Router1_2". A prefix must therefore bring its own underscore where the column has one.
std::string suffixed(const char* field, int slot) {
    return std::string(field) + std::to_string(slot);
}

// Reads the columns prefix0 to prefix3 in that order, the first becoming the first byte of the
// address.
Octets octets(const RowReader& row, const char* prefix) {
    Octets o{};
    for (int i = 0; i < 4; ++i)
        o[i] = low8(row.integer(suffixed(prefix, i)));
    return o;
}

void setOctets(RowValues& row, const char* prefix, const Octets& o) {
    for (int i = 0; i < 4; ++i)
        row.setText(suffixed(prefix, i), dec3(o[i]));
}

// The length byte counts the tag and itself as well as the data, so 40 data bytes give a length of
// 42. It is a single byte, hence data must not exceed 253 bytes.
void appendRecord(Bytes& out, std::uint8_t tag, const Bytes& data) {
    out.push_back(tag);
    out.push_back(static_cast<std::uint8_t>(data.size() + 2));
    out.insert(out.end(), data.begin(), data.end());
}

// The data of the first record with `tag` in a block, when the block and the record are there.
std::optional<ByteSpan> recordData(const CpImage& image, int number, std::uint8_t tag) {
    // The cursor is tested only once, after both searches, so a missing block and a missing record
    // give the same answer. The span returned is a view into the image and must not be used after
    // the image changes or goes away.
    RecordCursor c = image.FindBlock(kSystemDirectory, number);
    image.FindRecord(tag, c);
    if (c.empty()) return std::nullopt;
    return image.data(c);
}

// For fixed-width fields: the text ends at the first zero byte, or fills the whole field when
// there is none. The cut comes before the conversion, while one character is still one byte.
std::string imageText(ByteSpan bytes) {
    std::string s(bytes.begin(), bytes.end());
    s = s.substr(0, s.find('\0'));
    return cp1252ToUtf8(s);
}

// What an imported station holds where the image says nothing. ParseEthernetImage calls this first
// and then overwrites column by column. The RK512 and serial line columns, IPKActive and
// AnzIPKListen get no default here, so they are set only when their records are found.
void stationDefaults(RowValues& s) {
    s.setText("Datum", "01.01.2000");
    s.setText("Version", "Topaxa");
    s.setText("Stationsname", "Südpol");
    s.setInteger("KachelBasisadresse", 0);
    s.setInteger("Kachelanzahl", 1);
    s.setText("Stationsadresse", "02A0B4000000");
    const std::int32_t mask[] = {255, 255, 0, 0};
    for (int i = 0; i < 4; ++i) {
        s.setInteger(suffixed("IPAdresse", i), 0);
        s.setInteger(suffixed("SubnetMask", i), mask[i]);
        for (const char* router : {"Router1_", "Router2_", "Router3_"})
            s.setInteger(suffixed(router, i), 0);
    }
    // LargePacketsSize, MinCredit, ProtocolOption, ProtocolClass and TpduAdditional are neither
    // written to the image nor read from it, so an imported station has exactly these values for
    // them whatever the exported one held.
    const std::pair<const char*, std::int32_t> numbers[] = {{"KeepAliveTime", 30000},
                                                            {"WindowSize", 1024},
                                                            {"LargePacketsNum", 5},
                                                            {"LargePacketsSize", 1514},
                                                            {"SmallPacketsNum", 5},
                                                            {"SmallPacketsSize", 160},
                                                            {"HugePacketsNum", 0},
                                                            {"HugePacketsSize", 4096},
                                                            {"UhrZieladresseTyp", 0},
                                                            {"UhrZeitformat", 0},
                                                            {"SysH1PduSize", 512},
                                                            {"TimeoutTime", 10000},
                                                            {"MinCredit", 0},
                                                            {"PersistenceCount", 1},
                                                            {"AbortTimeout", 6000},
                                                            {"ProtocolOption", 2},
                                                            {"ProtocolClass", 4},
                                                            {"TpduSize", 10},
                                                            {"TpduAdditional", 3},
                                                            {"RetransTimeout", 100},
                                                            {"MinRetransTime", 10},
                                                            {"ClosingAbortTimeout", 600},
                                                            {"FlowControlWinTimeout", 1000},
                                                            {"InactivityMaxCount", 3},
                                                            {"OpenWinTimeout", 10},
                                                            {"MaxOpenWinCount", 8},
                                                            {"UhrZykluszeit", 10},
                                                            {"SysIPPduSize", 512}};
    for (auto [field, value] : numbers)
        s.setInteger(field, value);
    s.setBoolean("UhrMaster", false);
    s.setText("UhrZieladresse", "FFFFFFFFFFFF");
    s.setBoolean("SysSSNPAktiv", true);
    s.setBoolean("SysDNSAktiv", false);
    s.setBoolean("SysDHCPAktiv", false);
    s.setText("HostName", "");
    s.setText("DomainName", "");
    for (int i = 0; i < 4; ++i)
        s.setInteger(suffixed("DnsSvr", i), 0);
}

// The row of a connection before its block is read; importConnection replaces what the head and
// the job records supply.
void connectionDefaults(RowValues& c) {
    c.setInteger("VerbindungIndex", 0);
    c.setInteger("Verbindung", 0);
    c.setText("Verbindungsname", "Nordpol");
    c.setInteger("Auftragstyp", 0);
    for (int slot = 0; slot < 4; ++slot) {
        c.setInteger(suffixed("Kacheloffset", slot), 0);
        // Null, not 0, marks a slot without a job: BuildEthernetImage writes a job record only for
        // slots whose Auftragsnummer is not null.
        c.setNull(suffixed("Auftragsnummer", slot));
        c.setInteger(suffixed("Prioritaet", slot), slot < 2 ? 2 : 0);
        c.setInteger(suffixed("Auftragsart", slot), slot == 0 ? 0 : 1);
    }
    c.setText("LokalerTsapAsc", "001");
    c.setText("FremderTsapAsc", "001");
    c.setText("LokalerTsapHex", "202021");
    c.setText("FremderTsapHex", "202021");
    c.setInteger("LokalerTsapLaenge", 8);
    c.setInteger("FremderTsapLaenge", 8);
    c.setText("AdresseFremd", "02A0B4000000");
    const std::int32_t remoteIp[] = {132, 2, 4, 1};
    for (int i = 0; i < 4; ++i)
        c.setInteger(suffixed("FremdeIPAdresse", i), remoteIp[i]);
    c.setText("LokalerPort", "00000");
    c.setText("FremderPort", "00000");
    c.setText("OperandQZ", "");
    c.setText("OperandAW", "");
    for (const char* f : {"DBNrQZ", "OffsetQZ", "LaengeQZ", "DBNrAW", "OffsetAW"})
        c.setInteger(f, 0);
    c.setText("HostName", "");
    c.setInteger("DNSRetry", 1);
    c.setBoolean("DNSCheck", false);
    c.setInteger("TimeoutIPK", 0);
    c.setInteger("PDUSizeIPK", 0);
}

// The kind of block, the job slots and the job tag of a connection kind (`Verbindung`).
struct ConnectionLayout {
    // Also decides the form of the head: kBlockH1 gets TSAPs and a MAC address, the other kinds
    // get ports and an IP address.
    std::uint8_t block;
    // Job columns 0 to slots - 1 are exported; for the kinds with two slots, columns 2 and 3 are
    // ignored.
    int slots;
    // Shared by all job records of the block. In a TCP block it is what tells kind 2 from kind 3
    // on import, whereas an H1 block is told apart by the job type inside the record.
    std::uint8_t tag;
};
// Must agree with the way importConnection works out the kind. A value outside 0 to 4 has no
// layout, and its row gets no block.
std::optional<ConnectionLayout> layoutOf(std::int32_t verbindung) {
    switch (verbindung) {
    case 0:
        return ConnectionLayout{kBlockH1, 4, kTagJobS};
    case 1:
        return ConnectionLayout{kBlockH1, 4, kTagJobV};
    case 2:
        return ConnectionLayout{kBlockTcp, 2, kTagJobS};
    case 3:
        return ConnectionLayout{kBlockTcp, 2, kTagJobV};
    case 4:
        return ConnectionLayout{kBlockIcp, 2, kTagJobS};
    default:
        return std::nullopt;
    }
}

// Combines the columns of one slot with those the whole connection shares: Auftragstyp, the QZ and
// AW operands and the IPK values. Each job record of a connection therefore repeats the same
// operands.
EthJobRecord exportJob(const RowReader& row, std::int32_t verbindung, int slot) {
    const bool h1 = verbindung <= 1;
    const std::int32_t auftragstyp = row.integer("Auftragstyp");
    EthJobRecord j;
    j.tileOffset = low8(row.integer(suffixed("Kacheloffset", slot)));
    j.jobNumber = low8(row.integer(suffixed("Auftragsnummer", slot)));
    j.priority = low8(row.integer(suffixed("Prioritaet", slot)));
    // The last argument is false only for slots 2 and 3 of an H1 connection; slot 1 of H1 and both
    // slots of TCP and ICP pass true.
    const JobMode mode = jobModeOf(row.integer(suffixed("Auftragsart", slot)), !(h1 && slot >= 2));
    j.direction = mode.direction;
    j.mode = mode.mode;
    if (h1) {
        // Import recovers the kind of an H1 connection from this number, 1 for kind 0 and 2 for
        // kind 1. Slots 2 and 3 keep the record's own initial value.
        if (slot < 2) j.jobType = verbindung == 0 ? 1 : 2;
        // Auftragstyp 0, 1, 2 is stored as 1, 2, 3, for kind 1 only; a value outside that range
        // leaves the field as it was initialised.
        if (slot < 2 && verbindung == 1 && auftragstyp >= 0 && auftragstyp <= 2)
            j.jobType2 = low8(auftragstyp + 1);
    } else if (verbindung == 3) {
        // Kind 3 stores Auftragstyp 0 or 1 as 2 or 3, in jobType2 and not in jobType;
        // importConnection takes the 2 off again.
        if (auftragstyp == 0 || auftragstyp == 1) j.jobType2 = low8(auftragstyp + 2);
    } else if (auftragstyp == 0 || auftragstyp == 1 || auftragstyp == 3) {
        // Kinds 2 and 4 store the value unshifted. 2 is not among the accepted values and leaves
        // the field as it was initialised.
        j.jobType = low8(auftragstyp);
    }
    j.qzOperand = qzOperandCode(row.text("OperandQZ"));
    j.qzDb = low8(row.integer("DBNrQZ"));
    j.qzOffset = low16(row.integer("OffsetQZ"));
    j.qzLength = low16(row.integer("LaengeQZ"));
    j.awOperand = awOperandCode(row.text("OperandAW"));
    j.awDb = low8(row.integer("DBNrAW"));
    j.awOffset = low8(row.integer("OffsetAW"));
    // importConnection reads TimeoutIPK and PDUSizeIPK only from a record that has this part;
    // otherwise the row keeps its defaults of 0.
    j.ipPart = !h1;
    j.timeoutIpk = static_cast<std::int16_t>(row.integer("TimeoutIPK"));
    j.pduSizeIpk = low16(row.integer("PDUSizeIPK"));
    return j;
}

// Gives the encoded head record in one of two forms. The caller passes h1 from the block kind, so
// that head and block always match.
Bytes exportHead(const RowReader& row, bool h1) {
    if (h1) {
        H1HeadRecord h;
        // A TSAP has at most 8 bytes here: a length of 10 is taken as 8. The template argument is
        // spelled out because low8 gives a byte and the limit is an int, which std::min would not
        // accept together.
        const std::size_t local = std::min<std::size_t>(low8(row.integer("LokalerTsapLaenge")), 8);
        const std::size_t remote = std::min<std::size_t>(low8(row.integer("FremderTsapLaenge")), 8);
        h.localTsap = hexTextToBytes(row.text("LokalerTsapHex"), local);
        h.remoteTsap = hexTextToBytes(row.text("FremderTsapHex"), remote);
        h.remoteMac = hexTextToMac(row.text("AdresseFremd"));
        h.name = utf8ToCp1252(row.text("Verbindungsname"));
        return h.encode();
    }
    IpHeadRecord h;
    // The full range of a port, 0 to 65535, fits into the 16 bits kept.
    h.localPort = low16(row.integer("LokalerPort"));
    h.remoteIp = octets(row, "FremdeIPAdresse");
    h.remotePort = low16(row.integer("FremderPort"));
    h.name = utf8ToCp1252(row.text("Verbindungsname"));
    h.hostName = utf8ToCp1252(row.text("HostName"));
    h.dnsRetry = low8(row.integer("DNSRetry"));
    h.dnsCheck = row.boolean("DNSCheck");
    return h.encode();
}

// The text of a TSAP's bytes up to its first zero byte.
std::string tsapText(const Bytes& tsap) {
    std::string s(tsap.begin(), tsap.end());
    return cp1252ToUtf8(s.substr(0, s.find('\0')));
}

// Reads one connection block into a row. Returns false for a damaged record.
bool importConnection(const CpImage& image, RecordCursor c, ImportedRow& row, bool& hasRow) {
    // Taken before the loop, because NextRecord moves the cursor off the block and c.tag is then
    // the tag of a record.
    const std::uint8_t blockKind = c.tag;
    const bool h1 = blockKind == kBlockH1;
    const int slots = h1 ? 4 : 2;
    RowValues& v = row.values;
    // Defaults come first, so that columns with no record behind them, such as the unused job
    // slots, still hold a value.
    connectionDefaults(v);
    bool head = false;
    std::string name;
    std::optional<int> kind;
    // Counts every job record, also those beyond the slots of the block kind, and serves as the
    // slot number for the next one.
    int jobs = 0;
    // The cursor arrives on the block itself, so the first step leads to its first record. The
    // loop stops either on the end record or on an empty cursor, and the test after it tells the
    // two apart.
    for (image.NextRecord(c); !c.empty() && c.tag != kTagEnd; image.NextRecord(c)) {
        ByteSpan d = image.data(c);
        if (c.tag == kTagConnectionHead) {
            head = true;
            if (h1) {
                auto h = H1HeadRecord::decode(d);
                if (!h) return false;
                v.setInteger("LokalerTsapLaenge", static_cast<std::int32_t>(h->localTsap.size()));
                // The hex column keeps all bytes and is the one exportHead reads; the text column
                // stops at the first zero byte, so it cannot stand in for the hex column.
                v.setText("LokalerTsapHex", bytesToHexText(h->localTsap));
                v.setText("LokalerTsapAsc", tsapText(h->localTsap));
                v.setText("AdresseFremd", bytesToHexText(h->remoteMac));
                v.setInteger("FremderTsapLaenge", static_cast<std::int32_t>(h->remoteTsap.size()));
                v.setText("FremderTsapHex", bytesToHexText(h->remoteTsap));
                v.setText("FremderTsapAsc", tsapText(h->remoteTsap));
                name = cp1252ToUtf8(h->name);
            } else {
                auto h = IpHeadRecord::decode(d);
                if (!h) return false;
                setOctets(v, "FremdeIPAdresse", h->remoteIp);
                // Five digits with leading zeros, like the default "00000": port 102 becomes
                // "00102".
                v.setText("LokalerPort", format("%.5ld", h->localPort));
                v.setText("FremderPort", format("%.5ld", h->remotePort));
                name = cp1252ToUtf8(h->name);
                // A head without these fields leaves the defaults: an empty HostName, DNSRetry 1
                // and DNSCheck false.
                if (h->full) {
                    v.setText("HostName", cp1252ToUtf8(h->hostName));
                    v.setText("DNSRetry", format("%.2ld", h->dnsRetry));
                    v.setBoolean("DNSCheck", h->dnsCheck);
                }
            }
            v.setText("Verbindungsname", name);
        } else if (c.tag == kTagJobS || c.tag == kTagJobV) {
            auto j = EthJobRecord::decode(d);
            if (!j) return false;
            // A connection without a name is called after its first job: job 5 at tile offset 0
            // gives "ANR=5 SSNR=0". This counts on the head standing before the jobs, as the
            // export writes it; a later head would overwrite the name made here.
            if (jobs == 0 && name.empty()) {
                char text[40];
                std::snprintf(text, sizeof text, "ANR=%d SSNR=%d", j->jobNumber, j->tileOffset);
                name = text;
                v.setText("Verbindungsname", name);
            }
            // Jobs fill the slots in the order of their records, not by their former slot: jobs
            // exported from slots 0 and 2 come back in slots 0 and 1. A job beyond the last slot
            // has no columns, but its operands and type are still read below.
            if (jobs < slots) {
                v.setText(suffixed("Kacheloffset", jobs), std::to_string(j->tileOffset));
                // Job number 0 leaves the column null, so the slot counts as empty and a later
                // export writes no job for it.
                if (j->jobNumber != 0)
                    v.setText(suffixed("Auftragsnummer", jobs), std::to_string(j->jobNumber));
                v.setText(suffixed("Prioritaet", jobs), std::to_string(j->priority));
                // A direction and mode with no matching Auftragsart keep the slot's default, 0 for
                // slot 0 and 1 for the others.
                if (auto art = auftragsartOf(j->direction, j->mode))
                    v.setInteger(suffixed("Auftragsart", jobs), *art);
            }
            ++jobs;
            // These columns exist once per connection, so with several jobs the last one that
            // names an operand wins. An unknown operand code changes nothing.
            if (auto qz = qzOperandName(j->qzOperand)) {
                v.setText("OperandQZ", *qz);
                v.setInteger("DBNrQZ", j->qzDb);
                v.setInteger("OffsetQZ", j->qzOffset);
                v.setInteger("LaengeQZ", j->qzLength);
            }
            if (auto aw = awOperandName(j->awOperand)) {
                v.setText("OperandAW", *aw);
                v.setInteger("DBNrAW", j->awDb);
                v.setInteger("OffsetAW", j->awOffset);
            }
            if (j->ipPart) {
                v.setInteger("TimeoutIPK", j->timeoutIpk);
                v.setInteger("PDUSizeIPK", j->pduSizeIpk);
            }
            const std::uint8_t b2 = j->jobType, b6 = j->jobType2;
            // In an H1 block the job tag is not consulted; the job type alone names the kind, and
            // a job with any other type leaves the kind found so far.
            if (h1) {
                if (b2 == 1) kind = 0;
                if (b2 == 2) kind = 1;
                // Takes back the shift by one of exportJob: 2 becomes 1, 3 becomes 2, and
                // everything else, including 1, becomes 0.
                v.setInteger("Auftragstyp", b6 == 2 ? 1 : b6 == 3 ? 2 : 0);
            } else if (blockKind == kBlockTcp && c.tag == kTagJobV) {
                kind = 3;
                if (b6 == 2 || b6 == 3) v.setInteger("Auftragstyp", b6 - 2);
            } else {
                // A TCP block reaches this branch only with a kTagJobS record, an ICP block with
                // either tag.
                kind = blockKind == kBlockTcp ? 2 : 4;
                if (b2 == 0 || b2 == 1 || b2 == 3) v.setInteger("Auftragstyp", b2);
            }
        }
    }
    if (c.empty()) return false; // the chain ended without its end record
    // A complete block without a head is no damage: the function succeeds but reports no row, and
    // importConnections passes over it.
    hasRow = head;
    if (!head) return true;
    // A block whose job records name no kind (no jobs, or H1 jobs only in slots 2 and 3) keeps the kind
    // its block gives, so that a connection without jobs comes back as it went out.
    if (!kind) kind = h1 ? 0 : blockKind == kBlockTcp ? 2 : 4;
    v.setInteger("Verbindung", *kind);
    row.kind = *kind;
    row.name = name;
    return true;
}

} // namespace

// Collects the header texts from the station row. Without withMac the header is made with a null
// pointer in place of the address.
Bytes exportHeader(const RowReader& station, bool withMac) {
    // A named local because the header gets its address; it has to live until MakeImageHeader has
    // returned.
    const std::string mac = withMac ? station.text("Stationsadresse") : std::string();
    return MakeImageHeader({utf8ToCp1252(station.text("Version")), utf8ToCp1252(station.text("Stationsname")),
                            utf8ToCp1252(station.text("Datum")), station.text("KachelBasisadresse"),
                            withMac ? &mac : nullptr});
}

void importHeaderTexts(const CpImage& image, RowValues& station, std::string& stationName) {
    ByteSpan h = image.walker().header();
    // A short header leaves the station row and stationName as the caller set them. The test must
    // come before the subspans, the furthest of which ends at byte 116 (113 + 3).
    if (h.size() < kHeaderSize) return;
    station.setText("Datum", imageText(h.subspan(61, 8)));
    station.setText("Version", imageText(h.subspan(32, 8)));
    stationName = imageText(h.subspan(41, 19));
    station.setText("Stationsname", stationName);
    station.setText("KachelBasisadresse", imageText(h.subspan(113, 3)));
}

// Returns kStatusNoMemory when the image cannot be allocated, kKonvertFailed when a later step
// fails and kKonvertOk otherwise. After a failure the image may be partly filled, so a caller must
// go by the status before using it.
int BuildEthernetImage(const RowReader& station, const std::vector<MemoryRow>* connections, CpImage& image) {
    if (image.AllocImage(kEthernetImageSize) != kStatusOk) return kStatusNoMemory;
    image.InvalidateImage();
    const Bytes header = exportHeader(station, true);

    StationRecord s17;
    s17.mac = hexTextToMac(station.text("Stationsadresse"));
    s17.tileCount = low8(station.integer("Kachelanzahl"));
    ClockRecord clock;
    clock.master = station.boolean("UhrMaster") ? 1 : 0;
    clock.cycle = low8(station.integer("UhrZykluszeit"));
    // 0 is stored as 'M' and any other value as 'B'; import turns 'M' into 0 and everything else
    // into 1.
    clock.timeFormat = station.integer("UhrZeitformat") != 0 ? 'B' : 'M';
    clock.target = hexTextToMac(station.text("UhrZieladresse"));
    IpRecord ip{octets(station, "IPAdresse"), octets(station, "SubnetMask"), octets(station, "Router1_"),
                octets(station, "Router2_"), octets(station, "Router3_")};
    NamesRecord names;
    names.hostName = utf8ToCp1252(station.text("HostName"));
    names.domainName = utf8ToCp1252(station.text("DomainName"));
    names.dnsServer = octets(station, "DnsSvr");
    Bytes data;
    // These five records are handed to InitImage as one run of bytes and are read back from system
    // block 1. Their total length is checked before the image is initialised.
    appendRecord(data, kTagStation, s17.encode());
    appendRecord(data, kTagReserved19, Bytes(40, 0));
    appendRecord(data, kTagClock, clock.encode());
    appendRecord(data, kTagIp, ip.encode());
    appendRecord(data, kTagNames, names.encode());
    if (data.size() != kStationScratch || image.InitImage(kEthernetImageSize, header, data) != kStatusOk)
        return kKonvertFailed;

    TransportRecord t;
    t.persistenceCount = low16(station.integer("PersistenceCount"));
    t.abortTimeout = low16(station.integer("AbortTimeout"));
    t.tpduSize = low8(station.integer("TpduSize"));
    t.retransTimeout = low16(station.integer("RetransTimeout"));
    t.minRetransTime = low16(station.integer("MinRetransTime"));
    t.closingAbortTimeout = low16(station.integer("ClosingAbortTimeout"));
    t.flowControlWinTimeout = low16(station.integer("FlowControlWinTimeout"));
    t.inactivityMaxCount = low16(station.integer("InactivityMaxCount"));
    t.openWinTimeout = low16(station.integer("OpenWinTimeout"));
    t.maxOpenWinCount = low16(station.integer("MaxOpenWinCount"));
    TcpSizesRecord sizes;
    // The 32-bit times are stored as unsigned and cast back to signed on import, so the column
    // value survives the round trip.
    sizes.keepAliveTime = static_cast<std::uint32_t>(station.integer("KeepAliveTime"));
    sizes.windowSize = low16(station.integer("WindowSize"));
    sizes.largePacketsNum = low16(station.integer("LargePacketsNum"));
    sizes.smallPacketsNum = low16(station.integer("SmallPacketsNum"));
    sizes.smallPacketsSize = low16(station.integer("SmallPacketsSize"));
    sizes.hugePacketsNum = low16(station.integer("HugePacketsNum"));
    sizes.hugePacketsSize = low16(station.integer("HugePacketsSize"));
    sizes.timeoutTime = static_cast<std::uint32_t>(station.integer("TimeoutTime"));
    SwitchesRecord sw;
    sw.ssnpActive = station.boolean("SysSSNPAktiv") ? 1 : 0;
    sw.ipPduSize = low16(station.integer("SysIPPduSize"));
    sw.h1PduSize = low16(station.integer("SysH1PduSize"));
    sw.dnsActive = station.boolean("SysDNSAktiv") ? 1 : 0;
    sw.dhcpActive = station.boolean("SysDHCPAktiv") ? 1 : 0;
    sw.ipkActive = station.boolean("IPKActive") ? 1 : 0;
    sw.ipkListCount = low8(station.integer("AnzIPKListen"));
    Rk512Record rk;
    rk.baudrate = low8(station.integer("Baudrate"));
    rk.dataBits = low8(station.integer("DataBits"));
    rk.parity = low8(station.integer("Parity"));
    rk.stopBits = low8(station.integer("StopBits"));
    rk.flowControl = low8(station.integer("FlowControl"));
    // The RK512 record repeats the DNS and IPK switches, so sw has to be filled before rk. Import
    // takes these values from the switches record alone.
    rk.reserved5 = sw.dnsActive;
    rk.protocol = low8(station.integer("Protokoll"));
    rk.reserved7 = {sw.ipkActive, sw.ipkListCount};
    rk.bufferSize = static_cast<std::int16_t>(station.integer("RK512_BufferSize"));
    rk.zna = static_cast<std::uint32_t>(station.integer("RK512_ZNA"));
    rk.zvz = static_cast<std::uint32_t>(station.integer("RK512_ZVZ"));
    rk.qvzSend = static_cast<std::uint32_t>(station.integer("RK512_QVZSend"));
    rk.bwz = static_cast<std::uint32_t>(station.integer("RK512_BWZ"));
    rk.stx = low16(station.integer("RK512_STX"));
    rk.dbl = low16(station.integer("RK512_DBL"));
    rk.prio = static_cast<std::int16_t>(station.integer("RK512_Prio"));
    rk.qvzReceive = static_cast<std::uint32_t>(station.integer("RK512_QVZReceive"));
    // The block number 4 is the one ParseEthernetImage looks under for these four records; the two
    // must change together.
    RecordCursor b4 = image.NewBlock(kBlockSystem, 4, {});
    image.AddRecord(kTagTransport, t.encode(), b4);
    image.AddRecord(kTagTcpSizes, sizes.encode(), b4);
    image.AddRecord(kTagSwitches, sw.encode(), b4);
    image.AddRecord(kTagRk512, rk.encode(), b4);
    image.AddEndRecord(b4);
    // One test after the end record stands for the whole chain of adds, whose results are not
    // looked at one by one.
    if (b4.empty()) return kKonvertFailed;

    // A null list asks for the station alone; an empty list gives the same image, as the loop then
    // adds no block.
    if (!connections) return kKonvertOk;
    int number = 1;
    for (const MemoryRow& row : *connections) {
        // The directory holds 127 connections; a station with more cannot be exported whole.
        if (number >= directoryEntries(kConnectionDirectory)) return kKonvertFailed;
        const std::int32_t verbindung = row.integer("Verbindung");
        // A row of unknown kind is left out but still uses up its number: with such a row in
        // second place, the blocks get numbers 1 and 3. Import passes over the gap.
        if (auto layout = layoutOf(verbindung)) {
            RecordCursor block = image.NewBlock(layout->block, number, {});
            if (block.empty()) return kKonvertFailed;
            image.AddRecord(kTagConnectionHead, exportHead(row, layout->block == kBlockH1), block);
            for (int slot = 0; slot < layout->slots; ++slot)
                if (!row.isNull(suffixed("Auftragsnummer", slot)))
                    image.AddRecord(layout->tag, exportJob(row, verbindung, slot).encode(), block);
            image.AddEndRecord(block);
        }
        ++number;
    }
    return kKonvertOk;
}

// Only the connections decide the status. Each station record is optional and is used when it is
// both found and decoded, so an image without any still yields a station made of defaults.
int ParseEthernetImage(const CpImage& image, ImageImport& out) {
    out = {};
    RowValues& s = out.station;
    stationDefaults(s);
    importHeaderTexts(image, s, out.stationName);

    if (auto d = recordData(image, 1, kTagStation)) {
        if (auto r = StationRecord::decode(*d)) {
            s.setText("Stationsadresse", bytesToHexText(r->mac));
            s.setText("Kachelanzahl", std::to_string(r->tileCount));
        }
    }
    if (auto d = recordData(image, 1, kTagIp)) {
        if (auto r = IpRecord::decode(*d)) {
            setOctets(s, "IPAdresse", r->address);
            setOctets(s, "SubnetMask", r->mask);
            setOctets(s, "Router1_", r->router1);
            setOctets(s, "Router2_", r->router2);
            setOctets(s, "Router3_", r->router3);
        }
    }
    if (auto d = recordData(image, 1, kTagClock)) {
        if (auto r = ClockRecord::decode(*d)) {
            s.setBoolean("UhrMaster", r->master != 0);
            // Padded with a blank, not a zero: a cycle of 5 becomes " 5".
            s.setText("UhrZykluszeit", format("%2ld", r->cycle));
            s.setInteger("UhrZeitformat", r->timeFormat == 'M' ? 0 : 1);
            const std::string target = bytesToHexText(r->target);
            s.setText("UhrZieladresse", target);
            // The image has no field for this column, so it is derived from the target: the
            // broadcast address gives 0, any other address gives 1.
            s.setInteger("UhrZieladresseTyp", platform::fs::iequals(target, "FFFFFFFFFFFF") ? 0 : 1);
        }
    }
    if (auto d = recordData(image, 4, kTagTransport)) {
        if (auto r = TransportRecord::decode(*d)) {
            const std::pair<const char*, unsigned> values[] = {
                {"PersistenceCount", r->persistenceCount},
                {"AbortTimeout", r->abortTimeout},
                {"TpduSize", r->tpduSize},
                {"RetransTimeout", r->retransTimeout},
                {"MinRetransTime", r->minRetransTime},
                {"ClosingAbortTimeout", r->closingAbortTimeout},
                {"FlowControlWinTimeout", r->flowControlWinTimeout},
                {"InactivityMaxCount", r->inactivityMaxCount},
                {"OpenWinTimeout", r->openWinTimeout},
                {"MaxOpenWinCount", r->maxOpenWinCount}};
            for (auto [field, value] : values)
                s.setText(field, unsignedText(value));
        }
    }
    if (auto d = recordData(image, 4, kTagTcpSizes)) {
        if (auto r = TcpSizesRecord::decode(*d)) {
            // Sizes from 4096 to 9216 are kept and everything outside becomes 9216, so a stored 0
            // is read as 9216. The default of 4096 stays only when the record is missing.
            const unsigned huge =
                r->hugePacketsSize < 4096 || r->hugePacketsSize > 9216 ? 9216 : r->hugePacketsSize;
            s.setText("KeepAliveTime", format("%ld", static_cast<std::int32_t>(r->keepAliveTime)));
            const std::pair<const char*, unsigned> values[] = {
                {"WindowSize", r->windowSize},           {"LargePacketsNum", r->largePacketsNum},
                {"SmallPacketsNum", r->smallPacketsNum}, {"SmallPacketsSize", r->smallPacketsSize},
                {"HugePacketsNum", r->hugePacketsNum},   {"HugePacketsSize", huge}};
            for (auto [field, value] : values)
                s.setText(field, unsignedText(value));
            s.setText("TimeoutTime", format("%ld", static_cast<std::int32_t>(r->timeoutTime)));
        }
    }
    if (auto d = recordData(image, 4, kTagSwitches)) {
        if (auto r = SwitchesRecord::decode(*d)) {
            s.setBoolean("SysSSNPAktiv", r->ssnpActive != 0);
            s.setText("SysIPPduSize", unsignedText(r->ipPduSize));
            s.setText("SysH1PduSize", unsignedText(r->h1PduSize));
            // A record without these fields keeps DNS and DHCP at their default of false and
            // leaves the two IPK columns unset.
            if (r->full) {
                s.setBoolean("SysDNSAktiv", r->dnsActive != 0);
                s.setBoolean("SysDHCPAktiv", r->dhcpActive != 0);
                s.setBoolean("IPKActive", r->ipkActive != 0);
                s.setInteger("AnzIPKListen", r->ipkListCount);
            }
        }
    }
    if (auto d = recordData(image, 4, kTagRk512)) {
        if (auto r = Rk512Record::decode(*d)) {
            // The unsigned 32-bit fields are cast back to the signed numbers they were exported
            // from, the reverse of the casts in BuildEthernetImage.
            const std::pair<const char*, std::int32_t> values[] = {
                {"Baudrate", r->baudrate},
                {"DataBits", r->dataBits},
                {"Parity", r->parity},
                {"StopBits", r->stopBits},
                {"FlowControl", r->flowControl},
                {"Protokoll", r->protocol},
                {"RK512_BufferSize", r->bufferSize},
                {"RK512_ZNA", static_cast<std::int32_t>(r->zna)},
                {"RK512_ZVZ", static_cast<std::int32_t>(r->zvz)},
                {"RK512_QVZSend", static_cast<std::int32_t>(r->qvzSend)},
                {"RK512_BWZ", static_cast<std::int32_t>(r->bwz)},
                {"RK512_STX", r->stx},
                {"RK512_DBL", r->dbl},
                {"RK512_Prio", r->prio},
                {"RK512_QVZReceive", static_cast<std::int32_t>(r->qvzReceive)}};
            for (auto [field, value] : values)
                s.setInteger(field, value);
        }
    }
    if (auto d = recordData(image, 1, kTagNames)) {
        if (auto r = NamesRecord::decode(*d)) {
            s.setText("HostName", cp1252ToUtf8(r->hostName));
            s.setText("DomainName", cp1252ToUtf8(r->domainName));
            setOctets(s, "DnsSvr", r->dnsServer);
        }
    }

    return importConnections(image, {kBlockH1, kBlockTcp, kBlockIcp}, importConnection, out.connections);
}

// Walks the connection directory for any set of block kinds, leaving the reading of a block to the
// function passed in. It is all or nothing: one failure empties rows, including whatever the
// caller had in it before.
int importConnections(const CpImage& image, std::initializer_list<std::uint8_t> kinds, ConnectionReader read,
                      std::vector<ImportedRow>& rows) {
    const ImageWalker walker = image.walker();
    // Numbers start at 1 and end below the directory size, the same range that BuildEthernetImage
    // gives out. Rows come out in directory order, whatever the order of kinds.
    for (int number = 1; number < directoryEntries(kConnectionDirectory); ++number) {
        RecordCursor block;
        const BlockState state = walker.blockAt(kConnectionDirectory, number, block);
        if (state == BlockState::Absent) continue;
        ImportedRow row;
        bool hasRow = false;
        const bool wanted = std::find(kinds.begin(), kinds.end(), block.tag) != kinds.end();
        // A damaged block fails the import even when its kind is not wanted. The order of the
        // tests keeps the reader away from damaged and unwanted blocks.
        if (state == BlockState::Damaged || (wanted && !read(image, block, row, hasRow))) {
            rows.clear();
            return kKonvertFailed;
        }
        // hasRow is still false for an unwanted kind and for a block without a head, so neither
        // leaves an empty row.
        if (hasRow) rows.push_back(std::move(row));
    }
    return kKonvertOk;
}

} // namespace tpx
