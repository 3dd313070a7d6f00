// System topics and statistics: the items that describe the server itself (item lists, formats,
// counters of DDE traffic and of calls into the server, rates, a watchdog and reset commands), served
// for every topic and for six topics of the framework's own.
#pragma once

#include "dataserver/framework/FrameworkTypes.h"
#include "platform/handles/HandleTable.h"

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dataserver::framework {

class Framework;

// The six system topics, by index.
constexpr int kSystemTopicCount = 6;
extern const std::array<const char*, kSystemTopicCount> kSystemTopicNames;
constexpr int kSysSystem = 0, kSysServer = 1, kSysPort = 2, kSysDevice = 3, kSysDde = 4, kSysTkitif = 5;

// Rows of the statistics table, by the numbers every module counts with.
enum StatRow : int {
    ServerStartTime = 1,
    DDEInitiates,
    DDETerminates,
    DDEAdvises,
    DDERequests,
    DDEUnadvises,
    DDEExecutes,
    DDEPokes,
    DDEPokesRate,
    DDEInitiateFailures,
    DDETerminateFailures,
    DDEAdviseFailures,
    DDERequestFailures,
    DDEUnadviseFailures,
    DDEExecuteFailures,
    DDEPokeFailures,
    DDEAcksSent,
    DDENaksSent,
    DDEDataSent,
    DDEDataSentRate,
    DDEDataBytesSent,
    DDEDataBytesSentRate,
    DDEAcksReceived,
    DDENaksReceived,
    DDEBusyReceived,
    DDEDataBytesReceived,
    DDEDataBytesReceivedRate,
    CreatePoint,
    ActivatePoint,
    DeactivatePoint,
    DeletePoint,
    AllocateLogicalDevice,
    DeallocateLogicalDevice,
    CreatePointFailures,
    ActivatePointFailures,
    DeactivatePointFailures,
    DeletePointFailures,
    AllocateLogicalDeviceFailures,
    DeallocateLogicalDeviceFailures,
    NewValueFromDevice,
    NewValueFromDeviceFailures,
    NewValueFromDeviceRate,
    NewValueForDevice,
    NewValueForDeviceFailures,
    NewValueForDeviceRate,
    ServerBusyRate
};
constexpr int kStatRowCount = 46;

// A plain item, a rate counter or a counter's interval companion.
struct StatItem {
    enum Kind : std::uint8_t { Plain, Counter, Companion };
    static constexpr std::uint32_t kActive = 1, kChanged = 2;
    std::string name;
    Kind kind = Plain;
    std::uint32_t block = 0;
    HDb point = 0; // the point that serves the item, 0 when none
    std::uint32_t flags = 0;
    std::uint16_t type = PT_NONE;
    std::uint32_t value = 0; // a string as a string-value handle
    // Rate counters.
    std::uint32_t source = 0; // the item whose value is sampled (0: the counter's own value)
    std::uint32_t previous = 0;
    float rate = 0;
    bool hasRate = false;
    bool sampled = false;
    std::uint32_t interval = 0;
    std::uint32_t lastSample = 0;
    std::uint32_t unitFactor = 1;
    std::uint32_t partner = 0; // a counter's companion, a companion's counter
};

// The statistics of one topic, or of one system topic.
struct TopicStats {
    std::uint32_t interval = 0;
    std::uint32_t lastRefresh = 0;
    std::vector<std::uint32_t> items;    // plain items, by name ignoring case
    std::vector<std::uint32_t> counters; // rate counters, by name ignoring case
    std::vector<std::uint32_t> companions;
    bool listChanged = false;
    bool firstRefreshDue = true; // the first update with a topic refreshes at once
    IdLogDev topic = 0;          // the topic served by the block (for a system topic: while it is open)
    int systemIndex = -1;
    // Standard items (0 where the block has none).
    std::uint32_t sysItems = 0, formats = 0, resetAll = 0, topics = 0, topicItemList = 0, resetStats = 0,
                  counterInterval = 0, lastResetTime = 0, watchDog = 0, demandScan = 0, onScan = 0;
};

class Statistics {
public:
    explicit Statistics(Framework& fw) : fw_(fw) {}

    // Builds the six system blocks and the rows' items and arms the statistics timer.
    void Start(std::uint32_t countersInterval, std::uint32_t statTimer);
    void Stop();
    bool Started() const { return started_; }

    // A topic's own block, and its end.
    std::uint32_t NewBlock(IdLogDev topic);
    void FreeBlock(std::uint32_t block);

    // Any thread: adds to a row (an integer add; for a real row the amount's bits are a float).
    void Count(int row, std::uint32_t amount = 1);
    void BusyStart();
    void BusyEnd();

    // The index of a system topic name (ignoring case), or -1.
    static int IsSystemTopic(std::string_view name);
    std::uint32_t SystemBlock(int index) const;
    void Bind(int index, IdLogDev topic);
    void Unbind(int index);

    // The item of a block by name (plain, counter or companion) and the type it is served with; 0 when
    // the block has none.
    std::uint32_t FindItem(std::uint32_t block, std::string_view name, std::uint16_t& type);
    void TiePoint(std::uint32_t item, HDb hDb);
    bool Activate(std::uint32_t item);
    bool Deactivate(std::uint32_t item);
    bool Detach(std::uint32_t item);
    // A client's write; 1 when accepted.
    int Write(std::uint32_t item, std::uint32_t value);
    // At every statistics timer message.
    void UpdateAll();

    // Reading, for the framework's own use and for tests.
    const StatItem* Item(std::uint32_t item) const { return items_.get(item); }
    const StatItem* Row(int row) const;
    const TopicStats* Block(std::uint32_t block) const { return blocks_.get(block); }

private:
    std::uint32_t AddItem(std::uint32_t block, std::string_view name, StatItem::Kind kind,
                          std::uint16_t type);
    std::uint32_t AddCounter(std::uint32_t block, std::string_view name, std::uint16_t type,
                             std::uint32_t unitFactor, std::uint32_t source);
    void BuildStandardItems(std::uint32_t block, bool systemTopic);
    // Both mark the item changed when its value changes, or always with `force`.
    void SetValue(std::uint32_t item, std::uint32_t value, bool force = false);
    void SetString(std::uint32_t item, std::string_view text);
    void Refresh(TopicStats& block);
    void Reset(TopicStats& block);
    void Push(TopicStats& block);
    void UpdateBlock(TopicStats& block, std::uint32_t now);
    void Report(const StatItem& item, std::uint32_t value);
    void FreeItem(std::uint32_t item);
    std::string LocalTimeText() const;

    Framework& fw_;
    mutable std::recursive_mutex mutex_; // guards blocks_, items_, rows_, system_ and busyStart_
    platform::handles::HandleTable<TopicStats> blocks_;
    platform::handles::HandleTable<StatItem> items_;
    std::array<std::uint32_t, kSystemTopicCount> system_{};
    std::array<std::uint32_t, kStatRowCount + 1> rows_{};
    std::uint32_t busyStart_ = 0;
    std::uint32_t countersInterval_ = 10000;
    bool started_ = false;
};

} // namespace dataserver::framework
