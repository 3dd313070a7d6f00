// dzslprobe: a Dazolink client on the command line. It links to a topic of a Dazolink server and runs
// its commands in order, one line per answer:
//   dzslprobe [--node HOST] [--app NAME] --topic NAME [--timeout MS] [--block] [--no-heartbeat]
//             [--stall MS] COMMAND...
//   configure ID TOPIC!ITEM | verify TOPIC!ITEM | scan ID[,ID...] | read ID | write ID VALUE | wait ID VALUE
// `scan` starts the scan of its ids in one batch (with --block as one block); `wait` waits for an update
// of the id whose value reads VALUE. --no-heartbeat stops the link's heartbeats;
// --stall MS holds the link's reading for MS milliseconds at the first update batch, as a slow client
// does.
// Exit 0 when every command succeeded, 1 on a refusal or time-out, 2 when no link was made.
// The Dazolink library DZSL.so is loaded from the probe's own folder, else from suite/ beside it.
#include "outside/dzsl/include/dzsl.h"
#include "platform/dynlib/dynlib.h"
#include "platform/process/cmdline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// clang-format off
#define PROBE_API(X) X(slInit) X(slTerm) X(slConnLink) X(slDisconnLink) X(slStopHeartbeat) X(slMemInit) \
    X(slMemClear) X(slBuildConfigIo) X(slBuildIds) X(slBuildVerifyIo) X(slBuildWriteData) X(slConfigIo) \
    X(slStartScan) X(slVerifyIo) X(slReadData) X(slWriteData) X(slGetSlsError)
// clang-format on

struct Api {
// Takes each member's type from the declaration in dzsl.h, so a function added to PROBE_API gets
// both its pointer here and its lookup in main().
#define PROBE_MEMBER(name) decltype(&::name) name = nullptr;
    PROBE_API(PROBE_MEMBER)
#undef PROBE_MEMBER
};

// One event in a form main() can keep: OnEvent() copies the fields it needs, so nothing here
// points into the library's data. Fields that an event does not carry stay 0.
struct Answer {
    std::uint16_t code = 0;
    bool end = false; // the null event that ends a batch
    std::uint32_t id = 0, success = 0, status = 0;
    std::uint16_t type = 0, quality = 0;
    std::string value;
};

std::u16string U16(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s)
        out.push_back(c);
    return out;
}
// The pointer is good only while the string lives unchanged, so callers keep the string in a named
// variable up to the library call.
const std::uint16_t* P(const std::u16string& s) {
    return reinterpret_cast<const std::uint16_t*>(s.c_str());
}
std::string Narrow(const std::uint16_t* t) {
    std::string s;
    // Ends at a null pointer, a zero unit or SL_MAX_TEXT + 1 units, whichever comes first; units
    // beyond ASCII become '?'.
    for (std::size_t i = 0; t && i < SL_MAX_TEXT + 1 && t[i]; ++i)
        s.push_back(t[i] < 0x80 ? static_cast<char>(t[i]) : '?');
    return s;
}

// The text matters beyond printing: `wait` compares it with its argument as a string. A real goes
// through %g, so 2.5 reads "2.5" and 1000000 reads "1e+06".
std::string ValueText(const SL_VALUE& v) {
    char b[64];
    switch (v.type) {
    case SL_TYPE_NONE:
        return "none";
    case SL_TYPE_REAL:
        std::snprintf(b, sizeof b, "%g", static_cast<double>(v.value.f));
        return b;
    case SL_TYPE_STRING:
        return Narrow(v.value.str);
    case SL_TYPE_DISCRETE:
        // Only the low byte counts, so 0x100 reads "0".
        return (v.value.u & 0xFF) ? "1" : "0";
    default:
        // Shown as signed: 0xFFFFFFFF reads "-1".
        return std::to_string(static_cast<std::int32_t>(v.value.u));
    }
}

std::mutex gMutex; // guards gAnswers and gClosed
std::condition_variable gChanged;
std::deque<Answer> gAnswers;
bool gClosed = false;
int gStallMs = 0;

