// The CP request server: answers the configurator's online requests on TCP port 7777 as a CP would. The
// system group reports and changes the run state and reloads the connections, the module group uploads,
// downloads and deletes the stored CP image, the test group lists the PLC connections, reports their
// state and last telegram, and single-steps one of them. Requests are served one at a time, as a CP
// serves them, but clients are not: every client is taken at once and its requests are read side by side,
// and whichever request is complete first is served first, so that a client that keeps quiet or sends
// slowly never holds up another. A client's next request is read only once every request that waited
// with it was served, so clients that keep requests coming take turns with the others, and served only
// while the client's socket takes its answers, so one that does not read waits alone. Hosts outside
// the access list are closed at once.
#pragma once

#include "platform/clock/clock.h"
#include "platform/net/access.h"
#include "platform/net/tcp.h"
#include "protocol/cprequest/CpRequestHeader.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace cponline {

inline constexpr std::size_t kImageAreaSize = 65536;
// Where the stored image keeps its 32-bit validity word.
inline constexpr std::size_t kValidityWordOffset = 192;
inline constexpr std::size_t kStatusRecordSize = 46;
inline constexpr std::size_t kH1TraceRecordSize = 127;
inline constexpr std::size_t kIpTraceRecordSize = 107;

// Connection table entry types that the test group lists.
enum ConnEntryType : int {
    EntryH1Transport = 2,
    EntryH1Datagram = 3,
    EntryTcp = 6,
    EntryUdp = 7,
    EntryIpc = 10
};

// What the server needs of the process that hosts it (the data server or the item library).
class CpServerHost {
public:
    virtual ~CpServerHost() = default;
    // The stored image area of kImageAreaSize bytes (the host's mapped image file).
    virtual std::span<std::uint8_t> ImageArea() = 0;
    // Checks the stored image; true when it may be used.
    virtual bool CheckImage() = 0;
    // Marks the stored image invalid (after a delete or a failed download), so that it is neither
    // uploaded nor used at the next start.
    virtual void InvalidateImage() = 0;
    // Stops every connection worker, frees the connections and reads them again as at start-up (from the
    // stored image when it is valid, then the database), on the host's own run thread; returns when that
    // is done. Topics
    // re-bind to the new connections by name, so clients stay connected.
    virtual void RebuildConnections() = 0;
    // The connection table's entry type at (block 0..15, slot 0..223); 0 for a free slot.
    virtual int EntryType(std::uint8_t block, std::uint8_t slot) = 0;
    // The connection's 46-byte status record (clears its trace event counter); false for a free slot.
    virtual bool StatusRecord(std::uint8_t block, std::uint8_t slot,
                              std::span<std::uint8_t, kStatusRecordSize> out) = 0;
    // The connection's trace record: 127 bytes for H1 (types 2, 3), 107 for TCP, UDP and IPC.
    virtual bool TraceRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t> out) = 0;
};

struct CpServerOptions {
    std::uint32_t listenAddress = 0; // any local address
    std::uint16_t port = kCpServerPort;
    int traceStepWaitMs = 3000; // a trace list waits this long for a step, inside the client's 4 s budget
    // The item library's server: running with a valid image from the start, whatever the image holds.
    bool runningFromStart = false;
    const char* versionText = "v1.0  (Build 10)"; // 16 characters of the identification
    // A client that begins no request for idleTimeoutMs is closed, and so is one whose request (header
    // and data) is not complete requestTimeoutMs after its first byte; one whose socket takes no more of
    // its answers for requestTimeoutMs once its next request's turn has come ends too (its request waits
    // meanwhile, holding nobody up).
    int idleTimeoutMs = 30000;
    int requestTimeoutMs = 10000;
    // Clients held at once, in all and from one address. A new client beyond either limit takes the
    // place of a client of its own address (beyond the limit of one address) or of the address that
    // holds the most places (beyond the limit in all): first of one that has not begun a request, last
    // of one whose request waits to be served, so that clients that keep connections open, or keep
    // requests coming, cannot lock the others out.
    std::size_t maxClients = 64;
    std::size_t maxClientsPerHost = 32;
    const platform::clock::Clock* clock = &platform::clock::systemClock(); // the deadlines run on it
    // The hosts that may be served; empty admits every host.
    std::vector<platform::net::AddressRange> allow{};
    // Receives a line for every client accepted, refused or closed for its silence.
    std::function<void(const std::string&)> log{};
};

// The CP request server's settings as the user writes them: the listen address ("0.0.0.0" when empty)
// and the access list (comma-separated addresses and a.b.c.d/n ranges; empty admits every host); nullopt
// for a value that is there but is no text. The deadlines may be shortened for tests through
// CPSERVER_IDLE_MS and CPSERVER_REQUEST_MS (milliseconds from 1 to 3600000). False, with the reason
// naming the setting in `error`, when any of them cannot be read: the server must then not be started,
// so that a mistyped restriction never leaves the port open to every host, nor a mistyped deadline runs
// the server with another.
bool ApplyCpServerSettings(CpServerOptions& options, const std::optional<std::string>& address,
                           const std::optional<std::string>& allow, std::string& error);

