// An item library for the start-up cases: IPQXInit answers the number in VELMO_FAKE_INIT (0 without),
// every call is appended as a line to the file VELMO_FAKE_LOG; no PingFct. Built once complete and once
// without IPQXDelItem (FAKE_WITHOUT_DELITEM).
#include <cstdint>
#include <cstdlib>
#include <fstream>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void logCall(const char* name) {
    if (const char* file = std::getenv("VELMO_FAKE_LOG")) std::ofstream(file, std::ios::app) << name << "\n";
}
} // namespace

FAKE_EXPORT int32_t IPQXInit(void) {
    logCall("IPQXInit");
    const char* v = std::getenv("VELMO_FAKE_INIT");
    return v ? std::atoi(v) : 0;
}
FAKE_EXPORT int32_t IPQXExit(void) {
    logCall("IPQXExit");
    return 0;
}
FAKE_EXPORT int32_t IPQXNewVC(const uint8_t*) {
    return 0;
}
FAKE_EXPORT int32_t IPQXDelVC(int32_t) {
    return 0;
}
FAKE_EXPORT int32_t IPQXInfoVC(int32_t, int32_t*) {
    return 0;
}
FAKE_EXPORT uint32_t IPQXNewLogDev(const char*, int32_t) {
    return 1;
}
FAKE_EXPORT int32_t IPQXDelLogDev(uint32_t) {
    return 0;
}
FAKE_EXPORT uint32_t IPQXNewItem(uint32_t, const uint8_t*) {
    return 1;
}
#ifndef FAKE_WITHOUT_DELITEM
FAKE_EXPORT int32_t IPQXDelItem(uint32_t, uint32_t) {
    return 0;
}
#endif
FAKE_EXPORT int32_t IPQXReadItem(uint32_t, uint32_t, uint8_t*, int32_t*, int32_t*) {
    return 0;
}
FAKE_EXPORT int32_t IPQXWriteItem(uint32_t, uint32_t, const uint8_t*, int32_t) {
    return 0;
}
