/*
 * Serves Dazolink clients by turning the library's events into operations on the framework's
 * topics, clients and points, and by sending values and answers back through the library's
 * entries. OnEvent receives the events from a plain callback, finds the connection by the id
 * stored as application data, and hands the work to a handler. Most requests come as a run of
 * events with data, ended by one without: the handlers collect answers in the connection's buffers
 * and flags and send them at the end. New values leave through SendUpdate or
 * DazolinkNewValueFromComm, and DazolinkFlushBuffers closes the open batches. StartDazolinkServer
 * has to succeed before events are served, and StopDazolinkServer has to run while the library is
 * still loaded.
 */
#include "dataserver/framework/UDIOT.h"

#include "dataserver/framework/Framework.h"
#include "platform/bytes/codepage.h"
#include "platform/registry/registry.h"
#include "platform/settings/strict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dataserver::framework {

namespace {

// Index of each called entry in DazolinkLibrary::kNames.
enum Entry : std::size_t {
    // The numbers have to match the order of the names in kNames. Call casts the entry at an index
    // to the type of the function wanted, so a shifted number would call another function with the
    // wrong arguments.
    kSlInit = 0,
    kSlTerm = 2,
    kSlTerminateLink = 3,
    kSlStopHeartbeat = 17,
    kSlOpenServer = 18,
    kSlCloseServer = 19,
    kSlConnLinkResp = 20,
    kSlConfigIoResp = 21,
    kSlDeconfigIoResp = 22,
    kSlStartScanResp = 23,
    kSlStopScanResp = 24,
    kSlVerifyIoResp = 25,
    kSlUpdExceptData = 26,
    kSlReadDataResp = 27,
    kSlWriteDataResp = 28,
    kSlMemInit = 30,
    kSlMemClear = 31,
    kSlMemFree = 32,
    kSlBuildIdResp = 37,
    kSlBuildVerifyIoResp = 38,
    kSlBuildWriteDataResp = 39,
    kSlGetSlsError = 40,
    kSlChangeAppData = 41,
    kSlConvertFiletimeToString = 43,
};

// Compared with the result of Code. Where a response fails with it, the handlers leave the buffer
// and its pending flag as they are, so the answer can be sent again.
constexpr int kTryLater = 12;
constexpr std::uint32_t kMemSize = 8192;
constexpr std::uint16_t kQualityUnknownId = 4;

// The one serving module of the process, for the library's callback.
UDIOT* gCurrent = nullptr;

// The library takes a plain function, so the object is reached through gCurrent; an event that
// comes while no module is current is dropped.
void EventCallback(SL_HIOT hiot, std::uint16_t code, void* appData, const void* data) {
    if (gCurrent) gCurrent->OnEvent(hiot, code, appData, data);
}

// Keeps the low 16 bits: the result 0x8004000C, negative as a signed number, gives 12. The sign is
// lost here, so success has to be tested on the full result.
int Code(std::int32_t result) {
    return static_cast<int>(static_cast<std::uint32_t>(result) & 0xFFFF);
}

// A terminated UTF-16 text the library vouches for, read at most `max` units.
std::string TextOf(const std::uint16_t* text, std::size_t max) {
    // A null pointer gives an empty text, and a text without terminator ends after `max` units,
    // not bytes.
    std::u16string s;
    for (std::size_t i = 0; text && i < max && text[i] != 0; ++i)
        s.push_back(static_cast<char16_t>(text[i]));
    return platform::bytes::utf16ToUtf8(s);
}

// Null for a code that is not listed, which makes OnEvent log the number instead.
const char* EventName(std::uint16_t code) {
    switch (code) {
    case SL_EVT_CONN_LINK:
        return "SL_EVT_CONN_LINK";
    case SL_EVT_DISCONN_LINK:
        return "SL_EVT_DISCONN_LINK";
    case SL_EVT_CONFIG_IO:
        return "SL_CONFIG_IO";
    case SL_EVT_CONFIG_IO_SCAN:
        return "SL_CONFIG_IO (start scan)";
    case SL_EVT_DECONFIG_IO:
        return "SL_EVT_DECONFIG_IO";
    case SL_EVT_START_SCAN:
        return "SL_EVT_START_SCAN";
    case SL_EVT_STOP_SCAN:
        return "SL_EVT_STOP_SCAN";
    case SL_EVT_VERIFY_IO:
        return "SL_EVT_VERIFY_IO";
    case SL_EVT_READ_DATA:
        return "SL_EVT_READ_DATA";
    case SL_EVT_WRITE_DATA:
        return "SL_EVT_WRITE_DATA";
    case SL_EVT_START_SCAN_BLOCK:
        return "SL_EVT_START_SCAN (block)";
    case SL_EVT_STOP_SCAN_BLOCK:
        return "SL_EVT_STOP_SCAN (block)";
    case SL_EVT_ERROR:
        return "SL_EVT_ERROR";
    case SL_EVT_SLS_WRITE_ERROR:
        return "SL_EVT_SLS_WRITE_ERROR";
    case SL_EVT_SLS_READ_ERROR:
        return "SL_EVT_SLS_READ_ERROR";
    case SL_EVT_MEMORY_ERROR:
        return "SL_EVT_MEMORY_ERROR";
    case SL_EVT_CORRUPT_PACKET:
        return "SL_EVT_CORRUPT_PACKET";
    case SL_EVT_CLOSE:
        return "SL_EVT_CLOSE";
    case SL_EVT_SERVER_CLOSE:
        return "SL_EVT_SERVER_CLOSE";
    case SL_EVT_NO_HEARTBEAT:
        return "SL_EVT_NO_HEARTBEAT";
    case SL_EVT_BUFFER_WARNING:
        return "SL_EVT_BUFFER_WARNING";
    case SL_EVT_BUFFER_LOWATER:
        return "SL_EVT_BUFFER_LOWATER";
    case SL_EVT_HEARTBEAT:
        return "SL_EVT_HEARTBEAT";
    default:
        return nullptr;
    }
}

// Text to a number: the last decimal character becomes "."; nullopt when it is no number.
std::optional<double> Number(std::string text, char decimal) {
    // With "," as the decimal character "12,5" becomes "12.5" and reads as 12.5. In "1.234,5" the
    // result is "1.234.5", which leaves ".5" unread and is refused; thousands separators are
    // therefore not accepted.
    auto at = text.rfind(decimal);
    if (at != std::string::npos) text[at] = '.';
    const char* begin = text.c_str();
    char* end = nullptr;
    double x = std::strtod(begin, &end);
    // Nothing was converted: the text is empty, blank or starts with something that is no number.
    if (end == begin) return std::nullopt;
    // strtod skips leading blanks by itself, but trailing ones have to be passed over here; "5 "
    // is a number, "5 x" is not.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0') return std::nullopt;
    return x;
}

// Copies the bits instead of converting the number: 0x3F800000 gives 1.0, where a cast would give
// 1065353216.0.
float FloatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// F has to be the exact type of the library function at `index`, which is why the callers write
// decltype(&slName). An entry that was not found gives kDefaultResult instead of a call through
// null.
template <class F, class... A> std::int32_t UDIOT::Call(std::size_t index, A... args) {
    auto f = reinterpret_cast<F>(fw_.Dazolink().Entry(index));
    return f ? f(args...) : DazolinkLibrary::kDefaultResult;
}

UDIOT::~UDIOT() {
    StopDazolinkServer();
    if (gCurrent == this) gCurrent = nullptr;
}

void UDIOT::LogResult(const char* call, std::int32_t result) {
    if (settings_.debugCalls) fw_.Log().Printf("called %s, hResult = %d", call, result);
}

std::string UDIOT::SettingsProblem(const platform::registry::Registry& registry, const std::string& key) {
    // The values of the framework's key, every one of them its own; NTService too, which Brisko's
    // registration as a service writes into "Brisko_IOServer", the framework's key where the driver-name
    // extension is "_IOServer".
    const std::vector<std::string> own = {
        "EnableDazolink",       "RunWithoutDazolinkDLL",     "DebugDazolinkEvents",
        "DebugDazolinkCalls",   "DazolinkSendHeartBeat",     "DazolinkCheckHeartBeat",
        "DazolinkReflectPokes", "DazolinkFlushReadOnDemand", "DazolinkFlushWriteOnDemand"};
    // NTService is added to this list but not to `own`. A setting newly read from the framework's
    // key has to be added to `own`, or it would be missing from both lists.
    std::vector<std::string> keys = own;
    keys.push_back("NTService");
    return platform::settings::StrictProblem(
        registry.File(),
        {{platform::registry::Registry::SectionName(platform::registry::Root::LocalMachine, key), keys,
          own}});
}

// True only when slOpenServer succeeded. StartProblem text and listen error are reset first, so
// what they hold afterwards belongs to this attempt.
bool UDIOT::StartDazolinkServer() {
    const platform::registry::Registry registry = fw_.RegistryReading();
    auto root = platform::registry::Root::LocalMachine;
    const auto& key = fw_.RegistryKey();
    auto get = [&](const char* value, std::uint32_t def) {
        return registry.ReadDword(root, key, value, def);
    };
    startProblem_.clear();
    listenError_ = 0;
    // A switch or setting meant and not read ("EnableDazolnk=dword:00000000") keeps the server closed.
    if (std::string problem = SettingsProblem(registry, key); !problem.empty()) {
        startProblem_ = problem;
        fw_.Log().Line("Dazolink not started: " + problem);
        return false;
    }
    settings_.enableDazolink = get("EnableDazolink", 1);
    // Any value but 1 means switched off. startProblem_ stays empty here, which tells a server
    // that was switched off from one that failed.
    if (settings_.enableDazolink != 1) return false;
    settings_.debugEvents = get("DebugDazolinkEvents", 0);
    settings_.debugCalls = get("DebugDazolinkCalls", 0);
    settings_.sendHeartBeat = get("DazolinkSendHeartBeat", 10000);
    settings_.checkHeartBeat = get("DazolinkCheckHeartBeat", 60000);
    settings_.reflectPokes = get("DazolinkReflectPokes", 1);
    settings_.flushReadOnDemand = get("DazolinkFlushReadOnDemand", 1);
    settings_.flushWriteOnDemand = get("DazolinkFlushWriteOnDemand", 1);

    // What the library says of its last failure, kept for the program to tell.
    auto slsProblem = [&](const std::string& fallback) {
        // Stays 0 when the library has no such entry, so the caller then logs 0 as the error
        // number.
        std::int32_t sls = 0;
        std::uint16_t text[200] = {};
        Call<decltype(&slGetSlsError)>(kSlGetSlsError, &sls, text, 200u);
        startProblem_ = TextOf(text, 200);
        if (startProblem_.empty()) startProblem_ = fallback;
        return sls;
    };
    std::int32_t r = Call<decltype(&slInit)>(kSlInit, fw_.MainWindow(), 14u);
    LogResult("slInit", r);
    if (r < 0) {
        fw_.Log().Printf("Dazolink not initialized, hResult = %d", Code(r));
        startProblem_ = fw_.Dazolink().Loaded()
                            ? "the library did not initialize (error " + std::to_string(Code(r)) + ")"
                            : "the library " + fw_.Dazolink().FileName() + " cannot be loaded";
        if (Code(r) == kTryLater) {
            const int sls = slsProblem(startProblem_);
            fw_.Log().Printf("Dazolink Stream Layer failed initialization (SLS error: %d, %s)", sls,
                             startProblem_.c_str());
        }
        return false;
    }
    // The application name is the driver name up to its first blank.
    std::string app = fw_.DriverName().substr(0, fw_.DriverName().find(' '));
    // Without a blank find gives npos and the whole driver name is used; "My Server" gives "My".
    // The converted name has to live until slOpenServer has returned, since only its pointer is
    // passed.
    auto name = platform::bytes::utf8ToUtf16(app);
    // Set before the server opens, so an event raised during the call already finds its module.
    // The failure branch takes it back.
    gCurrent = this;
    r = Call<decltype(&slOpenServer)>(kSlOpenServer, reinterpret_cast<const std::uint16_t*>(name.c_str()),
                                      &EventCallback, 0u, &server_);
    LogResult("slOpenServer", r);
    if (r < 0) {
        gCurrent = nullptr;
        // The library names the address it could not listen on and gives the socket error.
        const int sls = slsProblem("the server did not open (error " + std::to_string(Code(r)) + ")");
        // Only a failure to listen fills listenError_; other open errors leave it 0 and are told
        // through startProblem_ alone.
        if (Code(r) == SL_ERR_LISTEN) listenError_ = sls;
        return false;
    }
    running_ = true;
    connectionList_.clear();
    connections_.clear();
    return true;
}

// running_ is cleared first, so a nested stop or a flush returns at once. The connection records
// and gCurrent stay until slCloseServer and slTerm have returned, so events raised by those calls
// can still be matched to their connections.
void UDIOT::StopDazolinkServer() {
    if (!running_) return;
    running_ = false;
    std::int32_t r = Call<decltype(&slCloseServer)>(kSlCloseServer, server_, 0u);
    if (settings_.debugCalls) fw_.Log().Printf("called slCloseServer: %d", r);
    r = Call<decltype(&slTerm)>(kSlTerm);
    if (r < 0)
        fw_.Log().Printf("slTerm failed: %d", r);
    else if (settings_.debugCalls)
        fw_.Log().Printf("called slTerm: %d", r);
    connectionList_.clear();
    connections_.clear();
    if (gCurrent == this) gCurrent = nullptr;
}

// The application data carries the connection's id in a pointer's place, put there by
// slChangeAppData in HandleConnLink. It is looked up and not dereferenced; callers have to test
// the result for null.
DazolinkConnection* UDIOT::ConnOf(void* appData, std::uint32_t& id) const {
    id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(appData));
    return connections_.get(id);
}

