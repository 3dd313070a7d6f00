/*
 * Turns frames into bytes and bytes back into frames, with one table, LayoutOf, deciding the
 * payload shape for both directions. Encode writes the header with a zero length, then the
 * payload, and fills in the length last. On the way back, StreamDecoder gathers bytes with Append,
 * and Next checks the header with DecodeHeader before handing exactly the announced bytes to
 * DecodePayload. A change to a layout has to be made in Encode, DecodePayload, EntrySize and
 * MinEntrySize together, or the two sides and the size counts drift apart.
 */
#include "outside/dzsl/Wire.h"

#include "platform/bytes/bytes.h"

#include <algorithm>

namespace dzsl::wire {

using platform::bytes::Reader;
using platform::bytes::Writer;

namespace {

// The payload shapes. Several message types share one, so the code that writes and reads fields
// switches on the shape and not on the type.
enum class Layout {
    Empty,
    LinkInfo,
    Answer,
    IdText,
    Id,
    Text,
    Val,
    IdResult,
    Verify,
    Status,
    Error,
    Time,
    WriteResult
};

Layout LayoutOf(Type t) {
    switch (t) {
    case Type::LinkRequest:
        return Layout::LinkInfo;
    case Type::LinkAnswer:
        return Layout::Answer;
    case Type::ConfigIo:
    case Type::ConfigIoScan:
        return Layout::IdText;
    case Type::DeconfigIo:
    case Type::StartScan:
    case Type::StopScan:
    case Type::ReadData:
    case Type::StartScanBlock:
    case Type::StopScanBlock:
        return Layout::Id;
    case Type::VerifyIo:
        return Layout::Text;
    case Type::WriteData:
    case Type::ReadDataResp:
    case Type::UpdExceptData:
        return Layout::Val;
    case Type::ConfigIoResp:
    case Type::DeconfigIoResp:
        return Layout::IdResult;
    case Type::VerifyIoResp:
        return Layout::Verify;
    case Type::StartScanResp:
    case Type::StopScanResp:
        return Layout::Status;
    case Type::Error:
        return Layout::Error;
    case Type::SyncTime:
        return Layout::Time;
    case Type::WriteDataResp:
        return Layout::WriteResult;
    case Type::Heartbeat:
    // These carry no payload. They are listed rather than caught by a default, so that a compiler
    // can warn when a new type is not given a layout.
    case Type::Disconnect:
        break;
    }
    return Layout::Empty;
}

// Batch layouts start with a 32-bit entry count; the others hold one fixed set of fields or
// nothing.
bool IsBatch(Layout l) {
    return l == Layout::IdText || l == Layout::Id || l == Layout::Text || l == Layout::Val ||
           l == Layout::IdResult || l == Layout::Verify || l == Layout::WriteResult;
}

// The fewest bytes an entry of the layout takes, so that a count can be checked against the data
// before anything is reserved for it.
std::size_t MinEntrySize(Layout l) {
    switch (l) {
    case Layout::IdText:
        return 6;
    case Layout::Id:
        return 4;
    case Layout::Text:
        return 2;
    case Layout::Val:
        // Id 4, time 8, quality 2 and type 2 make 16, and the shortest value is an empty string's
        // 2-byte count. A number takes 4, so an entry with one is 20 bytes long.
        return 18;
    case Layout::IdResult:
        return 8;
    case Layout::Verify:
        return 6;
    case Layout::WriteResult:
        return 12;
    default:
        return 1;
    }
}

// Limits the length first and then ends the text at its first zero unit, so the result holds no
// zero and at most kMaxText units. This matches what GetText keeps, so a text written here reads
// back unchanged.
std::u16string Cut(const std::u16string& s) {
    std::u16string out = s.substr(0, std::min(s.size(), kMaxText));
    auto zero = out.find(u'\0');
    if (zero != std::u16string::npos) out.resize(zero);
    return out;
}

// The count written is that of the cut text, in 16-bit units and not bytes; it has to equal the
// number of units that follow.
void PutText(Writer& w, const std::u16string& s) {
    auto t = Cut(s);
    w.le16(static_cast<std::uint16_t>(t.size()));
    for (char16_t c : t)
        w.le16(static_cast<std::uint16_t>(c));
}

// A length-prefixed text; the units beyond kMaxText are read past, and a zero unit ends the text.
std::u16string GetText(Reader& r) {
    std::size_t n = r.le16();
    if (!r.has(n * 2)) {
        r.skip(n * 2); // fails the reader
        return {};
    }
    std::u16string s;
    s.reserve(std::min(n, kMaxText));
    bool ended = false;
    // All n units are read even after the text has ended, because the next field starts behind
    // them; stopping early would leave the reader in the middle of the text.
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = static_cast<char16_t>(r.le16());
        if (c == 0) ended = true;
        if (!ended && s.size() < kMaxText) s.push_back(c);
    }
    return s;
}

void PutValue(Writer& w, const Value& v) {
    w.le32(v.id).le64(v.time).le16(v.quality).le16(v.type);
    // Type 4 is the string value, whose text takes the place of the 32-bit number. GetValue makes
    // the same choice, after it has read the type.
    if (v.type == 4)
        PutText(w, v.text);
    else
        w.le32(v.number);
}

Value GetValue(Reader& r) {
    Value v;
    v.id = r.le32();
    v.time = r.le64();
    v.quality = r.le16();
    v.type = r.le16();
    if (v.type == 4)
        v.text = GetText(r);
    else
        v.number = r.le32();
    return v;
}

} // namespace

