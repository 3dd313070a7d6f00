// Fakes for the framework's tests: a server that records every Prot call, the DDE transport's atom
// table and a DDE side that records the point changes routed to it.
#pragma once

#include "dataserver/framework/Framework.h"

#include "platform/dde/fake.h"
#include "platform/fs/fs.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dataserver::framework::testing {

// Tests steer the answers through the public fields and read back what was recorded. Ticks, writes
// and executed commands go to vectors of their own; the other calls go to `calls` in the order
// they came, items and topics by name and points by number.
class FakeServer : public ProtCallbacks {
public:
    // Set by the test once the framework exists, since the framework's constructor already needs
    // this server. While it is null, ProtInit arms no timers.
    Framework* fw = nullptr;
    std::string driverName = "Brisko";
    std::vector<std::string> calls; // "Name:17", "Init", "Tick:1000", "Create:topic:item" ...
    std::set<std::string> refusedTopics;
    std::map<std::string, std::uint16_t> itemTypes; // items the server knows (others it refuses)
    int initResult = 1;
    int writeResult = 1; // the answer to a value for the device
    std::uint32_t protocolPeriod = 1000, requestPeriod = 10000;
    std::vector<std::uint32_t> ticks;
    std::vector<std::pair<HProt, std::uint32_t>> writes;
    // Both counters are raised before use, so the first device is 101 and the first point 1001.
    // Neither starts at 0, which is the answer for a refusal.
    HLogDev nextLogDev = 100;
    HProt nextProt = 1000;
    std::map<HLogDev, std::string> logDevs;
    std::map<HProt, std::string> prots;

    std::string ProtDriverName(std::size_t size) override {
        calls.push_back("Name:" + std::to_string(size));
        // The size counts a terminating zero, so 17 allows 16 characters.
        return driverName.substr(0, size - 1);
    }
    int ProtInit() override {
        calls.push_back("Init");
        // A failing start arms no timers, so a test with initResult 0 sees no ticks from here.
        if (fw && initResult) {
            fw->SetProtocolTimer(protocolPeriod);
            fw->SetRequestTimer(requestPeriod);
        }
        return initResult;
    }
    std::uint32_t ProtDataTimeout() override {
        calls.push_back("DataTimeout");
        return 30000;
    }
    void ProtTimerTick(std::uint32_t elapsed) override { ticks.push_back(elapsed); }
    platform::msgloop::LResult ProtWindowHook(platform::msgloop::Hwnd, std::uint32_t message,
                                              platform::msgloop::WParam, platform::msgloop::LParam) override {
        calls.push_back("Hook:" + std::to_string(message));
        return 0;
    }
    HLogDev ProtAllocateLogicalDevice(const std::string& topic, IdLogDev) override {
        calls.push_back("Allocate:" + topic);
        // Recorded before the refusal, so refused attempts show up in `calls` as well.
        if (refusedTopics.count(topic)) return 0;
        logDevs[++nextLogDev] = topic;
        return nextLogDev;
    }
    int ProtFreeLogicalDevice(HLogDev h) override {
        // The name stays in the map after the free, so freeing a device twice records the same
        // text twice.
        calls.push_back("Free:" + logDevs[h]);
        return 1;
    }
    HProt ProtCreatePoint(HLogDev, HDb, const std::string& item, std::uint16_t& type) override {
        calls.push_back("Create:" + item);
        auto it = itemTypes.find(item);
        // An unlisted item is refused with `type` left untouched; a listed one hands its type back
        // through the reference.
        if (it == itemTypes.end()) return 0;
        type = it->second;
        prots[++nextProt] = item;
        return nextProt;
    }
    int ProtActivatePoint(HLogDev, HProt h) override {
        calls.push_back("Activate:" + std::to_string(h));
        return 1;
    }
    // Called with each value for the device while the framework still holds it (a string's handle is live).
    std::function<void(HProt, std::uint32_t)> onWrite;
    int ProtNewValueForDevice(HLogDev, HProt h, std::uint32_t value) override {
        // Stored before onWrite runs, so the callback finds its own write already counted: during
        // the third write the size is 3. A write answered with writeResult 0 is recorded too.
        writes.emplace_back(h, value);
        if (onWrite) onWrite(h, value);
        return writeResult;
    }
    int ProtDeactivatePoint(HLogDev, HProt h) override {
        calls.push_back("Deactivate:" + std::to_string(h));
        return 1;
    }
    int ProtDeletePoint(HLogDev, HProt h) override {
        calls.push_back("Delete:" + std::to_string(h));
        return 1;
    }
    int executeResult = 0;
    std::vector<std::string> executed;
    int ProtExecute(HLogDev, const std::string& command) override {
        executed.push_back(command);
        return executeResult;
    }
    void ProtClose() override { calls.push_back("Close"); }

    // The calls that begin with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

// The in-memory transport; plain msgloop windows serve as clients too.
class FakeTransport : public platform::dde::FakeTransport {};

// Stands in for the DDE module: it counts the checks, keeps the ages and messages it is given, and
// does real work only to end a conversation, so that a close of the main window can complete.
class FakeDdeSide : public DdeSide {
public:
    Framework* fw = nullptr;
    struct Change {
        HComm client;
        HDb hDb;
        std::uint32_t value;
    };
    std::vector<Change> changes;
    std::set<HComm> blockedTQ;
    int sendChecks = 0, postChecks = 0;
    std::vector<std::uint32_t> aged;
    std::vector<std::uint32_t> conversationMessages;

    bool StartDde(std::uint32_t) override { return true; }
    void DDENewValue(HComm client, IdLogDev, HDb hDb) override {
        // The value is copied at the moment of the call, so later changes to the point don't alter
        // the record. It needs `fw` set and a live point; for a string the number is a handle, not
        // the text.
        changes.push_back(Change{client, hDb, fw->Point(hDb)->ptVal});
    }
    bool BlockedWithTimeAndQuality(HComm client) override { return blockedTQ.count(client) != 0; }
    void SendCheck() override { ++sendChecks; }
    void PostQueueCheck() override { ++postChecks; }
    void AgeRequests(std::uint32_t ms) override { aged.push_back(ms); }
    platform::msgloop::LResult ConversationProc(platform::msgloop::Hwnd hwnd, std::uint32_t message,
                                                platform::msgloop::WParam,
                                                platform::msgloop::LParam) override {
        conversationMessages.push_back(message);
        // Ending from the server's side: the conversation closes its topic and goes.
        if (message == WM_USER_END_CONVERSATION) {
            // The window must still be a listed conversation, as the result is used unchecked.
            // DestroyConversation comes last because it frees the record `conv` points to, and
            // during a close it may post the final WM_CLOSE.
            auto* conv = fw->Conversation(hwnd);
            fw->CloseTopic(conv->topic);
            conv->topic = 0;
            fw->DestroyConversation(hwnd);
        }
        return 0;
    }
};

} // namespace dataserver::framework::testing
