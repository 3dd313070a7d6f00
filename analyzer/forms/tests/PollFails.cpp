// A capture library that opens, takes the filter block and starts, and then fails every poll with an
// I/O error (status 4).
#include "platform/export/export.h"

#include <cstdint>

SUITE_C_EXPORT std::uint16_t qev_DriverOpen() {
    return 0;
}
SUITE_C_EXPORT std::uint16_t qev_DriverClose() {
    return 0;
}
SUITE_C_EXPORT std::uint16_t qev_DriverEntry(std::uint16_t code, std::uint16_t, void*) {
    return code == 2600 ? 4 : 0;
}
