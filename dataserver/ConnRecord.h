// Connection records: every PLC connection of the data server is a ConnRecord with its own worker
// thread, listed in the connection list (topics find it by name) and entered in the ConnTable. The
// worker loop that all channels share connects, polls, backs off and reconnects.
#pragma once

#include "dataserver/ConnEvents.h"
#include "dataserver/ConnTable.h"
#include "dataserver/S5Item.h"
#include "dataserver/S5Zugr.h"
#include "platform/clock/clock.h"
#include "platform/net/tcp.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dataserver {

class RingLog;
class FrameworkCalls;

// State codes of the ConnTrace.
enum ConnState : std::uint16_t {
    StateCreated = 256,
    StateConnecting = 257,
    StateConnected = 768,
    StateClosed = 1280,
    StateClosedAfterPollError = 1281,
    StateWorkerEnded = 3840,
};

// Kinds of the last telegram.
enum TelegramKind : std::uint16_t {
    TgIdle = 0,
    TgRequest = 32,
    TgReply = 33,
    TgIpcJob = 72,
    TgIpcAnswer = 74
};

// Kind codes of a connection; the workers serve 145 (polling) and 161 (IPK).
enum ConnKind : std::uint16_t {
    KindSend = 129,
    KindReceive = 130,
    KindFetch = 145,
    KindWrite = 146,
    KindSendF = 147,
    KindReceiveF = 148,
    KindIpkFetch = 161,
    KindIpkWrite = 162,
};

// What a connection last did. The worker writes it; the CP request server reads it while the worker
// runs. The telegram is a copy of its first bytes, so the server never reads a buffer that the worker
// reuses or frees; the copy and the telegram's kind and result change together under `telegramLock`.
constexpr std::size_t kTraceTelegramBytes = 32;
struct ConnTrace {
    std::atomic<std::uint16_t> eventCount{0};
    std::atomic<std::uint16_t> state{0}; // bits 0-11 state code, bits 12-15 connection role
    std::atomic<std::uint16_t> value{0}; // socket, H1 connection id or 0
    std::atomic<std::uint16_t> kind{0};
    std::mutex telegramLock; // guards telegramKind, result, length and telegram
    std::uint16_t telegramKind = 0;
    std::uint16_t result = 0;
    std::uint16_t length = 0; // bytes of the telegram kept (at most 32)
    std::array<std::uint8_t, kTraceTelegramBytes> telegram{};
};

// The 46-byte status record of a connection: events since the last report (the count is then cleared),
// state word, value, kind, last telegram's kind, result, byte count and its first bytes.
constexpr std::size_t kConnStatusRecordSize = 46;
void BuildConnStatusRecord(ConnTrace& trace, std::span<std::uint8_t, kConnStatusRecordSize> out);

void SetConnState(ConnTrace& trace, std::uint16_t code, std::uint16_t value);
void TraceTelegram(ConnTrace& trace, std::uint16_t kind, std::uint16_t result, const std::uint8_t* data,
                   std::uint32_t length);

constexpr std::size_t kConnNameMax = 32;
constexpr std::uint32_t ConnTopicOpen = 1u << 0;

// What a host that runs these records with workers of its own keeps with each connection (the item
// library's data blocks, items and logical devices). The record owns it; it is freed after the worker.
struct ConnExtension {
    virtual ~ConnExtension() = default;
};

// A client's write that was acknowledged but whose item was deactivated, deleted or closed with its topic
// before the worker sent it: it still goes out. It carries a copy of the item (no access block, never
// reported) and a block of just the item's range, which the polling loop fetches first, so that a bit or
// a byte half is written into the PLC's current word as an item's own write is.
struct LeftWrite {
    S5Item item;
    S5Zugr block;
    int attempts = 0;        // connections on which sending it failed
    bool wordRead = false;   // the copy's raw byte or word is what the PLC last sent for the item
    bool registered = false; // IPK mode: its block is registered, so that the PLC sends its word
};
// Connections on which a write (an item's or a left one) is tried before it is given up (and logged).
constexpr int kWriteAttempts = 3;
// Left writes that one connection keeps while its PLC does not take them; beyond, the oldest is given up
// (and logged), so that clients that write and leave while the PLC cannot be reached do not fill memory.
constexpr std::size_t kMaxLeftWrites = 256;

