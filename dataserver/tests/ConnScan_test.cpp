/*
 * Builds CP images in memory, lets CpImageReader check them, runs the TCP, H1 and IPC scans and
 * compares the connection list and table with what the job records asked for. A block passes from
 * ImageBuilder through the reader into a ConnRecord in ctx.connections, and its slots in ctx.table
 * point at that record. The reader hands out no block until ImageCheck has accepted the image, so
 * the check comes before the scan. Where workers are counted, StopConnectionThreads runs before
 * the count is read. The last test uses the default workers and lets a scanned connection reach
 * the simulated PLC.
 */
#include "ConnFixture.h"
#include "ImageFixture.h"

#include "dataserver/ConnScan.h"
#include "dataserver/RingLog.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace dataserver;
using namespace dataserver::test;
using cpimage::kBlockH1;
using cpimage::kBlockIcp;
using cpimage::kBlockTcp;
using cpimage::kTagConnectionHead;
using cpimage::kTagJobS;
using cpimage::kTagJobV;

namespace {

// Workers that only count that they ran.
struct CountingWorkers {
    // Atomic because the workers count on their own threads.
    std::atomic<int> started{0};
    // The lambda keeps a pointer to this object, so the worker threads must have ended before it
    // goes; the tests call StopConnectionThreads while it still exists.
    ScanWorkers workers() {
        WorkerFunction count = [this](ConnContext&, ConnRecord&) {
            ++started;
            return 0;
        };
        return {count, count, count};
    }
};

// An image with a reader that has already checked it. The reader works on the vector's own bytes,
// so `bytes` is declared first: members are built in declaration order, and the reader needs a
// finished vector.
struct Scan {
    std::vector<std::uint8_t> bytes;
    CpImageReader reader;
    explicit Scan(const ImageBuilder& b) : bytes(b.bytes()), reader(bytes) {
        // EXPECT, since googletest's fatal ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(reader.ImageCheck(), 0);
    }
};

} // namespace

// The job record arguments run block, slot, direction, type, poll period, priority and mode. Both
// records share one head, so they give one ConnRecord entered at (2, 5) and (2, 6), and the last
// record decides its period and its own table position too.
TEST(ConnScan, ABlockWithTwoJobsMakesOneConnectionInTwoSlots) {
    ImageBuilder b;
    b.block(kBlockTcp, 1,
            {{kTagConnectionHead, tcpHead("Presse", {192, 168, 0, 7}, 2001)},
             {kTagJobS, jobRecord(2, 5, 129, 0, 0, 5)},
             {kTagJobS, jobRecord(2, 6, 131, 3, 250)}});
    Scan s(b);
    ConnContext ctx;
    CountingWorkers w;
    ASSERT_EQ(tcp_ScanTPX(ctx, s.reader, w.workers()), 0);

    ASSERT_EQ(ctx.connections.size(), 1u);
    ConnRecord& r = *ctx.connections.front();
    EXPECT_EQ(r.name, "Presse");
    EXPECT_EQ(r.remote.ip, 0xC0A80007u);
    EXPECT_EQ(r.remote.port, 2001);
    EXPECT_EQ(r.localPort, 2000);
    EXPECT_EQ(ctx.table.ConnTableGet(2, 5).record, &r);
    EXPECT_EQ(ctx.table.ConnTableGet(2, 6).record, &r);
    EXPECT_EQ(ctx.table.ConnTableGet(2, 6).type, EntryTcp);
    // Kind and role come from the second (last) job record: a fetch with IPK.
    EXPECT_EQ(r.kind, KindIpkFetch);
    EXPECT_EQ(r.role, 2);
    // The trace state packs two values: a nibble in the top four bits and the connection state in
    // the low twelve.
    EXPECT_EQ(r.trace.state.load() >> 12, 1);
    EXPECT_EQ(r.trace.kind.load(), KindIpkFetch);
    EXPECT_EQ(r.pollPeriod(), 250);
    EXPECT_EQ(r.tableBlock(), 2);
    EXPECT_EQ(r.tableSlot(), 6);
    // Two slots but one record, hence one worker. The stop comes first so that the worker is done
    // when the count is read.
    StopConnectionThreads(ctx);
    EXPECT_EQ(w.started.load(), 1);
}

