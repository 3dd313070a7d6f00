#include "dataserver/ConnRecord.h"

#include "dataserver/ItemConvert.h"
#include "dataserver/RingLog.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace dataserver {

void SetConnState(ConnTrace& trace, std::uint16_t code, std::uint16_t value) {
    trace.eventCount.fetch_add(1);
    std::uint16_t s = trace.state.load();
    trace.state.store(static_cast<std::uint16_t>((s & 0xF000) | (code & 0x0FFF)));
    trace.value.store(value);
}

void TraceTelegram(ConnTrace& trace, std::uint16_t kind, std::uint16_t result, const std::uint8_t* data,
                   std::uint32_t length) {
    std::lock_guard lock(trace.telegramLock);
    trace.eventCount.fetch_add(1);
    trace.telegramKind = kind;
    trace.result = result;
    trace.length =
        static_cast<std::uint16_t>(data ? std::min<std::uint32_t>(length, kTraceTelegramBytes) : 0);
    if (trace.length) std::copy(data, data + trace.length, trace.telegram.begin());
}

void BuildConnStatusRecord(ConnTrace& trace, std::span<std::uint8_t, kConnStatusRecordSize> out) {
    std::lock_guard lock(trace.telegramLock);
    auto put16 = [&](std::size_t off, std::uint16_t v) {
        out[off] = static_cast<std::uint8_t>(v);
        out[off + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0, trace.eventCount.exchange(0));
    put16(2, trace.state.load());
    put16(4, trace.value.load());
    put16(6, trace.kind.load());
    put16(8, trace.telegramKind);
    put16(10, trace.result);
    put16(12, trace.length);
    std::copy(trace.telegram.begin(), trace.telegram.begin() + trace.length, out.begin() + 14);
}

ConnContext::~ConnContext() {
    StopConnectionThreads(*this);
}

std::unique_ptr<LeftWrite> CopyWrite(S5Item& item) {
    auto left = std::make_unique<LeftWrite>();
    left->item.flags = ItemExists;
    left->item.name = item.name;
    left->item.type = item.type;
    left->item.raw = item.raw;
    left->item.address = item.address;
    if (item.zugr && item.zugr->read) {
        // The word as the PLC last sent it: the item itself may not have been converted since.
        ReadConvert(ChannelForm::Tcp, left->item, *item.zugr);
        left->wordRead = true;
    }
    {
        std::lock_guard pending(item.pendingMutex);
        left->item.pending = item.pending;
        left->attempts = item.writeAttempts;
    }
    left->block = MakeAccessBlock(item.address);
    return left;
}

void HandOverWrite(ConnContext& ctx, ConnRecord& rec, S5Item& item) {
    QueueLeftWrite(ctx, rec, CopyWrite(item));
}

bool WritesOverlap(const ItemAddress& a, const ItemAddress& b) {
    return a.area == b.area && a.db == b.db && a.start < b.start + std::max<int>(b.length, 1) &&
           b.start < a.start + std::max<int>(a.length, 1);
}

namespace {

// Writes to one place: the newer one sends every byte that the older one would.
bool SamePlace(const ItemAddress& a, const ItemAddress& b) {
    return a.area == b.area && a.db == b.db && a.start == b.start && a.length == b.length &&
           a.element == b.element && a.bit == b.bit;
}

void GiveUpBeyondLimit(ConnContext& ctx, ConnRecord& rec) {
    while (rec.leftWrites.size() > kMaxLeftWrites) {
        LogWriteFailed(ctx, rec, rec.leftWrites.front()->item.name);
        rec.leftWrites.pop_front();
    }
}

} // namespace

void QueueLeftWrite(ConnContext& ctx, ConnRecord& rec, std::unique_ptr<LeftWrite> write) {
    auto& queue = rec.leftWrites;
    const ItemAddress& a = write->item.address;
    // At most one write per place is queued.
    auto older = std::find_if(queue.begin(), queue.end(),
                              [&](const auto& w) { return SamePlace(w->item.address, a); });
    if (older != queue.end()) {
        const bool touchedLater = std::any_of(
            std::next(older), queue.end(), [&](const auto& w) { return WritesOverlap(w->item.address, a); });
        if (!touchedLater) {
            // A registration of the range that the older one waits for serves the newer one.
            write->block = std::move((*older)->block);
            write->registered = (*older)->registered;
            *older = std::move(write);
            return;
        }
        queue.erase(older);
    }
    queue.push_back(std::move(write));
    GiveUpBeyondLimit(ctx, rec);
}

void RequeueLostWrites(ConnContext& ctx, ConnRecord& rec, std::list<std::unique_ptr<LeftWrite>> writes) {
    auto& queue = rec.leftWrites;
    for (auto it = writes.begin(); it != writes.end();) {
        auto samePlace = [&](const auto& w) { return SamePlace(w->item.address, (*it)->item.address); };
        if (std::any_of(std::next(it), writes.end(), samePlace) ||
            std::any_of(queue.begin(), queue.end(), samePlace))
            it = writes.erase(it);
        else
            ++it;
    }
    queue.splice(queue.begin(), writes);
    GiveUpBeyondLimit(ctx, rec);
}

void LogWriteFailed(ConnContext& ctx, const ConnRecord& rec, const std::string& itemName) {
    RingLog* log = ctx.log;
    if (log && (log->traces(TraceItems) || log->traces(TraceErrors))) {
        log->RingLogWrite("Write failed for Item: ", false);
        log->RingLogWrite(itemName, false);
        log->RingLogWrite("  of Connection: ", false);
        log->RingLogWrite(rec.name, true);
    }
}

ConnRecord& ListInsert(ConnContext& ctx, std::unique_ptr<ConnRecord> record) {
    ctx.connections.push_front(std::move(record));
    return *ctx.connections.front();
}

ConnRecord* FindConnection(ConnContext& ctx, std::string_view name) {
    for (auto& r : ctx.connections)
        if (r->name == name) return r.get();
    return nullptr;
}

ConnBase::ConnBase(ConnContext& ctx, ConnRecord& rec)
    : ctx_(ctx), rec_(rec), block_(rec.tableBlock()), slot_(rec.tableSlot()) {}

void ConnBase::WaitTestStep() {
    if (ctx_.stepper) ctx_.stepper->WaitTestStep(block_, slot_);
}

std::uint32_t BackoffDelay(int failures) {
    return static_cast<std::uint32_t>(std::min(failures, 100)) * 100u;
}

namespace {
// The wait between two connection attempts: the context's back-off hook, or a wait on the stop event
// that leaves the event set for the channel's next wait.
void BackOff(ConnContext& ctx, ConnRecord& rec, std::uint32_t delay) {
    if (delay == 0) return;
    if (ctx.backoffSleep)
        ctx.backoffSleep(rec, delay);
    else if (rec.events.wait(ConnEvents::Stop, platform::net::Deadline(
                                                   *ctx.clock, static_cast<int>(delay))) == ConnEvents::Stop)
        rec.events.signal(ConnEvents::Stop); // seen again by the next wait of the channel
}
} // namespace

std::uint32_t ConnBase::PauseAfterPollError() const {
    return BackoffDelay(1);
}

int RunConnectionWorker(ConnContext& ctx, ConnRecord& rec, std::unique_ptr<ConnBase> channel) {
    int result = 0;
    int failures = 0;
    for (;;) {
        result = channel->Open();
        if (result == -2) break;
        result = channel->Connect(-1);
        if (result == -2) break;
        if (result != 0) {
            ++failures;
            BackOff(ctx, rec, BackoffDelay(failures));
            channel->Close(StateClosed);
            continue;
        }
        do {
            result = channel->Poll();
        } while (result == 0);
        if (result < 0) break;
        channel->Close(StateClosedAfterPollError);
        // A peer that takes the connection and drops it at once must not be dialled again at once, or the
        // worker spins through thousands of connects a second: it waits as after a failed connect. The
        // count starts again, so a failed connect after it waits the first step once more.
        failures = 0;
        BackOff(ctx, rec, channel->PauseAfterPollError());
    }
    rec.exitCode.store(result);
    channel.reset();
    return result;
}

int StartConnectionThread(ConnContext& ctx, ConnRecord& rec, WorkerFunction fn) {
    try {
        rec.worker = std::thread([&ctx, &rec, fn = std::move(fn)] {
            fn(ctx, rec);
            rec.events.signal(ConnEvents::ThreadEnded);
        });
    } catch (const std::system_error& e) {
        return e.code().value() ? e.code().value() : EAGAIN;
    }
    return 0;
}

namespace {
void joinWorker(ConnContext& ctx, ConnRecord& rec) {
    if (!rec.worker.joinable()) return;
    while (rec.events.wait(ConnEvents::ThreadEnded, 0) == 0) {
        rec.events.signal(ConnEvents::Stop);
        if (rec.events.wait(ConnEvents::ThreadEnded, 200) != 0) break;
        if (ctx.stepper) ctx.stepper->ReleaseTestStep();
    }
    rec.worker.join();
}
} // namespace

void StopConnectionThreads(ConnContext& ctx) {
    // A worker held in a test step sees no stop event: free it first.
    if (ctx.stepper) ctx.stepper->ReleaseTestStep();
    while (!ctx.connections.empty()) {
        std::unique_ptr<ConnRecord> rec = std::move(ctx.connections.front());
        ctx.connections.pop_front();
        joinWorker(ctx, *rec);
    }
    // The table must not keep the freed records.
    ctx.table.ConnTableClear();
}

std::unique_ptr<ConnRecord> UnlinkConnection(ConnContext& ctx, ConnRecord& rec) {
    ctx.table.ConnTableRemove(&rec);
    for (auto it = ctx.connections.begin(); it != ctx.connections.end(); ++it) {
        if (it->get() != &rec) continue;
        std::unique_ptr<ConnRecord> out = std::move(*it);
        ctx.connections.erase(it);
        return out;
    }
    return nullptr;
}

void StopConnectionThread(ConnContext& ctx, std::unique_ptr<ConnRecord> rec) {
    if (!rec) return;
    if (ctx.stepper) ctx.stepper->ReleaseTestStep();
    joinWorker(ctx, *rec);
}

} // namespace dataserver
