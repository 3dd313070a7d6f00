#include "driver/harvo/Settings.h"

#include "platform/fs/fs.h"
#include "platform/fs/runtime.h"
#include "platform/ini/ini.h"
#include "platform/settings/strict.h"

#include <utility>
#include <vector>

namespace harvo {

namespace {

// A 32-bit parameter of [Parameters], decimal or hex ("$FFFFFFFF", "0x0A"); missing gives 0.
std::uint32_t Parameter(const platform::ini::IniFile& ini, const char* key,
                        std::vector<std::string>& problems) {
    const auto n = ini.ReadNumber("Parameters", key, 0, 0xFFFFFFFFLL);
    if (n.state == platform::ini::IniFile::Number::Unreadable)
        problems.push_back(std::string(key) + " " + platform::ini::QuotedText(n.text) + " " +
                           ini.Where("Parameters", key) +
                           " cannot be read (a number from 0 to 4294967295, or $0 to $FFFFFFFF)");
    return n.state == platform::ini::IniFile::Number::Read ? static_cast<std::uint32_t>(n.value) : 0;
}

} // namespace

Settings readSettings(const std::filesystem::path& file) {
    // The rule of every server's settings file, and one reading for every setting: a line that is no setting,
    // blank or comment ("TP4PacketFilter 1", "Bind: eth0"), or that shows otherwise than it reads, makes the
    // file unreadable instead of leaving its setting at the default.
    platform::ini::IniFile ini(file, platform::ini::IniFile::OtherLines::Refuse);
    ini.Hold();
    Settings s;
    // A file that cannot be read names no interface and no parameter: said as it is.
    if (std::string problem = ini.ReadProblem(); !problem.empty()) s.problems.push_back(problem);
    // The keys that decide where harvo speaks and serves, read by the rule of every setting that opens a
    // server: a key that harvo does not know ("TP4PaketFilter"), harvo's keys in another section, or a
    // section or key that shows as one of harvo's but is another ("[Pаrameters]" with a Cyrillic "а") is a
    // setting meant and never read: named.
    else if (std::string problem = platform::settings::StrictProblem(
                 ini, {{"Linkage", {"Bind", "Export"}, {"Bind", "Export"}},
                       {"Parameters", {"TP4MaxVBs", "TP4PacketFilter"}, {"TP4MaxVBs", "TP4PacketFilter"}}});
             !problem.empty())
        s.problems.push_back(problem);
    s.bind = ini.ReadString("Linkage", "Bind", "");
    const std::string exported = ini.ReadString("Linkage", "Export", "Harvo");
    if (exported.find('/') != std::string::npos) {
        s.socketPath = exported;
    } else if (const std::filesystem::path folder = platform::fs::runtimeDir(); !folder.empty()) {
        s.socketPath = folder / (exported + ".sock");
    } else {
        // Another user's folder: the device is served nowhere rather than beside whatever the current
        // folder is.
        s.problems.push_back("cannot serve " + exported + ".sock: " + platform::fs::runtimeDirProblem());
    }
    s.maxVBs = Parameter(ini, "TP4MaxVBs", s.problems);
    s.packetFilter = Parameter(ini, "TP4PacketFilter", s.problems);
    return s;
}

std::string packetFilterWarning(std::uint32_t filter, const std::filesystem::path& file) {
    if (filter & 0x03) return "";
    std::string receives;
    if (filter & 0x04) receives = "multicast";
    if (filter & 0x08) receives += receives.empty() ? "broadcast" : " and broadcast";
    const std::string head = "TP4PacketFilter in [Parameters] of " + file.string();
    const std::string advice = " (10 receives directed, multicast and broadcast frames)";
    if (receives.empty())
        return head + (filter == 0 ? " is 0 or missing" : " is " + std::to_string(filter)) +
               ": no frames are received" + advice;
    return head + " is " + std::to_string(filter) +
           ": no frame addressed to this station is received, only " + receives + " frames" + advice;
}

} // namespace harvo
