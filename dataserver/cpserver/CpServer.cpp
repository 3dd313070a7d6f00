#include "dataserver/cpserver/CpServer.h"

#include "platform/bytes/bytes.h"
#include "platform/ini/ini.h"
#include "platform/net/wsaerror.h"
#include "platform/process/cmdline.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace cponline {

namespace {
constexpr std::size_t kChunkLimit = 1024;     // replies with data go out in pieces of at most this much
constexpr std::size_t kSelectionBytes = 1024; // 512 pairs of block byte and slot byte
constexpr std::uint32_t kDropLimit = 65536;   // announced data beyond this is not read, the client is closed
constexpr int kBlocks = 16, kSlots = 224;
constexpr std::size_t kKindListMax = 256;
// What a client's socket takes of its answers before a send waits: room for the largest answer (the image,
// 64 KB) whenever the socket takes more at all, also while the answers before it were not read. A
// client is served only while its socket takes more, so one that does not read never holds the server.
constexpr int kClientSendBuffer = 256 * 1024;
constexpr int kKindTypes[5] = {EntryH1Transport, EntryH1Datagram, EntryTcp, EntryUdp, EntryIpc};

// Whether a trace list of this function lists a connection of this type: 4 H1, 5 TCP and UDP, 7 IPC.
bool TraceListsType(std::uint8_t function, int type) {
    return (function == 4 && (type == EntryH1Transport || type == EntryH1Datagram)) ||
           (function == 5 && (type == EntryTcp || type == EntryUdp)) || (function == 7 && type == EntryIpc);
}

int kindIndex(int type) {
    for (int i = 0; i < 5; ++i)
        if (kKindTypes[i] == type) return i;
    return -1;
}

// The bytes of request data that serving a request with this header reads, as far as a client can have
// them ready before it is served: none for the requests that take no data, at most kDropLimit for those
// whose data are read or dropped. A download into the stopped server is the exception: its data go
// straight into the stored image as they come (marked invalid until the last byte), bounded by the
// request's deadline. This only decides when a request counts as complete: serving reads what it needs
// whatever this says, and what it leaves stays for the next request.
std::uint32_t RequestDataBytes(const CpRequestHeader& h, bool stopped) {
    switch (h.group) {
    case GroupModule:
        return (h.function & 0x7F) == 2 && !stopped && h.length <= kImageAreaSize ? h.length : 0;
    case GroupTest:
        if ((h.subFunction & 0x7F) == 1 && h.function == 2) return 0; // release
        return std::min<std::uint32_t>(h.length, kDropLimit);
    default:
        return 0;
    }
}

// Reads and writes on a client socket. A request's bytes come first from what was read ahead of it, then
// from the socket until the request's deadline, which runs from its first byte, so that a client that
// sends slowly cannot hold the server however it spaces its bytes. The server's stop wakes every wait.
class SocketChannel : public CpServer::Channel {
public:
    SocketChannel(platform::net::TcpSocket& s, std::span<const std::uint8_t> ahead,
                  const platform::net::Deadline& request, platform::net::Waker& stop, const bool& stopping,
                  std::mutex& m, const platform::clock::Clock& clock, int silenceMs)
        : s_(s), ahead_(ahead), request_(request), stop_(stop), stopping_(stopping), m_(m), clock_(clock),
          silenceMs_(silenceMs) {}
    int Receive(std::span<std::uint8_t> out) override {
        std::size_t done = std::min(out.size(), ahead_.size() - used_);
        std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(used_), done, out.begin());
        used_ += done;
        while (done < out.size()) {
            if (stopped()) return platform::net::WSAEINTR;
            if (request_.passed()) return platform::net::WSAETIMEDOUT;
            std::size_t got = 0;
            int e = s_.recvSome(out.subspan(done), got, request_, &stop_);
            if (e == platform::net::Woken) continue;
            if (e) return e;
            done += got;
        }
        return 0;
    }
    int Send(std::span<const std::uint8_t> data) override {
        std::size_t done = 0;
        for (;;) {
            std::size_t before = done;
            // A client that takes nothing of its reply for this long is given up.
            int e = s_.sendAll(data, done, platform::net::Deadline(clock_, silenceMs_), &stop_);
            if (e == platform::net::Woken) {
                if (stopped()) return platform::net::WSAEINTR;
                continue;
            }
            if (e != platform::net::WSAETIMEDOUT || done == before) return e;
        }
    }
    // How many of the bytes read ahead the request took.
    std::size_t Used() const { return used_; }

private:
    bool stopped() {
        std::lock_guard lock(m_);
        return stopping_;
    }
    platform::net::TcpSocket& s_;
    std::span<const std::uint8_t> ahead_;
    std::size_t used_ = 0;
    const platform::net::Deadline& request_;
    platform::net::Waker& stop_;
    const bool& stopping_;
    std::mutex& m_;
    const platform::clock::Clock& clock_;
    int silenceMs_;
};
// A positive number of milliseconds (at most an hour) from the environment into `ms` (unset or empty leaves
// it); false, naming the value in `error`, when it cannot be read.
bool MsFromEnvironment(const char* name, int& ms, std::string& error) {
    const char* text = std::getenv(name);
    if (!text || !*text) return true;
    if (auto v = platform::cmdline::ReadNumber(text, 1, 3600000)) {
        ms = static_cast<int>(*v);
        return true;
    }
    error = std::string(name) + " \"" + text + "\" cannot be read (milliseconds from 1 to 3600000)";
    return false;
}
} // namespace

