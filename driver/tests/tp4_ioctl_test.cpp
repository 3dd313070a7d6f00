// The device control interface: buffer checks and NT statuses, the blocks it answers with, the endpoint
// table's limits, and what happens to held requests when the transport or the handle goes away.
#include "driver/tests/h1_test_wire.h"

#include <gtest/gtest.h>

using namespace harvo;
using namespace harvo::test;
using platform::bytes::Bytes;
using platform::bytes::toHex;

// The four query codes here get one byte less than the next test passes with success: 284 against
// 285, 13 against 14, 3 against 4 and 24 against 25. They answer STATUS_NOT_IMPLEMENTED when
// short, whereas the endpoint requests answer STATUS_BUFFER_TOO_SMALL.
TEST(H1IoControl, ShortBuffersAndUnknownCodesGetTheirStatus) {
    Station s(MacA);
    s.initialise();
    struct Case {
        std::uint32_t code;
        std::size_t size;
        std::uint32_t status;
    } cases[] = {
        {IOCTL_READ_INFO, 284, STATUS_NOT_IMPLEMENTED},
        {IOCTL_GET_ADDRESSES, 13, STATUS_NOT_IMPLEMENTED},
        {IOCTL_OPEN, 81, STATUS_BUFFER_TOO_SMALL},
        {IOCTL_CLOSE, 5, STATUS_BUFFER_TOO_SMALL},
        {IOCTL_SEND, 13, STATUS_BUFFER_TOO_SMALL},
        {IOCTL_RECEIVE_3, 13, STATUS_BUFFER_TOO_SMALL},
        {IOCTL_SEND_EXPEDITED, 0, STATUS_BUFFER_TOO_SMALL},
        {IOCTL_CLOSE_NTH, 2, STATUS_BUFFER_TOO_SMALL},
        {IOCTL_VERSION, 3, STATUS_NOT_IMPLEMENTED},
        {IOCTL_GET_PARAMETERS, 24, STATUS_NOT_IMPLEMENTED},
        {IOCTL_SET_PARAMETERS, 24, STATUS_NOT_IMPLEMENTED},
        {IOCTL_UNSUPPORTED_1, 100, STATUS_NOT_SUPPORTED},
        {IOCTL_UNSUPPORTED_3, 100, STATUS_NOT_SUPPORTED},
        {0x804, 100, STATUS_ILLEGAL_FUNCTION},
        {0x12345, 0, STATUS_ILLEGAL_FUNCTION},
    };
    for (const Case& c : cases) {
        const auto tag = s.issue(c.code, Bytes(c.size, 0));
        // Nothing runs the transport task here, so a rejected request has to complete inside issue
        // itself.
        ASSERT_TRUE(s.isDone(tag)) << std::hex << c.code;
        EXPECT_EQ(s.result(tag).status, c.status) << std::hex << c.code;
        EXPECT_EQ(s.result(tag).bytes, 0u) << std::hex << c.code;
    }
}

