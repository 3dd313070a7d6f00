// harvo.ini: the interface the daemon binds, the device socket it serves and the parameters of every open
// handle. A parameter that is written and cannot be read is named in `problems` and the daemon does not
// start, rather than sizing its handles or filtering frames by some other number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace harvo {

struct Settings {
    std::string bind;
    std::filesystem::path socketPath; // empty when the runtime folder is refused (a problem says why)
    std::vector<std::string> problems;
    std::uint32_t maxVBs = 0;       // as written (the handle makes 0 one endpoint and more than 128 128)
    std::uint32_t packetFilter = 0; // as written; missing: no frames
};

Settings readSettings(const std::filesystem::path& file);

// The warning for a TP4PacketFilter with which the device receives no frame addressed to its station
// (neither bit 0, every frame, nor bit 1, directed and multicast, is set): what it receives then, if
// anything. Empty for a filter that receives them. The daemon serves all the same, as the file says.
std::string packetFilterWarning(std::uint32_t packetFilter, const std::filesystem::path& file);

} // namespace harvo
