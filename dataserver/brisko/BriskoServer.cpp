/*
 * Answers the framework's calls on topics and points and passes them on to the connections. The
 * framework sees numeric handles only, which topics_ and prots_ map back to topics and points. A
 * topic owns its items, while the connection owns the access blocks they share and lists the
 * active ones, so lists, link counts and blocks change together under the connection's lock. A
 * write is stored in the item and announced by an event; values travel back through
 * DbNewValueFromDevice. When connections are rebuilt, UnbindTopics has to run before the records
 * go and RebindTopics once the new ones exist.
 */
#include "dataserver/brisko/BriskoServer.h"

#include "dataserver/S5Zugr.h"
#include "outside/dured32a/include/dured32a.h"
#include "protocol/s5/ItemAddress.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>

namespace dataserver::brisko {

namespace msgloop = platform::msgloop;

// Packs a value into the framework's 32 bits. A discrete keeps its low byte (257 becomes 1), an
// integer its bit pattern (-1 becomes 0xFFFFFFFF) and a real its float bits (1.0 becomes
// 0x3F800000). A string becomes a handle, or 0 when there is no text.
std::uint32_t ToFrameworkValue(fw::StringValues& strings, PointType type, const PointValue& value) {
    switch (type) {
    case PtDiscrete:
        return static_cast<std::uint32_t>(value.integer) & 0xFFu;
    case PtInteger:
        return static_cast<std::uint32_t>(value.integer);
    case PtReal:
        return std::bit_cast<std::uint32_t>(value.real);
    case PtString:
        return value.hasText ? strings.StrValSetString(0, value.text) : 0;
    default:
        return 0;
    }
}

// The reverse of ToFrameworkValue. A string handle that yields no text leaves hasText false, which
// keeps it apart from an empty string.
PointValue FromFrameworkValue(const fw::StringValues& strings, PointType type, std::uint32_t value) {
    PointValue v;
    switch (type) {
    case PtDiscrete:
        v.integer = static_cast<std::int32_t>(value & 0xFFu);
        break;
    case PtInteger:
        v.integer = static_cast<std::int32_t>(value);
        break;
    case PtReal:
        v.real = std::bit_cast<float>(value);
        break;
    case PtString:
        // The handle stays the framework's: the text is copied, the handle neither kept nor freed.
        if (auto text = strings.StrValString(value)) {
            v.text = *text;
            v.hasText = true;
        }
        break;
    default:
        break;
    }
    return v;
}

BriskoServer::BriskoServer(ConnContext& ctx, RingLog& log, std::filesystem::path folder,
                           std::string driverName)
    : ctx_(ctx), log_(log), folder_(std::move(folder)), driverName_(std::move(driverName)) {}

BriskoServer::~BriskoServer() = default;

// ---- framework start, ticks and window

std::string BriskoServer::ProtDriverName(std::size_t size) {
    // The library is asked once only; the flag is set before the attempt, so a missing library or
    // function is not tried again here.
    if (!extensionAsked_) {
        // The framework's registry key carries the extension that the dialog library reports.
        extensionAsked_ = true;
        if (!dialogLibrary_.loaded())
            dialogLibrary_ = platform::dynlib::Library::load(folder_, "DURED32A.DLL");
        using GetExtension = int (*)(char*, int);
        if (auto get = dialogLibrary_.bind<GetExtension>("DZGetDriverNameExtension"); get && fw_) {
            char buffer[81] = {};
            get(buffer, sizeof buffer);
            fw_->SetDriverNameExtension(buffer);
        }
    }
    // Has to come before the subtraction below, since size is unsigned and 0 - 1 would wrap to a
    // huge length.
    if (size == 0) return {};
    // One place is left for the terminator of the caller's buffer: size 9 gives at most 8
    // characters.
    return driverName_.substr(0, size - 1);
}

int BriskoServer::ProtInit() {
    Trace(TraceCalls, "ProtInit");
    if (!dialogLibrary_.loaded()) dialogLibrary_ = platform::dynlib::Library::load(folder_, "DURED32A.DLL");
    using Verify = int (*)(const char*, int);
    auto verify = dialogLibrary_.bind<Verify>("DZVerifyComDlgRev");
    // A missing library or function counts as a failed check. The outcome is only traced: the
    // timers are set and 1 is returned either way.
    bool ok = verify && verify(driverName_.c_str(), 3) == 1;
    Trace(TraceCalls, ok ? "DZVerifyComDlgRev ok" : "DZVerifyComDlgRev failed");
    if (fw_) {
        fw_->SetProtocolTimer(1000);
        fw_->SetRequestTimer(10000);
    }
    return 1;
}

// Advances the "Counter" point of each connection that has one and reports the new values. Values
// are copied under the lock, because the item may be replaced or deleted once it is released.
void BriskoServer::ProtTimerTick(std::uint32_t) {
    struct Report {
        IdLogDev id;
        HDb hDb;
        PointValue value;
        std::uint16_t quality;
    };
    std::vector<Report> reports;
    for (auto& conn : ctx_.connections) {
        std::lock_guard lock(conn->lock);
        S5Item* counter = conn->counterItem.get();
        if (!counter) continue;
        ++counter->value.integer;
        reports.push_back({counter->idLogDev, counter->hDb, counter->value, counter->quality});
    }
    // Reported after the locks are gone: the framework may call back into the server.
    for (auto& r : reports)
        DbNewValueFromDevice(r.id, r.hDb, PtInteger, r.value, r.quality);
}

// Runs jobs in the thread that handles the window's messages. For WM_BRISKO_JOB, lParam is the
// address of a std::function that the caller keeps owning, so it must stay alive until the hook
// has returned. The result 1 tells that the job ran.
msgloop::LResult BriskoServer::ProtWindowHook(msgloop::Hwnd, std::uint32_t message, msgloop::WParam,
                                              msgloop::LParam lParam) {
    if (message == WM_BRISKO_STOP) {
        msgloop::postQuitMessage(0);
        return 0;
    }
    if (message == WM_BRISKO_JOB && lParam != 0) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    }
    return 0;
}