TEST(H1IoControl, VersionAddressesParametersAndInformation) {
    Station s(MacA);
    s.initialise();
    auto version = s.issue(IOCTL_VERSION, Bytes(4, 0));
    // The version is a little-endian word at offset 0: 316 is 0x013C, stored as 3C 01.
    EXPECT_EQ(s.result(version).le16(0), 316);
    EXPECT_EQ(s.result(version).bytes, 4u);

    auto addr = s.issue(IOCTL_GET_ADDRESSES, Bytes(14, 0));
    // The 14 bytes are a little-endian 6, which equals the length of an address, followed by the
    // same six octets twice: 2 + 6 + 6.
    EXPECT_EQ(toHex(s.result(addr).request->buffer), "06 00 02 00 00 00 00 01 02 00 00 00 00 01");

    auto params = s.issue(IOCTL_GET_PARAMETERS, Bytes(25, 0));
    // Read before any set request, so the block must still equal the defaults byte for byte.
    EXPECT_EQ(s.result(params).request->buffer, tp4_DefParam().toBytes());
    H1ParameterBlock p;
    p.LiveTime = 77;
    s.issue(IOCTL_SET_PARAMETERS, p.toBytes());
    // A second, separate get shows that the set was kept by the instance and not just
    // acknowledged.
    params = s.issue(IOCTL_GET_PARAMETERS, Bytes(25, 0));
    EXPECT_EQ(H1ParameterBlock::fromBytes(s.result(params).request->buffer).LiveTime, 77);

    // One frame for us and one for a stranger: both indications counted, one passed the check.
    Bytes frame(60, 0);
    std::copy(MacA.begin(), MacA.end(), frame.begin());
    frame[13] = 5;
    // Octets 14 to 16 form the LLC header: 0xFE for both service access points, then 3 for
    // unnumbered information. Octet 17 keeps its 0 from the fill.
    frame[14] = frame[15] = 0xFE;
    frame[16] = 3;
    frame[18] = 1;
    frame[19] = 0x30; // no such TPDU
    s.inst->ProtocolReceiveIndicate(frame);
    // Only the first destination octet changes, so the address is the sole reason why this frame
    // is counted but does not pass.
    frame[0] = 0x04;
    s.inst->ProtocolReceiveIndicate(frame);
    s.inst->ProtocolReceiveIndicate(ByteSpan(frame).first(14)); // no look-ahead: not even counted
    Bytes request(285, 0);
    auto info = s.issue(IOCTL_READ_INFO, request);
    const Completed& r = s.result(info);
    ASSERT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.bytes, 285u);
    // 281 is the 285-byte block less its first four bytes. The counters below are therefore
    // addressed as 4 plus their offset in the information itself.
    EXPECT_EQ(r.le16(0), 281);
    EXPECT_EQ(platform::bytes::le32At(r.request->buffer, 4 + 20), 2u);
    EXPECT_EQ(platform::bytes::le32At(r.request->buffer, 4 + 24), 1u);
    EXPECT_EQ(platform::bytes::le32At(r.request->buffer, 4 + 28), 0x00010003u);
    request[2] = 1; // another block than 0
    EXPECT_EQ(s.result(s.issue(IOCTL_READ_INFO, request)).status, STATUS_NOT_IMPLEMENTED);
}

// The last constructor argument decides the outcome. 0x0A and 0x03 are the values 10 and 3 whose
// mapping to filters RegistryValuesAreClampedAndMapped checks: only the second gives promiscuous
// reception.
TEST(H1IoControl, StationAddressIsSetOnlyWithPromiscuousReception) {
    Station plain(MacA, 8, 0x0A);
    plain.initialise();
    EXPECT_EQ(plain.result(plain.issue(IOCTL_SET_STATION_ADDRESS, Bytes(6, 0x42))).status,
              STATUS_NOT_SUPPORTED);
    Station promiscuous(MacA, 8, 0x03);
    promiscuous.initialise();
    EXPECT_EQ(promiscuous.filter, FILTER_PROMISCUOUS);
    EXPECT_EQ(promiscuous.result(promiscuous.issue(IOCTL_SET_STATION_ADDRESS, Bytes(6, 0x42))).status,
              STATUS_SUCCESS);
    EXPECT_EQ(promiscuous.inst->stationAddress(), (Mac{0x42, 0x42, 0x42, 0x42, 0x42, 0x42}));
}

TEST(H1IoControl, RegistryValuesAreClampedAndMapped) {
    // The accepted range is 1 to 128: 0 is raised to 1, 500 is lowered to 128, and 16 passes
    // unchanged.
    EXPECT_EQ(clampMaxVBs(0), 1u);
    EXPECT_EQ(clampMaxVBs(500), 128u);
    EXPECT_EQ(clampMaxVBs(16), 16u);
    EXPECT_EQ(adapterFilterFrom(0), 0u);
    // 3 yields the promiscuous filter alone, while 10 yields three filter bits joined.
    EXPECT_EQ(adapterFilterFrom(3), FILTER_PROMISCUOUS);
    EXPECT_EQ(adapterFilterFrom(10), FILTER_DIRECTED | FILTER_MULTICAST | FILTER_BROADCAST);
    EXPECT_EQ(adapterFilterFrom(4), FILTER_ALL_MULTICAST);
}

// These blocks are long enough to pass the size check, so the failure shows in the result word
// inside each block.
TEST(H1IoControl, EndpointOperationsFailBeforeInitialise) {
    Station s(MacA);
    auto open = s.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "A", "B"));
    EXPECT_EQ(s.result(open).le16(cb::Result), RES_REFUSED);
    auto send = s.issue(IOCTL_SEND, transferBlock(1, Bytes{1}));
    EXPECT_EQ(s.result(send).le16(th::Result), RES_NO_ENDPOINT);
    auto close = s.issue(IOCTL_CLOSE, closeBlock(1));
    EXPECT_EQ(s.result(close).le16(4), RES_NO_ENDPOINT);
}

