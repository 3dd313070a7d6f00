// The server object on connections without workers: topics, items, access blocks, writes, stale
// handles, the counter tick, the rebinding after a rebuild, and the one value conversion.
#include "dataserver/brisko/BriskoServer.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"

#include <bit>
#include <fstream>
#include <future>
#include <sstream>

using namespace dataserver;
using namespace dataserver::brisko;

namespace {

// Each test gets a fixture object of its own from the test framework, so connections, handles and
// counts start empty every time. No worker thread is started here: an event that the server
// signals stays signalled until the test takes it, and the test itself plays the worker where one
// is needed.
class ServerTest : public ::testing::Test {
protected:
    // The order of these members matters: `server` is constructed from `ctx` and `log`, so both
    // must be declared before it, and they are then destroyed after it.
    ConnContext ctx;
    RingLog log;
    BriskoServer server{ctx, log, std::filesystem::path(SUITE_DIR)};

    // The list takes over the record, and the reference returned points into it. It holds until
    // the list frees the record, as StopConnectionThreads does in the rebuild test, and must not
    // be used after that.
    ConnRecord& AddConnection(const std::string& name) {
        auto r = std::make_unique<ConnRecord>();
        r->setName(name);
        r->role = 2;
        r->kind = KindFetch;
        return ListInsert(ctx, std::move(r));
    }
    // The events of the connection that are signalled now (taken).
    static bool Took(ConnRecord& c, ConnEvents::Event e) { return c.events.take(e) == e; }
};

// Two numbers are in play: 7 is the framework's id, which the server keeps as idLogDev, while the
// returned handle is the server's own and is 0 when no connection has the name. "plc1" is refused
// although it differs from "PLC1" in case alone.
TEST_F(ServerTest, TopicsAreConnectionsFoundByExactName) {
    ConnRecord& plc = AddConnection("PLC1");
    EXPECT_EQ(server.ProtAllocateLogicalDevice("plc1", 7), 0u);
    EXPECT_EQ(server.ProtAllocateLogicalDevice("PLC2", 7), 0u);
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 7);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(plc.flags.load() & ConnTopicOpen);
    ASSERT_EQ(plc.topics.size(), 1u);
    EXPECT_EQ(plc.topics[0]->idLogDev, 7u);
    EXPECT_EQ(server.ProtFreeLogicalDevice(h), 1);
    EXPECT_FALSE(plc.flags.load() & ConnTopicOpen);
    EXPECT_TRUE(plc.topics.empty());
    EXPECT_EQ(server.ProtFreeLogicalDevice(h), 0); // stale
}

TEST_F(ServerTest, ItemsShareWidenedBlocksAndOnlyNewBuffersSignal) {
    ConnRecord& plc = AddConnection("PLC1");
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 1);
    // 99 stands for "not written": the type is an output of ProtCreatePoint, and a value still at
    // 99 would show that the call left it alone.
    std::uint16_t type = 99;
    ASSERT_NE(server.ProtCreatePoint(h, 10, "MW10", type), 0u);
    EXPECT_EQ(type, PtInteger);
    EXPECT_TRUE(Took(plc, ConnEvents::NewBlock));
    // MW10 covers bytes 10 and 11, MW20 bytes 20 and 21. One block for both runs from byte 10 to
    // byte 21, so it needs a larger buffer and the worker must be told.
    ASSERT_NE(server.ProtCreatePoint(h, 11, "MW20", type), 0u); // widens the block: a new buffer
    EXPECT_TRUE(Took(plc, ConnEvents::NewBlock));
    ASSERT_NE(server.ProtCreatePoint(h, 12, "MW12", type), 0u); // inside it: nothing new
    EXPECT_FALSE(Took(plc, ConnEvents::NewBlock));
    ASSERT_EQ(plc.zugriffe.size(), 1u);
    EXPECT_EQ(plc.zugriffe.front()->start, 10);
    // 12 bytes: the last word starts at 20 and is 2 long, so 20 + 2 - 10. MW12 (bytes 12 and 13)
    // lies within and changes neither start nor length.
    EXPECT_EQ(plc.zugriffe.front()->length, 12);

    // The two special names are matched with their case, so "status" is tried as an address and
    // fails like "XYZ". A refused name gives handle 0 and also sets the type to 0, not leaving the
    // 99 from before the call.
    struct Case {
        const char* name;
        bool accepted;
        std::uint16_t type;
    } cases[] = {{"Status", true, PtDiscrete}, {"Counter", true, PtInteger},
                 {"status", false, 0},         {"XYZ", false, 0},
                 {"DB10DW4KG", true, PtReal},  {"DB10S0.8", true, PtString}};
    for (const auto& c : cases) {
        type = 99;
        fw::HProt p = server.ProtCreatePoint(h, 20, c.name, type);
        EXPECT_EQ(p != 0, c.accepted) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    EXPECT_NE(plc.statusItem, nullptr);
    EXPECT_NE(plc.counterItem, nullptr);
}

