// Little- and big-endian readers and writers over byte spans. Every read is bounds-checked: a reader
// that runs past its end stops, remembers that it failed, and yields zeros from then on, so a parser
// checks `ok()` once at the end instead of after every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bytes {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// Single reads at an explicit offset; std::nullopt when the value does not fit in the span.
std::optional<std::uint8_t> u8At(ByteSpan s, std::size_t off);
std::optional<std::uint16_t> le16At(ByteSpan s, std::size_t off);
std::optional<std::uint32_t> le32At(ByteSpan s, std::size_t off);
std::optional<std::uint16_t> be16At(ByteSpan s, std::size_t off);
std::optional<std::uint32_t> be32At(ByteSpan s, std::size_t off);

// A cursor over a span. Reads past the end set the failure flag and return 0 / empty.
class Reader {
public:
    explicit Reader(ByteSpan s, std::size_t pos = 0) : data_(s), pos_(pos), ok_(pos <= s.size()) {}

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t le16();
    std::uint32_t le32();
    std::uint64_t le64();
    std::uint16_t be16();
    std::uint32_t be32();
    std::int16_t le16s() { return static_cast<std::int16_t>(le16()); }
    std::int32_t le32s() { return static_cast<std::int32_t>(le32()); }
    std::int16_t be16s() { return static_cast<std::int16_t>(be16()); }
    // n raw bytes; an empty span (and failure) when fewer remain.
    ByteSpan take(std::size_t n);
    // A fixed-width text field: bytes up to the first zero, at most n bytes consumed.
    std::string fixedString(std::size_t n);
    void skip(std::size_t n);
    void seek(std::size_t pos);

    std::size_t pos() const { return pos_; }
    std::size_t remaining() const { return ok_ && pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    std::size_t size() const { return data_.size(); }
    bool ok() const { return ok_; }
    bool has(std::size_t n) const { return ok_ && n <= remaining(); }

private:
    bool need(std::size_t n);
    ByteSpan data_;
    std::size_t pos_;
    bool ok_;
};

// Appends to a byte vector, or overwrites at an explicit offset (growing the vector as needed).
class Writer {
public:
    Writer() = default;
    explicit Writer(Bytes initial) : out_(std::move(initial)) {}

    Writer& u8(std::uint8_t v);
    Writer& le16(std::uint16_t v);
    Writer& le32(std::uint32_t v);
    Writer& le64(std::uint64_t v);
    Writer& be16(std::uint16_t v);
    Writer& be32(std::uint32_t v);
    Writer& raw(ByteSpan b);
    Writer& raw(std::string_view s);
    // Text padded with zeros (or cut) to exactly n bytes.
    Writer& fixedString(std::string_view s, std::size_t n);
    Writer& zeros(std::size_t n);

    // Writes at an absolute offset without moving the append position.
    void putU8(std::size_t off, std::uint8_t v);
    void putLe16(std::size_t off, std::uint16_t v);
    void putLe32(std::size_t off, std::uint32_t v);
    void putBe16(std::size_t off, std::uint16_t v);
    void putBe32(std::size_t off, std::uint32_t v);

    std::size_t size() const { return out_.size(); }
    const Bytes& bytes() const { return out_; }
    Bytes take() { return std::move(out_); }

private:
    void ensure(std::size_t end);
    Bytes out_;
};

// Hex dump helpers for tests and traces: "0A 1B ..." and back.
std::string toHex(ByteSpan b, std::string_view sep = " ");
std::optional<Bytes> fromHex(std::string_view hex);

} // namespace platform::bytes
