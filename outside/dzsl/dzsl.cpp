// The Dazolink library DZSL.so: both halves of the Dazolink protocol over TCP (PROTOCOL.md). Each link
// has a thread of its own that reads whole frames, sends what its queue holds and keeps the heartbeats;
// servers have an accepting thread. Events go to the host's message loop (the window given to slInit) or,
// without a window, straight to the callback on the link's thread.
#define DZSL_BUILD
#include "outside/dzsl/include/dzsl.h"

#include "outside/dzsl/Access.h"
#include "outside/dzsl/Wire.h"

#include "platform/bytes/codepage.h"
#include "platform/clock/clock.h"
#include "platform/dynlib/dynlib.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/msgloop/host.h"
#include "platform/net/access.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"
#include "platform/service/service.h"
#include "platform/settings/strict.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dzsl;
namespace net = platform::net;
using wire::Entry;
using wire::Frame;
using wire::Type;

constexpr std::uint16_t kDefaultPort = 3551;
// The message that tells the event window that events wait.
constexpr std::uint32_t kEventMessage = 0x0400 + 14;

SL_RESULT Fail(int code) {
    return SL_FAILED(code);
}

void CopyText(const std::u16string& s, std::uint16_t* out, std::size_t size) {
    if (!out || size == 0) return;
    std::size_t n = std::min(s.size(), size - 1);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint16_t>(s[i]);
    out[n] = 0;
}

// Settings of DZSL.ini beside the library: [Dazolink] for the link timing and queue marks, the section of
// the application's name for its server's address and port. The file is read by the rule of every server's
// settings file (a line that is no setting, blank or comment, or that shows otherwise than it reads, makes
// it unreadable), once for each start: the library's initialisation, a server's opening, a client's link,
// each taking every setting from its one reading.
struct Settings {
    std::uint32_t sendHeartbeatMs = 10000;
    std::uint32_t checkHeartbeatMs = 30000;
    std::size_t highWater = 65536;
    std::size_t lowWater = 16384;
    std::uint32_t linkRequestMs = 10000;
};

// The library's log lines: standard error, which a service's manager keeps in the system log.
void LogLine(const std::string& text) {
    platform::service::report(platform::service::Severity::Warning, "DZSL", text);
}

// 'Port "99999" at line 4 in [Brisko] of /opt/suite/DZSL.ini cannot be read (a port from 1 to 65535)'.
std::string Unreadable(const platform::ini::IniFile& ini, const std::string& section, const char* key,
                       const std::string& text, const char* form) {
    return std::string(key) + " " + platform::ini::QuotedText(text) + " " + ini.Where(section, key) +
           " cannot be read (" + form + ")";
}

// Times and sizes are kept in 32-bit signed arithmetic of the link threads.
constexpr long long kMaxSetting = 0x7FFFFFFF;

// A number of the section from 1 to kMaxSetting; a value that cannot be read is named in `problems` and the
// default is used.
std::uint32_t PositiveSetting(const platform::ini::IniFile& ini, const std::string& section, const char* key,
                              std::uint32_t def, const char* unit, std::vector<std::string>& problems) {
    auto n = ini.ReadNumber(section, key, 1, kMaxSetting);
    if (n.state == platform::ini::IniFile::Number::Read) return static_cast<std::uint32_t>(n.value);
    if (n.state == platform::ini::IniFile::Number::Unreadable)
        problems.push_back(
            Unreadable(ini, section, key, n.text,
                       (std::string("a number of ") + unit + " from 1 to 2147483647").c_str()) +
            "; " + std::to_string(def) + " is used");
    return def;
}

// [Dazolink] with its keys, each its own: a section that holds one was meant to be it. Its timings are read
// by their defaults where they cannot be read.
platform::ini::KnownSection LinkSection() {
    const std::vector<std::string> keys = {"SendHeartBeat", "CheckHeartBeat", "HighWater", "LowWater",
                                           "LinkRequestWait"};
    return {"Dazolink", keys, keys};
}

// An application's section: where its server listens and whom it admits, each key its own. It is read
// strictly: a key that no reader knows ("Alow"), one of its keys in another section (a second application's
// section too: the file holds the sections of one application), or a name that shows as its own and is
// another keeps the server closed and the client unlinked.
platform::settings::StrictSection ApplicationSection(const std::string& app) {
    const std::vector<std::string> keys = {"Port", "Address", "Allow", "MaxLinks"};
    return {app, keys, keys};
}

// One reading of DZSL.ini beside the library.
platform::ini::IniFile ReadIni() {
    platform::ini::IniFile ini(platform::dynlib::folderOf(reinterpret_cast<const void*>(&slInit)) /
                                   "DZSL.ini",
                               platform::ini::IniFile::OtherLines::Refuse);
    ini.Hold();
    return ini;
}

Settings ReadSettings(std::vector<std::string>& problems) {
    const platform::ini::IniFile ini = ReadIni();
    Settings s;
    if (std::string unreadable = ini.ReadProblem(); !unreadable.empty())
        problems.push_back(unreadable + "; the defaults are used, and no server is opened nor link made");
    else if (std::string unknown = platform::settings::StrictProblem(ini, {LinkSection()}); !unknown.empty())
        problems.push_back(unknown + "; the defaults of the others are used");
    s.sendHeartbeatMs = PositiveSetting(ini, "Dazolink", "SendHeartBeat", 10000, "milliseconds", problems);
    s.checkHeartbeatMs = PositiveSetting(ini, "Dazolink", "CheckHeartBeat", 30000, "milliseconds", problems);
    s.highWater = PositiveSetting(ini, "Dazolink", "HighWater", 65536, "bytes", problems);
    s.lowWater = std::min<std::size_t>(PositiveSetting(ini, "Dazolink", "LowWater", 16384, "bytes", problems),
                                       s.highWater / 2);
    s.linkRequestMs = PositiveSetting(ini, "Dazolink", "LinkRequestWait", 10000, "milliseconds", problems);
    return s;
}

