// Who may talk to a server: lists of admitted IPv4 hosts and ranges, and the local user that owns the
// other end of a TCP connection made on this machine.
#pragma once

#include "platform/net/tcp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

// One entry of an address list: a host ("192.168.1.20") or a range ("192.168.1.0/24").
struct AddressRange {
    std::uint32_t network = 0; // host order, the bits below the prefix cleared
    int prefix = 32;
};

// A comma-separated list of addresses and a.b.c.d/n ranges (blanks around entries ignored). nullopt when
// any entry cannot be read, so that a mistyped list never admits more than its author meant; an empty
// text gives an empty list.
std::optional<std::vector<AddressRange>> parseAddressList(const std::string& text);
bool listAdmits(const std::vector<AddressRange>& list, std::uint32_t ip);
// 127.0.0.0/8.
inline bool isLoopback(std::uint32_t ip) {
    return (ip >> 24) == 127;
}

// The user id of the local socket at the other end of a connected socket, found through the kernel's
// socket diagnostics (or /proc/net/tcp where those cannot be asked); nullopt when the peer is no socket
// of this machine's network namespace, or its owner cannot be found.
std::optional<std::uint32_t> localPeerUid(const TcpSocket& socket);
// The effective user id of this process.
std::uint32_t processUid();

} // namespace platform::net
