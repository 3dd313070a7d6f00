/*
 * Plays a PLC with its communications processor, reachable over TCP on the loopback address, over
 * a local IPC socket and through an H1 library. Each way in has its own threads but ends in read()
 * and setBytes(), which share one memory under mutex_. A write also sends fresh data telegrams to
 * TCP peers that registered a range it touches. Telegrams from TCP and H1 are recorded and
 * announced through cv_ for the waiting functions. The configured error number and reply delay
 * apply to all three ways, the faults to TCP fetches and writes.
 */
#include "sim/S5PlcSim.h"

#include "outside/harvonet/include/harvonet.h"
#include "outside/kavnet/include/kavnet.h"
#include "platform/bytes/bytes.h"
#include "platform/dynlib/dynlib.h"
#include "platform/net/wsaerror.h"
#include "protocol/s5/ItemAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace sim {

using namespace dataserver;

// A TCP peer, shared by the client list, its serving thread and IPK sends in progress. The serving
// thread only shuts fd down; acceptLoop() or stop() closes it after joining that thread, so the
// thread never works on a number that has been given to another socket.
struct S5PlcSim::Client {
    int fd = -1;
    bool done = false; // the serving thread has ended (guarded by the simulator's mutex)
    std::thread thread;
    std::mutex sendMutex;      // keeps the telegrams of the serving thread and of IPK sends apart
    std::vector<Block> blocks; // IPK registrations (guarded by the simulator's mutex)
    // The counter each registered range's data telegrams carry in byte 15, one more with every telegram,
    // as a CP counts them (guarded by sendMutex).
    std::map<std::tuple<std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t>, std::uint8_t> counters;
};

namespace {

// Peers served at once; a further one is closed at once.
constexpr std::size_t kMaxClients = 64;

// Receives n bytes. The wait for the first byte is unbounded when `idleOk` (between telegrams a peer may
// stay quiet, e.g. while it waits for IPK data); every other wait ends after silenceMs, as a CP closes a
// peer that stops in the middle of a telegram.
bool recvAll(int fd, std::uint8_t* p, std::size_t n, int silenceMs, bool idleOk = false) {
    bool started = !idleOk;
    while (n > 0) {
        if (started) {
            // The limit starts anew for each piece that arrives, so it bounds a silence and not
            // the whole telegram.
            pollfd w{fd, POLLIN, 0};
            int r = ::poll(&w, 1, silenceMs);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
        }
        ssize_t k = ::recv(fd, p, n, 0);
        started = true;
        // A result of 0 means that the peer has closed its side, which in the middle of a telegram
        // counts as a failure just like an error.
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Sends all n bytes, going on after partial sends. MSG_NOSIGNAL turns a peer that has gone into a
// plain false; without it SIGPIPE could end the whole process.
bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Turns a start in the area's own unit into a byte offset into its memory: data word 4 of a data
// block is byte 8, flag byte 100 stays 100.
std::uint32_t blockOffset(std::uint8_t area, std::uint16_t start) {
    return AreaBytes(area, start);
}

} // namespace

S5PlcSim::S5PlcSim() = default;

S5PlcSim::~S5PlcSim() {
    stop();
}

// Returns 0 or the error as a Winsock number. With port 0 the system picks a free port, which is
// read back from the socket into port_.
int S5PlcSim::start(std::uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return platform::net::wsaErrorFromErrno(errno);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd_, 128) != 0) {
        // Read before the close below, which may change errno.
        int err = platform::net::wsaErrorFromErrno(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return err;
    }
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    // Set before the thread starts, because acceptLoop() ends as soon as it reads false.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return 0;
}

// IPC and H1 are stopped before the test of running_, since they can run without the TCP side. The
// exchange lets one caller at most go past it, so the destructor may call this again after an
// explicit stop.
void S5PlcSim::stop() {
    stopIpc();
    stopH1();
    if (!running_.exchange(false)) return;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Joined before the client list is taken: afterwards no peer can be added, and every listed
    // peer has its thread assigned, which acceptLoop() does only after listing it.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(mutex_);
        clients.swap(clients_);
    }
    // All peers are shut down before the first join, so that they end side by side. The joins
    // happen without mutex_, because serve() takes it on its way out.
    for (auto& c : clients)
        ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : clients) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
}

