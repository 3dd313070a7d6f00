// The I/O server framework: the hidden main window with its timers and deferred removal queue, the
// topics and their points, the client records, the new-value queue and the system topics. The server
// plugs in through ProtCallbacks and reports values with DbNewValueFromDevice; DDE and Dazolink serving
// plug in through their sides. Everything runs on the thread that called StartFramework (the main
// thread), except DbNewValueFromDevice and the string values, which any thread may call.
#pragma once

#include "dataserver/framework/ClientSides.h"
#include "dataserver/framework/DazolinkLibrary.h"
#include "dataserver/framework/FrameworkLog.h"
#include "dataserver/framework/FrameworkTypes.h"
#include "dataserver/framework/ProtCallbacks.h"
#include "dataserver/framework/QDBVALS.h"
#include "dataserver/framework/STRVAL.h"
#include "dataserver/framework/UDDBCOMM.h"
#include "dataserver/framework/UDDBDEV.h"
#include "dataserver/framework/UDDBPT.h"
#include "dataserver/framework/UDDBSTAT.h"
#include "dataserver/framework/UDPOPUP.h"
#include "platform/clock/clock.h"
#include "platform/dde/transport.h"
#include "platform/handles/HandleTable.h"
#include "platform/msgloop/msgloop.h"
#include "platform/registry/registry.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dataserver::framework {

using platform::msgloop::Hwnd;
using platform::msgloop::LParam;
using platform::msgloop::LResult;
using platform::msgloop::WParam;

// Settings read once at start-up from the WIN.INI section named after the driver name and from the
// framework's registry key.
struct FrameworkSettings {
    long useDefaultTimeMark = 1;
    std::uint32_t statCountersInterval = 10000;
    std::uint32_t statTimer = 495;
    bool forceDdeUpdate = false;
    bool passPokesThru = true;
    bool sendDataBackFromPoke = true;
    std::uint32_t checkSendFreq = 5000;
    std::uint32_t checkQPostFreq = 1000;
    std::uint32_t enableDazolink = 1;
    std::uint32_t runWithoutDazolinkDll = 1;
};

// Platform flags: bit 1 always, byte 1 the platform (4: the Windows NT family, which this system is).
constexpr std::uint32_t kPlatformFlags = 0x2u | (4u << 8);
// The framework's version in its banner.
constexpr const char* kFrameworkVersion = "7.0 (060)";

class Framework {
public:
    // `folder` is the program folder: WIN.INI, registry.ini and the outside libraries live there.
    Framework(ProtCallbacks& prot, const platform::clock::Clock& clock, std::filesystem::path folder,
              platform::dde::Transport* transport = nullptr);
    ~Framework();
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    // ---- what the server calls
    // 1 when the framework is up, 0 when start-up failed. The calling thread becomes the main thread
    // and must have a message loop.
    int StartFramework(std::string_view commandLine = "");
    // Stops what StartFramework started (also after a start that failed half way).
    void StopFramework();
    int SetProtocolTimer(std::uint32_t periodMs);
    int SetRequestTimer(std::uint32_t periodMs);
    int SetStatTimer(std::uint32_t periodMs);
    // Any thread; off the main thread the value waits in the new-value queue until the next timer
    // message. A string handle passed here belongs to the framework from then on.
    int DbNewValueFromDevice(IdLogDev idLogDev, HDb hDb, std::uint32_t value, std::uint16_t quality);
    int DbSetHProt(IdLogDev idLogDev, HDb hDb, HProt oldHProt, HProt newHProt);
    StringValues& Strings() { return strings_; }

    // ---- the protocol sides and the log
    void SetDdeSide(DdeSide* side) { dde_ = side; }
    void SetDazolinkSide(DazolinkSide* side) { dazolink_ = side; }
    // The Dazolink library's entry points, for the Dazolink side.
    const DazolinkLibrary& Dazolink() const { return dazolinkLibrary_; }
    FrameworkLog& Log() { return log_; }

    // ---- topic database
    // The open topic of that name (existing or new), or 0 when the server refuses it and it is no system
    // topic.
    IdLogDev OpenTopic(std::string_view name);
    void CloseTopic(IdLogDev idLogDev);
    TopicRecord* Topic(IdLogDev idLogDev) const { return topics_.get(idLogDev); }
    // Newest first.
    const std::list<IdLogDev>& TopicList() const { return topicList_; }
    // Replays the new-value queue (main thread only).
    void CheckNewValueQueue();

