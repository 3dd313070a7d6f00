// The connection parameter library: connection records to and from the net file's sections.
#include "libs/s5net/include/Pesko.h"
#include "platform/export/export.h"

#include "libs/s5net/NetFile.h"
#include "platform/bytes/bytes.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// Converts between the fixed-layout binary records that C callers pass and the "key=value" lines
// of one net file section. A read fetches the section's lines through readInto, turns them into a
// cleared record with ethernetRecord, jobBlock and cardIndex, and copies that into the caller's
// buffer. A write goes the other way: the add...Keys helpers collect key/value pairs and writeKeys
// merges them into the section. Where a call names no file, netFile picks it, and the name set
// through S5SetzeNetDateiname is the one piece of state that calls share, guarded by a mutex.
#define PESKO_EXPORT SUITE_C_EXPORT

namespace {

using namespace s5net;
using platform::bytes::Bytes;
using platform::bytes::ByteSpan;
using platform::bytes::Reader;
using platform::bytes::Writer;

// The byte strings of the Ethernet record: key, offsets of length and data, and the field's capacity.
struct ByteField {
    const char* key;
    std::size_t lengthAt, dataAt, capacity;
};
constexpr ByteField kByteFields[] = {
    {"EthernetStation", PESKO_ETH_STATION_LENGTH, PESKO_ETH_STATION, 6},
    {"EthernetNSAP", PESKO_ETH_NSAP_LENGTH, PESKO_ETH_NSAP, 12},
    {"EthernetEigenerTSAP", PESKO_ETH_OWN_TSAP_LENGTH, PESKO_ETH_OWN_TSAP, 16},
    {"EthernetFremderTSAP", PESKO_ETH_REMOTE_TSAP_LENGTH, PESKO_ETH_REMOTE_TSAP, 16},
    {"EthernetStartParameter", PESKO_ETH_START_LENGTH, PESKO_ETH_START, 16},
};
// Equals the largest capacity in kByteFields. addEthernetKeys takes a stored length above it as
// invalid, so a longer field in the table means raising this too.
constexpr std::size_t kLongestByteString = 16;
// "ä" in the OEM code page of the net file.
constexpr const char* kPriorityKey = "EthernetPriorit\x84t";

// How a code is used depends on the table: line kinds are separate bits that ethernetRecord ORs
// together, while job types are plain numbers, so 3 there is a value of its own and not 1 and 2
// combined.
struct Word {
    const char* word;
    int code;
};
constexpr Word kLineKindWords[] = {
    {"Normal", 1}, {"Datagramm", 2}, {"Multicast", 4}, {"Broadcast", 8}, {"Passiv", 0x80}};
constexpr Word kPriorityWords[] = {{"Prio0", 1}, {"Prio1", 2}, {"Prio2", 4}, {"Prio3", 8}};
constexpr int kPriorityOther = 16; // "Prio4" and any other word
constexpr Word kJobTypeWords[] = {{"Send", 1},      {"Rec", 2},      {"FetchPass", 3},
                                  {"WritePass", 4}, {"WriteAkt", 5}, {"FetchAkt", 6}};

// A word of a value: the word over its whole length, then the end, a blank, "," or "=".
int wordCode(std::string_view value, std::span<const Word> words, int other) {
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    // The check on the character after the word keeps a prefix from matching: "Rec,x" gives 2, but
    // "Record" is no match for "Rec" and falls through to `other`. Since whole words are compared,
    // the order of a table does not matter.
    for (const auto& w : words) {
        std::string_view word = w.word;
        if (value.size() >= word.size() && sameName(value.substr(0, word.size()), word) &&
            (value.size() == word.size() || value[word.size()] == ' ' || value[word.size()] == ',' ||
             value[word.size()] == '='))
            return w.code;
    }
    return other;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An optional "-" and the digits up to the first other character, as a 16-bit number.
std::int16_t decimalValue(std::string_view v) {
    bool negative = !v.empty() && v.front() == '-';
    if (negative) v.remove_prefix(1);
    long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        // Reducing at each digit keeps n from overflowing however long the number is, and leaves
        // the low 16 bits: "70000" becomes 4464. The cast below then makes values from 32768 up
        // negative, so "40000" is read as -25536.
        n = (n * 10 + (c - '0')) % 0x10000;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(negative ? -n : n));
}

// Reads up to the first character that is no hex digit and keeps the low 16 bits; text without a
// leading digit gives 0. The multicast field stores just the low byte, so "1FF" ends up as 0xFF.
unsigned hexValue(std::string_view v) {
    unsigned n = 0;
    for (char c : v) {
        int d = hexDigit(c);
        if (d < 0) break;
        n = (n << 4 | static_cast<unsigned>(d)) & 0xFFFFu;
    }
    return n;
}

// Pairs of hexadecimal digits, blanks between them allowed; any other character gives no bytes.
Bytes hexBytes(std::string_view v) {
    Bytes out;
    for (std::size_t i = 0; i < v.size();) {
        if (v[i] == ' ' || v[i] == '\t') {
            ++i;
            continue;
        }
        int hi = hexDigit(v[i]);
        int lo = i + 1 < v.size() ? hexDigit(v[i + 1]) : -1;
        // All or nothing: one bad pair discards the bytes already gathered, so a damaged address
        // becomes an empty one rather than a shortened one. Blanks may stand between pairs but not
        // inside them: "08 00" gives two bytes, while "0 8" and "080" give none.
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        i += 2;
    }
    return out;
}

std::string hexText(ByteSpan b) {
    std::string s;
    char buf[3];
    for (auto x : b) {
        // Two digits with a leading zero, since hexBytes reads strictly in pairs: 8 must be
        // written as "08". The buffer holds just these two and the terminator.
        std::snprintf(buf, sizeof buf, "%02X", x);
        s += buf;
    }
    return s;
}

template <class F> void forEachKey(const std::vector<std::string>& lines, F&& f) {
    for (const auto& line : lines) {
        auto [key, value] = splitKeyLine(line);
        // splitKeyLine returns an empty key for a line without "=", so free lines and stray text
        // are skipped here.
        if (!key.empty()) f(key, value);
    }
}

// The Ethernet keys of a section into a cleared 76-byte record.
Bytes ethernetRecord(const std::vector<std::string>& lines) {
    // Starting from zeros means a key missing from the section leaves its field 0. Keys are stored
    // as their lines come, so when one appears twice the last line wins.
    Writer w(Bytes(PESKO_ETHERNET_RECORD_SIZE, 0));
    forEachKey(lines, [&](std::string_view key, std::string_view value) {
        for (const auto& f : kByteFields) {
            if (!keyMatches(key, f.key)) continue;
            Bytes b = hexBytes(value);
            // Surplus bytes are cut to the field: eight bytes for EthernetStation are stored as
            // length 6 and the first six.
            std::size_t n = std::min(b.size(), f.capacity);
            w.putU8(f.lengthAt, static_cast<std::uint8_t>(n));
            // Runs over the whole capacity, not just n, so a shorter value from a later line of
            // the same key leaves no bytes of the earlier one behind.
            for (std::size_t i = 0; i < f.capacity; ++i)
                w.putU8(f.dataAt + i, i < n ? b[i] : 0);
        }
        if (keyMatches(key, "EthernetLeitungsart")) {
            int flags = 0;
            // Splits at commas and ORs the codes: "Normal,Passiv" gives 1 | 0x80 = 0x81. Without a
            // further comma the minimum yields the value's size, so start moves past it and the
            // loop ends. Unknown words add 0, which is how the "Aktiv" written by lineKindText
            // reads back as plain 1.
            for (std::size_t start = 0; start <= value.size();) {
                std::size_t comma = std::min(value.find(',', start), value.size());
                flags |= wordCode(value.substr(start, comma - start), kLineKindWords, 0);
                start = comma + 1;
            }
            w.putU8(PESKO_ETH_LINE_KIND, static_cast<std::uint8_t>(flags));
        }
        if (keyMatches(key, kPriorityKey))
            w.putU8(PESKO_ETH_PRIORITY,
                    static_cast<std::uint8_t>(wordCode(value, kPriorityWords, kPriorityOther)));
        if (keyMatches(key, "EthernetMulticastkreis"))
            w.putU8(PESKO_ETH_MULTICAST, static_cast<std::uint8_t>(hexValue(value)));
    });
    return w.take();
}

// The job keys of a section into a job block; a missing key is 0.
Bytes jobBlock(const std::vector<std::string>& lines) {
    Writer w(Bytes(PESKO_JOB_BLOCK_SIZE, 0));
    forEachKey(lines, [&](std::string_view key, std::string_view value) {
        if (keyMatches(key, "Auftragsnummer")) w.putLe16(PESKO_JOB_NUMBER, decimalValue(value));
        if (keyMatches(key, "AuftragsKachelOffset")) w.putLe16(PESKO_JOB_TILE_OFFSET, decimalValue(value));
        if (keyMatches(key, "Auftragsart"))
            w.putLe16(PESKO_JOB_TYPE, static_cast<std::uint16_t>(wordCode(value, kJobTypeWords, 0)));
        // Only the first letter counts: "Nein" gives 0, anything else gives 1, even an empty
        // value. A section without the key keeps the 0 of the cleared block.
        if (keyMatches(key, "VerbindungBenutzt"))
            w.putLe16(PESKO_JOB_USED, !value.empty() && (value[0] == 'N' || value[0] == 'n') ? 0 : 1);
    });
    return w.take();
}

// The file counts cards from 1 and the records from 0, so "EthernetKarte=2" gives 1. A section
// without the key counts as card 1, index 0.
std::int16_t cardIndex(const std::vector<std::string>& lines) {
    std::int16_t card = 1;
    forEachKey(lines, [&](std::string_view key, std::string_view value) {
        if (keyMatches(key, "EthernetKarte")) card = decimalValue(value);
    });
    return static_cast<std::int16_t>(card - 1);
}

// Only the low four bits choose the word, and bit 0x80 matters for kind 1 alone. Any other
// pattern, 0 and combined kinds included, is written as "Broadcast".
std::string lineKindText(std::uint8_t flags) {
    switch (flags & 0x0F) {
    case 1:
        return flags & 0x80 ? "Normal,Passiv" : "Normal,Aktiv";
    case 2:
        return "Datagramm";
    case 4:
        return "Multicast";
    default:
        return "Broadcast";
    }
}

std::string priorityText(std::uint8_t flags) {
    switch (flags) {
    case 1:
        return "Prio0";
    case 2:
        return "Prio1";
    case 4:
        return "Prio2";
    case 16:
        return "Prio4";
    // Covers 8, the code of "Prio3", and also any value without a word of its own, such as the 0
    // of a record read from a section lacking the key.
    default:
        return "Prio3";
    }
}

void addEthernetKeys(ByteSpan record, std::vector<KeyValue>& keys) {
    Reader r(record);
    for (const auto& f : kByteFields) {
        r.seek(f.lengthAt);
        std::size_t n = r.u8();
        r.seek(f.dataAt);
        // The text for an invalid length is read back as no bytes: hexBytes accepts "Fa" as a
        // pair, then fails at "l" and drops everything, so the field returns with length 0.
        keys.emplace_back(f.key, n > kLongestByteString ? "Falsche Adresse" : hexText(r.take(n)));
    }
    keys.emplace_back("EthernetLeitungsart", lineKindText(record[PESKO_ETH_LINE_KIND]));
    keys.emplace_back(kPriorityKey, priorityText(record[PESKO_ETH_PRIORITY]));
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", record[PESKO_ETH_MULTICAST]);
    keys.emplace_back("EthernetMulticastkreis", buf);
}

void addJobKeys(ByteSpan block, std::vector<KeyValue>& keys) {
    Reader r(block);
    // Taken in sequence from the start of the block, so this order must match the offsets jobBlock
    // writes to. Declarators are evaluated left to right, which makes the four reads on one line
    // well ordered.
    std::int16_t number = r.le16s(), tileOffset = r.le16s(), type = r.le16s(), used = r.le16s();
    keys.emplace_back("Auftragsnummer", std::to_string(number));
    keys.emplace_back("AuftragsKachelOffset", std::to_string(tileOffset));
    // Stays empty for a type not in the table; the key is still written, replacing an older value,
    // and an empty word reads back as type 0.
    std::string typeWord;
    for (const auto& w : kJobTypeWords)
        if (w.code == type) typeWord = w.word;
    keys.emplace_back("Auftragsart", typeWord);
    keys.emplace_back("VerbindungBenutzt", used ? "Ja" : "Nein");
}

void addLineKeys(int card, std::vector<KeyValue>& keys) {
    keys.emplace_back("EthernetKarte", std::to_string(card));
    keys.emplace_back("Leitungstyp", "Ethernet");
}

std::mutex gNameMutex;
std::string gNetFileName; // guarded by gNameMutex: the name given to S5SetzeNetDateiname

std::filesystem::path libraryDir() {
    // Its own address identifies the module this code is linked into, which need not be the
    // program's executable. The executable's folder serves only when that lookup yields nothing.
    auto dir = platform::dynlib::folderOf(reinterpret_cast<const void*>(&libraryDir));
    return dir.empty() ? platform::fs::executableDir() : dir;
}

// Order of choice: the name set by the caller, then the environment variable CONNETFILE, then
// NET.NET resolved against the library's folder. An empty name or variable counts as not set.
std::filesystem::path netFile() {
    {
        std::lock_guard lock(gNameMutex);
        // The returned path is built before the guard is released, so a concurrent
        // S5SetzeNetDateiname cannot change the string while it is copied.
        if (!gNetFileName.empty()) return gNetFileName;
    }
    if (const char* env = std::getenv("CONNETFILE"); env && *env) return env;
    return platform::fs::resolve(libraryDir(), "NET.NET");
}

std::filesystem::path fileOr(const char* fileName) {
    return fileName && *fileName ? std::filesystem::path(fileName) : netFile();
}

std::string recordName(const unsigned char* record) {
    Reader r(ByteSpan(record, PESKO_CONNECTION_RECORD_SIZE));
    return sectionName(r.fixedString(PESKO_CONN_NAME_SIZE));
}

// The C interface carries no sizes, so the caller must provide room for the whole record or block.
void copyInto(unsigned char* out, const Bytes& b) {
    std::memcpy(out, b.data(), b.size());
}

// Entry points never let an exception out: running out of memory is a status like any other.
template <class F> std::uint16_t guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        // Catches every exception, not just a failed allocation, so any of them appears to the
        // caller as 1003.
        return kNoMemory;
    }
}