std::string UDIOT::LinkText(const DazolinkConnection& conn, std::size_t offset, std::size_t end) const {
    // A name without terminator ends with its field.
    std::u16string s;
    // Two bytes make a character, low byte first: 41 00 is "A". Testing at + 1 keeps both bytes
    // inside the field, and an odd last byte is ignored.
    for (std::size_t at = offset; at + 1 < end; at += 2) {
        char16_t c = static_cast<char16_t>(conn.linkInfo[at] | (conn.linkInfo[at + 1] << 8));
        if (c == 0) break;
        s.push_back(c);
    }
    return platform::bytes::utf16ToUtf8(s);
}

// Each field ends where the next begins, so the offset of the following field serves as the end.
std::string UDIOT::ClientNames(const DazolinkConnection& conn) const {
    return LinkText(conn, SL_LI_CLIENT_NAME, SL_LI_CLIENT_USER) + " " +
           LinkText(conn, SL_LI_CLIENT_NODE, SL_LI_CLIENT_NAME);
}

// The handlers that take an id look the connection up again without testing it, so the test of
// `conn` here is what guards them. Events for an unknown connection are dropped or logged without
// names.
void UDIOT::OnEvent(SL_HIOT hiot, std::uint16_t code, void* appData, const void* data) {
    std::uint32_t id = 0;
    DazolinkConnection* conn = ConnOf(appData, id);
    if (settings_.debugEvents) {
        const char* name = EventName(code);
        if (name)
            fw_.Log().Printf("%s: hiot=%x, data=%s", name, hiot, data ? "yes" : "end");
        else
            fw_.Log().Printf("unknown Dazolink event %x: hiot=%x", code, hiot);
    }
    auto names = [&] { return conn ? ClientNames(*conn) : std::string(); };
    // The cast holds only for the error events; for the other codes `data` has another type or is
    // null, so `error` must not be read there.
    const auto* error = static_cast<const SL_ERROR_INFO*>(data);
    switch (code) {
    case SL_EVT_CONN_LINK:
        HandleConnLink(hiot, data);
        break;
    // Both events configure an item; the scan variant also asks for its scan to start once the
    // answer has gone out.
    case SL_EVT_CONFIG_IO:
    case SL_EVT_CONFIG_IO_SCAN:
        if (conn) HandleConfigureIO(id, data, code == SL_EVT_CONFIG_IO_SCAN);
        break;
    case SL_EVT_DECONFIG_IO:
        if (conn) HandleDeconfigureIO(id, data);
        break;
    case SL_EVT_START_SCAN:
        if (conn) HandleStartScan(id, data);
        break;
    case SL_EVT_STOP_SCAN:
        if (conn) HandleStopScan(id, data);
        break;
    case SL_EVT_VERIFY_IO:
        if (conn) HandleVerifyAddress(id, data);
        break;
    case SL_EVT_READ_DATA:
        if (conn) HandleReadData(id, data);
        break;
    case SL_EVT_WRITE_DATA:
        if (conn) HandleWriteData(id, data);
        break;
    // A block event brings its whole list at once and is answered at once, so there is no end
    // event, and one without data is ignored.
    case SL_EVT_START_SCAN_BLOCK:
    case SL_EVT_STOP_SCAN_BLOCK:
        if (conn && data) HandleScanBlock(id, data, code == SL_EVT_START_SCAN_BLOCK);
        break;
    // The connection and the error record can each be missing; the short form of the message then
    // shows 0:0 or the numbers alone.
    case SL_EVT_ERROR:
        if (conn && error) {
            auto n = names();
            fw_.Log().Printf("Received error from %s: %s (%d:%d)", n.c_str(),
                             TextOf(error->text, 200).c_str(), error->code, error->subcode);
        } else
            fw_.Log().Printf("Received error from client (%d:%d)", error ? error->code : 0,
                             error ? error->subcode : 0);
        break;
    case SL_EVT_SLS_WRITE_ERROR:
        if (conn && error)
            fw_.Log().Printf("Dazolink Stream communication sending to %s discontinued: %s (%d)",
                             names().c_str(), TextOf(error->text, 200).c_str(), error->code);
        else
            fw_.Log().Printf("Dazolink Stream comunication failure on send (%d)", error ? error->code : 0);
        break;
    case SL_EVT_SLS_READ_ERROR:
        if (conn && error)
            fw_.Log().Printf("Dazolink Stream communication failure receiving from %s: %s (%d)",
                             names().c_str(), TextOf(error->text, 200).c_str(), error->code);
        else
            fw_.Log().Printf("Dazolink Stream communication failure on receive (%d)",
                             error ? error->code : 0);
        break;
    case SL_EVT_MEMORY_ERROR:
        if (conn)
            fw_.Log().Printf("Dazolink Memory error on %s connection", names().c_str());
        else
            fw_.Log().Line("Dazolink Memory error");
        break;
    case SL_EVT_CORRUPT_PACKET:
        if (conn)
            fw_.Log().Printf("Dazolink Corrupt packet received on %s connection", names().c_str());
        else
            fw_.Log().Line("Dazolink Corrupt packet received");
        break;
    case SL_EVT_CLOSE:
        if (conn) HandleClose(id);
        break;
    // Found by the library's handle instead of the application data, so this one needs no
    // connection from above.
    case SL_EVT_NO_HEARTBEAT:
        HandleNoHeartbeat(hiot);
        break;
    // From here on DazolinkNewValueFromComm only marks the connection's items.
    // SL_EVT_BUFFER_LOWATER ends this through Resume, which sends the marked ones.
    case SL_EVT_BUFFER_WARNING:
        if (conn) {
            conn->postponed = true;
            fw_.Log().Printf("postponing Dazolink advise sends at client request on %s connection",
                             names().c_str());
        }
        break;
    case SL_EVT_BUFFER_LOWATER:
        if (conn) Resume(*conn);
        break;
    default:
        break; // SL_EVT_DISCONN_LINK, SL_EVT_SERVER_CLOSE, SL_EVT_HEARTBEAT: logged only
    }
}