TEST_F(ServerTest, WritesNeedAnActiveItemAndOnlyTheLastIsSent) {
    ConnRecord& plc = AddConnection("PLC1");
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 1);
    std::uint16_t type = 0;
    fw::HProt item = server.ProtCreatePoint(h, 10, "DB10DW4", type);
    fw::HProt status = server.ProtCreatePoint(h, 11, "Status", type);
    // The refusal depends on activation alone: the same call with the same handle is accepted
    // further down, once the item is active.
    EXPECT_EQ(server.ProtNewValueForDevice(h, item, 5), 0); // not active
    ASSERT_EQ(server.ProtActivatePoint(h, item), 1);
    ASSERT_EQ(server.ProtActivatePoint(h, status), 1);
    S5Item* s5 = server.Item(h, item);
    ASSERT_NE(s5, nullptr);
    EXPECT_EQ(s5->quality, QualityGood);
    EXPECT_EQ(plc.activeItems.size(), 1u); // "Status" is not in the active list
    // m_nLinkedItems counts the active items of a block, not the created ones.
    EXPECT_EQ(s5->zugr->m_nLinkedItems, 1);

    EXPECT_EQ(server.ProtNewValueForDevice(h, item, 5), 1);
    // The value crosses as an unsigned pattern, here 0xFFFFFFF9, and is read back as -7. An item
    // has one pending slot, so this write replaces the 5 that was waiting.
    EXPECT_EQ(server.ProtNewValueForDevice(h, item, static_cast<std::uint32_t>(-7)), 1);
    // Taking the event also clears it. That must happen here, or the check after the write to
    // "Status" would find the signal of these two writes.
    EXPECT_TRUE(Took(plc, ConnEvents::WriteRequest));
    EXPECT_TRUE(s5->flags.load() & ItemWritePending);
    EXPECT_EQ(s5->pending.integer, -7);

    // The value is set to 1 first, so that a written 0 would be seen if it got through.
    plc.statusItem->value.integer = 1;
    EXPECT_EQ(server.ProtNewValueForDevice(h, status, 0), 1); // accepted and dropped
    EXPECT_EQ(plc.statusItem->value.integer, 1);
    EXPECT_FALSE(Took(plc, ConnEvents::WriteRequest));
}

TEST_F(ServerTest, AWriteWhoseItemTheWorkerHoldsIsRefused) {
    // The default wait is pinned here, before the next line shortens it for this test; otherwise
    // the refused write would take a full second.
    EXPECT_EQ(BriskoServer::kWriteLockWait, std::chrono::milliseconds(1000));
    server.SetWriteLockWait(std::chrono::milliseconds(20));
    ConnRecord& plc = AddConnection("PLC1");
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 1);
    std::uint16_t type = 0;
    fw::HProt item = server.ProtCreatePoint(h, 10, "DB10DW4", type);
    ASSERT_EQ(server.ProtActivatePoint(h, item), 1);
    S5Item* s5 = server.Item(h, item);
    ASSERT_NE(s5, nullptr);
    {
        // The worker serves the item: the client's write (on the framework's thread) gives up.
        std::unique_lock worker(s5->pendingMutex);
        // The write needs a thread of its own: this one holds the mutex, and locking a standard
        // non-recursive mutex twice from one thread is undefined. std::launch::async matters,
        // since a deferred call would run inside get() on this same thread.
        auto write = std::async(std::launch::async, [&] { return server.ProtNewValueForDevice(h, item, 5); });
        // get() returns while `worker` still holds the lock, so the 0 comes from the wait running
        // out. A wait without a limit would hang here, as the lock is released after this line.
        EXPECT_EQ(write.get(), 0);
    }
    // A refused write leaves nothing behind: neither the pending flag nor the event, so the worker
    // will not send a value the client was told had failed.
    EXPECT_FALSE(s5->flags.load() & ItemWritePending);
    EXPECT_FALSE(Took(plc, ConnEvents::WriteRequest));
    // Once the worker lets go, the write is taken.
    EXPECT_EQ(server.ProtNewValueForDevice(h, item, 6), 1);
    EXPECT_EQ(s5->pending.integer, 6);
    EXPECT_TRUE(Took(plc, ConnEvents::WriteRequest));
}