// ---- topics

BriskoServer::Topic* BriskoServer::FindTopic(fw::HLogDev hLogDev) {
    auto it = topics_.find(hLogDev);
    return it == topics_.end() ? nullptr : it->second.get();
}

// Opens a topic on the connection of the same name and returns its handle, or 0 if there is no
// such connection. Several topics may share one connection.
fw::HLogDev BriskoServer::ProtAllocateLogicalDevice(const std::string& name, fw::IdLogDev idLogDev) {
    Trace(TraceCalls, "ProtAllocateLogicalDevice: " + name);
    ConnRecord* conn = FindConnection(ctx_, name); // exact case
    if (!conn) {
        Trace(TraceItems, name + " not in Topic List");
        return 0;
    }
    auto topic = std::make_unique<Topic>();
    topic->name = conn->name;
    topic->device.conn = conn;
    topic->device.idLogDev = idLogDev;
    // 0 means failure to the caller and is never given out. After a wrap of the counter, handles
    // still in use are passed over as well.
    do {
        ++lastTopic_;
    } while (lastTopic_ == 0 || topics_.count(lastTopic_));
    Topic& t = *topic;
    topics_.emplace(lastTopic_, std::move(topic));
    std::lock_guard lock(conn->lock);
    // The connection keeps a plain pointer to the device. It stays valid while topics_ changes
    // because the topic is held by unique_ptr, and CloseTopic or UnbindTopics takes it out again.
    conn->topics.push_back(&t.device);
    conn->flags.fetch_or(ConnTopicOpen);
    return lastTopic_;
}

int BriskoServer::ProtFreeLogicalDevice(fw::HLogDev hLogDev) {
    Trace(TraceCalls, "ProtFreeLogicalDevice");
    Topic* topic = FindTopic(hLogDev);
    if (!topic) return 0; // a stale handle is not followed
    // Closing comes before the erase, as the connection still points into the topic until then.
    CloseTopic(hLogDev, *topic);
    topics_.erase(hLogDev);
    return 1;
}