// Opens the topic the client names, makes the connection record with its two buffers, ties the
// record's id to the link and only then accepts. A failure on the way undoes the earlier steps and
// answers with a refusal.
void UDIOT::HandleConnLink(SL_HIOT hiot, const void* data) {
    if (hiot == 0) return;
    if (!data) {
        fw_.Log().Printf("%s: invalid pointer returned from Dazolink", "IOTHandleConnLink");
        return;
    }
    auto conn = std::make_unique<DazolinkConnection>();
    // The block is copied because the names in it are read again long after this event, for the
    // log lines of later errors. `data` has to span SL_LINKINFO_SIZE bytes.
    std::memcpy(conn->linkInfo.data(), data, SL_LINKINFO_SIZE);
    conn->hiot = hiot;
    std::string topicName = LinkText(*conn, SL_LI_TOPIC, SL_LI_MAJOR);
    int major = conn->linkInfo[SL_LI_MAJOR], minor = conn->linkInfo[SL_LI_MINOR];
    fw_.Log().Printf("SL_EVT_CONN_LINK(%s %s %s %s): hiot=%x, topic=%s, major=%d, minor=%d, ltype=%x",
                     LinkText(*conn, SL_LI_CLIENT_NODE, SL_LI_CLIENT_NAME).c_str(),
                     LinkText(*conn, SL_LI_CLIENT_NAME, SL_LI_CLIENT_USER).c_str(),
                     LinkText(*conn, SL_LI_CLIENT_USER, SL_LI_CLIENT_INFO).c_str(),
                     LinkText(*conn, SL_LI_CLIENT_INFO, SL_LINKINFO_SIZE).c_str(), hiot, topicName.c_str(),
                     major, minor, conn->linkInfo[SL_LI_LINKTYPE]);
    SL_LINK_ANSWER answer{0, {1, 3, 0, 0, 0, 0}};
    // Each path from the topic check on sends exactly one answer, 1 to accept or 0 to refuse.
    auto answerWith = [&](std::uint32_t accept) {
        answer.accept = accept;
        std::int32_t r = Call<decltype(&slConnLinkResp)>(kSlConnLinkResp, hiot, &answer);
        if (r < 0) fw_.Log().Printf("slConnLinkResp failed: %d", r);
    };
    IdLogDev topic = fw_.OpenTopic(topicName);
    // The topic is opened before the version is looked at, so a link with another major version
    // has to give it back. The minor version is logged but does not decide anything.
    if (!topic || major != SL_VERSION_MAJOR) {
        if (topic) fw_.CloseTopic(topic);
        answerWith(0);
        return;
    }
    conn->topic = topic;
    // When the first allocation fails the second is not tried; `refuse` therefore frees only the
    // buffers that are set.
    bool buffers = Call<decltype(&slMemInit)>(kSlMemInit, &conn->writeBuffer, kMemSize) >= 0 &&
                   Call<decltype(&slMemInit)>(kSlMemInit, &conn->configBuffer, kMemSize) >= 0;
    // `conn` is moved into the table on the next line; this pointer stays good until the id is
    // removed from it.
    auto* record = conn.get();
    std::uint32_t id = connections_.add(std::move(conn));
    // The buffers are freed before the record that holds their handles is removed. The id may not
    // be in connectionList_ yet, in which case removing it there does nothing.
    auto refuse = [&] {
        connectionList_.remove(id);
        if (record->writeBuffer) Call<decltype(&slMemFree)>(kSlMemFree, record->writeBuffer);
        if (record->configBuffer) Call<decltype(&slMemFree)>(kSlMemFree, record->configBuffer);
        connections_.remove(id);
        fw_.CloseTopic(topic);
        answerWith(0);
    };
    if (!buffers) {
        fw_.Log().Printf("%s: memory allocation error", "IOTHandleConnLink");
        refuse();
        return;
    }
    connectionList_.push_back(id);
    // Has to come before the acceptance: the client's next events carry this id, and without it
    // ConnOf could not find the connection.
    if (Call<decltype(&slChangeAppData)>(kSlChangeAppData, hiot,
                                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(id))) < 0) {
        fw_.Log().Printf("%s: slChangeAppData error", "IOTHandleConnLink");
        refuse();
        return;
    }
    answerWith(1);
    fw_.Log().Printf("accepted Dazolink connection from client=%s %s %s %s",
                     LinkText(*record, SL_LI_CLIENT_NODE, SL_LI_CLIENT_NAME).c_str(),
                     LinkText(*record, SL_LI_CLIENT_NAME, SL_LI_CLIENT_USER).c_str(),
                     LinkText(*record, SL_LI_CLIENT_USER, SL_LI_CLIENT_INFO).c_str(),
                     LinkText(*record, SL_LI_CLIENT_INFO, SL_LINKINFO_SIZE).c_str());
}