// Direction picks the kind, with mode 0xFF turning send and receive into their F variants. Those
// have role 2 whatever the priority; plain send and receive take the priority as role. Roles 4 and
// 5 give nibble 2 and role 1 gives 0, while role 2 gives 1 for KindSendF and the fetches but 0 for
// KindReceiveF and KindIpkWrite.
TEST(ConnScan, KindAndRoleFollowTheJobRecord) {
    struct Case {
        std::uint8_t blockKind, direction, type, priority, mode;
        bool ipkFlag;
        std::uint16_t kind;
        std::uint8_t role;
        std::uint16_t nibble;
    } cases[] = {
        {kBlockTcp, 129, 0, 5, 0, false, KindSend, 5, 2},
        {kBlockTcp, 129, 0, 1, 0xFF, false, KindSendF, 2, 1},
        {kBlockTcp, 130, 0, 1, 0, false, KindReceive, 1, 0},
        {kBlockTcp, 130, 0, 4, 0, false, KindReceive, 4, 2},
        {kBlockTcp, 130, 0, 4, 0xFF, false, KindReceiveF, 2, 0},
        {kBlockTcp, 131, 0, 0, 0, false, KindFetch, 2, 1},
        {kBlockTcp, 132, 3, 0, 0, false, KindIpkWrite, 2, 0},
        {kBlockH1, 131, 3, 0, 0, false, KindFetch, 2, 1}, // H1 needs the CP's IPK flag too
        {kBlockH1, 131, 3, 0, 0, true, KindIpkFetch, 2, 1},
        {kBlockIcp, 131, 3, 0, 0, true, KindFetch, 2, 1}, // an IPC fetch always polls
        {kBlockIcp, 132, 3, 0, 0, true, KindIpkWrite, 2, 0},
    };
    for (const auto& c : cases) {
        ImageBuilder b;
        // The flag is off unless set here. On H1, direction 131 with type 3 needs it to become
        // KindIpkFetch; a TCP block gets there by the type alone, as the test above shows.
        if (c.ipkFlag) b.ipkFlag(true);
        bool h1 = c.blockKind == kBlockH1;
        b.block(c.blockKind, 1,
                {{kTagConnectionHead, h1 ? h1Head("X") : tcpHead("X", {1, 2, 3, 4}, 1)},
                 {kTagJobS, jobRecord(1, 1, c.direction, c.type, 0, c.priority, c.mode, !h1)}});
        Scan s(b);
        ConnContext ctx;
        ScanWorkers none;
        int r = c.blockKind == kBlockTcp ? tcp_ScanTPX(ctx, s.reader, none)
                : h1                     ? tp4_ScanTPX(ctx, s.reader, none)
                                         : ipc_ScanTPX(ctx, s.reader, none);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(ctx.connections.size(), 1u);
        const ConnRecord& rec = *ctx.connections.front();
        EXPECT_EQ(rec.kind, c.kind) << int(c.direction);
        EXPECT_EQ(rec.role, c.role) << int(c.direction);
        EXPECT_EQ(rec.trace.state.load() >> 12, c.nibble) << int(c.direction);
        EXPECT_EQ(rec.name, "X");
        int type = c.blockKind == kBlockTcp ? EntryTcp : h1 ? EntryH1Transport : EntryIpc;
        // The IPC scan enters its connection in table block 0 although the job record names block
        // 1.
        ConnTableEntry e =
            c.blockKind == kBlockIcp ? ctx.table.ConnTableGet(0, 1) : ctx.table.ConnTableGet(1, 1);
        EXPECT_EQ(e.type, type);
    }
}

