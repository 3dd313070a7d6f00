#include "platform/table/table.h"

#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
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

std::string dateText(std::int64_t days) {
    int y, m, d;
    civilFromDays(days, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
    return buf;
}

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
    std::uint8_t* p; // the field's bytes in the record
    int n;           // their number
};

bool cellIsNull(const Cell& c, const BlobValue& blob) {
    if (isBlobType(c.f.type)) return blob.null;
    return allZero(c.p, c.n);
}

std::string cellText(const Cell& c, const BlobValue& blob) {
    if (cellIsNull(c, blob)) return {};
    switch (c.f.type) {
    case FieldType::Alpha: {
        const auto end = std::find(c.p, c.p + c.n, 0);
        return platform::bytes::cp1252ToUtf8(std::string(c.p, end));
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
        const double ms = decodeDouble(c.p);
        if (!std::isfinite(ms) || ms < 0 || ms > 1e17) return {};
        const auto total = static_cast<std::int64_t>(ms);
        return dateText(total / 86400000) + " " + timeText(total % 86400000);
    }
    case FieldType::Bcd:
        return bcdText(c.p);
    case FieldType::Bytes: {
        std::string s(c.p, c.p + c.n);
        while (!s.empty() && s.back() == 0)
            s.pop_back();
        return platform::bytes::cp1252ToUtf8(s);
    }
    default:
        return platform::bytes::cp1252ToUtf8(std::string(blob.data.begin(), blob.data.end()));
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
        const std::string cp = platform::bytes::utf8ToCp1252(text);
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
        const std::string cp = platform::bytes::utf8ToCp1252(text);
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

// Writes `bytes` at `offset` of an existing file and flushes them to disk.
bool writeAt(const fs::path& p, std::uint64_t offset, const Bytes& bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool hasBlobFields(const std::vector<FieldDef>& fields) {
    return std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return isBlobType(f.type); });
}

std::string_view asText(const Bytes& b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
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
    Cell c{f, const_cast<std::uint8_t*>(row.record.data()) + table_->offsets_[index_], physicalSize(f)};     \
    const BlobValue& blob = row.blobs[index_]

#define SUITE_WRITE_CELL                                                                                     \
    Row& row = table_->bufferForWrite(index_);                                                               \
    const FieldDef& f = table_->image_.fields[index_];                                                       \
    Cell c{f, row.record.data() + table_->offsets_[index_], physicalSize(f)};                                \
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

// --- Table ---------------------------------------------------------------------------------------------

Table::Table() = default;

Table::~Table() {
    try {
        close();
    } catch (const TableError&) {
        // A destructor cannot report; the rows that failed to write were reported by their post.
    }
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
    const fs::path db = dbPath();
    const std::string ext = db.extension().string();
    const bool upper = ext.size() > 1 && ext[1] == 'D';
    return platform::fs::resolve(dir_, db.stem().string() + (upper ? ".MB" : ".mb"));
}

bool Table::exists() const {
    return !name_.empty() && platform::fs::findCaseInsensitive(dir_, name_).has_value();
}

void Table::createTable() {
    if (name_.empty()) throw TableError(ErrorKind::State, "No table name");
    close();
    checkFields(defs_);
    TableImage image;
    image.fields = defs_;
    const Bytes db = writeTableFile(image, name_);
    const fs::path mb = mbPath();
    if (!platform::fs::deleteFile(mb)) throw TableError(ErrorKind::Io, "Cannot delete " + mb.string());
    if (hasBlobFields(defs_) && !platform::fs::atomicReplace(mb, asText(newBlobFile())))
        throw TableError(ErrorKind::Io, "Cannot write " + mb.string());
    if (!platform::fs::atomicReplace(dbPath(), asText(db)))
        throw TableError(ErrorKind::Io, "Cannot write " + dbPath().string());
}

void Table::open(bool salvage) {
    if (active()) return;
    if (!exists()) throw TableError(ErrorKind::NotFound, "Table does not exist: " + (dir_ / name_).string());
    const auto db = platform::fs::readFile(dbPath());
    if (!db) throw TableError(ErrorKind::Io, "Cannot read " + dbPath().string());
    std::string mb;
    if (platform::fs::exists(mbPath())) {
        auto content = platform::fs::readFile(mbPath());
        if (!content) throw TableError(ErrorKind::Io, "Cannot read " + mbPath().string());
        mb = std::move(*content);
    }
    auto span = [](const std::string& s) {
        return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    image_ = readTable(span(*db), span(mb), salvage);
    // The file does not record which fields are required (the engine keeps that in a companion file we
    // do not write); a table opened with the definitions it was created with keeps their flags.
    for (auto& f : image_.fields)
        for (const auto& d : defs_)
            if (d.required && platform::fs::iequals(d.name, f.name)) f.required = true;
    defs_ = image_.fields;
    offsets_ = fieldOffsets(image_.fields);
    fields_.clear();
    for (int i = 0; i < static_cast<int>(image_.fields.size()); ++i)
        fields_.push_back(Field(this, i));
    state_ = State::Browse;
    dirty_ = false;
    batch_ = 0;
    first();
}

void Table::close() {
    if (!active()) return;
    if (state_ == State::Edit || state_ == State::Insert) cancel();
    const bool pending = dirty_;
    batch_ = 0;
    dirty_ = false;
    state_ = State::Inactive;
    if (pending) writeFiles();
    image_.rows.clear();
}

void Table::requireOpen() const {
    if (!active()) throw TableError(ErrorKind::State, "Cannot perform this operation on a closed table");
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

void Table::post() {
    requireOpen();
    if (state_ != State::Edit && state_ != State::Insert) return;
    for (std::size_t i = 0; i < image_.fields.size(); ++i)
        if (image_.fields[i].required && fields_[i].isNull())
            throw TableError(ErrorKind::Required, "Field '" + image_.fields[i].name + "' must have a value");
    auto& rows = image_.rows;
    if (state_ == State::Edit) {
        Row old = std::move(rows[static_cast<std::size_t>(cur_)]);
        rows[static_cast<std::size_t>(cur_)] = buffer_;
        try {
            commit();
        } catch (...) {
            rows[static_cast<std::size_t>(cur_)] = std::move(old);
            throw;
        }
    } else {
        const int at = appending_ || rows.empty() ? static_cast<int>(rows.size()) : cur_;
        rows.insert(rows.begin() + at, buffer_);
        try {
            commit();
        } catch (...) {
            rows.erase(rows.begin() + at);
            throw;
        }
        cur_ = at;
    }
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
    auto& rows = image_.rows;
    Row old = std::move(rows[static_cast<std::size_t>(cur_)]);
    rows.erase(rows.begin() + cur_);
    try {
        commit();
    } catch (...) {
        rows.insert(rows.begin() + cur_, std::move(old));
        throw;
    }
    if (cur_ >= recordCount()) cur_ = std::max(0, recordCount() - 1);
    eof_ = bof_ = rows.empty();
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
        writeFiles();
        dirty_ = false;
    }
}

void Table::commit() {
    if (batch_ > 0) {
        dirty_ = true;
        return;
    }
    writeFiles();
}

void Table::writeFiles() {
    if (hasBlobFields(image_.fields)) {
        const fs::path mb = mbPath();
        std::error_code ec;
        const bool have = fs::exists(mb, ec);
        const std::uint64_t size = have ? fs::file_size(mb, ec) : 0;
        if (ec) throw TableError(ErrorKind::Io, "Cannot read " + mb.string());
        TableImage placed = image_; // locations are kept only once the blocks are on disk
        std::uint64_t offset = 0;
        const Bytes blocks = placeBlobs(placed, size, offset);
        if (!blocks.empty()) {
            const bool ok =
                offset == 0 ? platform::fs::atomicReplace(mb, asText(blocks)) : writeAt(mb, offset, blocks);
            if (!ok) throw TableError(ErrorKind::Io, "Cannot write " + mb.string());
            image_.rows = std::move(placed.rows);
        }
    }
    const Bytes db = writeTableFile(image_, dbPath().filename().string());
    if (!platform::fs::atomicReplace(dbPath(), asText(db)))
        throw TableError(ErrorKind::Io, "Cannot write " + dbPath().string());
}

int Table::batchMove(Table& source) {
    requireOpen();
    source.requireOpen();
    if (state_ != State::Browse) post();
    const std::size_t columns = std::min(source.image_.fields.size(), image_.fields.size());
    int moved = 0;
    for (const Row& from : source.image_.rows) {
        Row to = emptyRow(image_.fields);
        try {
            for (std::size_t k = 0; k < columns; ++k) {
                const FieldDef& sf = source.image_.fields[k];
                const FieldDef& df = image_.fields[k];
                Cell sc{sf, const_cast<std::uint8_t*>(from.record.data()) + source.offsets_[k],
                        physicalSize(sf)};
                Cell dc{df, to.record.data() + offsets_[k], physicalSize(df)};
                if (cellIsNull(sc, from.blobs[k])) continue;
                if (sf.type == df.type && physicalSize(sf) == physicalSize(df)) {
                    std::copy_n(sc.p, sc.n, dc.p);
                    to.blobs[k] = from.blobs[k];
                    to.blobs[k].location = 0;
                } else if (sf.type == FieldType::Bytes || isBlobType(sf.type)) {
                    setCellBytes(dc, to.blobs[k], cellBytes(sc, from.blobs[k]));
                } else {
                    setCellText(dc, to.blobs[k], cellText(sc, from.blobs[k]));
                }
            }
        } catch (const TableError&) {
            continue; // a row that does not fit is skipped; the move goes on
        }
        image_.rows.push_back(std::move(to));
        ++moved;
    }
    if (moved > 0) commit();
    return moved;
}

} // namespace platform::table
