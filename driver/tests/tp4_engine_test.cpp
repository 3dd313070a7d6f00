// The transport engine between two stations on an in-memory wire, on a clock ticked by hand: connect,
// data with segmentation and acknowledgement, retransmission, keep-alive, disconnect and time-outs.
#include "driver/Tp4Coding.h"
#include "driver/tests/h1_test_wire.h"

#include <gtest/gtest.h>

#include <random>

using namespace harvo;
using namespace harvo::test;
using platform::bytes::Bytes;

namespace {

// Octet 18 is the length indicator and 19 the code. The low half is masked off because it can hold
// a credit: D1 is a CC (D0) with credit 1. A frame too short to have a code gives 0, which matches
// no TPDU looked for here.
std::uint8_t tpduCode(const Bytes& f) {
    return f.size() > 19 ? static_cast<std::uint8_t>(f[19] & 0xF0) : 0;
}

std::size_t userDataLength(const Bytes& f) {
    // The length is taken from the frame's own field, not from its size. Off it come the four
    // octets before the length indicator, the indicator and the header it counts: an extended DT
    // with 1024 octets of data has length 1036, less 4, less 7 + 1. The frame must have at least
    // 19 octets, which is not checked here.
    const std::size_t len = (std::size_t{f[12]} << 8) | f[13];
    return len - 4 - (std::size_t{f[18]} + 1);
}

// Each station numbers its endpoints itself, so one connection has two ids, and a request must
// carry the id of the station it is issued to.
struct Connection {
    std::uint16_t idA = 0;
    std::uint16_t idB = 0;
};

// B listens for "EFGH"->"ABCD" from anyone; A connects to it.
Connection connect(Wire& w, const std::string& connectData = "") {
    // The listener is opened first, since a CR that finds none is answered with a DR. The two
    // TSAPs are given in opposite order on the two sides: what is remote for one is local for the
    // other.
    const auto await = w.b.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "ABCD", "EFGH"));
    const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "EFGH", "ABCD", connectData));
    // These are EXPECT and not ASSERT because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the test therefore goes on with whatever ids the results
    // hold.
    EXPECT_TRUE(w.runUntil(w.b, await, 100));
    EXPECT_TRUE(w.runUntil(w.a, conn, 100));
    Connection c;
    c.idA = w.a.result(conn).le16(cb::Id);
    c.idB = w.b.result(await).le16(cb::Id);
    EXPECT_EQ(w.a.result(conn).le16(cb::Result), RES_OK);
    EXPECT_EQ(w.b.result(await).le16(cb::Result), RES_OK);
    EXPECT_EQ(w.a.result(conn).bytes, ConnectBlockSize);
    return c;
}

struct Started : ::testing::Test {
    Wire w;
    // Each test gets a new wire with both stations initialised and default parameters. A test that
    // needs others sets them before it opens the connection.
    void SetUp() override {
        w.a.initialise();
        w.b.initialise();
    }
};

} // namespace

TEST_F(Started, ConnectionIdIsKnownBeforeTheConnectCompletes) {
    const auto await = w.b.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "ABCD", "EFGH"));
    // The id is written to the output while the request is still pending, so the caller can name
    // the endpoint before any partner has answered. The final result must repeat the same id.
    ASSERT_EQ(w.b.earlyIds.count(await), 1u);
    const std::uint16_t early = platform::bytes::le16At(w.b.earlyIds[await], cb::Id).value();
    EXPECT_NE(early, 0);
    EXPECT_FALSE(w.b.isDone(await));
    const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "EFGH", "ABCD"));
    ASSERT_TRUE(w.runUntil(w.b, await, 100));
    EXPECT_EQ(w.b.result(await).le16(cb::Id), early);
    // The listener learned its partner's address from the CR.
    EXPECT_EQ(w.b.inst->endpointById(early)->address.remoteMac, MacA);
    EXPECT_EQ(w.b.inst->endpointById(early)->state, STATE_CONNECTED);
    ASSERT_TRUE(w.runUntil(w.a, conn, 10));
}