void S5PlcSim::acceptLoop() {
    while (running_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The timeout makes the loop look at running_ again about every 100 ms even when nobody
        // connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Answers are small, and without this option the system could hold one back until earlier
        // data has been acknowledged.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        // Finished peers are collected under the lock but joined and closed after it, so that
        // waiting for a send still in progress does not hold up the other peers.
        std::vector<std::shared_ptr<Client>> finished;
        bool full = false;
        {
            std::lock_guard lock(mutex_);
            // Peers that have gone give back their threads and descriptors.
            for (auto it = clients_.begin(); it != clients_.end();) {
                if ((*it)->done) {
                    finished.push_back(*it);
                    it = clients_.erase(it);
                } else {
                    ++it;
                }
            }
            // Counted after the finished peers have been taken out, so that they use up no places.
            // A refused peer is not added to accepted_ either.
            full = clients_.size() >= kMaxClients;
            if (!full) {
                clients_.push_back(client);
                ++accepted_;
            }
        }
        for (auto& c : finished) {
            if (c->thread.joinable()) c->thread.join();
            // An IPK send that still holds the peer sends on nothing rather than on a reused descriptor.
            std::lock_guard sl(c->sendMutex);
            ::close(c->fd);
            c->fd = -1;
        }
        if (full) {
            std::fprintf(stderr, "s5plc: a peer refused: %zu peers are connected\n", kMaxClients);
            ::close(fd);
            continue;
        }
        cv_.notify_all();
        client->thread = std::thread([this, client] { serve(client); });
    }
}

