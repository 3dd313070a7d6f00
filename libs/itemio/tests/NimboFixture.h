// A library instance in a temporary folder (its ring log and image there, no CP request server unless
// asked), descriptors built as the variable table program builds them, and waits that poll a condition.
#pragma once

#include "libs/itemio/NimboLibrary.h"
#include "libs/itemio/include/Nimbo.h"
#include "platform/fs/fs.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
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

// Polls until the condition holds (bounded, so a fault fails the test instead of hanging it).
inline bool Eventually(const std::function<bool()>& cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

inline LibraryOptions Options(const platform::fs::TempDir& dir) {
    LibraryOptions o;
    o.folder = dir.path();
    o.startCpServer = false;
    o.exitWaitMs = 0;
    return o;
}

} // namespace nimbo::test
