#include "dataserver/brisko/BriskoSetup.h"

#include "dataserver/cpserver/CpServerSettings.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/process/cmdline.h"
#include "platform/process/process.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Removes the unit (stopping a running service first when the unit is the system's), its link and the
// link's folder where that is left empty. `removed` names what went.
bool removeService(std::vector<std::string>& removed) {
    if (!serviceInstalled()) return true;
    if (!std::getenv("BRISKO_UNIT_DIR"))
        platform::process::SpawnDetached("/bin/systemctl", {"stop", kUnitName}, "/");
    std::error_code ec;
    if (std::filesystem::remove(wantsLink(), ec)) removed.push_back(wantsLink().string());
    // A folder that holds other links stays.
    if (std::filesystem::remove(wantsLink().parent_path(), ec))
        removed.push_back(wantsLink().parent_path().string() + "/");
    ec.clear();
    if (!std::filesystem::remove(UnitFolder() / kUnitName, ec) || ec) {
        say("Löschen des Dienstes nicht möglich: " + (UnitFolder() / kUnitName).string() + ": " +
            ec.message());
        return false;
    }
    removed.push_back((UnitFolder() / kUnitName).string());
    return true;
}

bool installService(const std::string& text) {
    if (serviceInstalled()) return true;
    std::error_code ec;
    std::filesystem::create_directories(wantsLink().parent_path(), ec);
    if (ec || !platform::fs::atomicReplace(UnitFolder() / kUnitName, text)) {
        say("Erstellen des Dienstes nicht möglich: " + (UnitFolder() / kUnitName).string() +
            (ec ? ": " + ec.message() : ": " + std::string(std::strerror(errno))));
        return false;
    }
    // Enabled: started with the system's multi-user target.
    std::filesystem::create_symlink(std::filesystem::path("..") / kUnitName, wantsLink(), ec);
    return true;
}

// "[HKEY_LOCAL_MACHINE\Software\Dravo\Brisko] Version" for a message.
std::string valueName(Root root, const std::string& key, const char* value) {
    return "[" + Registry::SectionName(root, key) + "] " + value;
}

// Joins names for a message: "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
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

// "CpServerPort "x" at line 3 in [section] of FILE cannot be read (what it must be)".
std::string unreadable(const Registry& registry, std::string_view value, const std::string& raw,
                       std::string_view form) {
    return std::string(value) + " " + platform::ini::QuotedText(raw) + " " +
           registry.File().Where(Registry::SectionName(Root::LocalMachine, kProgramKey), value) +
           " cannot be read (" + std::string(form) + ")";
}

// A registry reading held for one start.
Registry held(const std::filesystem::path& programFolder) {
    Registry registry(programFolder);
    registry.Hold();
    return registry;
}

} // namespace

Settings ReadSettings(const std::filesystem::path& programFolder,
                      const std::filesystem::path& workingFolder) {
    return ReadSettings(held(programFolder), workingFolder);
}

Settings ReadSettings(const Registry& registry, const std::filesystem::path& workingFolder) {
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
    // The access settings, as the item library reads them; a value that no program knows (a mistyped
    // setting) keeps the server closed.
    const cponline::CpServerAccess access = cponline::ReadCpServerAccess(registry);
    if (!access.problem.empty()) {
        s.cpServerPort = std::nullopt;
        s.problems.push_back(access.problem + "; the CP request server is not started");
    }
    s.cpServerAddress = access.address;
    s.cpServerAllow = access.allow;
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
    return RegisteredAsService(held(programFolder));
}