// Where the application's server listens, or where its client connects when it is given no node: the
// section's Address (default 127.0.0.1, empty as missing) and Port (default 3551). nullopt, with the
// setting named in `problem`, when either cannot be read, or the section holds a key that no reader knows:
// no other address or port is taken for it.
std::optional<net::Endpoint> EndpointOf(const platform::ini::IniFile& ini, const std::u16string& application,
                                        const char* node, std::string& problem) {
    // A file that cannot be read says nothing of where to listen or link: neither is taken for it.
    if (std::string unreadable = ini.ReadProblem(); !unreadable.empty()) {
        problem = unreadable;
        return std::nullopt;
    }
    auto app = platform::bytes::utf16ToUtf8(application);
    // A section or key that shows as the application's or [Dazolink] but is another ("[Brisкo]" with a
    // Cyrillic "к"), a key that no reader knows, or the application's keys in another section: settings
    // meant and never read, so neither a server nor a link is made.
    if (std::string strict =
            platform::settings::StrictProblem(ini, {ApplicationSection(app)}, {LinkSection()});
        !strict.empty()) {
        problem = strict;
        return std::nullopt;
    }
    net::Endpoint e;
    e.port = kDefaultPort;
    auto port = ini.ReadNumber(app, "Port", 1, 65535);
    if (port.state == platform::ini::IniFile::Number::Unreadable) {
        problem = Unreadable(ini, app, "Port", port.text, "a port from 1 to 65535");
        return std::nullopt;
    }
    if (port.state == platform::ini::IniFile::Number::Read) e.port = static_cast<std::uint16_t>(port.value);
    if (node) {
        e.ip = net::parseIpv4(node).value_or(0);
        return e;
    }
    const std::string address = ini.ReadString(app, "Address", "");
    if (address.empty()) {
        e.ip = 0x7F000001;
    } else if (auto ip = net::parseIpv4(address)) {
        e.ip = *ip;
    } else {
        problem = Unreadable(ini, app, "Address", address, "an IPv4 address such as 127.0.0.1 or 0.0.0.0");
        return std::nullopt;
    }
    return e;
}

// Who may link to the application's server: its section's Address (named or not), Allow and MaxLinks.
// What cannot be read is named in `problems`: an Allow list admits no other host, MaxLinks is the default.
ServerAccess AccessOf(const platform::ini::IniFile& ini, const std::u16string& application,
                      std::vector<std::string>& problems) {
    ServerAccess a;
    auto app = platform::bytes::utf16ToUtf8(application);
    a.addressNamed = !ini.ReadString(app, "Address", "").empty();
    const std::string allow = ini.ReadString(app, "Allow", "");
    if (auto list = platform::net::parseAddressList(allow)) {
        a.allow = std::move(*list);
    } else {
        a.allowUnreadable = true;
        problems.push_back(
            Unreadable(ini, app, "Allow", allow, "addresses and a.b.c.d/n ranges separated by commas") +
            "; only this computer's clients may link");
    }
    a.maxLinks = PositiveSetting(ini, app, "MaxLinks", 64, "links", problems);
    return a;
}

// What an event carries; the pointer handed to the callback points into it.
struct EventData {
    enum Kind {
        None,
        LinkInfo,
        Config,
        Id,
        Text,
        Value,
        Block,
        Error,
        Answer,
        IdResult,
        Verify,
        WriteResult
    };
    Kind kind = None;
    std::vector<std::uint8_t> linkInfo;
    SL_CONFIG_ITEM config{};
    std::uint32_t id = 0;
    std::u16string text;
    SL_VALUE value{};
    std::vector<std::uint32_t> block; // count, then the ids
    SL_ERROR_INFO error{};
    SL_LINK_ANSWER answer{};
    SL_ID_RESULT idResult{};
    SL_VERIFY_RESULT verify{};
    SL_WRITE_RESULT writeResult{};

    const void* Pointer() {
        switch (kind) {
        case None:
            return nullptr;
        case LinkInfo:
            return linkInfo.data();
        case Config:
            return &config;
        case Id:
            return &id;
        case Text:
            return text.c_str();
        case Value:
            if (value.type == SL_TYPE_STRING)
                value.value.str = reinterpret_cast<const std::uint16_t*>(text.c_str());
            return &value;
        case Block:
            return block.data();
        case Error:
            return &error;
        case Answer:
            return &answer;
        case IdResult:
            return &idResult;
        case Verify:
            return &verify;
        case WriteResult:
            return &writeResult;
        }
        return nullptr;
    }
};

struct Event {
    SL_HIOT hiot = 0;
    std::uint16_t code = 0;
    SL_EVENT_CALLBACK callback = nullptr;
    void* appData = nullptr;
    std::shared_ptr<EventData> data;
};

struct Mem {
    std::uint32_t capacity = 0;
    std::size_t bytes = 0;
    std::vector<Entry> entries;
};

struct Link {
    SL_HIOT hiot = 0;
    bool client = false;
    SL_HSERVER server = 0;
    SL_EVENT_CALLBACK callback = nullptr;
    std::atomic<void*> appData{nullptr};
    net::TcpSocket socket;
    net::Waker waker;
    std::thread thread;
    // Held by whoever joins the thread: the owner's stop and the reaper of links that ended by themselves
    // may both come to a link whose owner said goodbye, and the thread is joined once.
    std::mutex joinMutex;
    std::thread::id threadId; // set by the thread itself, before it puts the link into finished
    std::atomic<bool> stop{false};
    std::atomic<bool> quiet{false};     // the owner said goodbye: no events from here on
    std::atomic<bool> linked{false};    // server: the link request was accepted
    std::atomic<bool> requested{false}; // server: a link request came
    // Server: the link counts against MaxLinks until its socket is about to close.
    std::atomic<bool> holdsPlace{true};
    // Client: where and what to ask again on a retry.
    net::Endpoint to;
    std::vector<std::uint8_t> linkInfo;

    std::mutex mutex; // guards everything below
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t frontDone = 0;
    std::size_t queued = 0;
    bool warned = false;
    bool closeWhenSent = false; // a refused link goes once its answer is out
    bool sendHeartbeat = true;
    bool checkHeartbeat = true;
    bool heartbeatMissed = false;
    std::uint32_t lastReceived = 0, lastSent = 0;
    std::vector<Entry> reads, updates;
    std::size_t readBytes = 0, updateBytes = 0;
    SL_DIAGS diags{};
};