// A client held by the server, with what it has sent of its next request.
struct CpServer::Client {
    platform::net::TcpSocket socket;
    std::string name;
    std::uint32_t ip = 0;
    std::uint64_t age = 0;         // the order of its accept
    std::vector<std::uint8_t> in;  // bytes received and not yet served: the next request's beginning
    platform::net::Deadline quiet; // while no request has begun: the client is closed when it passes
    platform::net::Deadline due;   // once a request has begun: it must be complete by then
    std::uint64_t complete = 0;    // 0 while the request is incomplete, else the order it became complete
    bool served = false;           // a request of it was served
    bool closed = false;
    // Its socket took no more of its answers when its turn came: its request waits until it does, and
    // the client is closed when `stall` passes first.
    bool answersWaiting = false;
    platform::net::Deadline stall; // unbounded until its turn first found its answers waiting

    // The bytes its request has in all: the header and the data serving reads.
    std::size_t Wanted(bool stopped) const {
        if (in.size() < kCpHeaderSize) return kCpHeaderSize;
        return kCpHeaderSize +
               RequestDataBytes(*CpRequestHeader::decode({in.data(), kCpHeaderSize}), stopped);
    }
};

bool ApplyCpServerSettings(CpServerOptions& options, const std::optional<std::string>& address,
                           const std::optional<std::string>& allow, std::string& error) {
    if (!address || !allow) {
        error = std::string(!address ? "CpServerAddress" : "CpServerAllow") +
                " is no text value (written with another type)";
        return false;
    }
    std::string at = address->empty() ? "0.0.0.0" : *address;
    auto ip = platform::net::parseIpv4(at);
    if (!ip) {
        error = "CpServerAddress " + platform::ini::QuotedText(*address) + " is no IPv4 address";
        return false;
    }
    auto list = platform::net::parseAddressList(*allow);
    if (!list) {
        error = "CpServerAllow " + platform::ini::QuotedText(*allow) +
                " is no list of addresses and a.b.c.d/n ranges";
        return false;
    }
    int idleMs = options.idleTimeoutMs, requestMs = options.requestTimeoutMs;
    if (!MsFromEnvironment("CPSERVER_IDLE_MS", idleMs, error) ||
        !MsFromEnvironment("CPSERVER_REQUEST_MS", requestMs, error))
        return false;
    options.listenAddress = *ip;
    options.allow = std::move(*list);
    options.idleTimeoutMs = idleMs;
    options.requestTimeoutMs = requestMs;
    return true;
}

