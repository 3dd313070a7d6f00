/*
 * Unshares the network namespace, then sets the up flag of "lo" through a short-lived socket made
 * inside the new one; a failure after the unshare does not undo the move.
 */
#include "platform/net/netns.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

int enterOwnNetworkNamespace() {
    if (::unshare(CLONE_NEWNET) != 0) return errno;
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    int e = 0;
    if (::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) e = errno;
    // Added to the flags just read, so that the others are kept.
    ifr.ifr_flags |= IFF_UP;
    if (!e && ::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) e = errno;
    ::close(s);
    return e;
}

} // namespace platform::net