// The connection's own topic is closed here, while each item closes the one it opened itself. The
// items go while the record still exists, because DeleteItem works on its client list and id
// table.
void UDIOT::HandleClose(std::uint32_t connId) {
    auto* conn = connections_.get(connId);
    if (!conn) return;
    fw_.CloseTopic(conn->topic);
    connectionList_.remove(connId);
    DeleteAllItems(*conn);
    for (SL_HMEM mem : {conn->writeBuffer, conn->configBuffer})
        if (std::int32_t r = Call<decltype(&slMemFree)>(kSlMemFree, mem); r < 0) LogResult("slMemFree", r);
    connections_.remove(connId);
}

// Null when the client is gone or belongs to another protocol. The type test is what makes the
// cast valid, since `part` is a DazolinkItem only for kCommDazolink clients.
DazolinkItem* UDIOT::Item(HComm client) const {
    auto* c = fw_.Client(client);
    return c && c->commType == kCommDazolink ? static_cast<DazolinkItem*>(c->part.get()) : nullptr;
}

// Gives 0 when the address has no "!", the topic cannot be opened or the client cannot be created.
// On success the item owns one opening of its topic, which DeleteItem closes. The caller sets the
// client's id afterwards.
HComm UDIOT::CreateItem(std::uint32_t connId, DazolinkConnection& conn, const std::string& address) {
    // The first "!" divides the address: "plc1!a!b" is the item "a!b" of the topic "plc1".
    auto bang = address.find('!');
    if (bang == std::string::npos) return 0;
    IdLogDev topic = fw_.OpenTopic(address.substr(0, bang));
    if (!topic) return 0;
    HComm client =
        fw_.CommCreate(topic, address.substr(bang + 1), kCommDazolink, connId, conn.firstClient, true);
    if (!client) {
        fw_.CloseTopic(topic);
        return 0;
    }
    fw_.CommLinkToPoint(topic, client);
    auto part = std::make_unique<DazolinkItem>();
    part->topic = topic;
    fw_.Client(client)->part = std::move(part);
    return client;
}

// Undoes what the item holds before its record goes: activations, the entry in the id table and
// the opening of the topic.
void UDIOT::DeleteItem(DazolinkConnection& conn, HComm client) {
    auto* item = Item(client);
    auto* c = fw_.Client(client);
    if (!item || !c) return;
    // Has to be read before the record is deleted. After the last item the position becomes 0, and
    // Resume then begins at the first one.
    if (conn.resumePosition == client) conn.resumePosition = c->next;
    item->sendPending = 0;
    // Copied, because `item` goes with the client in CommDelete and the topic is still needed to
    // close it.
    IdLogDev topic = item->topic;
    // Activations are counted one by one: scanning holds one and each waiting read holds another.
    // An item that scans with two waiting reads is deactivated three times.
    if (item->scan & kScanning) fw_.CommDeactivate(topic, client);
    for (; item->waitingReads > 0; --item->waitingReads)
        fw_.CommDeactivate(topic, client);
    // The entry is removed only when it leads to this client. An item refused as a duplicate, or
    // made just to verify an address, must not take away the entry of another item.
    if (FindClientId(conn, item->id) == client) RemoveClientId(conn, item->id);
    fw_.CommDelete(topic, client, conn.firstClient);
    fw_.CloseTopic(topic);
}

void UDIOT::DeleteAllItems(DazolinkConnection& conn) {
    // Takes the head each time, since CommDelete receives firstClient to unlink the client from
    // the list.
    while (conn.firstClient)
        DeleteItem(conn, conn.firstClient);
    conn.resumePosition = 0;
}

