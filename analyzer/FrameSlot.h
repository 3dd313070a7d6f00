// The frame slot, the record in which the analyzer keeps one captured frame, and the ring of slots that
// the capture window fills. A slot is a 32-byte header followed by the frame bytes, S bytes in all; the
// capture library's poll block, the recording files and the capture file carry the same slots.
#pragma once

#include "platform/bytes/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qevano {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;

// Header layout (little-endian): 4-7 frame length, 22-29 hour, minute, second, millisecond.
inline constexpr std::size_t SlotHeaderSize = 32;
inline constexpr std::size_t SlotLengthOffset = 4;
inline constexpr std::size_t SlotTimeOffset = 22;
// The longest frame a capture file record may carry.
inline constexpr std::uint32_t MaxFrameLength = 1550;

// The time of reception as the capture library stamps it (UTC time of day).
struct SlotTime {
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
    std::int16_t millisecond = 0;
    bool valid() const {
        return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
               millisecond >= 0 && millisecond < 1000;
    }
};

// The bytes of one frame, read through bounds checks: a field beyond the frame's end is absent, never
// read from memory behind it.
class Frame {
public:
    Frame() = default;
    explicit Frame(ByteSpan bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    ByteSpan bytes() const { return bytes_; }
    // True when bytes [offset, offset + n) lie within the frame.
    bool has(std::size_t offset, std::size_t n = 1) const {
        return offset <= bytes_.size() && n <= bytes_.size() - offset;
    }
    // The byte, or 0 past the end (callers test `has` where 0 would mislead).
    std::uint8_t u8(std::size_t k) const { return k < bytes_.size() ? bytes_[k] : 0; }
    bool is(std::size_t k, std::uint8_t v) const { return k < bytes_.size() && bytes_[k] == v; }
    std::uint16_t be16(std::size_t k) const { return static_cast<std::uint16_t>(u8(k) << 8 | u8(k + 1)); }
    std::uint32_t be24(std::size_t k) const {
        return static_cast<std::uint32_t>(u8(k)) << 16 | static_cast<std::uint32_t>(u8(k + 1)) << 8 |
               u8(k + 2);
    }
    std::uint32_t be32(std::size_t k) const {
        return static_cast<std::uint32_t>(be16(k)) << 16 | be16(k + 2);
    }

private:
    ByteSpan bytes_;
};

// A read-only view of one slot. The frame length is taken as stored but never beyond what the slot
// holds, so every reader stays within the slot even when a file or a library put a wrong length there.
class SlotView {
public:
    explicit SlotView(ByteSpan slot) : slot_(slot) {}
    // The frame length as the header says (may exceed what the slot holds).
    std::uint32_t storedLength() const;
    // The number of frame bytes that are really there: min(stored length, slot size - 32).
    std::uint32_t length() const;
    SlotTime time() const;
    Frame frame() const;
    ByteSpan bytes() const { return slot_; }

private:
    ByteSpan slot_;
};

// Builds a slot of `slotSize` bytes around a frame (test fixtures, the capture library's stand-in and
// the long-term recording use it); frame bytes beyond the slot are dropped and the length says so.
Bytes MakeSlot(ByteSpan frame, std::size_t slotSize, SlotTime time = {});
void WriteSlot(std::uint8_t* slot, std::size_t slotSize, ByteSpan frame, SlotTime time);

// The ring: C slots of S bytes in one block, slot i at offset i x S.
class FrameRing {
public:
    FrameRing() = default;
    // An empty ring when the geometry is unusable (no slot, or a slot without room for a frame byte) or
    // the memory cannot be had; `allocated()` tells.
    static FrameRing Allocate(std::uint32_t slotSize, std::uint32_t capacity);
    bool allocated() const { return !data_.empty(); }
    std::uint32_t slotSize() const { return slotSize_; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint8_t* slotData(std::uint32_t i) { return data_.data() + std::size_t(i) * slotSize_; }
    ByteSpan slot(std::uint32_t i) const {
        return ByteSpan(data_).subspan(std::size_t(i) * slotSize_, slotSize_);
    }
    SlotView view(std::uint32_t i) const { return SlotView(slot(i)); }
    ByteSpan all() const { return data_; }
    std::uint8_t* data() { return data_.data(); }

private:
    std::uint32_t slotSize_ = 0;
    std::uint32_t capacity_ = 0;
    Bytes data_;
};

// The smallest slot that can hold a frame header and one frame byte.
inline constexpr std::uint32_t MinSlotSize = SlotHeaderSize + 1;

} // namespace qevano
