/*
 * Moves the frames of the ring into a file and back. Saving builds the whole image in memory and
 * hands it over in one call at the end, so an early return leaves the file on disk as it was.
 * Loading reads the file whole and passes its bytes to the parser, which callers that already hold
 * the bytes can use directly. The parser fills a ring of its own and moves it into the caller's as
 * its last step, so a refusal leaves both the ring and the frame count unchanged.
 */
#include "analyzer/CaptureFile.h"

#include "common/MMessage.h"
#include "platform/fs/fs.h"
#include "platform/fs/userfile.h"

#include <algorithm>
#include <cstring>

namespace qevano {

namespace bytes = platform::bytes;

int SaveCaptureFile(const std::filesystem::path& file, const FrameRing& ring, std::int32_t captured,
                    const ProgressCalls* progress) {
    // More frames may have been captured than the ring has slots: with a capacity of 100, 250
    // captured frames give n = 100 and 40 give 40. The 64-bit type holds the unsigned capacity and
    // the signed count alike, so a negative count stays negative and ends at the next test.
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
        // Judged by the length in the header before it is cut to the slot, so a stored 1551 ends
        // the save here.
        if (slot.storedLength() > MaxFrameLength) return MsgNo(5800);
        // The unused rest of the slot is left out: a 60-byte frame takes 32 + 60 = 92 bytes
        // whatever the slot size. The parser therefore finds the next record only through the
        // length in the header.
        w.raw(slot.bytes().first(SlotHeaderSize + slot.length()));
    }
    const Bytes& out = w.bytes();
    if (!platform::fs::atomicReplace(file,
                                     std::string_view(reinterpret_cast<const char*>(out.data()), out.size())))
        return MsgNo(5803);
    return 0;
}

int ParseCaptureFile(ByteSpan content, FrameRing& ring, std::uint32_t& frames, const ProgressCalls* progress,
                     std::string* reason) {
    // The status, with the catalogue's reason why (`number`, its arguments) where one is asked for.
    const auto refuse = [reason](int status, unsigned number, std::initializer_list<std::string> arguments) {
        if (reason) *reason = FormatMessageText(LoadMessage(number), arguments);
        return status;
    };
    bytes::Reader r(content);
    const std::uint8_t tagLength = r.u8();
    const ByteSpan tagBytes = r.take(9);
    const std::uint16_t slotSize = r.le16();
    const std::int32_t count = r.le32s();
    // This one test stands for all four reads above and has to come before the tag bytes are used.
    if (!r.ok()) return refuse(MsgNo(5801), MsgNo(5814), {});
    const std::string tag(reinterpret_cast<const char*>(tagBytes.data()),
                          std::min<std::size_t>(tagLength, 9));
    if (tagLength > 9 || (!platform::fs::iequals(tag, "Qevano") && !platform::fs::iequals(tag, "Topaxa")))
        return refuse(MsgNo(5801), MsgNo(5815), {});
    // The lower bound also protects the subtraction slotSize - SlotHeaderSize in the loop, which
    // is unsigned and would wrap for a slot smaller than its header.
    if (slotSize > MaxFrameLength || slotSize < MinSlotSize)
        return refuse(slotSize > MaxFrameLength ? MsgNo(5800) : MsgNo(5801), MsgNo(5816),
                      {std::to_string(slotSize), std::to_string(MinSlotSize)});
    // Every record takes at least its header: a count the file cannot hold marks a damaged file (and
    // would ask for a ring far larger than the file).
    const std::uint64_t most = r.remaining() / SlotHeaderSize;
    // With 100 bytes left, most is 100 / 32 = 3 and a count of 4 is refused. A count of 0 passes
    // here and ends at the allocation below, which gives no ring for it.
    if (count < 0 || static_cast<std::uint64_t>(count) > most)
        return refuse(MsgNo(5801), MsgNo(5817), {std::to_string(count), std::to_string(most)});
    const ProgressScope shown(progress, "Frame Load in progress", static_cast<std::uint32_t>(count));
    FrameRing loaded = FrameRing::Allocate(slotSize, static_cast<std::uint32_t>(count));
    if (!loaded.allocated()) return MsgNo(5255);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        shown.step(i);
        const std::string frame = std::to_string(i + 1), of = std::to_string(count);
        const ByteSpan header = r.take(SlotHeaderSize);
        if (!r.ok()) return refuse(MsgNo(5801), MsgNo(5818), {frame, of});
        const std::uint32_t length = bytes::le32At(header, SlotLengthOffset).value_or(0);
        // Keeps the copy below inside the slot: a slot size of 100 leaves 68 frame bytes, so a
        // length of 69 is refused.
        if (length > slotSize - SlotHeaderSize) return refuse(MsgNo(5801), MsgNo(5819), {frame});
        const ByteSpan bytesOfFrame = r.take(length);
        if (!r.ok()) return refuse(MsgNo(5801), MsgNo(5818), {frame, of});
        std::uint8_t* slot = loaded.slotData(i);
        std::memcpy(slot, header.data(), SlotHeaderSize);
        if (length > 0) std::memcpy(slot + SlotHeaderSize, bytesOfFrame.data(), length);
    }
    ring = std::move(loaded);
    frames = static_cast<std::uint32_t>(count);
    return 0;
}

int LoadCaptureFile(const std::filesystem::path& file, FrameRing& ring, std::uint32_t& frames,
                    const ProgressCalls* progress, std::string* reason) {
    // Only a plain file is read: a FIFO would hold the program up until something writes into it.
    const auto opened = platform::fs::openUserFile(file, platform::fs::Want::File);
    const auto content = opened.readAll();
    if (!content) {
        // Missing content means that the open was refused or that an opened file could not be
        // read; `opened` tells the two apart.
        if (reason) *reason = FileRefusalReason(opened ? platform::fs::Refusal::Failed : opened.refusal());
        return MsgNo(5806);
    }
    return ParseCaptureFile(ByteSpan(reinterpret_cast<const std::uint8_t*>(content->data()), content->size()),
                            ring, frames, progress, reason);
}

} // namespace qevano
