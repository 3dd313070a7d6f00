// The data server's one server object: it joins the I/O server framework and the connections. To the
// framework it is the server behind the Prot callbacks (a topic is a configured connection, an item an
// S5 address or the connection's "Status" or "Counter"); to the connection workers it is the framework
// they report their values to. Point values are converted between the two in this one place.
#pragma once

#include "dataserver/ConnRecord.h"
#include "dataserver/FrameworkCalls.h"
#include "dataserver/RingLog.h"
#include "dataserver/framework/Framework.h"
#include "platform/dynlib/dynlib.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace dataserver::brisko {

namespace fw = dataserver::framework;

// Messages of the framework's main window that the server handles in ProtWindowHook: the stop request
// (the run routine's loop ends) and a job that another thread hands to the run thread (lParam points to
// a std::function<void()>; the sender waits until it ran).
constexpr std::uint32_t WM_BRISKO_STOP = platform::msgloop::WM_USER + 0x100;
constexpr std::uint32_t WM_BRISKO_JOB = platform::msgloop::WM_USER + 0x101;

// The point value in the framework's form: discrete in the low 8 bits, integer, the bits of a real, or a
// new string handle (which belongs to the framework once handed over).
std::uint32_t ToFrameworkValue(fw::StringValues& strings, PointType type, const PointValue& value);
// A client's written value as the item's value; a string is copied out of its handle (which stays the
// framework's).
PointValue FromFrameworkValue(const fw::StringValues& strings, PointType type, std::uint32_t value);

class BriskoServer : public fw::ProtCallbacks, public FrameworkCalls {
public:
    // `folder` is the program folder (the dialog library DURED32A.so lives there).
    BriskoServer(ConnContext& ctx, RingLog& log, std::filesystem::path folder,
                 std::string driverName = "Brisko");
    ~BriskoServer() override;
    BriskoServer(const BriskoServer&) = delete;
    BriskoServer& operator=(const BriskoServer&) = delete;

    void SetFramework(fw::Framework* framework) { fw_ = framework; }

    // How long a client's write waits for its item while the worker holds it; a longer hold refuses the
    // write. Tests shorten it.
    static constexpr std::chrono::milliseconds kWriteLockWait{1000};
    void SetWriteLockWait(std::chrono::milliseconds wait) { writeLockWait_ = wait; }

    // ---- the framework's callbacks (main thread)
    std::string ProtDriverName(std::size_t size) override;
    int ProtInit() override;
    std::uint32_t ProtDataTimeout() override { return 30000; }
    void ProtTimerTick(std::uint32_t elapsedMs) override;
    platform::msgloop::LResult ProtWindowHook(platform::msgloop::Hwnd hwnd, std::uint32_t message,
                                              platform::msgloop::WParam wParam,
                                              platform::msgloop::LParam lParam) override;
    fw::HLogDev ProtAllocateLogicalDevice(const std::string& topic, fw::IdLogDev idLogDev) override;
    int ProtFreeLogicalDevice(fw::HLogDev hLogDev) override;
    fw::HProt ProtCreatePoint(fw::HLogDev hLogDev, fw::HDb hDb, const std::string& item,
                              std::uint16_t& type) override;
    int ProtActivatePoint(fw::HLogDev hLogDev, fw::HProt hProt) override;
    int ProtNewValueForDevice(fw::HLogDev hLogDev, fw::HProt hProt, std::uint32_t value) override;
    int ProtDeactivatePoint(fw::HLogDev hLogDev, fw::HProt hProt) override;
    int ProtDeletePoint(fw::HLogDev hLogDev, fw::HProt hProt) override;
    int ProtExecute(fw::HLogDev hLogDev, const std::string& command) override;
    void ProtClose() override;

    // ---- the connections' calls (any thread)
    int DbNewValueFromDevice(IdLogDev idLogDev, HDb hDb, PointType type, const PointValue& value,
                             std::uint16_t quality) override;

    // ---- rebuilds of the connections (run thread)
    // Takes every topic off its connection before the connections are freed.
    void UnbindTopics();
    // Binds every open topic to the new connection of its name (exact case): its items get their access
    // blocks again, active ones are served, "Status" and "Counter" come back.
    void RebindTopics();

    // For tests: the item behind a point handle (nullptr for a stale one).
    S5Item* Item(fw::HLogDev hLogDev, fw::HProt hProt);
    std::size_t TopicCount() const { return topics_.size(); }

private:
    std::chrono::milliseconds writeLockWait_ = kWriteLockWait;
    enum class ProtKind { Item, Status, Counter };
    struct ProtRef {
        fw::HLogDev topic = 0;
        ProtKind kind = ProtKind::Item;
        S5Item* item = nullptr; // an item of the topic's list (Item), else found through the connection
        fw::HDb hDb = 0;
        bool active = false; // "Status" and "Counter": whether the framework activated the point
    };
    struct Topic {
        std::string name;
        LogicalDevice device; // its connection (null once the connection is gone) and its items
        // The topic's "Status" and "Counter" points, kept to re-create them after a rebuild.
        fw::HProt status = 0, counter = 0;
    };

    Topic* FindTopic(fw::HLogDev hLogDev);
    // The point of the handle in that topic; nullptr when either is stale.
    S5Item* Resolve(fw::HLogDev hLogDev, fw::HProt hProt, ProtRef** ref = nullptr);
    // Links an item into its connection's access blocks (connection locked); false when no buffer.
    bool LinkToBlock(ConnRecord& conn, S5Item& item, bool& allocated);
    // Drops the item's block reference (connection locked) and frees the block when nothing refers to it.
    void UnlinkFromBlock(ConnRecord& conn, S5Item& item, bool wasActive);
    void CloseTopic(fw::HLogDev hLogDev, Topic& topic);
    std::unique_ptr<S5Item> MakeStatusItem(Topic& topic, const ProtRef& ref) const;
    void Trace(std::uint32_t bit, const std::string& line) { log_.trace(bit, line); }

    ConnContext& ctx_;
    RingLog& log_;
    std::filesystem::path folder_;
    std::string driverName_;
    fw::Framework* fw_ = nullptr;
    platform::dynlib::Library dialogLibrary_;
    bool extensionAsked_ = false;

    // Main thread only. Topic and point handles count up and are not reused, so a stale one finds nothing.
    std::map<fw::HLogDev, std::unique_ptr<Topic>> topics_;
    fw::HLogDev lastTopic_ = 0;
    std::unordered_map<fw::HProt, ProtRef> prots_;
    fw::HProt lastProt_ = 0;
};

} // namespace dataserver::brisko
