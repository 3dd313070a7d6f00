// System topics and statistics.
#include "dataserver/framework/UDDBSTAT.h"

#include "dataserver/framework/Framework.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace dataserver::framework {

// Statistics are served as items of topics: each system topic has a lasting block, each other
// topic a block of its own. Start builds the system blocks and the numbered rows, which Count then
// raises. UpdateAll refreshes the blocks of open topics, pushes changed active items and derives
// rates from the counters. Values leave through Report, which feeds them to the point database
// like device values, and client writes arrive in Write. One mutex guards the blocks and items,
// and methods that hold it call others that take it again.
const std::array<const char*, kSystemTopicCount> kSystemTopicNames = {"SYSTEM",  "$SERVER", "$PORT",
                                                                      "$DEVICE", "$DDE",    "$TKITIF"};

namespace {

// One row of the table. A row's position is its number for Count, so the order must not change. A
// source must stand before the rate that uses it, because Start looks it up while building.
struct RowDef {
    const char* name;
    std::uint16_t type;
    std::uint32_t unit; // 0 a plain counter, else the rate unit
    int topic;
    int source; // the row a rate is derived from, 0 for none
};

// The statistics table, rows 1 to 46 in order.
const RowDef kRows[kStatRowCount] = {
    {"ServerStartTime", PT_STRING, 0, kSysServer, 0},
    {"DDEInitiates", PT_INTEGER, 0, kSysDde, 0},
    {"DDETerminates", PT_INTEGER, 0, kSysDde, 0},
    {"DDEAdvises", PT_INTEGER, 0, kSysDde, 0},
    {"DDERequests", PT_INTEGER, 0, kSysDde, 0},
    {"DDEUnadvises", PT_INTEGER, 0, kSysDde, 0},
    {"DDEExecutes", PT_INTEGER, 0, kSysDde, 0},
    {"DDEPokes", PT_INTEGER, 0, kSysDde, 0},
    {"DDEPokesRate", PT_REAL, 2, kSysDde, 8},
    {"DDEInitiateFailures", PT_INTEGER, 0, kSysDde, 0},
    {"DDETerminateFailures", PT_INTEGER, 0, kSysDde, 0},
    {"DDEAdviseFailures", PT_INTEGER, 0, kSysDde, 0},
    {"DDERequestFailures", PT_INTEGER, 0, kSysDde, 0},
    {"DDEUnadviseFailures", PT_INTEGER, 0, kSysDde, 0},
    {"DDEExecuteFailures", PT_INTEGER, 0, kSysDde, 0},
    {"DDEPokeFailures", PT_INTEGER, 0, kSysDde, 0},
    {"DDEAcksSent", PT_INTEGER, 0, kSysDde, 0},
    {"DDENaksSent", PT_INTEGER, 0, kSysDde, 0},
    {"DDEDataSent", PT_INTEGER, 0, kSysDde, 0},
    {"DDEDataSentRate", PT_REAL, 2, kSysDde, 19},
    {"DDEDataBytesSent", PT_INTEGER, 0, kSysDde, 0},
    {"DDEDataBytesSentRate", PT_REAL, 2, kSysDde, 21},
    {"DDEAcksReceived", PT_INTEGER, 0, kSysDde, 0},
    {"DDENaksReceived", PT_INTEGER, 0, kSysDde, 0},
    {"DDEBusyReceived", PT_INTEGER, 0, kSysDde, 0},
    {"DDEDataBytesReceived", PT_INTEGER, 0, kSysDde, 0},
    {"DDEDataBytesReceivedRate", PT_REAL, 2, kSysDde, 26},
    {"CreatePoint", PT_INTEGER, 0, kSysTkitif, 0},
    {"ActivatePoint", PT_INTEGER, 0, kSysTkitif, 0},
    {"DeactivatePoint", PT_INTEGER, 0, kSysTkitif, 0},
    {"DeletePoint", PT_INTEGER, 0, kSysTkitif, 0},
    {"AllocateLogicalDevice", PT_INTEGER, 0, kSysTkitif, 0},
    {"DeallocateLogicalDevice", PT_INTEGER, 0, kSysTkitif, 0},
    {"CreatePointFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"ActivatePointFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"DeactivatePointFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"DeletePointFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"AllocateLogicalDeviceFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"DeallocateLogicalDeviceFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"NewValueFromDevice", PT_INTEGER, 0, kSysTkitif, 0},
    {"NewValueFromDeviceFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"NewValueFromDeviceRate", PT_REAL, 2, kSysTkitif, 40},
    {"NewValueForDevice", PT_INTEGER, 0, kSysTkitif, 0},
    {"NewValueForDeviceFailures", PT_INTEGER, 0, kSysTkitif, 0},
    {"NewValueForDeviceRate", PT_REAL, 2, kSysTkitif, 43},
    {"ServerBusyRate", PT_INTEGER, 1, kSysServer, 0},
};

// Scales a change per clock tick to a change per unit. Example: 50 more pokes in 5000 ticks with
// unit 2 give 50 * 1000 / 5000 = 10.
std::uint32_t unitFactor(std::uint32_t unit) {
    switch (unit) {
    case 1:
        return 1;
    case 2:
        return 1000;
    case 3:
        return 60000;
    case 4:
        return 3600000;
    case 5:
        return 86400000;
    default:
        return 1;
    }
}

// Items hold each value as 32 raw bits, the form points use too. Copying the bytes keeps a float's
// bits where a cast would convert its number.
std::uint32_t floatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bitsFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Text of the Formats item, with tabs between the names.
constexpr const char* kFormats = "Text\tDazoview Blocked DDE V2\tCsv\tXlTable";

} // namespace

// The result is the index into the names and also the systemIndex of the topic; -1 means an
// ordinary topic.
int Statistics::IsSystemTopic(std::string_view name) {
    for (int i = 0; i < kSystemTopicCount; ++i)
        if (platform::fs::iequals(name, kSystemTopicNames[i])) return i;
    return -1;
}

// The line end belongs to the text and reaches clients as part of the value.
std::string Statistics::LocalTimeText() const {
    std::time_t t = std::chrono::system_clock::to_time_t(fw_.Clock().now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    // The C library's asctime form: "Wed Jun 30 21:49:08 1993\n".
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &tm);
    return text;
}

// Adds an item to the list for its kind, or returns the id of the one that already has this name
// there. The helpers that build and change items take no lock, so their callers must hold mutex_.
std::uint32_t Statistics::AddItem(std::uint32_t blockId, std::string_view name, StatItem::Kind kind,
                                  std::uint16_t type) {
    auto* block = blocks_.get(blockId);
    if (!block) return 0;
    auto& list = kind == StatItem::Plain     ? block->items
                 : kind == StatItem::Counter ? block->counters
                                             : block->companions;
    for (auto id : list)
        if (platform::fs::iequals(items_.get(id)->name, name)) return id;
    auto item = std::make_unique<StatItem>();
    item->name = std::string(name);
    item->kind = kind;
    item->block = blockId;
    item->type = type;
    auto id = items_.add(std::move(item));
    // Sorted by name ignoring case: before the first that compares greater, else at the tail.
    auto pos = std::find_if(list.begin(), list.end(),
                            [&](std::uint32_t other) { return NameLess{}(name, items_.get(other)->name); });
    list.insert(pos, id);
    // Makes the next Refresh rebuild the item lists shown to clients.
    block->listChanged = true;
    return id;
}

// Creates a rate and its companion, named with $INTERVAL, through which clients read and set the
// sampling interval. The two know each other as partners. A source of 0 means that the rate is
// derived from the counter's own value.
std::uint32_t Statistics::AddCounter(std::uint32_t blockId, std::string_view name, std::uint16_t type,
                                     std::uint32_t factor, std::uint32_t source) {
    auto* block = blocks_.get(blockId);
    auto id = AddItem(blockId, name, StatItem::Counter, type);
    auto companion = AddItem(blockId, std::string(name) + "$INTERVAL", StatItem::Companion, PT_INTEGER);
    auto* counter = items_.get(id);
    counter->unitFactor = factor;
    counter->source = source;
    counter->interval = block->interval;
    counter->lastSample = fw_.Clock().tickCount();
    counter->partner = companion;
    auto* c = items_.get(companion);
    c->value = block->interval;
    c->partner = id;
    return id;
}

// The ids are kept in the block because Refresh and Write recognise the special items by them. In
// blocks other than the SYSTEM one, the four extra ids are not set here.
void Statistics::BuildStandardItems(std::uint32_t blockId, bool systemTopic) {
    auto* block = blocks_.get(blockId);
    if (systemTopic) {
        block->sysItems = AddItem(blockId, "SysItems", StatItem::Plain, PT_STRING);
        block->formats = AddItem(blockId, "Formats", StatItem::Plain, PT_STRING);
        block->resetAll = AddItem(blockId, "ResetAll", StatItem::Plain, PT_DISCRETE);
        block->topics = AddItem(blockId, "Topics", StatItem::Plain, PT_STRING);
    }
    block->topicItemList = AddItem(blockId, "TopicItemList", StatItem::Plain, PT_STRING);
    block->resetStats = AddItem(blockId, "ResetStats", StatItem::Plain, PT_DISCRETE);
    block->counterInterval = AddItem(blockId, "CounterInterval", StatItem::Plain, PT_INTEGER);
    block->lastResetTime = AddItem(blockId, "LastResetTime", StatItem::Plain, PT_STRING);
    block->watchDog = AddItem(blockId, "WatchDog", StatItem::Plain, PT_INTEGER);
    block->demandScan = AddItem(blockId, "DemandScan", StatItem::Plain, PT_DISCRETE);
    block->onScan = AddItem(blockId, "OnScan", StatItem::Plain, PT_DISCRETE);
    SetValue(block->onScan, 1);
    block->listChanged = true;
    // Refresh comes first and raises WatchDog to 1; Reset then puts it back to 0 and stamps the
    // reset time. OnScan is discrete, so it keeps its 1.
    Refresh(*block);
    Reset(*block);
}

// The blocks must exist before the rows, which are added to them. The lock is released while the
// timer is set.
void Statistics::Start(std::uint32_t countersInterval, std::uint32_t statTimer) {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        countersInterval_ = countersInterval;
        auto now = fw_.Clock().tickCount();
        for (int i = 0; i < kSystemTopicCount; ++i) {
            auto block = std::make_unique<TopicStats>();
            block->interval = countersInterval;
            block->lastRefresh = now;
            block->systemIndex = i;
            system_[i] = blocks_.add(std::move(block));
            BuildStandardItems(system_[i], i == kSysSystem);
        }
        std::string topics;
        // Each name is followed by a tab, the last one too.
        for (auto* name : kSystemTopicNames)
            topics += std::string(name) + "\t";
        SetString(blocks_.get(system_[kSysSystem])->topics, topics);
    }
    fw_.SetStatTimer(statTimer);
    std::lock_guard lock(mutex_);
    // Rows count from 1, the table from 0. Rate rows become counters and pick up the id of their
    // source row, which an earlier round has stored.
    for (int r = 1; r <= kStatRowCount; ++r) {
        auto& def = kRows[r - 1];
        auto block = system_[def.topic];
        rows_[r] = def.unit == 0
                       ? AddItem(block, def.name, StatItem::Plain, def.type)
                       : AddCounter(block, def.name, def.type, unitFactor(def.unit), rows_[def.source]);
    }
    // A text item, so a later Reset does not clear it.
    SetString(rows_[ServerStartTime], LocalTimeText());
    BusyStart();
}

