// What the I/O server framework needs of the DDE transport. DDE clients live in other processes; the
// transport stands in for each client window with a window of the message loop (platform/msgloop), so
// the server side posts and sends DDE messages to window ids as it would on Windows. Atoms travel as
// names: the transport keeps the process's global atom table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::dde {

using Atom = std::uint16_t; // 0 is no atom

class Transport {
public:
    virtual ~Transport() = default;
    // Adds a reference to the atom of `name` (compared ignoring case); 0 when the table is full.
    virtual Atom GlobalAddAtom(std::string_view name) = 0;
    // The name of an atom, at most `maxLength` characters; "" for 0 or an unknown atom.
    virtual std::string GlobalGetAtomName(Atom atom, std::size_t maxLength) = 0;
    // Drops one reference.
    virtual void GlobalDeleteAtom(Atom atom) = 0;
};

} // namespace platform::dde
