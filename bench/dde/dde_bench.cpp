// Advise data messages per second to one client: the framework serves 1,000 items that change all the
// time, a client thread advises all of them (plain: one advise each, every data message acknowledged;
// blocked: one advise record, every block and item acknowledged) and counts the values it gets. Beside
// it, bare SOCK_SEQPACKET round trips of the same frame sizes show what the socket alone costs.
#include "dataserver/framework/Framework.h"
#include "dataserver/framework/UDDDE.h"
#include "platform/dde/client.h"
#include "platform/dde/socket.h"
#include "platform/fs/fs.h"
#include "platform/ipc/ipc.h"
#include "protocol/ddeformat/DdeFormats.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

using namespace dataserver::framework;
namespace msg = platform::msgloop;
namespace dde = platform::dde;
namespace blk = ddeformat::blocked;
using Clock = std::chrono::steady_clock;

namespace {

// A server of integer items I0, I1, ... that takes every write.
class BenchServer : public ProtCallbacks {
public:
    Framework* fw = nullptr;
    // Keeps one place free in a buffer of `size` characters: with a size of 4 the name becomes
    // "Ben".
    std::string ProtDriverName(std::size_t size) override { return std::string("Bench").substr(0, size - 1); }
    int ProtInit() override { return 1; }
    std::uint32_t ProtDataTimeout() override { return 30000; }
    void ProtTimerTick(std::uint32_t) override {}
    msg::LResult ProtWindowHook(msg::Hwnd, std::uint32_t, msg::WParam, msg::LParam) override { return 0; }
    HLogDev ProtAllocateLogicalDevice(const std::string&, IdLogDev) override { return 1; }
    int ProtFreeLogicalDevice(HLogDev) override { return 1; }
    // Takes a name of at least two characters that starts with I, without looking at the rest:
    // "I0" gets a handle, while "I" and "X1" get 0. Every accepted call hands out a new handle.
    HProt ProtCreatePoint(HLogDev, HDb, const std::string& item, std::uint16_t& type) override {
        type = PT_INTEGER;
        return item.size() > 1 && item[0] == 'I' ? ++next_ : 0;
    }
    int ProtActivatePoint(HLogDev, HProt) override { return 1; }
    int ProtNewValueForDevice(HLogDev, HProt, std::uint32_t) override { return 1; }
    int ProtDeactivatePoint(HLogDev, HProt) override { return 1; }
    int ProtDeletePoint(HLogDev, HProt) override { return 1; }
    int ProtExecute(HLogDev, const std::string&) override { return 1; }
    void ProtClose() override {}

private:
    // The last handle given. It is raised before use, so the first point gets 1 and 0 stays free
    // for a refusal.
    HProt next_ = 0;
};

// Left at zero when a run could not start or its advises did not arrive; main then skips the bare
// round trips for that size.
struct Result {
    double valuesPerSecond = 0;
    std::size_t frameBytes = 0; // the size of one data frame (plain) or of an average block (blocked)
};

// Runs one server and one client in this process. The framework and its message loop stay on the
// calling thread, the client has a thread of its own, and the two share only the atomics below
// besides the socket.
Result RunServer(int items, double seconds, bool blocked) {
    // The order of these declarations matters: locals are destroyed in reverse, so the server, the
    // directory and the transport outlive the framework that was given them.
    BenchServer server;
    platform::fs::TempDir dir("dde-bench");
    msg::MessageLoop loop;
    dde::SocketTransport transport;
    Framework fw(server, platform::clock::systemClock(), dir.path(), &transport);
    DdeServer side(fw, transport);
    server.fw = &fw;
    fw.SetDdeSide(&side);
    // Drops the log lines, so that writing them does not enter the measurement.
    fw.Log().SetSink([](std::string_view) {});
    // The framework has to start before the transport serves, because Serve is given its main
    // window.
    if (!fw.StartFramework() || !transport.Serve("Bench", fw.MainWindow())) return {};

    std::atomic<bool> ready{false}, stop{false};
    std::atomic<long> values{0}, frameBytes{0}, frames{0};
    std::thread client([&] {
        dde::Client c;
        if (!c.Connect("Bench", "PLC", 5000)) return;
        // The memory block and the format name are left empty for messages that carry neither,
        // such as the acknowledgements and the terminate.
        auto post = [&](std::uint16_t m, const std::string& item, std::uint16_t word,
                        ddeformat::Bytes mem = {}, std::string format = {}) {
            dde::Frame f;
            f.message = m;
            f.name1 = item;
            f.word = word;
            f.memory = std::move(mem);
            f.name2 = std::move(format);
            return c.Post(std::move(f));
        };
        // Filled from the new-item records and read when a value is acknowledged.
        std::map<std::uint32_t, std::uint32_t> handles; // client id -> server handle
        if (blocked) {
            // In blocked mode a single advise on the item __blockDDE__ comes first; the advises of
            // the real items then travel as records of one poked block. Client ids start at 1, so
            // I0 has id 1.
            post(msg::WM_DDE_ADVISE, "__blockDDE__", 0, ddeformat::MakeDdeBlock(0x8000, 0xC000, {}),
                 ddeformat::kBlockedFormatName);
            blk::BlockBuilder b(0x2000, 0xC000, 65000);
            for (int i = 0; i < items; ++i)
                b.Append(blk::kAdvise,
                         blk::AdviseNewBytes(static_cast<std::uint32_t>(i + 1), "I" + std::to_string(i)));
            post(msg::WM_DDE_POKE, "__blockDDE__", 0, b.Finish(), ddeformat::kBlockedFormatName);
        } else {
            for (int i = 0; i < items; ++i)
                post(msg::WM_DDE_ADVISE, "I" + std::to_string(i), 0, ddeformat::MakeDdeBlock(0x8000, 1, {}));
        }
        // Says only that the advises were posted. The calling thread checks for itself that they
        // have arrived.
        ready = true;
        while (!stop) {
            // The 100 ms limit brings the loop back to look at `stop` even when no frame comes.
            auto f = c.Receive(100);
            if (!f) continue;
            if (f->message != msg::WM_DDE_DATA) continue;
            frames++;
            // The frame is encoded again just to learn its size, so this work is part of the
            // client's load in both modes.
            frameBytes += static_cast<long>(dde::EncodeFrame(*f).size());
            if (!blocked) {
                values++;
                post(msg::WM_DDE_ACK, f->name1, 0x8000);
                continue;
            }
            auto walk = blk::WalkBlock(f->memory);
            blk::BlockBuilder acks(0x2000, 0xC000, 65000);
            bool any = false;
            for (auto& r : walk.records)
                for (auto& e : r.entries) {
                    // A new-item record pairs the client's id with the server's handle. Data
                    // entries name the item by the client's id, while an acknowledgement must
                    // carry the server's handle, hence the lookup below.
                    if (r.code == blk::kNewItem) handles[e.clientId] = e.handle;
                    if (r.code == blk::kData) {
                        values++;
                        acks.Append(blk::kAck, blk::HandleBytes(handles[e.value.handle]));
                        any = true;
                    }
                }
            // The block as a whole is acknowledged first, then its values together in one poked
            // block. A block without data records gets only the first of the two.
            post(msg::WM_DDE_ACK, f->name1, 0x8000);
            if (any) post(msg::WM_DDE_POKE, "__blockDDE__", 0, acks.Finish(), ddeformat::kBlockedFormatName);
        }
        post(msg::WM_DDE_TERMINATE, "", 0);
    });

    // The framework is served from this thread's loop, so waiting has to pump: the client's
    // connect and advises depend on it.
    while (!ready)
        loop.pump();
    // Until every advise has arrived (on a busy machine that takes a while: a fixed wait measured nothing
    // at all when the advises came later), then every item changes round after round.
    IdLogDev topic = 0;
    std::vector<HDb> points;
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < limit) {
        loop.pump();
        if (fw.Conversations().empty()) continue;
        topic = fw.Conversation(fw.Conversations().front())->topic;
        // The client posts its advises in order, so once the last item is known the earlier ones
        // are too: with 1,000 items this waits for I999.
        if (fw.DbFindPoint(topic, "I" + std::to_string(items - 1)) == 0) continue;
        for (int i = 0; i < items; ++i)
            points.push_back(fw.DbFindPoint(topic, "I" + std::to_string(i)));
        break;
    }
    // Still empty when the 60 s have passed. The client thread loops until `stop` is set, so that
    // must come before the join.
    if (points.empty()) {
        std::fprintf(stderr, "the client's advises did not arrive\n");
        stop = true;
        client.join();
        transport.Stop();
        return {};
    }
    // Frames that came during the set-up are dropped from the count here, just before the clock
    // starts.
    values = 0;
    frames = 0;
    frameBytes = 0;
    auto start = Clock::now();
    std::uint32_t round = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        ++round;
        for (HDb h : points) {
            // The round number is the value, so every item changes in every round.
            fw.DbNewValueFromDevice(topic, h, round, kQualityGood);
            // Pumps in the middle of a round as well, whenever the handle is a multiple of 64 (64
            // and 128 do, 65 does not), so that the client's acknowledgements are handled while
            // values are still being set.
            if ((h & 63) == 0) loop.pump();
        }
        loop.pump();
    }
    // Taken before the client is stopped. Values not yet received are not waited for, so the rate
    // covers what the client got while the items were changing.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Result r;
    r.valuesPerSecond = static_cast<double>(values.load()) / elapsed;
    r.frameBytes = frames ? static_cast<std::size_t>(frameBytes / frames) : 0;
    // The client sends its terminate on the way out, so it is joined before the transport stops.
    stop = true;
    client.join();
    transport.Stop();
    return r;
}

