// The sub-records of a CP image, byte for byte: the system blocks of an Ethernet CP (station, clock, IP,
// names, transport, TCP/IP sizes, switches, RK512 port), the connection heads and job records of its H1,
// TCP, UDP and ICP connections, and the system and connection records of a serial CP. Offsets count from
// the first data byte of a record. Names and texts are the image's 8-bit (Windows-1252) bytes.
//
// `encode` gives the record's data bytes as the converter writes them; `decode` reads them back and
// returns nothing when the record is too short for its fixed part. Every read is bounds-checked.
#pragma once

#include "platform/bytes/bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cpimage {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;
using Mac = std::array<std::uint8_t, 6>;
using Octets = std::array<std::uint8_t, 4>;

// Sub-record 17 of an Ethernet system block 1.
struct StationRecord {
    static constexpr std::size_t kSize = 9;
    Mac mac{};
    std::uint8_t tileCount = 0;
    Bytes encode() const;
    static std::optional<StationRecord> decode(ByteSpan d);
};

// Sub-record 20: the clock. Readers take it only with exactly 12 data bytes.
struct ClockRecord {
    static constexpr std::size_t kSize = 12;
    std::uint8_t master = 0;
    std::uint8_t cycle = 0;
    std::uint8_t timeFormat = 'M'; // 'B' or 'M'
    Mac target{};
    Bytes encode() const;
    static std::optional<ClockRecord> decode(ByteSpan d);
};

// Sub-record 21: IP address, subnet mask and three routers, first octet first.
struct IpRecord {
    static constexpr std::size_t kSize = 20;
    Octets address{}, mask{}, router1{}, router2{}, router3{};
    Bytes encode() const;
    static std::optional<IpRecord> decode(ByteSpan d);
};

// Sub-record 22: host and domain name (each a length byte and 32 bytes) and the DNS server.
struct NamesRecord {
    static constexpr std::size_t kSize = 70;
    static constexpr std::size_t kNameWidth = 32;
    std::string hostName;   // the length byte holds its full length; the bytes are cut at 32
    std::string domainName; // decode: at most 32 characters, as the length byte gives them
    Octets dnsServer{};
    Bytes encode() const;
    static std::optional<NamesRecord> decode(ByteSpan d);
};

// Sub-record 147 of system block 4: ISO transport parameters.
struct TransportRecord {
    static constexpr std::size_t kSize = 25;
    std::array<std::uint8_t, 2> reserved{0x11, 0x0B}; // readers ignore these two bytes
    std::uint16_t persistenceCount = 0, abortTimeout = 0;
    std::uint8_t tpduSize = 0;
    std::uint16_t retransTimeout = 0, minRetransTime = 0, closingAbortTimeout = 0, flowControlWinTimeout = 0,
                  inactivityMaxCount = 0, openWinTimeout = 0, maxOpenWinCount = 0;
    Bytes encode() const;
    static std::optional<TransportRecord> decode(ByteSpan d);
};

// Sub-record 146 of system block 4: TCP/IP sizes.
struct TcpSizesRecord {
    static constexpr std::size_t kSize = 20;
    std::uint32_t keepAliveTime = 0;
    std::uint16_t windowSize = 0, largePacketsNum = 0, smallPacketsNum = 0, smallPacketsSize = 0,
                  hugePacketsNum = 0, hugePacketsSize = 0;
    std::uint32_t timeoutTime = 0;
    Bytes encode() const;
    static std::optional<TcpSizesRecord> decode(ByteSpan d);
};

// Sub-record 148 of system block 4: system switches. A shorter record (at least 5 bytes) is accepted;
// its bytes 5 to 8 count only when it has all 9 (`full`).
struct SwitchesRecord {
    static constexpr std::size_t kSize = 9;
    static constexpr std::size_t kMinSize = 5;
    std::uint8_t ssnpActive = 0;
    std::uint16_t ipPduSize = 0, h1PduSize = 0;
    std::uint8_t dnsActive = 0, dhcpActive = 0, ipkActive = 0, ipkListCount = 0;
    bool full = true;
    Bytes encode() const;
    static std::optional<SwitchesRecord> decode(ByteSpan d);
};

// Sub-record 149 of system block 4: the serial RK512 port of an Ethernet CP.
struct Rk512Record {
    static constexpr std::size_t kSize = 43;
    std::uint8_t baudrate = 0, dataBits = 0, parity = 0, stopBits = 0, flowControl = 0;
    std::uint8_t reserved5 = 0; // the writer repeats byte 5 of sub-record 148
    std::uint8_t protocol = 0;
    std::array<std::uint8_t, 2> reserved7{}; // the writer repeats bytes 7 and 8 of sub-record 148
    std::int16_t bufferSize = 0;
    std::uint32_t zna = 0, zvz = 0, qvzSend = 0, bwz = 0;
    std::uint16_t stx = 0, dbl = 0;
    std::int16_t prio = 0;
    std::uint32_t qvzReceive = 0;
    Bytes encode() const;
    static std::optional<Rk512Record> decode(ByteSpan d);
};

// Sub-record 81 of an H1 connection block (65 data bytes).
struct H1HeadRecord {
    static constexpr std::size_t kSize = 65;
    Bytes localTsap; // 0 to 8 bytes
    Mac remoteMac{};
    Bytes remoteTsap; // 0 to 8 bytes
    std::string name; // length byte at 32, text from 33
    Bytes encode() const;
    // Reads as the import does: each TSAP length is the first digit of its length byte written in
    // decimal (a length byte of 12 gives 1); the name counts only when the record reaches past the
    // remote TSAP.
    static std::optional<H1HeadRecord> decode(ByteSpan d);
};

