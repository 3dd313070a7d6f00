// h1relay: a test peer that stands between two Ethernet interfaces and forwards every frame from one to
// the other, losing a given share of them on the way, so that tests see a lossy wire without any hook in
// the product. Ends on SIGTERM or SIGINT, or after the given number of seconds.
//
//   h1relay IF1 IF2 LOSS_PERCENT [SEED] [SECONDS]
#include "platform/process/cmdline.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// The handler's only effect is to set this flag. The loop in main tests it before each poll, so
// the counts are still printed after a signal.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

// Returns a raw socket bound to one interface, or -1 with nothing left open. The index goes out
// through ifindex, where 0 means that no interface has this name.
int openPort(const char* name, int& ifindex) {
    ifindex = static_cast<int>(if_nametoindex(name));
    if (ifindex == 0) return -1;
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) return -1;
    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(ETH_P_ALL);
    sll.sll_ifindex = ifindex;
    packet_mreq mr{};
    mr.mr_ifindex = ifindex;
    // Without promiscuous mode the interface would filter out unicast frames for other stations,
    // which are the ones to relay. The kernel drops this membership when the socket closes.
    mr.mr_type = PACKET_MR_PROMISC;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sll), sizeof sll) != 0 ||
        setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof mr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    int loss = 0, seconds = 600;
    unsigned seed = 1;
    platform::cmdline::Parser args(
        "h1relay", "IF1 IF2 LOSS_PERCENT [SEED] [SECONDS]",
        "Forwards every frame between the Ethernet interfaces IF1 and IF2, losing LOSS_PERCENT (0 to 100)\n"
        "of them, chosen by a generator seeded with SEED (default 1); ends on SIGTERM or SIGINT, or after\n"
        "SECONDS (default 600). Needs the raw-socket right.\n");
    args.Words(words, 3, 5).Check([&]() -> std::string {
        // An omitted optional word gives no fault and leaves out at its default. Since out is
        // generic, the same lambda fills the int values and the unsigned seed.
        auto number = [&](std::size_t i, long long min, long long max, const char* name, auto& out) {
            if (i >= words.size()) return std::string();
            auto n = platform::cmdline::ReadNumber(words[i], min, max);
            if (!n)
                return std::string(name) + " " + words[i] + ": not a whole number from " +
                       std::to_string(min) + " to " + std::to_string(max);
            out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
            return std::string();
        };
        for (auto fault : {number(2, 0, 100, "LOSS_PERCENT", loss), number(3, 0, 4294967295LL, "SEED", seed),
                           number(4, 1, 31536000, "SECONDS", seconds)})
            if (!fault.empty()) return fault;
        return "";
    });
    if (auto end = args.Parse(argc, argv)) return *end;
    // Equal seeds give equal sequences of draws, so a run's losses repeat if the frames arrive in
    // the same order.
    std::mt19937 rng(seed);
    int index[2];
    const int fds[2] = {openPort(words[0].c_str(), index[0]), openPort(words[1].c_str(), index[1])};
    if (fds[0] < 0 || fds[1] < 0) {
        std::perror("h1relay");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    const std::time_t end = std::time(nullptr) + seconds;
    unsigned long forwarded = 0, dropped = 0;
    std::uint8_t frame[2048];
    while (!stopRequested && std::time(nullptr) < end) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        // The 200 ms limit lets a quiet wire still notice the deadline. A signal makes poll return
        // -1, which also leads back to the loop condition.
        if (poll(p, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            sockaddr_ll from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(fds[i], frame, sizeof frame, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
            // The socket also sees frames this host sends through the interface. They are skipped
            // before the draw, so they are neither relayed nor counted, and use up no random
            // number.
            if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING) continue;
            // The remainder runs from 0 to 99. With a loss of 25 the values 0 to 24 drop the
            // frame; 0 drops none and 100 drops all.
            if (static_cast<int>(rng() % 100) < loss) {
                ++dropped;
                continue;
            }
            // 1 - i picks the opposite port: 0 sends to 1, and 1 to 0.
            send(fds[1 - i], frame, static_cast<std::size_t>(n), MSG_DONTWAIT);
            ++forwarded;
        }
    }
    std::fprintf(stderr, "h1relay: forwarded %lu, lost %lu\n", forwarded, dropped);
    return 0;
}
