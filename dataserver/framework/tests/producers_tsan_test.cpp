// Many worker threads report values while the main thread runs its loop; built with ThreadSanitizer, so
// any access to the point database off the main thread, or an unguarded shared structure, fails it.
#include "dataserver/framework/Framework.h"

#include "FakeServer.h"
#include "platform/service/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace dataserver::framework;
using namespace dataserver::framework::testing;
namespace msgloop = platform::msgloop;

namespace {

TEST(FrameworkThreads, ManyProducersAndTheMainLoopShareOnlyTheQueue) {
    constexpr int kThreads = 16, kEach = 2000;
    platform::fs::TempDir dir;
    platform::service::ScopedRecordingSink reports; // start-up errors
    platform::clock::FakeClock clock(1000);
    msgloop::MessageLoop loop(clock);
    FakeServer server;
    FakeTransport transport;
    FakeDdeSide dde;
    for (int i = 0; i < kThreads; ++i)
        server.itemTypes["P" + std::to_string(i)] = i % 2 ? PT_STRING : PT_INTEGER;
    auto fw = std::make_unique<Framework>(server, clock, dir.path(), &transport);
    server.fw = fw.get();
    dde.fw = fw.get();
    fw->SetDdeSide(&dde);
    fw->Log().SetSink([](std::string_view) {});
    ASSERT_EQ(fw->StartFramework(), 1);

    IdLogDev t = fw->OpenTopic("Conn1");
    std::vector<HDb> points;
    HComm head = 0;
    for (int i = 0; i < kThreads; ++i) {
        HComm c = fw->CommCreate(t, "P" + std::to_string(i), kCommDde, 1, head, false);
        fw->CommLinkToPoint(t, c);
        fw->CommActivate(t, c);
        points.push_back(fw->Client(c)->point);
    }

    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i)
        workers.emplace_back([&, i] {
            for (int v = 1; v <= kEach; ++v) {
                std::uint32_t value = static_cast<std::uint32_t>(v);
                if (i % 2) value = fw->Strings().StrValSetString(0, std::to_string(v));
                fw->DbNewValueFromDevice(t, points[i], value, kQualityGood);
                if (v % 500 == 0) fw->SetRequestTimer(10000 + static_cast<std::uint32_t>(v)); // any thread
            }
            --running;
        });
    while (running > 0) {
        clock.advance(1000);
        loop.pump();
    }
    for (auto& w : workers)
        w.join();
    clock.advance(1000);
    loop.pump();

    ASSERT_EQ(dde.changes.size(), std::size_t(kThreads * kEach));
    // Each point heard every one of its values, in the order its worker reported them.
    std::map<HDb, std::uint32_t> heard;
    for (auto& c : dde.changes) {
        auto index = std::find(points.begin(), points.end(), c.hDb) - points.begin();
        ++heard[c.hDb];
        if (index % 2 == 0) {
            EXPECT_EQ(c.value, heard[c.hDb]);
        }
    }
    for (int i = 1; i < kThreads; i += 2)
        EXPECT_EQ(fw->Strings().StrValString(fw->Point(points[i])->ptVal), std::to_string(kEach));
    fw.reset();
}

} // namespace