// A block has two separate measures of use. The count of active items decides whether it is
// fetched; the items that refer to it, active or not, decide whether it exists.
TEST_F(ServerTest, DeactivatingAndDeletingCountAndFreeBlocks) {
    ConnRecord& plc = AddConnection("PLC1");
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 1);
    std::uint16_t type = 0;
    fw::HProt a = server.ProtCreatePoint(h, 1, "MW10", type);
    fw::HProt b = server.ProtCreatePoint(h, 2, "MW12", type);
    fw::HProt c = server.ProtCreatePoint(h, 3, "DB5DW0", type);
    for (auto p : {a, b, c})
        server.ProtActivatePoint(h, p);
    // MW10 and MW12 share one block of flags, DB5DW0 has its own.
    ASSERT_EQ(plc.zugriffe.size(), 2u);
    // This pointer is good while MW10 or MW12 exists. Deleting the second of them frees the block,
    // and `flags` is not read after that.
    S5Zugr* flags = server.Item(h, a)->zugr;
    EXPECT_EQ(flags->m_nLinkedItems, 2);
    server.ProtDeactivatePoint(h, a);
    EXPECT_EQ(flags->m_nLinkedItems, 1);
    server.ProtDeactivatePoint(h, b);
    EXPECT_EQ(flags->m_nLinkedItems, 0); // not fetched any more, still there
    EXPECT_EQ(plc.activeItems.size(), 1u);
    EXPECT_EQ(server.ProtDeletePoint(h, a), 1);
    EXPECT_EQ(plc.zugriffe.size(), 2u); // MW12 still uses it
    EXPECT_EQ(server.ProtDeletePoint(h, b), 1);
    EXPECT_EQ(plc.zugriffe.size(), 1u);
    EXPECT_EQ(server.ProtDeletePoint(h, c), 1); // an active item: its block goes with it
    EXPECT_TRUE(plc.zugriffe.empty());
    EXPECT_TRUE(plc.activeItems.empty());
}