struct Server {
    SL_HSERVER handle = 0;
    std::u16string name;
    ServerAccess access;
    SL_EVENT_CALLBACK callback = nullptr;
    net::TcpListener listener;
    net::Waker waker;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class Library {
public:
    std::mutex mutex; // guards every member below
    bool initialized = false;
    const SuiteMsgLoopHost* host = nullptr;
    std::uint32_t eventWindow = 0;
    Settings settings;
    std::map<SL_HIOT, std::shared_ptr<Link>> links;
    std::map<SL_HSERVER, std::shared_ptr<Server>> servers;
    std::map<SL_HMEM, Mem> mems;
    std::vector<std::shared_ptr<Link>> finished; // ended by their own thread, to be joined
    std::deque<Event> events;
    std::uint32_t lastHandle = 0;
    int slsCode = 0;
    std::u16string slsText;

    std::uint32_t NewHandle() {
        do {
            ++lastHandle;
        } while (lastHandle == 0 || links.count(lastHandle) || servers.count(lastHandle) ||
                 mems.count(lastHandle));
        return lastHandle;
    }
    void SetSlsError(int code, const std::string& text) {
        slsCode = code;
        slsText = platform::bytes::utf8ToUtf16(text);
    }
};

Library& L() {
    static Library lib;
    return lib;
}

std::shared_ptr<Link> FindLink(SL_HIOT hiot) {
    auto& l = L();
    std::lock_guard lock(l.mutex);
    auto it = l.links.find(hiot);
    return it == l.links.end() ? nullptr : it->second;
}

// Joins a link's thread, unless the thread was joined already or is the calling one.
void JoinLink(Link& link) {
    std::lock_guard lock(link.joinMutex);
    if (link.thread.joinable() && link.thread.get_id() != std::this_thread::get_id()) link.thread.join();
}

// Joins the threads of links that ended by themselves (never the calling thread's own).
void ReapFinished() {
    std::vector<std::shared_ptr<Link>> done;
    {
        auto& l = L();
        std::lock_guard lock(l.mutex);
        auto self = std::this_thread::get_id();
        for (auto it = l.finished.begin(); it != l.finished.end();) {
            if ((*it)->threadId != self) {
                done.push_back(*it);
                it = l.finished.erase(it);
            } else
                ++it;
        }
    }
    for (auto& link : done)
        JoinLink(*link);
}

void Deliver(Event& e) {
    if (auto link = FindLink(e.hiot)) e.appData = link->appData.load();
    if (e.callback) e.callback(e.hiot, e.code, e.appData, e.data ? e.data->Pointer() : nullptr);
}

void Post(Link& link, std::uint16_t code, std::shared_ptr<EventData> data = nullptr) {
    Event e{link.hiot, code, link.callback, link.appData.load(), std::move(data)};
    auto& l = L();
    {
        std::unique_lock lock(l.mutex);
        if (l.eventWindow && l.host) {
            bool first = l.events.empty();
            l.events.push_back(std::move(e));
            if (first) l.host->postMessage(l.eventWindow, kEventMessage, 0, 0);
            return;
        }
    }
    Deliver(e);
}

intptr_t EventWindowProc(void*, uint32_t, uint32_t message, uintptr_t, intptr_t) {
    if (message != kEventMessage) return 0;
    // Every event that waits now, one at a time, in order; a callback may call the library.
    for (;;) {
        Event e;
        {
            auto& l = L();
            std::lock_guard lock(l.mutex);
            if (l.events.empty()) break;
            e = std::move(l.events.front());
            l.events.pop_front();
        }
        Deliver(e);
    }
    return 0;
}

std::shared_ptr<EventData> MakeData(EventData::Kind kind) {
    auto d = std::make_shared<EventData>();
    d->kind = kind;
    return d;
}

SL_VALUE ToValue(const wire::Value& v) {
    SL_VALUE out{};
    out.id = v.id;
    out.time = v.time;
    out.quality = v.quality;
    out.type = v.type;
    if (v.type == SL_TYPE_STRING)
        out.value.str = nullptr; // set to the owned text at delivery
    else
        out.value.u = v.number;
    return out;
}

wire::Value FromValue(const SL_VALUE& v) {
    wire::Value out;
    out.id = v.id;
    out.time = v.time;
    out.quality = v.quality;
    out.type = v.type;
    if (v.type == SL_TYPE_STRING)
        out.text = wire::TextFrom(v.value.str);
    else
        out.number = v.value.u;
    return out;
}

// Queues a frame. Over the high-water mark nothing more is taken (SL_ERR_BUSY) until the peer has
// read enough; crossing it tells the link's owner once (SL_EVT_BUFFER_WARNING). Heartbeats always go.
SL_RESULT Enqueue(Link& link, const Frame& frame) {
    auto bytes = wire::Encode(frame);
    bool warn = false;
    {
        std::lock_guard lock(link.mutex);
        if (link.stop) return Fail(SL_ERR_CLOSED);
        bool heartbeat = frame.type == Type::Heartbeat;
        if (!heartbeat && link.queued >= L().settings.highWater) return Fail(SL_ERR_BUSY);
        link.queued += bytes.size();
        link.queue.push_back(std::move(bytes));
        if (!heartbeat && !link.warned && link.queued >= L().settings.highWater) {
            link.warned = true;
            ++link.diags.bufferWarnings;
            warn = true;
        }
    }
    if (warn) Post(link, SL_EVT_BUFFER_WARNING);
    link.waker.wake();
    return SL_OK;
}

void PostFrameEvents(Link& link, const Frame& f) {
    auto batch = [&](std::uint16_t code, auto fill) {
        for (const auto& e : f.entries)
            Post(link, code, fill(e));
        Post(link, code);
    };
    switch (f.type) {
    case Type::LinkRequest: {
        auto d = MakeData(EventData::LinkInfo);
        d->linkInfo = f.linkInfo;
        link.requested = true;
        Post(link, SL_EVT_CONN_LINK, d);
        break;
    }
    case Type::ConfigIo:
    case Type::ConfigIoScan:
        batch(f.type == Type::ConfigIo ? SL_EVT_CONFIG_IO : SL_EVT_CONFIG_IO_SCAN, [](const Entry& e) {
            auto d = MakeData(EventData::Config);
            d->config.id = e.id;
            CopyText(e.text, d->config.address, SL_MAX_TEXT + 1);
            return d;
        });
        break;
    case Type::DeconfigIo:
    case Type::StartScan:
    case Type::StopScan:
    case Type::ReadData: {
        std::uint16_t code = f.type == Type::DeconfigIo  ? SL_EVT_DECONFIG_IO
                             : f.type == Type::StartScan ? SL_EVT_START_SCAN
                             : f.type == Type::StopScan  ? SL_EVT_STOP_SCAN
                                                         : SL_EVT_READ_DATA;
        batch(code, [](const Entry& e) {
            auto d = MakeData(EventData::Id);
            d->id = e.id;
            return d;
        });
        break;
    }
    case Type::VerifyIo:
        batch(SL_EVT_VERIFY_IO, [](const Entry& e) {
            auto d = MakeData(EventData::Text);
            d->text = e.text;
            return d;
        });
        break;
    case Type::WriteData:
    case Type::ReadDataResp:
    case Type::UpdExceptData: {
        std::uint16_t code = f.type == Type::WriteData      ? SL_EVT_WRITE_DATA
                             : f.type == Type::ReadDataResp ? SL_EVT_READ_DATA_RESP
                                                            : SL_EVT_UPD_EXCEPT_DATA;
        batch(code, [](const Entry& e) {
            auto d = MakeData(EventData::Value);
            d->value = ToValue(e.value);
            d->text = e.value.text;
            return d;
        });
        break;
    }
    case Type::StartScanBlock:
    case Type::StopScanBlock: {
        auto d = MakeData(EventData::Block);
        d->block.push_back(static_cast<std::uint32_t>(f.entries.size()));
        for (const auto& e : f.entries)
            d->block.push_back(e.id);
        if (f.entries.empty()) d->block.push_back(0); // room for the struct's first id
        std::uint16_t code =
            f.type == Type::StartScanBlock ? SL_EVT_START_SCAN_BLOCK : SL_EVT_STOP_SCAN_BLOCK;
        Post(link, code, d);
        Post(link, code);
        break;
    }
    case Type::Error: {
        auto d = MakeData(EventData::Error);
        d->error.code = f.code;
        d->error.subcode = f.subcode;
        CopyText(f.text, d->error.text, 200);
        Post(link, SL_EVT_ERROR, d);
        break;
    }
    case Type::Heartbeat:
        Post(link, SL_EVT_HEARTBEAT);
        break;
    case Type::LinkAnswer: {
        auto d = MakeData(EventData::Answer);
        d->answer.accept = f.accept;
        std::copy(std::begin(f.answerWords), std::end(f.answerWords), d->answer.words);
        Post(link, SL_EVT_CONN_LINK_RESP, d);
        break;
    }
    case Type::ConfigIoResp:
    case Type::DeconfigIoResp:
        batch(f.type == Type::ConfigIoResp ? SL_EVT_CONFIG_IO_RESP : SL_EVT_DECONFIG_IO_RESP,
              [](const Entry& e) {
                  auto d = MakeData(EventData::IdResult);
                  d->idResult = {e.id, e.success};
                  return d;
              });
        break;
    case Type::VerifyIoResp:
        batch(SL_EVT_VERIFY_IO_RESP, [](const Entry& e) {
            auto d = MakeData(EventData::Verify);
            d->verify = {e.success, e.pointType};
            return d;
        });
        break;
    case Type::WriteDataResp:
        batch(SL_EVT_WRITE_DATA_RESP, [](const Entry& e) {
            auto d = MakeData(EventData::WriteResult);
            d->writeResult = {e.id, e.success, e.status};
            return d;
        });
        break;
    case Type::StartScanResp:
    case Type::StopScanResp: {
        auto d = MakeData(EventData::Id);
        d->id = f.status;
        Post(link, f.type == Type::StartScanResp ? SL_EVT_START_SCAN_RESP : SL_EVT_STOP_SCAN_RESP, d);
        break;
    }
    case Type::SyncTime:
    case Type::Disconnect:
        break;
    }
}

// Which frames a side may receive: a server only requests (item requests once the link is accepted), a
// client only answers.
bool Allowed(const Link& link, Type t) {
    auto v = static_cast<std::uint8_t>(t);
    if (t == Type::Heartbeat || t == Type::Disconnect || t == Type::Error) return true;
    if (link.client) return t == Type::LinkAnswer || v >= 0x30;
    if (t == Type::LinkRequest) return !link.requested;
    return link.linked && v >= 0x10 && v < 0x20;
}

enum class End { Stopped, Closed, Corrupt, ReadError, WriteError, Disconnected, NoLinkRequest };

// A server's link that ended by itself has its thread joined (and its descriptors freed) by the server's
// accepting thread at once, not at the next accept.
void WakeAcceptor(const Link& link) {
    if (link.client) return;
    auto& l = L();
    std::lock_guard lock(l.mutex);
    if (auto it = l.servers.find(link.server); it != l.servers.end()) it->second->waker.wake();
}

// "a.b.c.d:port" of a client for the log lines.
std::string PeerText(const net::TcpSocket& socket) {
    auto peer = socket.peerEndpoint();
    return peer ? net::formatIpv4(peer->ip) + ":" + std::to_string(peer->port) : "?";
}

// "APP: link from a.b.c.d:port" for a server's log lines.
std::string LinkName(const Link& link) {
    std::string app = "?";
    {
        auto& l = L();
        std::lock_guard lock(l.mutex);
        if (auto it = l.servers.find(link.server); it != l.servers.end())
            app = platform::bytes::utf16ToUtf8(it->second->name);
    }
    return app + ": link from " + PeerText(link.socket);
}

void LinkThread(std::shared_ptr<Link> link) {
    link->threadId = std::this_thread::get_id();
    auto& clock = platform::clock::systemClock();
    wire::StreamDecoder decoder;
    std::vector<std::uint8_t> buffer(65536);
    int error = 0;
    End end = End::Stopped;
    const std::uint32_t started = clock.tickCount();
    {
        std::lock_guard lock(link->mutex);
        link->lastReceived = link->lastSent = started;
    }
    while (!link->stop) {
        // Heartbeats: one sent per period of quiet on our side; a peer quiet for the check time is
        // reported once.
        int waitMs = -1;
        bool sendBeat = false, missed = false;
        {
            std::lock_guard lock(link->mutex);
            std::uint32_t now = clock.tickCount();
            const auto& s = L().settings;
            if (link->sendHeartbeat) {
                std::uint32_t since = now - link->lastSent;
                if (since >= s.sendHeartbeatMs)
                    sendBeat = true;
                else
                    waitMs = static_cast<int>(s.sendHeartbeatMs - since);
            }
            if (link->checkHeartbeat && !link->heartbeatMissed) {
                std::uint32_t since = now - link->lastReceived;
                if (since >= s.checkHeartbeatMs) {
                    link->heartbeatMissed = true;
                    missed = true;
                } else {
                    int left = static_cast<int>(s.checkHeartbeatMs - since);
                    waitMs = waitMs < 0 ? left : std::min(waitMs, left);
                }
            }
        }
        // A server's link holds one of its MaxLinks places: a client that has not sent its whole link
        // request in time gives it back, however slowly it trickles bytes.
        if (!link->client && !link->requested) {
            const std::uint32_t since = platform::clock::elapsed(started, clock.tickCount());
            const std::uint32_t limit = L().settings.linkRequestMs;
            if (since >= limit) {
                end = End::NoLinkRequest;
                LogLine(LinkName(*link) + " closed: no link request within " + std::to_string(limit) + " ms");
                break;
            }
            const int left = static_cast<int>(limit - since);
            waitMs = waitMs < 0 ? left : std::min(waitMs, left);
        }
        if (missed) Post(*link, SL_EVT_NO_HEARTBEAT);
        if (sendBeat) {
            Frame beat;
            beat.type = Type::Heartbeat;
            Enqueue(*link, beat);
            std::lock_guard lock(link->mutex);
            link->lastSent = clock.tickCount();
            continue;
        }
        bool sending;
        {
            std::lock_guard lock(link->mutex);
            sending = !link->queue.empty();
        }
        short events = net::kReadable | (sending ? net::kWritable : 0);
        int w = net::waitFor(link->socket.fd(), events, net::Deadline(clock, waitMs), &link->waker);
        if (w == net::Woken || w == net::WSAETIMEDOUT) continue;
        if (w != 0) {
            error = w;
            end = End::ReadError;
            break;
        }
        // Read what is there.
        std::size_t got = 0;
        int r = link->socket.recvSome(buffer, got, net::Deadline(clock, 0));
        if (r == 0 && got > 0) {
            decoder.Append(std::span(buffer.data(), got));
            {
                std::lock_guard lock(link->mutex);
                link->lastReceived = clock.tickCount();
                link->heartbeatMissed = false;
                link->diags.bytesReceived += got;
            }
            Frame f;
            wire::StreamDecoder::Status st;
            bool disconnect = false;
            while ((st = decoder.Next(f)) == wire::StreamDecoder::Status::Frame) {
                if (!Allowed(*link, f.type)) {
                    st = wire::StreamDecoder::Status::Corrupt;
                    break;
                }
                {
                    std::lock_guard lock(link->mutex);
                    ++link->diags.framesReceived;
                }
                if (f.type == Type::Disconnect) {
                    disconnect = true;
                    break;
                }
                PostFrameEvents(*link, f);
            }
            if (st == wire::StreamDecoder::Status::Corrupt) {
                end = End::Corrupt;
                break;
            }
            if (disconnect) {
                end = End::Disconnected;
                break;
            }
        } else if (r == net::WSAEDISCON) {
            end = End::Closed;
            break;
        } else if (r != 0 && r != net::WSAETIMEDOUT) {
            error = r;
            end = End::ReadError;
            break;
        }
        // Send what the socket takes now.
        bool lowWater = false, closeNow = false;
        for (;;) {
            std::vector<std::uint8_t>* front;
            std::size_t done;
            {
                std::lock_guard lock(link->mutex);
                if (link->queue.empty()) {
                    closeNow = link->closeWhenSent;
                    break;
                }
                front = &link->queue.front();
                done = link->frontDone;
            }
            std::size_t before = done;
            int s = link->socket.sendAll(*front, done, net::Deadline(clock, 0));
            std::lock_guard lock(link->mutex);
            link->diags.bytesSent += done - before;
            link->queued -= done - before;
            link->frontDone = done;
            if (done == front->size()) {
                link->queue.pop_front();
                link->frontDone = 0;
                ++link->diags.framesSent;
                link->lastSent = clock.tickCount();
            }
            if (link->warned && link->queued <= L().settings.lowWater) {
                link->warned = false;
                lowWater = true;
            }
            if (s == net::WSAETIMEDOUT) break;
            if (s != 0) {
                error = s;
                end = End::WriteError;
                break;
            }
        }
        if (lowWater) Post(*link, SL_EVT_BUFFER_LOWATER);
        if (end == End::WriteError) break;
        if (closeNow) {
            end = End::Closed;
            break;
        }
    }
    bool byOwner = link->stop.exchange(true);
    // The place goes back before the client can see the close: a client that links again at once must
    // find it free, while the handle stays until the owner has heard of the end.
    link->holdsPlace = false;
    link->socket.close();
    if (byOwner || link->quiet) {
        // Closed by slTerminateLink & co., who report and join; or after the owner's goodbye.
        if (!byOwner) {
            std::lock_guard lock(L().mutex);
            L().links.erase(link->hiot);
            L().finished.push_back(link);
        }
        if (!byOwner) WakeAcceptor(*link);
        return;
    }
    auto errorEvent = [&](std::uint16_t code) {
        auto d = MakeData(EventData::Error);
        d->error.code = error;
        std::string text = "socket error " + std::to_string(error);
        CopyText(std::u16string(text.begin(), text.end()), d->error.text, 200);
        L().SetSlsError(error, text);
        Post(*link, code, d);
    };
    switch (end) {
    case End::Corrupt:
        Post(*link, SL_EVT_CORRUPT_PACKET);
        break;
    case End::ReadError:
        errorEvent(SL_EVT_SLS_READ_ERROR);
        break;
    case End::WriteError:
        errorEvent(SL_EVT_SLS_WRITE_ERROR);
        break;
    case End::Disconnected:
        Post(*link, SL_EVT_DISCONN_LINK);
        break;
    default:
        break;
    }
    // The handle is gone before its owner hears of the close.
    {
        auto& l = L();
        std::lock_guard lock(l.mutex);
        l.links.erase(link->hiot);
        l.finished.push_back(link);
    }
    Post(*link, SL_EVT_CLOSE);
    WakeAcceptor(*link);
}

// Ends a link from the owner's side: the thread stops and is joined, the handle is freed.
void StopLink(const std::shared_ptr<Link>& link) {
    link->stop = true;
    link->waker.wake();
    JoinLink(*link);
    auto& l = L();
    std::lock_guard lock(l.mutex);
    l.links.erase(link->hiot);
}

std::shared_ptr<Link> StartLink(net::TcpSocket socket, bool client, SL_HSERVER server, SL_EVENT_CALLBACK cb,
                                void* appData) {
    auto link = std::make_shared<Link>();
    link->socket = std::move(socket);
    link->client = client;
    link->server = server;
    link->callback = cb;
    link->appData = appData;
    auto& l = L();
    {
        std::lock_guard lock(l.mutex);
        link->hiot = l.NewHandle();
        l.links[link->hiot] = link;
    }
    link->thread = std::thread(LinkThread, link);
    return link;
}

// Links of the server that hold one of its places now.
std::size_t LinksOf(SL_HSERVER server) {
    auto& l = L();
    std::lock_guard lock(l.mutex);
    std::size_t n = 0;
    for (const auto& [h, k] : l.links)
        n += !k->client && k->server == server && k->holdsPlace;
    return n;
}

void AcceptThread(std::shared_ptr<Server> server) {
    while (!server->stop) {
        auto socket = server->listener.accept(net::Deadline::never(), &server->waker);
        ReapFinished();
        if (!socket || server->stop) continue;
        auto peer = socket->peerEndpoint();
        std::string from = PeerText(*socket);
        std::string app = platform::bytes::utf16ToUtf8(server->name);
        std::string why;
        if (!peer ||
            !AdmitLink(server->access, peer->ip, net::localPeerUid(*socket), net::processUid(), why)) {
            LogLine(app + ": link from " + from + " refused: " + (peer ? why : "no peer address"));
            continue; // the socket closes here, before a frame is read
        }
        if (LinksOf(server->handle) >= server->access.maxLinks) {
            LogLine(app + ": link from " + from + " refused: " + std::to_string(server->access.maxLinks) +
                    " links (MaxLinks) are open");
            continue;
        }
        StartLink(std::move(*socket), false, server->handle, server->callback, nullptr);
    }
}

Mem* FindMem(Library& l, SL_HMEM mem) {
    auto it = l.mems.find(mem);
    return it == l.mems.end() ? nullptr : &it->second;
}

SL_RESULT AddEntry(SL_HMEM mem, Type layout, Entry e) {
    auto& l = L();
    std::lock_guard lock(l.mutex);
    Mem* m = FindMem(l, mem);
    if (!m) return Fail(SL_ERR_BAD_HANDLE);
    std::size_t size = wire::EntrySize(layout, e);
    if (m->bytes + size > m->capacity) return Fail(SL_ERR_BUFFER_FULL);
    m->bytes += size;
    m->entries.push_back(std::move(e));
    return SL_OK;
}

// Sends the entries of a buffer as one frame of `type`.
SL_RESULT SendMem(SL_HIOT hiot, SL_HMEM mem, Type type) {
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    Frame f;
    f.type = type;
    {
        auto& l = L();
        std::lock_guard lock(l.mutex);
        Mem* m = FindMem(l, mem);
        if (!m) return Fail(SL_ERR_BAD_HANDLE);
        f.entries = m->entries;
    }
    return Enqueue(*link, f);
}

// A value into a batch of the link (reads or updates); null sends the batch. A batch that the send
// queue cannot take now stays for the next call.
SL_RESULT Batch(SL_HIOT hiot, const SL_VALUE* value, bool updates) {
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    Frame f;
    f.type = updates ? Type::UpdExceptData : Type::ReadDataResp;
    {
        std::lock_guard lock(link->mutex);
        auto& entries = updates ? link->updates : link->reads;
        auto& bytes = updates ? link->updateBytes : link->readBytes;
        if (value) {
            Entry e;
            e.value = FromValue(*value);
            std::size_t size = wire::EntrySize(f.type, e);
            if (bytes + size + 4 > wire::kMaxPayload) return Fail(SL_ERR_BUFFER_FULL);
            bytes += size;
            entries.push_back(std::move(e));
            return SL_OK;
        }
        if (entries.empty()) return SL_OK;
        f.entries = entries;
    }
    SL_RESULT r = Enqueue(*link, f);
    if (r == SL_OK) {
        std::lock_guard lock(link->mutex);
        auto& entries = updates ? link->updates : link->reads;
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(f.entries.size()));
        (updates ? link->updateBytes : link->readBytes) = 0;
        for (const auto& e : entries)
            (updates ? link->updateBytes : link->readBytes) += wire::EntrySize(f.type, e);
    }
    return r;
}

