// The item library inside its host: the connection table and list, the ring log, the CP image file, the
// CP request server, the IPK registrations of its passive connections, and the handle tables of the
// host's logical devices and items. The C entry points forward to the one instance made at load time;
// tests make their own.
#pragma once

#include "dataserver/ConnRecord.h"
#include "dataserver/RingLog.h"
#include "dataserver/cpserver/CpServer.h"
#include "libs/itemio/NimboConn.h"
#include "platform/fs/mapped.h"
#include "platform/handles/HandleTable.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace nimbo {

// One IPK registration of a passive connection's peer.
struct DeadbandEntry {
    std::uint16_t type = 0;
    std::uint32_t lower = 0;
    std::uint32_t upper = 0;
};
constexpr std::size_t kRegistrations = 200;
constexpr std::size_t kRegistrationCopyBytes = 2048;
constexpr std::size_t kDeadbandEntriesMax = 2048; // the 20480-byte deadband work area
struct Registration {
    ConnRecord* channel = nullptr; // null: free
    std::uint8_t area = 0, db = 0;
    std::uint16_t start = 0, length = 0;
    std::uint8_t counter = 0;
    bool primed = false; // the copy holds data sent before
    std::vector<std::uint8_t> copy;
    std::vector<DeadbandEntry> deadband;
};

// Whether `now` differs from `old` by the deadband entries (any byte without entries). -1 when an entry
// has an unknown element type.
int DeadbandChanged(std::span<const std::uint8_t> old, std::span<const std::uint8_t> now,
                    const std::vector<DeadbandEntry>& entries);

struct LibraryOptions {
    std::filesystem::path folder = "."; // dravolog.log and Keltrix.tpx
    std::uint16_t cpServerPort = 7777;
    bool startCpServer = true;
    // The CP request server's listen address and access list, as the data server's settings of the same
    // names: empty address is every local address, an empty list admits every host; nullopt for a value
    // of another type than text, which keeps the server closed.
    std::optional<std::string> cpServerAddress = std::string();
    std::optional<std::string> cpServerAllow = std::string();
    // A setting of the server that cannot be read, named: the server stays closed and the text is logged.
    std::string cpServerProblem;
    const platform::clock::Clock* clock = &platform::clock::systemClock();
    // Replaces the back-off waits of the active connections (tests record them).
    std::function<void(ConnRecord&, std::uint32_t)> backoffSleep;
    int exitWaitMs = 1000; // IPQXExit's wait after clearing the table
};

class NimboCpHost;

class Library {
public:
    explicit Library(LibraryOptions options = {});
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The entry points (Nimbo.h).
    std::int32_t Exit();
    std::int32_t NewVC(const std::uint8_t* descriptor);
    std::int32_t DelVC(std::int32_t id);
    std::int32_t InfoVC(std::int32_t id, std::int32_t* state);
    std::uint32_t NewLogDev(const char* name);
    std::int32_t DelLogDev(std::uint32_t device);
    std::uint32_t NewItem(std::uint32_t device, const std::uint8_t* definition);
    std::int32_t DelItem(std::uint32_t device, std::uint32_t item);
    std::int32_t ReadItem(std::uint32_t device, std::uint32_t item, std::uint8_t* buffer, std::int32_t* count,
                          std::int32_t* update);
    // `part`: the host's bytes are the first `count` (at least one); the item's others go as the PLC
    // holds them when the write is sent. Otherwise `count` must cover the whole item.
    std::int32_t WriteItem(std::uint32_t device, std::uint32_t item, const std::uint8_t* data,
                           std::int32_t count, bool part = false);
    std::int32_t WriteState(std::uint32_t device, std::uint32_t item, std::int32_t* state,
                            std::uint8_t* stamp);

    std::uint16_t CpServerPort() const;
    // IPQXCpServerState: the port the CP request server was to serve and why it does not (Nimbo.h).
    std::int32_t CpServerState(std::int32_t* port, std::int32_t* error) const;
    dataserver::ConnContext& context() { return ctx_; }
    dataserver::RingLog& log() { return log_; }

    // For the workers: the list of connections walked while a peer's request is served, the
    // registrations, and the lock that serialises serving across connections.
    std::shared_mutex& listLock() { return listLock_; }
    std::mutex& serveLock() { return serveLock_; }
    std::mutex& registrationLock() { return registrationLock_; }
    std::array<Registration, kRegistrations>& registrations() { return registrations_; }
    // Drops every registration of a channel (its worker ends).
    void DropRegistrations(ConnRecord& channel);

    // Stops the image's connections and reads them again (a CP restart).
    void RescanImage();

private:
    friend class NimboCpHost;
    dataserver::ConnRecord* FindById(std::int32_t id);
    void StopRecords(std::vector<std::unique_ptr<dataserver::ConnRecord>> records);
    void Unbind(dataserver::ConnRecord& rec);
    void ReleaseItem(Item& item, bool unlinkFromConn);
    int ScanImage();

    LibraryOptions options_;
    dataserver::RingLog log_;
    dataserver::ConnContext ctx_;
    platform::fs::MappedFile image_;
    std::vector<std::uint8_t> fallbackImage_; // when the file cannot be mapped
    std::unique_ptr<NimboCpHost> host_;
    std::unique_ptr<cponline::CpServer> server_;
    // Why the CP request server does not serve: 0 when it does (or was not to start), the socket error of
    // its listen, or NimboCpServerSettings; set in the constructor only.
    std::int32_t cpServerError_ = 0;

    std::mutex api_; // the entry points, one at a time (guards the handle tables and the devices' lists)
    // Guards ctx_.connections against a walk while a record is added or unlinked; workers hold it shared.
    std::shared_mutex listLock_;
    std::mutex serveLock_;
    std::mutex registrationLock_; // guards registrations_
    std::array<Registration, kRegistrations> registrations_;
    platform::handles::HandleTable<LogicalDevice> devices_;
    platform::handles::HandleTable<Item> items_;
};

// The worker of one connection of the library.
int NimboConnectionThread(Library& lib, dataserver::ConnContext& ctx, ConnRecord& rec);

} // namespace nimbo
