// ddeprobe: one DDE conversation with a server of the suite's DDE transport, by hand or from tests.
//
//   ddeprobe [--app NAME] --topic NAME [--format text|xltable|blocked] [--timeout MS]
//            [--busy N] [--ack-late MS] [--stop-reading] COMMAND...
//
// Commands: request ITEM, advise ITEM, unadvise ITEM, poke ITEM VALUE, execute TEXT, wait ITEM VALUE
// (until an advised item shows the value). Requested values are printed alone, advised ones as
// "ITEM<TAB>VALUE". Without --app every server is asked. --busy N answers the first N data messages busy,
// --ack-late MS acknowledges data only after that many milliseconds, --stop-reading ends the commands with
// "ready" on standard output, then reads nothing more from the server: a line on standard input makes it
// post its terminate, the end of standard input ends it.
// Exit status: 0 all answers positive, 1 a refusal or a time-out, 2 no server answered.
#include "platform/dde/client.h"
#include "platform/dde/socket.h"
#include "platform/fs/fs.h"
#include "platform/fs/runtime.h"
#include "platform/process/cmdline.h"
#include "protocol/ddeformat/DdeFormats.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace dde = platform::dde;
namespace msg = platform::msgloop;
namespace blk = ddeformat::blocked;
using ddeformat::Bytes;

namespace {

struct Options {
    std::string app, topic, format = "text";
    std::uint32_t timeout = 5000;
    int busy = 0;
    std::uint32_t ackLate = 0;
    bool stopReading = false;
    std::vector<std::vector<std::string>> commands; // each: the command word and its words
};

class Probe {
public:
    explicit Probe(const Options& o) : o_(o) {}

    int Run() {
        if (platform::dde::serverFolder().empty()) {
            std::fprintf(stderr, "ddeprobe: %s\n", platform::fs::runtimeDirProblem().c_str());
            return 2;
        }
        if (!client_.Connect(o_.app, o_.topic, o_.timeout)) {
            std::fprintf(stderr, "ddeprobe: no server answered on topic %s\n", o_.topic.c_str());
            return 2;
        }
        if (o_.format == "blocked" && !TurnBlocked()) return 1;
        bool ok = true;
        for (const auto& c : o_.commands) {
            if (!ok) break;
            if (c[0] == "request")
                ok = Request(c[1]);
            else if (c[0] == "advise")
                ok = Advise(c[1]);
            else if (c[0] == "unadvise")
                ok = Unadvise(c[1]);
            else if (c[0] == "poke")
                ok = Poke(c[1], c[2]);
            else if (c[0] == "execute")
                ok = Execute(c[1]);
            else if (c[0] == "wait")
                ok = Wait(c[1], c[2]);
        }
        if (o_.stopReading) return StopReading(ok);
        Terminate();
        return ok ? 0 : 1;
    }

private:
    bool Blocked() const { return o_.format == "blocked"; }
    std::uint16_t Format() const { return o_.format == "xltable" ? 0xC000 : ddeformat::CF_TEXT; }
    std::string FormatName() const { return o_.format == "xltable" ? ddeformat::kXlTableFormatName : ""; }

    bool PostFrame(std::uint32_t message, const std::string& item, std::uint16_t word = 0, Bytes memory = {},
                   std::string formatName = {}) {
        dde::Frame f;
        f.message = static_cast<std::uint16_t>(message);
        f.name1 = item;
        f.word = word;
        f.memory = std::move(memory);
        f.name2 = std::move(formatName);
        return client_.Post(std::move(f));
    }