SL_RESULT SendFrame(SL_HIOT hiot, const Frame& f) {
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    return Enqueue(*link, f);
}

bool Initialized() {
    auto& l = L();
    std::lock_guard lock(l.mutex);
    return l.initialized;
}

} // namespace

extern "C" {

SL_RESULT slInit(uint32_t window, uint32_t version) {
    (void)version;
    auto& l = L();
    const SuiteMsgLoopHost* host = nullptr;
    if (window != 0) {
        auto fn =
            reinterpret_cast<SuiteMsgLoopHostFn>(platform::dynlib::processSymbol(SUITE_MSGLOOP_HOST_SYMBOL));
        host = fn ? fn() : nullptr;
        if (!host || host->size < sizeof(SuiteMsgLoopHost)) {
            std::lock_guard lock(l.mutex);
            l.SetSlsError(SL_ERR_NO_HOST, "the program offers no message loop");
            return Fail(SL_ERR_BUSY);
        }
        if (!host->isWindow(window)) return Fail(SL_ERR_BAD_ARGUMENT);
    }
    std::vector<std::string> problems;
    Settings settings = ReadSettings(problems);
    std::uint32_t eventWindow = 0;
    if (host) {
        eventWindow = host->createWindow(window, EventWindowProc, nullptr);
        if (!eventWindow) return Fail(SL_ERR_NO_HOST);
    }
    std::lock_guard lock(l.mutex);
    if (l.initialized) {
        if (eventWindow) host->destroyWindow(eventWindow);
        return SL_OK;
    }
    l.initialized = true;
    l.host = host;
    l.eventWindow = eventWindow;
    l.settings = settings;
    for (const auto& p : problems)
        LogLine(p);
    return SL_OK;
}

SL_RESULT slShutdown(void) {
    auto& l = L();
    std::vector<std::shared_ptr<Server>> servers;
    std::vector<std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(l.mutex);
        for (auto& [h, s] : l.servers)
            servers.push_back(s);
        for (auto& [h, k] : l.links)
            links.push_back(k);
        l.servers.clear();
    }
    for (auto& s : servers) {
        s->stop = true;
        s->waker.wake();
        if (s->thread.joinable()) s->thread.join();
    }
    for (auto& k : links)
        StopLink(k);
    ReapFinished();
    return SL_OK;
}