// A client that advises, pokes and leaves at once: the framework deactivates and deletes its point, or
// closes its topic, before the worker has sent the acknowledged write. The write is handed to the worker
// and taken off the item, so that it goes out once.
TEST_F(ServerTest, AnAcknowledgedWriteOutlivesItsItem) {
    enum class Leave { Deactivate, Delete, DeactivateAndDelete, CloseTopic };
    for (Leave leave : {Leave::Deactivate, Leave::Delete, Leave::DeactivateAndDelete, Leave::CloseTopic}) {
        SCOPED_TRACE(static_cast<int>(leave));
        // Every way of leaving gets a fresh context and server, so that the single entry expected
        // in leftWrites comes from this pass alone.
        ConnContext context;
        BriskoServer s{context, log, std::filesystem::path(SUITE_DIR)};
        auto r = std::make_unique<ConnRecord>();
        r->setName("PLC1");
        ConnRecord& plc = ListInsert(context, std::move(r));
        fw::HLogDev h = s.ProtAllocateLogicalDevice("PLC1", 1);
        std::uint16_t type = 0;
        fw::HProt item = s.ProtCreatePoint(h, 10, "M12.3", type);
        // An active item with no write waiting. Closing the topic removes it too, and the count of
        // one entry shows that it hands nothing over.
        fw::HProt quiet = s.ProtCreatePoint(h, 11, "MW20", type);
        ASSERT_EQ(s.ProtActivatePoint(h, item), 1);
        ASSERT_EQ(s.ProtActivatePoint(h, quiet), 1);
        S5Item* s5 = s.Item(h, item);
        // A value unlike the written 1, so that the check below can tell that the last read byte
        // travels with the write as well as the new value.
        s5->raw = 0x80; // the byte as the worker read it last
        ASSERT_EQ(s.ProtNewValueForDevice(h, item, 1), 1);
        // The signal of the write itself is taken away here. The one found at the end of the pass
        // must therefore come from the leaving, which has to wake the worker again.
        plc.events.take(ConnEvents::WriteRequest);

        switch (leave) {
        case Leave::Deactivate:
            EXPECT_EQ(s.ProtDeactivatePoint(h, item), 1);
            // After a deactivation the item still exists and `s5` may be read. In the cases that
            // delete it or close the topic, the pointer is dead, so the later checks look at the
            // handed-over copy.
            EXPECT_FALSE(s5->flags.load() & ItemWritePending) << "a later activation must not send it again";
            break;
        case Leave::Delete:
            EXPECT_EQ(s.ProtDeletePoint(h, item), 1);
            break;
        case Leave::DeactivateAndDelete:
            // The deactivation already hands the write over and clears it from the item; the
            // deletion after it must not add a second entry.
            EXPECT_EQ(s.ProtDeactivatePoint(h, item), 1);
            EXPECT_EQ(s.ProtDeletePoint(h, item), 1);
            break;
        case Leave::CloseTopic:
            EXPECT_EQ(s.ProtFreeLogicalDevice(h), 1);
            break;
        }
        ASSERT_EQ(plc.leftWrites.size(), 1u);
        const LeftWrite& w = *plc.leftWrites.front();
        EXPECT_EQ(w.item.name, "M12.3");
        EXPECT_EQ(w.item.pending.integer, 1);
        EXPECT_EQ(w.item.raw, 0x80u);
        EXPECT_EQ(w.item.type, PtDiscrete);
        EXPECT_EQ(w.block.area, AreaFlags);
        EXPECT_EQ(w.block.start, 12);
        // The copy keeps no pointer to the item's block, since that block may be freed with the
        // item. Area and start are found in w.block instead.
        EXPECT_EQ(w.item.zugr, nullptr);
        EXPECT_TRUE(Took(plc, ConnEvents::WriteRequest));
    }
}

TEST_F(ServerTest, StaleHandlesAreRefusedNotFollowed) {
    AddConnection("PLC1");
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 1);
    // A second topic on the same connection, so that handles can be tried against a topic that is
    // valid but not their own.
    fw::HLogDev other = server.ProtAllocateLogicalDevice("PLC1", 2);
    std::uint16_t type = 0;
    fw::HProt p = server.ProtCreatePoint(h, 1, "MW10", type);
    EXPECT_EQ(server.ProtActivatePoint(other, p), 0); // another topic's handle
    EXPECT_EQ(server.ProtDeletePoint(h, p), 1);
    EXPECT_EQ(server.ProtDeletePoint(h, p), 0);
    EXPECT_EQ(server.ProtActivatePoint(h, p), 0);
    EXPECT_EQ(server.ProtNewValueForDevice(h, p, 1), 0);
    // A second "Status" of the connection replaces the first: the old handle is stale.
    fw::HProt s1 = server.ProtCreatePoint(h, 5, "Status", type);
    // A connection has one place for "Status", shared by its topics: the item made through `other`
    // displaces the one made through `h`.
    fw::HProt s2 = server.ProtCreatePoint(other, 6, "Status", type);
    EXPECT_EQ(server.ProtActivatePoint(h, s1), 0);
    EXPECT_EQ(server.ProtActivatePoint(other, s2), 1);
    server.ProtFreeLogicalDevice(h);
    // Creating a point on a closed topic fails like a bad name, with handle 0.
    EXPECT_EQ(server.ProtCreatePoint(h, 7, "MW10", type), 0u);
    EXPECT_EQ(server.ProtActivatePoint(h, s1), 0);
}

TEST_F(ServerTest, TheTickRaisesEveryCounter) {
    ConnRecord& plc = AddConnection("PLC1");
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 1);
    std::uint16_t type = 0;
    server.ProtCreatePoint(h, 1, "Counter", type);
    // The counter rises by one per tick whatever the time passed in, so two ticks of 1000 give 2.
    // The item was never activated and counts all the same.
    server.ProtTimerTick(1000);
    server.ProtTimerTick(1000);
    EXPECT_EQ(plc.counterItem->value.integer, 2);
}