// Takes a topic off its connection and drops its items and point handles, but leaves the entry in
// topics_ to the caller. A topic without a connection has only its items and handles to drop.
void BriskoServer::CloseTopic(fw::HLogDev hLogDev, Topic& topic) {
    if (ConnRecord* conn = topic.device.conn) {
        std::lock_guard lock(conn->lock);
        auto& topics = conn->topics;
        topics.erase(std::remove(topics.begin(), topics.end(), &topic.device), topics.end());
        // Another open topic of the connection keeps it reporting.
        if (topics.empty()) conn->flags.fetch_and(~ConnTopicOpen);
        // The connection has one "Status" and one "Counter" for all its topics, so they go only if
        // they carry this topic's id.
        for (auto* p : {&conn->statusItem, &conn->counterItem})
            if (*p && (*p)->idLogDev == topic.device.idLogDev) p->reset();
        bool handedOver = false;
        for (auto& item : topic.device.items) {
            if (item->flags.load() & ItemActive) {
                conn->activeItems.remove(item.get());
                if (item->zugr) --item->zugr->m_nLinkedItems;
            }
            // An acknowledged write still goes out.
            if (item->flags.fetch_and(~ItemWritePending) & ItemWritePending) {
                // Done while the item and its block still exist; both may be gone by the end of
                // this function.
                HandOverWrite(ctx_, *conn, *item);
                handedOver = true;
            }
        }
        if (handedOver) conn->events.signal(ConnEvents::WriteRequest);
        // The generation is raised along with changes to activeItems throughout this class, so a
        // reader of the list can tell that it has changed.
        ++conn->activeGeneration;
        // Blocks that no item of another topic uses go with the topic.
        auto usedElsewhere = [&](const S5Zugr* b) {
            for (LogicalDevice* other : topics)
                for (auto& i : other->items)
                    if (i->zugr == b) return true;
            return false;
        };
        // This topic already left the list above, so the search finds only items of other topics.
        // Inactive items count too, since they keep a pointer to their block.
        for (auto it = conn->zugriffe.begin(); it != conn->zugriffe.end();) {
            if (usedElsewhere(it->get())) {
                ++it;
                continue;
            }
            if ((*it)->m_nLinkedItems > 0) Trace(TraceErrors, "Invalid No. of 'm_nLinkedItems'");
            it = conn->zugriffe.erase(it);
        }
        for (auto& item : topic.device.items)
            item->zugr = nullptr;
        topic.device.conn = nullptr;
    }
    topic.device.items.clear();
    // The handles hold plain pointers to the items just destroyed, so they must not outlive them.
    for (auto it = prots_.begin(); it != prots_.end();)
        it = it->second.topic == hLogDev ? prots_.erase(it) : std::next(it);
}

void BriskoServer::ProtClose() {
    Trace(TraceCalls, "ProtClose");
    // CloseTopic leaves topics_ itself alone, which keeps this loop valid; the map is emptied
    // afterwards.
    for (auto& [h, topic] : topics_)
        CloseTopic(h, *topic);
    topics_.clear();
}

// No command is supported, so each one is answered with 0.
int BriskoServer::ProtExecute(fw::HLogDev, const std::string&) {
    Trace(TraceCalls, "ProtExecute");
    return 0;
}

// ---- items

S5Item* BriskoServer::Resolve(fw::HLogDev hLogDev, fw::HProt hProt, ProtRef** refOut) {
    // Turns a point handle into its item, or null if the handle is unknown, belongs to another
    // topic or no longer has a current point.
    auto it = prots_.find(hProt);
    if (it == prots_.end()) {
        Trace(TraceErrors, "Invalid Item Reference; checked 'pClass'");
        return nullptr;
    }
    ProtRef& ref = it->second;
    if (ref.topic != hLogDev) {
        Trace(TraceErrors, "Invalid Item Reference; checked 'hLogDev'");
        return nullptr;
    }
    // Points into prots_ and is valid until that entry is erased. It is set even when the result
    // is null for a "Status" or "Counter".
    if (refOut) *refOut = &ref;
    if (ref.kind == ProtKind::Item) return ref.item;
    // "Status" and "Counter" live with the connection (the caller holds its lock): the point is the
    // connection's current one only while it still carries this point's handle.
    Topic* topic = FindTopic(hLogDev);
    ConnRecord* conn = topic ? topic->device.conn : nullptr;
    if (!conn) return nullptr;
    auto& p = ref.kind == ProtKind::Status ? conn->statusItem : conn->counterItem;
    // Example: topics with ids 1 and 2 both create "Counter" on one connection. The second
    // replaces the first, so the first topic's handle now gives null.
    if (p && p->hDb == ref.hDb && p->idLogDev == topic->device.idLogDev) return p.get();
    return nullptr;
}

