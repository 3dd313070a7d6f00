// The detail decoder of Ethernet II and SNAP frames that carry IPv4 or ARP: the data link type, the IPv4
// header with its first option, then ARP/RARP, ICMP, IGMP, TCP or UDP, and over TCP an S5 fetch/write
// header when the payload begins with "S5".
#pragma once

#include "analyzer/QevDetail.h"
#include "analyzer/QevFields.h"

#include <string>

namespace qevano {

// How a TCP or UDP header field is shown.
enum class FieldShow { Decimal, Unsigned, HeaderLength, Flags, Hex };
// A field of the TCP or UDP header by its number, with the title and trailing text of its detail row.
struct TransportField {
    int number;
    Field field; // offset from the TCP or UDP header's start
    FieldShow show;
    const char* title;
    const char* tail;
};
// TCP: 1 source port, 2 destination port, 3 sequence number, 4 acknowledgement number, 5 header length
// in bytes, 6 flags, 7 window, 8 checksum, 9 urgent pointer.
inline constexpr TransportField TcpFields[] = {
    {1, {0, 2}, FieldShow::Decimal, "Source Port : ", " "},
    {2, {2, 2}, FieldShow::Decimal, "Destination Port : ", " "},
    {3, {4, 4}, FieldShow::Unsigned, "Sequence Number : ", ""},
    {4, {8, 4}, FieldShow::Unsigned, "Acknowledgment Number : ", ""},
    {5, {12, 1, 0xF0, 4}, FieldShow::HeaderLength, "Header Length : ", " Bytes"},
    {6, {13, 1}, FieldShow::Flags, "Flags : ", " "},
    {7, {14, 2}, FieldShow::Decimal, "Window Size : ", " "},
    {8, {16, 2}, FieldShow::Hex, "Checksum : ", " "},
    {9, {18, 2}, FieldShow::Decimal, "Urgent Pointer : ", " "},
};
// UDP: 1 source port, 2 destination port, 10 length, 8 checksum.
inline constexpr TransportField UdpFields[] = {
    {1, {0, 2}, FieldShow::Decimal, "Source Port : ", " "},
    {2, {2, 2}, FieldShow::Decimal, "Destination Port : ", " "},
    {10, {4, 2}, FieldShow::Decimal, "Length : ", " "},
    {8, {6, 2}, FieldShow::Hex, "Checksum : ", " "},
};

// The text of field `number` of the TCP (UDP) header at offset t; empty for a number the header lacks.
std::string TcpFieldText(const Frame& frame, std::size_t t, int field);
std::string UdpFieldText(const Frame& frame, std::size_t t, int field);

// ARP operations, the IP options decoded and the protocol names of the IP-Protocol row by frame kind.
inline constexpr NamedValue ArpOperations[] = {
    {1, "ARP Request"}, {2, "ARP Reply"}, {3, "RARP Request"}, {4, "RARP Reply"}};
inline constexpr NamedValue IpOptionTitles[] = {{7, "IP-Option : Record-Routing"},
                                                {131, "IP-Option : Loose Source-Routing"},
                                                {137, "IP-Option : Strike Source-Routing"},
                                                {68, "IP-Option : Timestamp"}};
inline constexpr NamedValue IpProtocolNames[] = {{3, "(TCP)"}, {7, "(TCP)"},   {4, "(UDP)"},
                                                 {8, "(UDP)"}, {12, "(ICMP)"}, {13, "(IGMP)"}};
// The first IP option, which begins at `offset`.
void DecodeIpOptions(const Frame& frame, std::size_t offset, DetailRows& rows);

void ShowIpFrame(const SlotView& slot, std::uint8_t kind, DetailRows& rows, int utcOffsetMinutes);

} // namespace qevano