TEST_F(ServerTest, ARebuildRebindsTopicsByNameWithTheirItems) {
    AddConnection("PLC1");
    fw::HLogDev h = server.ProtAllocateLogicalDevice("PLC1", 1);
    std::uint16_t type = 0;
    fw::HProt item = server.ProtCreatePoint(h, 10, "DB10DW4", type);
    fw::HProt idle = server.ProtCreatePoint(h, 11, "MW0", type);
    fw::HProt status = server.ProtCreatePoint(h, 12, "Status", type);
    server.ProtActivatePoint(h, item);
    server.ProtActivatePoint(h, status);

    // The order is fixed: topics are detached before their records are freed, so none keeps a
    // pointer to a dead record, and the new record must be in the list before RebindTopics looks
    // for its name.
    server.UnbindTopics();
    StopConnectionThreads(ctx); // frees the old records
    ConnRecord& fresh = AddConnection("PLC1");
    server.RebindTopics();

    ASSERT_EQ(fresh.topics.size(), 1u);
    EXPECT_TRUE(fresh.flags.load() & ConnTopicOpen);
    // Just DB10DW4: "MW0" was never activated, and "Status" is kept outside this list.
    EXPECT_EQ(fresh.activeItems.size(), 1u);
    // The data block and the flags get a block each; "Status" needs none. The idle MW0 has its
    // block back as well, with a count of 0.
    EXPECT_EQ(fresh.zugriffe.size(), 2u);
    // The framework still holds the handles from before the rebuild, so they must lead to the same
    // items now.
    S5Item* s5 = server.Item(h, item);
    ASSERT_NE(s5, nullptr);
    ASSERT_NE(s5->zugr, nullptr);
    EXPECT_EQ(s5->zugr->m_nLinkedItems, 1);
    EXPECT_FALSE(s5->zugr->buffer.empty());
    EXPECT_EQ(server.Item(h, idle)->zugr->m_nLinkedItems, 0);
    ASSERT_NE(fresh.statusItem, nullptr);
    // 12 is the number the framework gave when it created the point; it survives together with the
    // active state.
    EXPECT_EQ(fresh.statusItem->hDb, 12u);
    EXPECT_TRUE(fresh.statusItem->flags.load() & ItemActive);
    EXPECT_EQ(server.ProtNewValueForDevice(h, item, 3), 1);
}

TEST(ValueConversion, EachTypeCrossesOnceAndStringsAreCopied) {
    fw::StringValues strings;
    auto number = [](std::int32_t i, float r) {
        PointValue v;
        v.integer = i;
        v.real = r;
        return v;
    };
    // The raw value is a bit pattern, not a converted number: -2 becomes 0xFFFFFFFE and 1.5 keeps
    // its float bits, 0x3FC00000. The discrete 0x101 comes out as 1, so its upper bits do not
    // cross.
    struct Case {
        PointType type;
        PointValue value;
        std::uint32_t raw;
    } cases[] = {{PtDiscrete, number(0x101, 0), 0x01},
                 {PtInteger, number(-2, 0), 0xFFFFFFFEu},
                 {PtReal, number(0, 1.5f), std::bit_cast<std::uint32_t>(1.5f)}};
    for (const auto& c : cases) {
        EXPECT_EQ(ToFrameworkValue(strings, c.type, c.value), c.raw) << c.type;
        PointValue back = FromFrameworkValue(strings, c.type, c.raw);
        // The way back starts from the raw value, so the discrete returns as 1, not 0x101. The
        // field that the type does not use stays 0.
        EXPECT_EQ(back.integer, c.type == PtReal ? 0 : static_cast<std::int32_t>(c.raw)) << c.type;
        EXPECT_EQ(back.real, c.type == PtReal ? 1.5f : 0.0f);
    }
    PointValue text;
    text.text = "Hallo";
    text.hasText = true;
    std::uint32_t h = ToFrameworkValue(strings, PtString, text);
    EXPECT_EQ(strings.StrValString(h), "Hallo");
    // A value without text gives handle 0 and stores no string, which the count further down
    // confirms.
    EXPECT_EQ(ToFrameworkValue(strings, PtString, {}), 0u);
    PointValue written = FromFrameworkValue(strings, PtString, h);
    EXPECT_TRUE(written.hasText);
    EXPECT_EQ(written.text, "Hallo");
    // One string from one conversion: reading it back neither freed the handle nor made a second.
    EXPECT_EQ(strings.count(), 1u); // the handle stays the framework's
    // An unknown handle gives a value without text.
    EXPECT_FALSE(FromFrameworkValue(strings, PtString, 12345).hasText);
}

} // namespace

