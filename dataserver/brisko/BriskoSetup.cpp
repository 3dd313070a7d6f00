#include "dataserver/brisko/BriskoSetup.h"

#include "platform/fs/fs.h"
#include "platform/process/cmdline.h"
#include "platform/process/process.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace dataserver::brisko {

namespace {

using platform::registry::Registry;
using platform::registry::Root;

const std::string kProgramKey = std::string("Software\\Dravo\\") + kDriverName;
const std::string kServiceKey = std::string("Software\\Dazovuride\\") + kServiceName;
const std::string kAppIdKey = std::string("AppID\\") + kAppId;
const std::string kAppIdExeKey = std::string("AppID\\") + kDriverName + ".EXE";
const std::string kUnitName = std::string(kServiceName) + ".service";

void say(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kDriverName, text.c_str());
}

std::filesystem::path wantsLink() {
    return UnitFolder() / "multi-user.target.wants" / kUnitName;
}

bool serviceInstalled() {
    std::error_code ec;
    return std::filesystem::exists(UnitFolder() / kUnitName, ec);
}

// Removes the unit (stopping a running service first when the unit is the system's).
bool removeService() {
    if (!serviceInstalled()) return true;
    if (!std::getenv("BRISKO_UNIT_DIR"))
        platform::process::SpawnDetached("/bin/systemctl", {"stop", kUnitName}, "/");
    std::error_code ec;
    std::filesystem::remove(wantsLink(), ec);
    if (!std::filesystem::remove(UnitFolder() / kUnitName, ec) || ec) {
        say("Löschen des Dienstes nicht möglich");
        return false;
    }
    return true;
}

bool installService(const std::string& text) {
    if (serviceInstalled()) return true;
    std::error_code ec;
    std::filesystem::create_directories(wantsLink().parent_path(), ec);
    if (ec || !platform::fs::atomicReplace(UnitFolder() / kUnitName, text)) {
        say("Erstellen des Dienstes nicht möglich");
        return false;
    }
    // Enabled: started with the system's multi-user target.
    std::filesystem::create_symlink(std::filesystem::path("..") / kUnitName, wantsLink(), ec);
    if (!std::getenv("BRISKO_UNIT_DIR"))
        say("installed " + (UnitFolder() / kUnitName).string() + "; run: systemctl daemon-reload");
    return true;
}

} // namespace

CommandLine EvaluateCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandLine cl;
    struct Word {
        const char* word;
        std::uint32_t mask;
        Action action;
        bool given = false;
    } words[] = {{"DebugLevel0", 1, Action::Run},         {"DebugLevel1", 3, Action::Run},
                 {"DebugLevel2", 7, Action::Run},         {"DebugLevel3", 15, Action::Run},
                 {"UnregServer", 0, Action::UnregServer}, {"RegServer", 0, Action::RegServer},
                 {"Service", 0, Action::Service}};
    platform::cmdline::Parser parser(
        "brisko",
        "[-DebugLevel0 | -DebugLevel1 | -DebugLevel2 | -DebugLevel3] | -RegServer | -Service | -UnregServer",
        "The data server: serves the PLC connections of the stored image Brisko.tpx of the current\n"
        "folder (or of its database) to DDE and Dazolink clients and answers the configurator's CP\n"
        "requests, until SIGTERM or SIGINT. Its settings are in registry.ini beside the program.\n"
        "  -DebugLevel0 .. -DebugLevel3  trace lines of more kinds in the ring log dravolog.log\n"
        "  -Service      registers it as a service: a systemd unit, started in the current folder\n"
        "  -RegServer    registers it as a program and removes the service\n"
        "  -UnregServer  removes both registrations (the settings in registry.ini stay)\n"
        "The switches may also begin with \"/\"; their case does not matter.\n");
    parser.IgnoreCase();
    for (auto& w : words) {
        parser.Flag(std::string("-") + w.word, w.given);
        parser.Flag(std::string("/") + w.word, w.given);
    }
    parser.Check([&]() -> std::string {
        for (const auto& w : words) {
            if (!w.given) continue;
            if (w.action == Action::Run) {
                cl.traceMask |= w.mask;
            } else if (cl.action != Action::Run) {
                return "one of -RegServer, -Service and -UnregServer";
            } else {
                cl.action = w.action;
            }
        }
        return "";
    });
    if (auto end = parser.Parse(args, out, err)) {
        cl.action = Action::End;
        cl.exitCode = *end;
    }
    return cl;
}