SL_RESULT slTerm(void) {
    if (!Initialized()) return Fail(SL_ERR_NOT_INITIALIZED);
    slShutdown();
    auto& l = L();
    std::lock_guard lock(l.mutex);
    if (l.eventWindow && l.host) l.host->destroyWindow(l.eventWindow);
    l.eventWindow = 0;
    l.host = nullptr;
    l.events.clear();
    l.mems.clear();
    l.initialized = false;
    return SL_OK;
}

SL_RESULT slTerminateLink(SL_HIOT hiot, uint32_t reason) {
    (void)reason;
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    StopLink(link);
    // The owner still hears that the link is gone, so that it frees what it keeps for it.
    Post(*link, SL_EVT_CLOSE);
    return SL_OK;
}

SL_RESULT slStartHeartbeat(SL_HIOT hiot) {
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    std::lock_guard lock(link->mutex);
    link->sendHeartbeat = link->checkHeartbeat = true;
    link->heartbeatMissed = false;
    link->lastReceived = platform::clock::systemClock().tickCount();
    link->waker.wake();
    return SL_OK;
}

SL_RESULT slStopHeartbeat(SL_HIOT hiot) {
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    std::lock_guard lock(link->mutex);
    link->sendHeartbeat = link->checkHeartbeat = false;
    link->waker.wake();
    return SL_OK;
}

