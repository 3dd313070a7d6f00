/*
 * Builds the image of a DP master from a template and the master's data, and reads such images
 * back. BuildMasterImage keeps the template's bytes before the first slave, overwrites fields
 * there and appends one record per slave. One Limits object collects values that do not fit, and a
 * single failure discards the image. Section lengths stand before their data, so most are written
 * as 0 and patched once the size is known. SlaveRecords and ParseSlave step along these lengths,
 * so a layout change in FillSlave must be matched in the readers.
 */
#include "configurator/profibus/ProfiDPImage.h"

#include "platform/bytes/codepage.h"

#include <algorithm>
#include <filesystem>

namespace dpimage {

using platform::bytes::Writer;

// Inputs take the indexes 0 to 7 and outputs 8 to 15, each range as a Von and Bis pair;
// "ResOutput1Von" is index 8.
const std::array<const char*, 16> ReservedRangeFields = {
    "ResInput1Von",  "ResInput1Bis",  "ResInput2Von",  "ResInput2Bis",  "ResInput3Von",  "ResInput3Bis",
    "ResInput4Von",  "ResInput4Bis",  "ResOutput1Von", "ResOutput1Bis", "ResOutput2Von", "ResOutput2Bis",
    "ResOutput3Von", "ResOutput3Bis", "ResOutput4Von", "ResOutput4Bis"};

// The text must match exactly: "1500" gives 6. A rate that is not in the table gives 0, the same
// code as "9.6", so the result does not tell the two apart. Code 5 is not given out.
int BaudRateCodeOf(const std::string& rate) {
    struct Rate {
        const char* text;
        int code;
    };
    static constexpr Rate rates[] = {{"9.6", 0},  {"19.2", 1}, {"93.75", 2}, {"187.5", 3}, {"500", 4},
                                     {"1500", 6}, {"3000", 7}, {"6000", 8},  {"12000", 9}};
    for (const Rate& r : rates)
        if (rate == r.text) return r.code;
    return 0;
}

// Joins the digits of a text and skips all other characters: "60 ms" gives 60 and "1.5" gives 15.
// A text without a digit gives no value, which differs from "0".
std::optional<long long> DigitsOf(const std::string& text) {
    long long value = 0;
    bool any = false;
    for (char c : text)
        if (c >= '0' && c <= '9') {
            any = true;
            value = value * 10 + (c - '0');
            // Leaving here also keeps the sum from overflowing on a very long row of digits.
            if (value > 0xFFFFFFFFLL) return value; // beyond every field; the caller refuses it
        }
    if (!any) return std::nullopt;
    return value;
}

// The name is cut at its first dot, not its last: "out/line.v2.bin" becomes "out/line.seq".
std::string LabelFileOf(const std::string& imagePath) {
    const std::filesystem::path p(imagePath);
    const std::string name = p.filename().string();
    const auto dot = name.find('.');
    return (p.parent_path() / ((dot == std::string::npos ? std::string() : name.substr(0, dot)) + ".seq"))
        .string();
}

namespace {

// Fields that must fit their width; the first that does not refuses the image with 5646.
struct Limits {
    // Once false it stays false, so one test at the end covers all fields written before.
    bool ok = true;
    // The answer covers all checks so far, not just this value. A missing value passes, because
    // the callers write it as 0.
    bool fits(std::optional<long long> v, long long max) {
        if (v && (*v < 0 || *v > max)) ok = false;
        return ok;
    }
    bool fits(long long v, long long max) { return fits(std::optional<long long>(v), max); }
};

constexpr int Refused = 5646;

// Converted texts have one byte per character, so the field widths of the image count characters
// as well.
std::string Cp(const std::string& text) {
    return platform::bytes::utf8ToCp1252(text);
}

// A text into a zero-filled field (a text that fills the field has no terminating zero).
void PutText(Writer& w, std::size_t at, const std::string& text, std::size_t width) {
    // The conversion comes before the cut to the width, so no character is split. The whole field
    // is written, which removes what the template held: "AB" in a field of 4 gives 41 42 00 00. A
    // longer text is cut without a refusal.
    const std::string t = Cp(text);
    for (std::size_t i = 0; i < width; ++i)
        w.putU8(at + i, i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0);
}

// Brings the image to an even length, so the next section starts at an even position. The byte is
// not counted in the section's length; SkipPad steps over it when reading.
void Pad(Writer& w) {
    if (w.size() % 2) w.u8(0xFF);
}

void AddLine(std::string& out, const std::string& line) {
    out += Cp(line);
    out += "\r\n";
}

// A label has nine entries: 0 to 7 are the lines, and entry 8 is the footer.
void AddLabel(std::string& out, const ModuleLabel& l) {
    AddLine(out, ";Logo= " + l.Logo);
    AddLine(out, ";Title= " + l.Title);
    for (int i = 0; i < 8; ++i)
        AddLine(out, "\t" + l.Oper[i] + "  \t" + l.Oper[i] + "  \t" + l.Line[i]);
    AddLine(out, ";FooderOp= " + l.Oper[8]);
    AddLine(out, ";FooderText= " + l.Line[8]);
    AddLine(out, "");
}

// Overwrites fields inside the template's bytes and does not change the writer's size. A value
// that is too large is cut by its cast, but lim then keeps the image from being given out.
void FillBus(Writer& w, const ImageMaster& m, Limits& lim) {
    // Record 0 and 1 fields of the LAN record; the rate-dependent ones from the baud rate's defaults.
    PutText(w, Busbezeichnung, m.busName, BusbezeichnungWidth);
    PutText(w, MasterName, ClassTwoMasterName, MasterNameWidth);
    PutText(w, InterfaceText, InterfaceName, InterfaceTextWidth);
    const int code = BaudRateCodeOf(m.baudRate);
    w.putU8(BaudRateCode2, static_cast<std::uint8_t>(code));
    w.putU8(BaudRateCode, static_cast<std::uint8_t>(code));
    w.putU8(Repeater, m.repeater ? 1 : 0);
    w.putU8(Repeater2, m.repeater ? 1 : 0);
    // Stored in three bytes, lowest first: 0x012345 becomes 45 23 01.
    const long long delta = m.deltaTdr.value_or(0);
    lim.fits(delta, 0xFFFFFF);
    w.putU8(DeltaTdr, static_cast<std::uint8_t>(delta));
    w.putU8(DeltaTdr + 1, static_cast<std::uint8_t>(delta >> 8));
    w.putU8(DeltaTdr + 2, static_cast<std::uint8_t>(delta >> 16));
    auto byte = [&](std::size_t at, std::optional<long long> v) {
        lim.fits(v, 0xFF);
        w.putU8(at, static_cast<std::uint8_t>(v.value_or(0)));
    };
    auto word = [&](std::size_t at, std::optional<long long> v) {
        lim.fits(v, 0xFFFF);
        w.putLe16(at, static_cast<std::uint16_t>(v.value_or(0)));
    };
    byte(GapFaktor, m.gap);
    byte(HSA, m.hsa);
    // This parameter arrives as text, so its digits are taken out first; a text without digits is
    // stored as 0.
    byte(ResponseFactor, DigitsOf(m.responseFactor));
    word(T_id1, m.tId1);
    word(T_id2, m.tId2);
    word(T_rdy, m.tRdy);
    word(PollTimeout, m.pollTimeout);
    word(DCT, m.dct);
    lim.fits(m.ttr, 0xFFFFFFFFLL);
    w.putLe32(Ttr, static_cast<std::uint32_t>(m.ttr.value_or(0)));
    word(MinSlaveIntervall, m.minSlaveInterval);
    byte(Tqui, m.tqui);
    byte(Tset, m.tset);
    word(Tslot, m.tslot);
    word(TsdrMin, m.tsdrMin);
    word(TsdrMax, m.tsdrMax);
    byte(RetryLimit, m.retryLimit);
    w.putU8(Reserved4329, 0);
    // Freeze and sync: whether any slave's GSD supports them.
    bool freeze = false, sync = false;
    for (const ImageSlave& s : m.slaves) {
        freeze = freeze || s.freeze;
        sync = sync || s.sync;
    }
    w.putU8(FreezeFlag, freeze ? 1 : 0);
    w.putU8(FreezeFlag2, freeze ? 1 : 0);
    w.putU8(SyncFlag, sync ? 1 : 0);
    // The count plus one must fit a byte as well, which limits a master to 254 slaves.
    lim.fits(static_cast<long long>(m.slaves.size()) + 1, 0xFF);
    w.putU8(SlaveCountPlus1, static_cast<std::uint8_t>(m.slaves.size() + 1));
    w.putU8(SlaveCount, static_cast<std::uint8_t>(m.slaves.size()));
}

void FillMaster(Writer& w, const ImageMaster& m, Limits& lim) {
    lim.fits(m.resInteger1, 0xFFFF);
    w.putLe16(ResInteger1, static_cast<std::uint16_t>(m.resInteger1));
    PutText(w, StationName, m.stationName, StationNameWidth);
    PutText(w, StationName2, m.stationName, StationNameWidth);
    w.putU8(One4975, 1);
    PutText(w, HostStationstyp, m.hostStationType, HostStationstypWidth);
    // Each slot starts with "P", so an empty range is stored as "P" alone and "12" as "P12".
    for (std::size_t i = 0; i < m.reservedRanges.size(); ++i)
        PutText(w, ReservedRanges + i * ReservedRangeWidth, "P" + m.reservedRanges[i], ReservedRangeWidth);
    lim.fits(m.busAddress, 0xFF);
    // The address stands in three places of the image, which must agree.
    for (std::size_t at : {BusMasterAddress, HeaderStation, MasterAddress1})
        w.putU8(at, static_cast<std::uint8_t>(m.busAddress));
    w.putU8(One5240, 1);
    w.putU8(Zero5242, 0);
    w.putU8(Zero5244, 0);
    lim.fits(m.errorMode, 0xFF);
    w.putU8(Fehlermeldemodus, static_cast<std::uint8_t>(m.errorMode));
    w.putU8(Ansprechueberw, m.responseMonitoring ? 1 : 0);
    w.putU8(Zero5258, 0);
}

// One address list: for each module and m = 0 .. count - 1 the entry (value, flag).
template <class Entry> void AddressList(Writer& w, const std::vector<ImageModule>& modules, Entry entry) {
    // The list's length is known after its entries are written, so its place is kept here and
    // patched below. It counts itself and two bytes per entry: 2 for an empty list, 8 for three
    // entries.
    const std::size_t at = w.size();
    w.le16(0);
    std::size_t entries = 0;
    for (const ImageModule& mod : modules)
        entries += entry(w, mod);
    w.putLe16(at, static_cast<std::uint16_t>(2 + 2 * entries));
}

// Appends one slave record: header, parameters, configuration, address table, user data,
// description with module entries, and trailer. Positions are noted as the sections start, because
// their lengths are patched later. The label text grows along with the record when the slave has a
// module table.
void FillSlave(Writer& w, ByteSpan tmpl, const ImageMaster& m, const ImageSlave& s, std::size_t n,
               Limits& lim, std::string& labels) {
    const std::size_t r = w.size();
    w.raw(tmpl.subspan(FirstSlave, HeaderSize));
    // Records 0 and 1 come from the template, so the first slave (n = 0) is number 2.
    w.putU8(r + HeaderNumber, static_cast<std::uint8_t>(n + 2));
    lim.fits(s.address, 0xFF);
    w.putU8(r + HeaderStation, static_cast<std::uint8_t>(s.address));
    const std::size_t set = w.size();
    // Monitoring set for the master holds for each of its slaves; a slave can add it for itself
    // but cannot switch it off.
    const bool response = s.responseMonitoring || m.responseMonitoring;
    std::uint8_t status = 0;
    if (response) status |= StatusResponse;
    if (s.freeze) status |= StatusFreeze;
    if (s.sync) status |= StatusSync;
    // Here tRdy goes into one byte, while FillBus has room for a word. With a slave present its
    // limit is therefore 255.
    lim.fits(m.tRdy, 0xFF);
    if (response) {
        lim.fits(m.wdf1, 0xFF);
        lim.fits(m.wdf2, 0xFF);
    }
    // The zero words keep the places of lengths that are patched once their data is complete.
    w.le16(0).u8(0x80).u8(0).zeros(12).le16(0);
    w.u8(status)
        .u8(response ? static_cast<std::uint8_t>(m.wdf1.value_or(0)) : 0)
        .u8(response ? static_cast<std::uint8_t>(m.wdf2.value_or(0)) : 0)
        .u8(static_cast<std::uint8_t>(m.tRdy.value_or(0)))
        .be16(s.ident)
        .u8(0);
    w.raw(ByteSpan(s.userParams));
    lim.fits(static_cast<long long>(s.modules.size()), 256);
    for (const ImageModule& mod : s.modules)
        w.raw(ByteSpan(mod.params));
    // Measured before Pad, so that the filling byte is not taken for a user parameter.
    const std::size_t userBytes = w.size() - (set + UserParams);
    Pad(w);
    lim.fits(static_cast<long long>(userBytes) + 9, 0xFFFF);
    // The 9 covers the length word (2), status, both watchdog factors and tRdy (4), the ident
    // number (2) and the byte after it (1). With 5 user bytes the length is 14; UserParameterBytes
    // does the sum backwards.
    w.putLe16(set + ParamLength, static_cast<std::uint16_t>(userBytes + 9));
    if (s.hasModuleTable) {
        labels += ";[Slave" + std::to_string(n) + "]\r\n";
        for (const ImageModule& mod : s.modules)
            AddLabel(labels, mod.label);
    }
    // Configuration data.
    const std::size_t c = w.size();
    w.le16(0);
    for (const ImageModule& mod : s.modules)
        w.raw(ByteSpan(mod.config));
    // The length counts its own word but not the pad: 3 configuration bytes give 5.
    w.putLe16(c, static_cast<std::uint16_t>(w.size() - c));
    Pad(w);
    // Address table: input and output addresses, input and output lengths, two empty lists.
    const std::size_t a = w.size();
    w.le16(0);
    auto addresses = [&](bool input) {
        AddressList(w, s.modules, [&](Writer& out, const ImageModule& mod) -> std::size_t {
            const long long count = input ? mod.inLength : mod.outLength;
            const auto first = input ? mod.in : mod.out;
            lim.fits(count, 256);
            // The last address of a module must still fit a byte: 6 addresses from 250 end at 255
            // and pass, 7 are refused.
            if (count > 0) lim.fits(first.value_or(0) + count - 1, 0xFF);
            // The test of lim.ok keeps a refused count from being written out. For 3 addresses
            // from 10 the entries are (10, 0x40), (11, 0x40), (12, 0xC0): the last one carries
            // 0xC0.
            for (long long i = 0; i < count && lim.ok; ++i)
                out.u8(static_cast<std::uint8_t>(first.value_or(0) + i)).u8(i == count - 1 ? 0xC0 : 0x40);
            return lim.ok ? static_cast<std::size_t>(std::max(count, 0LL)) : 0;
        });
    };
    auto lengths = [&](bool input) {
        AddressList(w, s.modules, [&](Writer& out, const ImageModule& mod) -> std::size_t {
            const long long count = input ? mod.inLength : mod.outLength;
            // Unlike in the address lists, the first entry carries 0xC0 here. The count needs no
            // new check, since addresses() has run before and tested the same lengths.
            for (long long i = 0; i < count && lim.ok; ++i)
                out.u8(0).u8(i == 0 ? 0xC0 : 0x40);
            return lim.ok ? static_cast<std::size_t>(std::max(count, 0LL)) : 0;
        });
    };
    addresses(true);
    addresses(false);
    lengths(true);
    lengths(false);
    w.le16(2).le16(2);
    // No Pad follows: the table starts at an even position and consists of whole words and byte
    // pairs.
    w.putLe16(a, static_cast<std::uint16_t>(w.size() - a));
    // Slave user data.
    lim.fits(s.errorMode, 0xFF);
    // ParseSlave steps over this section by the length word, so bytes added to or taken from the
    // rows below need the constant changed with them.
    w.le16(UserDataSize);
    for (std::uint8_t b : {62, 61, 60, 59, 58, 57, 56, 55, 53, 0xFF, 0xFF})
        w.u8(b);
    w.be16(s.ident).u8(0).u8(0).u8(0);
    for (std::uint8_t b : {0x20, 0x10, 0x10, 0x20, 0})
        w.u8(b);
    w.u8(static_cast<std::uint8_t>(s.errorMode));
    for (std::uint8_t b : {0x22, 1, 2, 0, 0, 0, 0})
        w.u8(b);
    Pad(w);
    // Two empty lists, 4 bytes in all; ParseSlave skips them with its "+ 4".
    w.le16(2).le16(2);
    // Slave description and module entries.
    const std::size_t b = w.size();
    w.le16(0);
    w.fixedString(Cp(s.name), DescSlaveNameWidth);
    w.fixedString(Cp(s.gsdName), DescGsdNameWidth);
    for (std::uint8_t v : {1, 0, 1, 0, 0, 0})
        w.u8(v);
    w.u8(static_cast<std::uint8_t>(s.modules.size())).u8(0);
    for (const ImageModule& mod : s.modules) {
        const std::size_t e = w.size();
        // The first configuration byte identifies the module in its entry; a module without
        // configuration gets 0.
        w.u8(mod.config.empty() ? 0 : mod.config.front()).u8(mod.consistent ? 1 : 0).u8(1).u8(0);
        w.u8(' ').zeros(20);
        w.u8(static_cast<std::uint8_t>(mod.in.value_or(0))).u8(0);
        // The mark tells a real address 0 from no address, as the address byte is 0 in both cases.
        // ReadModuleEntry takes the address only where it finds "LP".
        if (mod.in)
            w.raw(std::string_view("LP"));
        else
            w.zeros(2);
        w.u8(static_cast<std::uint8_t>(mod.out.value_or(0))).u8(0);
        if (mod.out)
            w.raw(std::string_view("LP"));
        else
            w.zeros(2);
        w.zeros(18);
        w.fixedString(Cp(mod.type), EntryTypeWidth);
        for (std::uint8_t v : {1, 1, 3, 0, 3, 0, 10, 0, 0})
            w.u8(v);
        if (w.size() - e != ModuleEntrySize) lim.ok = false; // the layout itself is wrong
    }
    // The last byte written is replaced, not followed, by 0xFF, and the description's length
    // leaves it out.
    w.putU8(w.size() - 1, 0xFF);
    w.putLe16(b, static_cast<std::uint16_t>(w.size() - b - 1));
    lim.fits(static_cast<long long>(w.size() - set), 0xFFFF);
    // Taken before the trailer is added, so the set ends right behind the last module entry.
    // WalkModuleEntries starts from that end.
    w.putLe16(set + SetLength, static_cast<std::uint16_t>(w.size() - set));
    // Trailer: the model with its first two bytes 0, then six zeros.
    const std::size_t t = w.size();
    w.raw(tmpl.subspan(TrailerModel, TrailerModelSize));
    w.putU8(t, 0);
    w.putU8(t + 1, 0);
    w.zeros(TrailerSize - TrailerModelSize);
    lim.fits(static_cast<long long>(w.size() - r), 0xFFFF);
    // Counts header and trailer too, so that position plus length is the start of the next record.
    w.putLe16(r + HeaderLength, static_cast<std::uint16_t>(w.size() - r));
}

} // namespace

// On success the image and the labels are filled; otherwise result holds the message number, and
// failedSlave the address where a slave lacks the baud rate.
BuiltImage BuildMasterImage(ByteSpan tmpl, const ImageMaster& m) {
    BuiltImage out;
    if (tmpl.size() < FirstSlave + HeaderSize) {
        out.result = 5851;
        return out;
    }
    // The bus parameters are checked first; an empty field fails its check.
    struct Check {
        std::optional<long long> value;
        long long max;
        int message;
    };
    // The order decides which message is given when several parameters are bad. Each must lie
    // between 1 and its maximum, so 0 is refused like an empty field.
    for (const Check& c : {Check{m.ttr, 1000000, 5642}, Check{m.dct, 100000, 5643}, Check{m.wdf1, 1000, 5644},
                           Check{m.wdf2, 1000, 5645}})
        if (!c.value || *c.value < 1 || *c.value > c.max) {
            out.result = c.message;
            return out;
        }
    // Fields that FillBus and FillMaster do not set keep the template's values.
    Writer w(Bytes(tmpl.begin(), tmpl.begin() + static_cast<long>(FirstSlave)));
    Limits lim;
    FillBus(w, m, lim);
    FillMaster(w, m, lim);
    if (m.hasSlaveTable)
        for (std::size_t n = 0; n < m.slaves.size() && lim.ok; ++n) {
            const ImageSlave& s = m.slaves[n];
            if (!s.baudRateSupported) {
                out.result = 5641;
                out.failedSlave = s.address;
                return out;
            }
            FillSlave(w, tmpl, m, s, n, lim, out.labels);
        }
    // The image must fit the template size + 65535 bytes and its length 15 bits.
    if (!lim.ok || w.size() > 32767 || w.size() > tmpl.size() + 65535) {
        out.result = Refused;
        out.labels.clear();
        return out;
    }
    // The file length is stored high byte first, unlike the section lengths, which are
    // little-endian.
    w.putBe16(HeaderFileLength, static_cast<std::uint16_t>(w.size()));
    out.image = w.take();
    return out;
}

// --- reading ----------------------------------------------------------------------------------------

namespace {

// A 16-bit little-endian value at a position inside the image.
std::optional<std::size_t> Le16(ByteSpan image, std::size_t at) {
    const auto v = platform::bytes::le16At(image, at);
    if (!v) return std::nullopt;
    return *v;
}

// When the position is odd and the byte there is 0xFF, the next one.
std::size_t SkipPad(ByteSpan image, std::size_t p) {
    // Undoes Pad: a section ending at 25 with 0xFF there continues at 26. An odd position with
    // another byte stays as it is.
    if (p % 2 == 1 && p < image.size() && image[p] == 0xFF) return p + 1;
    return p;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// A zero-filled text field read as UTF-8.
std::string TextAt(ByteSpan image, std::size_t at, std::size_t width) {
    // A field that begins past the end reads as empty, and one that crosses the end is clipped.
    if (at >= image.size()) return {};
    platform::bytes::Reader r(image, at);
    return platform::bytes::cp1252ToUtf8(r.fixedString(std::min(width, image.size() - at)));
}

} // namespace

// Finds the sections of a slave whose parameter set starts at s, the position after the record
// header. They have no fixed places, so each is reached through the length of the one before. A
// length that is missing, 0 or leads past the image gives nothing.
std::optional<SlaveParts> ParseSlave(ByteSpan image, std::size_t s) {
    SlaveParts parts;
    // Each step moves on by the length at the position; a length of 0 would never move.
    auto step = [&](std::size_t p) -> std::optional<std::size_t> {
        const auto len = Le16(image, p);
        if (!len || *len == 0) return std::nullopt;
        const std::size_t next = SkipPad(image, p + *len);
        if (next > image.size()) return std::nullopt;
        return next;
    };
    const auto config = step(s + ParamLength);
    if (!config) return std::nullopt;
    parts.config = *config;
    const auto table = step(parts.config);
    if (!table) return std::nullopt;
    parts.addressTable = *table;
    const auto user = step(parts.addressTable);
    if (!user) return std::nullopt;
    parts.userData = *user;
    const auto after = step(parts.userData);
    if (!after) return std::nullopt;
    parts.description = *after + 4;
    // The 86 is the 4 bytes of the empty lists and the description's fixed part of 82.
    parts.firstModule = *after + 86;
    // Callers may read the fixed description fields without a further bounds check because of this
    // test.
    if (parts.description + DescriptionSize > image.size()) return std::nullopt;
    return parts;
}

// Follows the record lengths from the first slave until no record mark is found. An image without
// slaves gives an empty list; a record with an impossible length gives nothing at all.
std::optional<std::vector<SlaveRecord>> SlaveRecords(ByteSpan image) {
    std::vector<SlaveRecord> out;
    std::size_t p = FirstSlave;
    while (p + HeaderSize <= image.size() && image[p] == Magic && image[p + 1] == Magic) {
        const std::size_t length = *Le16(image, p + HeaderLength);
        // The lower bound also makes the loop move on. The subtraction cannot wrap, as the loop
        // condition has put p inside the image.
        if (length < HeaderSize + 2 || length > image.size() - p) return std::nullopt;
        out.push_back({p, length});
        p += length;
    }
    return out;
}

std::string SlaveGsdName(ByteSpan image, std::size_t record) {
    const auto parts = ParseSlave(image, record + HeaderSize);
    if (!parts) return {};
    return TrimRight(TextAt(image, parts->description + DescGsdName, DescGsdNameWidth));
}

// An entry that would cross the image's end comes back with its defaults and without being read.
ModuleEntry ReadModuleEntry(ByteSpan image, std::size_t e) {
    ModuleEntry m;
    if (e + ModuleEntrySize > image.size()) return m;
    m.identifier = image[e + EntryIdentifier];
    m.consistent = image[e + EntryConsistency] == 1;
    if (image[e + EntryInputMarker] == 'L' && image[e + EntryInputMarker + 1] == 'P')
        m.in = image[e + EntryInput];
    if (image[e + EntryOutputMarker] == 'L' && image[e + EntryOutputMarker + 1] == 'P')
        m.out = image[e + EntryOutput];
    m.type = TrimRight(TextAt(image, e + EntryType, EntryTypeWidth));
    return m;
}

// Steps backwards from the end of the set in whole entries, so the result lists the last module
// first.
std::optional<std::vector<ModuleEntry>> WalkModuleEntries(ByteSpan image, const SlaveRecord& record) {
    const std::size_t s = record.position + HeaderSize;
    const std::size_t end = record.position + record.length;
    const auto length = Le16(image, s + SetLength);
    if (!length || s + *length > end) return std::nullopt;
    // The image is cut at the record's end, so wrong lengths cannot lead into the next slave.
    const auto parts = ParseSlave(image.first(end), s);
    if (!parts) return std::nullopt;
    std::vector<ModuleEntry> out;
    std::size_t area = s + *length;
    while (area >= parts->firstModule + ModuleEntrySize) {
        area -= ModuleEntrySize;
        ModuleEntry m = ReadModuleEntry(image, area);
        // An entry with neither an input nor an output mark ends the walk and is not part of the
        // result.
        if (!m.in && !m.out) break;
        out.push_back(std::move(m));
    }
    return out;
}

bool ImageReadable(ByteSpan image) {
    // Records 0 and 1 stand at their fixed places, each opened by its record mark: a file of another kind
    // (an empty upload, any other file) is no image, whatever its size.
    if (image.size() < FirstSlave) return false;
    for (const std::size_t record : {std::size_t{0}, Record1})
        if (image[record + HeaderMagic] != Magic || image[record + HeaderMagic + 1] != Magic) return false;
    const auto records = SlaveRecords(image);
    if (!records) return false;
    for (const SlaveRecord& r : *records) {
        // Lengths and module entries are tested against the record's own end, not the file's.
        const ByteSpan record = image.first(r.position + r.length);
        const auto parts = ParseSlave(record, r.position + HeaderSize);
        if (!parts) return false;
        const std::size_t modules = record[parts->description + DescModuleCount];
        if (parts->firstModule + modules * ModuleEntrySize > record.size()) return false;
    }
    return true;
}

// A length of 14 gives 5 user bytes; a length of 9 or less, or one that cannot be read, gives 0.
std::size_t UserParameterBytes(ByteSpan image, std::size_t s) {
    const auto length = Le16(image, s + ParamLength);
    constexpr std::size_t fixed = UserParams - ParamLength; // the length word to the ident number's end
    return length && *length > fixed ? *length - fixed : 0;
}

// Finds which modules own the user parameter bytes, given the size each would need. For sizes 2,
// 3, 5 and 5 bytes present, the first two are chosen, although the third alone would fit too. A
// module of size 0 is not marked.
std::vector<bool> ModulesWithParameters(const std::vector<std::size_t>& counts, std::size_t available) {
    const std::size_t n = counts.size();
    std::vector<bool> has(n, false);
    std::size_t total = 0;
    for (const std::size_t c : counts)
        total += c;
    // More bytes than all modules need cannot be matched exactly; the test also keeps the table
    // below from growing beyond that total.
    if (available <= total) {
        // reach[i][v]: the modules from i on can hold exactly v bytes. The earliest modules are taken first
        // wherever the rest can still make up the remainder.
        std::vector<std::vector<bool>> reach(n + 1, std::vector<bool>(available + 1, false));
        // Behind the last module, 0 bytes is the one amount that can be made up.
        reach[n][0] = true;
        // Filled from the last module to the first, because row i is worked out from row i + 1.
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t v = 0; v <= available; ++v)
                reach[i][v] =
                    reach[i + 1][v] || (counts[i] > 0 && counts[i] <= v && reach[i + 1][v - counts[i]]);
        if (reach[0][available]) {
            std::size_t left = available;
            for (std::size_t i = 0; i < n; ++i)
                if (counts[i] > 0 && counts[i] <= left && reach[i + 1][left - counts[i]]) {
                    has[i] = true;
                    left -= counts[i];
                }
            return has;
        }
    }
    // No choice of modules makes up the bytes exactly (an image of another writer): each module takes its
    // bytes while there are enough left.
    std::size_t left = available;
    // Sizes 4, 4, 2 with 7 bytes: the first takes 4, the second does not fit into the 3 left, the
    // third takes 2, and 1 byte stays unassigned.
    for (std::size_t i = 0; i < n; ++i)
        if (counts[i] > 0 && counts[i] <= left) {
            has[i] = true;
            left -= counts[i];
        }
    return has;
}

} // namespace dpimage