// Unlike Resolve, this takes the connection's lock itself where one is needed, and it returns null
// for a wrong handle without tracing an error.
S5Item* BriskoServer::Item(fw::HLogDev hLogDev, fw::HProt hProt) {
    auto it = prots_.find(hProt);
    if (it == prots_.end() || it->second.topic != hLogDev) return nullptr;
    if (it->second.kind == ProtKind::Item) return it->second.item;
    Topic* topic = FindTopic(hLogDev);
    if (!topic || !topic->device.conn) return nullptr;
    std::lock_guard lock(topic->device.conn->lock);
    return Resolve(hLogDev, hProt);
}

// Finds or makes the block that covers the item's address; the caller holds the connection's lock.
// The link count is left alone, because it counts active items only and the caller knows whether
// this one is active. On failure item.zugr is not changed.
bool BriskoServer::LinkToBlock(ConnRecord& conn, S5Item& item, bool& allocated) {
    allocated = false;
    S5Zugr* block = nullptr;
    // The first block that can take the address is used, so neighbouring items share one block.
    for (auto& b : conn.zugriffe)
        if (MergeAccessBlock(*b, item.address)) {
            block = b.get();
            break;
        }
    bool isNew = false;
    if (!block) {
        conn.zugriffe.push_front(std::make_unique<S5Zugr>(MakeAccessBlock(item.address)));
        block = conn.zugriffe.front().get();
        isNew = true;
    }
    // An empty buffer means that the block is new or was changed by the merge. The caller learns
    // of the allocation through the flag, so that it can wake the worker.
    if (block->buffer.empty()) {
        if (AllocBlockBuffer(*block) == nullptr) {
            // A new block goes again; a widened one stays without a buffer, which no fetch uses.
            if (isNew) conn.zugriffe.pop_front();
            return false;
        }
        allocated = true;
    }
    item.zugr = block;
    return true;
}

// Releases the item's block and erases it when no item is left on it. The caller passes wasActive
// because the item's flags may already be cleared. The item may still be in its topic's list, so
// the search skips it.
void BriskoServer::UnlinkFromBlock(ConnRecord& conn, S5Item& item, bool wasActive) {
    S5Zugr* block = item.zugr;
    item.zugr = nullptr;
    if (!block) return;
    if (wasActive) --block->m_nLinkedItems;
    if (block->m_nLinkedItems > 0) return;
    // A count of 0 does not mean unused. If a block has one active and one inactive item and the
    // active one is deleted, the count falls from 1 to 0, but the inactive item still points here
    // and the block stays.
    for (LogicalDevice* topic : conn.topics)
        for (auto& other : topic->items)
            if (other.get() != &item && other->zugr == block) return; // an inactive item still uses it
    if (block->m_nLinkedItems < 0) Trace(TraceErrors, "Invalid 'm_nLinkedItems'");
    auto it = std::find_if(conn.zugriffe.begin(), conn.zugriffe.end(),
                           [&](const std::unique_ptr<S5Zugr>& b) { return b.get() == block; });
    if (it == conn.zugriffe.end()) {
        Trace(TraceErrors, "Invalid pS5Zugr from 'm_S5Zugr.UpLink_S5Zugr'");
        return;
    }
    conn.zugriffe.erase(it);
}