// False when the id is taken already, with its owner in `holder`; `holder` is left alone
// otherwise.
bool UDIOT::SaveClientId(DazolinkConnection& conn, std::uint32_t id, HComm client, HComm& holder) {
    auto& bucket = conn.ids[id % DazolinkConnection::kIdBuckets];
    // The buckets are sorted by id, and a pair with client 0 sorts before any real client of the
    // same id. The search thus stops at the id's entry or, if there is none, at the place where
    // inserting keeps the order.
    auto it = std::lower_bound(bucket.begin(), bucket.end(), std::make_pair(id, HComm{0}));
    if (it != bucket.end() && it->first == id) {
        holder = it->second;
        return false;
    }
    bucket.insert(it, {id, client});
    return true;
}

// 0 when the id is unknown; it searches in the same order that SaveClientId keeps.
HComm UDIOT::FindClientId(const DazolinkConnection& conn, std::uint32_t id) const {
    const auto& bucket = conn.ids[id % DazolinkConnection::kIdBuckets];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), std::make_pair(id, HComm{0}));
    return it != bucket.end() && it->first == id ? it->second : 0;
}

void UDIOT::RemoveClientId(DazolinkConnection& conn, std::uint32_t id) {
    auto& bucket = conn.ids[id % DazolinkConnection::kIdBuckets];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), std::make_pair(id, HComm{0}));
    if (it != bucket.end() && it->first == id) bucket.erase(it);
}

// With data, one item is created and its answer added to configBuffer; without data, the collected
// answers are sent. A refused item is answered too, with status 0, so the client hears about each
// id it sent.
void UDIOT::HandleConfigureIO(std::uint32_t connId, const void* data, bool start) {
    auto* conn = connections_.get(connId);
    if (data) {
        const auto* cfg = static_cast<const SL_CONFIG_ITEM*>(data);
        std::string address = TextOf(cfg->address, SL_MAX_TEXT + 1);
        HComm client = CreateItem(connId, *conn, address);
        if (client) {
            Item(client)->id = cfg->id;
            HComm holder = 0;
            if (!SaveClientId(*conn, cfg->id, client, holder)) {
                auto* h = fw_.Client(holder);
                auto* topic = h ? fw_.Topic(h->topic) : nullptr;
                auto* point = h ? fw_.Point(h->point) : nullptr;
                std::string held = (topic ? topic->name : "") + "!" + (point ? point->name : "");
                fw_.Log().Printf("duplicate ClientId of %u for %s -- already assigned to %s.", cfg->id,
                                 address.c_str(), held.c_str());
                // The id stays with its first holder. This item's own id is cleared before the
                // deletion and the client is answered as refused.
                Item(client)->id = 0;
                DeleteItem(*conn, client);
                client = 0;
            }
        }
        // Only marked here: the scan starts in CarryOutStarts after the configuration answer has
        // been sent, so the first value does not overtake the answer that makes the id known.
        if (client && start && !(Item(client)->scan & kScanning)) Item(client)->scan |= kStartPending;
        if (std::int32_t r =
                Call<decltype(&slBuildIdResp)>(kSlBuildIdResp, conn->configBuffer, cfg->id, client ? 1u : 0u);
            r < 0)
            fw_.Log().Printf("%s: slBuildIdResp failed: %d", "IOTHandleConfigureIO", r);
        conn->configPending = true;
        return;
    }
    // An end event with nothing collected sends no answer.
    if (!conn->configPending) return;
    std::int32_t r = Call<decltype(&slConfigIoResp)>(kSlConfigIoResp, conn->hiot, conn->configBuffer);
    LogResult("slConfigIoResp", r);
    // Buffer, pending flag and start marks all stay, so the next end event sends the same answers
    // again and carries out the starts then.
    if (r < 0 && Code(r) == kTryLater) return;
    Call<decltype(&slMemClear)>(kSlMemClear, conn->configBuffer);
    conn->configPending = false;
    // When the answer could not be sent, status 0 clears the start marks without starting
    // anything.
    CarryOutStarts(*conn, r >= 0 ? 1u : 0u);
}

// Works like HandleConfigureIO and shares its buffer and pending flag.
void UDIOT::HandleDeconfigureIO(std::uint32_t connId, const void* data) {
    auto* conn = connections_.get(connId);
    if (data) {
        std::uint32_t id = *static_cast<const std::uint32_t*>(data);
        bool ok = true;
        // Id 0 means all items of the connection and succeeds even when there are none; another id
        // that is not found is answered with status 0.
        if (id == 0)
            DeleteAllItems(*conn);
        else if (HComm client = FindClientId(*conn, id))
            DeleteItem(*conn, client);
        else
            ok = false;
        if (std::int32_t r =
                Call<decltype(&slBuildIdResp)>(kSlBuildIdResp, conn->configBuffer, id, ok ? 1u : 0u);
            r < 0)
            fw_.Log().Printf("%s: slBuildIdResp failed: %d", "IOTHandleDeconfigureIO", r);
        conn->configPending = true;
        return;
    }
    if (!conn->configPending) return;
    std::int32_t r = Call<decltype(&slDeconfigIoResp)>(kSlDeconfigIoResp, conn->hiot, conn->configBuffer);
    LogResult("slDeconfigIoResp", r);
    if (r < 0 && Code(r) == kTryLater) return;
    Call<decltype(&slMemClear)>(kSlMemClear, conn->configBuffer);
    conn->configPending = false;
}

// Tries an address by creating an item and deleting it again, so that the check runs through the
// same steps as a real configuration. The item gets no entry in the id table.
void UDIOT::HandleVerifyAddress(std::uint32_t connId, const void* data) {
    auto* conn = connections_.get(connId);
    if (data) {
        std::string address = TextOf(static_cast<const std::uint16_t*>(data), SL_MAX_TEXT + 1);
        HComm client = CreateItem(connId, *conn, address);
        std::uint16_t type = PT_NONE;
        // An address that cannot be created is reported with PT_NONE and status 0. The type has to
        // be read before the item is deleted below.
        if (client)
            if (auto* p = fw_.Point(fw_.Client(client)->point)) type = p->type;
        if (std::int32_t r = Call<decltype(&slBuildVerifyIoResp)>(kSlBuildVerifyIoResp, conn->configBuffer,
                                                                  client ? 1u : 0u, type);
            r < 0)
            fw_.Log().Printf("%s: slBuildVerifyIoResp failed: %d", "IOTHandleVerifyAddress", r);
        if (client) DeleteItem(*conn, client);
        return;
    }
    std::int32_t r = Call<decltype(&slVerifyIoResp)>(kSlVerifyIoResp, conn->hiot, conn->configBuffer);
    LogResult("slVerifyIoResp", r);
    if (r < 0 && Code(r) == kTryLater) return;
    Call<decltype(&slMemClear)>(kSlMemClear, conn->configBuffer);
}

bool UDIOT::ValidValue(HComm client) const {
    auto* c = fw_.Client(client);
    auto* p = c ? fw_.Point(c->point) : nullptr;
    return p && (p->flags & kPointValidVTQ);
}

