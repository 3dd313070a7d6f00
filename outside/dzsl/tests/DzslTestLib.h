// For the Dazolink tests: a private copy of DZSL.so in a folder of its own (so that its DZSL.ini is the
// test's), bound by name from dzsl.h, and a recorder of the events that reach a callback.
#pragma once

#include "outside/dzsl/include/dzsl.h"
#include "platform/dynlib/dynlib.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dzsl::testing {

// Each byte becomes one UTF-16 unit with no UTF-8 decoding, so only ASCII input keeps its meaning.
inline std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}
// The pointer borrows the string's own buffer, terminating zero included: the string must stay
// alive and unchanged while the library reads it.
inline const std::uint16_t* P(const std::u16string& s) {
    return reinterpret_cast<const std::uint16_t*>(s.c_str());
}
// The reverse of U16, for comparing and printing: it keeps the low byte of each unit, so text
// outside Latin-1 is mangled. Null gives an empty string.
inline std::string Narrow(const std::uint16_t* t, std::size_t max = 400) {
    std::string s;
    // The order of the tests matters: null is ruled out first, and `i < max` comes before `t[i]`,
    // so a full array without a terminating zero is not read past `max` units.
    for (std::size_t i = 0; t && i < max && t[i]; ++i)
        s.push_back(static_cast<char>(t[i]));
    return s;
}

using platform::net::testing::ReservedPort;

// The list is expanded twice below, once to declare a pointer per function and once to bind it. A
// name added here must be declared in dzsl.h and exported by the library, or Load fails.
#define DZSL_API_LIST(X)                                                                                     \
    X(slInit)                                                                                                \
    X(slTerm)                                                                                                \
    X(slShutdown) X(slTerminateLink) X(slStartHeartbeat) X(slStopHeartbeat) X(slError) X(slMemInit)          \
        X(slMemClear) X(slMemFree) X(slGetSlsError) X(slChangeAppData) X(slGetDiags)                         \
            X(slConvertFiletimeToString) X(slOpenServer) X(slCloseServer) X(slConnLinkResp)                  \
                X(slConfigIoResp) X(slDeconfigIoResp) X(slStartScanResp) X(slStopScanResp) X(slVerifyIoResp) \
                    X(slUpdExceptData) X(slReadDataResp) X(slWriteDataResp) X(slBuildIdResp)                 \
                        X(slBuildVerifyIoResp) X(slBuildWriteDataResp) X(slConnLink) X(slConnLinkRetry)      \
                            X(slConnLinkFail) X(slDisconnLink) X(slConfigIo) X(slDeconfigIo) X(slStartScan)  \
                                X(slStopScan) X(slVerifyIo) X(slReadData) X(slWriteData) X(slSyncTime)       \
                                    X(slBuildConfigIo) X(slBuildIds) X(slBuildVerifyIo) X(slBuildWriteData)

// The function pointers are null until Load has bound them, and they point into the library that
// `lib` holds. A fixture's TearDown can therefore test a pointer to see whether loading got that
// far.
struct DzslLib {
// `decltype` takes the signature from the header without calling or linking the function; the
// leading `::` names the global function, not the member of the same name being declared.
#define DZSL_MEMBER(name) decltype(&::name) name = nullptr;
    DZSL_API_LIST(DZSL_MEMBER)
#undef DZSL_MEMBER
    platform::dynlib::Library lib;
    std::filesystem::path folder;

    // Copies DZSL.so into `folder` with the given DZSL.ini text and binds it.
    void Load(const std::filesystem::path& dir, const std::string& ini) {
        folder = dir;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / "DZSL.so", folder / "DZSL.so",
                                   std::filesystem::copy_options::overwrite_existing);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the ini before the library is loaded.
        std::ofstream(folder / "DZSL.ini") << ini;
        lib = platform::dynlib::Library::load(folder, "DZSL.DLL");
        // A failed ASSERT returns from Load only, not from the test, so callers wrap Load in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(lib.loaded()) << lib.error();
// Binding stops at the first missing name, leaving the pointers after it null.
#define DZSL_BIND(name)                                                                                      \
    name = lib.bind<decltype(&::name)>(#name);                                                               \
    ASSERT_NE(name, nullptr) << #name;
        DZSL_API_LIST(DZSL_BIND)
#undef DZSL_BIND
    }
};

