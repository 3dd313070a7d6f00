// CallPingFct: one ICMP echo through PingFct of the loaded online library, shared by the programs whose
// windows ping (the configurator's test and transfer windows, the analyzer's symbol manager).
#pragma once

#include "platform/dynlib/dynlib.h"

#include <cstdint>
#include <functional>
#include <string>

// The program's reading of a dotted address text (its own symbolic names resolved): 0 or 5820.
using IpTextParser = std::function<int(const std::string& text, std::uint8_t bytes[4])>;

// Binds PingFct of the loaded library (none, or not found: 5333), parses the address text (5820), refuses
// the unset address 0.0.0.0 (5770) and pings it. `time` holds the time-out in ms on entry, the round-trip
// time on success; `reply` takes the library's 12-byte answer.
std::uint16_t CallPingFct(const platform::dynlib::Library* lib, const std::string& address,
                          std::uint8_t reply[12], std::uint32_t& time, const IpTextParser& parse);