// Frees the system blocks only; a topic's own block goes with its topic in FreeTopic. With the
// rows cleared, a later Count finds no item and does nothing.
void Statistics::Stop() {
    std::lock_guard lock(mutex_);
    for (auto& block : system_)
        FreeBlock(block);
    system_.fill(0);
    rows_.fill(0);
    started_ = false;
}

// The caller owns the block and gives it back through FreeBlock, as OpenTopic does when the server
// refuses the topic.
std::uint32_t Statistics::NewBlock(IdLogDev topic) {
    std::lock_guard lock(mutex_);
    auto block = std::make_unique<TopicStats>();
    block->interval = countersInterval_;
    block->lastRefresh = fw_.Clock().tickCount();
    block->topic = topic;
    auto id = blocks_.add(std::move(block));
    BuildStandardItems(id, false);
    return id;
}

// Leaves the id in its block's list, so it is meant for FreeBlock, which drops the lists as well.
// A text value belongs to the item and is freed with it.
void Statistics::FreeItem(std::uint32_t item) {
    auto* i = items_.get(item);
    if (!i) return;
    if (i->type == PT_STRING) fw_.Strings().StrValFree(i->value);
    items_.remove(item);
}

void Statistics::FreeBlock(std::uint32_t blockId) {
    std::lock_guard lock(mutex_);
    auto* block = blocks_.get(blockId);
    if (!block) return;
    for (auto* list : {&block->items, &block->counters, &block->companions})
        for (auto id : *list)
            FreeItem(id);
    blocks_.remove(blockId);
}

