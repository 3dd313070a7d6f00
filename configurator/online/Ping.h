// The ping helpers: one ICMP echo through the online library for IP, for the "&Ping" buttons of the test
// and transfer windows and the symbol manager.
#pragma once

#include "common/PingFct.h"
#include "configurator/online/OnlineFct.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {
class Control;
}

// The "&Ping" button of the test and transfer windows: pings the text of the address field and shows the
// outcome in the state field (yellow while it runs, lime with the round-trip time, red with the error).
// Refused while the test window holds a connection. `made`, when given, receives how the outcome's text is
// made (for a language switch).
void PingAddress(platform::ui::Control& stateField, const platform::ui::Control& addressField,
                 std::function<std::string()>* made = nullptr);

// Steps of PingAddress without the test window's refusal, for an address text (the symbol manager's
// "&Ping" with the absolute cell of the IP table's current row).
void PingAddressText(platform::ui::Control& stateField, const std::string& address,
                     std::function<std::string()>* made = nullptr);

// The time-out of one ping, in ms; tests shorten it.
extern std::uint32_t PingTimeoutMs;