struct ConnRecord {
    std::string name; // the topic name under which clients reach the connection (at most 32 characters)
    std::thread worker;
    ConnEvents events;

    // Guards topics, activeItems, activeGeneration, zugriffe, statusItem, counterItem, leftWrites and the
    // items' pending-write flags; the worker holds it while it fetches, converts and reports.
    std::mutex lock;
    std::vector<LogicalDevice*> topics;
    std::list<S5Item*> activeItems;
    std::uint64_t activeGeneration = 0; // raised whenever activeItems changes
    std::list<std::unique_ptr<S5Zugr>> zugriffe;
    std::unique_ptr<S5Item> statusItem;
    std::unique_ptr<S5Item> counterItem;
    std::list<std::unique_ptr<LeftWrite>> leftWrites; // sent in order before the next items are served

    ConnTrace trace;
    std::atomic<std::uint32_t> flags{0};
    std::uint8_t role = 0;
    std::uint16_t kind = 0;
    int entryType = EntryFree;

    std::array<std::uint8_t, 76> head{}; // copy of the CP image's head record (65 bytes used for H1)
    std::array<std::uint8_t, 20> job{};  // copy of the last job record
    std::uint16_t localPort = 0;         // read, not used for connecting
    platform::net::Endpoint remote;      // TCP: the PLC's address and port

    std::atomic<int> exitCode{0};
    std::unique_ptr<ConnExtension> extension; // null in the data server

    // The poll period: signed 16-bit milliseconds at bytes 16-17 of the job record.
    std::int16_t pollPeriod() const { return static_cast<std::int16_t>(job[16] | (job[17] << 8)); }
    // The (block, slot) of the connection in the ConnTable: tile offset and job number.
    std::uint8_t tableBlock() const { return job[0]; }
    std::uint8_t tableSlot() const { return job[1]; }

    void setName(std::string_view n) { name = std::string(n.substr(0, kConnNameMax)); }
};

// Lets a worker stop at each telegram while the CP request server steps through a connection.
class TestStepper {
public:
    virtual ~TestStepper() = default;
    virtual void WaitTestStep(int block, int slot) = 0;
    // Clears the selection and frees a waiting worker.
    virtual void ReleaseTestStep() = 0;
};

// What the connections of one server share: the table, the list, the ring log, the framework and the
// test stepping of the CP request server.
struct ConnContext {
    ConnTable table;
    std::list<std::unique_ptr<ConnRecord>> connections; // newest first; changed on the main thread only
    RingLog* log = nullptr;
    FrameworkCalls* framework = nullptr;
    TestStepper* stepper = nullptr;
    // The back-off wait between two connection attempts; by default a wait on the stop event, so that a
    // stopping worker does not sleep out its back-off. Tests record the delays instead.
    std::function<void(ConnRecord&, std::uint32_t ms)> backoffSleep;
    // The clock of every wait of the workers; tests put a fake clock here.
    const platform::clock::Clock* clock = &platform::clock::systemClock();
    // Waits of the fetch/write protocol, kept here so that tests can shorten them.
    struct Timeouts {
        int fetchMs = 10000;    // a fetch, and every acknowledgement
        int ipkRenewMs = 30000; // the stop acknowledgement when the IPK registration is renewed
        int ipkSettleMs = 500;  // the steps in which pending new-block signals are consumed
    } timeouts;

    ConnContext() { table.ConnTableCreate(kConnTableBlocks); }
    ~ConnContext();
    ConnContext(const ConnContext&) = delete;
    ConnContext& operator=(const ConnContext&) = delete;
};