TEST_F(Started, MessageIsSegmentedAndEachDtWaitsForItsAck) {
    const Connection c = connect(w);
    std::vector<std::uint64_t> receives;
    for (int i = 0; i < 3; ++i)
        receives.push_back(w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 4096)));
    w.run(20); // the credit has reached A
    Bytes message(3000);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(i % 251);
    // Frames of the connect and the credit are cleared away, so that the DTs collected below
    // belong to this message.
    w.a.sent.clear();
    const auto send = w.a.issue(IOCTL_SEND, transferBlock(c.idA, message));
    ASSERT_TRUE(w.runUntil(w.a, send, 200));
    EXPECT_EQ(w.a.result(send).le16(th::Result), RES_OK);
    EXPECT_EQ(w.a.result(send).le16(th::Offset), 3000);
    // The count is the 14 octets of the transfer block's head plus the 3000 of data.
    EXPECT_EQ(w.a.result(send).bytes, 3014u);

    std::vector<std::size_t> dtSizes;
    std::vector<bool> eot;
    for (const Bytes& f : w.a.sent)
        if (tpduCode(f) == 0xF0) {
            dtSizes.push_back(userDataLength(f));
            eot.push_back((f[22] & 0x80) != 0); // extended format: the number's top bit
        }
    // With size code 10 a DT carries at most 1024 octets, so 3000 is split into 1024 + 1024 + 952,
    // and the last alone has the end mark.
    EXPECT_EQ(dtSizes, (std::vector<std::size_t>{1024, 1024, 952}));
    EXPECT_EQ(eot, (std::vector<bool>{false, false, true}));

    Bytes got;
    // A receive ends with the DT that reaches it, even with room left: each of 4096 octets gets
    // one segment. RES_MORE_DATA tells the reader that the message goes on, RES_OK that it ends
    // here.
    const std::uint16_t results[] = {RES_MORE_DATA, RES_MORE_DATA, RES_OK};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.b.isDone(receives[i]));
        EXPECT_EQ(w.b.result(receives[i]).le16(th::Result), results[i]);
        const ByteSpan d = receivedData(w.b.result(receives[i]));
        got.insert(got.end(), d.begin(), d.end());
    }
    EXPECT_EQ(got, message);
}

TEST_F(Started, SmallReceiveTakesPartOfADtAndTheRetransmissionDeliversTheRest) {
    const Connection c = connect(w);
    // The receive is smaller than the DT: 600 of the 1000 octets are delivered and the DT stays
    // unacknowledged as a whole. The other 400 come out of its repetition, so the second wait is
    // long enough for the retransmit time of about 100 ticks.
    const auto r1 = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 600));
    const Bytes message(1000, 0x5A);
    const auto send = w.a.issue(IOCTL_SEND, transferBlock(c.idA, message));
    ASSERT_TRUE(w.runUntil(w.b, r1, 50));
    EXPECT_EQ(w.b.result(r1).le16(th::Result), RES_MORE_DATA);
    EXPECT_EQ(receivedData(w.b.result(r1)).size(), 600u);
    const auto r2 = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 600));
    ASSERT_TRUE(w.runUntil(w.b, r2, 500));
    EXPECT_EQ(w.b.result(r2).le16(th::Result), RES_OK);
    EXPECT_EQ(receivedData(w.b.result(r2)).size(), 400u);
    ASSERT_TRUE(w.runUntil(w.a, send, 500));
    EXPECT_EQ(w.a.result(send).le16(th::Result), RES_OK);
}

TEST_F(Started, ReceivesAreServedOldestFirst) {
    const Connection c = connect(w);
    const auto first = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 100));
    const auto second = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 100));
    const Bytes one{'1'};
    w.a.issue(IOCTL_SEND, transferBlock(c.idA, one));
    ASSERT_TRUE(w.runUntil(w.b, first, 50));
    // The one octet ends its message and completes the older receive; the younger one must stay
    // pending for the next message.
    EXPECT_FALSE(w.b.isDone(second));
    EXPECT_EQ(receivedData(w.b.result(first))[0], '1');
}

