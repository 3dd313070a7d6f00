// The blocks that cross Harvo's device control interface and the numbers they carry: control codes, NT
// status codes, the 16-bit results, the transport's internal statuses and the H1 parameter block.
#pragma once

#include "platform/bytes/bytes.h"

#include <array>
#include <cstdint>

namespace harvo {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;
using Mac = std::array<std::uint8_t, 6>;

// Device control codes (device type 0, any access, buffered: 0x800 + 4 * function).
enum IoControlCode : std::uint32_t {
    IOCTL_READ_INFO = 0x800,
    IOCTL_GET_ADDRESSES = 0x848,
    IOCTL_SET_STATION_ADDRESS = 0x850,
    IOCTL_OPEN = 0x858,
    IOCTL_CLOSE = 0x860,
    IOCTL_SEND = 0x868,
    IOCTL_RECEIVE = 0x870,
    IOCTL_SEND_2 = 0x880,
    IOCTL_RECEIVE_2 = 0x888,
    IOCTL_INITIALISE = 0x8B0,
    IOCTL_VERSION = 0x8B8,
    IOCTL_GET_PARAMETERS = 0x8E0,
    IOCTL_SET_PARAMETERS = 0x8E8,
    IOCTL_SEND_EXPEDITED = 0x8F0,
    IOCTL_RECEIVE_3 = 0x8F8,
    IOCTL_RECEIVE_4 = 0x900,
    IOCTL_UNSUPPORTED_1 = 0x910,
    IOCTL_SHUTDOWN = 0x918,
    IOCTL_UNSUPPORTED_2 = 0x960,
    IOCTL_UNSUPPORTED_3 = 0x968,
    IOCTL_CLOSE_NTH = 0x970,
    IOCTL_LOCK_TABLE = 0x978,
};

// NT status codes with which a device request completes.
enum NtStatus : std::uint32_t {
    STATUS_SUCCESS = 0x00000000,
    STATUS_PENDING = 0x00000103,
    STATUS_UNSUCCESSFUL = 0xC0000001,
    STATUS_NOT_IMPLEMENTED = 0xC0000002,
    STATUS_INSUFFICIENT_RESOURCES = 0xC000009A,
    STATUS_NOT_SUPPORTED = 0xC00000BB,
    STATUS_BUFFER_TOO_SMALL = 0xC0000023,
    STATUS_ILLEGAL_FUNCTION = 0xC00000AF,
};

constexpr std::uint16_t ProtocolVersion = 316;

// Sizes and field offsets of the blocks.
constexpr std::size_t ConnectBlockSize = 82;
constexpr std::size_t TransferHeaderSize = 14;
constexpr std::size_t CloseBlockSize = 6;
constexpr std::size_t InfoBlockSize = 281;
constexpr std::size_t ParameterBlockSize = 25;

namespace cb { // H1ConnectBlock
constexpr std::size_t Kind = 1, Selector = 2, RemoteMacLen = 4, RemoteMac = 5, RemoteTsapLen = 25,
                      RemoteTsap = 26, LocalTsapLen = 42, LocalTsap = 43, ConnectDataLen = 59,
                      ConnectData = 60, Id = 76, Result = 80;
constexpr std::size_t MaxConnectData = 16;
} // namespace cb
namespace th { // H1TransferHeader
constexpr std::size_t Id = 4, Length = 8, Offset = 10, Result = 12;
constexpr std::uint32_t MoreData = 0x8000;
} // namespace th

// Connect block kinds.
enum OpenKind : std::uint8_t {
    KindActive = 1,
    KindPassive = 0x81,
    KindDatagram = 2,
    KindMulticast = 4,
    KindBroadcast = 8,
    KindRawMac = 16
};

// Internal statuses that every request carries inside the transport.
enum Tp4Status : std::uint16_t {
    ST_DONE = 1,
    ST_NO_DESCRIPTOR = 4,
    ST_NO_ENDPOINT = 6,
    ST_NOT_ALLOWED = 12,
    ST_PARTNER_DISCONNECTED = 14,
    ST_ESTABLISH_TIMEOUT = 16,
    ST_BAD_CLASS = 18,
    ST_BAD_TPDU_SIZE = 24,
    ST_CLOSED = 32,
    ST_QUEUED = 1,
    ST_FREE = 0xFFFF,
};

// The 16-bit result written into a block for an internal status.
std::uint16_t mapStatus(std::uint16_t internal);

// Results the interface writes itself.
enum H1Result : std::uint16_t {
    RES_OK = 0,
    RES_REFUSED = 2,     // the endpoint could not be created
    RES_NO_ENDPOINT = 5, // closed, disconnected or unknown
    RES_BUFFER = 8,      // buffer too short, or nothing received
    RES_MORE_DATA = 12,  // a receive that holds part of a message
    RES_NOT_ALLOWED = 15,
};

// H1ParameterBlock: 25 bytes, little-endian, times in 10 ms ticks.
struct H1ParameterBlock {
    std::uint32_t Reserved = 0;
    std::uint16_t EstablishTries = 1;
    std::uint16_t EstablishInterval = 3000;
    std::uint8_t ClassOptions = 0x42;
    std::uint8_t TpduSizeCode = 10;
    std::uint8_t AdditionalOptions = 3;
    std::uint16_t ConnectRepeatTime = 100;
    std::uint16_t RetransmitTime = 10;
    std::uint16_t GiveUpTime = 600;
    std::uint16_t LiveTime = 1000;
    std::uint16_t LiveCount = 3;
    std::uint16_t WindowRepeatTime = 10;
    std::uint16_t WindowRepeatCount = 8;

    static H1ParameterBlock fromBytes(ByteSpan b); // b holds at least 25 bytes
    Bytes toBytes() const;
};

// tp4_DefParam: the defaults above, as the octets a reader of code 0x8E0 sees.
H1ParameterBlock tp4_DefParam();

} // namespace harvo