SL_RESULT slError(SL_HIOT hiot, int32_t code, int32_t subcode, const uint16_t* text) {
    Frame f;
    f.type = Type::Error;
    f.code = code;
    f.subcode = subcode;
    f.text = wire::TextFrom(text, 199);
    return SendFrame(hiot, f);
}

SL_RESULT slMemInit(SL_HMEM* mem, uint32_t size) {
    if (!mem || size == 0) return Fail(SL_ERR_BAD_ARGUMENT);
    auto& l = L();
    std::lock_guard lock(l.mutex);
    if (!l.initialized) return Fail(SL_ERR_NOT_INITIALIZED);
    SL_HMEM h = l.NewHandle();
    l.mems[h].capacity = size;
    *mem = h;
    return SL_OK;
}

SL_RESULT slMemClear(SL_HMEM mem) {
    auto& l = L();
    std::lock_guard lock(l.mutex);
    Mem* m = FindMem(l, mem);
    if (!m) return Fail(SL_ERR_BAD_HANDLE);
    m->entries.clear();
    m->bytes = 0;
    return SL_OK;
}

SL_RESULT slMemFree(SL_HMEM mem) {
    auto& l = L();
    std::lock_guard lock(l.mutex);
    return l.mems.erase(mem) ? SL_OK : Fail(SL_ERR_BAD_HANDLE);
}

