// A library instance in a temporary folder (its ring log and image there, no CP request server unless
// asked), descriptors built as the variable table program builds them, and waits that poll a condition.
#pragma once

#include "libs/itemio/NimboLibrary.h"
#include "libs/itemio/tests/NimboRecords.h"
#include "platform/fs/fs.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace nimbo::test {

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