    // Waits for a message that `want` takes; every other message is served on the way (advise data is
    // printed and acknowledged). False on time-out or when the server went away.
    template <class Want> bool Until(Want want) {
        return Until(want, std::chrono::steady_clock::now() + std::chrono::milliseconds(o_.timeout));
    }
    template <class Want> bool Until(Want want, std::chrono::steady_clock::time_point end) {
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                std::fprintf(stderr, "ddeprobe: time-out\n");
                return false;
            }
            auto f = client_.Receive(static_cast<std::uint32_t>(left.count()));
            if (!f) {
                if (client_.Closed()) {
                    std::fprintf(stderr, "ddeprobe: the server went away\n");
                    return false;
                }
                continue;
            }
            if (want(*f)) return true;
            Serve(*f);
        }
    }

    // An acknowledgement of `item`: its status.
    bool AckOf(const std::string& item, const char* what) {
        bool positive = false;
        bool got = Until([&](const dde::Frame& f) {
            if (f.message != msg::WM_DDE_ACK || f.name1 != item) return false;
            positive = f.word & ddeformat::kAckPositive;
            return true;
        });
        if (got && !positive) std::fprintf(stderr, "ddeprobe: %s %s refused\n", what, item.c_str());
        return got && positive;
    }

    std::string TextOfData(const dde::Frame& f) {
        auto block = ddeformat::ReadDdeBlock(f.memory);
        if (!block) return "";
        if (f.name2 == ddeformat::kXlTableFormatName) {
            if (auto t = ddeformat::XlTableToText(block->data)) {
                auto s = *t;
                while (!s.empty() && s.back() == ' ')
                    s.pop_back();
                return s;
            }
            return "";
        }
        return ddeformat::TextOf(block->data);
    }

    void AckData(const dde::Frame& f) {
        auto block = ddeformat::ReadDdeBlock(f.memory);
        if (!block || !(block->flags & ddeformat::kDdeAckReq)) return;
        std::uint16_t status = ddeformat::kAckPositive;
        if (busyLeft_ > 0) {
            --busyLeft_;
            status = ddeformat::kAckBusy;
        }
        if (o_.ackLate) std::this_thread::sleep_for(std::chrono::milliseconds(o_.ackLate));
        PostFrame(msg::WM_DDE_ACK, f.name1, status);
    }

    // What arrives without being waited for.
    void Serve(const dde::Frame& f) {
        if (f.message == msg::WM_DDE_DATA) {
            if (Blocked() && (f.name1 == "__blockDDE__" || f.name1 == "__block3DDE__")) {
                ServeBlock(f);
                return;
            }
            auto text = TextOfData(f);
            std::printf("%s\t%s\n", f.name1.c_str(), text.c_str());
            std::fflush(stdout);
            last_[f.name1] = text;
            AckData(f);
        } else if (f.message == msg::WM_DDE_TERMINATE) {
            terminated_ = true;
        }
    }

    bool Request(const std::string& item) {
        PostFrame(msg::WM_DDE_REQUEST, item, Format(), {}, FormatName());
        bool ok = false;
        bool got = Until([&](const dde::Frame& f) {
            if (f.name1 != item) return false;
            if (f.message == msg::WM_DDE_ACK) return true; // refused
            if (f.message != msg::WM_DDE_DATA) return false;
            auto block = ddeformat::ReadDdeBlock(f.memory);
            if (!block || !(block->flags & ddeformat::kDdeResponse)) return false;
            std::printf("%s\n", TextOfData(f).c_str());
            std::fflush(stdout);
            AckData(f);
            ok = true;
            return true;
        });
        if (got && !ok) std::fprintf(stderr, "ddeprobe: request %s refused\n", item.c_str());
        return ok;
    }

    bool Advise(const std::string& item) {
        if (Blocked()) return BlockedAdvise(item);
        PostFrame(msg::WM_DDE_ADVISE, item, 0, ddeformat::MakeDdeBlock(ddeformat::kDdeAckReq, Format(), {}),
                  FormatName());
        return AckOf(item, "advise");
    }

    bool Unadvise(const std::string& item) {
        if (Blocked()) return BlockedUnadvise(item);
        PostFrame(msg::WM_DDE_UNADVISE, item, Format(), {}, FormatName());
        return AckOf(item, "unadvise");
    }

    bool Poke(const std::string& item, const std::string& value) {
        if (Blocked()) return BlockedPoke(item, value);
        Bytes data;
        if (o_.format == "xltable") {
            data = ddeformat::XlTableString(value);
        } else {
            data.assign(value.begin(), value.end());
            data.push_back(0);
        }
        PostFrame(msg::WM_DDE_POKE, item, 0, ddeformat::MakeDdeBlock(ddeformat::kDdeRelease, Format(), data),
                  FormatName());
        return AckOf(item, "poke");
    }

    bool Execute(const std::string& text) {
        Bytes command(text.begin(), text.end());
        command.push_back(0);
        PostFrame(msg::WM_DDE_EXECUTE, "", 0, command);
        bool positive = false;
        bool got = Until([&](const dde::Frame& f) {
            if (f.message != msg::WM_DDE_ACK || f.memory.empty()) return false;
            positive = f.word & ddeformat::kAckPositive;
            return true;
        });
        if (got && !positive) std::fprintf(stderr, "ddeprobe: execute refused\n");
        return got && positive;
    }

    // Serves every message that comes, each once (a data message is printed and acknowledged once),
    // until `done` holds; false on time-out or when the server went away.
    template <class Done> bool ServeUntil(Done done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(o_.timeout);
        while (!done()) {
            auto serve = [&](const dde::Frame& f) {
                Serve(f);
                return true;
            };
            if (!Until(serve, end)) return false;
        }
        return true;
    }

    bool Wait(const std::string& item, const std::string& value) {
        return ServeUntil([&] { return last_.count(item) && last_[item] == value; });
    }

    void Terminate() {
        if (terminated_) return;
        PostFrame(msg::WM_DDE_TERMINATE, "");
        Until([](const dde::Frame& f) { return f.message == msg::WM_DDE_TERMINATE; });
    }

    int StopReading(bool ok) {
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        if (std::getline(std::cin, line)) PostFrame(msg::WM_DDE_TERMINATE, "");
        while (std::getline(std::cin, line)) {
        }
        return ok ? 0 : 1;
    }

    // ---- blocked DDE

    blk::BlockBuilder Builder() const { return blk::BlockBuilder(ddeformat::kDdeRelease, 0xC000, 8192); }

    bool PokeBlock(blk::BlockBuilder& b) {
        PostFrame(msg::WM_DDE_POKE, "__blockDDE__", 0, b.Finish(), ddeformat::kBlockedFormatName);
        return AckOf("__blockDDE__", "block");
    }

    bool TurnBlocked() {
        PostFrame(msg::WM_DDE_ADVISE, "__blockDDE__", 0,
                  ddeformat::MakeDdeBlock(ddeformat::kDdeAckReq, 0xC000, {}), ddeformat::kBlockedFormatName);
        return AckOf("__blockDDE__", "blocked advise");
    }

    static std::string ValueText(const blk::ValueEntry& v) {
        char text[64];
        switch (v.type & 0x0F) {
        case blk::kString & 0x0F:
            return v.text;
        case blk::kInteger & 0x0F:
            std::snprintf(text, sizeof text, "%d", static_cast<int>(v.integer));
            return text;
        case blk::kReal & 0x0F:
            std::snprintf(text, sizeof text, "%g", static_cast<double>(v.real));
            return text;
        default:
            return v.discrete ? "1" : "0";
        }
    }

    // A data block: its answers are noted, its values printed; the values' items and the block are
    // acknowledged.
    void ServeBlock(const dde::Frame& f) {
        auto walk = blk::WalkBlock(f.memory);
        auto acks = Builder();
        bool anyAck = false;
        for (auto& r : walk.records)
            for (auto& e : r.entries) {
                if (r.code == blk::kNewItem) {
                    serverHandle_[e.clientId] = e.handle;
                    answers_[e.clientId] = blk::kNewItem;
                } else if (r.code == blk::kAck || r.code == blk::kRefusal) {
                    answers_[e.handle] = r.code;
                } else if (r.code == blk::kData && e.value.type != blk::kTimeBase) {
                    auto id = e.value.handle;
                    auto name = itemOf_.count(id) ? itemOf_[id] : std::to_string(id);
                    auto text = ValueText(e.value);
                    std::printf("%s\t%s\n", name.c_str(), text.c_str());
                    std::fflush(stdout);
                    last_[name] = text;
                    if (serverHandle_.count(id)) {
                        acks.Append(blk::kAck, blk::HandleBytes(serverHandle_[id]));
                        anyAck = true;
                    }
                }
            }
        PostFrame(msg::WM_DDE_ACK, f.name1, ddeformat::kAckPositive);
        if (anyAck)
            PostFrame(msg::WM_DDE_POKE, "__blockDDE__", 0, acks.Finish(), ddeformat::kBlockedFormatName);
    }

    // Waits until the answer for the client id is there (it may have come with the block's own
    // acknowledgement already).
    bool Answer(std::uint32_t id, std::uint8_t& code) {
        bool got = ServeUntil([&] { return answers_.count(id) != 0; });
        code = got ? answers_[id] : 0;
        return got;
    }

    bool BlockedAdvise(const std::string& item) {
        auto id = ++nextId_;
        itemOf_[id] = item;
        idOf_[item] = id;
        answers_.erase(id);
        auto b = Builder();
        b.Append(blk::kAdvise, blk::AdviseNewBytes(id, item));
        if (!PokeBlock(b)) return false;
        std::uint8_t code;
        if (!Answer(id, code)) return false;
        if (code != blk::kNewItem) std::fprintf(stderr, "ddeprobe: advise %s refused\n", item.c_str());
        return code == blk::kNewItem;
    }

    bool BlockedUnadvise(const std::string& item) {
        if (!idOf_.count(item) || !serverHandle_.count(idOf_[item])) return false;
        auto id = idOf_[item];
        answers_.erase(id);
        auto b = Builder();
        b.Append(blk::kUnadvise, blk::HandleBytes(serverHandle_[id]));
        if (!PokeBlock(b)) return false;
        std::uint8_t code;
        return Answer(id, code) && code == blk::kAck;
    }

    bool BlockedPoke(const std::string& item, const std::string& value) {
        if (!idOf_.count(item) && !BlockedAdvise(item)) return false;
        auto id = idOf_[item];
        blk::ValueEntry v;
        v.handle = serverHandle_[id];
        v.type = blk::kString;
        v.text = value;
        answers_.erase(id);
        auto b = Builder();
        b.Append(blk::kPoke, blk::ValueBytes(v));
        if (!PokeBlock(b)) return false;
        std::uint8_t code;
        if (!Answer(id, code)) return false;
        if (code != blk::kAck) std::fprintf(stderr, "ddeprobe: poke %s refused\n", item.c_str());
        return code == blk::kAck;
    }

    const Options& o_;
    dde::Client client_;
    int busyLeft_ = o_.busy;
    bool terminated_ = false;
    std::map<std::string, std::string> last_;
    std::uint32_t nextId_ = 0;
    std::map<std::uint32_t, std::string> itemOf_;
    std::map<std::string, std::uint32_t> idOf_;
    std::map<std::uint32_t, std::uint32_t> serverHandle_; // client id -> server handle
    std::map<std::uint32_t, std::uint8_t> answers_;       // client id -> the code of its last answer
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    platform::cmdline::Parser args(
        "ddeprobe",
        "[--app NAME] --topic NAME [--format text|xltable|blocked] [--timeout MS] [--busy N]\n"
        "                [--ack-late MS] [--stop-reading] COMMAND...",
        "One DDE conversation with a server of the suite's DDE transport (without --app every server is\n"
        "asked). Commands, run in order:\n"
        "  request ITEM, advise ITEM, unadvise ITEM, poke ITEM VALUE, execute TEXT,\n"
        "  wait ITEM VALUE (until an advised item shows the value)\n"
        "Requested values are printed alone, advised ones as \"ITEM<TAB>VALUE\". --timeout MS waits that\n"
        "long for each answer (default 5000); --busy N answers the first N data messages busy; --ack-late\n"
        "MS acknowledges data only after MS milliseconds; --stop-reading ends the commands with \"ready\",\n"
        "then reads nothing more: a line on standard input posts the terminate, its end ends the probe.\n"
        "Exit status: 0 all answers positive, 1 a refusal or a time-out, 2 no server answered (or a\n"
        "command line that is refused).\n");
    args.Text("--app", o.app)
        .Text("--topic", o.topic)
        .Values("--format", 1,
                [&](const std::vector<std::string>& v) {
                    o.format = v[0];
                    return o.format == "text" || o.format == "xltable" || o.format == "blocked"
                               ? std::string()
                               : "--format " + v[0] + ": not text, xltable or blocked";
                })
        .Number("--timeout", 0, 4294967295LL, o.timeout)
        .Number("--busy", 0, 2147483647, o.busy)
        .Number("--ack-late", 0, 4294967295LL, o.ackLate)
        .Flag("--stop-reading", o.stopReading)
        .Commands({{"request", 1}, {"advise", 1}, {"unadvise", 1}, {"poke", 2}, {"execute", 1}, {"wait", 2}},
                  o.commands)
        .Check([&] { return o.topic.empty() ? std::string("--topic NAME is missing") : std::string(); });
    if (auto end = args.Parse(argc, argv)) return *end;
    return Probe(o).Run();
}