TEST_F(Started, TransferSurvivesLostFramesBothWays) {
    const Connection c = connect(w);
    // A fixed seed makes a failure repeatable. Both directions and the message draw from this one
    // generator, so any added draw changes which frames are lost. The losses begin after the
    // connect, which therefore runs undisturbed.
    std::mt19937 rng(7);
    auto lossy = [&rng](const Bytes&) { return rng() % 10 == 0; };
    w.a.drop = lossy;
    w.b.drop = lossy;
    Bytes message(20000);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(rng());
    Bytes got;
    auto receive = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 8192));
    const auto send = w.a.issue(IOCTL_SEND, transferBlock(c.idA, message));
    for (int guard = 0; guard < 200000 && got.size() < message.size(); ++guard) {
        w.run(1);
        if (w.b.isDone(receive)) {
            // This result means that the connection was given up. Stopping here keeps the loop
            // from issuing receives on an endpoint that is gone until the guard runs out.
            ASSERT_NE(w.b.result(receive).le16(th::Result), RES_NO_ENDPOINT);
            const ByteSpan d = receivedData(w.b.result(receive));
            got.insert(got.end(), d.begin(), d.end());
            receive = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 8192));
        }
    }
    EXPECT_EQ(got, message);
    // All data can have arrived while the last acknowledgement was lost, so the send gets more
    // time to complete than the data did.
    ASSERT_TRUE(w.runUntil(w.a, send, 20000));
    EXPECT_EQ(w.a.result(send).le16(th::Result), RES_OK);
}

TEST_F(Started, LostDtIsRetransmittedAfterTheRetransmitTime) {
    const Connection c = connect(w);
    w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 100));
    // The credit of the posted receive must reach A first; otherwise the first DT could be held
    // back and the times would measure something else.
    w.run(5);
    bool dropped = false;
    std::vector<std::uint32_t> dtTimes;
    w.a.drop = [&](const Bytes& f) {
        if (tpduCode(f) != 0xF0) return false;
        dtTimes.push_back(w.now);
        // Just the first DT is lost, but the times of both are noted. Exactly two entries thus
        // mean one repetition, and their distance is the retransmit time.
        const bool d = !dropped;
        dropped = true;
        return d;
    };
    const auto send = w.a.issue(IOCTL_SEND, transferBlock(c.idA, Bytes{1, 2, 3}));
    ASSERT_TRUE(w.runUntil(w.a, send, 1000));
    ASSERT_EQ(dtTimes.size(), 2u);
    EXPECT_NEAR(static_cast<double>(dtTimes[1] - dtTimes[0]), 100.0, 10.0);
}

TEST_F(Started, ActiveConnectToASilentPartnerRepeatsCrAndGivesUpAfter30s) {
    std::vector<std::uint32_t> crTimes;
    w.a.drop = [&](const Bytes& f) {
        if (tpduCode(f) == 0xE0) crTimes.push_back(w.now);
        // Nothing from A reaches B, so no refusal can end the attempt early. The CRs go out a
        // second apart from the start, the thirtieth after about 29 s, and the request fails one
        // interval later.
        return true;
    };
    const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "EFGH", "ABCD"));
    w.run(29900);
    EXPECT_FALSE(w.a.isDone(conn));
    ASSERT_TRUE(w.runUntil(w.a, conn, 300));
    EXPECT_EQ(w.a.result(conn).le16(cb::Result), RES_NO_ENDPOINT);
    ASSERT_EQ(crTimes.size(), 30u);
    EXPECT_NEAR(static_cast<double>(crTimes[1] - crTimes[0]), 1000.0, 10.0);
}