namespace {

// "CpServerPort "x" in [section] of FILE cannot be read (what it must be)".
std::string unreadable(const Registry& registry, std::string_view value, const std::string& raw,
                       std::string_view form) {
    return std::string(value) + " \"" + raw + "\" in [" +
           Registry::SectionName(Root::LocalMachine, kProgramKey) + "] of " + registry.fileName().string() +
           " cannot be read (" + std::string(form) + ")";
}

} // namespace

Settings ReadSettings(const std::filesystem::path& programFolder,
                      const std::filesystem::path& workingFolder) {
    Registry registry(programFolder);
    Settings s;
    if (std::string problem = registry.ReadProblem(); !problem.empty()) {
        // Which hosts the CP request server may serve is not known, nor which database the file names: the
        // server stays closed, and the default database would be the wrong one's stand-in.
        s.cpServerPort = std::nullopt;
        s.problems.push_back(
            problem + "; the CP request server is not started and no connections are read from a database");
        return s;
    }
    // The port: decimal text, as written by hand, or a DWORD as the registry writes one, in hex.
    if (auto raw = registry.QueryRaw(Root::LocalMachine, kProgramKey, "CpServerPort")) {
        std::optional<long long> port;
        if (auto dword = registry.QueryDword(Root::LocalMachine, kProgramKey, "CpServerPort"))
            port = *dword;
        else if (auto text = registry.ReadText(Root::LocalMachine, kProgramKey, "CpServerPort", ""))
            port = platform::cmdline::ReadNumber(*text, 0, 0xFFFFFFFFLL);
        if (port && *port >= 1 && *port <= 65535) {
            s.cpServerPort = static_cast<std::uint16_t>(*port);
        } else {
            s.cpServerPort = std::nullopt;
            s.problems.push_back(unreadable(registry, "CpServerPort", *raw,
                                            "a port from 1 to 65535, written 8888 or dword:000022b8 in hex") +
                                 "; the CP request server is not started");
        }
    }
    // Written by hand without the "sz:" type they are still the text meant; a value of another type
    // stays nullopt, which keeps the CP request server closed (named when the server would start).
    s.cpServerAddress = registry.ReadText(Root::LocalMachine, kProgramKey, "CpServerAddress", "");
    s.cpServerAllow = registry.ReadText(Root::LocalMachine, kProgramKey, "CpServerAllow", "");
    auto db = registry.ReadText(Root::LocalMachine, kProgramKey, "Database", "Brisko.db");
    if (db && !db->empty()) {
        const std::filesystem::path path = *db;
        s.database = path.is_absolute() ? path : workingFolder / path;
    } else {
        s.problems.push_back(
            unreadable(registry, "Database",
                       registry.QueryRaw(Root::LocalMachine, kProgramKey, "Database").value_or(""),
                       "the name of the database file, as text") +
            "; no connections are read from a database");
    }
    return s;
}

bool RegisteredAsService(const std::filesystem::path& programFolder) {
    Registry registry(programFolder);
    return registry.QueryString(Root::ClassesRoot, kAppIdKey, "LocalService").has_value();
}

std::filesystem::path UnitFolder() {
    if (const char* dir = std::getenv("BRISKO_UNIT_DIR"); dir && *dir) return dir;
    return "/etc/systemd/system";
}

