// What the data server program does before it serves: its command line, its settings, and its
// registration as a program or as a service (a systemd unit).
#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dataserver::brisko {

constexpr const char* kDriverName = "Brisko";
constexpr const char* kServiceName = "Brisko_IOServer";
constexpr const char* kBanner = "Dravo  Server for DDE based Applications  v1.0  (Build 0010)";
// The program's application id, under which its application settings are kept.
constexpr const char* kAppId = "{5A0C3E1B-7D24-4F6A-9B81-2C6E0D4B7A19}";
constexpr const char* kImageFileName = "Brisko.tpx";
constexpr std::size_t kImageFileSize = 65536;
constexpr std::uint16_t kDefaultCpServerPort = 7777;

enum class Action { Run, RegServer, Service, UnregServer };
struct CommandLine {
    std::uint32_t traceMask = 0;
    Action action = Action::Run;
};

// The switches after "-" or "/", ignoring case; a switch counts only when the whole rest of the command
// line equals its word, so only the last one can take effect ("-DebugLevel3 -Service" registers and
// leaves the mask 0).
CommandLine EvaluateCommandLine(std::string_view text);

// The settings below HKEY_LOCAL_MACHINE\Software\Dravo\Brisko in the program folder's registry.ini.
struct Settings {
    std::uint16_t cpServerPort = kDefaultCpServerPort;
    // The CP request server's listen address (empty: every local address) and the hosts it serves
    // (empty: every host); nullopt when the value is there but of another type than text.
    std::optional<std::string> cpServerAddress = std::string();
    std::optional<std::string> cpServerAllow = std::string();
    std::filesystem::path database; // relative names are in the working folder
};
Settings ReadSettings(const std::filesystem::path& programFolder, const std::filesystem::path& workingFolder);

// Whether the program is registered as a service (the application id has its LocalService value).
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

// Registration (as a program, or as a service with its unit installed and enabled) and unregistration.
// Texts for the installer go to standard error. The result is the process's exit code.
int RegisterServer(const std::filesystem::path& programFolder, const std::filesystem::path& program,
                   const std::filesystem::path& workingFolder, bool asService);
int UnregisterServer(const std::filesystem::path& programFolder);

} // namespace dataserver::brisko