CpServer::CpServer(CpServerHost& host, CpServerOptions options) : host_(host), options_(options) {}

CpServer::~CpServer() {
    Stop();
}

int CpServer::Start() {
    imageValid_ = host_.CheckImage() || options_.runningFromStart;
    state_ = imageValid_ ? StateRunning : StateNoImage;
    {
        std::lock_guard lock(stepMutex_);
        stopping_ = false;
    }
    stopWaker_.consume(); // a wake-up left by the last stop
    stepWaker_.consume();
    // Clients that come while another is served wait in the backlog for their turn.
    if (int e = listener_.listen({options_.listenAddress, options_.port}, 8)) return e;
    thread_ = std::thread([this] { ServerThread(); });
    return 0;
}

void CpServer::Stop() {
    {
        std::lock_guard lock(stepMutex_);
        stopping_ = true;
        stepChanged_.notify_all();
    }
    stopWaker_.wake();
    stepWaker_.wake();
    if (thread_.joinable()) thread_.join();
    listener_.close();
}

std::uint16_t CpServer::Port() const {
    return listener_.port();
}

void CpServer::ServerThread() {
    for (;;) {
        {
            std::lock_guard lock(stepMutex_);
            if (stopping_) break;
        }
        // Requests are served one at a time, in the order they became complete, each once its client's
        // socket takes more of its answers.
        Client* next = nullptr;
        for (auto& c : clients_)
            if (c->complete && !c->answersWaiting && (!next || c->complete < next->complete)) next = c.get();
        if (next && !TakesAnswers(*next)) continue;
        if (next) {
            ServeNext(*next);
        } else {
            // Wait for new clients, for the bytes of the clients held, for room for the answers of those
            // whose answers wait, or for the first of their deadlines.
            std::vector<platform::net::WaitItem> items{{listener_.fd()}};
            int nearest = -1;
            for (auto& c : clients_) {
                int left;
                if (c->answersWaiting) {
                    items.push_back({c->socket.fd(), platform::net::kWritable});
                    left = c->stall.remainingMs();
                } else {
                    items.push_back({c->socket.fd()});
                    left = (c->in.empty() ? c->quiet : c->due).remainingMs();
                }
                if (left >= 0 && (nearest < 0 || left < nearest)) nearest = left;
            }
            int w = platform::net::waitForAny(items, platform::net::Deadline(*options_.clock, nearest),
                                              &stopWaker_);
            if (w == platform::net::Woken) continue;
            if (w == 0) {
                // What has come is read before any deadline is looked at.
                for (std::size_t i = 0; i < clients_.size(); ++i) {
                    if (!items[i + 1].ready) continue;
                    if (clients_[i]->answersWaiting)
                        clients_[i]->answersWaiting = false; // its turn again
                    else
                        ReadRequest(*clients_[i]);
                }
                if (items[0].ready) AcceptClients();
            }
            for (auto& c : clients_) {
                if (c->closed) continue;
                if (c->answersWaiting && c->stall.passed())
                    CloseClient(*c, "answers not taken within " + std::to_string(options_.requestTimeoutMs) +
                                        " ms");
                if (c->complete) continue;
                if (c->in.empty() && c->quiet.passed())
                    CloseClient(*c, "no request for " + std::to_string(options_.idleTimeoutMs) + " ms");
                else if (!c->in.empty() && c->due.passed())
                    CloseClient(*c, "request not complete within " +
                                        std::to_string(options_.requestTimeoutMs) + " ms");
            }
        }
        std::erase_if(clients_, [](const std::unique_ptr<Client>& c) { return c->closed; });
    }
    for (auto& c : clients_)
        CloseClient(*c, "");
    clients_.clear();
}