// Creates a point in the inactive state; ProtActivatePoint has to follow before it is served. On
// failure the result and type are both 0.
fw::HProt BriskoServer::ProtCreatePoint(fw::HLogDev hLogDev, fw::HDb hDb, const std::string& name,
                                        std::uint16_t& type) {
    type = 0;
    Topic* topic = FindTopic(hLogDev);
    ConnRecord* conn = topic ? topic->device.conn : nullptr;
    if (!conn) return 0;
    Trace(TraceCalls, "ProtCreatePoint: Topic " + conn->name + ", Item: " + name);

    auto item = std::make_unique<S5Item>();
    item->flags = ItemExists;
    item->topic = &topic->device;
    item->idLogDev = topic->device.idLogDev;
    item->hDb = hDb;
    item->name = name;

    auto newHandle = [&] {
        do {
            ++lastProt_;
        } while (lastProt_ == 0 || prots_.count(lastProt_));
        return lastProt_;
    };

    ItemAddress address;
    // A valid address comes first; only a name that is none is compared with the two built-in
    // points.
    if (ParseItemAddress(name, address) != AddrValid) {
        ProtKind kind;
        if (name == "Status") {
            kind = ProtKind::Status;
            item->type = PtDiscrete;
        } else if (name == "Counter") {
            kind = ProtKind::Counter;
            item->type = PtInteger;
        } else {
            Trace(TraceItems, "Item failed; Topic: " + conn->name);
            return 0;
        }
        fw::HProt h = newHandle();
        prots_[h] = ProtRef{hLogDev, kind, nullptr, hDb, false};
        (kind == ProtKind::Status ? topic->status : topic->counter) = h;
        type = item->type;
        // Replacing the item destroys the previous one, which another thread may be using under
        // this lock.
        std::lock_guard lock(conn->lock);
        // The connection keeps the newest of each.
        (kind == ProtKind::Status ? conn->statusItem : conn->counterItem) = std::move(item);
        return h;
    }

    item->address = address;
    item->type = static_cast<PointType>(address.type);
    bool allocated = false;
    // Kept because item is empty after the move into the topic's list, while the handle still
    // needs the address.
    S5Item* raw = item.get();
    {
        std::lock_guard lock(conn->lock);
        // Joined to a block before it enters the topic, so a failure here leaves neither an item
        // nor a handle behind.
        if (!LinkToBlock(*conn, *item, allocated)) return 0;
        topic->device.items.push_back(std::move(item));
    }
    // The worker fetches (or registers) the new range at once.
    if (allocated) conn->events.signal(ConnEvents::NewBlock);
    fw::HProt h = newHandle();
    prots_[h] = ProtRef{hLogDev, ProtKind::Item, raw, hDb, false};
    type = raw->type;
    return h;
}

// Marks a point active and, for an addressed item, puts it in the connection's active list and
// counts it on its block.
int BriskoServer::ProtActivatePoint(fw::HLogDev hLogDev, fw::HProt hProt) {
    Topic* topic = FindTopic(hLogDev);
    ConnRecord* conn = topic ? topic->device.conn : nullptr;
    if (!conn) return 0;
    std::lock_guard lock(conn->lock);
    ProtRef* ref = nullptr;
    S5Item* item = Resolve(hLogDev, hProt, &ref);
    if (!item) return 0;
    Trace(TraceCalls, "ProtActivatePoint: Topic " + conn->name + ", Item: " + item->name);
    // fetch_or returns the flags from before, so activating twice neither lists the item twice nor
    // raises the count twice.
    bool wasActive = item->flags.fetch_or(ItemActive) & ItemActive;
    item->quality = QualityGood;
    if (ref->kind != ProtKind::Item) {
        // Remembered in the handle as well, since the item itself is lost in a rebuild and
        // MakeStatusItem restores the state from here.
        ref->active = true;
    } else if (!wasActive) {
        conn->activeItems.push_front(item);
        ++conn->activeGeneration;
        if (item->zugr) ++item->zugr->m_nLinkedItems;
    }
    return 1;
}

// Stores a value for the worker to send. The result 1 means that the write was accepted, not that
// the device has it.
int BriskoServer::ProtNewValueForDevice(fw::HLogDev hLogDev, fw::HProt hProt, std::uint32_t value) {
    Topic* topic = FindTopic(hLogDev);
    ConnRecord* conn = topic ? topic->device.conn : nullptr;
    if (!conn) return 0;
    auto it = prots_.find(hProt);
    if (it == prots_.end() || it->second.topic != hLogDev) return 0;
    if (it->second.kind != ProtKind::Item) {
        // Writes to "Status" and "Counter" are accepted and dropped.
        std::lock_guard lock(conn->lock);
        S5Item* item = Resolve(hLogDev, hProt);
        return item && (item->flags.load() & ItemActive) ? 1 : 0;
    }
    S5Item* item = it->second.item;
    // An inactive item is not served by the worker, so a write to it is refused.
    if (!(item->flags.load() & ItemActive)) return 0;
    Trace(TraceCalls, "ProtNewValueForDevice: Topic " + conn->name + ", Item: " + item->name +
                          ", Value: " + std::to_string(value));
    {
        // Only the last value written before the worker serves the item is sent. A worker that holds
        // the item longer than the wait refuses the write.
        std::unique_lock pending(item->pendingMutex, writeLockWait_);
        if (!pending.owns_lock()) return 0;
        static const fw::StringValues noStrings; // before the framework exists no string can be written
        item->pending = FromFrameworkValue(fw_ ? fw_->Strings() : noStrings, item->type, value);
        item->writeAttempts = 0; // a new write, tried anew
        // Set last and still under the mutex, so whoever sees the flag and takes the mutex finds
        // the complete value.
        item->flags.fetch_or(ItemWritePending);
    }
    conn->events.signal(ConnEvents::WriteRequest);
    return 1;
}

