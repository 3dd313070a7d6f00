/*
 * Decides whether an IPv4 address is on a list and finds which local user owns the far end of a
 * connection. Lists are parsed once into masked networks in host order, and matching relies on
 * that masking. The owner is looked up from the peer's side of the connection, first by a netlink
 * query for that one socket and, when this gives no answer, by reading the kernel's TCP table as
 * text.
 */
#include "platform/net/access.h"

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

namespace {
// Strips blanks and tabs only; a line break stays in the entry, which then does not parse as an
// address.
std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Takes 0 to 32. Prefix 0 is a case of its own because shifting a 32-bit value by 32 is undefined.
// 24 gives 0xFFFFFF00.
std::uint32_t maskOf(int prefix) {
    return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
}

// Asks the kernel for the TCP socket with exactly this source and destination (one socket, no dump).
std::optional<std::uint32_t> uidFromDiag(Endpoint src, Endpoint dst) {
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    struct {
        nlmsghdr nlh;
        inet_diag_req_v2 req;
    } msg{};
    msg.nlh.nlmsg_len = sizeof msg;
    msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    msg.nlh.nlmsg_flags = NLM_F_REQUEST;
    msg.nlh.nlmsg_seq = 1;
    msg.req.sdiag_family = AF_INET;
    msg.req.sdiag_protocol = IPPROTO_TCP;
    // Every state bit is set, so that no connection is ruled out by its state.
    msg.req.idiag_states = ~0u;
    // The kernel compares ports and addresses in network order, while Endpoint holds host order.
    msg.req.id.idiag_sport = htons(src.port);
    msg.req.id.idiag_dport = htons(dst.port);
    msg.req.id.idiag_src[0] = htonl(src.ip);
    msg.req.id.idiag_dst[0] = htonl(dst.ip);
    // No cookie is known for the socket, so it is found by its addresses and ports alone.
    msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    // The port id stays 0, which addresses the kernel itself.
    kernel.nl_family = AF_NETLINK;
    std::optional<std::uint32_t> uid;
    if (::sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof msg)) {
        alignas(nlmsghdr) char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // An error answer has another message type and fails the checks below; `uid` then stays
        // empty and the caller turns to /proc.
        if (n >= static_cast<ssize_t>(sizeof(nlmsghdr))) {
            auto* h = reinterpret_cast<nlmsghdr*>(buf);
            if (NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                inet_diag_msg d;
                std::memcpy(&d, NLMSG_DATA(h), sizeof d);
                // The kernel answers for the socket it found; it must be the one asked for.
                if (ntohs(d.id.idiag_sport) == src.port && ntohs(d.id.idiag_dport) == dst.port &&
                    ntohl(d.id.idiag_src[0]) == src.ip && ntohl(d.id.idiag_dst[0]) == dst.ip)
                    uid = d.idiag_uid;
            }
        }
    }
    ::close(fd);
    return uid;
}

// The same from /proc/net/tcp: "sl local rem st ... uid", addresses as the kernel's 32-bit word in hex.
std::optional<std::uint32_t> uidFromProc(Endpoint src, Endpoint dst) {
    // If the file cannot be opened, every read fails and the result is nullopt.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // the column heads
    auto hexOf = [](Endpoint e) {
        char text[32];
        std::snprintf(text, sizeof text, "%08X:%04X", htonl(e.ip), e.port);
        return std::string(text);
    };
    const std::string local = hexOf(src), remote = hexOf(dst);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sl, l, r, st, queues, timer, retr;
        std::uint32_t uid = 0;
        // The uid is the eighth word, since the two queue sizes are joined by a colon and so are
        // the timer's values. A line that does not fit this shape is skipped.
        if (!(fields >> sl >> l >> r >> st >> queues >> timer >> retr >> uid)) continue;
        if (l == local && r == remote) return uid;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::vector<AddressRange>> parseAddressList(const std::string& text) {
    std::vector<AddressRange> list;
    std::stringstream in(text);
    std::string item;
    // No entries is a valid list; listAdmits then admits no address.
    if (trimmed(text).empty()) return list;
    // getline gives no item after a last ',': an empty last item is refused as an empty one between two is.
    if (trimmed(text).back() == ',') return std::nullopt;
    while (std::getline(in, item, ',')) {
        item = trimmed(item);
        AddressRange r;
        auto slash = item.find('/');
        // Without a slash, substr takes the whole entry and the prefix keeps its default of 32, a
        // single host.
        auto ip = parseIpv4(item.substr(0, slash));
        if (!ip) return std::nullopt;
        if (slash != std::string::npos) {
            std::string bits = item.substr(slash + 1);
            // One or two digits and nothing else, so stoi can neither throw nor overflow; "/+8"
            // and "/ 8" are refused.
            if (bits.empty() || bits.size() > 2 || bits.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            r.prefix = std::stoi(bits);
            if (r.prefix > 32) return std::nullopt;
        }
        r.network = *ip & maskOf(r.prefix);
        list.push_back(r);
    }
    return list;
}

// The first match decides, so order and duplicates do not matter. An entry with prefix 0 admits
// every address.
bool listAdmits(const std::vector<AddressRange>& list, std::uint32_t ip) {
    for (const auto& r : list)
        if ((ip & maskOf(r.prefix)) == r.network) return true;
    return false;
}

std::optional<std::uint32_t> localPeerUid(const TcpSocket& socket) {
    auto us = socket.localEndpoint();
    auto peer = socket.peerEndpoint();
    // A socket that is not connected has no peer to look up.
    if (!us || !peer) return std::nullopt;
    // The peer's socket has the peer's endpoint as its source and ours as its destination.
    if (auto uid = uidFromDiag(*peer, *us)) return uid;
    return uidFromProc(*peer, *us);
}

std::uint32_t processUid() {
    return ::geteuid();
}

} // namespace platform::net