// Each case puts a bad block between the good blocks A and C. The scan keeps A, returns the bad
// block's error and never reaches C.
TEST(ConnScan, RefusedBlocksStopTheScanAndKeepEarlierConnections) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::vector<std::pair<std::uint8_t, cpimage::Bytes>> second;
        int result;
    } cases[] = {
        {"jobs 83 and 86",
         kBlockTcp,
         {{kTagConnectionHead, tcpHead("B", {1, 1, 1, 1}, 1)},
          {kTagJobS, jobRecord(1, 2, 131)},
          {kTagJobV, jobRecord(1, 3, 131)}},
         ScanMixedTypes},
        {"job type 133",
         kBlockTcp,
         {{kTagConnectionHead, tcpHead("B", {1, 1, 1, 1}, 1)}, {kTagJobS, jobRecord(1, 2, 133)}},
         ScanBadJobType},
        {"H1 job 86",
         kBlockH1,
         {{kTagConnectionHead, h1Head("B")}, {kTagJobV, jobRecord(1, 2, 131, 0, 0, 0, 0, false)}},
         ScanH1JobV},
        {"slot (0, 0)",
         kBlockTcp,
         {{kTagConnectionHead, tcpHead("B", {1, 1, 1, 1}, 1)},
          {kTagJobS, jobRecord(1, 9, 131)},
          {kTagJobS, jobRecord(0, 0, 131)}},
         ScanTableRefused},
    };
    for (const auto& c : cases) {
        ImageBuilder b;
        bool h1 = c.kind == kBlockH1;
        b.block(c.kind, 1,
                {{kTagConnectionHead, h1 ? h1Head("A") : tcpHead("A", {1, 1, 1, 1}, 1)},
                 {kTagJobS, jobRecord(1, 1, 131, 0, 0, 0, 0, !h1)}});
        b.block(c.kind, 2, c.second);
        b.block(c.kind, 3,
                {{kTagConnectionHead, h1 ? h1Head("C") : tcpHead("C", {1, 1, 1, 1}, 1)},
                 {kTagJobS, jobRecord(1, 4, 131, 0, 0, 0, 0, !h1)}});
        Scan s(b);
        ConnContext ctx;
        CountingWorkers w;
        int r = h1 ? tp4_ScanTPX(ctx, s.reader, w.workers()) : tcp_ScanTPX(ctx, s.reader, w.workers());
        EXPECT_EQ(r, c.result) << c.what;
        ASSERT_EQ(ctx.connections.size(), 1u) << c.what << ": the refused block leaves nothing behind";
        EXPECT_EQ(ctx.connections.front()->name, "A");
        // This matters in the slot (0, 0) case: its first job names the valid slot (1, 9) and only
        // its second job is refused, so no entry of the block may remain. The other cases do not
        // name (1, 9).
        EXPECT_EQ(ctx.table.ConnTableGet(1, 9).type, EntryFree) << c.what;
        StopConnectionThreads(ctx);
        EXPECT_EQ(w.started.load(), 1) << c.what;
    }
}

// Unlike a refused block, a damaged one is no error: the scan returns 0 and simply ends there.
// Block 3 is intact, yet only C1 is found.
TEST(ConnScan, ABadChecksumSkipsTheBlockAndEveryLaterOne) {
    ImageBuilder b;
    for (int n = 1; n <= 3; ++n)
        b.block(kBlockTcp, n,
                {{kTagConnectionHead, tcpHead("C" + std::to_string(n), {1, 1, 1, 1}, 1)},
                 {kTagJobS, jobRecord(1, static_cast<std::uint8_t>(n), 131)}});
    std::vector<std::uint8_t> bytes = b.bytes();
    // The offset of block 2 is stored low byte first in bytes 516 and 517 of the image.
    std::uint16_t block2 = static_cast<std::uint16_t>(bytes[512 + 4] | (bytes[512 + 5] << 8));
    // One altered byte makes the block and its checksum disagree. An increment changes it whatever
    // it held, since 255 wraps to 0.
    ++bytes[block2 + 3];
    CpImageReader reader(bytes);
    // The image check still passes, as it does not cover the checksums of the single blocks.
    ASSERT_EQ(reader.ImageCheck(), 0);
    ConnContext ctx;
    ASSERT_EQ(tcp_ScanTPX(ctx, reader, ScanWorkers{}), 0);
    ASSERT_EQ(ctx.connections.size(), 1u);
    EXPECT_EQ(ctx.connections.front()->name, "C1");
}

