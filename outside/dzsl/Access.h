// Who may link to a Dazolink server (PROTOCOL.md, "Who may link").
#pragma once

#include "platform/net/access.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dzsl {

// A server's access settings from its section of DZSL.ini.
struct ServerAccess {
    bool addressNamed = false;                      // the section names the listen address
    std::vector<platform::net::AddressRange> allow; // other hosts that may link
    bool allowUnreadable = false;                   // the Allow list could not be read: no other host
    std::size_t maxLinks = 64;                      // links at once
};

// Whether a link from `peerIp` may be made; when not, `why` says so for the log. `peerUid` is the owner
// of the peer's socket when it is a socket of this machine.
bool AdmitLink(const ServerAccess& access, std::uint32_t peerIp, std::optional<std::uint32_t> peerUid,
               std::uint32_t ownUid, std::string& why);

} // namespace dzsl