TEST_F(Started, SilentPartnerGetsKeepAlivesAt10sThenADisconnect) {
    const Connection c = connect(w);
    w.run(50);
    const std::uint32_t start = w.now;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> fromA; // time, TPDU code
    std::vector<Bytes> drs;
    w.a.drop = [&](const Bytes& f) {
        fromA.emplace_back(w.now - start, tpduCode(f));
        if (tpduCode(f) == 0x80) drs.push_back(f);
        return true;
    };
    // Both directions are cut, so neither an acknowledgement nor a DR from B can reach A, and what
    // A does follows from its own timers.
    w.b.drop = [](const Bytes&) { return true; };
    const auto pending = w.a.issue(IOCTL_RECEIVE, receiveBlock(c.idA, 10));
    w.run(40000);
    std::vector<std::uint32_t> akTimes;
    for (auto& [t, code] : fromA)
        if (code == 0x60 && t > 2000) akTimes.push_back(t);
    ASSERT_EQ(akTimes.size(), 3u);
    EXPECT_NEAR(static_cast<double>(akTimes[0]), 10000.0, 100.0);
    EXPECT_NEAR(static_cast<double>(akTimes[2]), 30000.0, 100.0);
    ASSERT_FALSE(drs.empty());
    // In a DR the reason follows the two references: code at 19, references at 20 to 23, reason at
    // 24.
    EXPECT_EQ(drs.front()[24], 0); // reason 0
    // The give-up time ends the endpoint, and the pending receive with it.
    ASSERT_TRUE(w.a.isDone(pending));
    EXPECT_EQ(w.a.result(pending).le16(th::Result), RES_NO_ENDPOINT);
    EXPECT_EQ(w.a.inst->endpointById(c.idA), nullptr);
}

TEST_F(Started, CloseDisconnectsBothSidesAndCompletesPendingRequests) {
    const Connection c = connect(w);
    const auto pendingB = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 10));
    const auto pendingA = w.a.issue(IOCTL_RECEIVE, receiveBlock(c.idA, 10));
    w.run(5);
    const auto close = w.a.issue(IOCTL_CLOSE, closeBlock(c.idA));
    ASSERT_TRUE(w.runUntil(w.a, close, 100));
    // For a close this is the result of success: the endpoint no longer exists.
    EXPECT_EQ(w.a.result(close).le16(4), RES_NO_ENDPOINT);
    EXPECT_EQ(w.a.result(close).bytes, CloseBlockSize);
    ASSERT_TRUE(w.a.isDone(pendingA));
    EXPECT_EQ(w.a.result(pendingA).le16(th::Result), RES_NO_ENDPOINT);
    // The receive completed before the close.
    EXPECT_LT(pendingA, close);
    // The wire is not run again after A's close completed, so B must have ended its endpoint and
    // the pending receive by that time.
    ASSERT_TRUE(w.b.isDone(pendingB));
    EXPECT_EQ(w.b.result(pendingB).le16(th::Result), RES_NO_ENDPOINT);
    EXPECT_EQ(w.b.inst->endpointById(c.idB), nullptr);
    // The DR carried reason 128 and was answered with a DC.
    bool dr128 = false;
    for (const Bytes& f : w.a.sent)
        dr128 |= tpduCode(f) == 0x80 && f[24] == 128;
    EXPECT_TRUE(dr128);
}

TEST_F(Started, CrForNobodyIsRefusedWithReason136) {
    const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "NOPE", "ABCD"));
    w.run(10);
    // The id is taken from the early output, so the test does not depend on how or when the
    // refused request completes.
    const std::uint16_t idA = platform::bytes::le16At(w.a.earlyIds.at(conn), cb::Id).value();
    ASSERT_FALSE(w.b.sent.empty());
    const Bytes& dr = w.b.sent.front();
    EXPECT_EQ(tpduCode(dr), 0x80);
    EXPECT_EQ(dr[24], 0x88);
    // References travel low octet first, so the two octets are put together in that order before
    // they are compared with the id.
    EXPECT_EQ(dr[20] | (dr[21] << 8), idA);                        // DST-REF = the CR's SRC-REF
    EXPECT_TRUE(std::equal(MacA.begin(), MacA.end(), dr.begin())); // to the CR's sender
}