class CpServer {
public:
    explicit CpServer(CpServerHost& host, CpServerOptions options = {});
    ~CpServer();
    CpServer(const CpServer&) = delete;
    CpServer& operator=(const CpServer&) = delete;

    // Checks the stored image and starts the server thread. 0, or the socket error of a failing listen
    // (the process then goes on without the server).
    int Start();
    // Ends the server thread, closes both sockets and frees a waiting worker.
    void Stop();
    std::uint16_t Port() const; // the port listened on (tests listen on port 0)

    std::uint8_t State() const { return state_; }
    bool ImageValid() const { return imageValid_; }

    // Called by a connection worker after it recorded a telegram: while the test selection names this
    // worker's (block, slot), it waits for a step (bounded, and never past a stop or a release).
    void WaitTestStep(std::uint8_t block, std::uint8_t slot);
    // Clears the test selection and frees a worker that waits for a step.
    void ReleaseTestStep() { Release(); }

    // Requests handled on one connection; public so that tests and a serial link can drive the protocol
    // without a socket. `send` and `receive` move bytes; each returns 0 or an error.
    struct Channel {
        virtual ~Channel() = default;
        virtual int Receive(std::span<std::uint8_t> out) = 0; // exactly out.size() bytes
        virtual int Send(std::span<const std::uint8_t> data) = 0;
    };
    // Serves one request; non-zero ends the client connection.
    int ServeRequest(Channel& channel);
    // Rebuilds the five kind lists from the connection table (at every accepted client).
    void ListConnectionsByKind();

private:
    int SystemGroup(Channel& c, CpRequestHeader& h);
    int ModuleGroup(Channel& c, CpRequestHeader& h);
    // Receives a downloaded image into the stored one, its validity word last (0, or the receive error).
    int ReceiveImage(Channel& c, std::span<std::uint8_t> target);
    int TestGroup(Channel& c, CpRequestHeader& h);
    int Reply(Channel& c, CpRequestHeader h, std::int16_t result, std::uint32_t length);
    int Drop(Channel& c, std::uint32_t length);
    // Reads and drops announced data of a request that takes none and answers -4.
    int RefuseData(Channel& c, CpRequestHeader& h);
    // The test selection becomes the first entry of the last list request's selection.
    void SelectFirstEntry();
    int SendRecords(Channel& c, bool trace, std::size_t recordSize, std::uint8_t function,
                    bool& firstOfLastChunkHasEvents);
    // Waits for the step event (true) at most timeoutMs on the server's clock, and no longer than until
    // another client needs the server (false).
    bool WaitForStep(int timeoutMs);
    void SignalStep();
    void Release();
    void ServerThread();
    struct Client;
    // Takes the clients that wait to be accepted.
    void AcceptClients();
    // Closes a client of the same host (or, when the server is full, of the host that holds the most
    // places) to make room for a new one; false when there is none to close.
    bool MakeRoom(std::uint32_t ip);
    // Reads what a client has sent, as far as its request goes.
    void ReadRequest(Client& c);
    // Whether the client's socket takes more of its answers now; if not, its request waits for that.
    bool TakesAnswers(Client& c);
    // Serves the complete request of a client that was complete first.
    void ServeNext(Client& c);
    void CloseClient(Client& c, const std::string& why);
    void Log(const std::string& line) const {
        if (options_.log) options_.log(line);
    }

    CpServerHost& host_;
    CpServerOptions options_;
    std::atomic<std::uint8_t> state_{StateNoImage};
    std::atomic<bool> imageValid_{false};
    bool newImage_ = false;

    std::array<std::uint8_t, 1026> buffer_{};
    std::array<std::vector<std::pair<std::uint8_t, std::uint8_t>>, 5> kindLists_;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> selection_; // at most 512 pairs
    std::uint8_t lastListSub_ = 0, lastListFunction_ = 0;

    // The test selection and the step event, shared with every connection worker.
    std::mutex stepMutex_; // guards selection*, stepSignalled_, stopping_
    std::condition_variable stepChanged_;
    platform::net::Waker stepWaker_; // a step, a release or the stop ends the server's wait for a step
    std::uint8_t selectionBlock_ = 0, selectionSlot_ = 0;
    bool stepSignalled_ = false;
    bool stopping_ = false;

    // The clients being held; only the server thread touches them.
    std::vector<std::unique_ptr<Client>> clients_;
    std::uint64_t completed_ = 0;  // requests that became complete, for their order
    std::uint64_t accepted_ = 0;   // clients accepted, for their age
    std::uint64_t testClient_ = 0; // the client that sent the last test request
    Client* serving_ = nullptr;    // the client whose request is being served
    platform::net::TcpListener listener_;
    platform::net::Waker stopWaker_; // Stop() wakes the server thread's waits; only that thread waits on it
    std::thread thread_;
};

} // namespace cponline