void CpServer::AcceptClients() {
    // A bounded number at a time, so that a flood of connections never holds up the requests.
    for (std::size_t n = 0; n < options_.maxClients; ++n) {
        auto client = listener_.accept(platform::net::Deadline(*options_.clock, 0));
        if (!client) return;
        auto peer = client->peerEndpoint();
        std::string name = peer ? platform::net::formatIpv4(peer->ip) + ":" + std::to_string(peer->port)
                                : std::string("unknown address");
        if (!peer || (!options_.allow.empty() && !platform::net::listAdmits(options_.allow, peer->ip))) {
            Log("CP client " + name + " refused: not in CpServerAllow");
            client->close();
            continue;
        }
        if (!MakeRoom(peer->ip)) {
            Log("CP client " + name + " refused: " + std::to_string(clients_.size()) +
                " clients wait with complete requests");
            client->close();
            continue;
        }
        Log("CP client " + name + " accepted");
        client->setKeepAlive(true);
        client->setSendBuffer(kClientSendBuffer);
        auto c = std::make_unique<Client>();
        c->socket = std::move(*client);
        c->name = name;
        c->ip = peer->ip;
        c->age = ++accepted_;
        c->quiet = platform::net::Deadline(*options_.clock, options_.idleTimeoutMs);
        clients_.push_back(std::move(c));
        // What came with the connection is taken at once: a client that has begun its request is not
        // among those that make room for the next.
        ReadRequest(*clients_.back());
    }
}

bool CpServer::MakeRoom(std::uint32_t ip) {
    std::map<std::uint32_t, std::size_t> places; // clients held, by address
    std::size_t held = 0;
    for (auto& c : clients_) {
        if (c->closed) continue;
        ++held;
        ++places[c->ip];
    }
    const bool hostFull = places[ip] >= options_.maxClientsPerHost;
    if (!hostFull && held < options_.maxClients) return true;
    // One of the newcomer's own address gives way when that address holds all its places, else one of
    // the address that holds the most: busy clients keep no other address out, however fast they ask.
    std::size_t most = 0;
    for (auto& [host, n] : places)
        most = std::max(most, n);
    auto mayGiveWay = [&](const Client& c) { return hostFull ? c.ip == ip : places[c.ip] == most; };
    // The one with the least claim: first a client that never sent anything (the oldest), then one in
    // the middle of a request (the one that began first), then one between requests (the longest quiet),
    // last one whose request waits to be served (the oldest).
    auto rank = [](const Client& c) { return c.complete ? 3 : c.in.empty() ? (c.served ? 2 : 0) : 1; };
    auto left = [](const Client& c) { return (c.in.empty() ? c.quiet : c.due).remainingMs(); };
    auto byAge = [&](const Client& c) { return rank(c) == 0 || rank(c) == 3; };
    Client* victim = nullptr;
    for (auto& c : clients_) {
        if (c->closed || !mayGiveWay(*c)) continue;
        if (!victim || rank(*c) < rank(*victim) ||
            (rank(*c) == rank(*victim) && (byAge(*c) ? c->age < victim->age : left(*c) < left(*victim))))
            victim = c.get();
    }
    if (!victim) return false;
    CloseClient(*victim, "room made for a new client");
    return true;
}

void CpServer::ReadRequest(Client& c) {
    if (c.closed || c.complete) return;
    const std::size_t wanted = c.Wanted(state_ == StateStopped);
    const std::size_t had = c.in.size();
    if (had >= wanted) { // the state changed since: what it has is enough
        c.complete = ++completed_;
        return;
    }
    c.in.resize(wanted);
    std::size_t got = 0;
    int e = c.socket.recvSome(std::span<std::uint8_t>(c.in).subspan(had), got,
                              platform::net::Deadline(*options_.clock, 0));
    c.in.resize(had + got);
    if (e == platform::net::WSAETIMEDOUT) return; // nothing after all
    if (e) {
        CloseClient(c, ""); // gone, or the connection failed
        return;
    }
    // The request's deadline runs from its first byte.
    if (had == 0) c.due = platform::net::Deadline(*options_.clock, options_.requestTimeoutMs);
    // The header tells how much data follows: read on while the client has more.
    if (c.in.size() == kCpHeaderSize && c.Wanted(state_ == StateStopped) > kCpHeaderSize)
        return ReadRequest(c);
    if (c.in.size() >= c.Wanted(state_ == StateStopped)) c.complete = ++completed_;
}

