/*
 * Writes and reads the byte layouts of the DDE blocks. The XlTable functions build a one-cell
 * table and turn a poked one back into text. For blocked DDE, the entry functions such as
 * ValueBytes give bare entries, which BlockBuilder groups into records and closes with Finish.
 * WalkBlock goes the opposite way through readEntry and readValue, so a layout changed on one side
 * has to change on the other.
 */
#include "protocol/ddeformat/DdeFormats.h"

#include <cstdio>
#include <cstring>

namespace ddeformat {

using platform::bytes::Reader;
using platform::bytes::Writer;

std::optional<DdeBlock> ReadDdeBlock(ByteSpan block) {
    if (block.size() < 4) return std::nullopt;
    Reader r(block);
    DdeBlock b;
    b.flags = r.le16();
    b.format = r.le16();
    // The data is a view into the caller's block, which has to outlive the result.
    b.data = block.subspan(4);
    return b;
}

Bytes MakeDdeBlock(std::uint16_t flags, std::uint16_t format, ByteSpan data, std::size_t size) {
    Writer w;
    w.le16(flags).le16(format).raw(data);
    // The comparison keeps the unsigned subtraction from wrapping. The default size 0 adds
    // nothing; 20 data bytes with size 26 get two zeros after the 24 bytes written.
    if (w.size() < size) w.zeros(size - w.size());
    return w.take();
}

std::string TextOf(ByteSpan data) {
    std::size_t n = 0;
    // The bound is tested before the byte, because the data may end without a zero.
    while (n < data.size() && data[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(data.data()), n);
}

namespace {
constexpr std::uint16_t kXlTable = 0x0010, kXlFloat = 0x0001, kXlString = 0x0002, kXlBool = 0x0003,
                        kXlInt = 0x0006;

void tableRecord(Writer& w) {
    w.le16(kXlTable).le16(4).le16(1).le16(1);
}
} // namespace

Bytes XlTableNumber(double value) {
    Writer w;
    tableRecord(w);
    std::uint64_t bits;
    // Copies the bit pattern, not the numeric value; le64 then fixes the byte order.
    std::memcpy(&bits, &value, sizeof bits);
    w.le16(kXlFloat).le16(8).le64(bits);
    return w.take();
}

Bytes XlTableString(std::string_view text) {
    // The length is sent in a single byte, so 255 is the most it can express.
    if (text.size() > 255) text = text.substr(0, 255);
    Writer w;
    tableRecord(w);
    // The record size counts the length byte as well: "AB" gives size 3, then length 2.
    w.le16(kXlString)
        .le16(static_cast<std::uint16_t>(text.size() + 1))
        .u8(static_cast<std::uint8_t>(text.size()));
    w.raw(text);
    return w.take();
}

std::optional<std::string> XlTableToText(ByteSpan data) {
    Reader r(data);
    // The reads run left to right and stop at the first mismatch, so the reader stands behind the
    // table record only when all four words agree.
    if (r.le16() != kXlTable || r.le16() != 4 || r.le16() != 1 || r.le16() != 1 || !r.ok())
        return std::nullopt;
    auto type = r.le16();
    auto size = r.le16();
    if (!r.ok() || !r.has(size)) return std::nullopt; // a record size past the block's end
    char text[128];
    switch (type) {
    case kXlFloat: {
        // A larger size is accepted and the surplus ignored; only the first 8 bytes count.
        if (size < 8) return std::nullopt;
        std::uint64_t bits = r.le64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        std::snprintf(text, sizeof text, "%-80.40f", d);
        return std::string(text);
    }
    case kXlString: {
        if (size < 1) return std::nullopt;
        std::size_t n = r.u8();
        // One byte of the record is the length itself. Size 3 leaves room for 2 characters, so a
        // length of 9 is refused; the size test before it keeps the subtraction from wrapping.
        if (n > static_cast<std::size_t>(size) - 1) return std::nullopt; // a length past its record
        auto chars = r.take(n);
        return std::string(reinterpret_cast<const char*>(chars.data()), chars.size());
    }
    case kXlBool:
        if (size < 2) return std::nullopt;
        std::snprintf(text, sizeof text, "%d", static_cast<int>(r.le16()));
        return std::string(text);
    case kXlInt:
        if (size < 2) return std::nullopt;
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(r.le16()));
        return std::string(text);
    default:
        return std::nullopt;
    }
}

namespace blocked {

// Must agree with ValueBytes. The sizes start from 5 bytes of handle and type; time and quality
// add 4, and a string adds a 2-byte length and a terminator, hence 8 or 12 plus the text. An
// unknown type gives 0.
std::size_t ValueSize(std::uint8_t type, std::size_t textLength) {
    switch (type) {
    case kString:
        return textLength + 8;
    case kInteger:
    case kReal:
        return 9;
    case kDiscrete:
        return 5;
    case kTimeBase:
        return 13;
    case kStringTQ:
        return textLength + 12;
    case kIntegerTQ:
    case kRealTQ:
        return 13;
    case kDiscreteTQ:
        return 9;
    default:
        return 0;
    }
}

Bytes ValueBytes(const ValueEntry& v) {
    Writer w;
    // The type is masked first so that bit 7 comes from the discrete flag alone: type 4 with the
    // flag set becomes 0x84.
    w.le32(v.handle).u8(static_cast<std::uint8_t>((v.type & 0x7F) | (v.discrete ? kDiscreteBit : 0)));
    std::string_view text = v.text;
    if (text.size() > kMaxString) text = text.substr(0, kMaxString);
    std::uint32_t realBits;
    std::memcpy(&realBits, &v.real, sizeof realBits);
    // The four time-and-quality types are contiguous, 0x11 to 0x14; the time base, 0x10, lies just
    // outside the range and carries neither word.
    if (v.type >= kStringTQ && v.type <= kDiscreteTQ)
        w.le16(static_cast<std::uint16_t>(v.offset)).le16(v.quality);
    switch (v.type) {
    case kString:
    case kStringTQ:
        w.le16(static_cast<std::uint16_t>(text.size())).raw(text).u8(0);
        break;
    case kInteger:
    case kIntegerTQ:
        w.le32(static_cast<std::uint32_t>(v.integer));
        break;
    case kReal:
    case kRealTQ:
        w.le32(realBits);
        break;
    case kTimeBase:
        w.le64(v.time);
        break;
    // Discrete types end here because their value already travelled in bit 7 of the type byte.
    default:
        break;
    }
    return w.take();
}

Bytes HandleBytes(std::uint32_t handle) {
    Writer w;
    w.le32(handle);
    return w.take();
}

Bytes AdviseNewBytes(std::uint32_t clientId, std::string_view name) {
    Writer w;
    // The handle 0xFFFFFFFF tells readEntry that a client id and a name follow; with another
    // handle the advise entry is just those 4 bytes.
    w.le32(kNewItemHandle).le32(clientId).le16(static_cast<std::uint16_t>(name.size())).raw(name).u8(0);
    return w.take();
}

Bytes NewItemBytes(std::uint32_t serverHandle, std::uint32_t clientId) {
    Writer w;
    w.le32(serverHandle).le32(clientId);
    return w.take();
}

namespace {

// The caller has already checked that n characters and the terminator are there.
std::string readText(Reader& r, std::size_t n) {
    auto chars = r.take(n);
    r.skip(1); // the terminator
    return std::string(reinterpret_cast<const char*>(chars.data()), chars.size());
}

// One value entry; false when it runs past the end or has an unknown type.
bool readValue(Reader& r, ValueEntry& v) {
    v.handle = r.le32();
    auto type = r.u8();
    v.type = type & 0x7F;
    v.discrete = (type & kDiscreteBit) != 0;
    if (v.type >= kStringTQ && v.type <= kDiscreteTQ) {
        v.offset = r.le16s();
        v.quality = r.le16();
    }
    switch (v.type) {
    case kString:
    case kStringTQ: {
        std::size_t n = r.le16();
        // The extra byte is the terminator, which the length word does not count.
        if (!r.has(n + 1)) return false;
        v.text = readText(r, n);
        break;
    }
    case kInteger:
    case kIntegerTQ:
        v.integer = r.le32s();
        break;
    case kReal:
    case kRealTQ: {
        std::uint32_t bits = r.le32();
        std::memcpy(&v.real, &bits, sizeof v.real);
        break;
    }
    case kDiscrete:
    case kDiscreteTQ:
        break;
    case kTimeBase:
        v.time = r.le64();
        break;
    default:
        // Without a known type the entry's length is unknown, so the walk cannot go on; WalkBlock
        // reports this as Truncated too.
        return false;
    }
    return r.ok();
}

bool readEntry(Reader& r, std::uint8_t code, Entry& e) {
    switch (code) {
    case kAdvise:
        e.handle = r.le32();
        if (e.handle == kNewItemHandle) {
            e.clientId = r.le32();
            std::size_t n = r.le16();
            // The length is tested only after ok() confirms that it was really read.
            if (!r.ok() || !r.has(n + 1)) return false;
            e.name = readText(r, n);
        }
        return r.ok();
    case kUnadvise:
    case kAck:
    case kRefusal:
        e.handle = r.le32();
        return r.ok();
    case kNewItem:
        e.handle = r.le32();
        e.clientId = r.le32();
        return r.ok();
    case kPoke:
    case kData:
        return readValue(r, e.value);
    default:
        return false;
    }
}

} // namespace

// The length field in the header is not consulted; only the span's size limits the walk. A record
// that fails midway is dropped whole, while those before it stay in the result.
Walk WalkBlock(ByteSpan block) {
    Walk walk;
    Reader r(block, kHeaderSize);
    if (block.size() < kHeaderSize) {
        walk.end = WalkEnd::Truncated;
        return walk;
    }
    while (r.remaining() > 0) {
        if (!r.has(kRecordHeaderSize)) {
            walk.end = WalkEnd::Truncated;
            return walk;
        }
        Record record;
        record.code = r.u8();
        std::size_t count = r.le16();
        // Must come before the code check, which would refuse 9. Whatever follows the end record
        // is ignored, including the two bytes that Finish adds.
        if (record.code == kEnd) {
            walk.end = WalkEnd::End;
            return walk;
        }
        // Accepts 1 to 6 and 8; code 7 falls in the gap and is refused.
        if (record.code < kAdvise || (record.code > kData && record.code != kNewItem)) {
            walk.end = WalkEnd::UnknownCode;
            walk.unknownCode = record.code;
            return walk;
        }
        // Every entry takes at least 4 bytes: a count beyond what is left is a lie, not a reservation.
        if (count > r.remaining() / 4 + 1) {
            // The limit is coarse: with 4 bytes left it admits a count of 2, and readEntry then
            // refuses the second entry.
            walk.end = WalkEnd::Truncated;
            return walk;
        }
        record.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            Entry e;
            if (!readEntry(r, record.code, e)) {
                walk.end = WalkEnd::Truncated;
                return walk;
            }
            record.entries.push_back(std::move(e));
        }
        walk.records.push_back(std::move(record));
    }
    walk.end = WalkEnd::NoEnd;
    return walk;
}

// Reserves 13 bytes up front: the 8-byte header, the 3-byte end record and the 2 bytes after it. A
// block size of 8192 leaves 8179 for records, and one below 13 leaves none.
BlockBuilder::BlockBuilder(std::uint16_t flags, std::uint16_t format, std::size_t blockSize)
    : left_(blockSize >= 13 ? blockSize - 13 : 0) {
    Writer w;
    // The zero length is a placeholder that Finish overwrites.
    w.le16(flags).le16(format).le32(0);
    out_ = w.take();
}

bool BlockBuilder::Fits(std::uint8_t, std::size_t entrySize) const {
    // A record header is charged even if the entry would join the open record, so the answer errs
    // by 3 bytes towards refusing.
    return left_ >= entrySize + kRecordHeaderSize;
}

void BlockBuilder::Append(std::uint8_t code, ByteSpan entry) {
    // Offset 0 means that no record is open yet; a real record cannot start there because the
    // block header fills the first 8 bytes.
    if (code != code_ || recordAt_ == 0) {
        recordAt_ = out_.size();
        out_.push_back(code);
        out_.push_back(0);
        out_.push_back(0);
        code_ = code;
        left_ -= kRecordHeaderSize;
    }
    // The count lives only in the record's header, low byte first, and is raised there with every
    // entry.
    std::uint16_t count = static_cast<std::uint16_t>(out_[recordAt_ + 1] | (out_[recordAt_ + 2] << 8));
    ++count;
    out_[recordAt_ + 1] = static_cast<std::uint8_t>(count & 0xFF);
    out_[recordAt_ + 2] = static_cast<std::uint8_t>(count >> 8);
    out_.insert(out_.end(), entry.begin(), entry.end());
    // The room is unsigned and would wrap to a huge value if an entry were added without a
    // successful Fits.
    left_ -= entry.size();
}

Bytes BlockBuilder::Finish() {
    // The end record, then the two bytes the length counts beyond it.
    out_.push_back(kEnd);
    out_.push_back(0);
    out_.push_back(0);
    out_.push_back(0);
    out_.push_back(0);
    // Taken after the end bytes are in, so it covers the whole block: 31 bytes of records give 8 +
    // 31 + 5 = 44.
    std::uint32_t used = static_cast<std::uint32_t>(out_.size());
    out_[4] = static_cast<std::uint8_t>(used);
    out_[5] = static_cast<std::uint8_t>(used >> 8);
    out_[6] = static_cast<std::uint8_t>(used >> 16);
    out_[7] = static_cast<std::uint8_t>(used >> 24);
    recordAt_ = 0;
    code_ = 0;
    // The buffer, header included, goes to the caller, so the next block needs a new builder.
    return std::move(out_);
}

} // namespace blocked
} // namespace ddeformat
