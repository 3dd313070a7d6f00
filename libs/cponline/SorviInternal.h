// Knobs for the library's own tests, which link its code directly (they are not exported).
#pragma once

#include <cstdint>

namespace sorvi {
// Waits run in steps of 10 ms, so a budget below 10 ms still waits one step: the milliseconds to wait.
int SteppedBudget(std::uint32_t ms);
void SetTimeBudgetForTests(int ms);
void SetServerPortForTests(std::uint16_t port);
} // namespace sorvi