// Serves one peer, a telegram at a time: receive, record, wake the waiters, delay, answer. A
// header that does not parse is still recorded before the connection ends, so that a test can look
// at it.
void S5PlcSim::serve(std::shared_ptr<Client> client) {
    for (;;) {
        std::uint8_t hdr[kS5HeaderSize];
        if (!recvAll(client->fd, hdr, sizeof hdr, silenceMs_, true)) break;
        auto h = ParseS5Request(std::span(hdr, sizeof hdr));
        ReceivedTelegram t;
        std::memcpy(t.header.data(), hdr, sizeof hdr);
        if (h && h->opcode == OpWrite) {
            // Only a write brings data after its header, and the header alone tells how much: 3
            // words of a data block mean 6 more bytes. If they do not all arrive, the telegram is
            // neither recorded nor stored.
            t.data.resize(AreaBytes(h->area, h->length));
            if (!recvAll(client->fd, t.data.data(), t.data.size(), silenceMs_)) break;
        }
        {
            std::lock_guard lock(mutex_);
            received_.push_back(t);
        }
        cv_.notify_all();
        if (!h || closeOnRequest_) break;
        // The delay comes after the recording, so waitForRequests() can return while the peer is
        // still waiting for its answer.
        if (int d = replyDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
        if (!answer(*client, *h, t.data)) break;
    }
    {
        // Counted as gone before the peer sees the close, so that a peer connecting next finds its place.
        std::lock_guard lock(mutex_);
        // Without its registrations the peer no longer counts in waitForRegistrations(), and later
        // writes send it nothing.
        client->blocks.clear();
        client->done = true;
    }
    ::shutdown(client->fd, SHUT_RDWR);
}

// Answers one request and returns whether the connection goes on; false makes serve() end it. The
// error number and the fault are read once at the start, so a change made meanwhile affects the
// next request.
bool S5PlcSim::answer(Client& c, const S5FetchWriteHeader& h, const std::vector<std::uint8_t>& data) {
    std::uint8_t err = errorNumber_.load();
    Fault fault = fault_.load();
    switch (h.opcode) {
    case OpFetch: {
        std::uint32_t n = AreaBytes(h.area, h.length);
        S5HeaderBytes ack =
            BuildS5Ack({fault == Fault::WrongOpcode ? OpWriteAck : OpFetchAck, 0, 0, 0, 0, err});
        // Spoils the "S" of the signature, so that ParseS5Ack() refuses the header.
        if (fault == Fault::BadSignature) ack[0] = 'X';
        std::vector<std::uint8_t> out(ack.begin(), ack.end());
        // 10 of the 16 header bytes go out and then the connection ends, so the peer is left with
        // a header it cannot complete.
        if (fault == Fault::ShortHeader) {
            std::lock_guard sl(c.sendMutex);
            sendAll(c.fd, out.data(), 10);
            return false;
        }
        // With an error number the answer is the bare header. Otherwise ShortData halves the data,
        // 6 bytes instead of 12 for six data words, and the return below then closes the
        // connection so that the rest cannot follow.
        if (err == 0) {
            auto d = read(h.area, h.db, blockOffset(h.area, h.start), n);
            if (fault == Fault::ShortData) d.resize(n / 2);
            if (fault == Fault::LongData) d.resize(n + 4, 0xEE);
            out.insert(out.end(), d.begin(), d.end());
        } else if (fault == Fault::LongData) {
            out.resize(out.size() + 4, 0xEE);
        }
        // Held across the pause of a split reply too, so that no IPK telegram from another thread
        // can fall between the header and its data.
        std::lock_guard sl(c.sendMutex);
        if (fault == Fault::SplitReply) {
            if (!sendAll(c.fd, out.data(), kS5HeaderSize)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return sendAll(c.fd, out.data() + kS5HeaderSize, out.size() - kS5HeaderSize);
        }
        return sendAll(c.fd, out.data(), out.size()) && fault != Fault::ShortData;
    }
    case OpWrite: {
        // sendMutex must not be held yet: setBytes() may send a data telegram to this same peer,
        // and sendBlock() locks that mutex itself. Such a telegram therefore goes out before the
        // write is acknowledged. With an error number the data is dropped and the observer not
        // called.
        if (err == 0) {
            setBytes(h.area, h.db, blockOffset(h.area, h.start), data);
            if (writeObserver_) writeObserver_(h.area, h.db, blockOffset(h.area, h.start), data);
        }
        S5HeaderBytes ack =
            BuildS5Ack({fault == Fault::WrongOpcode ? OpFetchAck : OpWriteAck, 0, 0, 0, 0, err});
        if (fault == Fault::BadSignature) ack[0] = 'X';
        std::lock_guard sl(c.sendMutex);
        if (fault == Fault::ShortHeader) {
            sendAll(c.fd, ack.data(), 10);
            return false;
        }
        return sendAll(c.fd, ack.data(), ack.size());
    }
    // The first data telegram is itself the answer to a registration. A range registered twice is
    // listed twice, so each later change sends it twice.
    case OpIpkStart: {
        Block b{h.area, h.db, h.start, h.length};
        {
            std::lock_guard lock(mutex_);
            c.blocks.push_back(b);
        }
        cv_.notify_all();
        return sendBlock(c, b);
    }
    // Ends all registrations of this peer, whichever range the request names. The acknowledgement
    // carries error 0 even when an error number is set.
    case OpIpkStop: {
        {
            std::lock_guard lock(mutex_);
            c.blocks.clear();
        }
        S5HeaderBytes ack = BuildS5Ack({OpIpkStopAck, 0, 0, 0, 0, 0});
        std::lock_guard sl(c.sendMutex);
        return sendAll(c.fd, ack.data(), ack.size());
    }
    default:
        return true; // other opcodes are not answered
    }
}

// Sends one data telegram with the current contents of a range, or the header alone when an error
// number is set. read() locks and releases mutex_ before sendMutex is taken, so the two are not
// held together here.
bool S5PlcSim::sendBlock(Client& c, const Block& b) {
    std::uint32_t n = AreaBytes(b.area, b.length);
    std::uint8_t err = errorNumber_.load();
    S5HeaderBytes hdr = BuildS5Ack({OpIpkData, b.area, b.db, b.start, b.length, err});
    std::vector<std::uint8_t> out(hdr.begin(), hdr.end());
    if (err == 0) {
        auto d = read(b.area, b.db, blockOffset(b.area, b.start), n);
        out.insert(out.end(), d.begin(), d.end());
    }
    std::lock_guard sl(c.sendMutex);
    // The first telegram of a range carries 0, and the single byte wraps from 255 back to 0.
    // Counting under sendMutex keeps the numbers in the order of sending.
    out[15] = c.counters[{b.area, b.db, b.start, b.length}]++;
    return sendAll(c.fd, out.data(), out.size());
}

// Returns exactly n bytes, with zeros where nothing was ever written: 6 bytes from offset 2 of a
// 4-byte block are 2 stored bytes and 4 zeros. A block that does not exist reads as zeros and is
// not created.
std::vector<std::uint8_t> S5PlcSim::read(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                         std::uint32_t n) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out(n, 0);
    auto it = memory_.find({area, db});
    if (it != memory_.end()) {
        const auto& mem = it->second;
        for (std::uint32_t i = 0; i < n && offset + i < mem.size(); ++i)
            out[i] = mem[offset + i];
    }
    return out;
}

std::vector<std::uint8_t> S5PlcSim::bytes(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                          std::uint32_t n) {
    return read(area, db, offset, n);
}

// Stores the bytes, then sends every registered range they touch as a whole, even when the values
// stayed the same. The offset counts bytes, not words.
void S5PlcSim::setBytes(std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                        std::span<const std::uint8_t> data) {
    std::vector<std::pair<std::shared_ptr<Client>, Block>> touched;
    {
        std::lock_guard lock(mutex_);
        auto& mem = memory_[{area, db}];
        // The memory grows as far as a write needs it, and a gap before the new bytes is filled
        // with zeros.
        if (mem.size() < offset + data.size()) mem.resize(offset + data.size(), 0);
        std::copy(data.begin(), data.end(), mem.begin() + offset);
        for (auto& c : clients_) {
            for (const Block& b : c->blocks) {
                // Both ranges exclude their end. Data words 4 to 9 cover bytes 8 to 19, so 2 bytes
                // written at 18 touch them and 2 bytes written at 20 do not.
                std::uint32_t from = blockOffset(b.area, b.start);
                std::uint32_t to = from + AreaBytes(b.area, b.length);
                if (b.area == area && b.db == db && offset < to && offset + data.size() > from)
                    touched.emplace_back(c, b);
            }
        }
    }
    // Sent after mutex_ is released, because sendBlock() locks it again to read. The shared
    // pointers keep the peers alive until then.
    for (auto& [c, b] : touched)
        sendBlock(*c, b);
}

// Sends every registered range once, without any change of the memory. The list is copied first,
// as sendBlock() needs mutex_ free.
void S5PlcSim::sendIpkData() {
    std::vector<std::pair<std::shared_ptr<Client>, Block>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& c : clients_)
            for (const Block& b : c->blocks)
                all.emplace_back(c, b);
    }
    for (auto& [c, b] : all)
        sendBlock(*c, b);
}