SL_RESULT slGetSlsError(int32_t* code, uint16_t* text, uint32_t size) {
    auto& l = L();
    std::lock_guard lock(l.mutex);
    if (code) *code = l.slsCode;
    CopyText(l.slsText, text, size);
    return SL_OK;
}

SL_RESULT slChangeAppData(SL_HIOT hiot, void* appData) {
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    link->appData = appData;
    return SL_OK;
}

SL_RESULT slGetDiags(SL_HIOT hiot, SL_DIAGS* diags) {
    auto link = FindLink(hiot);
    if (!link || !diags) return Fail(link ? SL_ERR_BAD_ARGUMENT : SL_ERR_BAD_HANDLE);
    std::lock_guard lock(link->mutex);
    *diags = link->diags;
    diags->queuedBytes = static_cast<std::uint32_t>(link->queued);
    return SL_OK;
}

SL_RESULT slConvertFiletimeToString(uint64_t time, uint16_t* text, uint32_t size) {
    if (!text || size == 0) return Fail(SL_ERR_BAD_ARGUMENT);
    // 100 ns units since 1601 to the civil date (UTC).
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
    std::int64_t ms =
        (static_cast<std::int64_t>(time / 10000) - static_cast<std::int64_t>(kUnixEpoch / 10000));
    auto days = std::chrono::floor<std::chrono::days>(
        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
    std::chrono::year_month_day ymd(days);
    std::int64_t rest =
        ms - std::chrono::duration_cast<std::chrono::milliseconds>(days.time_since_epoch()).count();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                  static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    std::string s(buf);
    CopyText(std::u16string(s.begin(), s.end()), text, size);
    return SL_OK;
}

// ---- server half

SL_RESULT slOpenServer(const uint16_t* name, SL_EVENT_CALLBACK callback, uint32_t flags, SL_HSERVER* server) {
    (void)flags;
    if (!name || !callback || !server) return Fail(SL_ERR_BAD_ARGUMENT);
    if (!Initialized()) return Fail(SL_ERR_NOT_INITIALIZED);
    auto s = std::make_shared<Server>();
    s->name = wire::TextFrom(name);
    s->callback = callback;
    const std::string app = platform::bytes::utf16ToUtf8(s->name);
    // A listen address or port that cannot be read keeps the server closed: no other one is opened.
    std::string problem;
    const platform::ini::IniFile ini = ReadIni(); // where it listens and who may link: one reading
    auto at = EndpointOf(ini, s->name, nullptr, problem);
    if (!at) {
        LogLine(app + ": " + problem + "; the server is not opened");
        std::lock_guard lock(L().mutex);
        L().SetSlsError(SL_ERR_CONFIG, problem);
        return Fail(SL_ERR_CONFIG);
    }
    std::vector<std::string> problems;
    s->access = AccessOf(ini, s->name, problems);
    for (const auto& p : problems)
        LogLine(app + ": " + p);
    if (int e = s->listener.listen(*at, 16)) {
        std::lock_guard lock(L().mutex);
        L().SetSlsError(e, "cannot listen on " + net::formatIpv4(at->ip) + ":" + std::to_string(at->port));
        return Fail(SL_ERR_LISTEN);
    }
    {
        auto& l = L();
        std::lock_guard lock(l.mutex);
        s->handle = l.NewHandle();
        l.servers[s->handle] = s;
    }
    s->thread = std::thread(AcceptThread, s);
    *server = s->handle;
    return SL_OK;
}

SL_RESULT slCloseServer(SL_HSERVER server, uint32_t flags) {
    (void)flags;
    std::shared_ptr<Server> s;
    std::vector<std::shared_ptr<Link>> links;
    {
        auto& l = L();
        std::lock_guard lock(l.mutex);
        auto it = l.servers.find(server);
        if (it == l.servers.end()) return Fail(SL_ERR_BAD_HANDLE);
        s = it->second;
        l.servers.erase(it);
        for (auto& [h, k] : l.links)
            if (!k->client && k->server == server) links.push_back(k);
    }
    s->stop = true;
    s->waker.wake();
    if (s->thread.joinable()) s->thread.join();
    s->listener.close();
    for (auto& k : links)
        StopLink(k);
    ReapFinished();
    return SL_OK;
}

SL_RESULT slConnLinkResp(SL_HIOT hiot, const SL_LINK_ANSWER* answer) {
    auto link = FindLink(hiot);
    if (!link || !answer) return Fail(link ? SL_ERR_BAD_ARGUMENT : SL_ERR_BAD_HANDLE);
    Frame f;
    f.type = Type::LinkAnswer;
    f.accept = answer->accept;
    std::copy(std::begin(answer->words), std::end(answer->words), f.answerWords);
    // Marked before the answer is queued, so that the link thread sees the mark once the answer is out.
    bool refuse = answer->accept != 1;
    if (refuse) {
        std::lock_guard lock(link->mutex);
        link->closeWhenSent = true;
    } else
        link->linked = true;
    SL_RESULT r = Enqueue(*link, f);
    if (r != SL_OK) {
        std::lock_guard lock(link->mutex);
        link->closeWhenSent = false;
        link->linked = false;
    }
    return r;
}

SL_RESULT slConfigIoResp(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::ConfigIoResp);
}
SL_RESULT slDeconfigIoResp(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::DeconfigIoResp);
}
SL_RESULT slVerifyIoResp(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::VerifyIoResp);
}
SL_RESULT slWriteDataResp(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::WriteDataResp);
}

SL_RESULT slStartScanResp(SL_HIOT hiot, uint32_t status) {
    Frame f;
    f.type = Type::StartScanResp;
    f.status = status;
    return SendFrame(hiot, f);
}

SL_RESULT slStopScanResp(SL_HIOT hiot, uint32_t status) {
    Frame f;
    f.type = Type::StopScanResp;
    f.status = status;
    return SendFrame(hiot, f);
}

