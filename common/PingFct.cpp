#include "common/PingFct.h"

#include "common/MMessage.h"
#include "libs/cponline/include/Sorvi.h"

#include <algorithm>
#include <iterator>

std::uint16_t CallPingFct(const platform::dynlib::Library* lib, const std::string& address,
                          std::uint8_t reply[12], std::uint32_t& time, const IpTextParser& parse) {
    auto ping = lib ? lib->bind<PingFctType>("PingFct") : nullptr;
    if (!ping) return MsgNo(5333);
    std::uint8_t bytes[4] = {};
    if (int r = parse(address, bytes)) return static_cast<std::uint16_t>(r);
    // The unset address names no station; on Linux an echo to it is answered by this computer.
    if (std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b == 0; }))
        return MsgNo(5770);
    return ping(bytes, 32, reply, &time);
}
