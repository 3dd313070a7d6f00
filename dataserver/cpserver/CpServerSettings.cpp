#include "dataserver/cpserver/CpServerSettings.h"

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
    return a;
}

} // namespace cponline
