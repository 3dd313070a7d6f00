// ICMP echo: one request, and the echo reply that answers it. An unprivileged ICMP socket is used where
// the system allows one (the kernel then routes only this socket's replies to it); otherwise a raw socket,
// which needs root and sees every ICMP packet of the host, so only the reply with the request's
// identifier and sequence counts.
#pragma once

#include "platform/net/wait.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::net {

// Sends `request` (an echo request message: type 8, code 0, checksum, identifier, sequence, data) to the
// IPv4 address (host order) and waits for its echo reply until the deadline or the waker. On 0 `reply`
// holds the reply's ICMP message (without the IP header) as far as it fits, its size in `length`. A reply
// shorter than the request does not answer it. Results: 0, WSAETIMEDOUT, Woken or a socket error (the
// ones of socket creation too: WSAEACCES where neither kind of ICMP socket is allowed); WSAEADDRNOTAVAIL
// for 0.0.0.0, which names no host (Linux would answer from this computer).
int icmpEcho(std::uint32_t ip, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
             std::size_t& length, const Deadline& deadline, Waker* waker = nullptr);

// True when this process may open an ICMP socket of either kind.
bool icmpAvailable();

} // namespace platform::net