SL_RESULT slUpdExceptData(SL_HIOT hiot, const SL_VALUE* value) {
    return Batch(hiot, value, true);
}

SL_RESULT slReadDataResp(SL_HIOT hiot, const SL_VALUE* value) {
    return Batch(hiot, value, false);
}

SL_RESULT slBuildIdResp(SL_HMEM mem, uint32_t id, uint32_t success) {
    Entry e;
    e.id = id;
    e.success = success;
    return AddEntry(mem, Type::ConfigIoResp, std::move(e));
}

SL_RESULT slBuildVerifyIoResp(SL_HMEM mem, uint32_t success, uint16_t type) {
    Entry e;
    e.success = success;
    e.pointType = type;
    return AddEntry(mem, Type::VerifyIoResp, std::move(e));
}

SL_RESULT slBuildWriteDataResp(SL_HMEM mem, uint32_t id, uint32_t success, uint32_t status) {
    Entry e;
    e.id = id;
    e.success = success;
    e.status = status;
    return AddEntry(mem, Type::WriteDataResp, std::move(e));
}

// ---- client half

SL_RESULT slConnLink(const char* node, const uint16_t* application, const uint8_t* linkInfo,
                     SL_EVENT_CALLBACK callback, void* appData, SL_HIOT* hiot) {
    if (!application || !linkInfo || !callback || !hiot) return Fail(SL_ERR_BAD_ARGUMENT);
    if (!Initialized()) return Fail(SL_ERR_NOT_INITIALIZED);
    // A port (or address) that cannot be read connects nowhere rather than to some other port.
    std::string problem;
    auto at = EndpointOf(ReadIni(), wire::TextFrom(application), node, problem);
    if (!at) {
        LogLine(problem + "; no connection is made");
        std::lock_guard lock(L().mutex);
        L().SetSlsError(SL_ERR_CONFIG, problem);
        return Fail(SL_ERR_CONFIG);
    }
    const net::Endpoint to = *at;
    if (node && to.ip == 0) return Fail(SL_ERR_BAD_ARGUMENT);
    net::TcpSocket socket;
    if (int e = socket.connect(to, 5000)) {
        std::lock_guard lock(L().mutex);
        L().SetSlsError(e, "cannot connect to " + net::formatIpv4(to.ip) + ":" + std::to_string(to.port));
        return Fail(SL_ERR_CONNECT);
    }
    socket.setKeepAlive(true);
    auto link = StartLink(std::move(socket), true, 0, callback, appData);
    link->to = to;
    link->linkInfo.assign(linkInfo, linkInfo + SL_LINKINFO_SIZE);
    Frame f;
    f.type = Type::LinkRequest;
    f.linkInfo = link->linkInfo;
    Enqueue(*link, f);
    *hiot = link->hiot;
    return SL_OK;
}

SL_RESULT slConnLinkRetry(SL_HIOT hiot) {
    auto old = FindLink(hiot);
    if (!old || !old->client) return Fail(SL_ERR_BAD_HANDLE);
    StopLink(old);
    net::TcpSocket socket;
    if (socket.connect(old->to, 5000) != 0) return Fail(SL_ERR_CONNECT);
    auto link = std::make_shared<Link>();
    link->socket = std::move(socket);
    link->client = true;
    link->callback = old->callback;
    link->appData = old->appData.load();
    link->to = old->to;
    link->linkInfo = old->linkInfo;
    link->hiot = hiot; // the caller keeps its handle
    {
        auto& l = L();
        std::lock_guard lock(l.mutex);
        l.links[hiot] = link;
    }
    link->thread = std::thread(LinkThread, link);
    Frame f;
    f.type = Type::LinkRequest;
    f.linkInfo = link->linkInfo;
    return Enqueue(*link, f);
}

SL_RESULT slConnLinkFail(SL_HIOT hiot) {
    auto link = FindLink(hiot);
    if (!link || !link->client) return Fail(SL_ERR_BAD_HANDLE);
    link->quiet = true;
    StopLink(link);
    return SL_OK;
}

SL_RESULT slDisconnLink(SL_HIOT hiot) {
    auto link = FindLink(hiot);
    if (!link) return Fail(SL_ERR_BAD_HANDLE);
    Frame f;
    f.type = Type::Disconnect;
    link->quiet = true;
    Enqueue(*link, f);
    // Give the goodbye a moment to leave before the socket closes.
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lock(link->mutex);
            if (link->queue.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopLink(link);
    return SL_OK;
}

SL_RESULT slConfigIo(SL_HIOT hiot, SL_HMEM mem, uint32_t startScan) {
    return SendMem(hiot, mem, startScan ? Type::ConfigIoScan : Type::ConfigIo);
}
SL_RESULT slDeconfigIo(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::DeconfigIo);
}
SL_RESULT slStartScan(SL_HIOT hiot, SL_HMEM mem, uint32_t block) {
    return SendMem(hiot, mem, block ? Type::StartScanBlock : Type::StartScan);
}
SL_RESULT slStopScan(SL_HIOT hiot, SL_HMEM mem, uint32_t block) {
    return SendMem(hiot, mem, block ? Type::StopScanBlock : Type::StopScan);
}
SL_RESULT slVerifyIo(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::VerifyIo);
}
SL_RESULT slReadData(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::ReadData);
}
SL_RESULT slWriteData(SL_HIOT hiot, SL_HMEM mem) {
    return SendMem(hiot, mem, Type::WriteData);
}

SL_RESULT slSyncTime(SL_HIOT hiot, uint64_t time) {
    Frame f;
    f.type = Type::SyncTime;
    f.time = time;
    return SendFrame(hiot, f);
}

SL_RESULT slBuildConfigIo(SL_HMEM mem, uint32_t id, const uint16_t* address) {
    if (!address) return Fail(SL_ERR_BAD_ARGUMENT);
    Entry e;
    e.id = id;
    e.text = wire::TextFrom(address);
    return AddEntry(mem, Type::ConfigIo, std::move(e));
}

SL_RESULT slBuildIds(SL_HMEM mem, uint32_t id) {
    Entry e;
    e.id = id;
    return AddEntry(mem, Type::ReadData, std::move(e));
}

SL_RESULT slBuildVerifyIo(SL_HMEM mem, const uint16_t* address) {
    if (!address) return Fail(SL_ERR_BAD_ARGUMENT);
    Entry e;
    e.text = wire::TextFrom(address);
    return AddEntry(mem, Type::VerifyIo, std::move(e));
}

SL_RESULT slBuildWriteData(SL_HMEM mem, const SL_VALUE* value) {
    if (!value) return Fail(SL_ERR_BAD_ARGUMENT);
    Entry e;
    e.value = FromValue(*value);
    return AddEntry(mem, Type::WriteData, std::move(e));
}

} // extern "C"