TEST_F(Started, CalledTsapOfEightZeroOctetsReachesTheListener) {
    const auto await = w.b.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "ABCD", "EFGH"));
    // The string is built with a count because a literal would end at its first zero. The
    // listener's own TSAP is "EFGH", so the match is not one of equal names, unlike "NOPE" in the
    // test above, which is refused.
    const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, std::string(8, '\0'), "ABCD"));
    ASSERT_TRUE(w.runUntil(w.a, conn, 100));
    EXPECT_EQ(w.a.result(conn).le16(cb::Result), RES_OK);
    EXPECT_TRUE(w.runUntil(w.b, await, 10));
}

TEST_F(Started, ConnectDataTravelBothWaysWithinTheirField) {
    const auto await = w.b.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "ABCD", "EFGH"));
    // A connect data length of 200 is taken as the field's 16.
    Bytes block = connectBlock(KindActive, MacB, "EFGH", "ABCD", "0123456789abcdef");
    // The block is altered after it was built, since the length belonging to the data would be
    // right. Were 200 believed, octets behind the 16 of the field would go into the CR.
    block[cb::ConnectDataLen] = 200;
    w.a.sent.clear();
    const auto conn = w.a.issue(IOCTL_OPEN, block);
    ASSERT_TRUE(w.runUntil(w.a, conn, 100));
    ASSERT_TRUE(w.runUntil(w.b, await, 10));
    ASSERT_FALSE(w.a.sent.empty());
    EXPECT_EQ(tpduCode(w.a.sent.front()), 0xE0);
    EXPECT_EQ(userDataLength(w.a.sent.front()), 16u);
}

TEST_F(Started, ExpeditedDataIsAcknowledgedWithEa) {
    const Connection c = connect(w);
    // Expedited data has no request of its own on the receiving side: it completes an ordinary
    // receive. Sixteen octets are the most an expedited TPDU may carry, so this one is filled
    // exactly.
    const auto r = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 16));
    w.run(5);
    const Bytes urgent(16, 0xEE);
    const auto ed = w.a.issue(IOCTL_SEND_EXPEDITED, transferBlock(c.idA, urgent));
    ASSERT_TRUE(w.runUntil(w.a, ed, 100));
    EXPECT_EQ(w.a.result(ed).le16(th::Result), RES_OK);
    ASSERT_TRUE(w.b.isDone(r));
    EXPECT_EQ(w.b.result(r).le16(th::Result), RES_OK);
    const ByteSpan d = receivedData(w.b.result(r));
    EXPECT_EQ(Bytes(d.begin(), d.end()), urgent);
}

TEST_F(Started, ExpeditedDataIsRefusedWhenNotNegotiated) {
    H1ParameterBlock p = tp4_DefParam();
    // The default of 3 less its lowest bit, which stands for expedited data. Only the calling side
    // is changed: the partner still allows it, but cannot add what was not proposed.
    p.AdditionalOptions = 2; // no expedited data
    w.a.issue(IOCTL_SET_PARAMETERS, p.toBytes());
    const Connection c = connect(w);
    const auto ed = w.a.issue(IOCTL_SEND_EXPEDITED, transferBlock(c.idA, Bytes{1}));
    ASSERT_TRUE(w.runUntil(w.a, ed, 10));
    EXPECT_EQ(w.a.result(ed).le16(th::Result), RES_NOT_ALLOWED);
}