// An item that scans already is left alone, which keeps its scan at a single activation. The
// current value, if valid, goes out at once, so the client need not wait for the next change.
void UDIOT::StartItem(DazolinkConnection& conn, HComm client) {
    auto* item = Item(client);
    if (!item || (item->scan & kScanning)) return;
    fw_.CommActivate(item->topic, client);
    item->scan |= kScanning;
    SendUpdate(conn, client);
}

void UDIOT::StopItem(HComm client) {
    auto* item = Item(client);
    if (!item || !(item->scan & kScanning)) return;
    fw_.CommDeactivate(item->topic, client);
    item->scan &= static_cast<std::uint8_t>(~kScanning);
    // Otherwise a value postponed before the stop would still count as owed once the item is
    // started again.
    item->sendPending = 0;
}

// The mark is cleared whatever the status, so a failed batch leaves nothing behind that a later
// one would start by accident.
void UDIOT::CarryOutStarts(DazolinkConnection& conn, std::uint32_t status) {
    for (HComm c = conn.firstClient; c;) {
        // Read before the item is worked on, so the walk does not depend on the record after the
        // call.
        HComm next = fw_.Client(c)->next;
        if (auto* item = Item(c); item && (item->scan & kStartPending)) {
            item->scan &= static_cast<std::uint8_t>(~kStartPending);
            if (status == 1) StartItem(conn, c);
        }
        c = next;
    }
}

// The counterpart of CarryOutStarts for the stop marks.
void UDIOT::CarryOutStops(DazolinkConnection& conn, std::uint32_t status) {
    for (HComm c = conn.firstClient; c;) {
        HComm next = fw_.Client(c)->next;
        if (auto* item = Item(c); item && (item->scan & kStopPending)) {
            item->scan &= static_cast<std::uint8_t>(~kStopPending);
            if (status == 1) StopItem(c);
        }
        c = next;
    }
}

// One unknown id fails the whole batch. If 5 and 7 exist and 9 does not, the run 5, 9, 7 marks 5,
// sets the status to 0 at 9 and ignores 7; the end event clears the mark of 5, starts nothing and
// answers 0.
void UDIOT::HandleStartScan(std::uint32_t connId, const void* data) {
    auto* conn = connections_.get(connId);
    if (data) {
        if (conn->startScanStatus != 1) return;
        std::uint32_t id = *static_cast<const std::uint32_t*>(data);
        if (id == 0) {
            for (HComm c = conn->firstClient; c; c = fw_.Client(c)->next)
                if (auto* item = Item(c); item && !(item->scan & kScanning)) item->scan |= kStartPending;
        } else if (HComm c = FindClientId(*conn, id))
            Item(c)->scan |= kStartPending;
        else
            conn->startScanStatus = 0;
        return;
    }
    // Here the items start before the answer is sent, unlike in HandleConfigureIO; their ids are
    // known to the client already.
    CarryOutStarts(*conn, conn->startScanStatus);
    std::int32_t r = Call<decltype(&slStartScanResp)>(kSlStartScanResp, conn->hiot, conn->startScanStatus);
    LogResult("slStartScanResp", r);
    if (r >= 0)
        conn->startScanStatus = 1;
    else
        fw_.Log().Printf("%s: slStartScanResp failed: %d", "IOTHandleStartScan", r);
}

// Collects and answers like HandleStartScan, with a mark and a status of its own, so a run of
// starts and a run of stops do not disturb each other.
void UDIOT::HandleStopScan(std::uint32_t connId, const void* data) {
    auto* conn = connections_.get(connId);
    if (data) {
        if (conn->stopScanStatus != 1) return;
        std::uint32_t id = *static_cast<const std::uint32_t*>(data);
        if (id == 0) {
            for (HComm c = conn->firstClient; c; c = fw_.Client(c)->next)
                if (auto* item = Item(c); item && (item->scan & kScanning)) item->scan |= kStopPending;
        } else if (HComm c = FindClientId(*conn, id))
            Item(c)->scan |= kStopPending;
        else
            conn->stopScanStatus = 0;
        return;
    }
    CarryOutStops(*conn, conn->stopScanStatus);
    std::int32_t r = Call<decltype(&slStopScanResp)>(kSlStopScanResp, conn->hiot, conn->stopScanStatus);
    LogResult("slStopScanResp", r);
    if (r >= 0)
        conn->stopScanStatus = 1;
    else
        fw_.Log().Printf("%s: slStopScanResp failed: %d", "IOTHandleStopScan", r);
}

void UDIOT::HandleScanBlock(std::uint32_t connId, const void* data, bool start) {
    auto* conn = connections_.get(connId);
    const auto* block = static_cast<const SL_ID_BLOCK*>(data);
    // Every id is resolved first: one that is not there fails the block and changes nothing.
    std::vector<HComm> targets;
    bool ok = true;
    for (std::uint32_t i = 0; i < block->count && ok; ++i) {
        std::uint32_t id = block->ids[i];
        // Id 0 stands for all items. An item listed twice does no harm, because StartItem and
        // StopItem return when the item is already in the wanted state.
        if (id == 0)
            for (HComm c = conn->firstClient; c; c = fw_.Client(c)->next)
                targets.push_back(c);
        else if (HComm c = FindClientId(*conn, id))
            targets.push_back(c);
        else
            ok = false;
    }
    if (ok)
        for (HComm c : targets)
            start ? StartItem(*conn, c) : StopItem(c);
    std::int32_t r = start
                         ? Call<decltype(&slStartScanResp)>(kSlStartScanResp, conn->hiot, ok ? 1u : 0u)
                         : Call<decltype(&slStopScanResp)>(kSlStopScanResp, conn->hiot, conn->stopScanStatus);
    LogResult(start ? "slStartScanResp" : "slStopScanResp", r);
    if (r < 0)
        fw_.Log().Printf("%s: %s failed: %d", start ? "IOTHandleStartScanBlock" : "IOTHandleStopScanBlock",
                         start ? "slStartScanResp" : "slStopScanResp", r);
}

// For a string the record points into `text`, so the caller has to keep `text` alive and unchanged
// until the library call has returned. A client without point gives a record with just the id.
SL_VALUE UDIOT::ValueRecord(HComm client, std::u16string& text) const {
    SL_VALUE v{};
    auto* c = fw_.Client(client);
    auto* p = c ? fw_.Point(c->point) : nullptr;
    auto* item = Item(client);
    v.id = item ? item->id : 0;
    if (!p) return v;
    v.time = p->time;
    v.quality = p->quality;
    // Passed on unconverted, so the PT_ numbers have to agree with the SL_TYPE_ ones that LogValue
    // and the library read.
    v.type = p->type;
    if (p->type == PT_STRING) {
        // An empty text for a string point without string.
        text = platform::bytes::utf8ToUtf16(fw_.Strings().StrValString(p->ptVal).value_or(""));
        // Points at the buffer of the caller's string; a local string here would leave the pointer
        // dangling.
        v.value.str = reinterpret_cast<const std::uint16_t*>(text.c_str());
    } else if (p->type == PT_DISCRETE)
        v.value.u = p->ptVal & 0xFF;
    else
        v.value.u = p->ptVal;
    return v;
}

