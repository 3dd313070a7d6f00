#include "platform/table/table.h"

#include "platform/fs/fs.h"
#include "platform/fs/names.h"
#include "platform/table/codepage.h"
#include "platform/table/transaction.h"
#include "platform/table/txnlog.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::table {

namespace fs = std::filesystem;

namespace {

// --- the encoding of one value in a record -----------------------------------------------------------
// Integers are big-endian with the sign bit flipped, so that all zero bytes mean null and 0 is
// 0x80000000; floating-point numbers flip the sign bit when positive and every bit when negative.

bool allZero(const std::uint8_t* p, int n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

std::uint64_t readBe(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

void writeBe(std::uint8_t* p, int n, std::uint64_t v) {
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        p[i] = static_cast<std::uint8_t>(v & 0xFF);
}

std::int64_t decodeInt(const std::uint8_t* p, int n) {
    const std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
    const std::uint64_t raw = readBe(p, n) ^ sign;
    return raw & sign ? static_cast<std::int64_t>(raw | ~((sign << 1) - 1)) : static_cast<std::int64_t>(raw);
}

void encodeInt(std::uint8_t* p, int n, std::int64_t v) {
    const std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
    const std::uint64_t mask = n == 8 ? ~std::uint64_t{0} : (sign << 1) - 1;
    writeBe(p, n, (static_cast<std::uint64_t>(v) & mask) ^ sign);
}

double decodeDouble(const std::uint8_t* p) {
    std::uint64_t bits = readBe(p, 8);
    const std::uint64_t sign = std::uint64_t{1} << 63;
    bits = bits & sign ? bits ^ sign : ~bits;
    return std::bit_cast<double>(bits);
}

void encodeDouble(std::uint8_t* p, double d) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    const std::uint64_t sign = std::uint64_t{1} << 63;
    bits = bits & sign ? ~bits : bits | sign;
    writeBe(p, 8, bits);
}

std::string trimBlanks(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

[[noreturn]] void convertError(std::string_view text, const std::string& what) {
    throw TableError(ErrorKind::Convert, "'" + std::string(text) + "' is not a valid " + what);
}

std::int64_t parseInteger(std::string_view text, std::int64_t lo, std::int64_t hi) {
    std::string t = trimBlanks(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < lo || v > hi)
        convertError(text, "integer value");
    return v;
}

double parseFloat(std::string_view text) {
    std::string t = trimBlanks(text);
    std::replace(t.begin(), t.end(), ',', '.');
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        convertError(text, "floating point value");
    return v;
}

bool parseBoolean(std::string_view text) {
    const std::string t = platform::fs::toLowerAscii(trimBlanks(text));
    for (const char* s : {"true", "t", "yes", "y", "1", "ja", "j"})
        if (t == s) return true;
    for (const char* s : {"false", "f", "no", "n", "0", "nein"})
        if (t == s) return false;
    convertError(text, "boolean value");
}

std::string formatFloat(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Days since 1 January of the year 1 (day 1) to a civil date.
void civilFromDays(std::int64_t days, int& y, int& m, int& d) {
    std::int64_t z = days - 1 - 719162 + 719468; // shift to 1970-01-01, then to 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Years before the year 1 are counted back from it without a year 0 (the year before 1 is -1).
std::string dateText(std::int64_t days) {
    int y, m, d;
    civilFromDays(days, y, m, d);
    char buf[40];
    if (y > 0)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.-%04d", d, m, 1 - y);
    return buf;
}

constexpr double kMsPerDay = 86400000.0;
// Timestamps hold milliseconds since the start of day 0; beyond this they are no calendar date.
constexpr double kMaxTimestampMs = 1e17;

std::string timeText(std::int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(ms / 3600000 % 24),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
    return buf;
}

// A BCD value: the first byte holds the sign (bit 7 set: positive) and the number of decimals, then 32
// digits as nibbles; a negative value stores every nibble complemented.
std::string bcdText(const std::uint8_t* p) {
    const bool positive = p[0] & 0x80;
    const int decimals = std::min(p[0] & 0x3F, 32);
    std::string digits;
    for (int i = 0; i < 32; ++i) {
        int nib = (p[1 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
        if (!positive) nib = 15 - nib;
        digits.push_back(static_cast<char>('0' + std::min(nib, 9)));
    }
    std::string whole = digits.substr(0, 32 - decimals);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    std::string frac = digits.substr(32 - decimals);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    return (positive ? "" : "-") + whole + (frac.empty() ? "" : "," + frac);
}

struct Cell {
    const FieldDef& f;
    std::uint8_t* p;       // the field's bytes in the record
    int n;                 // their number
    const CodePage* codec; // the table's code page
};

std::string decodeText(const Cell& c, std::string_view bytes) {
    return c.codec->decode(bytes);
}

std::string encodeText(const Cell& c, std::string_view text) {
    std::string bad;
    auto out = c.codec->encode(text, &bad);
    if (!out)
        throw TableError(ErrorKind::Convert, "Field '" + c.f.name + "' cannot hold the character '" + bad +
                                                 "' (code page " + std::to_string(c.codec->number()) + ")");
    return std::move(*out);
}

bool cellIsNull(const Cell& c, const BlobValue& blob) {
    if (isBlobType(c.f.type)) return blob.null;
    switch (c.f.type) {
    case FieldType::Alpha:
        return c.p[0] == 0; // the engine ends the text at the first zero byte: none is left
    case FieldType::Bcd:
        // The engine's null: the sign and decimals byte is zero, whatever the digits hold; or a negative
        // sign with every digit nibble 0, which no negative number has (its nibbles are complemented), and
        // which the engine writes for a null field with decimals.
        return c.p[0] == 0 || (!(c.p[0] & 0x80) && allZero(c.p + 1, c.n - 1));
    case FieldType::Timestamp: {
        if (allZero(c.p, c.n)) return true;
        const double ms = decodeDouble(c.p);
        return !std::isfinite(ms) || std::fabs(ms) > kMaxTimestampMs;
    }
    default:
        return allZero(c.p, c.n);
    }
}

std::string cellText(const Cell& c, const BlobValue& blob) {
    if (cellIsNull(c, blob)) return {};
    switch (c.f.type) {
    case FieldType::Alpha: {
        const auto end = std::find(c.p, c.p + c.n, 0);
        return decodeText(c, std::string(c.p, end));
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return std::to_string(decodeInt(c.p, c.n));
    case FieldType::Logical:
        return c.p[0] & 1 ? "True" : "False";
    case FieldType::Number:
    case FieldType::Currency:
        return formatFloat(decodeDouble(c.p));
    case FieldType::Date:
        return dateText(decodeInt(c.p, 4));
    case FieldType::Time:
        return timeText(decodeInt(c.p, 4));
    case FieldType::Timestamp: {
        const double ms = std::floor(decodeDouble(c.p));
        const double days = std::floor(ms / kMsPerDay);
        const auto total = static_cast<std::int64_t>(ms - days * kMsPerDay);
        return dateText(static_cast<std::int64_t>(days)) + " " + timeText(total);
    }
    case FieldType::Bcd:
        return bcdText(c.p);
    case FieldType::Bytes: {
        std::string s(c.p, c.p + c.n);
        while (!s.empty() && s.back() == 0)
            s.pop_back();
        return decodeText(c, s);
    }
    default:
        return decodeText(c, std::string(blob.data.begin(), blob.data.end()));
    }
}

void setBlob(BlobValue& blob, Bytes data) {
    const bool null = data.empty();
    if (null == blob.null && data == blob.data) return; // unchanged: keeps its place in the blob file
    blob.data = std::move(data);
    blob.null = null;
    blob.location = 0;
    ++blob.modNr;
}

void setCellText(const Cell& c, BlobValue& blob, std::string_view text) {
    if (isBlobType(c.f.type)) {
        const std::string cp = encodeText(c, text);
        setBlob(blob, Bytes(cp.begin(), cp.end()));
        return;
    }
    if (text.empty() || (c.f.type != FieldType::Alpha && trimBlanks(text).empty())) {
        std::fill(c.p, c.p + c.n, 0);
        return;
    }
    switch (c.f.type) {
    case FieldType::Alpha:
    case FieldType::Bytes: {
        const std::string cp = encodeText(c, text);
        std::fill(c.p, c.p + c.n, 0);
        std::copy_n(cp.begin(), std::min<std::size_t>(cp.size(), static_cast<std::size_t>(c.n)), c.p);
        return;
    }
    case FieldType::Short:
        encodeInt(c.p, 2, parseInteger(text, -32767, 32767));
        return;
    case FieldType::Long:
    case FieldType::AutoInc:
        encodeInt(c.p, 4, parseInteger(text, -2147483647, 2147483647));
        return;
    case FieldType::Logical:
        c.p[0] = parseBoolean(text) ? 0x81 : 0x80;
        return;
    case FieldType::Number:
    case FieldType::Currency:
        encodeDouble(c.p, parseFloat(text));
        return;
    default:
        throw TableError(ErrorKind::Convert, "Field " + c.f.name + " cannot be set from a text");
    }
}

std::int32_t cellInteger(const Cell& c, const BlobValue& blob) {
    if (cellIsNull(c, blob)) return 0;
    switch (c.f.type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
        return static_cast<std::int32_t>(decodeInt(c.p, c.n));
    case FieldType::Logical:
        return c.p[0] & 1;
    case FieldType::Number:
    case FieldType::Currency: {
        const double d = std::round(decodeDouble(c.p));
        if (!(d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max()))
            convertError(formatFloat(d), "integer value");
        return static_cast<std::int32_t>(d);
    }
    default:
        return static_cast<std::int32_t>(parseInteger(cellText(c, blob), INT32_MIN, INT32_MAX));
    }
}

void setCellInteger(const Cell& c, BlobValue& blob, std::int32_t v) {
    switch (c.f.type) {
    case FieldType::Short:
        if (v < -32767 || v > 32767) convertError(std::to_string(v), "short integer value");
        encodeInt(c.p, 2, v);
        return;
    case FieldType::Long:
    case FieldType::AutoInc:
        encodeInt(c.p, 4, v);
        return;
    case FieldType::Logical:
        c.p[0] = v ? 0x81 : 0x80;
        return;
    case FieldType::Number:
    case FieldType::Currency:
        encodeDouble(c.p, v);
        return;
    default:
        setCellText(c, blob, std::to_string(v));
    }
}

bool cellBoolean(const Cell& c, const BlobValue& blob) {
    if (cellIsNull(c, blob)) return false;
    if (c.f.type == FieldType::Logical) return c.p[0] & 1;
    if (c.f.type == FieldType::Alpha) return parseBoolean(cellText(c, blob));
    return cellInteger(c, blob) != 0;
}

void setCellBoolean(const Cell& c, BlobValue& blob, bool v) {
    if (c.f.type == FieldType::Logical) {
        c.p[0] = v ? 0x81 : 0x80;
        return;
    }
    if (c.f.type == FieldType::Alpha) {
        setCellText(c, blob, v ? "True" : "False");
        return;
    }
    setCellInteger(c, blob, v ? 1 : 0);
}

double cellFloat(const Cell& c, const BlobValue& blob) {
    if (cellIsNull(c, blob)) return 0;
    if (c.f.type == FieldType::Number || c.f.type == FieldType::Currency || c.f.type == FieldType::Timestamp)
        return decodeDouble(c.p);
    if (c.f.type == FieldType::Alpha) return parseFloat(cellText(c, blob));
    return cellInteger(c, blob);
}

void setCellFloat(const Cell& c, BlobValue& blob, double v) {
    if (c.f.type == FieldType::Number || c.f.type == FieldType::Currency) {
        encodeDouble(c.p, v);
        return;
    }
    if (c.f.type == FieldType::Alpha) {
        setCellText(c, blob, formatFloat(v));
        return;
    }
    const double r = std::round(v);
    if (!(r >= INT32_MIN && r <= INT32_MAX)) convertError(formatFloat(v), "integer value");
    setCellInteger(c, blob, static_cast<std::int32_t>(r));
}

Bytes cellBytes(const Cell& c, const BlobValue& blob) {
    if (isBlobType(c.f.type)) return blob.data;
    if (c.f.type == FieldType::Alpha) return Bytes(c.p, std::find(c.p, c.p + c.n, 0));
    return Bytes(c.p, c.p + c.n);
}

void setCellBytes(const Cell& c, BlobValue& blob, ByteSpan b) {
    if (isBlobType(c.f.type)) {
        setBlob(blob, Bytes(b.begin(), b.end()));
        return;
    }
    if (c.f.type != FieldType::Alpha && c.f.type != FieldType::Bytes)
        throw TableError(ErrorKind::Convert, "Field " + c.f.name + " cannot be set from bytes");
    std::fill(c.p, c.p + c.n, 0);
    std::copy_n(b.begin(), std::min<std::size_t>(b.size(), static_cast<std::size_t>(c.n)), c.p);
}

// The part of the header that holds the counters a post changes.
std::size_t fixedHeaderSize(const TableImage& image) {
    return std::min<std::size_t>(image.header.size(), 0x58);
}

bool hasBlobFields(const std::vector<FieldDef>& fields) {
    return std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return isBlobType(f.type); });
}

std::string_view asText(const Bytes& b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// Field k holds the same value in both rows (a blob field: the same content, wherever it lies).
bool sameValue(const std::vector<FieldDef>& fields, const std::vector<int>& offsets, const Row& a,
               const Row& b, std::size_t k) {
    if (isBlobType(fields[k].type))
        return a.blobs[k].null == b.blobs[k].null && a.blobs[k].data == b.blobs[k].data;
    const auto from = static_cast<std::ptrdiff_t>(offsets[k]);
    const auto to = from + physicalSize(fields[k]);
    return std::equal(a.record.begin() + from, a.record.begin() + to, b.record.begin() + from);
}

bool sameRow(const std::vector<FieldDef>& fields, const std::vector<int>& offsets, const Row& a,
             const Row& b) {
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (!sameValue(fields, offsets, a, b, k)) return false;
    return true;
}

const Row& nullRow(const std::vector<FieldDef>& fields) {
    thread_local Row row;
    thread_local std::vector<FieldDef> of;
    if (!(of.size() == fields.size() && std::equal(of.begin(), of.end(), fields.begin()))) {
        row = emptyRow(fields);
        of = fields;
    }
    return row;
}

} // namespace

// --- Field ---------------------------------------------------------------------------------------------

#define SUITE_READ_CELL                                                                                      \
    const Row& row = table_->currentRow();                                                                   \
    const FieldDef& f = table_->image_.fields[index_];                                                       \
    Cell c{f, const_cast<std::uint8_t*>(row.record.data()) + table_->offsets_[index_], physicalSize(f),      \
           table_->image_.codec};                                                                            \
    const BlobValue& blob = row.blobs[index_]

#define SUITE_WRITE_CELL                                                                                     \
    Row& row = table_->bufferForWrite(index_);                                                               \
    const FieldDef& f = table_->image_.fields[index_];                                                       \
    Cell c{f, row.record.data() + table_->offsets_[index_], physicalSize(f), table_->image_.codec};          \
    BlobValue& blob = row.blobs[index_]

const std::string& Field::name() const {
    return table_->image_.fields[index_].name;
}
FieldType Field::type() const {
    return table_->image_.fields[index_].type;
}
int Field::size() const {
    return table_->image_.fields[index_].size;
}
bool Field::isNull() const {
    SUITE_READ_CELL;
    return cellIsNull(c, blob);
}
void Field::clear() {
    SUITE_WRITE_CELL;
    if (isBlobType(f.type))
        setBlob(blob, {});
    else
        std::fill(c.p, c.p + c.n, 0);
}
std::string Field::asString() const {
    SUITE_READ_CELL;
    return cellText(c, blob);
}
void Field::setAsString(std::string_view text) {
    SUITE_WRITE_CELL;
    setCellText(c, blob, text);
}
std::int32_t Field::asInteger() const {
    SUITE_READ_CELL;
    return cellInteger(c, blob);
}
void Field::setAsInteger(std::int32_t v) {
    SUITE_WRITE_CELL;
    setCellInteger(c, blob, v);
}
bool Field::asBoolean() const {
    SUITE_READ_CELL;
    return cellBoolean(c, blob);
}
void Field::setAsBoolean(bool v) {
    SUITE_WRITE_CELL;
    setCellBoolean(c, blob, v);
}
double Field::asFloat() const {
    SUITE_READ_CELL;
    return cellFloat(c, blob);
}
void Field::setAsFloat(double v) {
    SUITE_WRITE_CELL;
    setCellFloat(c, blob, v);
}
Bytes Field::asBytes() const {
    SUITE_READ_CELL;
    return cellBytes(c, blob);
}
void Field::setAsBytes(ByteSpan b) {
    SUITE_WRITE_CELL;
    setCellBytes(c, blob, b);
}

#undef SUITE_READ_CELL
#undef SUITE_WRITE_CELL

// --- files -------------------------------------------------------------------------------------------

namespace {

// An open file descriptor, closed with its owner.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool writeAllAt(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    std::uint64_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
}

void syncDirOf(const fs::path& p) {
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
}

TableError notAFile(const fs::path& p) {
    return TableError(ErrorKind::NotAFile, p.string() + " is no file that can be read", p.string());
}

// Opens a file of a table where it is a regular file; a folder, a device or a pipe (whose open or read may
// block, or never end) and a link that leads nowhere throw TableError NotAFile. Else -1 and errno where the
// open fails.
int openRegular(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const int e = errno;
    if (fd < 0 && (e == EISDIR || e == ELOOP || e == ENXIO || (e == ENOENT && ::lstat(p.c_str(), &st) == 0)))
        throw notAFile(p);
    if (fd < 0) {
        errno = e;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notAFile(p);
    }
    return fd;
}

// Something lies at the name: a file of any kind, a link that leads nowhere too.
bool taken(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A name that a table's file is to take (made anew or replaced) holds a plain file, a link to one, or
// nothing; a folder, a FIFO, a device or a link that leads nowhere there is the user's and stays as it is:
// TableError NotAFile.
void requirePlainOrNothing(const fs::path& p) {
    struct stat st {};
    if (!taken(p)) return;
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw notAFile(p);
}

// The whole of a table's file (its `.mb`, its journal); nullopt, with errno, where it cannot be read.
std::optional<std::string> readRegular(const fs::path& p) {
    Fd fd(openRegular(p, O_RDONLY));
    std::string out;
    if (fd.fd < 0 || !readAll(fd.fd, out)) return std::nullopt;
    return out;
}

// Opens the `.db` file and locks it (shared for reading, exclusive for writing). A writer that replaces
// the whole file renames a new one over it, so after the lock is held the name must still lead to the
// locked file; otherwise the new file is locked instead. Throws TableError Denied when the system refuses
// the file, NotAFile where it is none, Locked when another program holds it longer than lockWait() allows,
// else Io.
int openLocked(const fs::path& p, bool write) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        Fd fd(openRegular(p, write ? O_RDWR : O_RDONLY));
        if (fd.fd < 0) {
            const bool denied = errno == EACCES || errno == EPERM;
            throw TableError(denied ? ErrorKind::Denied : ErrorKind::Io,
                             "Cannot " + std::string(write ? "write " : "read ") + p.string() +
                                 (denied ? ": permission denied" : ""),
                             p.string());
        }
        struct stat a {
        }, b{};
        if (detail::lockOrGiveUp(fd.fd, write, p) && ::fstat(fd.fd, &a) == 0 && ::stat(p.c_str(), &b) == 0 &&
            a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            const int out = fd.fd;
            fd.fd = -1;
            return out;
        }
    }
    throw TableError(ErrorKind::Io, "Cannot read " + p.string() + ": it is replaced again and again",
                     p.string());
}

// --- the rollback journal -----------------------------------------------------------------------------
// Before a post overwrites blocks of the `.db` file, their old bytes go into a journal beside it, made
// durable first. The journal also holds the file's old length and its header before and after the post.
// Once the `.db` is durable the journal is removed; a journal still there on the next open means the
// post did not finish, and its old bytes are written back. A journal whose header matches neither
// state of the file belongs to some other table and is only removed.

constexpr char kJournalMagic[8] = {'P', 'X', 'J', 'R', 'N', 'L', '0', '1'};

struct JournalEntry {
    std::uint64_t offset = 0;
    Bytes bytes;
};

struct Journal {
    std::uint64_t oldSize = 0;
    Bytes oldHeader, newHeader;
    std::vector<JournalEntry> entries;
};

std::uint64_t fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

Bytes encodeJournal(const Journal& j) {
    platform::bytes::Writer w;
    w.raw(std::string_view(kJournalMagic, 8)).le64(j.oldSize);
    w.le32(static_cast<std::uint32_t>(j.oldHeader.size())).raw(j.oldHeader);
    w.le32(static_cast<std::uint32_t>(j.newHeader.size())).raw(j.newHeader);
    w.le32(static_cast<std::uint32_t>(j.entries.size()));
    for (const auto& e : j.entries)
        w.le64(e.offset).le32(static_cast<std::uint32_t>(e.bytes.size())).raw(e.bytes);
    const std::uint64_t sum = fnv1a(w.bytes().data(), w.bytes().size());
    w.le64(sum);
    return w.take();
}

std::optional<Journal> decodeJournal(const std::string& text) {
    const ByteSpan b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (b.size() < 8 + 8 + 8 || std::memcmp(b.data(), kJournalMagic, 8) != 0) return std::nullopt;
    platform::bytes::Reader tail(b, b.size() - 8);
    const std::uint64_t sum = tail.le64();
    if (fnv1a(b.data(), b.size() - 8) != sum) return std::nullopt;
    platform::bytes::Reader r(b.first(b.size() - 8), 8);
    Journal j;
    j.oldSize = r.le64();
    auto bytes = [&](std::size_t n) {
        Bytes out;
        const ByteSpan s = r.take(n);
        if (r.ok()) out.assign(s.begin(), s.end());
        return out;
    };
    j.oldHeader = bytes(r.le32());
    j.newHeader = bytes(r.le32());
    const std::uint32_t n = r.le32();
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
        JournalEntry e;
        e.offset = r.le64();
        e.bytes = bytes(r.le32());
        j.entries.push_back(std::move(e));
    }
    if (!r.ok()) return std::nullopt;
    return j;
}

// The bytes of the file at the pieces' places as they are now (within its size), for a transaction to keep
// before they are overwritten; `cut` adds what a truncation to that size would take off.
std::vector<detail::Piece> currentBytes(int fd, const std::vector<detail::Piece>& places, std::uint64_t size,
                                        std::optional<std::uint64_t> cut = std::nullopt) {
    std::vector<detail::Piece> out;
    auto take = [&](std::uint64_t offset, std::uint64_t length) {
        if (offset >= size) return;
        detail::Piece p;
        p.offset = offset;
        p.bytes.resize(static_cast<std::size_t>(std::min(length, size - offset)));
        const ssize_t n = ::pread(fd, p.bytes.data(), p.bytes.size(), static_cast<off_t>(offset));
        if (n != static_cast<ssize_t>(p.bytes.size()))
            throw TableError(ErrorKind::Io, "Cannot read a table file");
        out.push_back(std::move(p));
    };
    for (const auto& p : places)
        take(p.offset, p.bytes.size());
    if (cut && *cut < size) take(*cut, size - *cut);
    return out;
}

std::uint64_t sizeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw TableError(ErrorKind::Io, "Cannot read a table file");
    return static_cast<std::uint64_t>(st.st_size);
}

// A journal this layer cannot verify whole is refused by its name, as a transaction log is, and it and the
// table stay as they are: a post writes its journal under a scratch name and gives it its name once it is
// whole and durable, so no crash leaves one that is empty, damaged, or of another kind than a plain file.
[[noreturn]] void refuseJournal(const fs::path& p, LogFault fault, const std::string& why) {
    throw TableError(ErrorKind::LogRefused, "The journal " + p.string() + " " + why, p.string(), fault);
}

// The journal's bytes, or refused: a link, a folder, a FIFO or a device at its name is not read at all.
std::string readJournal(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        refuseJournal(p, LogFault::NotPlain, "is no plain file");
    std::optional<std::string> text;
    try {
        text = readRegular(p);
    } catch (const TableError&) {
        refuseJournal(p, LogFault::NotPlain, "is no plain file"); // put there since it was looked at
    }
    if (!text) refuseJournal(p, LogFault::Unreadable, "cannot be read: " + std::string(std::strerror(errno)));
    if (text->empty()) refuseJournal(p, LogFault::Empty, "is empty");
    return *text;
}

// Writes back what an unfinished post overwrote. `fd` is the `.db`, locked for writing.
void rollBack(int fd, const fs::path& db, const fs::path& journalPath) {
    const auto j = decodeJournal(readJournal(journalPath));
    if (!j) refuseJournal(journalPath, LogFault::Damaged, "fails its check");
    bool apply = true;
    {
        Bytes head(j->oldHeader.size());
        const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
        apply = n == static_cast<ssize_t>(head.size()) && (head == j->oldHeader || head == j->newHeader);
    }
    // A transaction at work keeps the table and its journal as they are, so that its rollback finds them.
    if (detail::recording(db)) {
        if (apply) {
            std::vector<detail::Piece> places;
            for (const auto& e : j->entries)
                places.push_back({e.offset, e.bytes});
            const std::uint64_t size = sizeOf(fd);
            detail::keepPieces(db, size, currentBytes(fd, places, size, j->oldSize));
        }
        detail::keepWhole(journalPath);
    }
    if (apply) {
        bool ok = true;
        for (const auto& e : j->entries)
            ok = ok && writeAllAt(fd, e.offset, e.bytes.data(), e.bytes.size());
        ok = ok && ::ftruncate(fd, static_cast<off_t>(j->oldSize)) == 0 && ::fsync(fd) == 0;
        if (!ok) throw TableError(ErrorKind::Io, "Cannot restore " + db.string() + " from its journal");
    }
    // A journal of neither state of the file was left by an earlier table of its name: it is only removed.
    if (!platform::fs::deleteFile(journalPath))
        throw TableError(ErrorKind::Io, "Cannot delete " + journalPath.string());
    syncDirOf(journalPath);
}

// The scratch files that replacements of the table's files (its `.db`, `.mb` and journal) leave when they
// are cut short: "." + the file's name + "." + six characters, the name in any case.
std::vector<fs::path> scratchFiles(const std::vector<fs::path>& files) {
    std::vector<std::string> prefixes;
    for (const auto& f : files)
        prefixes.push_back(platform::fs::toLowerAscii("." + f.filename().string() + "."));
    std::vector<fs::path> out;
    const fs::path dir = files.front().parent_path();
    const auto names = platform::fs::folderNames(dir);
    for (const std::string& entry : *names) {
        if (entry.empty() || entry[0] != '.') continue;
        const std::string name = platform::fs::toLowerAscii(entry);
        for (const auto& prefix : prefixes)
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                out.push_back(dir / entry);
    }
    return out;
}

} // namespace

LockWait& lockWait() {
    static LockWait wait;
    return wait;
}

namespace {

// A wait for a table's lock in the kernel's queue of waiters, so that it is served when the holder lets go
// (a wait that only tried now and then came too late between the posts of a program that posts row by
// row). A thread of its own waits on an open of its own of the table's file: the lock it takes belongs to
// that open alone, so a wait given up and served later lets go of nothing but its own (the caller may
// meanwhile hold the lock on its own descriptor, taken by a later wait). The caller that gives up leaves
// it: the thread closes its open, and with it the lock, as soon as it is served. Until then the next wait
// for the same file, lock and mode takes it up again, so that opens that give up again and again behind
// a holder that never lets go queue once.
enum class Outcome { Waiting, Taken, Failed, Abandoned };

struct WaitKey {
    dev_t dev;
    ino_t ino;
    int op, mode; // the lock, the open's access mode
    auto operator<=>(const WaitKey&) const = default;
};

struct WaitState {
    WaitKey key;
    std::mutex m; // guards outcome, fd and turn
    std::condition_variable cv;
    Outcome outcome = Outcome::Waiting;
    int fd = -1; // the wait's open, while it is the wait's
    // Which request the wait serves: each one that takes it up again gets the next turn. A request whose
    // turn is over (it gave up, and another took the wait up) has no say in it any more.
    std::uint64_t turn = 0;
};

// The waits given up that still queue (at most one for each file, lock and mode).
struct GivenUp {
    std::mutex m;
    std::map<WaitKey, std::weak_ptr<WaitState>> waits;
};
GivenUp& givenUp() {
    static auto* all = new GivenUp; // waits may end while the program ends
    return *all;
}

// A wait on `own` (which it owns from now on) for the lock `key.op`. Throws std::system_error where no
// thread can be started (`own` is then closed).
std::shared_ptr<WaitState> startWait(int own, const WaitKey& key) {
    auto shared = std::make_shared<WaitState>();
    shared->key = key;
    shared->fd = own;
    try {
        std::thread([shared, own] {
            int rc;
            do
                rc = ::flock(own, shared->key.op);
            while (rc != 0 && errno == EINTR);
            {
                std::lock_guard lock(shared->m);
                if (shared->outcome == Outcome::Waiting)
                    shared->outcome = rc == 0 ? Outcome::Taken : Outcome::Failed;
                if (shared->outcome != Outcome::Taken) {
                    ::close(own); // lets go of a lock served after all
                    shared->fd = -1;
                }
            }
            shared->cv.notify_all();
        }).detach();
    } catch (...) {
        ::close(own);
        throw;
    }
    return shared;
}

// The wait given up for `key` that still queues, taken up again; nullptr where there is none.
std::shared_ptr<WaitState> resumeWait(const WaitKey& key) {
    std::shared_ptr<WaitState> state;
    {
        GivenUp& all = givenUp();
        std::lock_guard lock(all.m);
        const auto it = all.waits.find(key);
        if (it == all.waits.end()) return nullptr;
        state = it->second.lock();
        all.waits.erase(it);
    }
    if (!state) return nullptr;
    std::lock_guard lock(state->m);
    if (state->outcome != Outcome::Abandoned || state->fd < 0) return nullptr;
    state->outcome = Outcome::Waiting;
    ++state->turn;
    return state;
}

class LockRequest {
public:
    explicit LockRequest(std::shared_ptr<WaitState> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->m);
        turn_ = state_->turn;
    }
    ~LockRequest() {
        // A lock served but not taken over is let go; a wait still queued ends when it is served. A wait
        // given up may already serve another request, whose lock this one must not give up or let go.
        if (!abandon()) return;
        std::lock_guard lock(state_->m);
        if (state_->turn == turn_ && state_->fd >= 0) ::close(std::exchange(state_->fd, -1));
    }
    LockRequest(const LockRequest&) = delete;
    LockRequest& operator=(const LockRequest&) = delete;

    Outcome outcome() {
        std::lock_guard lock(state_->m);
        return state_->turn == turn_ ? state_->outcome : Outcome::Abandoned;
    }
    // Waits at most `most` for the lock.
    void waitFor(std::chrono::milliseconds most) {
        std::unique_lock lock(state_->m);
        state_->cv.wait_for(lock, most,
                            [&] { return state_->turn != turn_ || state_->outcome != Outcome::Waiting; });
    }
    // Gives up, unless the lock was taken meanwhile (then true).
    bool abandon() {
        std::lock_guard lock(state_->m);
        if (state_->turn != turn_) return false;
        if (state_->outcome == Outcome::Taken) return true;
        if (state_->outcome == Outcome::Waiting) {
            state_->outcome = Outcome::Abandoned;
            GivenUp& all = givenUp();
            std::lock_guard listed(all.m);
            std::erase_if(all.waits, [](const auto& w) { return w.second.expired(); });
            all.waits.try_emplace(state_->key, state_);
        }
        return false;
    }
    // The open that holds the lock, once Taken; the caller owns it from now on.
    int take() {
        std::lock_guard lock(state_->m);
        return state_->turn == turn_ && state_->outcome == Outcome::Taken ? std::exchange(state_->fd, -1)
                                                                          : -1;
    }

private:
    std::shared_ptr<WaitState> state_;
    std::uint64_t turn_ = 0;
};

// The file's identity: its device and inode.
std::optional<std::pair<dev_t, ino_t>> identityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Another open of the file that `fd` has open, in the same mode: through the process's own link to the
// descriptor, else (no /proc) by its name without following a link; either only where it leads to the same
// file. Throws TableError naming `file` where the file cannot be opened so.
int openAgain(int fd, const fs::path& file) {
    const int mode = ::fcntl(fd, F_GETFL);
    const auto id = identityOf(fd);
    if (mode < 0 || !id)
        throw TableError(ErrorKind::Io, "Cannot wait for the lock of " + file.string(), file.string());
    const int flags = (mode & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int again = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags);
    if (again < 0 && errno == ENOENT) again = ::open(file.c_str(), flags | O_NOFOLLOW);
    if (again < 0) {
        const bool denied = errno == EACCES || errno == EPERM;
        throw TableError(denied ? ErrorKind::Denied : ErrorKind::Io,
                         "Cannot wait for the lock of " + file.string() +
                             (denied ? ": permission denied" : ""),
                         file.string());
    }
    if (identityOf(again) != id) {
        ::close(again);
        throw TableError(ErrorKind::Io,
                         "Cannot wait for the lock of " + file.string() + ": the name leads to another file",
                         file.string());
    }
    return again;
}

// Puts the open `own`, which holds the lock, in the place of `fd`, which holds none: the lock is held
// throughout, and `fd` now stands for that open. Closes `own`.
void handOver(int own, int fd, const fs::path& file) {
    const int cloexec = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0;
    int rc;
    do
        rc = ::dup3(own, fd, cloexec);
    while (rc < 0 && (errno == EINTR || errno == EBUSY));
    ::close(own);
    if (rc < 0) throw TableError(ErrorKind::Io, "Cannot lock " + file.string(), file.string());
}

// What tells that a table changed hands: its file as it stands (a post changes it) and its holder.
struct Hands {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t modified = 0, changed = 0;
    std::string holder; // empty where the kernel's list of locks named none
    bool sameFile(const Hands& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && modified == o.modified &&
               changed == o.changed;
    }
    // Another holder than the one seen before. A read of the list that names none while the wait still
    // queues is no change of hands: the list is read a page at a time, and a line slips between two pages
    // while other waits come and go (many waits of one process behind one holder miss it often).
    bool newHolder(const Hands& before) const {
        return !holder.empty() && !before.holder.empty() && holder != before.holder;
    }
};

Hands handsOf(const fs::path& file) {
    Hands h;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        h.dev = static_cast<std::uint64_t>(st.st_dev);
        h.ino = static_cast<std::uint64_t>(st.st_ino);
        h.size = static_cast<std::uint64_t>(st.st_size);
        h.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        h.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
    const LockWait& wait = lockWait();
    h.holder = wait.holder ? wait.holder(file) : detail::lockHolder(file);
    return h;
}

} // namespace

// The lock at once where it is free; else the wait in the kernel's queue, which gives up only where one
// holder keeps the table for the whole time allowed: the time counts again from each moment the table
// changed hands or was written. The wait is on an open of its own, handed over to `fd` when served; it
// ends without the lock where the name comes to lead to another file (one renamed over it, or none).
bool detail::lockOrGiveUp(int fd, bool write, const fs::path& file) {
    const int op = write ? LOCK_EX : LOCK_SH;
    int rc;
    do
        rc = ::flock(fd, op | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    if (errno != EWOULDBLOCK) throw TableError(ErrorKind::Io, "Cannot lock " + file.string(), file.string());

    const LockWait& wait = lockWait();
    auto now = [&] {
        return wait.now ? wait.now()
                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch());
    };
    const auto id = identityOf(fd);
    if (!id) throw TableError(ErrorKind::Io, "Cannot wait for the lock of " + file.string(), file.string());
    auto isTheFile = [&](const Hands& h) {
        return h.dev == static_cast<std::uint64_t>(id->first) &&
               h.ino == static_cast<std::uint64_t>(id->second);
    };
    const WaitKey key{id->first, id->second, op, ::fcntl(fd, F_GETFL) & O_ACCMODE};
    std::shared_ptr<WaitState> state = resumeWait(key);
    try {
        if (!state) state = startWait(openAgain(fd, file), key);
    } catch (const std::system_error&) {
        throw TableError(ErrorKind::Io, "Cannot wait for the lock of " + file.string(), file.string());
    }
    LockRequest request(std::move(state));
    auto since = now();
    Hands seen = handsOf(file);
    for (;;) {
        switch (request.outcome()) {
        case Outcome::Taken:
            handOver(request.take(), fd, file);
            return true;
        case Outcome::Failed:
            throw TableError(ErrorKind::Io, "Cannot lock " + file.string(), file.string());
        default:
            break;
        }
        if (!isTheFile(seen) || now() - since >= wait.limit) {
            if (request.abandon()) continue; // served meanwhile: taken over above
            if (!isTheFile(seen)) return false;
            break;
        }
        if (wait.pause)
            wait.pause();
        else
            request.waitFor(std::chrono::milliseconds(20));
        Hands hands = handsOf(file);
        if (!hands.sameFile(seen) || hands.newHolder(seen)) since = now();
        if (hands.holder.empty()) hands.holder = seen.holder;
        seen = std::move(hands);
    }
    const std::string holder = seen.holder;
    throw TableError(ErrorKind::Locked,
                     "Table " + file.string() + " is held by another program" +
                         (holder.empty() ? "" : " (" + holder + ")"),
                     file.string(), LogFault::None, holder);
}

// --- Table ---------------------------------------------------------------------------------------------

Table::Table() {
    detail::tableMade(this);
}

Table::~Table() {
    detail::tableGone(this);
    try {
        close();
    } catch (const TableError&) {
        // A destructor cannot report; the rows that failed to write were reported by their post.
    }
}

Table::Place Table::place() const {
    // The edit buffer only while there is an edit.
    const bool editing = state_ == State::Edit || state_ == State::Insert;
    return Place{dir_,      name_,      defs_,  state_,   cur_, eof_, bof_, editing ? buffer_ : Row{},
                 modified_, appending_, batch_, readOnly_};
}

Table::Content Table::content() const {
    if (rowsAreTheFiles()) {
        Content again;
        again.readAgain = true;
        return again;
    }
    return Content{false,       image_,    dirty_,       diskId_,     diskHeader_, dirtyBlocks_,
                   rewriteAll_, blobRefs_, pendingFree_, freeChunks_, mbChunks_};
}

bool Table::rowsAreTheFiles() const {
    if (!active() || dirty_ || rewriteAll_ || diskHeader_.empty()) return false;
    Fd fd(::open(dbPath().c_str(), O_RDONLY | O_CLOEXEC));
    return fd.fd >= 0 && fileIsAsLeft(fd.fd);
}

bool Table::fileIsAsLeft(int fd) const {
    // Every write moves the change count in the header on; a file replaced whole is another file.
    struct stat st {};
    if (::fstat(fd, &st) != 0 ||
        diskId_ != std::pair<std::uint64_t, std::uint64_t>{static_cast<std::uint64_t>(st.st_dev),
                                                           static_cast<std::uint64_t>(st.st_ino)})
        return false;
    Bytes head(diskHeader_.size());
    return ::pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
           head == diskHeader_;
}

// Another writer (another table object, another program) may have changed the files since this object
// last read or wrote them. Writing this object's rows as it holds them would then put back what that
// writer changed, so before the first change since, the files are read again and the change goes onto
// the rows they hold: an edit keeps the fields it changed and takes the others as the other writer left
// them, and the write takes only the blocks the change touches. The row an edit or a delete concerns is
// found where it was, or else as the one row that reads as this object held it; when it cannot be told
// (the other writer moved the rows and changed it too), or the fields of the table changed, the change is
// refused, and the object holds the rows of the files.
void Table::catchUp(Change change) {
    if (dirty_ || rewriteAll_ || diskHeader_.empty()) return;
    {
        Fd fd(::open(dbPath().c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.fd >= 0 && fileIsAsLeft(fd.fd)) return;
    }
    const bool concernsRow = change == Change::Edit || change == Change::Delete;
    const std::vector<FieldDef> fieldsBefore = image_.fields;
    std::vector<Row> held = std::move(image_.rows);
    try {
        readFiles(false);
    } catch (...) {
        image_.rows = std::move(held);
        throw;
    }
    markRequired();
    const auto& rows = image_.rows;
    auto refuse = [&](const std::string& why) {
        bindFields();
        state_ = State::Browse;
        modified_ = false;
        cur_ = std::clamp(cur_, 0, std::max(0, recordCount() - 1));
        eof_ = bof_ = rows.empty();
        throw TableError(ErrorKind::State, "Table " + name_ + " was changed by another program (" + why +
                                               "); the change is not made, the table shows its rows now");
    };
    if (!(image_.fields.size() == fieldsBefore.size() &&
          std::equal(fieldsBefore.begin(), fieldsBefore.end(), image_.fields.begin())))
        refuse("its fields differ");
    if (concernsRow) {
        const auto c = static_cast<std::size_t>(cur_);
        if (c >= held.size()) refuse("the row is no longer there");
        const Row& mine = held[c];
        auto same = [&](const Row& x, const Row& y) { return sameRow(image_.fields, offsets_, x, y); };
        // Where the row stands now: in the rows that read as before, in front of or behind the others,
        // at the same place; among rows the other writer changed, at the same place when it changed as
        // many as stood there; else the one row that reads as this object held it.
        std::size_t front = 0, back = 0;
        const std::size_t common = std::min(held.size(), rows.size());
        while (front < common && same(held[front], rows[front]))
            ++front;
        while (back < common - front && same(held[held.size() - 1 - back], rows[rows.size() - 1 - back]))
            ++back;
        std::optional<std::size_t> at;
        if (c < front || held.size() - back - front == rows.size() - back - front)
            at = c;
        else if (c >= held.size() - back)
            at = c + rows.size() - held.size();
        for (std::size_t i = 0; !at && i < rows.size(); ++i)
            if (same(rows[i], mine)) {
                if (std::any_of(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1, rows.end(),
                                [&](const Row& r) { return same(r, mine); }))
                    break;
                at = i;
            }
        if (!at) refuse("the row cannot be told among the rows it moved and changed");
        cur_ = static_cast<int>(*at);
        if (change == Change::Edit) {
            // The fields this object's edit changed, the others as the other writer left them (a blob
            // taken from there keeps its place in the file; one of the edit is placed anew).
            Row merged = rows[*at];
            for (std::size_t k = 0; k < image_.fields.size(); ++k) {
                if (sameValue(image_.fields, offsets_, buffer_, mine, k)) continue;
                const auto from = static_cast<std::ptrdiff_t>(offsets_[k]);
                std::copy(buffer_.record.begin() + from,
                          buffer_.record.begin() + from + physicalSize(image_.fields[k]),
                          merged.record.begin() + from);
                merged.blobs[k] = buffer_.blobs[k];
                merged.blobs[k].location = 0;
            }
            buffer_ = std::move(merged);
        }
    } else {
        cur_ = std::clamp(cur_, 0, std::max(0, recordCount() - 1));
        for (auto& b : buffer_.blobs)
            b.location = 0;
    }
}

void Table::markRequired() {
    // The file does not record which fields are required (the engine keeps that in a companion file we
    // do not write); a table read with the definitions it was created with keeps their flags.
    for (auto& f : image_.fields)
        for (const auto& d : defs_)
            if (d.required && platform::fs::iequals(d.name, f.name)) f.required = true;
}

void Table::bindFields() {
    offsets_ = fieldOffsets(image_.fields);
    fields_.clear();
    for (int i = 0; i < static_cast<int>(image_.fields.size()); ++i)
        fields_.push_back(Field(this, i));
}

bool Table::readAgainOrClose() {
    try {
        readFiles(false);
    } catch (const TableError&) {
        // Gone (made since the transaction began), or the files cannot be read again: closed, and the next
        // open reports it.
        state_ = State::Inactive;
        image_.rows.clear();
        image_.blocks.clear();
        return false;
    }
    markRequired();
    return true;
}

void Table::restore(const Place& p, const Content* c) {
    if (c && c->readAgain) {
        dir_ = p.dir;
        name_ = p.name;
        defs_ = p.defs;
        dirty_ = false;
        if (!readAgainOrClose()) return;
    } else if (c) {
        image_ = c->image;
        dirty_ = c->dirty;
        diskId_ = c->diskId;
        diskHeader_ = c->diskHeader;
        dirtyBlocks_ = c->dirtyBlocks;
        rewriteAll_ = c->rewriteAll;
        blobRefs_ = c->blobRefs;
        pendingFree_ = c->pendingFree;
        freeChunks_ = c->freeChunks;
        mbChunks_ = c->mbChunks;
    }
    dir_ = p.dir;
    name_ = p.name;
    defs_ = p.defs;
    state_ = p.state;
    bindFields();
    cur_ = p.cur;
    eof_ = p.eof;
    bof_ = p.bof;
    buffer_ = p.buffer;
    modified_ = p.modified;
    appending_ = p.appending;
    batch_ = p.batch;
    readOnly_ = p.readOnly;
}

void Table::changing() {
    detail::tableChanging(this);
}

void Table::refreshDiskId() {
    struct stat st {};
    if (active() && ::stat(dbPath().c_str(), &st) == 0)
        diskId_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void Table::rereadAfterRollBack() {
    if (!active()) return;
    batch_ = 0;
    dirty_ = false;
    state_ = State::Browse;
    modified_ = false;
    const int cur = cur_;
    if (!readAgainOrClose()) return;
    bindFields();
    cur_ = std::clamp(cur, 0, std::max(0, recordCount() - 1));
    eof_ = bof_ = image_.rows.empty();
}

void Table::setDatabaseName(const fs::path& dir) {
    if (active()) throw TableError(ErrorKind::State, "Cannot change the directory of an open table");
    dir_ = dir;
}

void Table::setTableName(std::string_view name) {
    if (active()) throw TableError(ErrorKind::State, "Cannot change the name of an open table");
    name_ = std::string(name);
    if (!name_.empty() && fs::path(name_).extension().empty()) name_ += ".db";
}

fs::path Table::dbPath() const {
    return platform::fs::resolve(dir_, name_);
}

fs::path Table::mbPath() const {
    return mbPathOf(dbPath());
}

fs::path Table::mbPathOf(const fs::path& db) const {
    const std::string ext = db.extension().string();
    const bool upper = ext.size() > 1 && ext[1] == 'D';
    return platform::fs::resolve(dir_, db.stem().string() + (upper ? ".MB" : ".mb"));
}

fs::path Table::journalPath() const {
    const fs::path db = dbPath();
    return db.parent_path() / (db.filename().string() + ".jnl");
}

bool Table::exists() const {
    return !name_.empty() && platform::fs::findCaseInsensitive(dir_, name_).has_value();
}

void Table::createTable() {
    if (name_.empty()) throw TableError(ErrorKind::State, "No table name");
    close();
    checkFields(defs_);
    recoverFolder(dir_);
    TableImage image;
    image.fields = defs_;
    newHeader(image, name_);
    const Bytes db = writeTableFile(image);
    const fs::path dbFile = dbPath(), mb = mbPath(), journal = journalPath();
    if (!detail::recording(dbFile)) detail::changeBegun();
    try {
        requirePlainOrNothing(dbFile);
        requirePlainOrNothing(mb);
        // A table made anew deletes the blob file of the old one, whatever fields the new one has.
        refuseLinked(dbFile);
        refuseLinked(mb);
        // The journal the new table replaces is one this layer can verify, of the table it replaces; any
        // other stays as it is, named.
        if (taken(journal)) {
            if (!decodeJournal(readJournal(journal)))
                refuseJournal(journal, LogFault::Damaged, "fails its check");
            if (!taken(dbFile)) refuseJournal(journal, LogFault::LaterForm, "has no table");
        }
        if (!detail::recording(dbFile)) detail::guardChange(dir_);
        // A transaction keeps the files as they are; the `.db` is replaced under its lock, so that no
        // reader meanwhile takes the scratch file of the replacement for one left by a crash.
        detail::keepWhole(dbFile);
        detail::keepWhole(mb);
        if (platform::fs::exists(journal)) detail::keepWhole(journal);
    } catch (const TableError&) {
        detail::changeRefused(dbFile); // nothing is written: the transaction it is part of cannot stand
        throw;
    }
    Fd lock([&] {
        try {
            return platform::fs::exists(dbFile) ? openLocked(dbFile, true) : -1;
        } catch (const TableError& e) {
            if (e.kind() == ErrorKind::Locked) throw;
            return -1; // a file this program may not write is replaced all the same, as the folder allows
        }
    }());
    // The new `.db` first: beside the old `.mb` it is an empty table, whatever comes after.
    if (!platform::fs::atomicReplace(dbFile, asText(db)))
        throw TableError(ErrorKind::Io, "Cannot write " + dbFile.string());
    // A journal left by an earlier table of this name must not touch the new one.
    if (!platform::fs::deleteFile(journal))
        throw TableError(ErrorKind::Io, "Cannot delete " + journal.string());
    if (!platform::fs::deleteFile(mb)) throw TableError(ErrorKind::Io, "Cannot delete " + mb.string());
    if (hasBlobFields(defs_) && !platform::fs::atomicReplace(mb, asText(newBlobFile())))
        throw TableError(ErrorKind::Io, "Cannot write " + mb.string());
}

void Table::readFiles(bool salvage, const std::vector<FieldDef>* known) {
    // Tables of a folder whose import was cut short are put back before any of them is read.
    recoverFolder(dir_);
    const fs::path db = dbPath();
    if (taken(journalPath())) {
        Fd w(openLocked(db, true));
        if (taken(journalPath())) rollBack(w.fd, db, journalPath());
    }
    // A writer killed while it replaced one of the table's files (its journal, or the whole `.db` or
    // `.mb`) leaves the hidden scratch file of that write behind (the file itself is untouched then).
    // Removed under the write lock, so that no writer is making one just now.
    if (const std::vector<fs::path> files{db, mbPath(), journalPath()}; !scratchFiles(files).empty()) {
        try {
            Fd w(openLocked(db, true));
            for (const auto& p : scratchFiles(files))
                platform::fs::deleteFile(p);
        } catch (const TableError& e) {
            // A table this program may only read keeps them; one held by another program is reported.
            if (e.kind() == ErrorKind::Locked) throw;
        }
    }
    Fd fd(openLocked(db, false));
    std::string content;
    if (!readAll(fd.fd, content)) throw TableError(ErrorKind::Io, "Cannot read " + db.string());
    std::string mb;
    // A blob file that is none (a folder, a FIFO, a device, a link that leads nowhere) is named, not taken
    // for a table whose blobs are gone.
    if (taken(mbPath())) {
        // Refused or not is what the open itself met (with the rights the file system checks, which
        // access() would take from another user id).
        Fd mbFd(openRegular(mbPath(), O_RDONLY));
        const int openError = mbFd.fd < 0 ? errno : 0;
        if (mbFd.fd < 0 || !readAll(mbFd.fd, mb)) {
            const bool denied = openError == EACCES || openError == EPERM;
            throw TableError(denied ? ErrorKind::Denied : ErrorKind::Io,
                             "Cannot read " + mbPath().string() + (denied ? ": permission denied" : ""),
                             mbPath().string());
        }
    }
    auto span = [](const std::string& s) {
        return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    TableImage image;
    try {
        image = readTable(span(content), span(mb), salvage, known);
    } catch (const TableError& e) {
        throw TableError(e.kind(), db.string() + ": " + e.what(), db.string()); // named, its kind kept
    }
    struct stat st {};
    ::fstat(fd.fd, &st);
    image_ = std::move(image);
    diskId_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    diskHeader_.assign(content.begin(),
                       content.begin() + static_cast<std::ptrdiff_t>(fixedHeaderSize(image_)));
    mbChunks_ = static_cast<std::uint32_t>((mb.size() + kMbBlockSize - 1) / kMbBlockSize);
    rebuildBlobSpace();
    dirtyBlocks_.clear();
    rewriteAll_ = false;
}

void Table::open(bool salvage) {
    if (active()) return;
    if (!exists()) throw TableError(ErrorKind::NotFound, "Table does not exist: " + (dir_ / name_).string());
    readFiles(salvage);
    opened();
}

void Table::open(bool salvage, const std::vector<FieldDef>& known) {
    if (active()) return;
    if (!exists()) throw TableError(ErrorKind::NotFound, "Table does not exist: " + (dir_ / name_).string());
    readFiles(salvage, &known);
    opened();
}

void Table::open(bool salvage, const std::vector<FieldDef>& known, const RowCheck& check) {
    if (active()) return;
    open(salvage, known);
    if (!check) return;
    std::vector<Row>& rows = image_.rows;
    const auto vouchedAt = [&](std::size_t i) { return image_.vouched.empty() || image_.vouched[i]; };
    std::vector<bool> vouched(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        vouched[i] = vouchedAt(i);
    const std::vector<bool> admitted = check(*this, vouched);
    std::vector<bool> refused(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i)
        refused[i] = i < admitted.size() && !admitted[i];
    // What is left: the rows let in, each block counting those of its own.
    std::vector<Row> kept;
    std::vector<bool> keptVouched;
    std::size_t row = 0;
    for (BlockRun& run : image_.blocks) {
        const std::size_t end = row + run.count;
        for (; row < end && row < rows.size(); ++row)
            run.count = static_cast<std::uint16_t>(run.count - (refused[row] ? 1 : 0));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (refused[i]) {
            ++image_.refusedRows;
            image_.vouchedRows -= vouchedAt(i) ? 1 : 0;
            continue;
        }
        kept.push_back(std::move(rows[i]));
        if (!image_.vouched.empty()) keptVouched.push_back(image_.vouched[i]);
    }
    rows = std::move(kept);
    image_.vouched = std::move(keptVouched);
    first();
}

void Table::opened() {
    markRequired();
    defs_ = image_.fields;
    bindFields();
    // A keyed table has its primary index beside it, which must change with every row; this layer does
    // not keep it, so it leaves such a table as it is.
    readOnly_.clear();
    const std::string stem = dbPath().stem().string();
    if (image_.keyFields > 0 || platform::fs::findCaseInsensitive(dir_, stem + ".px"))
        readOnly_ = "Table " + name_ +
                    " has a primary key whose index (.PX) this program does not maintain; it "
                    "can be read but not changed";
    // Rows rescued from a damaged file are for reading out; its blocks are not all known.
    if (image_.lostBlocks > 0 || image_.rescued)
        readOnly_ = "Table " + name_ + " is damaged; its rows were read as far as they hold";
    state_ = State::Browse;
    dirty_ = false;
    batch_ = 0;
    first();
}

void Table::close() {
    if (!active()) return;
    changing();
    if (state_ == State::Edit || state_ == State::Insert) cancel();
    const bool pending = dirty_;
    batch_ = 0;
    dirty_ = false;
    state_ = State::Inactive;
    if (pending) writeFiles();
    image_.rows.clear();
    image_.blocks.clear();
}

void Table::requireOpen() const {
    if (!active()) throw TableError(ErrorKind::State, "Cannot perform this operation on a closed table");
}

void Table::requireWritable() const {
    try {
        // Rows rescued from a damaged file are there to be read out; a keyed table is one this layer
        // leaves as it is.
        if (!readOnly_.empty())
            throw TableError(image_.rescued || image_.lostBlocks > 0 ? ErrorKind::Damaged
                                                                     : ErrorKind::ReadOnly,
                             readOnly_, dbPath().string());
        // A later change of a batch is written with its first, whose files are looked at again before
        // that one write: looking at them for every row would cost a batch of thousands as many folder
        // reads.
        if (batch_ > 0 && dirty_) return;
        requireOwnFiles();
    } catch (const TableError&) {
        detail::changeRefused(dbPath()); // the transaction it is part of cannot stand without it
        throw;
    }
}

void Table::requireOwnFiles() const {
    // A table whose file is a link to another project's is read, but a change through it would go beyond
    // this project: it is refused before anything is written. A table without blob fields writes no blob
    // file, so a link at that name is no way out of the project for its changes (and looking for a blob
    // file that is not there reads the folder).
    const fs::path db = dbPath();
    refuseLinked(db);
    if (hasBlobFields(active() ? image_.fields : defs_)) refuseLinked(mbPathOf(db));
}

int Table::recordCount() const {
    return active() ? static_cast<int>(image_.rows.size()) : 0;
}

int Table::recNo() const {
    return recordCount() == 0 ? 0 : cur_ + 1;
}

void Table::first() {
    requireOpen();
    if (state_ != State::Browse) post();
    cur_ = 0;
    bof_ = true;
    eof_ = image_.rows.empty();
}

void Table::last() {
    requireOpen();
    if (state_ != State::Browse) post();
    cur_ = std::max(0, recordCount() - 1);
    eof_ = true;
    bof_ = image_.rows.empty();
}

int Table::moveBy(int n) {
    requireOpen();
    if (state_ != State::Browse) post();
    const int count = recordCount();
    if (count == 0) {
        eof_ = bof_ = true;
        return 0;
    }
    const int target = std::clamp(cur_ + n, 0, count - 1);
    const int moved = target - cur_;
    cur_ = target;
    eof_ = n > 0 && moved < n;
    bof_ = n < 0 && moved > n;
    if (n > 0 && moved > 0) bof_ = false;
    if (n < 0 && moved < 0) eof_ = false;
    return moved;
}

void Table::next() {
    moveBy(1);
}

void Table::prior() {
    moveBy(-1);
}

void Table::setRecNo(int n) {
    requireOpen();
    if (state_ != State::Browse) post();
    cur_ = std::clamp(n - 1, 0, std::max(0, recordCount() - 1));
    eof_ = bof_ = false;
    if (image_.rows.empty()) eof_ = bof_ = true;
}

const Row& Table::currentRow() const {
    if (!active()) throw TableError(ErrorKind::State, "Cannot read a field of a closed table");
    if (state_ == State::Edit || state_ == State::Insert) return buffer_;
    if (image_.rows.empty()) return nullRow(image_.fields);
    return image_.rows[static_cast<std::size_t>(cur_)];
}

Row& Table::bufferForWrite(int) {
    if (state_ != State::Edit && state_ != State::Insert)
        throw TableError(ErrorKind::State, "Table " + name_ + " is not in edit or insert mode");
    modified_ = true;
    return buffer_;
}

void Table::edit() {
    requireOpen();
    if (state_ == State::Edit || state_ == State::Insert) return;
    if (image_.rows.empty()) {
        insert();
        return;
    }
    buffer_ = image_.rows[static_cast<std::size_t>(cur_)];
    modified_ = false;
    state_ = State::Edit;
    if (afterEdit) afterEdit(*this);
}

void Table::insert() {
    requireOpen();
    if (state_ != State::Browse) post();
    buffer_ = emptyRow(image_.fields);
    modified_ = false;
    state_ = State::Insert;
    appending_ = false;
}

void Table::append() {
    insert();
    appending_ = true;
}

void Table::giveAutoIncrement(Row& row) {
    for (std::size_t i = 0; i < image_.fields.size(); ++i) {
        if (image_.fields[i].type != FieldType::AutoInc) continue;
        std::uint8_t* p = row.record.data() + offsets_[i];
        if (allZero(p, 4)) {
            if (image_.autoIncrement >= 2147483647u)
                throw TableError(ErrorKind::Convert,
                                 "Field '" + image_.fields[i].name + "' has run out of values");
            ++image_.autoIncrement;
            encodeInt(p, 4, image_.autoIncrement);
        } else {
            const std::int64_t v = decodeInt(p, 4);
            if (v > 0 && static_cast<std::uint64_t>(v) > image_.autoIncrement)
                image_.autoIncrement = static_cast<std::uint32_t>(v);
        }
    }
}

namespace {
// The two rows hold the same values: the same record and the same blobs.
bool sameValues(const Row& a, const Row& b) {
    if (a.record != b.record || a.blobs.size() != b.blobs.size()) return false;
    for (std::size_t i = 0; i < a.blobs.size(); ++i)
        if (a.blobs[i].null != b.blobs[i].null || a.blobs[i].data != b.blobs[i].data) return false;
    return true;
}
} // namespace

void Table::post() {
    requireOpen();
    if (state_ != State::Edit && state_ != State::Insert) return;
    // A row posted as it is changes nothing in the files: nothing is written, so nothing is refused either
    // (a table that is a link is only read, and a row given back its own values reads the same).
    if (state_ == State::Edit && sameValues(buffer_, image_.rows[static_cast<std::size_t>(cur_)])) {
        cancel();
        return;
    }
    requireWritable();
    changing();
    catchUp(state_ == State::Edit ? Change::Edit : Change::Insert);
    for (std::size_t i = 0; i < image_.fields.size(); ++i)
        if (image_.fields[i].required && fields_[i].isNull())
            throw TableError(ErrorKind::Required, "Field '" + image_.fields[i].name + "' must have a value");
    auto& rows = image_.rows;
    int at = cur_;
    const std::uint32_t counter = image_.autoIncrement;
    try {
        if (state_ == State::Edit) {
            referenceBlobs(buffer_, +1);
            referenceBlobs(rows[static_cast<std::size_t>(cur_)], -1);
            rows[static_cast<std::size_t>(cur_)] = buffer_;
            markRow(static_cast<std::size_t>(cur_));
        } else {
            Row row = buffer_;
            giveAutoIncrement(row);
            at = appending_ || rows.empty() ? static_cast<int>(rows.size()) : cur_;
            insertRow(static_cast<std::size_t>(at), std::move(row));
        }
        commit();
    } catch (...) {
        // Outside a batch the files hold the table as it was before this post; in a batch nothing
        // has changed yet when a post fails.
        if (batch_ == 0)
            recover();
        else
            image_.autoIncrement = counter;
        throw;
    }
    cur_ = at;
    state_ = State::Browse;
    modified_ = false;
    eof_ = bof_ = false;
}

void Table::cancel() {
    if (state_ == State::Edit || state_ == State::Insert) state_ = State::Browse;
    modified_ = false;
}

void Table::deleteRecord() {
    requireOpen();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (image_.rows.empty()) throw TableError(ErrorKind::State, "Cannot delete from an empty table");
    requireWritable();
    changing();
    catchUp(Change::Delete);
    if (image_.rows.empty()) throw TableError(ErrorKind::State, "Cannot delete from an empty table");
    try {
        removeRow(static_cast<std::size_t>(cur_));
        commit();
    } catch (...) {
        if (batch_ == 0) recover();
        throw;
    }
    if (cur_ >= recordCount()) cur_ = std::max(0, recordCount() - 1);
    eof_ = bof_ = image_.rows.empty();
}

Field* Table::findField(std::string_view name) {
    for (auto& f : fields_)
        if (platform::fs::iequals(f.name(), name)) return &f;
    return nullptr;
}

Field& Table::fieldByName(std::string_view name) {
    requireOpen();
    if (Field* f = findField(name)) return *f;
    throw TableError(ErrorKind::Field, name_ + ": Field '" + std::string(name) + "' not found");
}

Field& Table::field(int i) {
    requireOpen();
    if (i < 0 || i >= fieldCount()) throw TableError(ErrorKind::Field, name_ + ": field index out of range");
    return fields_[static_cast<std::size_t>(i)];
}

void Table::beginBatch() {
    requireOpen();
    ++batch_;
}

void Table::endBatch() {
    if (batch_ == 0) return;
    if (--batch_ == 0 && dirty_) {
        changing();
        try {
            writeFiles();
        } catch (...) {
            dirty_ = false;
            recover();
            throw;
        }
        dirty_ = false;
    }
}

void Table::cancelBatch() {
    if (batch_ == 0) return;
    batch_ = 0;
    if (state_ == State::Edit || state_ == State::Insert) cancel();
    if (!dirty_) return;
    dirty_ = false;
    recover();
}

void Table::commit() {
    if (batch_ > 0) {
        dirty_ = true;
        return;
    }
    writeFiles();
}

// --- where the rows lie in the file --------------------------------------------------------------------

std::pair<std::size_t, std::size_t> Table::locate(std::size_t row) const {
    std::size_t first = 0;
    for (std::size_t b = 0; b < image_.blocks.size(); ++b) {
        const std::size_t count = image_.blocks[b].count;
        if (row < first + count) return {b, first};
        first += count;
    }
    return {image_.blocks.size(), first};
}

std::uint16_t Table::newBlock() {
    if (!image_.freeBlocks.empty()) {
        const std::uint16_t n = image_.freeBlocks.back();
        image_.freeBlocks.pop_back();
        return n;
    }
    if (image_.fileBlocks >= 0xFFFF) throw TableError(ErrorKind::Io, "Table " + name_ + " is full");
    return static_cast<std::uint16_t>(++image_.fileBlocks);
}

void Table::markRow(std::size_t row) {
    const auto [b, first] = locate(row);
    if (b < image_.blocks.size()) dirtyBlocks_.insert(image_.blocks[b].number);
}

void Table::insertRow(std::size_t at, Row row) {
    auto& blocks = image_.blocks;
    const std::size_t perBlock = image_.rowsPerBlock();
    const bool appending = at >= image_.rows.size();
    std::size_t b = blocks.size();
    if (appending) {
        if (!blocks.empty()) b = blocks.size() - 1;
    } else {
        b = locate(at).first;
    }
    const bool fits = b < blocks.size() && blocks[b].count < perBlock;
    const std::uint16_t number = fits ? 0 : newBlock(); // the only step that fails: before any change
    referenceBlobs(row, +1);
    image_.rows.insert(image_.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    if (fits) {
        ++blocks[b].count;
        dirtyBlocks_.insert(blocks[b].number);
        return;
    }
    // A new block after block b: an appended row goes into it alone, an inserted one splits b in half.
    BlockRun run{number, 1};
    if (b < blocks.size() && !appending) {
        const std::size_t total = blocks[b].count + 1u;
        blocks[b].count = static_cast<std::uint16_t>(total / 2);
        run.count = static_cast<std::uint16_t>(total - total / 2);
    }
    const std::size_t pos = b < blocks.size() ? b + 1 : blocks.size();
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(pos), run);
    dirtyBlocks_.insert(number);
    if (pos > 0) dirtyBlocks_.insert(blocks[pos - 1].number);
    if (pos + 1 < blocks.size()) dirtyBlocks_.insert(blocks[pos + 1].number);
}

void Table::removeRow(std::size_t at) {
    const auto [b, first] = locate(at);
    referenceBlobs(image_.rows[at], -1);
    image_.rows.erase(image_.rows.begin() + static_cast<std::ptrdiff_t>(at));
    auto& blocks = image_.blocks;
    if (b >= blocks.size()) return;
    dirtyBlocks_.insert(blocks[b].number);
    if (--blocks[b].count > 0) return;
    // An emptied block leaves the list (its neighbours are linked to each other) and is used again.
    if (b > 0) dirtyBlocks_.insert(blocks[b - 1].number);
    if (b + 1 < blocks.size()) dirtyBlocks_.insert(blocks[b + 1].number);
    image_.freeBlocks.push_back(blocks[b].number);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b));
}

// --- blob space ----------------------------------------------------------------------------------------

void Table::referenceBlobs(const Row& row, int delta) {
    for (std::size_t k = 0; k < image_.fields.size() && k < row.blobs.size(); ++k) {
        if (!isBlobType(image_.fields[k].type)) continue;
        const BlobSpan span = blobSpan(row.blobs[k]);
        if (span.chunk == 0) continue;
        auto& ref = blobRefs_[span.chunk];
        ref.count += delta;
        ref.chunks = std::max(ref.chunks, span.chunks);
        if (ref.count <= 0) {
            pendingFree_[span.chunk] = ref.chunks;
            blobRefs_.erase(span.chunk);
        } else if (delta > 0) {
            pendingFree_.erase(span.chunk);
        }
    }
}

void Table::rebuildBlobSpace() {
    blobRefs_.clear();
    pendingFree_.clear();
    freeChunks_.clear();
    if (!hasBlobFields(image_.fields)) return;
    for (const Row& row : image_.rows)
        for (std::size_t k = 0; k < image_.fields.size(); ++k) {
            if (!isBlobType(image_.fields[k].type)) continue;
            const BlobSpan span = blobSpan(row.blobs[k]);
            if (span.chunk == 0) continue;
            auto& ref = blobRefs_[span.chunk];
            ++ref.count;
            ref.chunks = std::max(ref.chunks, span.chunks);
        }
    std::vector<bool> used(mbChunks_, false);
    for (const auto& [chunk, ref] : blobRefs_)
        for (std::uint32_t c = chunk; c < chunk + ref.chunks && c < mbChunks_; ++c)
            used[c] = true;
    for (std::uint32_t c = 1; c < mbChunks_; ++c)
        if (!used[c]) freeChunks_.push_back(c);
}

void Table::recover() {
    changing();
    // What is on disk is the last state that was written whole; memory goes back to it.
    const int cur = cur_;
    try {
        readFiles(false);
    } catch (const TableError&) {
        rewriteAll_ = true; // memory stays as it is and is written whole next time
        return;
    }
    markRequired();
    cur_ = std::clamp(cur, 0, std::max(0, recordCount() - 1));
}

// --- writing -------------------------------------------------------------------------------------------

void Table::writeFiles() try {
    const fs::path db = dbPath();
    if (!detail::recording(db)) detail::changeBegun();
    requireOwnFiles();
    if (!detail::recording(db)) detail::guardChange(dir_);
    Fd fd([&] {
        try {
            return openLocked(db, true);
        } catch (const TableError& e) {
            if (e.kind() == ErrorKind::Locked) throw;
            throw TableError(ErrorKind::Io, "Cannot open " + db.string() + " for writing", db.string());
        }
    }());
    // Rows that could not be read back after a failed write are written whole, as this object has them.
    // Otherwise the changes went onto the rows of the files (catchUp): another writer that changed the file
    // since, while they waited in a batch, would lose what it wrote: they are refused.
    if (rewriteAll_) {
        writeWhole();
    } else if (fileIsAsLeft(fd.fd)) {
        writeChangedBlocks(fd.fd);
    } else {
        throw TableError(ErrorKind::State,
                         "Table " + name_ +
                             " was changed by another program while these changes waited to "
                             "be written; they are not made");
    }
    dirtyBlocks_.clear();
    rewriteAll_ = false;
} catch (const TableError& e) {
    // A write that failed on its way (a full disk) is taken back by the table and named by its caller; any
    // other refusal leaves the transaction it is part of nothing to stand on.
    if (e.kind() != ErrorKind::Io) detail::changeRefused(dbPath());
    throw;
}

struct Table::BlobPlan {
    std::vector<std::pair<std::uint32_t, Bytes>> writes; // chunk, bytes
    std::uint32_t fileChunks = 0;
    std::vector<std::pair<Row*, std::size_t>> placed; // row, field
    bool everything = false;
};

Table::BlobPlan Table::planBlobs(bool everything) {
    BlobPlan plan;
    if (!hasBlobFields(image_.fields)) return plan;
    const fs::path mb = mbPath();
    requirePlainOrNothing(mb);
    if (!taken(mb) || mbChunks_ == 0) {
        detail::keepWhole(mb);
        if (!platform::fs::atomicReplace(mb, asText(newBlobFile())))
            throw TableError(ErrorKind::Io, "Cannot write " + mb.string());
        mbChunks_ = 1;
        freeChunks_.clear();
        everything = true;
    }
    plan.everything = everything;
    std::vector<Row*> rows;
    if (everything) {
        for (Row& row : image_.rows) {
            for (auto& b : row.blobs)
                b.location = 0;
            rows.push_back(&row);
        }
    } else {
        std::size_t first = 0;
        for (const BlockRun& run : image_.blocks) {
            if (dirtyBlocks_.count(run.number))
                for (std::size_t i = 0; i < run.count; ++i)
                    rows.push_back(&image_.rows[first + i]);
            first += run.count;
        }
    }
    // Only space that neither the file on disk nor memory refers to is written over; a full rewrite
    // writes everything behind the end.
    BlobPlacer placer(everything ? std::vector<std::uint32_t>{} : freeChunks_, mbChunks_);
    for (Row* row : rows)
        for (std::size_t k = 0; k < image_.fields.size(); ++k)
            if (isBlobType(image_.fields[k].type) && row->blobs[k].location == 0)
                plan.placed.emplace_back(row, k);
    placer.place(image_.fields, rows);
    plan.writes = placer.writes();
    plan.fileChunks = placer.fileChunks();
    return plan;
}

std::optional<detail::FilePieces> Table::blobPiecesNow(const BlobPlan& plan) {
    // The chunks are free in memory and in the file on disk, but not in the file as a transaction found
    // it (a post of the transaction freed them): a transaction keeps what they hold.
    const fs::path mb = mbPath();
    if (plan.writes.empty() || !detail::recording(mb)) return std::nullopt;
    Fd m(openRegular(mb, O_RDONLY));
    if (m.fd < 0) throw TableError(ErrorKind::Io, "Cannot read " + mb.string());
    std::vector<detail::Piece> places;
    for (const auto& [chunk, bytes] : plan.writes)
        places.push_back({std::uint64_t{chunk} * kMbBlockSize, bytes});
    detail::FilePieces out;
    out.file = mb;
    out.size = sizeOf(m.fd);
    out.pieces = currentBytes(m.fd, places, out.size);
    return out;
}

void Table::writeBlobs(const BlobPlan& plan) {
    if (plan.writes.empty()) return;
    const fs::path mb = mbPath();
    Fd m(openRegular(mb, O_RDWR));
    bool ok = m.fd >= 0;
    for (const auto& [chunk, bytes] : plan.writes)
        ok = ok && writeAllAt(m.fd, std::uint64_t{chunk} * kMbBlockSize, bytes.data(), bytes.size());
    ok = ok && ::fsync(m.fd) == 0;
    if (!ok) throw TableError(ErrorKind::Io, "Cannot write " + mb.string());
    // The chunks now hold blobs of this table.
    std::set<std::uint32_t> taken;
    for (const auto& [chunk, bytes] : plan.writes)
        for (std::uint32_t c = 0; c < bytes.size() / kMbBlockSize; ++c)
            taken.insert(chunk + c);
    std::erase_if(freeChunks_, [&](std::uint32_t c) { return taken.count(c) > 0; });
    mbChunks_ = plan.fileChunks;
    if (!plan.everything)
        for (auto& [row, k] : plan.placed) {
            const BlobSpan span = blobSpan(row->blobs[k]);
            if (span.chunk == 0) continue;
            auto& ref = blobRefs_[span.chunk];
            ++ref.count;
            ref.chunks = std::max(ref.chunks, span.chunks);
        }
}

void Table::releaseFreedBlobs() {
    // The file on disk no longer refers to these: they may be written over from now on.
    for (const auto& [chunk, chunks] : pendingFree_)
        if (!blobRefs_.count(chunk))
            for (std::uint32_t c = chunk; c < chunk + chunks && c < mbChunks_; ++c)
                freeChunks_.push_back(c);
    pendingFree_.clear();
    std::sort(freeChunks_.begin(), freeChunks_.end());
    freeChunks_.erase(std::unique(freeChunks_.begin(), freeChunks_.end()), freeChunks_.end());
}

void Table::writeWhole() {
    const BlobPlan blobs = planBlobs(true);
    if (auto kept = blobPiecesNow(blobs)) detail::keepPieces(kept->file, kept->size, kept->pieces);
    writeBlobs(blobs);
    layOutDensely(image_);
    bumpChangeCount(image_);
    const Bytes db = writeTableFile(image_);
    detail::keepWhole(dbPath());
    if (!platform::fs::atomicReplace(dbPath(), asText(db)))
        throw TableError(ErrorKind::Io, "Cannot write " + dbPath().string());
    struct stat st {};
    if (::stat(dbPath().c_str(), &st) == 0)
        diskId_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    const Bytes header = headerBytes(image_);
    diskHeader_.assign(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(fixedHeaderSize(image_)));
    rebuildBlobSpace();
}

void Table::writeChangedBlocks(int fd) {
    const BlobPlan blobs = planBlobs(false);
    bumpChangeCount(image_);
    const Bytes header = headerBytes(image_);
    const std::size_t headerSize = header.size();
    const std::size_t blockSize = image_.blockSize;
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw TableError(ErrorKind::Io, "Cannot read " + dbPath().string());
    const std::uint64_t oldSize = static_cast<std::uint64_t>(st.st_size);

    // The blocks to write, with their new bytes.
    std::map<std::uint16_t, std::size_t> index; // block number -> place in the list
    std::vector<std::size_t> firstRows;
    std::size_t first = 0;
    for (std::size_t i = 0; i < image_.blocks.size(); ++i) {
        index[image_.blocks[i].number] = i;
        firstRows.push_back(first);
        first += image_.blocks[i].count;
    }
    std::vector<JournalEntry> writes;
    // Only the fixed part of the header changes.
    const std::size_t fixed = fixedHeaderSize(image_);
    writes.push_back({0, Bytes(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(fixed))});
    for (std::uint16_t number : dirtyBlocks_) {
        const auto it = index.find(number);
        const std::uint64_t at = headerSize + std::uint64_t{number - 1u} * blockSize;
        writes.push_back({at, it == index.end() ? emptyBlock(image_)
                                                : blockBytes(image_, it->second, firstRows[it->second])});
    }

    Journal j;
    j.oldSize = oldSize;
    j.oldHeader = diskHeader_;
    j.newHeader = writes.front().bytes;
    // Of a block only the bytes that differ from the file are written (and kept to be put back): a post
    // that touches every row of a table (slot numbers given again) changes few of their bytes. The
    // header goes in one write, so that a write cut short leaves it old or new, as the journal needs.
    std::vector<JournalEntry> changed;
    for (auto& w : writes) {
        const bool header = w.offset == 0;
        const std::size_t inside =
            w.offset >= oldSize
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(w.bytes.size(), oldSize - w.offset));
        Bytes old(inside);
        const ssize_t n = ::pread(fd, old.data(), old.size(), static_cast<off_t>(w.offset));
        if (n != static_cast<ssize_t>(old.size()))
            throw TableError(ErrorKind::Io, "Cannot read " + dbPath().string());
        if (header) {
            j.entries.push_back({0, std::move(old)});
            changed.push_back(std::move(w));
            continue;
        }
        // Runs of differing bytes, joined across short gaps of equal ones.
        constexpr std::size_t kGap = 32;
        for (std::size_t i = 0; i < inside;) {
            if (old[i] == w.bytes[i]) {
                ++i;
                continue;
            }
            std::size_t last = i;
            for (std::size_t k = i + 1; k < inside && k - last <= kGap; ++k)
                if (old[k] != w.bytes[k]) last = k;
            const auto from = static_cast<std::ptrdiff_t>(i), to = static_cast<std::ptrdiff_t>(last + 1);
            changed.push_back({w.offset + i, Bytes(w.bytes.begin() + from, w.bytes.begin() + to)});
            j.entries.push_back({w.offset + i, Bytes(old.begin() + from, old.begin() + to)});
            i = last + 1;
        }
        // Behind the end of the file: new blocks, written whole.
        if (inside < w.bytes.size())
            changed.push_back({w.offset + inside,
                               Bytes(w.bytes.begin() + static_cast<std::ptrdiff_t>(inside), w.bytes.end())});
    }
    writes = std::move(changed);
    // Inside a transaction its log keeps what the post overwrites (the first time it does, for the
    // transaction's rollback), otherwise the post's own journal; a crash leaves either beside the table.
    // The blobs go first, into space that the file on disk does not use (inside a transaction its log
    // keeps what that space held when it began, made durable with what the post overwrites in the `.db`).
    const fs::path journal = journalPath();
    const bool recording = detail::recording(dbPath());
    if (recording) {
        std::vector<detail::FilePieces> keep;
        if (auto kept = blobPiecesNow(blobs)) keep.push_back(std::move(*kept));
        detail::FilePieces db;
        db.file = dbPath();
        db.size = oldSize;
        for (const auto& e : j.entries)
            db.pieces.push_back({e.offset, e.bytes});
        keep.push_back(std::move(db));
        detail::keepPieces(keep);
    }
    writeBlobs(blobs);
    if (!recording && !platform::fs::atomicReplace(journal, asText(encodeJournal(j))))
        throw TableError(ErrorKind::Io, "Cannot write " + journal.string());

    bool ok = true;
    for (const auto& w : writes)
        ok = ok && writeAllAt(fd, w.offset, w.bytes.data(), w.bytes.size());
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        if (recording) {
            // The table as it was before this post, from the bytes read for it.
            bool back = true;
            for (const auto& e : j.entries)
                back = back && writeAllAt(fd, e.offset, e.bytes.data(), e.bytes.size());
            back = back && ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0 && ::fsync(fd) == 0;
            if (!back) detail::writeLost(dbPath());
        } else {
            try {
                rollBack(fd, dbPath(), journal);
            } catch (const TableError&) {
                // The journal stays; the next open restores the table.
            }
        }
        throw TableError(ErrorKind::Io, "Cannot write " + dbPath().string());
    }
    if (!recording) {
        // The post stands once its journal is gone; a journal that stays would undo it on the next open.
        if (!platform::fs::deleteFile(journal))
            throw TableError(ErrorKind::Io, "Cannot delete " + journal.string());
        syncDirOf(journal);
    }
    diskHeader_ = j.newHeader;
    releaseFreedBlobs();
}

int Table::batchMove(Table& source) {
    requireOpen();
    source.requireOpen();
    if (state_ != State::Browse) post();
    requireWritable();
    changing();
    catchUp(Change::Append);
    const std::size_t columns = std::min(source.image_.fields.size(), image_.fields.size());
    int moved = 0;
    try {
        for (const Row& from : source.image_.rows) {
            Row to = emptyRow(image_.fields);
            try {
                for (std::size_t k = 0; k < columns; ++k) {
                    const FieldDef& sf = source.image_.fields[k];
                    const FieldDef& df = image_.fields[k];
                    Cell sc{sf, const_cast<std::uint8_t*>(from.record.data()) + source.offsets_[k],
                            physicalSize(sf), source.image_.codec};
                    Cell dc{df, to.record.data() + offsets_[k], physicalSize(df), image_.codec};
                    if (cellIsNull(sc, from.blobs[k])) continue;
                    if (sf.type == df.type && physicalSize(sf) == physicalSize(df) &&
                        (source.image_.codec == image_.codec ||
                         !(sf.type == FieldType::Alpha || isBlobType(sf.type)))) {
                        std::copy_n(sc.p, sc.n, dc.p);
                        to.blobs[k] = from.blobs[k];
                        to.blobs[k].location = 0;
                    } else if (sf.type == FieldType::Bytes || sf.type == FieldType::Blob ||
                               sf.type == FieldType::Ole || sf.type == FieldType::Graphic) {
                        setCellBytes(dc, to.blobs[k], cellBytes(sc, from.blobs[k]));
                    } else {
                        setCellText(dc, to.blobs[k], cellText(sc, from.blobs[k]));
                    }
                }
                giveAutoIncrement(to);
            } catch (const TableError&) {
                continue; // a row that does not fit is skipped; the move goes on
            }
            insertRow(image_.rows.size(), std::move(to));
            ++moved;
        }
        if (moved > 0) commit();
    } catch (...) {
        recover();
        throw;
    }
    return moved;
}

} // namespace platform::table