namespace {

// The framework started on the server object, with the dialog library beside it.
TEST(ServerOnTheFramework, InitChecksTheDialogLibraryArmsTimersAndExtendsTheRegistryKey) {
    platform::fs::TempDir folder;
    std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / "DURED32A.so",
                               folder.path() / "DURED32A.so");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the library can read it.
    std::ofstream(folder.path() / "DURED32A.ini") << "[DURED32A]\nDriverNameExtension=_Linie2\n";
    platform::clock::FakeClock clock{5000, std::chrono::system_clock::from_time_t(1700000000)};
    platform::msgloop::MessageLoop loop{clock};
    ConnContext ctx;
    RingLog log;
    ASSERT_TRUE(log.RingLogOpen(folder.path() / "dravolog.log"));
    log.setTraceMask(TraceCalls);
    BriskoServer server(ctx, log, folder.path());
    fw::Framework framework(server, clock, folder.path());
    framework.Log().SetSink([](std::string_view) {});
    // The two refer to each other. The framework takes the server when it is constructed, so the
    // way back can be set only now, and it is set before StartFramework calls into the server.
    server.SetFramework(&framework);
    ASSERT_EQ(framework.StartFramework(), 1);
    EXPECT_EQ(framework.DriverName(), "Brisko");
    // The extension from DURED32A.ini is appended to the key alone: "Brisko" and "_Linie2" give
    // "Brisko_Linie2", while the driver name above stays "Brisko".
    EXPECT_EQ(framework.RegistryKey(), "Software\\Dazovuride\\Brisko_Linie2");
    EXPECT_EQ(framework.TimerPeriod(fw::kProtocolTimer), 1000u);
    EXPECT_EQ(framework.TimerPeriod(fw::kRequestTimer), 10000u);
    EXPECT_EQ(server.ProtDataTimeout(), 30000u);
    EXPECT_EQ(server.ProtExecute(1, "[Reset]"), 0);
    framework.StopFramework();
    // Stopping comes first so that ProtClose is logged, then the log is closed before the file is
    // read.
    log.RingLogClose();
    std::ifstream in(folder.path() / "dravolog.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ProtInit"), std::string::npos);
    EXPECT_NE(text.str().find("DZVerifyComDlgRev ok"), std::string::npos);
    EXPECT_NE(text.str().find("ProtClose"), std::string::npos);
}

TEST(DialogLibrary, ChecksItsRevisionAndReportsTheExtensionCut) {
    platform::fs::TempDir folder;
    std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / "DURED32A.so",
                               folder.path() / "DURED32A.so");
    std::ofstream(folder.path() / "DURED32A.ini")
        << "[DURED32A]\nDriverNameExtension=" << std::string(90, 'x') << "\n";
    // The library is asked for by its .DLL name although the file in the folder ends in .so.
    auto lib = platform::dynlib::Library::load(folder.path(), "DURED32A.DLL");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // Both function pointers belong to `lib` and may be called while it is loaded.
    auto verify = lib.bind<int (*)(const char*, int)>("DZVerifyComDlgRev");
    auto extension = lib.bind<int (*)(char*, int)>("DZGetDriverNameExtension");
    ASSERT_TRUE(verify && extension);
    // Revision 3 is accepted and 4 refused; an empty driver name is refused even with the right
    // revision.
    EXPECT_EQ(verify("Brisko", 3), 1);
    EXPECT_EQ(verify("Brisko", 4), 0);
    EXPECT_EQ(verify("", 3), 0);
    char buffer[100];
    // The file holds 90 characters and the buffer has room for 99, so the 80 is the library's own
    // limit.
    EXPECT_EQ(extension(buffer, sizeof buffer), 80); // at most 80 characters
    // Here the buffer is the limit: 5 bytes hold 4 characters and the closing zero. The result is
    // the number of characters copied, not the length in the file.
    EXPECT_EQ(extension(buffer, 5), 4);
    EXPECT_STREQ(buffer, "xxxx");
}

} // namespace