// Goes to all listed peers whether or not they registered this range, so a test can send a
// telegram that nobody asked for. Failed sends are ignored.
void S5PlcSim::sendIpkBlock(std::uint8_t area, std::uint8_t db, std::uint16_t start, std::uint16_t length) {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(mutex_);
        clients = clients_;
    }
    for (auto& c : clients)
        sendBlock(*c, Block{area, db, start, length});
}

void S5PlcSim::closeConnections() {
    // The lock matters: a peer leaves clients_ before its descriptor is closed, so the descriptors
    // seen here are still its own. They are only shut down; the serving threads then end by
    // themselves.
    std::lock_guard lock(mutex_);
    for (auto& c : clients_)
        ::shutdown(c->fd, SHUT_RDWR);
}

std::vector<ReceivedTelegram> S5PlcSim::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

void S5PlcSim::clearReceived() {
    // waitForRequests() goes by the size of this list, so after clearing it counts from zero
    // again.
    std::lock_guard lock(mutex_);
    received_.clear();
}

// Counts recorded telegrams from TCP and H1 together; IPC jobs have their own list. It returns at
// once if n are already there, and false if the time runs out first.
bool S5PlcSim::waitForRequests(std::size_t n, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= n; });
}

bool S5PlcSim::waitForConnections(std::size_t n, int timeoutMs) {
    // accepted_ does not go down when a peer leaves, so this counts the connections taken since
    // the beginning and not those still open.
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return accepted_ >= n; });
}