void UDIOT::LogValue(const SL_VALUE& v, const char* what) {
    // Tested first, so the time and text conversions below cost nothing in normal running.
    if (!settings_.debugCalls) return;
    std::uint16_t when[100] = {};
    Call<decltype(&slConvertFiletimeToString)>(kSlConvertFiletimeToString, v.time, when, 100u);
    char value[300];
    switch (v.type) {
    case SL_TYPE_STRING:
        // A longer text is cut to 299 characters in the log; the value sent is not affected.
        std::snprintf(value, sizeof value, "%s", TextOf(v.value.str, SL_MAX_TEXT + 1).c_str());
        break;
    case SL_TYPE_REAL:
        std::snprintf(value, sizeof value, "%f", static_cast<double>(v.value.f));
        break;
    default:
        std::snprintf(value, sizeof value, "%d", static_cast<int>(v.value.u));
        break;
    }
    fw_.Log().Printf("%s...id=%u, V=%s, T=%s, Q=%x", what, v.id, value, TextOf(when, 100).c_str(), v.quality);
}

// Sends the point's present value as one update, and nothing while the point has no valid value.
// The update stays in an open batch until DazolinkFlushBuffers ends it, which exceptPending calls
// for.
void UDIOT::SendUpdate(DazolinkConnection& conn, HComm client) {
    auto* item = Item(client);
    if (!item || !ValidValue(client)) return;
    // Cleared before sending, since the value read below is the newest and covers whatever was
    // owed.
    item->sendPending = 0;
    std::u16string text;
    SL_VALUE v = ValueRecord(client, text);
    LogValue(v, "slUpdExceptData");
    std::int32_t r = Call<decltype(&slUpdExceptData)>(kSlUpdExceptData, conn.hiot, &v);
    if (r < 0)
        fw_.Log().Printf("%s: slUpdExceptData failed: %d", "DazolinkNewValueFromComm", r);
    else
        conn.exceptPending = true;
}

// Answers a read at once when the point has a valid value; otherwise the read waits, and
// DazolinkNewValueFromComm answers it with the first value that comes.
void UDIOT::HandleReadData(std::uint32_t connId, const void* data) {
    auto* conn = connections_.get(connId);
    if (!data) {
        // With the setting off, the collected answers stay open until the next call of
        // DazolinkFlushBuffers.
        if (settings_.flushReadOnDemand) DazolinkFlushBuffers();
        return;
    }
    auto read = [&](HComm client) {
        auto* item = Item(client);
        if (!item) return;
        if (ValidValue(client)) {
            std::u16string text;
            SL_VALUE v = ValueRecord(client, text);
            LogValue(v, "slReadDataResp");
            std::int32_t r = Call<decltype(&slReadDataResp)>(kSlReadDataResp, conn->hiot, &v);
            if (r < 0)
                fw_.Log().Printf("%s: slReadDataResp failed: %d", "IOTHandleReadData", r);
            else
                conn->readPending = true;
        } else {
            // Answered when its value comes.
            ++item->waitingReads;
            // One activation for each waiting read, even when the item scans already, so that the
            // point is kept supplied. DazolinkNewValueFromComm gives it back with the answer, or
            // DeleteItem does.
            fw_.CommActivate(item->topic, client);
        }
    };
    std::uint32_t id = *static_cast<const std::uint32_t*>(data);
    if (id == 0) {
        for (HComm c = conn->firstClient; c; c = fw_.Client(c)->next)
            read(c);
    } else if (HComm c = FindClientId(*conn, id))
        read(c);
    else {
        // An unknown id is still answered, with no value and its own quality, so the client is not
        // left waiting.
        SL_VALUE v{};
        v.id = id;
        v.type = SL_TYPE_NONE;
        v.time = fw_.CurrentTimeStamp();
        v.quality = kQualityUnknownId;
        std::int32_t r = Call<decltype(&slReadDataResp)>(kSlReadDataResp, conn->hiot, &v);
        if (r < 0)
            fw_.Log().Printf("%s: slReadDataResp failed: %d", "IOTHandleReadData", r);
        else
            conn->readPending = true;
    }
}

// Converts the value sent to the type of the point, writes it, and adds the outcome to
// writeBuffer. The answer itself goes out with DazolinkFlushBuffers.
void UDIOT::HandleWriteData(std::uint32_t connId, const void* data) {
    auto* conn = connections_.get(connId);
    if (!data) {
        if (settings_.flushWriteOnDemand) DazolinkFlushBuffers();
        return;
    }
    const auto* in = static_cast<const SL_VALUE*>(data);
    std::uint32_t success = 0, status = 0;
    HComm client = FindClientId(*conn, in->id);
    auto* c = client ? fw_.Client(client) : nullptr;
    auto* p = c ? fw_.Point(c->point) : nullptr;
    if (p) {
        std::optional<std::uint32_t> value;
        bool isString = p->type == PT_STRING;
        if (isString) {
            std::string text;
            switch (in->type) {
            case SL_TYPE_DISCRETE:
                // A discrete value counts by its low byte: 0x100 is written as "0", 0x02 as "1".
                text = (in->value.u & 0xFF) ? "1" : "0";
                break;
            case SL_TYPE_INTEGER:
                // The value travels as 32 unsigned bits; without the cast -1 would be written as
                // "4294967295".
                text = std::to_string(static_cast<std::int32_t>(in->value.u));
                break;
            case SL_TYPE_REAL: {
                char b[400];
                std::snprintf(b, sizeof b, "%f", static_cast<double>(FloatOf(in->value.u)));
                text = b;
                break;
            }
            case SL_TYPE_STRING:
                text = TextOf(in->value.str, SL_MAX_TEXT);
                break;
            default:
                break;
            }
            // An unlisted type leaves `text` empty. Without this test it would be written as an
            // empty string instead of being refused with status 4.
            if (in->type >= SL_TYPE_DISCRETE && in->type <= SL_TYPE_STRING)
                value = fw_.Strings().StrValSetString(0, text);
        } else if (p->type >= PT_DISCRETE && p->type <= PT_REAL) {
            // Numbers go through a double, which holds each 32-bit integer and each float exactly;
            // NumberToPointValue then makes the point's own form of it.
            std::optional<double> x;
            switch (in->type) {
            case SL_TYPE_DISCRETE:
                x = (in->value.u & 0xFF) ? 1.0 : 0.0;
                break;
            case SL_TYPE_INTEGER:
                x = static_cast<double>(static_cast<std::int32_t>(in->value.u));
                break;
            case SL_TYPE_REAL:
                x = static_cast<double>(FloatOf(in->value.u));
                break;
            case SL_TYPE_STRING:
                // A text is read with the configured decimal character: with "," the text "12,5"
                // gives 12.5, while "abc" gives no number and leads to status 4.
                x = Number(TextOf(in->value.str, SL_MAX_TEXT), fw_.DecimalChar());
                break;
            default:
                break;
            }
            if (x) value = NumberToPointValue(*x, p->type);
        }
        // Status 4 tells that the value could not be converted, 3 that CommWrite did not take it,
        // and 0 goes with success.
        if (!value)
            status = 4;
        else {
            IdLogDev topic = c->topic;
            bool store = settings_.reflectPokes != 0;
            success = static_cast<std::uint32_t>(
                fw_.CommWrite(topic, client, *value, fw_.CurrentTimeStamp(), kQualityGood, store) != 0);
            // With `store` off the point does not keep the string made above, so it has to be
            // released here.
            if (isString && !store) fw_.Strings().StrValFree(*value);
            status = success ? 0 : 3;
        }
    }
    if (std::int32_t r = Call<decltype(&slBuildWriteDataResp)>(kSlBuildWriteDataResp, conn->writeBuffer,
                                                               in->id, success, status);
        r < 0)
        fw_.Log().Printf("%s: slBuildWriteDataResp failed: %d", "IOTHandleWriteData", r);
    // Several writes can collect in the buffer before a flush sends them together.
    conn->writePending = true;
}

