// A capture library that opens and closes but has no qev_DriverEntry.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint16_t qev_DriverOpen() {
    return 0;
}
extern "C" __attribute__((visibility("default"))) std::uint16_t qev_DriverClose() {
    return 0;
}