std::optional<std::string> UnitCommandWord(std::string_view path) {
    // systemd runs no program whose name holds a quote, a backslash or a control character.
    std::string out = "\"";
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\') return std::nullopt;
        if (c == '%') out += '%'; // no specifier
        out += ch;                // blanks inside the quotes, UTF-8 as it is
    }
    return out + '"';
}

std::optional<std::string> UnitPathValue(std::string_view path) {
    // systemd takes the rest of the line as the path, less leading and trailing blanks, and knows no
    // quotes or escapes there but the specifier sign.
    if (path.empty() || path.front() != '/' || std::isspace(static_cast<unsigned char>(path.back())))
        return std::nullopt;
    std::string out;
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return std::nullopt;
        if (c == '%') out += '%';
        out += ch;
    }
    return out;
}

std::optional<std::string> UnitText(const std::filesystem::path& program,
                                    const std::filesystem::path& workingFolder) {
    auto command = UnitCommandWord(program.string());
    auto folder = UnitPathValue(workingFolder.string());
    if (!command || !folder) return std::nullopt;
    return std::string("[Unit]\n"
                       "Description=") +
           kServiceName +
           "\n"
           "After=network.target\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "ExecStart=" +
           *command +
           "\n"
           "WorkingDirectory=" +
           *folder +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

int RegisterServer(const std::filesystem::path& programFolder, const std::filesystem::path& program,
                   const std::filesystem::path& workingFolder, bool asService) {
    Registry registry(programFolder);
    if (std::string problem = registry.ReadProblem(); !problem.empty()) {
        say(problem);
        return 1;
    }
    // A service that cannot be installed is refused before anything is changed: the old service stays,
    // and so does every registry value.
    std::optional<std::string> unit;
    if (asService) {
        unit = UnitText(program, workingFolder);
        if (!unit) {
            say("the program " + program.string() + " or the working folder " + workingFolder.string() +
                " cannot be named in a systemd unit (quotes, backslashes, line breaks)");
            say("Erstellen des Dienstes nicht möglich");
            return 1;
        }
    }
    if (!removeService()) return 1;
    if (!registry.SetString(Root::LocalMachine, kProgramKey, "Version", kBanner)) return 1;
    // The application id and the program's name mapped to it.
    if (!registry.SetString(Root::ClassesRoot, kAppIdExeKey, "AppID", kAppId)) return 1;
    registry.DeleteValue(Root::ClassesRoot, kAppIdKey, "LocalService");
    if (asService) {
        if (!registry.SetDword(Root::LocalMachine, kServiceKey, "NTService", 1) ||
            !registry.SetString(Root::ClassesRoot, kAppIdKey, "LocalService", kDriverName) ||
            !registry.SetString(Root::ClassesRoot, kAppIdKey, "ServiceParameters", "-Service"))
            return 1;
        return installService(*unit) ? 0 : 1;
    }
    // As a program the service key must be there already: without it (never registered with -Service) the
    // registration ends with the error of opening it, after the program's values are written.
    if (!registry.KeyExists(Root::LocalMachine, kServiceKey)) {
        say("registered as a program; [" + Registry::SectionName(Root::LocalMachine, kServiceKey) +
            "] is missing (-Service makes it), so its NTService is not set: status 2");
        return 2;
    }
    return registry.SetDword(Root::LocalMachine, kServiceKey, "NTService", 0) ? 0 : 1;
}

int UnregisterServer(const std::filesystem::path& programFolder) {
    Registry registry(programFolder);
    if (std::string problem = registry.ReadProblem(); !problem.empty()) {
        say(problem);
        return 1;
    }
    // The program's key goes with its registration, but not the settings written into it: without them
    // the next start would open the CP request server on every address and take another database.
    registry.DeleteKey(Root::LocalMachine, kProgramKey,
                       {"CpServerPort", "CpServerAddress", "CpServerAllow", "Database"});
    registry.DeleteKey(Root::ClassesRoot, kAppIdExeKey);
    registry.DeleteKey(Root::ClassesRoot, kAppIdKey);
    removeService();
    return 0;
}

} // namespace dataserver::brisko