TEST_F(Started, NormalFormatIsNegotiatedWhenOneSideProposesIt) {
    H1ParameterBlock p = tp4_DefParam();
    // 0x40 is the normal format and 0x42 the extended one. Here the listener wants the normal
    // format while A proposes the extended one, and both ends must settle on the lesser.
    p.ClassOptions = 0x40;
    w.b.issue(IOCTL_SET_PARAMETERS, p.toBytes());
    const Connection c = connect(w);
    EXPECT_EQ(w.a.inst->endpointById(c.idA)->run.classOptions, 0x40);
    EXPECT_EQ(w.b.inst->endpointById(c.idB)->run.classOptions, 0x40);
    const auto r = w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 2000));
    // The 1500 octets travel as 1024 + 476, each segment completing one receive. Without this
    // second receive the send could not finish.
    w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 2000));
    const Bytes message(1500, 3);
    const auto send = w.a.issue(IOCTL_SEND, transferBlock(c.idA, message));
    ASSERT_TRUE(w.runUntil(w.a, send, 500));
    ASSERT_TRUE(w.b.isDone(r));
    EXPECT_EQ(receivedData(w.b.result(r)).size(), 1024u);
}

TEST_F(Started, DatagramsReachTheMatchingEndpoint) {
    const auto openA = w.a.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacB, "DGA", "DGB"));
    const auto openB = w.b.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacA, "DGB", "DGA"));
    // No handshake takes place: each side opens on its own, with the partner's address given in
    // the block.
    ASSERT_TRUE(w.runUntil(w.a, openA, 10));
    ASSERT_TRUE(w.runUntil(w.b, openB, 10));
    EXPECT_EQ(w.a.result(openA).le16(cb::Result), RES_OK);
    const std::uint16_t idA = w.a.result(openA).le16(cb::Id);
    const std::uint16_t idB = w.b.result(openB).le16(cb::Id);
    // Datagrams are not acknowledged or repeated, so both receives are in place before anything is
    // sent. The lengths 1 and 2 tell the datagrams apart and show their order.
    const auto r1 = w.b.issue(IOCTL_RECEIVE, receiveBlock(idB, 100));
    const auto r2 = w.b.issue(IOCTL_RECEIVE, receiveBlock(idB, 100));
    w.run(2);
    const auto s1 = w.a.issue(IOCTL_SEND, transferBlock(idA, Bytes{'x'}));
    const auto s2 = w.a.issue(IOCTL_SEND, transferBlock(idA, Bytes{'y', 'z'}));
    w.run(10);
    ASSERT_TRUE(w.a.isDone(s1) && w.a.isDone(s2));
    ASSERT_TRUE(w.b.isDone(r1) && w.b.isDone(r2));
    EXPECT_EQ(receivedData(w.b.result(r1)).size(), 1u);
    EXPECT_EQ(receivedData(w.b.result(r2)).size(), 2u);
    EXPECT_EQ(w.b.result(r2).le16(th::Result), RES_OK);
    const auto close = w.a.issue(IOCTL_CLOSE, closeBlock(idA));
    ASSERT_TRUE(w.runUntil(w.a, close, 10));
    EXPECT_EQ(w.a.inst->endpointById(idA), nullptr);
}

