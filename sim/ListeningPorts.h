#pragma once
// For tests: which TCP ports this process listens on, read from the kernel's socket tables.

#include <set>

namespace sim {

// The TCP ports this process listens on (its own sockets among the namespace's listening ones).
std::set<unsigned> ListeningPorts();

} // namespace sim