// An index out of range gives 0, which the callers treat as no block.
std::uint32_t Statistics::SystemBlock(int index) const {
    std::lock_guard lock(mutex_);
    return index >= 0 && index < kSystemTopicCount ? system_[index] : 0;
}

void Statistics::Bind(int index, IdLogDev topic) {
    std::lock_guard lock(mutex_);
    // SystemBlock takes mutex_ a second time on the same thread.
    if (auto* block = blocks_.get(SystemBlock(index))) block->topic = topic;
}

// Called after the topic's points are freed. The block and its values stay, so counting goes on
// while the name is closed.
void Statistics::Unbind(int index) {
    std::lock_guard lock(mutex_);
    auto* block = blocks_.get(SystemBlock(index));
    if (!block) return;
    block->topic = 0;
    // The topic's points are gone: the items wait, inactive, for the next open of the name.
    for (auto* list : {&block->items, &block->counters, &block->companions})
        for (auto id : *list) {
            auto* i = items_.get(id);
            i->flags &= ~StatItem::kActive;
            i->point = 0;
        }
}

// Before Start and after Stop there is no item for the row, and the call has no effect. Only the
// value and its changed flag are set here; clients get it with the next Push.
void Statistics::Count(int row, std::uint32_t amount) {
    std::lock_guard lock(mutex_);
    if (row < 1 || row > kStatRowCount) return;
    auto* item = items_.get(rows_[row]);
    if (!item) return;
    // For a real row, amount is read as the bits of a float and not as a whole number.
    if (item->type == PT_REAL)
        item->value = floatBits(bitsFloat(item->value) + bitsFloat(amount));
    else
        item->value += amount;
    item->flags |= StatItem::kChanged;
}