bool S5PlcSim::waitForRegistrations(std::size_t n, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // Summed afresh on each wake-up, since a stop request or a closed connection takes
        // registrations away.
        std::size_t count = 0;
        for (auto& c : clients_)
            count += c->blocks.size();
        return count >= n;
    });
}

} // namespace sim

namespace sim {

namespace {

// The areas by the two letters of an IPC job block; the CP knows no other.
std::optional<std::uint8_t> areaOfIpcCode(std::uint16_t code) {
    // The first letter is the high byte, so 0x4442 is "DB". ipcJob() reads the code low byte
    // first, which means that the letters lie in the job block in reverse order.
    switch (code) {
    case 0x4442:
        return AreaDB;
    case 0x4D42:
        return AreaFlags;
    case 0x4542:
        return AreaInputs;
    case 0x4142:
        return AreaOutputs;
    case 0x545A:
        return AreaTimers;
    case 0x5A5A:
        return AreaCounters;
    case 0x4458:
        return AreaDX;
    case 0x534D:
        return AreaSFlags;
    default:
        return std::nullopt;
    }
}

// The job status that the CP answers for an area it does not know or a range past the data field.
constexpr std::uint16_t kIpcStatusBadArea = 7;

} // namespace

bool S5PlcSim::startIpc(const std::filesystem::path& path) {
    if (ipcRunning_) return false;
    if (!ipcListener_.listen(path)) return false;
    ipcRunning_ = true;
    ipcThread_ = std::thread([this] { ipcLoop(); });
    return true;
}

// One IPC client. The object stays on the heap while its pointer moves between lists, so the
// serving thread can hold a reference to it. ipcMutex_ guards done.
struct S5PlcSim::IpcSession {
    platform::ipc::Connection connection;
    std::thread thread;
    bool done = false;
};

// The accepting thread is joined first, so that no session is added after the list is taken.
// Shutting the connections down ends the receives, and the joins wait outside ipcMutex_ because
// serveIpc() locks it before it ends.
void S5PlcSim::stopIpc() {
    if (!ipcRunning_.exchange(false)) return;
    ipcListener_.shutdown();
    if (ipcThread_.joinable()) ipcThread_.join();
    std::vector<std::unique_ptr<IpcSession>> sessions;
    {
        std::lock_guard lock(ipcMutex_);
        for (auto& s : ipcSessions_)
            s->connection.shutdown(); // a session already done has closed its connection
        sessions.swap(ipcSessions_);
    }
    for (auto& s : sessions)
        if (s->thread.joinable()) s->thread.join();
    std::lock_guard lock(ipcMutex_);
    ipcListener_.close();
}

void S5PlcSim::ipcLoop() {
    while (ipcRunning_) {
        pollfd p{ipcListener_.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        if (!ipcRunning_) break;
        platform::ipc::Connection c = ipcListener_.accept();
        if (!c.isOpen()) continue;
        std::vector<std::unique_ptr<IpcSession>> finished;
        {
            std::lock_guard lock(ipcMutex_);
            // Sessions whose clients have gone give back their threads.
            for (auto it = ipcSessions_.begin(); it != ipcSessions_.end();) {
                if ((*it)->done) {
                    finished.push_back(std::move(*it));
                    it = ipcSessions_.erase(it);
                } else {
                    ++it;
                }
            }
            // The thread starts while ipcMutex_ is held, so s.thread is assigned before serveIpc()
            // can mark the session done and before stopIpc() can see it.
            auto session = std::make_unique<IpcSession>();
            session->connection = std::move(c);
            IpcSession& s = *session;
            ipcSessions_.push_back(std::move(session));
            s.thread = std::thread([this, &s] { serveIpc(s); });
        }
        for (auto& f : finished)
            f->thread.join(); // done: its thread is at its end
    }
}

void S5PlcSim::serveIpc(IpcSession& session) {
    platform::ipc::Connection& c = session.connection;
    // The 16 bytes beyond a valid job leave room for a message that is somewhat too long, which
    // ipcJob() can then tell by its size.
    std::vector<std::uint8_t> buf(KAVNET_MSG_HEAD + KAVNET_JOB_SIZE + 16);
    for (;;) {
        auto r = c.receive(buf);
        if (r.status != platform::ipc::Connection::Status::Message) break;
        // Here the delay comes before the job is recorded and carried out, unlike on the TCP side,
        // so waitForIpcJobs() sees the job only after it.
        if (int d = replyDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
        if (!c.send(ipcJob({buf.data(), r.size}))) break;
    }
    // The descriptor goes with the client, not at stopIpc(): closed under the lock, so that stopIpc()
    // never shuts down a descriptor number that is in use again.
    std::lock_guard lock(ipcMutex_);
    c.close();
    session.done = true;
}

// One job: request = job code, card, job block; answer = result, job block.
std::vector<std::uint8_t> S5PlcSim::ipcJob(std::span<const std::uint8_t> request) {
    std::vector<std::uint8_t> answer(KAVNET_MSG_HEAD + KAVNET_JOB_SIZE, 0);
    auto put16 = [&](std::size_t off, std::uint16_t v) {
        answer[off] = static_cast<std::uint8_t>(v);
        answer[off + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    if (request.size() != KAVNET_MSG_HEAD + KAVNET_JOB_SIZE) {
        put16(0, KAVNET_BAD_JOB);
        return answer;
    }
    // The job block is echoed, so the answer keeps the request's own fields except the status and,
    // after a fetch, the data.
    std::copy(request.begin() + KAVNET_MSG_HEAD, request.end(), answer.begin() + KAVNET_MSG_HEAD);
    {
        std::lock_guard lock(ipcMutex_);
        ipcJobs_.push_back({platform::bytes::le16At(request, 0).value_or(0),
                            std::vector<std::uint8_t>(request.begin() + KAVNET_MSG_HEAD, request.end())});
    }
    cv_.notify_all();
    namespace pb = platform::bytes;
    auto block = request.subspan(KAVNET_MSG_HEAD);
    const std::uint16_t code = pb::le16At(request, 0).value_or(0);
    const std::uint16_t areaCode = pb::le16At(block, KAVNET_OFF_AREA).value_or(0);
    // Only the low byte of the 16-bit number is kept, so 266 selects block 10.
    const std::uint8_t db = static_cast<std::uint8_t>(pb::le16At(block, KAVNET_OFF_DB).value_or(0));
    const std::uint16_t start = pb::le16At(block, KAVNET_OFF_START).value_or(0);
    const std::uint16_t length = pb::le16At(block, KAVNET_OFF_LENGTH).value_or(0);
    std::uint8_t* out = answer.data() + KAVNET_MSG_HEAD;
    auto status = [&](std::uint16_t v) {
        out[KAVNET_OFF_STATUS] = static_cast<std::uint8_t>(v);
        out[KAVNET_OFF_STATUS + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto area = areaOfIpcCode(areaCode);
    const std::uint32_t n = area ? AreaBytes(*area, length) : 0;
    // An unknown area or too many bytes is reported in the status inside the block, while the
    // result in front stays 0. This test also bounds the copy into the data field further down.
    if (!area || n > KAVNET_DATA_MAX) {
        status(kIpcStatusBadArea);
        return answer;
    }
    if (std::uint8_t err = errorNumber_.load()) {
        status(err);
        return answer;
    }
    status(0);
    if (code == KAVNET_JOB_FETCH) {
        auto d = read(*area, db, blockOffset(*area, start), n);
        std::copy(d.begin(), d.end(), out + KAVNET_OFF_DATA);
    } else {
        setBytes(*area, db, blockOffset(*area, start), block.subspan(KAVNET_OFF_DATA, n));
    }
    return answer;
}

std::vector<S5PlcSim::IpcJob> S5PlcSim::ipcJobs() {
    std::lock_guard lock(ipcMutex_);
    return ipcJobs_;
}

bool S5PlcSim::waitForIpcJobs(std::size_t n, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Looks every 2 ms instead of waiting on cv_, whose other waits go with mutex_ while this list
    // is guarded by ipcMutex_. The list is checked before the clock, so a timeout of 0 still finds
    // jobs that are already there.
    for (;;) {
        {
            std::lock_guard lock(ipcMutex_);
            if (ipcJobs_.size() >= n) return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace sim

namespace sim {

// Keeps the loaded library together with the functions bound from it, so that they live equally
// long.
struct S5PlcSim::H1Library {
    platform::dynlib::Library lib;
    std::uint16_t (*open)() = nullptr;
    std::uint16_t (*close)() = nullptr;
    std::uint16_t (*connect)(std::uint8_t*, H1Completion*) = nullptr;
    std::uint16_t (*disconnect)(std::uint32_t) = nullptr;
    std::uint16_t (*send)(std::uint8_t*, H1Completion*) = nullptr;
    std::uint16_t (*receive)(std::uint8_t*, H1Completion*) = nullptr;
};

namespace {

// One call of the library and its completion.
struct H1Wait {
    std::mutex mutex; // guards done
    std::condition_variable cv;
    bool done = false;
    H1Completion completion{};
    H1Wait() {
        completion.signal = [](void* p) {
            auto* w = static_cast<H1Wait*>(p);
            std::lock_guard lock(w->mutex);
            w->done = true;
            // Notified with the mutex held, so that the waiter cannot return and destroy cv while
            // this call still uses it.
            w->cv.notify_all();
        };
        completion.context = this;
    }
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return done; });
    }
};

std::uint16_t le16v(const std::vector<std::uint8_t>& b, std::size_t off) {
    // A read past the end gives 0xFFFF, which cannot pass for the result 0 of a completed call.
    return platform::bytes::le16At(b, off).value_or(0xFFFF);
}

// Builds a 14-byte head followed by room for the data: the connection id at byte 4, the requested
// length at 8, then the actual length at 10 and the result at 12, which h1Loop() reads after
// completion.
std::vector<std::uint8_t> transfer(std::uint32_t id, std::size_t length) {
    platform::bytes::Writer w;
    w.le32(0).le32(id).le16(static_cast<std::uint16_t>(length)).le16(0).le16(0).zeros(length);
    return w.take();
}

} // namespace

bool S5PlcSim::startH1(const std::filesystem::path& libraryFolder, const std::string& localTsap,
                       const std::string& remoteTsap) {
    if (h1Running_) return false;
    auto h = std::make_unique<H1Library>();
    h->lib = platform::dynlib::Library::load(libraryFolder, "Harvonet");
    h->open = h->lib.bind<decltype(h->open)>("H1DriverOpen");
    h->close = h->lib.bind<decltype(h->close)>("H1DriverClose");
    h->connect = h->lib.bind<decltype(h->connect)>("H1Connect");
    h->disconnect = h->lib.bind<decltype(h->disconnect)>("H1Disconnect");
    h->send = h->lib.bind<decltype(h->send)>("H1Send");
    h->receive = h->lib.bind<decltype(h->receive)>("H1Receive");
    // h1_ is set only when all six functions were found and the driver opened, so the loop and
    // stopH1() can call them without further tests.
    if (!h->open || !h->close || !h->connect || !h->disconnect || !h->send || !h->receive) return false;
    if (h->open() != 0) return false;
    h1_ = std::move(h);
    h1Running_ = true;
    h1Thread_ = std::thread([this, localTsap, remoteTsap] { h1Loop(localTsap, remoteTsap); });
    return true;
}

void S5PlcSim::stopH1() {
    if (!h1Running_.exchange(false)) return;
    // Closing the driver completes every call still held, so the serving thread sees the end.
    h1_->close();
    if (h1Thread_.joinable()) h1Thread_.join();
    h1_.reset();
}

void S5PlcSim::h1Loop(std::string localTsap, std::string remoteTsap) {
    while (h1Running_) {
        // A passive connection that takes any partner with these TSAPs.
        std::vector<std::uint8_t> block(82, 0);
        block[1] = 0x81;
        block[4] = 6;
        // A length byte comes before each name. The remote text starts at byte 26 and the local
        // length stands at 42, so the remote TSAP has room for 16 characters.
        block[25] = static_cast<std::uint8_t>(remoteTsap.size());
        std::copy(remoteTsap.begin(), remoteTsap.end(), block.begin() + 26);
        block[42] = static_cast<std::uint8_t>(localTsap.size());
        std::copy(localTsap.begin(), localTsap.end(), block.begin() + 43);
        H1Wait opened;
        if (h1_->connect(block.data(), &opened.completion) != 0) return;
        opened.wait();
        // stopH1() also completes this call by closing the driver, so the flag is tested before
        // the block is read.
        if (!h1Running_) return;
        const std::uint32_t id = le16v(block, 76);
        if (le16v(block, 80) != 0) {
            // The pause keeps a connect that fails time after time from turning into a busy loop.
            h1_->disconnect(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        ++h1Connections_;
        for (;;) {
            // One request: a message of up to 16 + 8192 bytes, perhaps in parts.
            std::vector<std::uint8_t> request;
            // Starts at 12 so that the loop runs at least once; each part that ends with 12 is
            // followed by another receive, and any other result ends the request.
            std::uint16_t result = 12;
            while (result == 12) {
                auto header =
                    transfer(id, kS5HeaderSize + 8192); // the largest telegram: a header and 8192 data bytes
                H1Wait received;
                if (h1_->receive(header.data(), &received.completion) != 0) return;
                received.wait();
                result = le16v(header, 12);
                // The reported length is capped at the 8208 bytes of room, so the copy stays
                // inside the buffer whatever the library reports.
                const std::size_t n = std::min<std::size_t>(le16v(header, 10), header.size() - 14);
                request.insert(request.end(), header.begin() + 14,
                               header.begin() + 14 + static_cast<long>(n));
            }
            if (result != 0 || !h1Running_) break;
            auto reply = h1Reply(request);
            // No answer is due, but the connection stays open for the next request.
            if (reply.empty()) continue;
            auto header = transfer(id, reply.size());
            std::copy(reply.begin(), reply.end(), header.begin() + 14);
            H1Wait sent;
            if (h1_->send(header.data(), &sent.completion) != 0) return;
            sent.wait();
            if (le16v(header, 12) != 0) break;
        }
        h1_->disconnect(id);
    }
}

// The answer to one request, or nothing (a request that the CP does not answer).
std::vector<std::uint8_t> S5PlcSim::h1Reply(std::span<const std::uint8_t> request) {
    // A message without a full header is dropped unrecorded. One of full length that does not
    // parse is recorded and left unanswered, where the TCP side would close the connection.
    if (request.size() < kS5HeaderSize) return {};
    auto h = ParseS5Request(request.first(kS5HeaderSize));
    ReceivedTelegram t;
    std::copy_n(request.begin(), kS5HeaderSize, t.header.begin());
    t.data.assign(request.begin() + kS5HeaderSize, request.end());
    {
        std::lock_guard lock(mutex_);
        received_.push_back(t);
    }
    cv_.notify_all();
    if (!h) return {};
    const std::uint8_t err = errorNumber_.load();
    if (int d = replyDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
    if (h->opcode == OpFetch) {
        S5HeaderBytes ack = BuildS5Ack({OpFetchAck, 0, 0, 0, 0, err});
        std::vector<std::uint8_t> out(ack.begin(), ack.end());
        if (err == 0) {
            auto d = read(h->area, h->db, blockOffset(h->area, h->start), AreaBytes(h->area, h->length));
            out.insert(out.end(), d.begin(), d.end());
        }
        return out;
    }
    if (h->opcode == OpWrite) {
        // The data here is whatever followed the header in the message, not a count taken from the
        // header as in serve(), so both must agree before anything is stored.
        if (err == 0 && t.data.size() == AreaBytes(h->area, h->length)) {
            setBytes(h->area, h->db, blockOffset(h->area, h->start), t.data);
            if (writeObserver_) writeObserver_(h->area, h->db, blockOffset(h->area, h->start), t.data);
        }
        S5HeaderBytes ack = BuildS5Ack({OpWriteAck, 0, 0, 0, 0, err});
        return {ack.begin(), ack.end()};
    }
    return {};
}

} // namespace sim
