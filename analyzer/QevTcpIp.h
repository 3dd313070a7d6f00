// The detail decoder of Ethernet II and SNAP frames that carry IPv4 or ARP: the data link type, the IPv4
// header with its first option, then ARP/RARP, ICMP, IGMP, TCP or UDP, and over TCP an S5 fetch/write
// header when the payload begins with "S5".
#pragma once

#include "analyzer/QevDetail.h"

#include <string>

namespace qevano {

// Field texts of a TCP header at offset t: 1 source port, 2 destination port, 3 sequence number,
// 4 acknowledgement number, 5 header length in bytes, 6 flags, 7 window, 8 checksum, 9 urgent pointer.
std::string TcpFieldText(const Frame& frame, std::size_t t, int field);
// Field texts of a UDP header: 1 source port, 2 destination port, 10 length, 8 checksum.
std::string UdpFieldText(const Frame& frame, std::size_t t, int field);
// The first IP option, which begins at `offset`.
void DecodeIpOptions(const Frame& frame, std::size_t offset, DetailRows& rows);

void ShowIpFrame(const SlotView& slot, std::uint8_t kind, DetailRows& rows, int utcOffsetMinutes);

} // namespace qevano
