#include "outside/dzsl/Access.h"

namespace dzsl {

bool AdmitLink(const ServerAccess& access, std::uint32_t peerIp, std::optional<std::uint32_t> peerUid,
               std::uint32_t ownUid, std::string& why) {
    // A client on this machine, whatever address it comes from, links as the server's own user or as
    // root; the server writes PLC values on its behalf.
    if (peerUid) {
        if (*peerUid == ownUid || *peerUid == 0) return true;
        why = "user " + std::to_string(*peerUid) + " is neither the server's user nor root";
        return false;
    }
    if (platform::net::isLoopback(peerIp)) {
        why = "the owner of the client's socket cannot be found";
        return false;
    }
    if (!access.addressNamed) {
        why = "other hosts link only where DZSL.ini names the listen address";
        return false;
    }
    if (access.allowUnreadable) {
        why = "the Allow list of DZSL.ini cannot be read";
        return false;
    }
    if (!platform::net::listAdmits(access.allow, peerIp)) {
        why = "not in the Allow list of DZSL.ini";
        return false;
    }
    return true;
}

} // namespace dzsl
