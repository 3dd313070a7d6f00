// The client's own behaviour against a scripted CP: statuses, pieces, limits and time-outs.
#include "libs/cponline/SorviInternal.h"
#include "libs/cponline/SorviPing.h"
#include "libs/cponline/include/Sorvi.h"

#include "ScriptedCp.h"
#include "platform/net/wsaerror.h"

#include <gtest/gtest.h>

#include <cstring>

using cponline::CpRequestHeader;

namespace {
std::uint8_t kLoopback[20] = {127, 0, 0, 1};

// A client connected to a scripted CP. The port and the time budget live in the library's one
// state and outlast a test, so each SetUp sets both again, the port before the connect that uses
// it.
class SorviClient : public ::testing::Test {
protected:
    void SetUp() override {
        sorvi::SetServerPortForTests(cp.Port());
        sorvi::SetTimeBudgetForTests(4000);
        ASSERT_EQ(CpConnectFct(1, kLoopback, 20), 0);
        ASSERT_EQ(CpConnectFct(2, kLoopback, 20), 0);
    }
    // The status is ignored: a test may have lost its connection already, and mode 3 then reports
    // WSAENOTSOCK.
    void TearDown() override { CpConnectFct(3, kLoopback, 20); }
    ScriptedCp cp;
};
} // namespace

TEST_F(SorviClient, OtherModesDoNothing) {
    EXPECT_EQ(CpConnectFct(0, nullptr, 20), 0);
    EXPECT_EQ(CpConnectFct(4, nullptr, 20), 0);
    // The header fields are group, sub-function, function, state, result and length, so the 2 is
    // the state expected below. A reply has to be queued before the call, since the scripted CP
    // hangs up when it has none.
    cp.Add({{0x40, 1, 0, 2, 0, 0}, {}});
    std::uint8_t state = 0;
    EXPECT_EQ(CpSystemFct(0, &state), 0); // still connected
    EXPECT_EQ(state, 2);
}

TEST_F(SorviClient, ReadStatusesFollowResultAndData) {
    std::vector<std::uint8_t> buf(SORVI_MAX_REPLY_BYTES);
    std::uint32_t len = 0;
    std::uint8_t state = 0;
    cp.Add({{0x41, 0, 1, 1, 0, 0}, {}});
    EXPECT_EQ(CpModulFct(1, 0, buf.data(), &len, &state), SorviNoData); // a read without data
    cp.Add({{0x41, 0, 2, 3, 0, 0}, {}});
    len = 4;
    EXPECT_EQ(CpModulFct(2, 0, buf.data(), &len, &state), 0); // a write answered the same way
    // A successful write reports the size of the reply header, not a count of data.
    EXPECT_EQ(len, 10u);
    cp.Add({{0x41, 0, 1, 1, -2, 0}, {}});
    // A non-zero result returns before the length is written, so len still holds 10 and the next
    // request carries ten bytes of buf; the script answers regardless of them.
    EXPECT_EQ(CpModulFct(1, 0, buf.data(), &len, &state), 65534); // -2, no data read
    // More than one receive piece: 20000 bytes need at least three, 8192 + 8192 + 3616.
    std::vector<std::uint8_t> big(20000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    cp.Add({{0x42, 6, 2, 2, 0, 20000}, big});
    EXPECT_EQ(CpTestFct(2, 6, buf.data(), &len, &state), 0);
    EXPECT_EQ(len, 20000u);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), buf.begin()));
}

TEST_F(SorviClient, LargestRequestIsSentWholeAndLargerIsRefused) {
    std::vector<std::uint8_t> data(65535, 0xAB);
    std::uint32_t len = 65535;
    std::uint8_t state;
    cp.Add({{0x41, 0, 2, 3, 0, 65535}, {}});
    EXPECT_EQ(CpModulFct(2, 0, data.data(), &len, &state), 0);
    // The scripted CP records a request before it answers, so the entry is there once the call has
    // returned.
    ASSERT_EQ(cp.requests.size(), 1u);
    EXPECT_EQ(cp.requests[0].size(), 10u + 65535);
    len = 65536;
    data.resize(65536);
    // One byte over the limit is refused before anything is sent, so no reply is queued for it.
    EXPECT_EQ(CpModulFct(2, 0, data.data(), &len, &state), platform::net::WSAEMSGSIZE);
}