// Block 1 has a job but no head, block 2 has two heads. Both are passed over without an error and
// the scan goes on, so block 3 is still found.
TEST(ConnScan, BlocksWithoutExactlyOneHeadDescribeNoConnection) {
    ImageBuilder b;
    b.block(kBlockTcp, 1, {{kTagJobS, jobRecord(1, 1, 131)}});
    b.block(kBlockTcp, 2,
            {{kTagConnectionHead, tcpHead("Two", {1, 1, 1, 1}, 1)},
             {kTagConnectionHead, tcpHead("Heads", {1, 1, 1, 1}, 1)},
             {kTagJobS, jobRecord(1, 2, 131)}});
    b.block(kBlockTcp, 3,
            {{kTagConnectionHead, tcpHead("Good", {1, 1, 1, 1}, 1)}, {kTagJobS, jobRecord(1, 3, 131)}});
    Scan s(b);
    ConnContext ctx;
    ASSERT_EQ(tcp_ScanTPX(ctx, s.reader, ScanWorkers{}), 0);
    ASSERT_EQ(ctx.connections.size(), 1u);
    EXPECT_EQ(ctx.connections.front()->name, "Good");
    EXPECT_EQ(ctx.table.ConnTableGet(1, 1).type, EntryFree);
}

// The channels differ: without a TCP block the TCP database source is asked, while a missing H1
// block leaves the H1 source uncalled. Without a valid image it is again the TCP source alone that
// is asked.
TEST(ConnScan, TheChainsFallBackToTheDatabaseAsEachChannelDoes) {
    struct Case {
        const char* what;
        bool valid;
        bool tcpBlock, h1Block;
        int tcpDb, tp4Db; // calls of the database sources
        std::vector<std::string> failures;
    } cases[] = {
        {"TCP and H1 in the image", true, true, true, 0, 0, {}},
        {"no TCP in the image", true, false, true, 1, 0, {"tcp_ScanXXX failed"}},
        {"no H1 in the image", true, true, false, 0, 0, {}},
        {"no valid image", false, true, true, 1, 0, {"tcp_ScanXXX failed"}},
    };
    for (const auto& c : cases) {
        ImageBuilder b;
        if (c.tcpBlock)
            b.block(kBlockTcp, 1,
                    {{kTagConnectionHead, tcpHead("T", {1, 1, 1, 1}, 1)}, {kTagJobS, jobRecord(1, 1, 131)}});
        if (c.h1Block)
            b.block(kBlockH1, 2,
                    {{kTagConnectionHead, h1Head("H")}, {kTagJobS, jobRecord(1, 2, 131, 0, 0, 0, 0, false)}});
        std::vector<std::uint8_t> bytes = b.bytes();
        if (!c.valid) bytes[192] = 0;
        CpImageReader reader(bytes);
        // Not asserted, because the last case expects the check to fail; the call is needed for
        // the status it leaves in the reader.
        reader.ImageCheck();

        // Directory, log and context are declared in this order so that they go in reverse: ctx
        // points at the log, and the log's file lies in the directory.
        platform::fs::TempDir dir;
        RingLog log;
        ASSERT_TRUE(log.RingLogOpen(dir.path() / "log"));
        log.setTraceMask(TraceCalls);
        ConnContext ctx;
        ctx.log = &log;
        int tcpDb = 0, tp4Db = 0, ipcDb = 0;
        // Each source counts its call and, by the comma operator, returns 1. That nonzero result
        // is a failure, so a source that was called also leaves its "failed" line in the log.
        DatabaseScans db{[&](ConnContext&) { return ++tcpDb, 1; }, [&](ConnContext&) { return ++tp4Db, 1; },
                         [&](ConnContext&) { return ++ipcDb, 1; }};
        ScanConnections(ctx, reader, ScanWorkers{}, db);
        EXPECT_EQ(tcpDb, c.tcpDb) << c.what;
        EXPECT_EQ(tp4Db, c.tp4Db) << c.what;
        EXPECT_EQ(ipcDb, 0) << c.what;
        std::string text = *platform::fs::readFile(dir.path() / "log");
        // All three lines are looked for in every case, so an unexpected failure line is caught as
        // well as a missing one.
        for (const char* f : {"tcp_ScanXXX failed", "tp4_ScanXXX failed", "ipc_ScanXXX failed"}) {
            bool expected = std::find(c.failures.begin(), c.failures.end(), f) != c.failures.end();
            EXPECT_EQ(text.find(f) != std::string::npos, expected) << c.what << ": " << f;
        }
    }
}

