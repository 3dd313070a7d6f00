#include "dataserver/cpserver/CpServerSettings.h"

#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/ini/lookalike.h"

#include <algorithm>

namespace cponline {

using platform::registry::Registry;
using platform::registry::Root;

namespace {

// The key as the file's section, with its values; the access settings belong to it alone.
platform::ini::KnownSection CpServerSection() {
    return {Registry::SectionName(Root::LocalMachine, kCpServerKey),
            {kCpServerKeyValues.begin(), kCpServerKeyValues.end()},
            {"CpServerPort", "CpServerAddress", "CpServerAllow"}};
}

} // namespace

std::string CpServerKeyProblem(const Registry& registry) {
    if (std::string problem = registry.ReadProblem(); !problem.empty()) return problem;
    // A section or value that shows as the key's but is another is a setting meant and never read.
    if (std::string problem = platform::ini::LookAlikeProblem(registry.File(), {CpServerSection()});
        !problem.empty())
        return problem;
    for (const auto& name : registry.ValueNames(Root::LocalMachine, kCpServerKey)) {
        const bool known = std::any_of(kCpServerKeyValues.begin(), kCpServerKeyValues.end(),
                                       [&](const char* v) { return platform::fs::iequals(name, v); });
        if (known) continue;
        std::string values;
        for (const char* v : kCpServerKeyValues)
            values += std::string(values.empty() ? "" : ", ") + v;
        return platform::ini::QuotedText(name) + " in [" +
               Registry::SectionName(Root::LocalMachine, kCpServerKey) + "] of " +
               registry.fileName().string() + " is a value that no program knows (" + values + ")";
    }
    return {};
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