TEST_F(SorviClient, AReplyLargerThanTheAgreedMaximumIsATransportError) {
    std::vector<std::uint8_t> buf(SORVI_MAX_REPLY_BYTES);
    std::uint32_t len = 0;
    std::uint8_t state;
    // The announced length alone, 1048577, causes the refusal; the script has no data to send.
    cp.Add({{0x41, 0, 1, 2, 0, SORVI_MAX_REPLY_BYTES + 1}, {}});
    EXPECT_EQ(CpModulFct(1, 0, buf.data(), &len, &state), SorviTransportError);
    EXPECT_NE(CpSystemFct(0, &state), 0); // the connection was dropped
}

TEST_F(SorviClient, SilentCpTimesOutAndLaterRequestsFailUntilReconnected) {
    sorvi::SetTimeBudgetForTests(30);
    // The request is read but not answered, so the empty header is never sent.
    cp.Add({{}, {}, true});
    std::uint8_t state;
    EXPECT_EQ(CpSystemFct(2, &state), SorviTimeout);
    // The time-out closed the socket, so this call fails at once instead of waiting again.
    EXPECT_EQ(CpSystemFct(2, &state), platform::net::WSAENOTSOCK);
    sorvi::SetTimeBudgetForTests(4000); // the reconnected CP answers, however loaded the machine
    cp.Add({{0x40, 1, 2, 3, 0, 0}, {}});
    ASSERT_EQ(CpConnectFct(1, kLoopback, 20), 0);
    ASSERT_EQ(CpConnectFct(2, kLoopback, 20), 0);
    EXPECT_EQ(CpSystemFct(2, &state), 0);
    EXPECT_EQ(state, 3);
}

TEST_F(SorviClient, LocalAddressOfTheConnection) {
    std::uint8_t buf[20];
    // The filler shows that the zeros in bytes 6 to 13 were written by the call.
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(CpAdrFct(0, 0, buf, 20), 0);
    EXPECT_EQ(buf[2], 127);
    EXPECT_EQ(buf[5], 1);
    EXPECT_NE(buf[0] | buf[1], 0); // a port
    for (int i = 6; i < 14; ++i)
        EXPECT_EQ(buf[i], 0);
    CpConnectFct(3, kLoopback, 20);
    EXPECT_EQ(CpAdrFct(0, 0, buf, 20), SorviNoAddress);
    EXPECT_EQ(buf[0], 0);
}

TEST(SorviPing, EchoRequestLayoutAndChecksum) {
    auto req = sorvi::BuildEchoRequest(0x1234, 0xA1B2C3D4);
    ASSERT_EQ(req.size(), 44u);
    EXPECT_EQ(req[0], 8);
    EXPECT_EQ(req[4], 0x34); // identifier little-endian
    EXPECT_EQ(req[8], 0xD4); // tick little-endian
    // The text starts after 8 header bytes and 4 tick bytes; its 31 characters end at byte 42, and
    // the zero is byte 43.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&req[12])), "*** Zaro automatisch besser ***");
    EXPECT_EQ(req[43], 0);
    EXPECT_EQ(sorvi::InternetChecksum(req), 0); // a correct checksum sums to zero
    // RFC 1071 example words 0x0001 0xf203 0xf4f5 0xf6f7 sum to 0xddf2, complement 0x220d.
    std::uint8_t rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    std::uint16_t c = sorvi::InternetChecksum(rfc);
    // Summed as little-endian words the example gives 0x0d22; swapping its bytes gives the 0x220d
    // of the big-endian reckoning.
    EXPECT_EQ(static_cast<std::uint16_t>((c >> 8) | (c << 8)), 0x220d); // stored in memory order
}
