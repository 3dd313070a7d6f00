/*
 * Reads and writes the fields of a slot and allocates the block behind the ring. The frame length
 * is bounded on both sides: the writer stores the number of bytes it kept, and the reader cuts a
 * stored length to what the slot has behind its header, whoever filled it.
 */
#include "analyzer/FrameSlot.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace qevano {

namespace bytes = platform::bytes;

std::uint32_t SlotView::storedLength() const {
    return bytes::le32At(slot_, SlotLengthOffset).value_or(0);
}

std::uint32_t SlotView::length() const {
    if (slot_.size() <= SlotHeaderSize) return 0;
    // In a 100-byte slot a stored length of 200 gives 100 - 32 = 68. The test above keeps the
    // unsigned subtraction from wrapping.
    return static_cast<std::uint32_t>(std::min<std::size_t>(storedLength(), slot_.size() - SlotHeaderSize));
}

SlotTime SlotView::time() const {
    bytes::Reader r(slot_, SlotTimeOffset);
    SlotTime t;
    t.hour = r.le16s();
    t.minute = r.le16s();
    t.second = r.le16s();
    t.millisecond = r.le16s();
    // A slot too short for all four fields gives 00:00:00.000, not a mix of read and missing
    // values.
    return r.ok() ? t : SlotTime{};
}

Frame SlotView::frame() const {
    if (slot_.size() <= SlotHeaderSize) return Frame();
    return Frame(slot_.subspan(SlotHeaderSize, length()));
}

void WriteSlot(std::uint8_t* slot, std::size_t slotSize, ByteSpan frame, SlotTime time) {
    if (slotSize < SlotHeaderSize) return;
    std::memset(slot, 0, SlotHeaderSize);
    const std::size_t n = std::min(frame.size(), slotSize - SlotHeaderSize);
    bytes::Writer w(Bytes(SlotHeaderSize, 0));
    w.putLe32(SlotLengthOffset, static_cast<std::uint32_t>(n));
    w.putLe16(SlotTimeOffset, static_cast<std::uint16_t>(time.hour));
    w.putLe16(SlotTimeOffset + 2, static_cast<std::uint16_t>(time.minute));
    w.putLe16(SlotTimeOffset + 4, static_cast<std::uint16_t>(time.second));
    w.putLe16(SlotTimeOffset + 6, static_cast<std::uint16_t>(time.millisecond));
    std::memcpy(slot, w.bytes().data(), SlotHeaderSize);
    if (n > 0) std::memcpy(slot + SlotHeaderSize, frame.data(), n);
    // Clears the tail, so a reused slot keeps no bytes of a longer earlier frame.
    if (slotSize > SlotHeaderSize + n)
        std::memset(slot + SlotHeaderSize + n, 0, slotSize - SlotHeaderSize - n);
}

Bytes MakeSlot(ByteSpan frame, std::size_t slotSize, SlotTime time) {
    // Raised to at least the header size, since WriteSlot does nothing for a smaller slot.
    Bytes slot(std::max(slotSize, SlotHeaderSize), 0);
    WriteSlot(slot.data(), slot.size(), frame, time);
    return slot;
}

FrameRing FrameRing::Allocate(std::uint32_t slotSize, std::uint32_t capacity) {
    FrameRing ring;
    if (slotSize < MinSlotSize || capacity == 0) return ring;
    try {
        ring.data_.assign(std::size_t(slotSize) * capacity, 0);
    } catch (const std::exception&) { // too large for this machine
        return FrameRing();
    }
    ring.slotSize_ = slotSize;
    ring.capacity_ = capacity;
    return ring;
}

} // namespace qevano