// Bare round trips of one frame size: a message there and the same back.
double RoundTrips(std::size_t size, double seconds) {
    platform::fs::TempDir dir("dde-bench-raw");
    platform::ipc::Listener l;
    // The listener must exist before the connect below. Both ends are opened on this one thread:
    // the connect is queued at the listener, and the loop then accepts until it holds an open
    // connection.
    if (!l.listen(dir.path() / "raw")) return 0;
    std::thread echo;
    auto client = platform::ipc::Connection::connect(dir.path() / "raw");
    platform::ipc::Connection server;
    while (!server.isOpen())
        server = l.accept();
    std::atomic<bool> stop{false};
    echo = std::thread([&] {
        // Somewhat larger than the frame, so that a whole message fits; only the bytes received
        // are sent back.
        std::vector<std::uint8_t> buf(size + 16);
        for (;;) {
            auto r = server.receive(buf);
            // The client's shutdown ends up here as a status other than Message, which is how the
            // thread finishes.
            if (r.status != platform::ipc::Connection::Status::Message) return;
            if (!server.send(std::span(buf.data(), r.size))) return;
        }
    });
    std::vector<std::uint8_t> frame(size, 0x5A), buf(size + 16);
    long trips = 0;
    auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        // Sends one message and waits for its echo before the next, so only one is under way at a
        // time and the figure is a true round trip.
        if (!client.send(frame)) break;
        if (client.receive(buf).status != platform::ipc::Connection::Status::Message) break;
        ++trips;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Without the shutdown the echo thread would stay in its receive and the join would not
    // return.
    client.shutdown();
    echo.join();
    return static_cast<double>(trips) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    int items = argc > 1 ? std::atoi(argv[1]) : 1000;
    double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    // A private runtime directory for this process, which keeps the run apart from the user's own.
    // It is set before RunServer starts threads, as changing the environment is not safe while
    // other threads read it.
    platform::fs::TempDir run("dde-bench-run");
    ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    // The runs follow one another because both serve the name "Bench"; each stops its transport
    // before it returns.
    auto plain = RunServer(items, seconds, false);
    auto blocked = RunServer(items, seconds, true);
    std::printf("%d changing items, %.1f s each\n", items, seconds);
    std::printf("plain advise:   %10.0f values/s (frame %zu bytes, one value each)\n", plain.valuesPerSecond,
                plain.frameBytes);
    std::printf("blocked advise: %10.0f values/s (frame %zu bytes on average)\n", blocked.valuesPerSecond,
                blocked.frameBytes);
    // Measures the bare socket with the frame size each run reported; a size of 0 means that the
    // run counted no frames.
    for (std::size_t size : {plain.frameBytes, blocked.frameBytes}) {
        if (!size) continue;
        std::printf("bare round trips of %zu bytes: %10.0f /s\n", size, RoundTrips(size, seconds));
    }
    return 0;
}