// A copy of an item's pending write, with the connections on which sending it failed so far.
std::unique_ptr<LeftWrite> CopyWrite(S5Item& item);
// Hands the pending value of an item that leaves the served items to the connection's worker (the
// connection locked, the item's pending-write flag already taken by the caller); the caller signals the
// write-request event.
void HandOverWrite(ConnContext& ctx, ConnRecord& rec, S5Item& item);
// Puts a left write at the end of the connection's queue (the connection locked). A queued write to the
// same place (area, DB, start, length, element and bit) is replaced by it: in its place, unless a write
// queued after that one touches the same bytes, then the newer goes last. Beyond kMaxLeftWrites the
// oldest is given up and logged.
void QueueLeftWrite(ConnContext& ctx, ConnRecord& rec, std::unique_ptr<LeftWrite> write);
// Puts writes that were sent before every queued one, and lost, back at the front of the queue (the
// connection locked): in their order, each unless a newer one (queued, or later in `writes`) goes to the
// same place; the limit as above.
void RequeueLostWrites(ConnContext& ctx, ConnRecord& rec, std::list<std::unique_ptr<LeftWrite>> writes);
// Whether two items share bytes of the PLC (start and length count in the area's unit).
bool WritesOverlap(const ItemAddress& a, const ItemAddress& b);
// The line of a write that is given up: "Write failed for Item: ..." under the item and error traces.
void LogWriteFailed(ConnContext& ctx, const ConnRecord& rec, const std::string& itemName);

// Puts a new record at the front of the connection list.
ConnRecord& ListInsert(ConnContext& ctx, std::unique_ptr<ConnRecord> record);
// The first record of the list whose name equals `name` exactly (case-sensitive), or null.
ConnRecord* FindConnection(ConnContext& ctx, std::string_view name);

// The first part of every channel: it knows its connection and its (block, slot) for test stepping.
class ConnBase {
public:
    ConnBase(ConnContext& ctx, ConnRecord& rec);
    virtual ~ConnBase() = default;
    virtual int Open() = 0;
    virtual int Connect(int timeoutMs) = 0;
    virtual int Poll() = 0;
    virtual void Close(std::uint16_t stateCode) = 0;
    // The wait after a polling error, before the next connect: the first back-off step. A channel whose
    // Connect backs off after failures by itself waits there instead (0).
    virtual std::uint32_t PauseAfterPollError() const;
    void WaitTestStep();

protected:
    ConnContext& ctx_;
    ConnRecord& rec_;
    int block_;
    int slot_;
};

// The back-off before the next connection attempt after `failures` failed ones in a row: 100 ms more per
// failure, at most 10 s.
std::uint32_t BackoffDelay(int failures);

// The worker loop around one channel: open, connect (backing off while it fails), poll until an error,
// close, wait the first back-off step and connect again; ends on stop or on a connection kind the channel
// does not serve. Returns the last result.
int RunConnectionWorker(ConnContext& ctx, ConnRecord& rec, std::unique_ptr<ConnBase> channel);

using WorkerFunction = std::function<int(ConnContext&, ConnRecord&)>;
// Starts the record's worker thread. 0, or the system error when no thread can be created.
int StartConnectionThread(ConnContext& ctx, ConnRecord& rec, WorkerFunction fn);

// Stops every worker (freeing one held in a test step first) and frees every record of the list.
void StopConnectionThreads(ConnContext& ctx);
// Takes one record out of the list and the ConnTable; the caller then stops it.
std::unique_ptr<ConnRecord> UnlinkConnection(ConnContext& ctx, ConnRecord& rec);
// Stops an unlinked record's worker (its stop event set every 200 ms until it ended) and frees it.
void StopConnectionThread(ConnContext& ctx, std::unique_ptr<ConnRecord> rec);

} // namespace dataserver