TEST(CpImageReader, StatusHidesEveryBlock) {
    ImageBuilder b;
    b.block(kBlockTcp, 1, {{kTagConnectionHead, tcpHead("T", {1, 1, 1, 1}, 1)}});
    std::vector<std::uint8_t> bytes = b.bytes();
    CpImageReader reader(bytes);
    EXPECT_TRUE(reader.ImageGetBlock(kConnectionBlockTable, 1).empty()) << "before the first check";
    ASSERT_EQ(reader.ImageCheck(), ImageUsable);
    EXPECT_FALSE(reader.ImageGetBlock(kConnectionBlockTable, 1).empty());
    // Block numbers 0 and 128 are out of range and give an empty block even in a usable image.
    EXPECT_TRUE(reader.ImageGetBlock(kConnectionBlockTable, 0).empty());
    EXPECT_TRUE(reader.ImageGetBlock(kConnectionBlockTable, 128).empty());
    // Invalidating writes 0x5A into byte 192 of the caller's own vector. The mark therefore stays
    // in the image, and the next ImageCheck reports ImageNotValid where the status was
    // ImageMarkedInvalid.
    reader.ImageInvalidate();
    EXPECT_EQ(reader.status(), ImageMarkedInvalid);
    EXPECT_EQ(bytes[192], 0x5A);
    EXPECT_FALSE(reader.ImageIsValid());
    EXPECT_TRUE(reader.ImageGetBlock(kConnectionBlockTable, 1).empty());
    EXPECT_EQ(reader.ImageCheck(), ImageNotValid);
}

// The head record carries the simulator's port, so the simulator has to be started before the
// image is built.
TEST(ConnScan, AScannedTcpConnectionPollsThePlc) {
    sim::S5PlcSim plc;
    ASSERT_EQ(plc.start(), 0);
    ImageBuilder b;
    b.block(kBlockTcp, 1,
            {{kTagConnectionHead, tcpHead("Kessel", {127, 0, 0, 1}, plc.port())},
             {kTagJobS, jobRecord(3, 7, 131, 0, 20)}});
    Scan s(b);
    RecordingFramework fw;
    LogicalDevice topic;
    // Declared after plc and fw so that it is destroyed before both of them.
    ConnContext ctx;
    ctx.framework = &fw;
    ScanConnections(ctx, s.reader, DefaultScanWorkers());
    ConnRecord* rec = FindConnection(ctx, "Kessel");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(ctx.table.ConnTableGet(3, 7).record, rec);
    EXPECT_TRUE(plc.waitForConnections(1, 5000));
    // The mask drops the nibble in the top four bits. The worker sets the state on its own thread,
    // hence the bounded wait.
    EXPECT_TRUE(eventually([&] { return (rec->trace.state.load() & 0xFFF) == StateConnected; }));
    StopConnectionThreads(ctx);
}
