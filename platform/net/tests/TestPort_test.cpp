// The ports that tests hand to the servers they start: each held on this computer while the test program
// runs, outside the range the kernel gives outgoing connects, and one a server can listen on.
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>

namespace net = platform::net;

TEST(TestPort, EachPortIsHeldOutsideTheLocalRangeAndTakesAServer) {
    int low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    std::set<std::uint16_t> ports;
    for (int i = 0; i < 20; ++i) {
        const std::uint16_t port = net::testing::ReservedPort();
        EXPECT_TRUE(ports.insert(port).second) << port << " handed out twice";
        EXPECT_TRUE(port < low || port > high) << port << " lies in the local port range";
        // Another holder (another program, or another open of the file here) cannot take it.
        platform::fs::FileLock other("/tmp/suite-port-" + std::to_string(port) + ".lock", false,
                                     platform::fs::FileLock::Wait::No);
        EXPECT_FALSE(other.held()) << port;
        EXPECT_EQ(other.error(), EWOULDBLOCK) << port;
        net::TcpListener any, loopback;
        EXPECT_EQ(any.listen({0, port}), 0) << port;
        any.close();
        EXPECT_EQ(loopback.listen({0x7F000001, port}), 0) << port;
    }
}