// Reads the section and hands its lines to fill; a section that is there but empty still fills (cleared
// fields) and reports 1002.
template <class Fill>
std::uint16_t readInto(const std::filesystem::path& file, const std::string& name, Fill&& fill) {
    return guarded([&]() -> std::uint16_t {
        std::vector<std::string> lines;
        std::uint16_t status = readSection(file, name, lines);
        // With either status fill is not called, so the caller's record stays as it was.
        if (status == kNoSection || status == kCannotOpen) return status;
        fill(lines);
        return status;
    });
}

// The record is both input and output: its name field selects the section, and only the Ethernet
// and job parts are overwritten. The card field is touched only with withCard.
std::uint16_t readConnection(unsigned char* record, bool withCard) {
    if (!record) return kNoMemory;
    return readInto(netFile(), recordName(record), [&](const std::vector<std::string>& lines) {
        copyInto(record + PESKO_CONN_ETHERNET, ethernetRecord(lines));
        copyInto(record + PESKO_CONN_JOB, jobBlock(lines));
        if (withCard) {
            Writer w;
            w.le16(static_cast<std::uint16_t>(cardIndex(lines)));
            copyInto(record + PESKO_CONN_CARD, w.bytes());
        }
    });
}

std::uint16_t writeConnection(const unsigned char* record, bool withCard) {
    if (!record) return kNoMemory;
    return guarded([&] {
        ByteSpan r(record, PESKO_CONNECTION_RECORD_SIZE);
        std::vector<KeyValue> keys;
        addLineKeys(
            withCard ? static_cast<std::int16_t>(*platform::bytes::le16At(r, PESKO_CONN_CARD)) + 1 : 2, keys);
        addEthernetKeys(r.subspan(PESKO_CONN_ETHERNET, PESKO_ETHERNET_RECORD_SIZE), keys);
        addJobKeys(r.subspan(PESKO_CONN_JOB, PESKO_JOB_BLOCK_SIZE), keys);
        return writeKeys(netFile(), recordName(record), keys);
    });
}