// One event as it reached the callback, its data copied.
struct Got {
    SL_HIOT hiot = 0;
    std::uint16_t code = 0;
    void* appData = nullptr;
    // Tells an event that came with null data from one whose data was all zeros.
    bool hasData = false;
    // Which of these are filled depends on the event, and the rest stay 0. Error events put their
    // code in `id` and their subcode in `status`.
    std::uint32_t id = 0, success = 0, status = 0, count = 0;
    std::uint16_t type = 0, quality = 0;
    std::uint32_t value = 0;
    std::string text;
    std::vector<std::uint8_t> linkInfo;
    // The thread on which the library made the callback.
    std::thread::id thread;
};

// Library threads append events while the test thread waits on them or takes copies. The callback
// is static, so it finds its recorder through one process-wide pointer; that pointer is read
// without a lock, so a recorder must be in place before events start and outlast them.
class Recorder {
public:
    static Recorder*& Current() {
        static Recorder* r = nullptr;
        return r;
    }
    Recorder() { Current() = this; }
    // Clears the pointer whichever recorder it names, so two recorders must not overlap. Later
    // events are dropped by Callback.
    ~Recorder() { Current() = nullptr; }

    static void Callback(SL_HIOT hiot, std::uint16_t code, void* appData, const void* data) {
        if (auto* r = Current()) r->Add(hiot, code, appData, data);
    }

    // Decodes by event code into a Got that holds copies, so a test can look at it after the
    // callback has returned; `appData` alone stays a bare pointer.
    void Add(SL_HIOT hiot, std::uint16_t code, void* appData, const void* data) {
        Got g;
        g.hiot = hiot;
        g.code = code;
        g.appData = appData;
        g.hasData = data != nullptr;
        g.thread = std::this_thread::get_id();
        if (data) switch (code) {
            case SL_EVT_CONN_LINK: {
                auto* b = static_cast<const std::uint8_t*>(data);
                g.linkInfo.assign(b, b + SL_LINKINFO_SIZE);
                break;
            }
            case SL_EVT_CONFIG_IO:
            case SL_EVT_CONFIG_IO_SCAN: {
                auto* c = static_cast<const SL_CONFIG_ITEM*>(data);
                g.id = c->id;
                g.text = Narrow(c->address, SL_MAX_TEXT + 1);
                break;
            }
            case SL_EVT_DECONFIG_IO:
            case SL_EVT_START_SCAN:
            case SL_EVT_STOP_SCAN:
            case SL_EVT_READ_DATA:
            case SL_EVT_START_SCAN_RESP:
            case SL_EVT_STOP_SCAN_RESP:
                g.id = *static_cast<const std::uint32_t*>(data);
                break;
            case SL_EVT_VERIFY_IO:
                g.text = Narrow(static_cast<const std::uint16_t*>(data));
                break;
            case SL_EVT_WRITE_DATA:
            case SL_EVT_READ_DATA_RESP:
            case SL_EVT_UPD_EXCEPT_DATA: {
                auto* v = static_cast<const SL_VALUE*>(data);
                g.id = v->id;
                g.type = v->type;
                g.quality = v->quality;
                // The value is a union, so `type` decides which member may be read.
                if (v->type == SL_TYPE_STRING)
                    g.text = Narrow(v->value.str);
                else
                    g.value = v->value.u;
                break;
            }
            case SL_EVT_START_SCAN_BLOCK:
            case SL_EVT_STOP_SCAN_BLOCK: {
                auto* b = static_cast<const SL_ID_BLOCK*>(data);
                g.count = b->count;
                // An empty block has no first id to read and gives 0. Only the first id is kept:
                // ids 7, 8, 9 give count 3 and id 7.
                g.id = b->count ? b->ids[0] : 0;
                break;
            }
            case SL_EVT_CONN_LINK_RESP: {
                auto* a = static_cast<const SL_LINK_ANSWER*>(data);
                g.success = a->accept;
                // The first word is the low half: words 2 and 1 give 0x00010002, or 65538.
                g.value = a->words[0] | (a->words[1] << 16);
                break;
            }
            case SL_EVT_CONFIG_IO_RESP:
            case SL_EVT_DECONFIG_IO_RESP: {
                auto* r = static_cast<const SL_ID_RESULT*>(data);
                g.id = r->id;
                g.success = r->success;
                break;
            }
            case SL_EVT_VERIFY_IO_RESP: {
                auto* r = static_cast<const SL_VERIFY_RESULT*>(data);
                g.success = r->success;
                g.type = r->type;
                break;
            }
            case SL_EVT_WRITE_DATA_RESP: {
                auto* r = static_cast<const SL_WRITE_RESULT*>(data);
                g.id = r->id;
                g.success = r->success;
                g.status = r->status;
                break;
            }
            case SL_EVT_ERROR:
            case SL_EVT_SLS_READ_ERROR:
            case SL_EVT_SLS_WRITE_ERROR: {
                auto* e = static_cast<const SL_ERROR_INFO*>(data);
                // A negative code keeps its 32-bit pattern, so -1 is stored as 4294967295.
                g.id = static_cast<std::uint32_t>(e->code);
                g.status = static_cast<std::uint32_t>(e->subcode);
                g.text = Narrow(e->text, 200);
                break;
            }
            // Other events, such as SL_EVT_CLOSE, are still recorded, just without their contents.
            default:
                break;
            }
        // Decoding is done by now, so the lock covers only the append and the wake-up.
        std::lock_guard lock(mutex_);
        got_.push_back(g);
        changed_.notify_all();
    }