// The reverse of ProtActivatePoint: the item leaves the active list and its block's count, but
// stays linked to the block, so it can be activated again without a new one.
int BriskoServer::ProtDeactivatePoint(fw::HLogDev hLogDev, fw::HProt hProt) {
    Topic* topic = FindTopic(hLogDev);
    ConnRecord* conn = topic ? topic->device.conn : nullptr;
    if (!conn) return 0;
    std::lock_guard lock(conn->lock);
    ProtRef* ref = nullptr;
    S5Item* item = Resolve(hLogDev, hProt, &ref);
    if (!item) return 0;
    Trace(TraceCalls, "ProtDeactivatePoint: Topic " + conn->name + ", Item: " + item->name);
    item->quality = QualityNotActive;
    bool wasActive = item->flags.fetch_and(~ItemActive) & ItemActive;
    if (ref->kind != ProtKind::Item) {
        ref->active = false;
    } else if (wasActive) {
        conn->activeItems.remove(item);
        ++conn->activeGeneration;
        if (item->zugr && --item->zugr->m_nLinkedItems < 0) Trace(TraceErrors, "Invalid 'm_nLinkedItems'");
    }
    // A write that the client was told was taken goes out although the worker no longer serves the item
    // (its client may have gone at once); a later activation does not send it again.
    if (ref->kind == ProtKind::Item && (item->flags.fetch_and(~ItemWritePending) & ItemWritePending)) {
        HandOverWrite(ctx_, *conn, *item);
        conn->events.signal(ConnEvents::WriteRequest);
    }
    return 1;
}

// Removes the handle first and then the item behind it. A "Status" or "Counter" is dropped from
// the connection only if it is still the one that this handle made.
int BriskoServer::ProtDeletePoint(fw::HLogDev hLogDev, fw::HProt hProt) {
    Topic* topic = FindTopic(hLogDev);
    auto it = prots_.find(hProt);
    if (!topic || it == prots_.end() || it->second.topic != hLogDev) {
        Trace(TraceErrors, it == prots_.end() ? "Invalid Item Reference; checked 'pClass'"
                                              : "Invalid Item Reference; checked 'hLogDev'");
        return 0; // a stale handle is not followed
    }
    // Copied, because the erase destroys the entry that the iterator refers to.
    ProtRef ref = it->second;
    prots_.erase(it);
    ConnRecord* conn = topic->device.conn;
    if (ref.kind != ProtKind::Item) {
        (ref.kind == ProtKind::Status ? topic->status : topic->counter) = 0;
        if (conn) {
            std::lock_guard lock(conn->lock);
            auto& p = ref.kind == ProtKind::Status ? conn->statusItem : conn->counterItem;
            if (p && p->hDb == ref.hDb && p->idLogDev == topic->device.idLogDev) p.reset();
        }
        return 1;
    }
    S5Item* item = ref.item;
    Trace(TraceCalls, "ProtDeletePoint: Topic " + topic->name + ", Item: " + item->name);
    // Reads and clears all flags in one step. The old value tells below whether the item was
    // active and whether a write was waiting.
    const std::uint32_t was = item->flags.exchange(0);
    const bool wasActive = was & ItemActive;
    { std::lock_guard pending(item->pendingMutex); } // a write being stored ends first
    if (conn) {
        std::lock_guard lock(conn->lock);
        // An acknowledged write that the worker has not taken yet still goes out.
        if (was & ItemWritePending) {
            HandOverWrite(ctx_, *conn, *item);
            conn->events.signal(ConnEvents::WriteRequest);
        }
        if (wasActive) {
            auto before = conn->activeItems.size();
            conn->activeItems.remove(item);
            if (conn->activeItems.size() == before)
                Trace(TraceErrors, "Invalid pItem from 'UpLink_ActiveObject'");
            ++conn->activeGeneration;
        }
        // The block is released while the item still exists; the next line destroys it.
        UnlinkFromBlock(*conn, *item, wasActive);
        topic->device.items.remove_if([&](const std::unique_ptr<S5Item>& p) { return p.get() == item; });
    } else {
        // With no connection, UnbindTopics has already cut the item from block and active list, so
        // only the topic's list is left.
        topic->device.items.remove_if([&](const std::unique_ptr<S5Item>& p) { return p.get() == item; });
    }
    return 1;
}