void Statistics::BusyStart() {
    std::lock_guard lock(mutex_);
    busyStart_ = fw_.Clock().tickCount();
}

void Statistics::BusyEnd() {
    std::lock_guard lock(mutex_);
    // Row 46 collects busy ticks, and its rate is their share of the elapsed time: 250 busy ticks
    // in 1000 give 0.25. The unsigned difference stays right when the tick count wraps.
    Count(ServerBusyRate, fw_.Clock().tickCount() - busyStart_);
}

// Gives null for a row out of range or not built. The item remains owned by its block.
const StatItem* Statistics::Row(int row) const {
    std::lock_guard lock(mutex_);
    return row >= 1 && row <= kStatRowCount ? items_.get(rows_[row]) : nullptr;
}

// Finds an item for DbCreateServerPoint, which uses the id as the point's handle. type is written
// only on a match.
std::uint32_t Statistics::FindItem(std::uint32_t blockId, std::string_view name, std::uint16_t& type) {
    std::lock_guard lock(mutex_);
    auto* block = blocks_.get(blockId);
    if (!block) return 0;
    for (auto* list : {&block->items, &block->counters, &block->companions})
        for (auto id : *list) {
            auto* i = items_.get(id);
            if (!platform::fs::iequals(i->name, name)) continue;
            // A counter shows its rate, which is a float whatever type its own value has.
            // ServerBusyRate, for instance, counts in integers but is served as PT_REAL.
            type = i->kind == StatItem::Plain
                       ? i->type
                       : std::uint16_t(i->kind == StatItem::Counter ? PT_REAL : PT_INTEGER);
            return id;
        }
    return 0;
}

void Statistics::TiePoint(std::uint32_t item, HDb hDb) {
    std::lock_guard lock(mutex_);
    if (auto* i = items_.get(item)) i->point = hDb;
}