// Called by the library while main() waits in Next(). It turns the event into an Answer, queues it
// under gMutex and wakes the waiter; codes without a case, such as the close, are queued with the
// code alone.
void OnEvent(SL_HIOT, std::uint16_t code, void*, const void* data) {
    Answer a;
    a.code = code;
    a.end = data == nullptr;
    if (data) switch (code) {
        case SL_EVT_CONN_LINK_RESP:
            a.success = static_cast<const SL_LINK_ANSWER*>(data)->accept;
            break;
        case SL_EVT_CONFIG_IO_RESP: {
            auto* r = static_cast<const SL_ID_RESULT*>(data);
            a.id = r->id;
            a.success = r->success;
            break;
        }
        case SL_EVT_VERIFY_IO_RESP: {
            auto* r = static_cast<const SL_VERIFY_RESULT*>(data);
            a.success = r->success;
            a.type = r->type;
            break;
        }
        case SL_EVT_START_SCAN_RESP:
            a.status = *static_cast<const std::uint32_t*>(data);
            break;
        case SL_EVT_READ_DATA_RESP:
        case SL_EVT_UPD_EXCEPT_DATA: {
            auto* v = static_cast<const SL_VALUE*>(data);
            a.id = v->id;
            a.type = v->type;
            a.quality = v->quality;
            a.value = ValueText(*v);
            break;
        }
        case SL_EVT_WRITE_DATA_RESP: {
            auto* r = static_cast<const SL_WRITE_RESULT*>(data);
            a.id = r->id;
            a.success = r->success;
            a.status = r->status;
            break;
        }
        default:
            break;
        }
    {
        // The lock ends with this block, before the stall below, so main() can take the batch
        // while the callback sleeps.
        std::lock_guard lock(gMutex);
        if (code == SL_EVT_CLOSE) gClosed = true;
        gAnswers.push_back(a);
    }
    gChanged.notify_all();
    // A slow client: while the callback runs, the library reads nothing more from the server.
    if (gStallMs > 0 && code == SL_EVT_UPD_EXCEPT_DATA && a.end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gStallMs));
        // Cleared so that only the first batch is held.
        gStallMs = 0;
    }
}

// The next answer of `code` (an end of batch when `end`), or nullopt at the time-out or a close.
bool Next(std::uint16_t code, bool end, int timeoutMs, Answer& out) {
    std::unique_lock lock(gMutex);
    // One deadline for the whole call: events of other kinds wake the loop but do not extend it.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The queue is searched before gClosed is tested, so an answer that came ahead of the
        // close is still delivered.
        for (auto it = gAnswers.begin(); it != gAnswers.end(); ++it)
            if (it->code == code && it->end == end) {
                out = *it;
                // Everything queued before the match goes with it: an update that arrived ahead of
                // a read's answer is gone for a following `wait`.
                gAnswers.erase(gAnswers.begin(), it + 1);
                return true;
            }
        if (gClosed || gChanged.wait_until(lock, until) == std::cv_status::timeout) {
            if (gClosed) return false;
            if (std::chrono::steady_clock::now() >= until) return false;
        }
    }
}

