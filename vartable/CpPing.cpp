/*
 * Pings one CP and returns a line of text for its outcome. The library is checked first, then the
 * address, then the echo is sent; the first failure sets the status, whose message becomes the
 * result.
 */
#include "vartable/CpPing.h"

#include "common/MMessage.h"
#include "common/PingFct.h"
#include "vartable/MMessage.h"
#include "vartable/MSymManager.h"
#include "vartable/MUtil.h"
#include "vartable/SsvClient.h"

#include <array>
#include <cstdio>

namespace CpPing {

int PingAddress(const std::string& address, std::string& result) {
    std::uint32_t time = PingTimeout;
    int status = 0;
    if (!SvClient.Module.loaded())
        status = MsgNo(5330);
    else if (std::uint8_t bytes[4]; TUtils::ParseIpAddress(address, bytes) != 0)
        status = MsgNo(5820);
    else {
        // The reply buffer is Velmo's 280 bytes; the library fills its first 12, which Velmo does not read.
        std::array<std::uint8_t, 280> reply{};
        // time goes in as the time-out and is read afterwards as the time to print; the callback
        // turns a failed parse into 5820, the same number as the check above.
        status = CallPingFct(&SvClient.Module, address, reply.data(), time,
                             [](const std::string& text, std::uint8_t bytes[4]) {
                                 return TUtils::ParseIpAddress(text, bytes) != 0 ? MsgNo(5820) : 0;
                             });
    }
    if (status != 0) {
        result = TMess::ErrorToMessageNr(status);
        return status;
    }
    if (time == 0) time = 1;
    char buf[300];
    std::snprintf(buf, sizeof buf, "%s %d ms", LoadMessage(TextNo(742)).c_str(), static_cast<int>(time));
    result = buf;
    return 0;
}

} // namespace CpPing