TEST_F(Started, BothDirectionsAtOnceWithSeveralReceivesHeld) {
    const Connection c = connect(w);
    std::mt19937 rng(3);
    w.a.drop = [&rng](const Bytes&) { return rng() % 20 == 0; };
    w.b.drop = [&rng](const Bytes&) { return rng() % 20 == 0; };
    struct Side {
        Station* s;
        std::uint16_t id;
        Bytes out, in;
        std::size_t sent = 0;
        // Zero means that no send is outstanding; otherwise it is the number of the pending
        // request.
        std::uint64_t send = 0;
        std::vector<std::uint64_t> receives;
    };
    Side sides[2] = {{&w.a, c.idA, {}, {}, 0, 0, {}}, {&w.b, c.idB, {}, {}, 0, 0, {}}};
    const std::size_t total = 200000;
    for (Side& s : sides) {
        s.out.resize(total);
        for (auto& b : s.out)
            b = static_cast<std::uint8_t>(rng());
        for (int i = 0; i < 4; ++i)
            s.receives.push_back(s.s->issue(IOCTL_RECEIVE, receiveBlock(s.id, 4096)));
    }
    for (int guard = 0; guard < 600000; ++guard) {
        bool finished = true;
        for (Side& s : sides) {
            if (s.send == 0 || s.s->isDone(s.send)) {
                if (s.send != 0) {
                    ASSERT_EQ(s.s->result(s.send).le16(th::Result), RES_OK);
                    // Progress is counted by what the driver reports as sent. A piece is at most
                    // 4096 octets, so the 16-bit field is wide enough; 200000 octets make 48 full
                    // pieces and one of 3392.
                    s.sent += s.s->result(s.send).le16(th::Offset);
                }
                s.send = 0;
                if (s.sent < total) {
                    const std::size_t n = std::min<std::size_t>(4096, total - s.sent);
                    s.send = s.s->issue(IOCTL_SEND, transferBlock(s.id, ByteSpan(s.out).subspan(s.sent, n)));
                }
            }
            // Data is appended in the order of the slots, while a renewed slot holds a younger
            // receive than those behind it. The order of the octets therefore depends on receives
            // being collected tick by tick, which is why the wire runs one tick per pass.
            for (auto& r : s.receives) {
                if (!s.s->isDone(r)) continue;
                const ByteSpan d = receivedData(s.s->result(r));
                s.in.insert(s.in.end(), d.begin(), d.end());
                r = s.s->issue(IOCTL_RECEIVE, receiveBlock(s.id, 4096));
            }
            finished = finished && s.sent >= total && s.in.size() >= total;
        }
        if (finished) break;
        w.run(1);
    }
    EXPECT_EQ(sides[0].in, sides[1].out);
    EXPECT_EQ(sides[1].in, sides[0].out);
}

TEST_F(Started, ListenerWithoutEstablishLimitWaitsIndefinitely) {
    H1ParameterBlock p = tp4_DefParam();
    // 0xFFFF means no limit for the listener. The 120000 ticks are four times the 30 s after which
    // an active connect with default parameters gives up.
    p.EstablishInterval = 0xFFFF;
    w.b.issue(IOCTL_SET_PARAMETERS, p.toBytes());
    const auto await = w.b.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "ABCD", "EFGH"));
    w.run(120000);
    EXPECT_FALSE(w.b.isDone(await));
    const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "EFGH", "ABCD"));
    ASSERT_TRUE(w.runUntil(w.a, conn, 100));
    EXPECT_TRUE(w.runUntil(w.b, await, 100));
}

TEST_F(Started, PostedReceiveRepeatsItsAckUntilThePartnerConfirms) {
    const Connection c = connect(w);
    // The acknowledgements left over from the connect must be through before those of the receive
    // are counted.
    w.run(50);
    std::vector<std::uint32_t> akTimes;
    w.b.drop = [&](const Bytes& f) {
        if (tpduCode(f) == 0x60) akTimes.push_back(w.now);
        return true; // the partner hears nothing
    };
    const std::uint32_t posted = w.now;
    w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 100));
    w.run(2000);
    ASSERT_EQ(akTimes.size(), 9u); // at once, then 8 repetitions
    EXPECT_LE(akTimes[0] - posted, 2u);
    // Eight repetitions about 100 ticks apart give 800. The count of nine also shows that they
    // stop by themselves when no answer comes, well within the 2000 ticks.
    EXPECT_NEAR(static_cast<double>(akTimes[8] - akTimes[0]), 800.0, 20.0);

    // With the partner listening, its answer confirms the window and the repetitions stop.
    w.b.drop = nullptr;
    akTimes.clear();
    w.b.sent.clear();
    w.b.issue(IOCTL_RECEIVE, receiveBlock(c.idB, 100));
    w.run(2000);
    std::size_t acks = 0;
    for (const Bytes& f : w.b.sent)
        acks += tpduCode(f) == 0x60;
    // One AK announces the new window and at most one more may follow; nine would mean that the
    // partner's answer was not taken as confirmation.
    EXPECT_LE(acks, 2u);
}