    // ---- point database
    HDb DbFindOrInsertPoint(IdLogDev idLogDev, std::string_view name);
    HDb DbFindPoint(IdLogDev idLogDev, std::string_view name, bool* active = nullptr) const;
    // Gives the point its server point (or system item) when it has none; false refuses the item.
    bool DbCreateServerPoint(IdLogDev idLogDev, HDb hDb);
    int DbActivatePoint(IdLogDev idLogDev, HDb hDb);
    int DbDeactivatePoint(IdLogDev idLogDev, HDb hDb);
    // After a client was unlinked: a point without clients gives back its server point and string.
    void DbReleasePoint(IdLogDev idLogDev, HDb hDb);
    unsigned DbSetVTQ(PointRecord& p, std::uint32_t value, std::uint64_t time, std::uint16_t quality,
                      bool hasValue, bool markValid);
    int DbNewValueFromComm(IdLogDev idLogDev, HDb hDb, std::uint32_t value, HComm writer, std::uint64_t time,
                           std::uint16_t quality, bool hasValue);
    PointRecord* Point(HDb hDb) const { return points_.get(hDb); }
    // The time stamp for new values (one per protocol tick with UseDefaultTimeMark).
    std::uint64_t CurrentTimeStamp();

    // ---- client records
    // Finds (unless alwaysNew) or creates the client record of `owner` on the item; 0 when the item
    // cannot be served. A new record goes to the head of the owner's list and is not yet linked to its
    // point.
    HComm CommCreate(IdLogDev idLogDev, std::string_view item, std::uint8_t commType, std::uint32_t owner,
                     HComm& ownerHead, bool alwaysNew);
    bool CommLinkToPoint(IdLogDev idLogDev, HComm client);
    bool CommUnlinkFromPoint(IdLogDev idLogDev, HComm client);
    void CommDelete(IdLogDev idLogDev, HComm client, HComm& ownerHead);
    int CommActivate(IdLogDev idLogDev, HComm client);
    int CommDeactivate(IdLogDev idLogDev, HComm client);
    int CommWrite(IdLogDev idLogDev, HComm client, std::uint32_t value, std::uint64_t time,
                  std::uint16_t quality, bool hasValue);
    HComm CommNewValueFromDb(HComm client, IdLogDev idLogDev, HDb hDb, unsigned flags);
    HComm CommNewValueFromDbFromPoke(HComm client, IdLogDev idLogDev, HDb hDb);
    HComm CommSetNextNotify(HComm client, HComm next);
    ClientRecord* Client(HComm client) const { return clients_.get(client); }

    // ---- main window, timers and deferred work
    Hwnd MainWindow() const { return mainWindow_; }
    LResult MainWindowProc(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam);
    bool QueueDeferred(const DeferredEntry& entry);
    void RunDeferredQueue();
    void DropDeferred();
    bool HasDeferredWork() const { return !deferredTopics_.empty() || !deferredPoints_.empty(); }

    // ---- DDE conversations opened by HandleInitiate
    // Newest first.
    const std::list<Hwnd>& Conversations() const { return conversations_; }
    DdeConversation* Conversation(Hwnd window) const;
    // Unlinks and destroys a conversation window (completes a waiting close).
    void DestroyConversation(Hwnd window);

    // ---- state
    const std::string& DriverName() const { return driverName_; }
    const std::filesystem::path& Folder() const { return folder_; }
    // The framework's registry key below HKEY_LOCAL_MACHINE (read at start).
    const std::string& RegistryKey() const { return registryKey_; }
    // The reading of registry.ini that the settings are taken from: the program's one reading of its start
    // where it gives one (it must outlive the framework), else the file read now.
    void UseRegistry(const platform::registry::Registry* held) { registry_ = held; }
    platform::registry::Registry RegistryReading() const {
        return registry_ ? *registry_ : platform::registry::Registry(folder_);
    }
    // The driver-name extension that the server's dialog library reports (at most 80 characters); the
    // server sets it on its first ProtDriverName, before the key is built.
    void SetDriverNameExtension(std::string extension) { driverNameExtension_ = std::move(extension); }
    char DecimalChar() const { return decimal_; }
    std::uint32_t PlatformFlags() const { return platformFlags_; }
    std::uint32_t DataTimeout() const { return dataTimeout_; }
    const FrameworkSettings& Settings() const { return settings_; }
    Statistics& Stats() { return stats_; }
    const platform::clock::Clock& Clock() const { return clock_; }
    ProtCallbacks& Prot() { return prot_; }
    bool OnMainThread() const { return std::this_thread::get_id() == mainThread_.load(); }
    bool Closing() const { return closing_; }
    bool ShuttingDown() const { return shuttingDown_; }
    std::uint32_t TimerPeriod(std::uintptr_t timer) const;
    bool TimerRunning(std::uintptr_t timer) const;

private:
    // Raised while a point database entry runs; the deferred pass waits for 0.
    struct DbCall {
        explicit DbCall(Framework& f) : fw(f) { ++fw.dbDepth_; }
        ~DbCall() { --fw.dbDepth_; }
        Framework& fw;
    };
    struct TimerSlot {
        std::uint32_t period = 0;
        bool running = false;
    };