std::uint16_t readJob(const char* fileName, const char* connectionName, unsigned char* block) {
    if (!connectionName || !block) return kNoMemory;
    return readInto(fileOr(fileName), sectionName(connectionName),
                    [&](const std::vector<std::string>& lines) { copyInto(block, jobBlock(lines)); });
}

std::uint16_t writeJob(const char* fileName, const char* connectionName, const unsigned char* block) {
    if (!connectionName || !block) return kNoMemory;
    return guarded([&] {
        std::vector<KeyValue> keys;
        addJobKeys(ByteSpan(block, PESKO_JOB_BLOCK_SIZE), keys);
        return writeKeys(fileOr(fileName), sectionName(connectionName), keys);
    });
}

} // namespace

PESKO_EXPORT uint16_t S5SetzeNetDateiname(const char* fileName) {
    return guarded([&] {
        std::lock_guard lock(gNameMutex);
        // A null or empty name clears the setting, so netFile goes back to the environment
        // variable or the default. It applies to later calls from all threads.
        gNetFileName = fileName ? fileName : "";
        return kDone;
    });
}

PESKO_EXPORT uint16_t S5HoleVerbindungsparameter(unsigned char* record) {
    return readConnection(record, false);
}
PESKO_EXPORT uint16_t S5HoleVerbindungsparamsKarte(unsigned char* record) {
    return readConnection(record, true);
}
PESKO_EXPORT uint16_t S5SchreibeVerbindungsparameter(const unsigned char* record) {
    return writeConnection(record, false);
}
PESKO_EXPORT uint16_t S5SchreibeVerbindungKarte(const unsigned char* record) {
    return writeConnection(record, true);
}