    // Waits (at most a generous bound, for a loaded machine) until `pred` holds for the events so far.
    bool WaitFor(const std::function<bool(const std::vector<Got>&)>& pred, int ms = 10000) {
        std::unique_lock lock(mutex_);
        // The predicate runs first before any waiting, so events already recorded count, then
        // again after each wake-up and at the timeout. It runs with the mutex held and must not
        // call Wait, Of or Count, which would lock it again.
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(got_); });
    }
    // Waits for an event of `code` (the n-th, from 1) and returns it.
    Got Wait(std::uint16_t code, int n = 1) {
        Got out;
        bool ok = WaitFor([&](const std::vector<Got>& all) {
            // Counting restarts on each call from the first event ever recorded, not from the last
            // Wait. With codes A, B, A, asking for the second A returns the third event.
            int seen = 0;
            for (const auto& g : all)
                if (g.code == code && ++seen == n) {
                    out = g;
                    return true;
                }
            return false;
        });
        // A timeout fails the test but does not stop it: the caller gets a default Got, whose code
        // is 0.
        EXPECT_TRUE(ok) << "no event 0x" << std::hex << code;
        return out;
    }
    // Returns a copy in arrival order, so the caller can walk it while more events come in.
    std::vector<Got> Of(std::uint16_t code) {
        std::lock_guard lock(mutex_);
        std::vector<Got> out;
        for (const auto& g : got_)
            if (g.code == code) out.push_back(g);
        return out;
    }
    // Does not wait: 0 means none has arrived so far.
    std::size_t Count(std::uint16_t code) { return Of(code).size(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by `mutex_` and never cleared, so positions and counts cover the recorder's whole
    // life.
    std::vector<Got> got_;
};

// A link info with topic, versions and the four client names set.
inline std::vector<std::uint8_t> LinkInfo(const std::string& app, const std::string& topic,
                                          std::uint8_t major = 1, const std::string& node = "host1",
                                          const std::string& program = "probe") {
    // The zero fill supplies both the high byte of every character and the terminators that `put`
    // does not write.
    std::vector<std::uint8_t> b(SL_LINKINFO_SIZE, 0);
    // Writes ASCII as little-endian UTF-16: "Srv" becomes 53 00 72 00 76 00. Nothing checks the
    // length, so the text and its terminator must fit the field at `off`.
    auto put = [&](std::size_t off, const std::string& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            b[off + 2 * i] = static_cast<std::uint8_t>(s[i]);
    };
    put(SL_LI_APPLICATION, app);
    put(SL_LI_TOPIC, topic);
    b[SL_LI_MAJOR] = major;
    b[SL_LI_MINOR] = 0;
    b[SL_LI_LINKTYPE] = 1;
    put(SL_LI_CLIENT_NODE, node);
    put(SL_LI_CLIENT_NAME, program);
    put(SL_LI_CLIENT_USER, "user");
    put(SL_LI_CLIENT_INFO, "test");
    return b;
}

} // namespace dzsl::testing