    void ReadSettings();
    std::string Name(std::size_t size);
    void ShowError(const std::string& text);
    int SetTimer(std::uintptr_t timer, std::uint32_t periodMs);
    void ProtocolTick();
    void RequestTick();
    void HandleInitiate(Hwnd client, LParam atoms);
    LResult ConversationWindowProc(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam);
    void FreeTopic(IdLogDev idLogDev);
    void ReplayValue(const QueuedValue& v);
    int NewValueOnMainThread(IdLogDev idLogDev, HDb hDb, std::uint32_t value, std::uint64_t time,
                             std::uint16_t quality, bool hasValue);
    void FreeValueOf(HDb hDb, std::uint32_t value);
    int SendToDevice(TopicRecord& topic, PointRecord& p, std::uint32_t value);
    void FreePoint(HDb hDb);
    void FreePointTree(HDb root);
    HDb& Link(PointRecord& p, int direction) { return direction < 0 ? p.left : p.right; }

    ProtCallbacks& prot_;
    const platform::clock::Clock& clock_;
    std::filesystem::path folder_;
    const platform::registry::Registry* registry_ = nullptr; // see UseRegistry
    platform::dde::Transport* transport_;
    DdeSide* dde_ = nullptr;
    DazolinkSide* dazolink_ = nullptr;
    FrameworkLog log_;
    StringValues strings_;
    NewValueQueue newValues_;
    Statistics stats_;
    DazolinkLibrary dazolinkLibrary_;

    std::string driverName_;
    std::string registryKey_;
    std::string driverNameExtension_;
    std::string commandLine_;
    std::uint32_t platformFlags_ = 0;
    char decimal_ = '.';
    FrameworkSettings settings_;
    std::uint32_t dataTimeout_ = 0;
    std::atomic<std::thread::id> mainThread_;

    // What StartFramework got to, so that StopFramework undoes only that.
    bool mainClassRegistered_ = false;
    bool conversationClassRegistered_ = false;
    bool protInitCalled_ = false;
    bool stopped_ = true;
    std::string mainClass_;
    std::string conversationClass_;
    std::uint32_t heapMessage_ = 0;
    std::atomic<Hwnd> mainWindow_{0}; // read by the timer setters on any thread

    mutable std::mutex timerMutex_; // guards timers_ (the setters may be called from any thread)
    TimerSlot timers_[4];

    // Tick bookkeeping of timers 1 and 2.
    bool firstProtocolTickSeen_ = false;
    std::uint32_t previousTick_ = 0, lastSendCheck_ = 0, lastPostCheck_ = 0;
    bool firstRequestTickSeen_ = false;
    std::uint32_t previousRequestTick_ = 0;
    std::optional<std::uint64_t> cachedStamp_;

    bool closing_ = false;
    bool shuttingDown_ = false;
    int dbDepth_ = 0;
    bool deferredRunning_ = false;
    std::deque<DeferredEntry> deferredTopics_;
    std::deque<DeferredEntry> deferredPoints_;

    platform::handles::HandleTable<TopicRecord> topics_;
    std::list<IdLogDev> topicList_;
    platform::handles::HandleTable<PointRecord> points_;
    platform::handles::HandleTable<ClientRecord> clients_;
    platform::handles::HandleTable<DdeConversation> conversationRecords_;
    std::list<Hwnd> conversations_;
};

} // namespace dataserver::framework