bool CpServer::TakesAnswers(Client& c) {
    if (platform::net::waitFor(c.socket.fd(), platform::net::kWritable,
                               platform::net::Deadline(*options_.clock, 0)) == 0)
        return true;
    c.answersWaiting = true;
    if (!c.stall.bounded()) c.stall = platform::net::Deadline(*options_.clock, options_.requestTimeoutMs);
    return false;
}

void CpServer::ServeNext(Client& c) {
    c.stall = {};
    if (!c.served) ListConnectionsByKind(); // the kind lists as the client finds them
    c.served = true;
    if (c.in[0] == GroupTest) testClient_ = c.age;
    SocketChannel channel(c.socket, c.in, c.due, stopWaker_, stopping_, stepMutex_, *options_.clock,
                          options_.requestTimeoutMs);
    serving_ = &c;
    int e = ServeRequest(channel);
    serving_ = nullptr;
    if (e == platform::net::WSAETIMEDOUT) {
        CloseClient(c, "request not complete within " + std::to_string(options_.requestTimeoutMs) + " ms");
        return;
    }
    if (e != 0) {
        CloseClient(c, "");
        return;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(channel.Used()));
    c.complete = 0;
    c.quiet = platform::net::Deadline(*options_.clock, options_.idleTimeoutMs);
    // Bytes that came with this request begin the next one.
    if (!c.in.empty()) {
        c.due = platform::net::Deadline(*options_.clock, options_.requestTimeoutMs);
        if (c.in.size() >= c.Wanted(state_ == StateStopped)) c.complete = ++completed_;
    }
}

void CpServer::CloseClient(Client& c, const std::string& why) {
    if (c.closed) return;
    if (!why.empty()) Log("CP client " + c.name + " closed: " + why);
    // A test client that goes away in the middle of a test must not leave a worker stopped.
    if (c.age == testClient_) Release();
    c.socket.shutdown();
    c.socket.close();
    c.closed = true;
}

void CpServer::ListConnectionsByKind() {
    for (auto& l : kindLists_)
        l.clear();
    for (int block = 0; block < kBlocks; ++block) {
        for (int slot = 0; slot < kSlots; ++slot) {
            int k =
                kindIndex(host_.EntryType(static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(slot)));
            if (k >= 0 && kindLists_[k].size() < kKindListMax)
                kindLists_[k].emplace_back(static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(slot));
        }
    }
}

int CpServer::Reply(Channel& c, CpRequestHeader h, std::int16_t result, std::uint32_t length) {
    h.state = state_;
    h.result = result;
    h.length = length;
    auto bytes = h.encode();
    return c.Send(bytes);
}

int CpServer::RefuseData(Channel& c, CpRequestHeader& h) {
    if (h.length > kDropLimit) return -1; // too much to read and drop: the connection ends
    if (int e = Drop(c, h.length)) return e;
    return Reply(c, h, ResultBadLength, 0);
}

void CpServer::SelectFirstEntry() {
    if (selection_.empty()) return;
    std::lock_guard lock(stepMutex_);
    selectionBlock_ = selection_[0].first;
    selectionSlot_ = selection_[0].second;
}

int CpServer::Drop(Channel& c, std::uint32_t length) {
    std::uint8_t scratch[1024];
    while (length) {
        auto n = std::min<std::uint32_t>(length, sizeof scratch);
        if (int e = c.Receive({scratch, n})) return e;
        length -= n;
    }
    return 0;
}

