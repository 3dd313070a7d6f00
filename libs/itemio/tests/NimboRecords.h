// The descriptors a host hands to Nimbo's entry points, built as the variable table program builds them;
// for tests in the host's process and for the peer program that loads Nimbo.so in a process of its own.
#pragma once

#include "libs/itemio/include/Nimbo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nimbo::test {

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// A VcRecord: id, name, period, 'A' or 'P', change-driven flag, binary address 127.0.0.1 and a port.
inline std::vector<std::uint8_t> Vc(std::int32_t id, const std::string& name, std::uint16_t port,
                                    char mode = 'A', std::int32_t period = 10, bool ipk = false) {
    std::vector<std::uint8_t> d(NIMBO_VC_SIZE, 0);
    put32(d, NIMBO_VC_ID, id);
    std::memcpy(d.data() + NIMBO_VC_NAME, name.data(), std::min<std::size_t>(name.size(), 80));
    put32(d, NIMBO_VC_PERIOD, period);
    d[NIMBO_VC_MODE] = static_cast<std::uint8_t>(mode);
    put32(d, NIMBO_VC_IPK, ipk ? 1 : 0);
    put32(d, NIMBO_VC_ADDRFORM, 1);
    d[NIMBO_VC_PORT] = static_cast<std::uint8_t>(port);
    d[NIMBO_VC_PORT + 1] = static_cast<std::uint8_t>(port >> 8);
    const std::uint8_t lo[4] = {127, 0, 0, 1};
    std::memcpy(d.data() + NIMBO_VC_ADDRESS, lo, 4);
    return d;
}

// An ItemDefinition: address text, block mode, access mark.
inline std::vector<std::uint8_t> ItemDef(const std::string& address, std::int32_t blockMode = 0,
                                         std::int32_t accessMark = 0) {
    std::vector<std::uint8_t> d(NIMBO_ITEM_SIZE, 0);
    std::memcpy(d.data() + NIMBO_ITEM_ADDRESS, address.data(), std::min<std::size_t>(address.size(), 80));
    put32(d, NIMBO_ITEM_BLOCKMODE, blockMode);
    put32(d, NIMBO_ITEM_ACCESS, accessMark);
    return d;
}

} // namespace nimbo::test
