// A stand-in online library (in the place of the H1 library or of Sorvi) that records every call as a line
// of text and answers as the test scripts it: the open result, the local card address, the size of a test
// reply. Its two control entry points are for the tests only.
#include <cstdint>
#include <cstring>
#include <string>

namespace {
std::string calls;
std::uint16_t openResult = 0;
std::uint32_t testReplyBytes = 0;

std::string hex(const std::uint8_t* b, int n) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}
} // namespace

extern "C" {
const char* StandInCalls() {
    return calls.c_str();
}
void StandInReset(std::uint16_t open, std::uint32_t replyBytes) {
    calls.clear();
    openResult = open;
    testReplyBytes = replyBytes;
}
std::uint16_t CpConnectFct(std::uint8_t mode, std::uint8_t* address, std::int32_t) {
    calls += "connect " + std::to_string(mode) + " " + hex(address, 6) + ";";
    return mode == 1 ? openResult : 0;
}
std::uint16_t CpSystemFct(std::uint8_t function, std::uint8_t* state) {
    calls += "system " + std::to_string(function) + ";";
    *state = 3;
    return 0;
}
std::uint16_t CpModulFct(std::uint8_t function, std::uint8_t sub, std::uint8_t*, std::uint32_t* length,
                         std::uint8_t* state) {
    calls +=
        "modul " + std::to_string(function) + " " + std::to_string(sub) + " " + std::to_string(*length) + ";";
    *state = 2;
    return 0;
}
// Writes as many bytes as scripted, as a CP that answers more than the window asked for.
std::uint16_t CpTestFct(std::uint8_t function, std::uint8_t sub, std::uint8_t* buffer, std::uint32_t* length,
                        std::uint8_t* state) {
    calls += "test " + std::to_string(function) + " " + std::to_string(sub) + ";";
    std::memset(buffer, 0xAB, testReplyBytes);
    *length = testReplyBytes;
    *state = 2;
    return 0;
}
// Function -1 reads a card's addresses (station address in bytes 2-7, ROM address in bytes 8-13).
std::uint16_t CpAdrFct(std::int32_t function, std::int32_t card, std::uint8_t* buffer, std::int32_t) {
    calls += "adr " + std::to_string(function) + " " + std::to_string(card) + " " +
             (function == 0 ? hex(buffer, 6) : std::string()) + ";";
    if (function == -1) {
        const std::uint8_t last = card == 2 ? 2 : 1;
        const std::uint8_t station[] = {0x08, 0x00, 0x06, 0x01, 0x02, 0x03},
                           rom[] = {0x08, 0x00, 0x06, 0, 0, last};
        std::memcpy(buffer + 2, station, 6);
        std::memcpy(buffer + 8, rom, 6);
    }
    return 0;
}
}
