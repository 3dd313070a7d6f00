// A simulated S5 PLC behind a CP: serves S5 fetch and write requests over TCP on 127.0.0.1, holds data
// blocks, flags, inputs, outputs, timers and counters, and sends registered blocks by itself (IPK) when
// their data change. The same memory is also served as the CP in the same computer that the IPC library
// Kavnet.so passes its jobs to (a device socket), and as a passive H1 transport connection through the
// H1 library Harvonet.so. It can be told to answer slowly, to close connections, to answer with an error
// number, or to answer malformed, and it records every request it receives.
#pragma once

#include "protocol/s5/S5FetchWriteHeader.h"

#include "platform/ipc/ipc.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// How the simulator answers fetch and write requests.
enum class Fault {
    None,
    ShortHeader,  // 10 bytes of the acknowledgement, then the connection is closed
    WrongOpcode,  // an acknowledgement with an opcode that does not answer the request
    ShortData,    // fewer data bytes than the fetch asked for, then the connection is closed
    LongData,     // more data bytes than the fetch asked for (after a refusal: any data at all)
    SplitReply,   // the fetch acknowledgement and its data in two sends, 5 ms apart
    BadSignature, // an acknowledgement that does not begin with "S5"
};

// One request as it arrived: its 16 header bytes and the data that followed it.
struct ReceivedTelegram {
    dataserver::S5HeaderBytes header{};
    std::vector<std::uint8_t> data;
};

class S5PlcSim {
public:
    S5PlcSim();
    ~S5PlcSim();
    S5PlcSim(const S5PlcSim&) = delete;
    S5PlcSim& operator=(const S5PlcSim&) = delete;

    // Listens on 127.0.0.1 at the port (0: the system picks one). 0 or a Windows socket error.
    int start(std::uint16_t port = 0);
    void stop();
    std::uint16_t port() const { return port_; }

    // PLC memory by area and data block; offsets and sizes in bytes. Writing memory sends IPK data
    // telegrams for every registered block that the change touches.
    void setBytes(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                  std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> bytes(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                    std::uint32_t n);

    // Told of every write served over TCP or the H1 face (area, data block, byte offset, data), on the
    // connection's thread; set before start() and startH1().
    using WriteObserver = std::function<void(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                             std::span<const std::uint8_t> data)>;
    void setWriteObserver(WriteObserver observer) { writeObserver_ = std::move(observer); }
    void setReplyDelayMs(int ms) { replyDelayMs_ = ms; }
    void setErrorNumber(std::uint8_t e) { errorNumber_ = e; }
    void setFault(Fault f) { fault_ = f; }
    // Closes every open client connection now, and (when set) each connection at its next request.
    void closeConnections();
    void setCloseOnRequest(bool on) { closeOnRequest_ = on; }
    // How long a peer may stay silent inside a telegram before it is closed (10 s; tests shorten it).
    void setPeerSilenceMs(int ms) { silenceMs_ = ms; }
    // Sends the current data of every registered IPK block to its client.
    void sendIpkData();
    // Sends an IPK data telegram of any range to every client, registered or not.
    void sendIpkBlock(std::uint8_t area, std::uint8_t db, std::uint16_t start, std::uint16_t length);

    // The CP behind Kavnet.so: serves its fetch and write jobs on the device socket `path`. False when the
    // socket cannot be served.
    bool startIpc(const std::filesystem::path& path);
    void stopIpc();
    // Every IPC job as it arrived: its code and its block.
    struct IpcJob {
        std::uint16_t code = 0;
        std::vector<std::uint8_t> block;
    };
    std::vector<IpcJob> ipcJobs();
    bool waitForIpcJobs(std::size_t n, int timeoutMs);

    // The H1 face: a passive transport connection through Harvonet.so of `libraryFolder` (its device is
    // what HARVONET_DEVICE names), with the given TSAPs, served again after every disconnect. Fetches and
    // writes are answered as over TCP, the fetch acknowledgement and its data as one message. False when
    // the library cannot be loaded or opened.
    bool startH1(const std::filesystem::path& libraryFolder, const std::string& localTsap,
                 const std::string& remoteTsap);
    void stopH1();
    std::size_t h1ConnectionsMade() const { return h1Connections_; }

    std::vector<ReceivedTelegram> received();
    void clearReceived();
    std::size_t connectionsAccepted() const { return accepted_; }
    // Waits until `n` requests have arrived in all (or the time is up); true when they have.
    bool waitForRequests(std::size_t n, int timeoutMs);
    bool waitForConnections(std::size_t n, int timeoutMs);
    // Waits until `n` IPK registrations are held.
    bool waitForRegistrations(std::size_t n, int timeoutMs);

private:
    struct Client;
    struct Block {
        std::uint8_t area, db;
        std::uint16_t start, length;
    };
    void acceptLoop();
    void ipcLoop();
    struct IpcSession;
    void serveIpc(IpcSession& session);
    std::vector<std::uint8_t> ipcJob(std::span<const std::uint8_t> request);
    void h1Loop(std::string localTsap, std::string remoteTsap);
    std::vector<std::uint8_t> h1Reply(std::span<const std::uint8_t> request);
    void serve(std::shared_ptr<Client> client);
    bool answer(Client& c, const dataserver::S5FetchWriteHeader& h, const std::vector<std::uint8_t>& data);
    std::vector<std::uint8_t> read(std::uint8_t area, std::uint8_t db, std::uint32_t offset, std::uint32_t n);
    bool sendBlock(Client& c, const Block& b);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptThread_;
    std::atomic<int> replyDelayMs_{0};
    std::atomic<std::uint8_t> errorNumber_{0};
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<bool> closeOnRequest_{false};
    std::atomic<int> silenceMs_{10000};
    std::atomic<std::size_t> accepted_{0};
    WriteObserver writeObserver_;

    std::mutex mutex_; // guards memory_, clients_, received_ and every client's blocks
    std::condition_variable cv_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::uint8_t>> memory_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::vector<ReceivedTelegram> received_;

    // The IPC face: the listener and its thread; each CP connection is served by a thread of its own.
    platform::ipc::Listener ipcListener_;
    std::thread ipcThread_;
    std::atomic<bool> ipcRunning_{false};
    std::mutex ipcMutex_; // guards ipcSessions_ (each one's connection and done flag) and ipcJobs_
    // A session closes its connection itself when its client goes; its thread is joined at the next
    // accept or at stopIpc().
    std::vector<std::unique_ptr<IpcSession>> ipcSessions_;
    std::vector<IpcJob> ipcJobs_;

    // The H1 face: Harvonet.so and the thread that serves its one passive connection.
    struct H1Library;
    std::unique_ptr<H1Library> h1_;
    std::thread h1Thread_;
    std::atomic<bool> h1Running_{false};
    std::atomic<std::size_t> h1Connections_{0};
};

} // namespace sim