TEST(H1IoControl, TableOfOneEndpointRefusesTheSecondOpen) {
    Station s(MacA, 1);
    s.initialise();
    s.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "A", "B"));
    auto second = s.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "C", "D"));
    ASSERT_TRUE(s.isDone(second));
    EXPECT_EQ(s.result(second).le16(cb::Result), RES_REFUSED);
    // Close by index: past the table answers 0, the system endpoint at 0 answers 5.
    EXPECT_EQ(s.result(s.issue(IOCTL_CLOSE_NTH, closeBlock(1))).le16(4), RES_OK);
    EXPECT_EQ(s.result(s.issue(IOCTL_CLOSE_NTH, closeBlock(0))).le16(4), RES_NO_ENDPOINT);
    // A locked table refuses new endpoints.
    s.issue(IOCTL_LOCK_TABLE, {});
    // A fresh station with a table size of 4, so the refusal comes from the lock and not from a
    // full table.
    Station t(MacB, 4);
    t.initialise();
    t.issue(IOCTL_LOCK_TABLE, {});
    auto locked = t.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacA, "A", "B"));
    EXPECT_EQ(t.result(locked).le16(cb::Result), RES_REFUSED);
}

TEST(H1IoControl, LengthsAreCheckedBeforeAnythingIsQueued) {
    Wire w;
    w.a.initialise();
    auto open = w.a.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacB, "A", "B"));
    w.run(2);
    const std::uint16_t id = w.a.result(open).le16(cb::Id);
    // Drops whatever the open has sent, so the emptiness check at the end covers only the rejected
    // requests.
    w.a.sent.clear();
    struct Case {
        Bytes block;
        std::uint16_t result;
    };
    Bytes beyond = transferBlock(id, Bytes(10, 1));
    // Writing one octet is enough because the little-endian length stays below 256; it goes from
    // 10 to 11 with 10 data bytes present.
    beyond[th::Length] = 11; // one more than the buffer holds
    Bytes offsetBeyond = transferBlock(id, Bytes(10, 1));
    // The length alone would fit; offset 1 plus length 10 ends at 11, one past the data.
    offsetBeyond[th::Offset] = 1;
    const Case cases[] = {
        {transferBlock(id, {}), RES_NOT_ALLOWED},
        {beyond, RES_BUFFER},
        {offsetBeyond, RES_BUFFER},
        {transferBlock(id, Bytes(1490, 0)), RES_NOT_ALLOWED}, // no UD frame holds this
    };
    for (const Case& c : cases) {
        auto tag = w.a.issue(IOCTL_SEND, c.block);
        ASSERT_TRUE(w.a.isDone(tag));
        EXPECT_EQ(w.a.result(tag).le16(th::Result), c.result);
        // A refused transfer still returns its header, since that is where the caller finds the
        // result.
        EXPECT_EQ(w.a.result(tag).bytes, TransferHeaderSize);
    }
    Bytes receiveBeyond = receiveBlock(id, 10);
    receiveBeyond[th::Length] = 200;
    EXPECT_EQ(w.a.result(w.a.issue(IOCTL_RECEIVE, receiveBeyond)).le16(th::Result), RES_BUFFER);
    // ISO transport allows at most 16 octets of user data in an expedited TPDU; this is one more.
    auto ed = w.a.issue(IOCTL_SEND_EXPEDITED, transferBlock(id, Bytes(17, 0)));
    EXPECT_EQ(w.a.result(ed).le16(th::Result), RES_NOT_ALLOWED);
    // Gives the task the chance to send anything queued by mistake. Without these rounds an empty
    // list would prove nothing.
    w.run(5);
    EXPECT_TRUE(w.a.sent.empty());
}