int CpServer::ServeRequest(Channel& c) {
    std::uint8_t head[kCpHeaderSize];
    if (int e = c.Receive(head)) return e;
    auto h = *CpRequestHeader::decode(head);
    switch (h.group) {
    case GroupSystem:
        return SystemGroup(c, h);
    case GroupModule:
        return ModuleGroup(c, h);
    case GroupTest:
        return TestGroup(c, h);
    default:
        return -1; // another group ends the client connection without a reply
    }
}

int CpServer::SystemGroup(Channel& c, CpRequestHeader& h) {
    if (h.function == 2) {
        state_ = StateStopped; // the connection workers keep running
    } else if (h.function == 3) {
        if (state_ != StateRunning && newImage_) {
            newImage_ = false;
            host_.RebuildConnections();
            imageValid_ = host_.CheckImage();
            ListConnectionsByKind();
        }
        state_ = imageValid_ ? StateRunning : StateNoImage;
    }
    return Reply(c, h, ResultDone, 0);
}

int CpServer::ReceiveImage(Channel& c, std::span<std::uint8_t> target) {
    // The stored image is a mapped file: it is marked invalid before the first byte lands, and its
    // validity word is put in place only after the last one, so that a download cut short by a kill is
    // never taken for a valid image at the next start.
    host_.InvalidateImage();
    constexpr std::size_t word = kValidityWordOffset, wordEnd = word + 4;
    std::array<std::uint8_t, 4> validity{};
    const std::size_t inWord = target.size() > word ? std::min(target.size(), wordEnd) - word : 0;
    if (int e = c.Receive(target.first(std::min(target.size(), word)))) return e;
    if (inWord) {
        if (int e = c.Receive(std::span<std::uint8_t>(validity.data(), inWord))) return e;
    }
    if (target.size() > wordEnd) {
        if (int e = c.Receive(target.subspan(wordEnd))) return e;
    }
    std::copy_n(validity.begin(), inWord, target.begin() + word);
    return 0;
}

int CpServer::ModuleGroup(Channel& c, CpRequestHeader& h) {
    auto image = host_.ImageArea();
    switch (h.function & 0x7F) {
    case 1: { // upload
        if (!imageValid_) return Reply(c, h, ResultNoImage, 0);
        std::uint32_t used = std::min<std::uint32_t>(*platform::bytes::le16At(image, 197),
                                                     static_cast<std::uint32_t>(image.size()));
        if (int e = Reply(c, h, ResultDone, used)) return e;
        for (std::uint32_t off = 0; off < used; off += kChunkLimit) {
            auto n = std::min<std::uint32_t>(kChunkLimit, used - off);
            if (int e = c.Send(image.subspan(off, n))) return e;
        }
        return 0;
    }
    case 2: { // download
        if (h.length == 0) return Reply(c, h, ResultBadLength, 0);
        if (h.length > image.size()) {
            // More than the image area holds: refused; the bytes are not read, so the connection ends.
            if (h.length > kDropLimit) {
                Reply(c, h, ResultBadLength, 0);
                return -1;
            }
            if (int e = Drop(c, h.length)) return e;
            return Reply(c, h, ResultBadLength, 0);
        }
        if (state_ != StateStopped) {
            if (int e = Drop(c, h.length)) return e;
            return Reply(c, h, ResultNotAllowed, h.length);
        }
        newImage_ = true;
        imageValid_ = false; // the next start request checks the new bytes
        if (int e = ReceiveImage(c, image.first(h.length))) {
            host_.InvalidateImage(); // a half-received image is never uploaded or used
            return e;
        }
        return Reply(c, h, ResultDone, h.length);
    }
    case 3: // delete
        if (state_ != StateStopped) return Reply(c, h, ResultNotAllowed, 0);
        imageValid_ = false;
        host_.InvalidateImage();
        newImage_ = true;
        return Reply(c, h, ResultDone, 0);
    case 4:
        return Reply(c, h, ResultDone, 0);
    default:
        return Reply(c, h, ResultNotServed, 0);
    }
}