// ---- values from the connections

int BriskoServer::DbNewValueFromDevice(IdLogDev idLogDev, HDb hDb, PointType type, const PointValue& value,
                                       std::uint16_t quality) {
    // Read once, so that the test and the calls use the same pointer. Before the framework exists
    // the value is dropped and 0 is returned.
    fw::Framework* f = fw_;
    if (!f) return 0;
    return f->DbNewValueFromDevice(idLogDev, hDb, ToFrameworkValue(f->Strings(), type, value), quality);
}

// ---- rebuilds

std::unique_ptr<S5Item> BriskoServer::MakeStatusItem(Topic& topic, const ProtRef& ref) const {
    // Builds a fresh "Status" or "Counter" from what the handle remembers: database handle, kind
    // and active state. The old item's value is not carried over.
    auto item = std::make_unique<S5Item>();
    item->flags = ItemExists | (ref.active ? ItemActive : 0u);
    item->topic = &topic.device;
    item->idLogDev = topic.device.idLogDev;
    item->hDb = ref.hDb;
    item->name = ref.kind == ProtKind::Status ? "Status" : "Counter";
    item->type = ref.kind == ProtKind::Status ? PtDiscrete : PtInteger;
    item->quality = ref.active ? QualityGood : QualityNotActive;
    return item;
}

// Detaches the topics from their connections but keeps topics, items, active flags and handles, so
// the framework's handles remain usable after RebindTopics. Until then, calls that need a
// connection return 0.
void BriskoServer::UnbindTopics() {
    for (auto& [h, topic] : topics_) {
        ConnRecord* conn = topic->device.conn;
        if (!conn) continue;
        std::lock_guard lock(conn->lock);
        auto& topics = conn->topics;
        topics.erase(std::remove(topics.begin(), topics.end(), &topic->device), topics.end());
        for (auto& item : topic->device.items) {
            conn->activeItems.remove(item.get());
            item->zugr = nullptr;
        }
        for (auto* p : {&conn->statusItem, &conn->counterItem})
            if (*p && (*p)->idLogDev == topic->device.idLogDev) p->reset();
        ++conn->activeGeneration;
        // The blocks go with the last topic only, because items of topics not yet detached still
        // point to them.
        if (topics.empty()) conn->zugriffe.clear();
        topic->device.conn = nullptr;
    }
}

// Attaches each topic without a connection to the one that now has its name. A topic whose name is
// not found stays detached and is tried again on the next call.
void BriskoServer::RebindTopics() {
    for (auto& [h, topic] : topics_) {
        if (topic->device.conn) continue;
        ConnRecord* conn = FindConnection(ctx_, topic->name);
        if (!conn) continue;
        {
            std::lock_guard lock(conn->lock);
            topic->device.conn = conn;
            conn->topics.push_back(&topic->device);
            conn->flags.fetch_or(ConnTopicOpen);
            for (auto& item : topic->device.items) {
                bool allocated = false;
                // An item that gets no block stays in its topic, but is not put in the active
                // list.
                if (!LinkToBlock(*conn, *item, allocated)) continue;
                if (item->flags.load() & ItemActive) {
                    conn->activeItems.push_front(item.get());
                    ++item->zugr->m_nLinkedItems;
                }
            }
            ++conn->activeGeneration;
            // 0 stands for a point that the topic never created or has deleted.
            for (fw::HProt p : {topic->status, topic->counter}) {
                auto it = prots_.find(p);
                if (p == 0 || it == prots_.end()) continue;
                (it->second.kind == ProtKind::Status ? conn->statusItem : conn->counterItem) =
                    MakeStatusItem(*topic, it->second);
            }
        }
        // Sent for each topic bound again, whether or not a buffer was allocated, and only after
        // the lock is released, so the woken worker does not have to wait for it.
        conn->events.signal(ConnEvents::NewBlock);
    }
}

} // namespace dataserver::brisko