// Stores and marks but sends nothing. With force, an equal value is marked too, so that Reset's
// zeros go out in any case.
void Statistics::SetValue(std::uint32_t item, std::uint32_t value, bool force) {
    auto* i = items_.get(item);
    if (!i) return;
    if (i->value != value || force) i->flags |= StatItem::kChanged;
    i->value = value;
}

void Statistics::SetString(std::uint32_t item, std::string_view text) {
    auto* i = items_.get(item);
    if (!i) return;
    // An equal text leaves the changed flag alone, so the lists that Refresh sets each time are
    // not pushed again.
    auto old = fw_.Strings().StrValString(i->value);
    if (old && *old == text) return;
    i->value = fw_.Strings().StrValSetString(i->value, text);
    i->flags |= StatItem::kChanged;
}

// An item without a point has no one to report to. A text is duplicated because DbSetVTQ takes
// over the handle it gets and may free it, while the item still needs its own.
void Statistics::Report(const StatItem& item, std::uint32_t value) {
    auto* p = fw_.Point(item.point);
    if (!p) return;
    if (item.kind == StatItem::Plain && item.type == PT_STRING) {
        // The point takes its own copy of the text.
        auto text = fw_.Strings().StrValString(value);
        value = text ? fw_.Strings().StrValSetString(0, *text) : 0;
    }
    fw_.DbNewValueFromDevice(p->topic, item.point, value, kQualityGood);
}

// Brings the standard items up to date before a Push. The lists name plain items and rates; the
// $INTERVAL companions are left out but can still be found by name.
void Statistics::Refresh(TopicStats& block) {
    if (block.listChanged) {
        std::string list;
        for (auto id : block.items)
            list += items_.get(id)->name + "\t";
        for (auto id : block.counters)
            list += items_.get(id)->name + "\t";
        SetString(block.topicItemList, list);
        if (block.sysItems) SetString(block.sysItems, list);
        block.listChanged = false;
    }
    if (block.formats) SetString(block.formats, kFormats);
    SetValue(block.resetStats, 0);
    SetValue(block.counterInterval, block.interval);
    // WatchDog differs after each refresh, so an active client gets a new value every interval.
    if (auto* watchDog = items_.get(block.watchDog)) SetValue(block.watchDog, watchDog->value + 1);
}

void Statistics::Reset(TopicStats& block) {
    for (auto id : block.items) {
        auto* i = items_.get(id);
        // CounterInterval is a setting and keeps its value. Texts and discretes are not cleared
        // either, and rates are not in this list.
        if ((i->type == PT_INTEGER || i->type == PT_REAL) && id != block.counterInterval)
            SetValue(id, 0, true);
    }
    SetString(block.lastResetTime, LocalTimeText());
}

void Statistics::Push(TopicStats& block) {
    for (auto id : block.items) {
        auto* i = items_.get(id);
        // A change to an inactive item stays marked and goes out once the item is active.
        if ((i->flags & StatItem::kActive) && (i->flags & StatItem::kChanged)) {
            // Cleared before the report: reporting itself raises NewValueFromDevice, and when that
            // is the item being sent, clearing afterwards would lose its new mark.
            i->flags &= ~StatItem::kChanged;
            Report(*i, i->value);
        }
    }
}

// Refreshes the plain items only while a topic is bound, at the block's interval, but samples the
// rates with or without one, each at its own interval.
void Statistics::UpdateBlock(TopicStats& block, std::uint32_t now) {
    if (block.topic && (block.firstRefreshDue || now - block.lastRefresh >= block.interval)) {
        block.firstRefreshDue = false;
        block.lastRefresh = now;
        Refresh(block);
        Push(block);
    }
    for (auto id : block.counters) {
        auto* c = items_.get(id);
        auto elapsed = now - c->lastSample;
        // The second test prevents a division by zero when the interval is 0 and no tick has
        // passed.
        if (elapsed < c->interval || elapsed == 0) continue;
        auto* source = items_.get(c->source);
        // A counter without a source measures its own value, as ServerBusyRate does.
        auto current = source ? source->value : c->value;
        // The first sample only sets the base. Example with factor 1000: 100 at tick 1000 and 150
        // at tick 6000 give 50 * 1000 / 5000 = 10. The difference is unsigned, so a wrapped
        // counter still gives the right step, and the product is formed in double because it can
        // exceed 32 bits.
        if (c->sampled) {
            c->rate =
                static_cast<float>(static_cast<double>(current - c->previous) * c->unitFactor / elapsed);
            // The rate is kept even when nobody uses it, so that Activate can send it at once.
            c->hasRate = true;
            if (block.topic && (c->flags & StatItem::kActive)) Report(*c, floatBits(c->rate));
        }
        c->previous = current;
        c->lastSample = now;
        c->sampled = true;
    }
}

