// Updates per second to one Dazolink client. Each round changes 1,000 scanning items: the server half
// collects 1,000 value records (slUpdExceptData) and sends them as one batch; the client half counts the
// updates it is given. The bare loop sends the same encoded frames over a plain TCP socket to a reader
// that decodes them with the library's own decoder, so the difference is the library's share.
#include "outside/dzsl/Wire.h"
#include "outside/dzsl/include/dzsl.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/net/tcp.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Item ids run from 1 to this number. Both halves of the bench send one value per item in a round,
// so the updates to expect are rounds times this.
constexpr std::uint32_t kItems = 1000;
// Atomic because main spins on both of these without calling the library, so the callback that
// sets them runs on another thread.
std::atomic<std::uint64_t> gUpdates{0};
std::atomic<SL_HIOT> gServerLink{0};

// One callback serves both ends of the link, since main passes it to slOpenServer and slConnLink
// alike. The connect event hands over the handle that main sends on. An update event with a null
// data pointer adds nothing, so the count is of values only.
void OnEvent(SL_HIOT hiot, std::uint16_t code, void*, const void* data) {
    if (code == SL_EVT_UPD_EXCEPT_DATA && data) ++gUpdates;
    if (code == SL_EVT_CONN_LINK) gServerLink = hiot;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    platform::fs::TempDir dir;
    // Listening on port 0 makes the system pick a free port. The probe is closed again before the
    // library starts, because the library has to listen on that same port itself.
    platform::net::TcpListener probe;
    probe.listen({0x7F000001, 0});
    std::uint16_t port = probe.port();
    probe.close();
    // The library runs from a private directory so that it finds the DZSL.ini written next to it.
    // The file is copied as DZSL.so but loaded as DZSL.DLL, so the load counts on the loader to
    // map the name.
    std::filesystem::copy_file(std::filesystem::path(SUITE_DIR_FOR_BENCH) / "DZSL.so",
                               dir.path() / "DZSL.so");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // library is loaded.
    std::ofstream(dir.path() / "DZSL.ini") << "[Bench]\nPort=" << port << "\n";
    auto lib = platform::dynlib::Library::load(dir.path(), "DZSL.DLL");
    if (!lib.loaded()) {
        std::fprintf(stderr, "DZSL.so: %s\n", lib.error().c_str());
        return 1;
    }
// Declares a local pointer with the function's own name, so the calls below read like direct calls
// but go to the loaded library. The `::` is needed: the local name is already in scope in its own
// initializer and would hide the declaration from the header.
#define BIND(name) auto name = lib.bind<decltype(&::name)>(#name);
    BIND(slInit)
    BIND(slTerm)
    BIND(slOpenServer)
    BIND(slConnLink)
    BIND(slConnLinkResp)
    BIND(slUpdExceptData)
#undef BIND
    std::u16string app = u"Bench";
    // Points into `app`, which must therefore stay alive and unchanged while the name is in use.
    auto name = reinterpret_cast<const std::uint16_t*>(app.c_str());
    SL_HSERVER server = 0;
    SL_HIOT client = 0;
    std::vector<std::uint8_t> info(SL_LINKINFO_SIZE, 0);
    info[SL_LI_MAJOR] = 1;
    // The server is opened first, so that the link request has a server of that name to reach. The
    // first call that fails stops the chain.
    if (slInit(0, 14) != SL_OK || slOpenServer(name, OnEvent, 0, &server) != SL_OK ||
        slConnLink(nullptr, name, info.data(), OnEvent, nullptr, &client) != SL_OK) {
        std::fprintf(stderr, "no link\n");
        return 1;
    }
    // The server half learns of the link through OnEvent, which may come after slConnLink has
    // returned; without its handle there is nothing to answer or send on.
    while (!gServerLink)
        std::this_thread::yield();
    SL_LINK_ANSWER yes{1, {1, 3, 0, 0, 0, 0}};
    slConnLinkResp(gServerLink, &yes);

    // Through the library.
    std::uint64_t rounds = 0, busy = 0;
    auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < seconds) {
        for (std::uint32_t i = 0; i < kItems; ++i) {
            // The value is the round plus the index, so each item differs from its previous round:
            // item 3 (i = 2) carries 2, then 3, then 4.
            SL_VALUE v{i + 1, 133000000000000000ull + rounds, 192, SL_TYPE_INTEGER, {}};
            v.value.u = static_cast<std::uint32_t>(rounds + i);
            slUpdExceptData(gServerLink, &v);
        }
        // A null record asks for the collected batch to be sent. Any result but SL_OK means trying
        // again, so no round is started before the last one was taken.
        while (slUpdExceptData(gServerLink, nullptr) != SL_OK) {
            ++busy;
            std::this_thread::yield();
        }
        ++rounds;
    }
    std::uint64_t expected = rounds * kItems;
    // The clock runs on until the client has counted the last update, so values still on their way
    // count with the time they need. The 30 s limit ends the wait if some never arrive, and the
    // rate then rests on those that did.
    while (gUpdates < expected && Seconds(start) < seconds + 30)
        std::this_thread::yield();
    double libraryTime = Seconds(start);
    double libraryRate = static_cast<double>(gUpdates) / libraryTime;
    slTerm();

    // The bare loop: the same frames over a plain socket, decoded by the reader.
    platform::net::TcpListener listener;
    listener.listen({0x7F000001, 0});
    std::atomic<std::uint64_t> bareUpdates{0};
    std::thread reader([&] {
        auto s = listener.accept(5000);
        if (!s) return;
        dzsl::wire::StreamDecoder dec;
        std::vector<std::uint8_t> buf(65536);
        std::size_t got = 0;
        while (s->recvSome(buf, 2000, got) == 0) {
            dec.Append(std::span(buf.data(), got));
            dzsl::wire::Frame f;
            // One read can end in the middle of a frame or hold several, so the bytes are appended
            // to the decoder and frames taken until it has no whole one left.
            while (dec.Next(f) == dzsl::wire::StreamDecoder::Status::Frame)
                bareUpdates += f.entries.size();
        }
    });
    platform::net::TcpSocket out;
    out.connect({0x7F000001, listener.port()}, 5000);
    std::uint64_t bareRounds = 0;
    start = std::chrono::steady_clock::now();
    while (Seconds(start) < seconds) {
        // The frame is built and encoded anew in every round, inside the measured time, as the
        // library's records are filled in its loop.
        dzsl::wire::Frame f;
        f.type = dzsl::wire::Type::UpdExceptData;
        f.entries.resize(kItems);
        for (std::uint32_t i = 0; i < kItems; ++i) {
            auto& v = f.entries[i].value;
            v = {i + 1,           133000000000000000ull + bareRounds,         192,
                 SL_TYPE_INTEGER, static_cast<std::uint32_t>(bareRounds + i), {}};
        }
        out.sendAll(dzsl::wire::Encode(f), 5000);
        ++bareRounds;
    }
    // The same wait for the last updates as above, so that the two rates compare.
    while (bareUpdates < bareRounds * kItems && Seconds(start) < seconds + 30)
        std::this_thread::yield();
    double bareTime = Seconds(start);
    // Closing the socket ends the reader's receive loop; the join has to come after it.
    out.close();
    reader.join();
    double bareRate = static_cast<double>(bareUpdates) / bareTime;

    std::printf("items %u, %.1f s each\n", kItems, seconds);
    std::printf(
        "DZSL.so:  %llu updates in %.2f s = %.0f updates/s (%llu rounds, %llu flushes refused busy)\n",
        static_cast<unsigned long long>(gUpdates.load()), libraryTime, libraryRate,
        static_cast<unsigned long long>(rounds), static_cast<unsigned long long>(busy));
    std::printf("bare TCP: %llu updates in %.2f s = %.0f updates/s\n",
                static_cast<unsigned long long>(bareUpdates.load()), bareTime, bareRate);
    // A ratio of 1 means that the library costs nothing over the plain socket, and 0.5 that it
    // halves the rate.
    std::printf("library / bare: %.2f\n", libraryRate / bareRate);
    return 0;
}
