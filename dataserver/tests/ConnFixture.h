// A TCP connection of the data server against the simulated PLC on loopback, with a framework that
// records every reported value. Items are created and activated as the framework's callbacks do it.
#pragma once

#include "dataserver/ConnRecord.h"
#include "dataserver/FrameworkCalls.h"
#include "dataserver/TcpChannel.h"
#include "sim/S5PlcSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace dataserver::test {

struct Report {
    HDb hDb;
    PointType type;
    PointValue value;
    std::uint16_t quality;
};

class RecordingFramework : public FrameworkCalls {
public:
    int DbNewValueFromDevice(IdLogDev, HDb hDb, PointType type, const PointValue& value,
                             std::uint16_t quality) override {
        const Report report{hDb, type, value, quality};
        std::function<void(const Report&)> watcher;
        {
            std::lock_guard lock(mutex_);
            watcher = watcher_;
        }
        // Before any waiter sees the report: what the watcher notes is the state the report was made in.
        if (watcher) watcher(report);
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(report);
            if (hDb == hookPoint_) hook = std::exchange(hook_, nullptr);
        }
        cv_.notify_all();
        // On the worker's thread, while it holds the connection's lock between serving two items.
        if (hook) hook();
        return 1;
    }
    // Runs `fn` at every report, on the worker's thread, where the worker reports the item (holding the
    // connection's lock and the item's write lock).
    void atEachReport(std::function<void(const Report&)> fn) {
        std::lock_guard lock(mutex_);
        watcher_ = std::move(fn);
    }
    // Runs `fn` once, at the next report of the point, where the worker reports it.
    void atNextReport(HDb hDb, std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        hookPoint_ = hDb;
        hook_ = std::move(fn);
    }
    // Waits (bounded) until a report of the point satisfies the predicate.
    bool waitFor(HDb hDb, std::function<bool(const Report&)> pred, int timeoutMs = 5000) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& r : reports_)
                if (r.hDb == hDb && pred(r)) return true;
            return false;
        });
    }
    bool waitForValue(HDb hDb, std::int32_t v, std::uint16_t quality = QualityGood) {
        return waitFor(hDb, [&](const Report& r) { return r.value.integer == v && r.quality == quality; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }
    std::vector<Report> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    std::mutex mutex_; // guards reports_, hookPoint_, hook_ and watcher_
    std::condition_variable cv_;
    std::vector<Report> reports_;
    HDb hookPoint_ = 0;
    std::function<void()> hook_;
    std::function<void(const Report&)> watcher_;
};

// Waits (bounded) for a condition that another thread makes true.
inline bool eventually(std::function<bool()> cond, int timeoutMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What creating and activating a point does for an item address, on any connection record and topic, the
// connection locked by the caller.
inline S5Item& addItemLocked(ConnRecord& rec, LogicalDevice& topic, const char* address, HDb hDb) {
    auto owned = std::make_unique<S5Item>();
    S5Item& item = *owned;
    EXPECT_EQ(ParseItemAddress(address, item.address), 0) << address;
    item.name = address;
    item.type = static_cast<PointType>(item.address.type);
    item.hDb = hDb;
    item.idLogDev = topic.idLogDev;
    item.topic = &topic;
    item.flags = ItemExists | ItemActive;
    item.quality = QualityGood;
    S5Zugr* block = nullptr;
    for (auto& b : rec.zugriffe)
        if (MergeAccessBlock(*b, item.address)) {
            block = b.get();
            break;
        }
    if (!block) {
        rec.zugriffe.push_front(std::make_unique<S5Zugr>(MakeAccessBlock(item.address)));
        block = rec.zugriffe.front().get();
    }
    bool allocated = block->buffer.empty();
    AllocBlockBuffer(*block);
    item.zugr = block;
    ++block->m_nLinkedItems;
    topic.items.push_back(std::move(owned));
    rec.activeItems.push_front(&item);
    ++rec.activeGeneration;
    if (allocated) rec.events.signal(ConnEvents::NewBlock);
    return item;
}

inline S5Item& addItemTo(ConnRecord& rec, LogicalDevice& topic, const char* address, HDb hDb) {
    std::lock_guard lock(rec.lock);
    return addItemLocked(rec, topic, address, hDb);
}

struct Loopback {
    sim::S5PlcSim plc;
    RecordingFramework fw;
    LogicalDevice topic;
    ConnContext ctx; // declared last: stopping the workers comes first
    ConnRecord* rec = nullptr;

    explicit Loopback(std::uint16_t kind = KindFetch, std::int16_t period = 10, bool startPlc = true) {
        if (startPlc) {
            EXPECT_EQ(plc.start(0), 0);
        }
        ctx.framework = &fw;
        ctx.timeouts.fetchMs = 2000;
        ctx.timeouts.ipkSettleMs = 20;
        ctx.timeouts.ipkRenewMs = 2000;
        auto r = std::make_unique<ConnRecord>();
        r->setName("PLC1");
        r->role = 2;
        r->kind = kind;
        r->job[16] = static_cast<std::uint8_t>(period & 0xFF);
        r->job[17] = static_cast<std::uint8_t>((period >> 8) & 0xFF);
        r->remote = {0x7F000001, plc.port()};
        rec = &ListInsert(ctx, std::move(r));
        topic.conn = rec;
        topic.idLogDev = 7;
        rec->topics.push_back(&topic);
        rec->flags |= ConnTopicOpen;
    }

    // What creating and activating a point does for an item address.
    S5Item& addItem(const char* address, HDb hDb) { return addItemTo(*rec, topic, address, hDb); }

    S5Item& addStatusItem(HDb hDb) {
        std::lock_guard lock(rec->lock);
        rec->statusItem = std::make_unique<S5Item>();
        S5Item& s = *rec->statusItem;
        s.name = "Status";
        s.type = PtDiscrete;
        s.hDb = hDb;
        s.flags = ItemExists | ItemActive;
        s.quality = QualityGood;
        return s;
    }

    // What a client's write does: the value and the flag under the item's write lock.
    void write(S5Item& item, PointValue v) {
        {
            std::lock_guard pl(item.pendingMutex);
            item.pending = std::move(v);
            item.writeAttempts = 0;
            item.flags |= ItemWritePending;
        }
        rec->events.signal(ConnEvents::WriteRequest);
    }

    void start() { ASSERT_EQ(StartConnectionThread(ctx, *rec, TcpConnectionThread), 0); }
    std::uint16_t state() const { return rec->trace.state.load() & 0x0FFF; }
};

inline PointValue integer(std::int32_t v) {
    PointValue p;
    p.integer = v;
    return p;
}

} // namespace dataserver::test
