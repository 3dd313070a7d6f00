// Knobs for the library's own tests, which link its code directly (they are not exported).
#pragma once

#include <cstdint>

namespace sorvi {
void SetTimeBudgetForTests(int ms);
void SetServerPortForTests(std::uint16_t port);
} // namespace sorvi