// Topics with a system index are left out of the first loop, as the second one covers their
// blocks, including those whose topic is closed. One tick count serves the whole pass.
void Statistics::UpdateAll() {
    std::lock_guard lock(mutex_);
    auto now = fw_.Clock().tickCount();
    for (IdLogDev id : fw_.TopicList()) {
        auto* t = fw_.Topic(id);
        if (t && t->systemIndex < 0)
            if (auto* block = blocks_.get(t->ownStats)) UpdateBlock(*block, now);
    }
    for (auto id : system_)
        if (auto* block = blocks_.get(id)) UpdateBlock(*block, now);
}

// Sends the current value at once instead of waiting for the next change. A rate that has not been
// measured yet is not sent; the client gets it from UpdateBlock.
bool Statistics::Activate(std::uint32_t item) {
    std::lock_guard lock(mutex_);
    auto* i = items_.get(item);
    if (!i) return false;
    i->flags |= StatItem::kActive;
    if (i->kind == StatItem::Counter) {
        if (i->hasRate) Report(*i, floatBits(i->rate));
    } else {
        Report(*i, i->value);
    }
    return true;
}

// The item keeps its point, so a later Activate can report without a new tie.
bool Statistics::Deactivate(std::uint32_t item) {
    std::lock_guard lock(mutex_);
    auto* i = items_.get(item);
    if (!i) return false;
    i->flags &= ~StatItem::kActive;
    return true;
}

// Unlike Deactivate, this also drops the point, because FreePoint is about to remove it.
bool Statistics::Detach(std::uint32_t item) {
    std::lock_guard lock(mutex_);
    auto* i = items_.get(item);
    if (!i) return false;
    i->flags &= ~StatItem::kActive;
    i->point = 0;
    return true;
}

// A client's write to a statistics item: 1 when it was taken, 0 when refused, which SendToDevice
// counts as a failure.
int Statistics::Write(std::uint32_t item, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    auto* i = items_.get(item);
    if (!i) return 0;
    auto* block = blocks_.get(i->block);
    if (i->kind == StatItem::Companion) {
        // Writing 5000 to DDEPokesRate$INTERVAL makes that rate sample every 5000 ticks; 0 is
        // refused.
        if (value == 0) return 0;
        if (auto* counter = items_.get(i->partner)) counter->interval = value;
        i->value = value;
        return 1;
    }
    // The written value does not matter: any write resets the block and sends the new values
    // straight away.
    if (item == block->resetStats) {
        Reset(*block);
        Push(*block);
        return 1;
    }
    if (item == block->resetAll) {
        for (auto id : system_) {
            auto* sys = blocks_.get(id);
            Reset(*sys);
            // A closed system topic is reset too, but has no clients to send to.
            if (sys->topic) Push(*sys);
        }
        for (IdLogDev id : fw_.TopicList()) {
            auto* t = fw_.Topic(id);
            // System topics have no block of their own, so they are not reset a second time here.
            if (auto* own = t ? blocks_.get(t->ownStats) : nullptr) {
                Reset(*own);
                Push(*own);
            }
        }
        return 1;
    }
    if (item == block->counterInterval) {
        if (value == 0) return 0;
        // Governs the refresh of the block's plain items; the rates keep the intervals of their
        // companions.
        block->interval = value;
        SetValue(item, value);
        return 1;
    }
    if (item == block->demandScan) {
        if ((value & 0xFF) == 1) return 0;
        SetValue(item, 0, true);
        return 1;
    }
    // All other items, such as OnScan and the table's rows, cannot be written by clients.
    return 0;
}

} // namespace dataserver::framework
