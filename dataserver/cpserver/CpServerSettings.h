// The CP request server's settings in registry.ini, which the data server and the item library (Nimbo) read
// beside them from one key: the key, every value that a program of the suite reads or writes in it, and the
// access settings taken from one reading of the file that was checked.
#pragma once

#include "platform/registry/registry.h"

#include <array>
#include <optional>
#include <string>

namespace cponline {

// HKEY_LOCAL_MACHINE\Software\Dravo\Brisko.
inline constexpr const char* kCpServerKey = "Software\\Dravo\\Brisko";
// The values of that key that programs of the suite know: the data server's settings and the version its
// registration writes.
inline constexpr std::array<const char*, 5> kCpServerKeyValues = {"CpServerPort", "CpServerAddress",
                                                                  "CpServerAllow", "Database", "Version"};

// Why the key's settings cannot be taken from the file (it cannot be read, or the key holds a value that no
// program knows, such as a mistyped "CpServerAdress": the setting meant is not known, and taking the
// default could open the server wider than meant); empty when they can.
std::string CpServerKeyProblem(const platform::registry::Registry& registry);

// The listen address and the access list as text (see ApplyCpServerSettings; nullopt for a value of
// another type), and the problem above: with a problem the server must not be started.
struct CpServerAccess {
    std::optional<std::string> address = std::string();
    std::optional<std::string> allow = std::string();
    std::string problem;
};
CpServerAccess ReadCpServerAccess(const platform::registry::Registry& registry);

} // namespace cponline