std::vector<std::uint32_t> Ids(const std::string& list) {
    std::vector<std::uint32_t> out;
    std::size_t at = 0;
    while (at <= list.size()) {
        // For "7,12" the comma is at 1, so 7 is taken and the search goes on at 2; there no comma
        // is left, substr() takes the rest, 12, and the loop ends.
        auto comma = list.find(',', at);
        out.push_back(
            static_cast<std::uint32_t>(std::strtoul(list.substr(at, comma - at).c_str(), nullptr, 10)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// A value from the command line: an integer, a real (with "."), or else a string.
SL_VALUE ParseValue(std::uint32_t id, const std::string& text, std::u16string& keep) {
    SL_VALUE v{};
    v.id = id;
    v.quality = 192;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // The number must use up the whole text: "12" is an integer, while "2.5" stops strtol() at the
    // point and goes on to strtod(). Empty text would pass the end test as well, hence the check
    // for it; it becomes a string.
    if (!text.empty() && *end == '\0') {
        v.type = SL_TYPE_INTEGER;
        v.value.u = static_cast<std::uint32_t>(n);
        return v;
    }
    double d = std::strtod(text.c_str(), &end);
    if (!text.empty() && *end == '\0') {
        v.type = SL_TYPE_REAL;
        v.value.f = static_cast<float>(d);
        return v;
    }
    // The value only points to the text, so the caller owns keep and must hold it until the
    // library has taken the value.
    keep = U16(text);
    v.type = SL_TYPE_STRING;
    v.value.str = P(keep);
    return v;
}

} // namespace

// Checks the whole command line before it loads the library and asks for the link, then runs the
// commands one after another. A command that fails sets exit status 1 and the next still runs;
// only a closed link ends the run early.
int main(int argc, char** argv) {
    std::string node, app = "Brisko", topic;
    int timeoutMs = 5000;
    bool block = false, noHeartbeat = false;
    std::vector<std::vector<std::string>> commands;
    platform::cmdline::Parser args(
        "dzslprobe",
        "[--node HOST] [--app NAME] --topic NAME [--timeout MS] [--block] [--no-heartbeat]\n"
        "                 [--stall MS] COMMAND...",
        "A Dazolink client: links to topic NAME of the server NAME (default Brisko) on HOST and runs its\n"
        "commands in order, one line per answer:\n"
        "  configure ID TOPIC!ITEM, verify TOPIC!ITEM, scan ID[,ID...], read ID, write ID VALUE,\n"
        "  wait ID VALUE (until an update of ID reads VALUE)\n"
        "--block starts the scan of the ids as one block; --no-heartbeat stops the link's heartbeats;\n"
        "--stall MS holds the link's reading for MS milliseconds at the first update batch.\n"
        "Exit status: 0 every command succeeded, 1 a refusal or a time-out, 2 no link was made (or a\n"
        "command line that is refused).\n");
    auto isId = [](const std::string& text) {
        // The upper bound is the largest 32-bit value, so the later casts to uint32_t lose
        // nothing.
        return platform::cmdline::ReadNumber(text, 0, 4294967295LL).has_value();
    };
    args.Text("--node", node)
        .Text("--app", app)
        .Text("--topic", topic)
        .Number("--timeout", 0, 2147483647, timeoutMs)
        .Number("--stall", 0, 2147483647, gStallMs)
        .Flag("--block", block)
        .Flag("--no-heartbeat", noHeartbeat)
        .Commands({{"configure", 2}, {"verify", 1}, {"scan", 1}, {"read", 1}, {"write", 2}, {"wait", 2}},
                  commands)
        .Check([&]() -> std::string {
            if (topic.empty()) return "--topic NAME is missing";
            for (const auto& c : commands) {
                if (c[0] == "verify") continue;
                std::string ids = c[1];
                if (c[0] != "scan" && ids.find(',') != std::string::npos)
                    return c[0] + " " + ids + ": one ID";
                // The bound is <= so that an empty last part is checked too: "3," gives "3" and
                // then "" at position 2.
                for (std::size_t at = 0; at <= ids.size();) {
                    const auto comma = std::min(ids.find(',', at), ids.size());
                    if (!isId(ids.substr(at, comma - at))) return c[0] + " " + c[1] + ": not a number ID";
                    at = comma + 1;
                }
            }
            return "";
        });
    if (auto end = args.Parse(argc, argv)) return *end;
    const bool heartbeat = !noHeartbeat;
    auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
    auto lib = platform::dynlib::Library::load(self, "DZSL.DLL");
    if (!lib.loaded()) lib = platform::dynlib::Library::load(self.parent_path() / "suite", "DZSL.DLL");
    if (!lib.loaded()) {
        std::printf("no Dazolink library: %s\n", lib.error().c_str());
        return 2;
    }
    Api api;
#define PROBE_BIND(name) api.name = lib.bind<decltype(&::name)>(#name);
    PROBE_API(PROBE_BIND)
#undef PROBE_BIND
    if (!api.slInit || !api.slGetSlsError || api.slInit(0, 14) != SL_OK) {
        std::printf("the Dazolink library does not start\n");
        return 2;
    }

    // The link info: application, topic, version 1.0, and who asks.
    std::vector<std::uint8_t> info(SL_LINKINFO_SIZE, 0);
    auto put = [&](std::size_t off, std::size_t end, const std::string& s) {
        // Writes the low byte of each 16-bit unit and leaves the high byte 0 from the zeroed
        // buffer. The bound keeps the last unit free as terminator: a field of 8 bytes takes 3
        // characters, since for the fourth 0 + 6 + 2 < 8 fails. Longer text is cut.
        for (std::size_t k = 0; k < s.size() && off + 2 * k + 2 < end; ++k)
            info[off + 2 * k] = static_cast<std::uint8_t>(s[k]);
    };
    put(SL_LI_APPLICATION, SL_LI_TOPIC, app);
    put(SL_LI_TOPIC, SL_LI_MAJOR, topic);
    info[SL_LI_MAJOR] = SL_VERSION_MAJOR;
    info[SL_LI_MINOR] = SL_VERSION_MINOR;
    info[SL_LI_LINKTYPE] = 1;
    put(SL_LI_CLIENT_NODE, SL_LI_CLIENT_NAME, node.empty() ? "localhost" : node);
    put(SL_LI_CLIENT_NAME, SL_LI_CLIENT_USER, "dzslprobe");
    const char* user = std::getenv("USER");
    // getenv() returns null when USER is unset, and a std::string must not be built from null.
    put(SL_LI_CLIENT_USER, SL_LI_CLIENT_INFO, user ? user : "");
    put(SL_LI_CLIENT_INFO, SL_LINKINFO_SIZE, "command-line probe");

    auto appName = U16(app);
    SL_HIOT hiot = 0;
    SL_RESULT r = api.slConnLink(node.empty() ? nullptr : node.c_str(), P(appName), info.data(), OnEvent,
                                 nullptr, &hiot);
    Answer a;
    if (r != SL_OK) {
        std::int32_t code = 0;
        std::uint16_t text[200];
        api.slGetSlsError(&code, text, 200);
        std::printf("no link: error %d (%s)\n", SL_ERRCODE(r), Narrow(text).c_str());
        return 2;
    }
    // SL_OK above only means that the request was made; the server's decision comes as this event.
    // A time-out, a close and a refusal end the same way here.
    if (!Next(SL_EVT_CONN_LINK_RESP, false, timeoutMs, a) || a.success != 1) {
        std::printf("link refused\n");
        api.slTerm();
        return 2;
    }
    std::printf("link accepted\n");
    std::fflush(stdout);
    if (!heartbeat) api.slStopHeartbeat(hiot);

    SL_HMEM mem = 0;
    // One memory block serves every command; slMemClear() empties it before each, so that no items
    // of the last command are left in the next request.
    api.slMemInit(&mem, 8192);
    int exitCode = 0;
    auto fail = [&](const std::string& line) {
        std::printf("%s\n", line.c_str());
        exitCode = 1;
    };
    for (const auto& c : commands) {
        const std::string& cmd = c[0];
        auto arg = [&](std::size_t k) { return c[k]; };
        api.slMemClear(mem);
        if (cmd == "configure") {
            auto id = static_cast<std::uint32_t>(std::strtoul(arg(1).c_str(), nullptr, 10));
            auto address = U16(arg(2));
            api.slBuildConfigIo(mem, id, P(address));
            api.slConfigIo(hiot, mem, 0);
            if (Next(SL_EVT_CONFIG_IO_RESP, false, timeoutMs, a))
                a.success ? (void)std::printf("configure %u ok\n", id)
                          : fail("configure " + arg(1) + " refused");
            else
                fail("configure " + arg(1) + " timed out");
            // Takes the end of the batch. When no answer came at all, this waits a second
            // time-out, so the command can last twice --timeout.
            Next(SL_EVT_CONFIG_IO_RESP, true, timeoutMs, a);
        } else if (cmd == "verify") {
            auto address = U16(arg(1));
            api.slBuildVerifyIo(mem, P(address));
            api.slVerifyIo(hiot, mem);
            if (Next(SL_EVT_VERIFY_IO_RESP, false, timeoutMs, a))
                a.success ? (void)std::printf("verify %s ok type %u\n", arg(1).c_str(), a.type)
                          : fail("verify " + arg(1) + " refused");
            else
                fail("verify " + arg(1) + " timed out");
            Next(SL_EVT_VERIFY_IO_RESP, true, timeoutMs, a);
        } else if (cmd == "scan") {
            // The ids go into one block of memory and one request, so a single status answers for
            // the whole list.
            for (auto id : Ids(arg(1)))
                api.slBuildIds(mem, id);
            api.slStartScan(hiot, mem, block ? 1 : 0);
            if (Next(SL_EVT_START_SCAN_RESP, false, timeoutMs, a))
                a.status == 1 ? (void)std::printf("scan %s ok\n", arg(1).c_str())
                              : fail("scan " + arg(1) + " refused");
            else
                fail("scan " + arg(1) + " timed out");
        } else if (cmd == "read") {
            auto id = static_cast<std::uint32_t>(std::strtoul(arg(1).c_str(), nullptr, 10));
            api.slBuildIds(mem, id);
            api.slReadData(hiot, mem);
            if (Next(SL_EVT_READ_DATA_RESP, false, timeoutMs, a)) {
                std::printf("read %u type %u value %s quality %x\n", a.id, a.type, a.value.c_str(),
                            a.quality);
                // A read that brings no value counts as failed, though its line is printed.
                if (a.type == SL_TYPE_NONE) exitCode = 1;
            } else
                fail("read " + arg(1) + " timed out");
        } else if (cmd == "write") {
            auto id = static_cast<std::uint32_t>(std::strtoul(arg(1).c_str(), nullptr, 10));
            std::u16string keep;
            SL_VALUE v = ParseValue(id, arg(2), keep);
            api.slBuildWriteData(mem, &v);
            api.slWriteData(hiot, mem);
            if (Next(SL_EVT_WRITE_DATA_RESP, false, timeoutMs, a)) {
                std::printf("write %u success %u status %u\n", a.id, a.success, a.status);
                // The printed line already shows the refusal, so only the exit status is set,
                // without fail().
                if (!a.success) exitCode = 1;
            } else
                fail("write " + arg(1) + " timed out");
        } else if (cmd == "wait") {
            auto id = static_cast<std::uint32_t>(std::strtoul(arg(1).c_str(), nullptr, 10));
            bool seen = false;
            // The time-out covers the whole command: each Next() gets just what is left, so a
            // stream of other updates cannot prolong it.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (!seen) {
                int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                until - std::chrono::steady_clock::now())
                                                .count());
                if (left <= 0 || !Next(SL_EVT_UPD_EXCEPT_DATA, false, left, a)) break;
                // Id and text must both fit; other updates are used up on the way. `wait 7 2.50`
                // does not match a real of 2.5, since that reads "2.5".
                seen = a.id == id && a.value == arg(2);
            }
            seen ? (void)std::printf("wait %u value %s\n", id, arg(2).c_str())
                 : fail("wait " + arg(1) + " timed out");
        }
        std::fflush(stdout);
        // A close ends the run even when the command just done succeeded, and gives exit status 1.
        if (gClosed) {
            fail("link closed");
            break;
        }
    }
    // Only a link still open is disconnected; slTerm() follows in either case.
    if (!gClosed) api.slDisconnLink(hiot);
    api.slTerm();
    return exitCode;
}