int CpServer::SendRecords(Channel& c, bool trace, std::size_t recordSize, std::uint8_t function,
                          bool& firstOfLastChunkHasEvents) {
    std::size_t fill = 0;
    firstOfLastChunkHasEvents = false;
    for (auto [block, slot] : selection_) {
        int type = host_.EntryType(block, slot);
        if (trace) {
            if (!TraceListsType(function, type)) continue;
        }
        if (fill + recordSize > kChunkLimit) {
            if (int e = c.Send({buffer_.data(), fill})) return e;
            fill = 0;
        }
        std::span<std::uint8_t> rec(buffer_.data() + fill, recordSize);
        std::fill(rec.begin(), rec.end(), 0);
        bool ok = trace ? host_.TraceRecord(block, slot, rec)
                        : host_.StatusRecord(
                              block, slot,
                              std::span<std::uint8_t, kStatusRecordSize>(rec.data(), kStatusRecordSize));
        if (!ok) std::fill(rec.begin(), rec.end(), 0); // a free slot: zeros in its place
        if (fill == 0 && !trace) firstOfLastChunkHasEvents = ok && *platform::bytes::le16At(rec, 0) > 0;
        fill += recordSize;
    }
    if (fill) return c.Send({buffer_.data(), fill});
    return 0;
}

int CpServer::TestGroup(Channel& c, CpRequestHeader& h) {
    std::uint8_t sub = h.subFunction & 0x7F;
    bool lastWasTrace =
        lastListSub_ == 6 && (lastListFunction_ == 4 || lastListFunction_ == 5 || lastListFunction_ == 7);
    if (sub == 1 && h.function == 1) { // step
        bool allowed = lastListSub_ == 6 && lastListFunction_ >= 2 && lastListFunction_ <= 7;
        if (!allowed) {
            if (int e = Drop(c, std::min<std::uint32_t>(h.length, kDropLimit))) return e;
            SignalStep();
            return Reply(c, h, ResultNotServed, 0);
        }
        if (h.length) {
            if (h.length > kDropLimit) return -1;
            if (int e = Drop(c, h.length)) return e;
            if (lastWasTrace) SignalStep();
            return Reply(c, h, ResultBadLength, 0);
        }
        if (int e =
                Reply(c, h, ResultDone, static_cast<std::uint32_t>(selection_.size() * kStatusRecordSize)))
            return e;
        bool events = false;
        if (int e = SendRecords(c, false, kStatusRecordSize, 0, events)) return e;
        if (lastWasTrace && !selection_.empty() && events) SignalStep();
        return 0;
    }
    if (sub == 1 && h.function == 2) { // release
        Release();
        return Reply(c, h, ResultDone, 0);
    }
    if (sub == 2 && h.function == 1) { // identify
        if (h.length) return RefuseData(c, h);
        std::array<std::uint8_t, 65> id{};
        std::fill(id.begin(), id.begin() + 32, ' ');
        if (imageValid_) {
            auto image = host_.ImageArea();
            for (int i = 0; i < 19 && image[41 + i] != 0; ++i)
                id[i] = image[41 + i];
        }
        std::memcpy(id.data() + 32, options_.versionText,
                    std::min<std::size_t>(16, std::strlen(options_.versionText)));
        if (int e = Reply(c, h, ResultDone, static_cast<std::uint32_t>(id.size()))) return e;
        return c.Send(id);
    }
    if (sub == 5 && h.function >= 1 && h.function <= 5) { // kind list
        if (h.length) return RefuseData(c, h);
        auto& list = kindLists_[h.function - 1];
        std::vector<std::uint8_t> pairs;
        for (auto [b, s] : list) {
            pairs.push_back(b);
            pairs.push_back(s);
        }
        if (int e = Reply(c, h, ResultDone, static_cast<std::uint32_t>(pairs.size()))) return e;
        for (std::size_t off = 0; off < pairs.size(); off += kChunkLimit)
            if (int e = c.Send({pairs.data() + off, std::min(kChunkLimit, pairs.size() - off)})) return e;
        return 0;
    }
    if (sub == 6 && h.function >= 2 && h.function <= 7) { // status or trace list
        bool trace = h.function == 4 || h.function == 5 || h.function == 7;
        lastListSub_ = 6;
        lastListFunction_ = h.function;
        if (h.length == 0 || h.length > kSelectionBytes) {
            if (h.length > kDropLimit) return -1;
            if (int e = Drop(c, h.length)) return e;
            if (int e = Reply(c, h, ResultBadLength, 0)) return e;
            if (trace && h.length == 0) {
                WaitForStep(options_.traceStepWaitMs);
                SelectFirstEntry();
            }
            return 0;
        }
        std::vector<std::uint8_t> data(h.length);
        if (int e = c.Receive(data)) return e;
        selection_.clear();
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            selection_.emplace_back(data[i], data[i + 1]);
        if (!trace) {
            if (int e = Reply(c, h, ResultDone,
                              static_cast<std::uint32_t>(selection_.size() * kStatusRecordSize)))
                return e;
            bool events = false;
            return SendRecords(c, false, kStatusRecordSize, 0, events);
        }
        std::size_t size = h.function == 4 ? kH1TraceRecordSize : kIpTraceRecordSize;
        std::uint32_t announced = 0;
        for (auto [b, s] : selection_) {
            int type = host_.EntryType(b, s);
            if (TraceListsType(h.function, type)) announced += static_cast<std::uint32_t>(size);
        }
        if (int e = Reply(c, h, ResultDone, announced)) return e;
        WaitForStep(options_.traceStepWaitMs);
        SelectFirstEntry();
        bool events = false;
        return SendRecords(c, true, size, h.function, events);
    }
    if (h.length) {
        if (h.length > kDropLimit) return -1;
        if (int e = Drop(c, h.length)) return e;
    }
    return Reply(c, h, ResultNotServed, 0);
}

