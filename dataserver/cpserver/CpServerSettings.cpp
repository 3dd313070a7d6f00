#include "dataserver/cpserver/CpServerSettings.h"

#include "platform/ini/ini.h"
#include "platform/net/access.h"
#include "platform/net/tcp.h"
#include "platform/settings/strict.h"

namespace cponline {

using platform::registry::Registry;
using platform::registry::Root;

namespace {

// The key as the file's section, with its values; the access settings belong to it alone.
platform::settings::StrictSection CpServerSection() {
    return {Registry::SectionName(Root::LocalMachine, kCpServerKey),
            {kCpServerKeyValues.begin(), kCpServerKeyValues.end()},
            {"CpServerPort", "CpServerAddress", "CpServerAllow"}};
}

} // namespace

std::string CpServerKeyProblem(const Registry& registry) {
    return platform::settings::StrictProblem(registry.File(), {CpServerSection()});
}

CpServerAccess ReadCpServerAccess(const Registry& registry) {
    CpServerAccess a;
    a.problem = CpServerKeyProblem(registry);
    if (!a.problem.empty()) return a;
    // Written by hand without the "sz:" type they are still the text meant; a value of another type stays
    // nullopt, which keeps the server closed.
    a.address = registry.ReadText(Root::LocalMachine, kCpServerKey, "CpServerAddress", "");
    a.allow = registry.ReadText(Root::LocalMachine, kCpServerKey, "CpServerAllow", "");
    // A value that cannot be read is named where it stands, with its line.
    const auto where = [&](const char* value) {
        return registry.File().Where(Registry::SectionName(Root::LocalMachine, kCpServerKey), value);
    };
    if (!a.address || !a.allow) {
        const char* value = !a.address ? "CpServerAddress" : "CpServerAllow";
        a.problem = std::string(value) + " " + where(value) + " is no text value (written with another type)";
    } else if (!a.address->empty() && !platform::net::parseIpv4(*a.address)) {
        a.problem = "CpServerAddress " + platform::ini::QuotedText(*a.address) + " " +
                    where("CpServerAddress") + " is no IPv4 address";
    } else if (!platform::net::parseAddressList(*a.allow)) {
        a.problem = "CpServerAllow " + platform::ini::QuotedText(*a.allow) + " " + where("CpServerAllow") +
                    " is no list of addresses and a.b.c.d/n ranges";
    }
    return a;
}

} // namespace cponline