// Looks the link up by handle, stops its heartbeat and then terminates it; an unknown handle does
// nothing. The record itself is removed by HandleClose.
void UDIOT::HandleNoHeartbeat(SL_HIOT hiot) {
    for (std::uint32_t id : connectionList_) {
        auto* conn = connections_.get(id);
        if (!conn || conn->hiot != hiot) continue;
        fw_.Log().Printf("no Dazolink heartbeat to %s, terminating link", ClientNames(*conn).c_str());
        if (std::int32_t r = Call<decltype(&slStopHeartbeat)>(kSlStopHeartbeat, hiot); r < 0)
            fw_.Log().Printf("error stopping Dazolink hearbeat: %d", r);
        if (std::int32_t r = Call<decltype(&slTerminateLink)>(kSlTerminateLink, hiot, 0u); r < 0)
            fw_.Log().Printf("error terminating Dazolink link: %d", r);
        // Leaves the loop at once: terminating the link may lead to HandleClose, which removes the
        // id from the list being walked.
        return;
    }
}

void UDIOT::Resume(DazolinkConnection& conn) {
    conn.postponed = false;
    // Once around the connection's items, from the resume position (or the first item).
    HComm start = conn.resumePosition ? conn.resumePosition : conn.firstClient;
    // The order is fixed before anything is sent. With the items A, B, C, D and the resume
    // position at C it is C, D, A, B, so the item postponed first is served first.
    std::vector<HComm> order;
    for (HComm c = start; c; c = fw_.Client(c)->next)
        order.push_back(c);
    for (HComm c = conn.firstClient; c && c != start; c = fw_.Client(c)->next)
        order.push_back(c);
    // Only items marked while sending was postponed, and still scanning, are sent; each goes once,
    // with the value its point has now.
    for (HComm c : order)
        if (auto* item = Item(c); item && item->sendPending && (item->scan & kScanning)) SendUpdate(conn, c);
    conn.resumePosition = 0;
    fw_.Log().Printf("resuming Dazolink advise sends at client request on %s connection",
                     ClientNames(conn).c_str());
}

// Called with a client whose point has a new value. It answers the reads that wait for it, then
// sends an update if the item scans. The client's owner is the connection id given to CommCreate.
void UDIOT::DazolinkNewValueFromComm(HComm client, IdLogDev, HDb) {
    auto* c = fw_.Client(client);
    auto* item = Item(client);
    auto* conn = c ? connections_.get(c->owner) : nullptr;
    if (!item || !conn) return;
    if (conn->postponed) {
        // Only a mark is kept, not the value: if three values come while sending is postponed,
        // Resume sends the last one alone.
        item->sendPending = 1;
        // Set by the first item postponed and left alone by later ones, so Resume begins with the
        // item that has waited longest.
        if (!conn->resumePosition) conn->resumePosition = client;
        return;
    }
    item->sendPending = 0;
    std::u16string text;
    SL_VALUE v = ValueRecord(client, text);
    // Each waiting read gets an answer of its own, all with this same value, and each gives back
    // the activation that HandleReadData took.
    while (item->waitingReads > 0) {
        --item->waitingReads;
        fw_.CommDeactivate(item->topic, client);
        LogValue(v, "slReadDataResp");
        std::int32_t r = Call<decltype(&slReadDataResp)>(kSlReadDataResp, conn->hiot, &v);
        if (r < 0) {
            fw_.Log().Printf("%s: slReadDataResp failed: %d", "DazolinkNewValueFromComm", r);
            return;
        }
        conn->readPending = true;
    }
    if (item->scan & kScanning) {
        LogValue(v, "slUpdExceptData");
        std::int32_t r = Call<decltype(&slUpdExceptData)>(kSlUpdExceptData, conn->hiot, &v);
        if (r < 0) {
            fw_.Log().Printf("%s: slUpdExceptData failed: %d", "DazolinkNewValueFromComm", r);
            return;
        }
        conn->exceptPending = true;
    }
}

// Ends the open batches of each connection: updates first, then read answers, then write answers.
// A pending flag is cleared only after its call succeeded, so what failed is tried again at the
// next flush.
void UDIOT::DazolinkFlushBuffers() {
    if (!running_) return;
    for (std::uint32_t id : connectionList_) {
        auto* conn = connections_.get(id);
        if (!conn) continue;
        const char* who = "DazolinkFlushBuffers";
        if (conn->exceptPending) {
            // A null value ends the batch of updates that the earlier calls opened.
            std::int32_t r = Call<decltype(&slUpdExceptData)>(kSlUpdExceptData, conn->hiot,
                                                              static_cast<const SL_VALUE*>(nullptr));
            if (r < 0) {
                fw_.Log().Printf("%s: slUpdExceptData status: %d -- disconnected", who, r);
                // The link takes nothing at the moment, so its reads and writes are left for the
                // next flush as well; the other connections still get their turn.
                if (Code(r) == kTryLater) continue;
            } else
                conn->exceptPending = false;
        }
        if (conn->readPending) {
            std::int32_t r = Call<decltype(&slReadDataResp)>(kSlReadDataResp, conn->hiot,
                                                             static_cast<const SL_VALUE*>(nullptr));
            if (r < 0) {
                fw_.Log().Printf("%s: slReadDataResp error: %d", who, r);
                // The write answers of this connection wait too, with their flag and buffer
                // untouched.
                if (Code(r) == kTryLater) continue;
            } else
                conn->readPending = false;
        }
        if (conn->writePending) {
            std::int32_t r =
                Call<decltype(&slWriteDataResp)>(kSlWriteDataResp, conn->hiot, conn->writeBuffer);
            if (r < 0)
                fw_.Log().Printf("%s: slWriteDataResp error: %d", who, r);
            else {
                // The buffer is emptied only after it was sent. Clearing it on a failure would
                // lose the answers, and not clearing it now would send them twice.
                conn->writePending = false;
                Call<decltype(&slMemClear)>(kSlMemClear, conn->writeBuffer);
            }
        }
    }
}

} // namespace dataserver::framework
