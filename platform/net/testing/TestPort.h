// Ports for the servers that tests start, on a computer where many test programs (of several build trees)
// run at once.
#pragma once

#include "platform/fs/lock.h"

#include <cstdint>

namespace platform::net::testing {

// A TCP port for a server that a test starts (in its own process or in another), kept for this test
// program until it ends:
// - below the kernel's range of local ports, so that no outgoing connect gets it as its own port (a
//   connect from that range to a port where nobody listens yet can even connect to itself and keep it);
// - reserved on this computer by an flock'ed file per port (/tmp/suite-port-<port>.lock), so that no
//   other test program hands it out meanwhile; the lock ends with the program however it ends;
// - free when handed out: a bind on every address without SO_REUSEADDR succeeds, so nobody listens
//   there and no connection of an earlier holder lingers on it.
// Two calls never give the same port. Throws std::runtime_error with the reason when none is found.
std::uint16_t ReservedPort();

// The lock of a fixed port (a peer that only knows that one) for one test at a time on this computer:
// waits while another test program holds it. The same lock file as ReservedPort's, so neither hands the
// port to the other.
platform::fs::FileLock HoldFixedPort(std::uint16_t port);

} // namespace platform::net::testing