bool RegisteredAsService(const Registry& registry) {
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
    // Registered on a key whose settings are not known, the next start would not serve.
    if (std::string problem = cponline::CpServerKeyProblem(registry); !problem.empty()) {
        say(problem + "; nothing is registered");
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
    std::vector<std::string> removed;
    if (!removeService(removed)) return 1;
    // Each write names the file and why when it fails (a read-only folder, a form that cannot hold it).
    const auto wrote = [&](bool ok) {
        if (!ok) say(registry.WriteProblem() + "; the registration is not complete");
        return ok;
    };
    std::vector<std::string> written = {valueName(Root::LocalMachine, kProgramKey, "Version"),
                                        valueName(Root::ClassesRoot, kAppIdExeKey, "AppID")};
    if (!wrote(registry.SetString(Root::LocalMachine, kProgramKey, "Version", kBanner)) ||
        !wrote(registry.SetString(Root::ClassesRoot, kAppIdExeKey, "AppID", kAppId)))
        return 1;
    if (registry.QueryRaw(Root::ClassesRoot, kAppIdKey, "LocalService") &&
        !wrote(registry.DeleteValue(Root::ClassesRoot, kAppIdKey, "LocalService")))
        return 1;
    const std::string removedText = removed.empty() ? "" : "; removed the service: " + listed(removed);
    if (asService) {
        if (!wrote(registry.SetDword(Root::LocalMachine, kServiceKey, "NTService", 1)) ||
            !wrote(registry.SetString(Root::ClassesRoot, kAppIdKey, "LocalService", kDriverName)) ||
            !wrote(registry.SetString(Root::ClassesRoot, kAppIdKey, "ServiceParameters", "-Service")))
            return 1;
        if (!installService(*unit)) return 1;
        written.push_back(valueName(Root::LocalMachine, kServiceKey, "NTService") + "=1");
        written.push_back(valueName(Root::ClassesRoot, kAppIdKey, "LocalService"));
        written.push_back(valueName(Root::ClassesRoot, kAppIdKey, "ServiceParameters"));
        say("registered as the service " + std::string(kServiceName) + removedText + "; wrote the unit " +
            (UnitFolder() / kUnitName).string() + " (started in " + workingFolder.string() +
            "), enabled by the link " + wantsLink().string() + ", and " + listed(written) + " in " +
            registry.fileName().string() +
            (std::getenv("BRISKO_UNIT_DIR") ? "" : "; run: systemctl daemon-reload"));
        return 0;
    }
    // As a program the service key must be there already: without it (never registered with -Service) the
    // registration ends with the error of opening it, after the program's values are written.
    if (!registry.KeyExists(Root::LocalMachine, kServiceKey)) {
        say("registered as a program" + removedText + "; wrote " + listed(written) + " in " +
            registry.fileName().string() + "; [" + Registry::SectionName(Root::LocalMachine, kServiceKey) +
            "] is missing (-Service makes it), so its NTService is not set: status 2");
        return 2;
    }
    if (!wrote(registry.SetDword(Root::LocalMachine, kServiceKey, "NTService", 0))) return 1;
    written.push_back(valueName(Root::LocalMachine, kServiceKey, "NTService") + "=0");
    say("registered as a program" + removedText + "; wrote " + listed(written) + " in " +
        registry.fileName().string());
    return 0;
}

int UnregisterServer(const std::filesystem::path& programFolder) {
    Registry registry(programFolder);
    if (std::string problem = cponline::CpServerKeyProblem(registry); !problem.empty()) {
        say(problem + "; nothing is unregistered");
        return 1;
    }
    // What the registrations wrote goes: the program's version (its settings stay, as without them the
    // next start would open the CP request server on every address and take another database), the
    // application id's keys and the key of NTService; then the service.
    std::vector<std::string> removed, kept;
    for (const char* value : cponline::kCpServerKeyValues)
        if (std::string_view(value) != "Version" && registry.QueryRaw(Root::LocalMachine, kProgramKey, value))
            kept.push_back(value);
    if (registry.QueryRaw(Root::LocalMachine, kProgramKey, "Version"))
        removed.push_back(valueName(Root::LocalMachine, kProgramKey, "Version"));
    for (const std::string* key : {&kAppIdExeKey, &kAppIdKey, &kServiceKey}) {
        const Root root = key == &kServiceKey ? Root::LocalMachine : Root::ClassesRoot;
        if (registry.KeyExists(root, *key)) removed.push_back("[" + Registry::SectionName(root, *key) + "]");
    }
    const bool ok = registry.DeleteKey(Root::LocalMachine, kProgramKey,
                                       {"CpServerPort", "CpServerAddress", "CpServerAllow", "Database"}) &&
                    registry.DeleteKey(Root::ClassesRoot, kAppIdExeKey) &&
                    registry.DeleteKey(Root::ClassesRoot, kAppIdKey) &&
                    registry.DeleteKey(Root::LocalMachine, kServiceKey);
    if (!ok) {
        say(registry.WriteProblem() + "; nothing more is unregistered");
        return 1;
    }
    std::vector<std::string> service;
    if (!removeService(service)) return 1;
    removed.insert(removed.end(), service.begin(), service.end());
    say(removed.empty() ? "unregistered: nothing was registered"
                        : "unregistered: removed " + listed(removed) +
                              (kept.empty() ? ""
                                            : "; kept the settings " + listed(kept) + " in " +
                                                  registry.fileName().string()));
    return 0;
}

} // namespace dataserver::brisko
