// The Dazolink wire format (PROTOCOL.md): frames of a 12-byte header (magic "DZSL", version, type, a
// reserved word, payload length) and a payload per type. One encoder and one bounds-checked decoder,
// shared by both halves of the library and by its tests: a decoder never reads past the bytes it was
// given, a count larger than its data or a payload with bytes left over is refused, and every text is
// cut to SL_MAX_TEXT units at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dzsl::wire {

constexpr std::uint8_t kMagic[4] = {'D', 'Z', 'S', 'L'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 12;
// The largest payload a peer may send; a header announcing more is corrupt.
constexpr std::uint32_t kMaxPayload = 1u << 20;
constexpr std::size_t kLinkInfoSize = 1836;
constexpr std::size_t kMaxText = 255;

enum class Type : std::uint8_t {
    LinkRequest = 0x01,
    LinkAnswer = 0x02,
    ConfigIo = 0x10,
    ConfigIoScan = 0x11,
    DeconfigIo = 0x12,
    StartScan = 0x13,
    StopScan = 0x14,
    VerifyIo = 0x15,
    ReadData = 0x16,
    WriteData = 0x17,
    StartScanBlock = 0x18,
    StopScanBlock = 0x19,
    Error = 0x1A,
    SyncTime = 0x1B,
    Heartbeat = 0x20,
    Disconnect = 0x21,
    ConfigIoResp = 0x30,
    DeconfigIoResp = 0x31,
    VerifyIoResp = 0x32,
    StartScanResp = 0x33,
    StopScanResp = 0x34,
    ReadDataResp = 0x35,
    UpdExceptData = 0x36,
    WriteDataResp = 0x37,
};

bool KnownType(std::uint8_t type);

struct Value {
    std::uint32_t id = 0;
    std::uint64_t time = 0;
    std::uint16_t quality = 0;
    std::uint16_t type = 0;
    std::uint32_t number = 0; // discrete, integer, float bits; unused for strings
    std::u16string text;      // string values
};

// One item of a batch; which fields a type uses is in PROTOCOL.md.
struct Entry {
    std::uint32_t id = 0;
    std::uint32_t success = 0;
    std::uint32_t status = 0;
    std::uint16_t pointType = 0;
    std::u16string text; // item address
    Value value;
};

struct Frame {
    Type type = Type::Heartbeat;
    std::vector<std::uint8_t> linkInfo; // LinkRequest: kLinkInfoSize bytes
    std::uint32_t accept = 0;           // LinkAnswer
    std::uint16_t answerWords[6] = {};  // LinkAnswer
    std::vector<Entry> entries;         // batches
    std::uint32_t status = 0;           // StartScanResp, StopScanResp
    std::int32_t code = 0, subcode = 0; // Error
    std::u16string text;                // Error
    std::uint64_t time = 0;             // SyncTime
};

std::vector<std::uint8_t> Encode(const Frame& frame);
// The size of an entry of `type` as Encode writes it (for buffers that count their bytes).
std::size_t EntrySize(Type type, const Entry& entry);

enum class HeaderResult { Ok, BadMagic, BadVersion, BadType, BadReserved, TooLong };
// Checks a header (at least kHeaderSize bytes); on Ok `type` and `length` are set.
HeaderResult DecodeHeader(std::span<const std::uint8_t> header, Type& type, std::uint32_t& length);
// Decodes a payload of `type`; nullopt when it does not hold exactly what the type needs.
std::optional<Frame> DecodePayload(Type type, std::span<const std::uint8_t> payload);

// Collects bytes from a stream and takes whole frames from them.
class StreamDecoder {
public:
    void Append(std::span<const std::uint8_t> bytes);
    enum class Status { Frame, NeedMore, Corrupt };
    // The next frame, if whole; Corrupt stays Corrupt (the link must be closed).
    Status Next(Frame& frame);
    std::size_t Buffered() const { return buffer_.size() - start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool corrupt_ = false;
};

// A UTF-16 text from memory the caller vouches for: up to the terminator, at most `max` units.
std::u16string TextFrom(const std::uint16_t* text, std::size_t max = kMaxText);

} // namespace dzsl::wire