PESKO_EXPORT uint16_t S5EntferneVerbindung(const char* connectionName) {
    if (!connectionName) return kNoMemory;
    // A missing section, or a missing net file, also reports 0, as there is nothing to remove.
    return guarded([&] { return removeSection(netFile(), sectionName(connectionName)); });
}

PESKO_EXPORT uint16_t H1LeseParameter(const char* fileName, const char* connectionName,
                                      unsigned char* h1Record) {
    if (!connectionName || !h1Record) return kNoMemory;
    return readInto(
        fileOr(fileName), sectionName(connectionName), [&](const std::vector<std::string>& lines) {
            copyInto(h1Record, ethernetRecord(lines));
            std::uint32_t word =
                *platform::bytes::le32At(ByteSpan(h1Record, PESKO_H1_RECORD_SIZE), PESKO_H1_CARD_WORD);
            // The card index takes the upper 16 bits while the lower half keeps its content: index
            // 1 adds 0x00010000. The inner cast to 16 bits unsigned stops a negative index from
            // spreading its sign.
            word |= static_cast<std::uint32_t>(static_cast<std::uint16_t>(cardIndex(lines))) << 16;
            Writer w;
            w.le32(word);
            copyInto(h1Record + PESKO_H1_CARD_WORD, w.bytes());
        });
}

