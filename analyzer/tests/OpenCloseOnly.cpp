// A capture library that opens and closes but has no qev_DriverEntry.
#include "platform/export/export.h"

#include <cstdint>

SUITE_C_EXPORT std::uint16_t qev_DriverOpen() {
    return 0;
}
SUITE_C_EXPORT std::uint16_t qev_DriverClose() {
    return 0;
}
