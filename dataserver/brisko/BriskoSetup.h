// What the data server program does before it serves: its command line, its settings, and its
// registration as a program or as a service (a systemd unit).
#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataserver::brisko {

constexpr const char* kDriverName = "Brisko";
constexpr const char* kServiceName = "Brisko_IOServer";
constexpr const char* kBanner = "Dravo  Server for DDE based Applications  v1.0  (Build 0010)";
// The program's application id, under which its application settings are kept.
constexpr const char* kAppId = "{5A0C3E1B-7D24-4F6A-9B81-2C6E0D4B7A19}";
constexpr const char* kImageFileName = "Brisko.tpx";
constexpr std::size_t kImageFileSize = 65536;
constexpr std::uint16_t kDefaultCpServerPort = 7777;

enum class Action { Run, RegServer, Service, UnregServer, End };
struct CommandLine {
    std::uint32_t traceMask = 0;
    Action action = Action::Run;
    int exitCode = 0; // with Action::End: the status to end with (help shown, or a refused command line)
};

// The switches, each a whole argument "-Word" or "/Word" compared ignoring case: -DebugLevel0 to
// -DebugLevel3 add their bits to the trace mask (1, 3, 7, 15); -RegServer, -Service or -UnregServer
// register or unregister (one of them). "--help" and "-h" print the usage on `out`; anything else is
// refused on `err` with the usage. Both end with Action::End.
CommandLine EvaluateCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The settings below HKEY_LOCAL_MACHINE\Software\Dravo\Brisko in the program folder's registry.ini.
struct Settings {
    // The CP request server's port: a number, written "8888" or as the registry writes a DWORD,
    // "dword:000022b8" (hex); nullopt when it cannot be read, which keeps the server closed.
    std::optional<std::uint16_t> cpServerPort = kDefaultCpServerPort;
    // The CP request server's listen address (empty: every local address) and the hosts it serves
    // (empty: every host); nullopt when the value is there but of another type than text.
    std::optional<std::string> cpServerAddress = std::string();
    std::optional<std::string> cpServerAllow = std::string();
    // The database file, text written "sz:/data/Brisko.db" or without a type; relative names are in the
    // working folder; nullopt when the value cannot be read (no connections are taken from a database).
    std::optional<std::filesystem::path> database;
    // One line for each value that cannot be read, naming it, its value and what it keeps from starting.
    std::vector<std::string> problems;
};
// Every setting is taken from `registry`, the one reading of the start (held, see Registry::Hold); a value of
// the key that no program knows keeps the CP request server closed, as a file that cannot be read does.
Settings ReadSettings(const platform::registry::Registry& registry,
                      const std::filesystem::path& workingFolder);
Settings ReadSettings(const std::filesystem::path& programFolder, const std::filesystem::path& workingFolder);

// Whether the program is registered as a service (the application id has its LocalService value).
bool RegisteredAsService(const platform::registry::Registry& registry);
bool RegisteredAsService(const std::filesystem::path& programFolder);

// The folder of the service unit: BRISKO_UNIT_DIR, else the system's unit folder.
std::filesystem::path UnitFolder();
// The unit text: a notify service running `program` without switches in `workingFolder`; nullopt when
// either cannot be named in a unit.
std::optional<std::string> UnitText(const std::filesystem::path& program,
                                    const std::filesystem::path& workingFolder);
// A program's path as the first word of a unit's command line: quoted, its specifier signs doubled;
// nullopt for a name that systemd does not run (quotes, backslashes, control characters).
std::optional<std::string> UnitCommandWord(std::string_view path);
// A path as a unit's path setting (WorkingDirectory=), which systemd takes literally but for specifiers.
std::optional<std::string> UnitPathValue(std::string_view path);

// Registration (as a program, or as a service with its unit installed and enabled) and unregistration, each
// refused with nothing changed where the program's key cannot be taken as it stands (the file cannot be read,
// or holds a value that no program knows). Unregistration removes what the registrations made (the version,
// the application id's keys, the NTService key, the unit, its link and the link's folder where it is left
// empty) and keeps the settings of the program's key. What was done, and what failed, is said on standard
// error, for the installer. The result is the process's exit code.
int RegisterServer(const std::filesystem::path& programFolder, const std::filesystem::path& program,
                   const std::filesystem::path& workingFolder, bool asService);
int UnregisterServer(const std::filesystem::path& programFolder);

} // namespace dataserver::brisko