PESKO_EXPORT uint16_t H1SchreibeParameter(const char* fileName, const char* connectionName,
                                          const unsigned char* h1Record) {
    if (!connectionName || !h1Record) return kNoMemory;
    return guarded([&] {
        ByteSpan r(h1Record, PESKO_H1_RECORD_SIZE);
        std::vector<KeyValue> keys;
        // Sets only the line and Ethernet keys; job keys already in the section keep their values,
        // since writeKeys changes just the keys it is given.
        addLineKeys(static_cast<int>(*platform::bytes::le32At(r, PESKO_H1_CARD_WORD) >> 16) + 1, keys);
        addEthernetKeys(r.first(PESKO_ETHERNET_RECORD_SIZE), keys);
        return writeKeys(fileOr(fileName), sectionName(connectionName), keys);
    });
}

PESKO_EXPORT uint16_t S5LeseParameter(const char* fileName, const char* connectionName,
                                      unsigned char* jobBlock) {
    return readJob(fileName, connectionName, jobBlock);
}
// The same operation as S5LeseParameter under a second exported name; both go through readJob so
// that they cannot drift apart.
PESKO_EXPORT uint16_t LeseS5Anschaltung(const char* fileName, const char* connectionName,
                                        unsigned char* jobBlock) {
    return readJob(fileName, connectionName, jobBlock);
}
PESKO_EXPORT uint16_t S5SchreibeParameter(const char* fileName, const char* connectionName,
                                          const unsigned char* jobBlock) {
    return writeJob(fileName, connectionName, jobBlock);
}
PESKO_EXPORT uint16_t SchreibeS5Anschaltung(const char* fileName, const char* connectionName,
                                            const unsigned char* jobBlock) {
    return writeJob(fileName, connectionName, jobBlock);
}

PESKO_EXPORT uint16_t S5ListeNetVerbindungen(const char* fileName, int32_t bufferSize,
                                             unsigned char* buffer) {
    // Must come before the cast below, which would turn a negative size into a huge one. The call
    // then reports 0 without opening the file or writing anything.
    if (!buffer || bufferSize <= 0) return kDone;
    return guarded([&] {
        // Connections that do not fit are left out and the status is still 0. An entry is added
        // only while more than 34 bytes remain, so a buffer of 34 bytes or fewer gets just the
        // closing zero.
        return listConnections(fileOr(fileName),
                               std::span<std::uint8_t>(buffer, static_cast<std::size_t>(bufferSize)));
    });
}

PESKO_EXPORT uint16_t S5ListeVerbindungen(int32_t bufferSize, unsigned char* buffer) {
    return S5ListeNetVerbindungen(nullptr, bufferSize, buffer);
}
