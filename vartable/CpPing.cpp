#include "vartable/CpPing.h"

#include "common/MMessage.h"
#include "libs/itemio/include/Nimbo.h"
#include "vartable/MMessage.h"
#include "vartable/MSymManager.h"
#include "vartable/MUtil.h"
#include "vartable/SsvClient.h"

#include <array>
#include <cstdio>

namespace CpPing {

int Ping(const platform::dynlib::Library& module, const std::string& address, std::uint8_t* reply,
         std::uint32_t& time) {
    auto ping = module.bind<NimboPingFctType>("PingFct");
    if (!ping) return MsgNo(5333);
    std::uint8_t bytes[4] = {};
    if (TUtils::ParseIpAddress(address, bytes) != 0) return MsgNo(5820);
    return ping(bytes, 32, reply, &time);
}

int PingAddress(const std::string& address, std::string& result) {
    std::uint32_t time = PingTimeout;
    int status = 0;
    if (!SvClient.Module.loaded())
        status = MsgNo(5330);
    else if (std::uint8_t bytes[4]; TUtils::ParseIpAddress(address, bytes) != 0)
        status = MsgNo(5820);
    else {
        std::array<std::uint8_t, 280> reply{};
        status = Ping(SvClient.Module, address, reply.data(), time);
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