// Type has a fixed underlying type, so casting any byte to it is well defined, and bytes without
// an enumerator fall out of the switch to false.
bool KnownType(std::uint8_t t) {
    switch (static_cast<Type>(t)) {
    case Type::LinkRequest:
    case Type::LinkAnswer:
    case Type::ConfigIo:
    case Type::ConfigIoScan:
    case Type::DeconfigIo:
    case Type::StartScan:
    case Type::StopScan:
    case Type::VerifyIo:
    case Type::ReadData:
    case Type::WriteData:
    case Type::StartScanBlock:
    case Type::StopScanBlock:
    case Type::Error:
    case Type::SyncTime:
    case Type::Heartbeat:
    case Type::Disconnect:
    case Type::ConfigIoResp:
    case Type::DeconfigIoResp:
    case Type::VerifyIoResp:
    case Type::StartScanResp:
    case Type::StopScanResp:
    case Type::ReadDataResp:
    case Type::UpdExceptData:
    case Type::WriteDataResp:
        return true;
    }
    return false;
}

// Gives the bytes of one entry without the header or the batch count. For ConfigIo with the text
// "AB" that is 4 for the id, 2 for the count and 4 for the units, 10 in all. Types without entries
// give 0.
std::size_t EntrySize(Type type, const Entry& e) {
    auto text = [](const std::u16string& s) { return 2 + 2 * std::min(Cut(s).size(), kMaxText); };
    switch (LayoutOf(type)) {
    case Layout::IdText:
        return 4 + text(e.text);
    case Layout::Id:
        return 4;
    case Layout::Text:
        return text(e.text);
    case Layout::Val:
        return 16 + (e.value.type == 4 ? text(e.value.text) : 4);
    case Layout::IdResult:
        return 8;
    case Layout::Verify:
        return 6;
    case Layout::WriteResult:
        return 12;
    default:
        return 0;
    }
}

std::vector<std::uint8_t> Encode(const Frame& f) {
    Writer w;
    w.raw(std::span<const std::uint8_t>(kMagic, 4))
        .u8(kVersion)
        .u8(static_cast<std::uint8_t>(f.type))
        .le16(0)
        .le32(0);
    Layout l = LayoutOf(f.type);
    if (IsBatch(l)) w.le32(static_cast<std::uint32_t>(f.entries.size()));
    switch (l) {
    case Layout::LinkInfo: {
        auto info = f.linkInfo;
        // The block has a fixed size on the wire: a shorter one is padded with zeros and a longer
        // one is cut. The work is done on a copy, since the frame is const.
        info.resize(kLinkInfoSize, 0);
        w.raw(info);
        break;
    }
    case Layout::Answer:
        w.le32(f.accept);
        for (auto word : f.answerWords)
            w.le16(word);
        break;
    case Layout::Status:
        w.le32(f.status);
        break;
    case Layout::Error:
        w.le32(static_cast<std::uint32_t>(f.code)).le32(static_cast<std::uint32_t>(f.subcode));
        PutText(w, f.text);
        break;
    case Layout::Time:
        w.le64(f.time);
        break;
    default:
        break;
    }
    for (const auto& e : f.entries) {
        switch (l) {
        case Layout::IdText:
            w.le32(e.id);
            PutText(w, e.text);
            break;
        case Layout::Id:
            w.le32(e.id);
            break;
        case Layout::Text:
            PutText(w, e.text);
            break;
        case Layout::Val:
            PutValue(w, e.value);
            break;
        case Layout::IdResult:
            w.le32(e.id).le32(e.success);
            break;
        case Layout::Verify:
            w.le32(e.success).le16(e.pointType);
            break;
        case Layout::WriteResult:
            w.le32(e.id).le32(e.success).le32(e.status);
            break;
        default:
            break;
        }
    }
    // The length field sits at offset 8, after magic 4, version 1, type 1 and reserved 2, and
    // counts the payload alone. A DeconfigIo frame with two ids has a count of 4 and ids of 8, so
    // 12 is stored in a frame of 24 bytes.
    w.putLe32(8, static_cast<std::uint32_t>(w.size() - kHeaderSize));
    return w.take();
}

