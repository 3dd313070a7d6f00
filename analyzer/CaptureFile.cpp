#include "analyzer/CaptureFile.h"

#include "common/MMessage.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstring>

namespace qevano {

namespace bytes = platform::bytes;

int SaveCaptureFile(const std::filesystem::path& file, const FrameRing& ring, std::int32_t captured,
                    const ProgressCalls* progress) {
    const std::int64_t n = std::min<std::int64_t>(ring.allocated() ? ring.capacity() : 0, captured);
    if (n < 1) return MsgNo(7050);
    const ProgressScope shown(progress, "Frame Save in progress", static_cast<std::uint32_t>(n));
    bytes::Writer w;
    w.u8(6).fixedString("Topaxa", 9);
    w.le16(static_cast<std::uint16_t>(ring.slotSize()));
    w.le32(static_cast<std::uint32_t>(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        shown.step(i);
        const SlotView slot = ring.view(i);
        if (slot.storedLength() > MaxFrameLength) return MsgNo(5800);
        w.raw(slot.bytes().first(SlotHeaderSize + slot.length()));
    }
    const Bytes& out = w.bytes();
    if (!platform::fs::atomicReplace(file,
                                     std::string_view(reinterpret_cast<const char*>(out.data()), out.size())))
        return MsgNo(5803);
    return 0;
}

int ParseCaptureFile(ByteSpan content, FrameRing& ring, std::uint32_t& frames,
                     const ProgressCalls* progress) {
    bytes::Reader r(content);
    const std::uint8_t tagLength = r.u8();
    const ByteSpan tagBytes = r.take(9);
    const std::uint16_t slotSize = r.le16();
    const std::int32_t count = r.le32s();
    if (!r.ok() || tagLength > 9) return MsgNo(5801);
    const std::string tag(reinterpret_cast<const char*>(tagBytes.data()), tagLength);
    if (!platform::fs::iequals(tag, "Qevano") && !platform::fs::iequals(tag, "Topaxa")) return MsgNo(5801);
    if (slotSize > MaxFrameLength) return MsgNo(5800);
    if (slotSize < MinSlotSize || count < 0) return MsgNo(5801);
    // Every record takes at least its header: a count the file cannot hold marks a damaged file (and
    // would ask for a ring far larger than the file).
    if (static_cast<std::uint64_t>(count) > r.remaining() / SlotHeaderSize) return MsgNo(5801);
    const ProgressScope shown(progress, "Frame Load in progress", static_cast<std::uint32_t>(count));
    FrameRing loaded = FrameRing::Allocate(slotSize, static_cast<std::uint32_t>(count));
    if (!loaded.allocated()) return MsgNo(5255);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        shown.step(i);
        const ByteSpan header = r.take(SlotHeaderSize);
        const std::uint32_t length = bytes::le32At(header, SlotLengthOffset).value_or(0);
        if (!r.ok() || length > slotSize - SlotHeaderSize) return MsgNo(5801); // would overrun its slot
        const ByteSpan frame = r.take(length);
        if (!r.ok()) return MsgNo(5801); // cut short
        std::uint8_t* slot = loaded.slotData(i);
        std::memcpy(slot, header.data(), SlotHeaderSize);
        if (length > 0) std::memcpy(slot + SlotHeaderSize, frame.data(), length);
    }
    ring = std::move(loaded);
    frames = static_cast<std::uint32_t>(count);
    return 0;
}

int LoadCaptureFile(const std::filesystem::path& file, FrameRing& ring, std::uint32_t& frames,
                    const ProgressCalls* progress) {
    const auto content = platform::fs::readFile(file);
    if (!content) return MsgNo(5801);
    return ParseCaptureFile(ByteSpan(reinterpret_cast<const std::uint8_t*>(content->data()), content->size()),
                            ring, frames, progress);
}

} // namespace qevano