bool CpServer::WaitForStep(int timeoutMs) {
    const platform::net::Deadline deadline(*options_.clock, timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(stepMutex_);
            if (stepSignalled_ || stopping_) {
                stepSignalled_ = false; // auto-reset
                return true;
            }
        }
        // The wait holds every client up, so it ends as soon as another one needs the server: a request
        // of its own complete, bytes of a client, or a new client.
        std::vector<platform::net::WaitItem> items{{listener_.fd()}};
        for (auto& c : clients_) {
            if (c.get() == serving_ || c->closed) continue;
            if (c->complete && !c->answersWaiting) return false;
            items.push_back(
                {c->socket.fd(), c->answersWaiting ? platform::net::kWritable : platform::net::kReadable});
        }
        int w = platform::net::waitForAny(items, deadline, &stepWaker_);
        if (w != platform::net::Woken) return false;
    }
}

void CpServer::SignalStep() {
    std::lock_guard lock(stepMutex_);
    stepSignalled_ = true;
    stepChanged_.notify_all();
    stepWaker_.wake();
}

void CpServer::Release() {
    std::lock_guard lock(stepMutex_);
    selectionBlock_ = 0;
    selectionSlot_ = 0;
    stepSignalled_ = true;
    stepChanged_.notify_all();
    stepWaker_.wake();
}

void CpServer::WaitTestStep(std::uint8_t block, std::uint8_t slot) {
    std::unique_lock lock(stepMutex_);
    if (stopping_ || (selectionBlock_ == 0 && selectionSlot_ == 0) || selectionBlock_ != block ||
        selectionSlot_ != slot)
        return;
    // Bounded, so a test client that vanishes cannot leave the connection stopped for good.
    stepChanged_.wait_for(lock, std::chrono::seconds(10), [&] {
        return stepSignalled_ || stopping_ || selectionBlock_ != block || selectionSlot_ != slot;
    });
    if (stepSignalled_) stepSignalled_ = false;
}

} // namespace cponline
