#pragma once
// For tests: which TCP ports a process listens on, read from the kernel's socket tables.

#include <set>
#include <string>
#include <sys/types.h>

namespace sim {

// The TCP ports this process listens on (its own sockets among the namespace's listening ones).
std::set<unsigned> ListeningPorts();

// Where a process listens: "address:port" of each listening TCP socket it holds ("127.0.0.1:7777",
// "0.0.0.0:3551"; IPv6 as "[hex address]:port").
std::set<std::string> ListeningAddresses(pid_t pid);

} // namespace sim