TEST(H1IoControl, SecondInitialiseLeavesLiveConnectionsAlone) {
    Wire w;
    w.a.initialise();
    w.b.initialise();
    // The passive side opens first so that a listener is waiting when the connect request arrives.
    // The two names are given in swapped order on the two stations, which is what makes them
    // match.
    const auto await = w.b.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "ABCD", "EFGH"));
    const auto conn = w.a.issue(IOCTL_OPEN, connectBlock(KindActive, MacB, "EFGH", "ABCD"));
    ASSERT_TRUE(w.runUntil(w.a, conn, 100));
    ASSERT_TRUE(w.runUntil(w.b, await, 100));
    const std::uint16_t idA = w.a.result(conn).le16(cb::Id);
    const auto again = w.a.issue(IOCTL_INITIALISE, {});
    EXPECT_EQ(w.a.result(again).status, STATUS_UNSUCCESSFUL);
    // The endpoint must be found under its old id before its state is read through the pointer.
    ASSERT_NE(w.a.inst->endpointById(idA), nullptr);
    EXPECT_EQ(w.a.inst->endpointById(idA)->state, STATE_CONNECTED);
    const std::uint16_t idB = w.b.result(await).le16(cb::Id);
    // Sending a byte across proves more than the state field: both stations must still hold
    // matching connection data.
    const auto r = w.b.issue(IOCTL_RECEIVE, receiveBlock(idB, 10));
    w.a.issue(IOCTL_SEND, transferBlock(idA, Bytes{9}));
    EXPECT_TRUE(w.runUntil(w.b, r, 100));
}

TEST(H1IoControl, ShutdownAndHandleCloseCompleteEveryHeldRequest) {
    for (bool viaHandle : {false, true}) {
        Station s(MacA);
        s.initialise();
        const auto await = s.issue(IOCTL_OPEN, connectBlock(KindPassive, Mac{}, "A", "B"));
        const auto dg = s.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacB, "C", "D"));
        // One task pass completes the datagram open, which needs no peer, so its id can be read.
        // The passive open stays held.
        s.inst->tp4_Task();
        const std::uint16_t dgId = s.result(dg).le16(cb::Id);
        const auto rcv = s.issue(IOCTL_RECEIVE, receiveBlock(dgId, 10));
        EXPECT_FALSE(s.isDone(await));
        if (viaHandle)
            s.inst->closeHandle();
        else
            EXPECT_EQ(s.result(s.issue(IOCTL_SHUTDOWN, {})).status, STATUS_SUCCESS);
        for (auto tag : {await, rcv}) {
            ASSERT_TRUE(s.isDone(tag)) << viaHandle;
            // The request itself succeeds at NT level; that the endpoint has gone is told only by
            // the result word in the block.
            EXPECT_EQ(s.result(tag).status, STATUS_SUCCESS);
        }
        EXPECT_EQ(s.result(await).le16(cb::Result), RES_NO_ENDPOINT);
        EXPECT_EQ(s.result(rcv).le16(th::Result), RES_NO_ENDPOINT);
        EXPECT_FALSE(s.inst->initialised());
        if (!viaHandle) {
            // Shutdown also sets the adapter filter back to 0, so no more frames are asked for.
            EXPECT_EQ(s.filter, 0u);
        }
    }
}

// The id counter outlives a shutdown: 0 and 1 are used before it, 2 and 3 after it. An id held
// from before therefore does not at once name a new endpoint.
TEST(H1IoControl, IdsContinueAfterReinitialiseAndNeverBecomeZero) {
    Station s(MacA, 4);
    s.initialise();
    auto first = s.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacB, "A", "B"));
    s.inst->tp4_Task();
    const std::uint16_t before = s.result(first).le16(cb::Id);
    EXPECT_EQ(before, 1); // the system endpoint took 0
    s.issue(IOCTL_SHUTDOWN, {});
    s.initialise(); // the system endpoint takes 2
    auto next = s.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacB, "A", "B"));
    s.inst->tp4_Task();
    EXPECT_EQ(s.result(next).le16(cb::Id), 3);

    // 0x7FFF is the highest id handed out. The next one wraps to 1 and skips 0; 1 is free again
    // because its endpoint went with the shutdown.
    s.inst->setNextConnectionId(0x7FFF);
    auto last = s.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacB, "A", "B"));
    auto wrapped = s.issue(IOCTL_OPEN, connectBlock(KindDatagram, MacB, "A", "B"));
    s.inst->tp4_Task();
    EXPECT_EQ(s.result(last).le16(cb::Id), 0x7FFF);
    EXPECT_EQ(s.result(wrapped).le16(cb::Id), 1);
}
