// CpPing: one ICMP echo to a CP through the item library's PingFct, with a time-out of 5000 ms.
#pragma once

#include <cstdint>
#include <string>

namespace CpPing {
inline constexpr std::uint32_t PingTimeout = 5000;
// 5330 without the item library, 5820 for an address (or symbolic name) that is not a valid IPv4
// address, 5333 without PingFct, else PingFct's status. The result text: the status's message text, or
// on success text 742 and the time ("%s %d ms"; 0 ms counts as 1). The echo itself goes through
// CallPingFct (common/PingFct.h), as in the other programs' ping windows.
int PingAddress(const std::string& address, std::string& result);
} // namespace CpPing
