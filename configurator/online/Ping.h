// The ping helpers: one ICMP echo through the online library for IP, for the "&Ping" buttons of the test
// and transfer windows and the symbol manager.
#pragma once

#include "configurator/online/OnlineFct.h"

#include <cstdint>
#include <string>

namespace platform::ui {
class Control;
}

// Binds PingFct of the loaded library (none, or not found: 5333), parses the address text (a symbolic name
// is resolved; 5820) and pings it. `time` holds the time-out in ms on entry, the round-trip time on success.
std::uint16_t CallPingFct(OnlineLibrary lib, const std::string& address, std::uint8_t reply[12],
                          std::uint32_t& time);

// The "&Ping" button of the test and transfer windows: pings the text of the address field and shows the
// outcome in the state field (yellow while it runs, lime with the round-trip time, red with the error).
// Refused while the test window holds a connection.
void PingAddress(platform::ui::Control& stateField, const platform::ui::Control& addressField);

// Steps of PingAddress without the test window's refusal, for an address text (the symbol manager's
// "&Ping" with the absolute cell of the IP table's current row).
void PingAddressText(platform::ui::Control& stateField, const std::string& address);

// The time-out of one ping, in ms; tests shorten it.
extern std::uint32_t PingTimeoutMs;
