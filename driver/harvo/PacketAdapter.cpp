/*
 * Carries raw Ethernet frames between one interface and its handle over a non-blocking packet
 * socket. The constructor leaves either a bound socket in fd_ or the reason in error_; without a
 * socket, sending and filter changes report failure and the address queries return zeros.
 * setPacketFilter stores the filter that receive later applies through passes, and asks the kernel
 * only for the promiscuous and all-multicast modes.
 */
#include "driver/harvo/PacketAdapter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harvo {

namespace {
constexpr std::size_t MinFrame = 60; // without the frame check sequence
constexpr std::size_t MaxFrame = 1514;
} // namespace

std::string PacketAdapter::InterfaceProblem(const std::string& interfaceName) {
    if (interfaceName.empty()) return "no interface to bind to";
    // IFNAMSIZ counts the terminating null, so a name of that length is refused here; the ioctls
    // below would cut it short and ask about another name.
    if (interfaceName.size() >= IFNAMSIZ || if_nametoindex(interfaceName.c_str()) == 0)
        return "no interface " + interfaceName;
    return {};
}

PacketAdapter::PacketAdapter(const std::string& interfaceName) : name_(interfaceName) {
    error_ = InterfaceProblem(interfaceName);
    if (!error_.empty()) return;
    ifindex_ = static_cast<int>(if_nametoindex(interfaceName.c_str()));
    // The interface can vanish between the two lookups, and binding with index 0 would mean every
    // interface.
    if (ifindex_ == 0) {
        error_ = "no interface " + interfaceName;
        return;
    }
    // 802.3 frames with a length field arrive as ETH_P_802_2.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_802_2));
    if (fd < 0) {
        error_ = std::string("packet socket: ") + std::strerror(errno);
        return;
    }
    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(ETH_P_802_2);
    sll.sll_ifindex = ifindex_;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sll), sizeof sll) != 0) {
        error_ = std::string("bind to ") + interfaceName + ": " + std::strerror(errno);
        // Closed by hand because fd_ is not set yet, and only after errno has been read, which
        // close may change.
        close(fd);
        return;
    }
    fd_ = fd;
}

PacketAdapter::~PacketAdapter() {
    if (fd_ >= 0) close(fd_);
}

int PacketAdapter::sendFrame(ByteSpan head, ByteSpan data) {
    if (fd_ < 0) return 11;
    std::uint8_t frame[MaxFrame];
    const std::size_t n = head.size() + data.size();
    if (n < MacHeaderSize || n > MaxFrame) return 11;
    std::memcpy(frame, head.data(), head.size());
    if (!data.empty()) std::memcpy(frame + head.size(), data.data(), data.size());
    std::size_t len = n;
    // The buffer starts uninitialised, so the padding is zeroed to keep stack bytes off the wire:
    // 17 bytes get 43 zeros.
    if (len < MinFrame) {
        std::memset(frame + len, 0, MinFrame - len);
        len = MinFrame;
    }
    const ssize_t sent = send(fd_, frame, len, MSG_DONTWAIT);
    // A full send buffer also gives 11: the frame is dropped, not retried.
    return sent == static_cast<ssize_t>(len) ? 0 : 11;
}

bool PacketAdapter::setPacketFilter(std::uint32_t filter) {
    filter_ = filter;
    if (fd_ < 0) return false;
    auto membership = [this](int type, bool on, bool& state) {
        // The kernel counts memberships, so a second add would need a second drop. The state
        // changes only on success, so a failed change is tried again on the next call.
        if (on == state) return true;
        packet_mreq mr{};
        mr.mr_ifindex = ifindex_;
        mr.mr_type = static_cast<unsigned short>(type);
        const int opt = on ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP;
        const bool done = setsockopt(fd_, SOL_PACKET, opt, &mr, sizeof mr) == 0;
        if (done) state = on;
        return done;
    };
    // Both changes are made before the results are combined, so a failure of the first does not
    // skip the second.
    const bool a = membership(PACKET_MR_PROMISC, (filter & FILTER_PROMISCUOUS) != 0, promiscuous_);
    const bool b = membership(PACKET_MR_ALLMULTI, (filter & FILTER_ALL_MULTICAST) != 0, allMulticast_);
    return a && b;
}

Mac PacketAdapter::currentAddress() {
    Mac m{};
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name_.c_str(), IFNAMSIZ - 1);
    if (fd_ >= 0 && ioctl(fd_, SIOCGIFHWADDR, &ifr) == 0) std::memcpy(m.data(), ifr.ifr_hwaddr.sa_data, 6);
    return m;
}

Mac PacketAdapter::permanentAddress() {
    Mac m{};
    alignas(ethtool_perm_addr) std::uint8_t request[sizeof(ethtool_perm_addr) + 32] = {};
    auto* perm = reinterpret_cast<ethtool_perm_addr*>(request);
    perm->cmd = ETHTOOL_GPERMADDR;
    // Tells the kernel how much room follows the header; on success it holds the length of the
    // address instead.
    perm->size = 32;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name_.c_str(), IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char*>(request);
    if (fd_ >= 0 && ioctl(fd_, SIOCETHTOOL, &ifr) == 0 && perm->size >= 6)
        std::memcpy(m.data(), request + sizeof(ethtool_perm_addr), 6);
    // Virtual interfaces have no burnt-in address: their current one stands for it.
    if (m == Mac{}) m = currentAddress();
    return m;
}

bool PacketAdapter::passes(const Mac& dst) const {
    if (filter_ & FILTER_PROMISCUOUS) return true;
    // Broadcast also has the group bit tested below, so it must be decided first.
    if (dst == Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) return (filter_ & FILTER_BROADCAST) != 0;
    if (dst[0] & 0x01) return (filter_ & (FILTER_MULTICAST | FILTER_ALL_MULTICAST)) != 0;
    return (filter_ & FILTER_DIRECTED) != 0;
}

bool PacketAdapter::receive(Bytes& frame) {
    frame.resize(MaxFrame + 4);
    sockaddr_ll from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        recvfrom(fd_, frame.data(), frame.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
        frame.clear();
        return false;
    }
    frame.resize(static_cast<std::size_t>(n));
    Mac dst{};
    // A refused frame is emptied but still returns true, so a caller that drains the socket goes
    // on to the next one.
    if (frame.size() < MacHeaderSize || from.sll_pkttype == PACKET_OUTGOING)
        frame.clear();
    else if (std::memcpy(dst.data(), frame.data(), 6); !passes(dst))
        frame.clear();
    return true;
}

} // namespace harvo
