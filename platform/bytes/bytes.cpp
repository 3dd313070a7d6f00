/*
 * Decodes and builds integers, byte runs and text fields in either byte order, one byte at a time
 * with shifts, so the host's own byte order and alignment play no part. The single reads and the
 * Reader share one bounds test; the Reader adds a position and a failure flag, both checked before
 * a byte is touched. The Writer grows a vector, and its multi-byte appends are overwrites placed
 * at the current end.
 */
#include "platform/bytes/bytes.h"

#include <cctype>

namespace platform::bytes {

namespace {
// The offset is tested first so that the subtraction cannot wrap. A plain off + n could: SIZE_MAX
// + 2 is 1, which would pass for a span of three bytes.
bool fits(ByteSpan s, std::size_t off, std::size_t n) {
    return off <= s.size() && n <= s.size() - off;
}
} // namespace

std::optional<std::uint8_t> u8At(ByteSpan s, std::size_t off) {
    if (!fits(s, off, 1)) return std::nullopt;
    return s[off];
}
std::optional<std::uint16_t> le16At(ByteSpan s, std::size_t off) {
    if (!fits(s, off, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(s[off] | (s[off + 1] << 8));
}
std::optional<std::uint32_t> le32At(ByteSpan s, std::size_t off) {
    if (!fits(s, off, 4)) return std::nullopt;
    // Each byte is widened to unsigned before the shift; left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(s[off]) | static_cast<std::uint32_t>(s[off + 1]) << 8 |
           static_cast<std::uint32_t>(s[off + 2]) << 16 | static_cast<std::uint32_t>(s[off + 3]) << 24;
}
std::optional<std::uint16_t> be16At(ByteSpan s, std::size_t off) {
    if (!fits(s, off, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(s[off] << 8 | s[off + 1]);
}
std::optional<std::uint32_t> be32At(ByteSpan s, std::size_t off) {
    if (!fits(s, off, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(s[off]) << 24 | static_cast<std::uint32_t>(s[off + 1]) << 16 |
           static_cast<std::uint32_t>(s[off + 2]) << 8 | static_cast<std::uint32_t>(s[off + 3]);
}

// Once ok_ is false, even a read that would fit is refused. A refused read leaves pos_ where it
// was.
bool Reader::need(std::size_t n) {
    if (!ok_ || !fits(data_, pos_, n)) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint8_t Reader::u8() {
    if (!need(1)) return 0;
    return data_[pos_++];
}
std::uint16_t Reader::le16() {
    if (!need(2)) return 0;
    // Dereferencing is sound because need() has just passed the same bounds test that le16At()
    // makes.
    auto v = *le16At(data_, pos_);
    pos_ += 2;
    return v;
}
std::uint32_t Reader::le32() {
    if (!need(4)) return 0;
    auto v = *le32At(data_, pos_);
    pos_ += 4;
    return v;
}
std::uint64_t Reader::le64() {
    if (!need(8)) return 0;
    std::uint64_t lo = *le32At(data_, pos_), hi = *le32At(data_, pos_ + 4);
    pos_ += 8;
    return lo | hi << 32;
}
std::uint16_t Reader::be16() {
    if (!need(2)) return 0;
    auto v = *be16At(data_, pos_);
    pos_ += 2;
    return v;
}
std::uint32_t Reader::be32() {
    if (!need(4)) return 0;
    auto v = *be32At(data_, pos_);
    pos_ += 4;
    return v;
}
ByteSpan Reader::take(std::size_t n) {
    if (!need(n)) return {};
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
}
// The whole width is consumed even if a zero comes early, so the next field is read from its
// proper place: "AB" and two zeros with n = 4 give "AB" and move on by 4. With fewer than n bytes
// left the result is empty and the reader has failed.
std::string Reader::fixedString(std::size_t n) {
    auto s = take(n);
    std::string out;
    for (auto c : s) {
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}
void Reader::skip(std::size_t n) {
    (void)take(n);
}
// The end itself is a valid target. A good seek moves the position but does not clear an earlier
// failure.
void Reader::seek(std::size_t pos) {
    if (pos > data_.size())
        ok_ = false;
    else
        pos_ = pos;
}

// Never shrinks, so an overwrite inside the vector keeps what follows it.
void Writer::ensure(std::size_t end) {
    if (out_.size() < end) out_.resize(end, 0);
}
Writer& Writer::u8(std::uint8_t v) {
    out_.push_back(v);
    return *this;
}
Writer& Writer::le16(std::uint16_t v) {
    putLe16(out_.size(), v);
    return *this;
}
Writer& Writer::le32(std::uint32_t v) {
    putLe32(out_.size(), v);
    return *this;
}
Writer& Writer::le64(std::uint64_t v) {
    le32(static_cast<std::uint32_t>(v));
    return le32(static_cast<std::uint32_t>(v >> 32));
}
Writer& Writer::be16(std::uint16_t v) {
    putBe16(out_.size(), v);
    return *this;
}
Writer& Writer::be32(std::uint32_t v) {
    putBe32(out_.size(), v);
    return *this;
}
// The span must not view this writer's own bytes: a vector cannot insert a range of its own
// elements.
Writer& Writer::raw(ByteSpan b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
}
Writer& Writer::raw(std::string_view s) {
    out_.insert(out_.end(), s.begin(), s.end());
    return *this;
}
Writer& Writer::fixedString(std::string_view s, std::size_t n) {
    auto start = out_.size();
    // Zeros go in first, so short text is padded already. Text of n bytes or more fills the field
    // and leaves no closing zero.
    ensure(start + n);
    for (std::size_t i = 0; i < n && i < s.size(); ++i)
        out_[start + i] = static_cast<std::uint8_t>(s[i]);
    return *this;
}
Writer& Writer::zeros(std::size_t n) {
    ensure(out_.size() + n);
    return *this;
}
void Writer::putU8(std::size_t off, std::uint8_t v) {
    ensure(off + 1);
    out_[off] = v;
}
void Writer::putLe16(std::size_t off, std::uint16_t v) {
    ensure(off + 2);
    out_[off] = static_cast<std::uint8_t>(v);
    out_[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Writer::putLe32(std::size_t off, std::uint32_t v) {
    ensure(off + 4);
    for (int i = 0; i < 4; ++i)
        out_[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Writer::putBe16(std::size_t off, std::uint16_t v) {
    ensure(off + 2);
    out_[off] = static_cast<std::uint8_t>(v >> 8);
    out_[off + 1] = static_cast<std::uint8_t>(v);
}
void Writer::putBe32(std::size_t off, std::uint32_t v) {
    ensure(off + 4);
    for (int i = 0; i < 4; ++i)
        out_[off + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

std::string toHex(ByteSpan b, std::string_view sep) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) out += sep;
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 15]);
    }
    return out;
}

std::optional<Bytes> fromHex(std::string_view hex) {
    Bytes out;
    // -1 means that no first digit is waiting. Blanks are skipped even between the two digits of a
    // byte, so "0 a" yields 0x0A.
    int nibble = -1;
    for (char c : hex) {
        // The cast is needed because isspace() is undefined for negative char values.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return std::nullopt;
        if (nibble < 0)
            nibble = v;
        else {
            out.push_back(static_cast<std::uint8_t>(nibble << 4 | v));
            nibble = -1;
        }
    }
    // A digit left without its partner makes the whole text invalid; empty text gives an empty
    // vector.
    if (nibble >= 0) return std::nullopt;
    return out;
}

} // namespace platform::bytes
