/*
 * Talks to the simulated PLC over a loopback TCP connection and compares raw telegram bytes with
 * what its memory should hold. Each test starts its own PLC, takes the port from it and plays the
 * peer through one client. Replies arrive as one byte stream, so a test must read each reply whole
 * before the next, or later checks look at shifted bytes.
 */
#include "sim/S5PlcSim.h"

#include "protocol/s5/ItemAddress.h"
#include "platform/net/tcp.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dataserver;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Client {
    platform::net::TcpSocket s;
    explicit Client(std::uint16_t port) { EXPECT_EQ(s.connect({0x7F000001, port}, 2000), 0); }
    void send(const S5FetchWriteHeader& h, const Bytes& data = {}) {
        auto hdr = BuildS5Request(h);
        Bytes out(hdr.begin(), hdr.end());
        out.insert(out.end(), data.begin(), data.end());
        EXPECT_EQ(s.sendAll(out, 2000), 0);
    }
    Bytes recv(std::size_t n) {
        Bytes b(n);
        EXPECT_EQ(s.recvExact(b, 2000), 0);
        return b;
    }
};

} // namespace

TEST(S5PlcSim, AnswersFetchesAndWritesFromItsMemory) {
    sim::S5PlcSim plc;
    ASSERT_EQ(plc.start(), 0);
    plc.setBytes(AreaDB, 10, 8, Bytes{1, 2, 3, 4});
    Client c(plc.port());

    // Data blocks are addressed in words: word 4 starts at byte 8, and 2 words bring 4 bytes.
    c.send({OpFetch, AreaDB, 10, 4, 2, 0});
    Bytes ack = c.recv(16);
    EXPECT_EQ(ack[5], OpFetchAck);
    EXPECT_EQ(ack[8], 0);
    EXPECT_EQ(c.recv(4), (Bytes{1, 2, 3, 4}));

    // Flags are addressed in bytes, so length 3 means three bytes from byte 7.
    c.send({OpWrite, AreaFlags, 0, 7, 3, 0}, Bytes{9, 8, 7});
    ack = c.recv(16);
    EXPECT_EQ(ack[5], OpWriteAck);
    EXPECT_EQ(plc.bytes(AreaFlags, 0, 7, 3), (Bytes{9, 8, 7}));

    plc.setErrorNumber(3);
    c.send({OpFetch, AreaDB, 10, 4, 2, 0});
    ack = c.recv(16);
    EXPECT_EQ(ack[8], 3) << "an error number comes without data";
    plc.setErrorNumber(0);
    c.send({OpFetch, AreaTimers, 0, 0, 1, 0});
    ack = c.recv(16);
    EXPECT_EQ(c.recv(2), (Bytes{0, 0}));

    ASSERT_EQ(plc.received().size(), 4u);
    EXPECT_EQ(plc.received()[1].data, (Bytes{9, 8, 7}));
}

TEST(S5PlcSim, SendsRegisteredBlocksWhenTheirDataChange) {
    sim::S5PlcSim plc;
    ASSERT_EQ(plc.start(), 0);
    Client c(plc.port());
    c.send({OpIpkStart, AreaDB, 1, 0, 1, 0});
    Bytes first = c.recv(18);
    EXPECT_EQ(first[5], OpIpkData);
    EXPECT_EQ(first[9], AreaDB);
    ASSERT_TRUE(plc.waitForRegistrations(1, 2000));

    plc.setBytes(AreaDB, 1, 0, Bytes{0xAB, 0xCD});
    Bytes change = c.recv(18);
    EXPECT_EQ(change[16], 0xAB);
    EXPECT_EQ(change[17], 0xCD);
    // The cast keeps the comparison right when the counter wraps from 255 to 0.
    EXPECT_EQ(change[15], static_cast<std::uint8_t>(first[15] + 1)) << "each data telegram counts on";
    plc.setBytes(AreaDB, 1, 2, Bytes{0x11}); // outside the block: nothing is sent

    // The block covers bytes 0 and 1 only. Had the change at byte 2 sent a telegram, it would be
    // read here in place of the stop acknowledgement.
    c.send({OpIpkStop, 0, 0, 0, 0, 0});
    EXPECT_EQ(c.recv(16)[5], OpIpkStopAck);
}