HeaderResult DecodeHeader(std::span<const std::uint8_t> h, Type& type, std::uint32_t& length) {
    // The size is tested first so that the comparison stays inside the span; a header that is too
    // short is reported as BadMagic.
    if (h.size() < kHeaderSize || !std::equal(kMagic, kMagic + 4, h.begin())) return HeaderResult::BadMagic;
    Reader r(h, 4);
    if (r.u8() != kVersion) return HeaderResult::BadVersion;
    std::uint8_t t = r.u8();
    if (!KnownType(t)) return HeaderResult::BadType;
    if (r.le16() != 0) return HeaderResult::BadReserved;
    // length is stored before its limit is checked, so it is also changed when TooLong is
    // returned; type is set on Ok alone.
    length = r.le32();
    if (length > kMaxPayload) return HeaderResult::TooLong;
    type = static_cast<Type>(t);
    return HeaderResult::Ok;
}

std::optional<Frame> DecodePayload(Type type, std::span<const std::uint8_t> payload) {
    Frame f;
    f.type = type;
    Reader r(payload);
    Layout l = LayoutOf(type);
    switch (l) {
    case Layout::LinkInfo: {
        auto b = r.take(kLinkInfoSize);
        f.linkInfo.assign(b.begin(), b.end());
        break;
    }
    case Layout::Answer:
        f.accept = r.le32();
        for (auto& word : f.answerWords)
            word = r.le16();
        break;
    case Layout::Status:
        f.status = r.le32();
        break;
    case Layout::Error:
        f.code = r.le32s();
        f.subcode = r.le32s();
        f.text = GetText(r);
        break;
    case Layout::Time:
        f.time = r.le64();
        break;
    default:
        break;
    }
    if (IsBatch(l)) {
        std::uint32_t count = r.le32();
        // A count that the data cannot hold refuses the frame before anything is reserved for it.
        if (!r.ok() || count > r.remaining() / MinEntrySize(l)) return std::nullopt;
        // The count was compared by division, which cannot overflow as count times entry size
        // could. With the largest payload and 4-byte ids, at most (1048576 - 4) / 4 = 262143
        // entries are reserved.
        f.entries.reserve(count);
        for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
            Entry e;
            switch (l) {
            case Layout::IdText:
                e.id = r.le32();
                e.text = GetText(r);
                break;
            case Layout::Id:
                e.id = r.le32();
                break;
            case Layout::Text:
                e.text = GetText(r);
                break;
            case Layout::Val:
                e.value = GetValue(r);
                break;
            case Layout::IdResult:
                e.id = r.le32();
                e.success = r.le32();
                break;
            case Layout::Verify:
                e.success = r.le32();
                e.pointType = r.le16();
                break;
            case Layout::WriteResult:
                e.id = r.le32();
                e.success = r.le32();
                e.status = r.le32();
                break;
            default:
                break;
            }
            f.entries.push_back(std::move(e));
        }
    }
    // The reads above are not checked one by one: a short payload shows here as a failed reader,
    // and a long one as bytes left over.
    if (!r.ok() || r.remaining() != 0) return std::nullopt;
    return f;
}

void StreamDecoder::Append(std::span<const std::uint8_t> bytes) {
    // When all bytes have been consumed, the buffer restarts at the front without moving anything.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// frame is assigned only when Status::Frame is returned. One call takes at most one frame, so a
// caller repeats it until NeedMore to drain what a single Append brought in.
StreamDecoder::Status StreamDecoder::Next(Frame& frame) {
    if (corrupt_) return Status::Corrupt;
    std::span<const std::uint8_t> rest(buffer_.data() + start_, buffer_.size() - start_);
    if (rest.size() < kHeaderSize) {
        // A wrong magic is known from its first bytes, without waiting for a whole header.
        for (std::size_t i = 0; i < rest.size() && i < 4; ++i)
            if (rest[i] != kMagic[i]) return corrupt_ = true, Status::Corrupt;
        return Status::NeedMore;
    }
    Type type;
    std::uint32_t length = 0;
    if (DecodeHeader(rest, type, length) != HeaderResult::Ok) return corrupt_ = true, Status::Corrupt;
    // The subtraction cannot wrap, because at least a whole header is present here. Nothing is
    // consumed, so the header is decoded again once more bytes arrive.
    if (rest.size() - kHeaderSize < length) return Status::NeedMore;
    auto decoded = DecodePayload(type, rest.subspan(kHeaderSize, length));
    if (!decoded) return corrupt_ = true, Status::Corrupt;
    frame = std::move(*decoded);
    start_ += kHeaderSize + length;
    // Consumed bytes are dropped only when they exceed 64 KiB and outweigh the rest, so a move
    // costs less than what was consumed. With 70000 of 100000 bytes used, 30000 are moved; with
    // 70000 of 200000 the buffer stays. The decoded frame holds its own copies, so erasing does
    // not touch it.
    if (start_ > 65536 && start_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return Status::Frame;
}

std::u16string TextFrom(const std::uint16_t* text, std::size_t max) {
    std::u16string s;
    if (!text) return s;
    // The limit is tested before the unit is read, so a text without a terminator is read for max
    // units and no further.
    for (std::size_t i = 0; i < max && text[i] != 0; ++i)
        s.push_back(static_cast<char16_t>(text[i]));
    return s;
}

} // namespace dzsl::wire
