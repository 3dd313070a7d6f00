// Dazolink serving: the framework's side of the Dazolink library (DZSL.DLL). Dazolink connections map to
// topics, Dazolink item ids to client records of points; the library's events arrive on the main thread
// through the main window's loop, and the answers collect in the library's buffers until a batch ends or
// the flush after each timer message.
#pragma once

#include "dataserver/framework/ClientSides.h"
#include "dataserver/framework/UDDBCOMM.h"
#include "outside/dzsl/include/dzsl.h"
#include "platform/handles/HandleTable.h"
#include "platform/registry/registry.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace dataserver::framework {

class Framework;

// Settings under the framework's registry key, read at start.
struct DazolinkSettings {
    std::uint32_t enableDazolink = 1;
    std::uint32_t debugEvents = 0;
    std::uint32_t debugCalls = 0;
    std::uint32_t sendHeartBeat = 10000;  // read; no behaviour depends on it
    std::uint32_t checkHeartBeat = 60000; // read; no behaviour depends on it
    std::uint32_t reflectPokes = 1;
    std::uint32_t flushReadOnDemand = 1;
    std::uint32_t flushWriteOnDemand = 1;
};

// The Dazolink part of a client record.
struct DazolinkItem : ClientPart {
    std::uint32_t id = 0;
    IdLogDev topic = 0;
    std::uint8_t scan = 0; // kScanning, kStartPending, kStopPending
    std::uint16_t waitingReads = 0;
    std::uint8_t sendPending = 0;
};
constexpr std::uint8_t kScanning = 1;
constexpr std::uint8_t kStartPending = 2;
constexpr std::uint8_t kStopPending = 4;

struct DazolinkConnection {
    static constexpr std::size_t kIdBuckets = 1009;
    SL_HIOT hiot = 0;
    std::array<std::uint8_t, SL_LINKINFO_SIZE> linkInfo{};
    IdLogDev topic = 0;
    HComm firstClient = 0;
    bool exceptPending = false, readPending = false, writePending = false, configPending = false;
    SL_HMEM writeBuffer = 0, configBuffer = 0;
    std::uint32_t startScanStatus = 1, stopScanStatus = 1;
    bool postponed = false;
    HComm resumePosition = 0;
    // id modulo kIdBuckets; each bucket sorted by ascending id.
    std::array<std::vector<std::pair<std::uint32_t, HComm>>, kIdBuckets> ids;
};

class UDIOT : public DazolinkSide {
public:
    explicit UDIOT(Framework& fw) : fw_(fw) {}
    ~UDIOT() override;
    UDIOT(const UDIOT&) = delete;
    UDIOT& operator=(const UDIOT&) = delete;

    bool StartDazolinkServer() override;
    void StopDazolinkServer() override;
    void DazolinkFlushBuffers() override;
    void DazolinkNewValueFromComm(HComm client, IdLogDev idLogDev, HDb hDb) override;
    bool DazolinkReflectPokes() override { return settings_.reflectPokes != 0; }

    bool Running() const { return running_; }
    // Why the framework's key (`key` below HKEY_LOCAL_MACHINE) of `registry` cannot be taken to open the
    // server, empty when it can: the key holds a value that no program knows ("EnableDazolnk"), or a name
    // that shows as one of its own and is another, or another key holds its values (the key was meant).
    // The Dazolink switch and its companions are read by the rule of every setting that opens a server.
    static std::string SettingsProblem(const platform::registry::Registry& registry, const std::string& key);
    // Why the last start left Dazolink not running ("" when it runs or is switched off), and the socket
    // error where the library could not listen on its address (0 for another failure).
    const std::string& StartProblem() const { return startProblem_; }
    int ListenError() const { return listenError_; }
    const DazolinkSettings& Settings() const { return settings_; }
    // Connections in the order they were accepted.
    const std::list<std::uint32_t>& Connections() const { return connectionList_; }
    DazolinkConnection* Connection(std::uint32_t id) const { return connections_.get(id); }

    // The library's event callback (main thread).
    void OnEvent(SL_HIOT hiot, std::uint16_t code, void* appData, const void* data);

private:
    // The library's entry points; unbound ones answer DazolinkLibrary::kDefaultResult.
    template <class F, class... A> std::int32_t Call(std::size_t index, A... args);

    void HandleConnLink(SL_HIOT hiot, const void* data);
    void HandleClose(std::uint32_t connId);
    void HandleConfigureIO(std::uint32_t connId, const void* data, bool start);
    void HandleDeconfigureIO(std::uint32_t connId, const void* data);
    void HandleVerifyAddress(std::uint32_t connId, const void* data);
    void HandleStartScan(std::uint32_t connId, const void* data);
    void HandleStopScan(std::uint32_t connId, const void* data);
    void HandleScanBlock(std::uint32_t connId, const void* data, bool start);
    void HandleReadData(std::uint32_t connId, const void* data);
    void HandleWriteData(std::uint32_t connId, const void* data);
    void HandleNoHeartbeat(SL_HIOT hiot);
    void Resume(DazolinkConnection& conn);

    // An item "TOPIC!ITEM" as a new client record of the connection; 0 when refused.
    HComm CreateItem(std::uint32_t connId, DazolinkConnection& conn, const std::string& address);
    void DeleteItem(DazolinkConnection& conn, HComm client);
    void DeleteAllItems(DazolinkConnection& conn);
    DazolinkItem* Item(HComm client) const;
    bool SaveClientId(DazolinkConnection& conn, std::uint32_t id, HComm client, HComm& holder);
    HComm FindClientId(const DazolinkConnection& conn, std::uint32_t id) const;
    void RemoveClientId(DazolinkConnection& conn, std::uint32_t id);
    void CarryOutStarts(DazolinkConnection& conn, std::uint32_t status);
    void CarryOutStops(DazolinkConnection& conn, std::uint32_t status);
    void StartItem(DazolinkConnection& conn, HComm client);
    void StopItem(HComm client);
    // Sends the item's value as an update when the point has valid value, time and quality.
    void SendUpdate(DazolinkConnection& conn, HComm client);
    bool ValidValue(HComm client) const;
    // The value record of the client's point; `text` keeps a string's text alive.
    SL_VALUE ValueRecord(HComm client, std::u16string& text) const;

    std::string ClientNames(const DazolinkConnection& conn) const; // the names at 1544 and 1030
    std::string LinkText(const DazolinkConnection& conn, std::size_t offset, std::size_t end) const;
    void LogResult(const char* call, std::int32_t result);
    void LogValue(const SL_VALUE& v, const char* what);
    DazolinkConnection* ConnOf(void* appData, std::uint32_t& id) const;

    Framework& fw_;
    DazolinkSettings settings_;
    bool running_ = false;
    std::string startProblem_;
    int listenError_ = 0;
    SL_HSERVER server_ = 0;
    platform::handles::HandleTable<DazolinkConnection> connections_;
    std::list<std::uint32_t> connectionList_;
};

} // namespace dataserver::framework