// Sub-record 81 of a TCP, UDP or ICP connection block (76 data bytes). Host name, DNS retry and DNS
// check count only from a head of exactly 76 bytes (`full`).
struct IpHeadRecord {
    static constexpr std::size_t kSize = 76;
    std::uint16_t localPort = 0;
    Octets remoteIp{};
    std::uint16_t remotePort = 0;
    std::string name;
    std::string hostName;
    std::uint8_t dnsRetry = 0;
    bool dnsCheck = false;
    bool full = true;
    Bytes encode() const;
    static std::optional<IpHeadRecord> decode(ByteSpan d);
};

// Job record (tag 83 or 86) of an Ethernet connection: 16 data bytes for H1, 20 for TCP, UDP and ICP.
struct EthJobRecord {
    static constexpr std::size_t kH1Size = 16;
    static constexpr std::size_t kIpSize = 20;
    std::uint8_t tileOffset = 0, jobNumber = 0, jobType = 0, direction = 0, priority = 0, mode = 0,
                 jobType2 = 0; // byte 2 and byte 6
    std::uint8_t qzOperand = 0, qzDb = 0;
    std::uint16_t qzOffset = 0, qzLength = 0; // big-endian in the record
    std::uint8_t awOperand = 0xFF, awDb = 0, awOffset = 0;
    std::int16_t timeoutIpk = 0;
    std::uint16_t pduSizeIpk = 0;
    bool ipPart = true; // bytes 16 to 19 present
    Bytes encode() const;
    static std::optional<EthJobRecord> decode(ByteSpan d);
};

// Sub-record 17 of a serial system block 1.
struct SerialStationRecord {
    static constexpr std::size_t kSize = 2;
    std::uint8_t tileCount = 0, interfaceModule = 0;
    Bytes encode() const;
    static std::optional<SerialStationRecord> decode(ByteSpan d);
};

// Serial protocol codes of the connection head.
enum SerialProtocol : std::uint8_t {
    kProtocolNone = 0,
    kProtocolAscii = 1,
    kProtocolStxEtx = 2,
    kProtocol3964 = 3,
    kProtocol3964R = 4,
    kProtocolRk512 = 5,
    kProtocolRk512R = 6,
};

// Sub-record 81 of a serial connection block (40 data bytes).
struct SerialHeadRecord {
    static constexpr std::size_t kSize = 40;
    std::uint8_t baudrate = 0, dataBits = 0, parity = 0, stopBits = 0, flowControl = 0, interfaceNr = 0,
                 protocol = 0;
    std::string name;
    Bytes encode() const;
    static std::optional<SerialHeadRecord> decode(ByteSpan d);
};

// Job record (tag 83) of a serial connection (50 data bytes). Which fields are filled depends on the
// protocol of the connection's head: ASCII the buffer count and size and the character time, STX/ETX the
// buffer count and size and the start and end characters, the others only bytes 0 to 2.
struct SerialJobRecord {
    static constexpr std::size_t kSize = 50;
    static constexpr std::size_t kMaxChars = 10;
    std::uint8_t tileOffset = 0, jobNumber = 0, direction = 0;
    std::int16_t bufferCount = 0, bufferSize = 0;
    std::uint32_t asciiTime = 0;
    std::int16_t startCount = 0, endCount = 0;
    std::string startChars, endChars; // at most 10 each
    Bytes encode(std::uint8_t protocol) const;
    static std::optional<SerialJobRecord> decode(ByteSpan d, std::uint8_t protocol);
};

// Job direction codes of byte 3.
enum JobDirection : std::uint8_t {
    kDirectionSend = 0x81,
    kDirectionReceive = 0x82,
    kDirectionFetch = 0x83,
    kDirectionWrite = 0x84,
};

// `Auftragsart` of a job slot to bytes 3 (direction) and 5 (mode), and back. H1 slots 2 and 3 know only
// the values 0 and 1 (`fullSet` false). The way back gives nothing for an unknown direction.
struct JobMode {
    std::uint8_t direction = 0;
    std::uint8_t mode = 0;
};
JobMode jobModeOf(long auftragsart, bool fullSet);
std::optional<int> auftragsartOf(std::uint8_t direction, std::uint8_t mode);

// S5 operand names and codes: QZ 1..12 (DB MB EB AB PB ZB TB BS AS DX DE QB, 0 for none), AW 1..3 (MW DB
// DX, 0xFF for none). Names compare without regard to case; the names given back are in capitals.
std::uint8_t qzOperandCode(std::string_view name);
std::uint8_t awOperandCode(std::string_view name);
std::optional<std::string> qzOperandName(std::uint8_t code);
std::optional<std::string> awOperandName(std::uint8_t code);

// Hex texts of MAC addresses and TSAPs: two characters per byte, the first the high nibble, either case;
// a character that is not a hex digit, or a position past the end, counts as 0.
Bytes hexTextToBytes(std::string_view text, std::size_t count);
Mac hexTextToMac(std::string_view text);
// Two small-letter hex digits per byte.
std::string bytesToHexText(ByteSpan bytes);

} // namespace cpimage
