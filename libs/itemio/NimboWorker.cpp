// The worker of one connection: active polling (145), active IPK (161) and the passive server (146, 162)
// on the data server's worker loop (connect or accept, back off, run the kind's loop, close, again).
#include "dataserver/RingLog.h"
#include "libs/itemio/NimboLibrary.h"
#include "platform/bytes/bytes.h"
#include "platform/net/wsaerror.h"
#include "protocol/kg/KGFormat.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace nimbo {

namespace net = platform::net;
using namespace dataserver;

namespace {

constexpr int ChStopResult = -2; // the stop event, or a malformed request: the worker ends
constexpr int kFetchTimeoutMs = 10000;
constexpr int kServerDataTimeoutMs = 10000;
// A passive connection's peer that sends no request for this long gives way to a peer that waits.
constexpr int kIdlePeerMs = 30000;
// Peers taken from the listener while another is served; their idle time runs from their accept.
constexpr std::size_t kWaitingPeersMax = 8;

int eventResult(unsigned e) {
    switch (e) {
    case ConnEvents::Stop:
        return ChStopResult;
    case ConnEvents::WriteRequest:
        return 2;
    case ConnEvents::NewBlock:
        return 3;
    default:
        return 0;
    }
}

std::uint16_t socketValue(const net::TcpSocket& s) {
    return static_cast<std::uint16_t>(s.isOpen() ? s.fd() : 0);
}

bool sameKey(const DataBlock& b, std::uint8_t area, std::uint8_t db, std::uint16_t start,
             std::uint16_t length) {
    return b.area == area && b.db == db && b.start == start && b.length == length;
}

} // namespace

// Results of the loops besides 0 and the socket errors.
constexpr int kTimeout = 258;
constexpr int kPeerClosed = 10101;
constexpr int kProtocol = 10041;
constexpr int kSilent = 10060;   // a peer's request was not complete in time
constexpr int kReplaced = 10053; // an idle peer gave way to one that waits

class NimboChannel : public ConnBase {
public:
    NimboChannel(Library& lib, ConnContext& ctx, ConnRecord& rec)
        : ConnBase(ctx, rec), lib_(lib), ext_(Ext(rec)), telegram_(kS5HeaderSize + kTelegramDataBytes, 0) {
        SetConnState(rec_.trace, StateCreated, 0);
    }

    ~NimboChannel() override {
        Close(StateClosed);
        {
            // The items keep their blocks (shared); their buffers go, so reads say there is none. That is
            // so before the listener closes: a caller who finds nobody listening reads no stale value.
            std::lock_guard lock(rec_.lock);
            for (Item* item : ext_.items) {
                item->readBuffer.clear();
                item->readBuffer.shrink_to_fit();
                item->writeBuffer.clear();
                item->writeBuffer.shrink_to_fit();
            }
            ext_.blocks.clear();
        }
        listener_.close();
        SetConnState(rec_.trace, StateWorkerEnded, 0);
        lib_.DropRegistrations(rec_);
    }

    int Open() override {
        if (ext_.mode == 'P') {
            if (listener_.isOpen()) return 0;
            if (listener_.listen(ext_.address, 1) != 0) return ChStopResult;
            return 0;
        }
        return socket_.open() != 0 ? ChStopResult : 0;
    }

    // A passive connection dials nobody: the next peer is taken at once.
    std::uint32_t PauseAfterPollError() const override {
        return ext_.mode == 'P' ? 0 : ConnBase::PauseAfterPollError();
    }

    int Connect(int /*timeoutMs*/) override {
        SetConnState(rec_.trace, StateConnecting, socketValue(socket_));
        if (ext_.mode == 'P') {
            for (;;) {
                if (rec_.events.take(ConnEvents::Stop)) return ChStopResult;
                if (TakeWaitingPeer()) break;
                auto client = listener_.accept(net::Deadline::never(), &rec_.events.waker());
                if (!client) continue; // woken (the stop is taken above) or an accept error: again
                socket_ = std::move(*client);
                idleLimit_ = DeadlineIn(kIdlePeerMs);
                break;
            }
        } else {
            for (;;) {
                if (rec_.events.take(ConnEvents::Stop)) return ChStopResult;
                int r = socket_.connect(ext_.address, net::Deadline::never(), &rec_.events.waker());
                if (r == net::Woken) continue;
                if (r != 0) return r;
                break;
            }
        }
        socket_.setKeepAlive(true);
        SetConnState(rec_.trace, StateConnected, socketValue(socket_));
        {
            // The PLC may have changed while the peer was away: the blocks are read before a bit is written.
            std::lock_guard lock(rec_.lock);
            for (auto& block : ext_.blocks)
                block->fresh = false;
            unacked_.clear();
        }
        ext_.connected = true;
        return 0;
    }

    void Close(std::uint16_t stateCode) override {
        if (ext_.connected.exchange(false)) RequeueUnfinishedWrites();
        SetConnState(rec_.trace, stateCode, socketValue(socket_));
        if (socket_.isOpen()) {
            socket_.shutdown();
            socket_.close();
        }
    }

    int Poll() override {
        switch (rec_.kind) {
        case KindFetch:
            return PollingLoop();
        case KindIpkFetch:
            return IpkLoop();
        case KindWrite:
        case KindIpkWrite:
            return ServerLoop();
        default:
            return -1;
        }
    }

private:
    net::Deadline DeadlineIn(int ms) const { return net::Deadline(*ctx_.clock, ms); }

    int WaitResult(int r, const net::Deadline& deadline) const {
        if (r == net::WSAETIMEDOUT && deadline.passed()) return kTimeout;
        if (r == net::WSAEDISCON) return kPeerClosed;
        return r;
    }

    // Receives exactly n bytes; the stop event always ends the wait, the write and new-block events only
    // when `mask` has them and nothing of a telegram has arrived yet.
    int Receive(std::uint8_t* buf, std::size_t n, int timeoutMs, unsigned mask = ConnEvents::Stop) {
        auto deadline = DeadlineIn(timeoutMs);
        std::size_t got = 0;
        for (;;) {
            if (unsigned e = rec_.events.take(got == 0 ? mask : unsigned{ConnEvents::Stop}))
                return eventResult(e);
            int r = socket_.recvExact({buf, n}, got, deadline, &rec_.events.waker());
            if (r != net::Woken) return WaitResult(r, deadline);
        }
    }

    // Takes the peers that wait in the listener's queue (as many as there is room for), each with its
    // idle limit from now; false when the listener had none to give.
    bool AcceptWaitingPeers() {
        bool any = false;
        while (waiting_.size() < kWaitingPeersMax) {
            auto client = listener_.accept(DeadlineIn(0));
            if (!client) break;
            waiting_.push_back({std::move(*client), DeadlineIn(kIdlePeerMs)});
            any = true;
        }
        return any;
    }

    void LogPeerClosed(bool silent) {
        if (!ctx_.log) return;
        ctx_.log->RingLogWrite(
            "peer of " + std::string(rec_.name) + " closed: " +
                (silent ? "request not complete within " + std::to_string(kServerDataTimeoutMs) + " ms"
                        : "no request for " + std::to_string(kIdlePeerMs) + " ms while another peer waits"),
            true);
    }

    // The first waiting peer becomes the one served. One that has asked nothing by its idle limit (its
    // time ran while it waited) is closed when another peer waits behind it, so that silent peers in the
    // queue do not add their idle times up ahead of one that asks.
    bool TakeWaitingPeer() {
        AcceptWaitingPeers();
        while (!waiting_.empty()) {
            WaitingPeer next = std::move(waiting_.front());
            waiting_.pop_front();
            bool bytes = false;
            if (next.socket.peek(bytes) != 0) continue; // gone while it waited
            if (!bytes && next.idleLimit.passed()) {
                net::WaitItem behind{listener_.fd()};
                if (!waiting_.empty() || net::waitForAny(std::span(&behind, 1), DeadlineIn(0)) == 0) {
                    LogPeerClosed(false);
                    continue;
                }
            }
            socket_ = std::move(next.socket);
            idleLimit_ = next.idleLimit;
            return true;
        }
        return false;
    }

    // Receives a peer's 16-byte request header. Until its first byte the wait ends after `idleMs` (the
    // IPK scan's turn: kTimeout), or with kReplaced once the peer's idle limit has passed and another
    // peer waits: the connection serves one peer at a time, and one that asks nothing for so long gives
    // way. Peers that come meanwhile are accepted into the waiting queue, so that their own idle time
    // runs from then. Once a request has begun it must be complete within kServerDataTimeoutMs of its
    // first byte (kSilent), so that a peer that sends slowly cannot hold the connection however it spaces
    // its bytes, and a half-sent header is never read as the start of the next request.
    int ReceiveRequest(std::uint8_t* buf, int idleMs) {
        const auto deadline = DeadlineIn(idleMs);
        bool watchListener = true; // until an accept fails while the listener looks ready
        for (;;) {
            if (rec_.events.take(ConnEvents::Stop)) return ChStopResult;
            const bool limitReached = idleLimit_.passed();
            if (limitReached && !waiting_.empty()) return kReplaced;
            const bool limitFirst = !limitReached && idleLimit_.remainingMs() < deadline.remainingMs();
            const bool room = watchListener && waiting_.size() < kWaitingPeersMax;
            net::WaitItem items[2] = {{socket_.fd()}, {listener_.fd()}};
            int r = net::waitForAny(std::span(items, room ? 2 : 1), limitFirst ? idleLimit_ : deadline,
                                    &rec_.events.waker());
            if (r == net::Woken) continue;
            if (r == net::WSAETIMEDOUT) {
                if (deadline.passed()) return kTimeout;
                continue;
            }
            if (r != 0) return r;
            if (items[0].ready) break;
            if (room && items[1].ready && !AcceptWaitingPeers()) watchListener = false;
        }
        const auto request = DeadlineIn(kServerDataTimeoutMs);
        std::size_t got = 0;
        for (;;) {
            if (rec_.events.take(ConnEvents::Stop)) return ChStopResult;
            int r = socket_.recvExact({buf, kS5HeaderSize}, got, request, &rec_.events.waker());
            if (r == net::Woken) continue;
            if (r == net::WSAETIMEDOUT && request.passed()) return kSilent;
            return WaitResult(r, request);
        }
    }

    int Send(const std::uint8_t* buf, std::size_t n) {
        auto deadline = DeadlineIn(kFetchTimeoutMs);
        std::size_t sent = 0;
        for (;;) {
            if (rec_.events.take(ConnEvents::Stop)) return ChStopResult;
            int r = socket_.sendAll({buf, n}, sent, deadline, &rec_.events.waker());
            if (r != net::Woken) return WaitResult(r, deadline);
        }
    }

    int Drop(std::size_t n, int timeoutMs) {
        while (n > 0) {
            std::size_t k = std::min<std::size_t>(n, kTelegramDataBytes);
            if (int r = Receive(telegram_.data() + kS5HeaderSize, k, timeoutMs)) return r;
            n -= k;
        }
        return 0;
    }

    // Every item of the connection takes its value from its block (the caller holds the lock).
    void TakeValues() {
        for (Item* item : ext_.items) {
            if (!item->block) continue;
            if (!TakeValue(*item, *item->block) && ctx_.log)
                ctx_.log->RingLogWrite("Invalid Read () access!", true);
        }
    }

    // A write was answered (the caller holds the lock): done unless a newer one waits.
    void WriteAnswered(Item& item, std::uint8_t error) {
        item.flags.fetch_and(~ItemWriteInFlight);
        item.writeTries = 0;
        if (item.flags.load() & ItemWritePending) return;
        item.writeState = error == 0 ? NimboWriteDone : NimboWriteRefused;
        item.writeStateStamp = LocalStamp();
    }

    // The connection ended: a write whose telegram did not complete on it (sent in part or not
    // acknowledged) waits for the next connection, and is given up after kWriteConnections of them. Its
    // block is read again before anything else, so the item then shows what the PLC holds.
    void RequeueUnfinishedWrites() {
        std::lock_guard lock(rec_.lock);
        unacked_.clear();
        for (Item* item : ext_.items) {
            if (!(item->flags.load() & ItemWriteInFlight)) continue;
            item->flags.fetch_and(~ItemWriteInFlight);
            if (item->block) item->block->fresh = false;
            if (item->flags.load() & ItemWritePending) continue; // a newer write replaces it
            if (++item->writeTries < kWriteConnections) {
                item->flags.fetch_or(ItemWritePending);
                continue;
            }
            item->writeState = NimboWriteGivenUp;
            item->writeStateStamp = LocalStamp();
            if (ctx_.log)
                ctx_.log->RingLogWrite("write of " + ItemText(*item) + " on " + std::string(rec_.name) +
                                           " given up: its telegram did not complete on " +
                                           std::to_string(kWriteConnections) + " connections",
                                       true);
        }
    }

    static std::string ItemText(const Item& item) {
        const char* t = reinterpret_cast<const char*>(item.definition.data() + NIMBO_ITEM_ADDRESS);
        return std::string(t, strnlen(t, NIMBO_NAME_MAX));
    }

    // Sends the pending writes (the caller holds the lock); with `awaitAck` each acknowledgement is
    // received (without a time-out) and kept as the block's status, else it is matched when it comes. A
    // write stays pending until its block has been read on this connection, unless it replaces whole
    // elements with the host's bytes alone; it counts as done only once acknowledged.
    int SendWrites(bool awaitAck) {
        for (Item* item : ext_.items) {
            if (!(item->flags.load() & ItemWritePending) || !item->block) continue;
            if (WriteTakesPlcBytes(*item) && !item->block->fresh) continue;
            item->flags.fetch_and(~ItemWritePending);
            std::vector<std::uint8_t> data = MergeWrite(*item, *item->block);
            if (data.empty()) continue;
            item->flags.fetch_or(ItemWriteInFlight);
            item->sentSeq = item->writeSeq;
            const auto& a = item->address;
            S5HeaderBytes hdr = BuildS5Request({OpWrite, a.area, a.db, a.start, a.length, 0});
            std::memcpy(telegram_.data(), hdr.data(), hdr.size());
            std::memcpy(telegram_.data() + kS5HeaderSize, data.data(), data.size());
            std::uint32_t total = static_cast<std::uint32_t>(kS5HeaderSize + data.size());
            TraceTelegram(rec_.trace, TgRequest, 0, telegram_.data(), total);
            WaitTestStep();
            if (int r = Send(telegram_.data(), total)) return r;
            if (!awaitAck) {
                unacked_.push_back({item, item->sentSeq});
                continue;
            }
            if (int r = Receive(telegram_.data(), kS5HeaderSize, -1)) return r;
            auto ack = ParseS5Ack(std::span(telegram_.data(), kS5HeaderSize));
            if (!ack || ack->opcode != OpWriteAck) return kProtocol;
            item->block->status = ack->error;
            WriteAnswered(*item, ack->error);
            TraceTelegram(rec_.trace, TgReply, ack->error, telegram_.data(), kS5HeaderSize);
        }
        return 0;
    }

    // A write acknowledgement on an IPK connection answers the oldest write not yet answered (the caller
    // holds the lock); an item removed meanwhile, or written anew and sent again, is passed over.
    void WriteAckArrived(std::uint8_t error) {
        if (unacked_.empty()) return;
        auto [item, seq] = unacked_.front();
        unacked_.pop_front();
        for (Item* i : ext_.items)
            if (i == item && i->sentSeq == seq && (i->flags.load() & ItemWriteInFlight)) {
                WriteAnswered(*i, error);
                break;
            }
    }

    int Fetch(DataBlock& block) {
        const std::uint32_t n = block.bytes();
        if (n > kTelegramDataBytes) return 0;
        if (block.buffer.size() != n) block.buffer.assign(n, 0);
        S5HeaderBytes hdr = BuildS5Request({OpFetch, block.area, block.db, block.start, block.length, 0});
        std::memcpy(telegram_.data(), hdr.data(), hdr.size());
        TraceTelegram(rec_.trace, TgRequest, 0, telegram_.data(), kS5HeaderSize);
        WaitTestStep();
        if (int r = Send(telegram_.data(), kS5HeaderSize)) return r;
        if (int r = Receive(telegram_.data(), kS5HeaderSize, kFetchTimeoutMs)) return r;
        auto ack = ParseS5Ack(std::span(telegram_.data(), kS5HeaderSize));
        if (!ack || ack->opcode != OpFetchAck) return kProtocol;
        if (ack->error == 0) {
            if (int r = Receive(telegram_.data() + kS5HeaderSize, n, kFetchTimeoutMs)) return r;
            std::memcpy(block.buffer.data(), telegram_.data() + kS5HeaderSize, n);
            block.stamp = LocalStamp();
            block.fresh = true;
        }
        block.status = ack->error;
        ++block.updateCounter;
        TraceTelegram(rec_.trace, TgReply, ack->error, telegram_.data(),
                      ack->error ? kS5HeaderSize : kS5HeaderSize + n);
        WaitTestStep();
        return 0;
    }

    int PollingLoop() {
        const int period = PollingWait(ext_.period);
        TraceTelegram(rec_.trace, TgIdle, 0, nullptr, 0);
        WaitTestStep();
        for (;;) {
            {
                std::lock_guard lock(rec_.lock);
                for (auto& block : ext_.blocks)
                    if (block->itemCount > 0)
                        if (int r = Fetch(*block)) return r;
                TakeValues();
                if (int r = SendWrites(true)) return r;
            }
            // One period, cut short by the stop, a write or a new block; bytes nobody asked for end it.
            auto deadline = DeadlineIn(period);
            for (;;) {
                if (unsigned e = rec_.events.take(ConnEvents::Stop | ConnEvents::WriteRequest |
                                                  ConnEvents::NewBlock)) {
                    if (e == ConnEvents::Stop) return ChStopResult;
                    break;
                }
                int r = socket_.waitReadable(deadline, &rec_.events.waker());
                if (r == net::Woken) continue;
                if (r == net::WSAETIMEDOUT && deadline.passed()) break;
                if (r != 0) return r;
                bool bytes = false;
                r = socket_.peek(bytes);
                if (r == net::WSAEDISCON) return kPeerClosed;
                if (r != 0) return r;
                if (bytes) return kProtocol;
            }
        }
    }

    // Registers every block with items that is not registered yet (the caller holds the lock).
    int Register(bool all) {
        for (auto& block : ext_.blocks) {
            if (block->itemCount <= 0 || (block->ipkRegistered && !all)) continue;
            S5HeaderBytes hdr =
                BuildS5Request({OpIpkStart, block->area, block->db, block->start, block->length, 0});
            std::memcpy(telegram_.data(), hdr.data(), hdr.size());
            TraceTelegram(rec_.trace, TgRequest, 0, telegram_.data(), kS5HeaderSize);
            if (int r = Send(telegram_.data(), kS5HeaderSize)) return r;
            block->ipkRegistered = true;
        }
        return 0;
    }

    int IpkLoop() {
        const int timeout = IpkReceiveTimeout(ext_.period);
        TraceTelegram(rec_.trace, TgIdle, 0, nullptr, 0);
        WaitTestStep();
        {
            std::lock_guard lock(rec_.lock);
            for (auto& block : ext_.blocks)
                block->ipkRegistered = false;
            if (int r = Register(false)) return r;
        }
        for (;;) {
            int r = Receive(telegram_.data(), kS5HeaderSize, timeout,
                            ConnEvents::Stop | ConnEvents::WriteRequest | ConnEvents::NewBlock);
            std::lock_guard lock(rec_.lock);
            if (r == ChStopResult) return r;
            if (r == 3 || r == kTimeout) {
                // A new block, or a quiet period: register again (all of them after a quiet period).
                if (int e = Register(r == kTimeout)) return e;
            } else if (r == 2) {
            } else if (r != 0) {
                return r;
            } else {
                auto h = ParseS5Ack(std::span(telegram_.data(), kS5HeaderSize));
                if (!h) return kProtocol;
                if (h->opcode == OpIpkData) {
                    if (h->error == 0) {
                        std::uint32_t n = AreaBytes(h->area, h->length);
                        if (n > kTelegramDataBytes) {
                            if (int e = Drop(n, kFetchTimeoutMs)) return e;
                            continue;
                        }
                        if (int e = Receive(telegram_.data() + kS5HeaderSize, n, kFetchTimeoutMs)) return e;
                        for (auto& block : ext_.blocks) {
                            if (!sameKey(*block, h->area, h->db, h->start, h->length)) continue;
                            block->buffer.assign(telegram_.begin() + kS5HeaderSize,
                                                 telegram_.begin() + kS5HeaderSize + n);
                            block->updateCounter = telegram_[15];
                            block->status = 0;
                            block->stamp = LocalStamp();
                            block->fresh = true;
                        }
                        TraceTelegram(rec_.trace, TgReply, 0, telegram_.data(), kS5HeaderSize + n);
                    } else {
                        for (auto& block : ext_.blocks)
                            if (sameKey(*block, h->area, h->db, h->start, h->length))
                                block->status = h->error;
                        TraceTelegram(rec_.trace, TgReply, h->error, telegram_.data(), kS5HeaderSize);
                    }
                } else if (h->opcode == OpWriteAck || h->opcode == OpFetchAck || h->opcode == OpIpkAck ||
                           h->opcode == OpIpkStopAck) {
                    if (h->opcode == OpWriteAck) WriteAckArrived(h->error);
                    TraceTelegram(rec_.trace, TgReply, h->error, telegram_.data(), kS5HeaderSize);
                } else {
                    return kProtocol;
                }
            }
            TakeValues();
            if (int e = SendWrites(false)) return e;
        }
    }

    // --- The passive server ---

    int Reply(std::uint8_t opcode, std::uint8_t error, const std::uint8_t* request,
              std::span<const std::uint8_t> data, const DataBlock* key = nullptr, std::uint8_t counter = 0) {
        std::uint8_t* t = telegram_.data();
        const std::uint8_t head[] = {'S', '5', 16, 1, 3, opcode, 15, 3, error, 0xFF, 7};
        std::memcpy(t, head, sizeof head);
        if (opcode == 22 || opcode == 24 || opcode == 23) {
            std::memset(t + 9, 0, 7);
            if (key) {
                t[9] = key->area;
                t[10] = key->db;
                t[11] = static_cast<std::uint8_t>(key->start >> 8);
                t[12] = static_cast<std::uint8_t>(key->start);
                t[13] = static_cast<std::uint8_t>(key->length >> 8);
                t[14] = static_cast<std::uint8_t>(key->length);
            }
            t[15] = counter;
        } else {
            std::memcpy(t + 11, request + 11, 5);
        }
        if (!data.empty()) std::memcpy(t + kS5HeaderSize, data.data(), data.size());
        std::size_t total = kS5HeaderSize + data.size();
        TraceTelegram(rec_.trace, TgRequest, 0, t, static_cast<std::uint32_t>(total));
        WaitTestStep();
        return Send(t, total);
    }

    // Serves a peer's fetch or write from the blocks of every connection of the library.
    int ServeFetchWrite(bool write, const std::uint8_t* request, std::uint8_t area, std::uint8_t db,
                        std::uint16_t start, std::uint16_t length) {
        std::array<std::uint8_t, kS5HeaderSize> req{};
        std::memcpy(req.data(), request, kS5HeaderSize);
        const std::uint32_t n = AreaBytes(area, length);
        std::vector<std::uint8_t> incoming;
        if (write) {
            if (n > kTelegramDataBytes) {
                // More than a telegram carries: the bytes are dropped and the request refused.
                if (Drop(n, kServerDataTimeoutMs)) return kPeerClosed;
                return Reply(4, 6, req.data(), {});
            }
            incoming.resize(n);
            if (Receive(incoming.data(), n, kServerDataTimeoutMs)) return kPeerClosed;
        }
        std::uint8_t error = 6;
        std::vector<std::uint8_t> out;
        if (n <= kTelegramDataBytes) {
            std::lock_guard serve(lib_.serveLock());
            std::shared_lock list(lib_.listLock());
            bool served = false;
            for (auto& other : ctx_.connections) {
                if (!other->extension || served) continue;
                std::lock_guard lock(other->lock);
                for (Item* item : Ext(*other).items) {
                    DataBlock* b = item->block.get();
                    if (!b || b->itemCount <= 0 || !sameKey(*b, area, db, start, length)) continue;
                    if (item->accessMark == 'L' && other.get() != &rec_) {
                        error = 13;
                        continue;
                    }
                    if (write) {
                        // The peer's bytes are the block's new value, for the items that share it too.
                        b->buffer = incoming;
                        b->stamp = LocalStamp();
                        ++b->updateCounter;
                        for (Item* i : Ext(*other).items)
                            if (i->block.get() == b) TakeValue(*i, *b);
                        error = 0;
                    } else if (b->buffer.size() == n && n > 0) {
                        out = b->buffer;
                        error = 0;
                    } else {
                        error = 13;
                    }
                    served = true;
                    break;
                }
            }
        }
        return Reply(write ? 4 : 6, error, req.data(), out);
    }

    int Register(const std::uint8_t* request, std::uint8_t area, std::uint8_t db, std::uint16_t start,
                 std::uint16_t length) {
        std::size_t count =
            request[14] == 0xFF ? 0 : static_cast<std::size_t>(request[14] << 8 | request[15]);
        std::vector<std::uint8_t> entries(count * 10);
        if (count && Receive(entries.data(), entries.size(), kServerDataTimeoutMs)) return kPeerClosed;
        DataBlock key;
        key.area = area;
        key.db = db;
        key.start = start;
        key.length = length;
        std::uint8_t error = 0, counter = 0;
        std::lock_guard reg(lib_.registrationLock());
        auto& table = lib_.registrations();
        Registration* entry = nullptr;
        bool created = false;
        for (auto& r : table)
            if (r.channel == &rec_ && sameKey(key, r.area, r.db, r.start, r.length)) entry = &r;
        if (!entry) {
            for (auto& r : table)
                if (!r.channel) {
                    entry = &r;
                    break;
                }
            if (entry) {
                *entry = Registration{};
                entry->channel = &rec_;
                entry->area = area;
                entry->db = db;
                entry->start = start;
                entry->length = length;
                created = true;
            }
        }
        if (!entry) return Reply(24, 15, request, {}, &key, 0);
        if (count > kDeadbandEntriesMax) {
            *entry = Registration{};
            return Reply(24, 15, request, {}, &key, 0);
        }
        if (count) {
            entry->deadband.clear();
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* e = entries.data() + 10 * i;
                entry->deadband.push_back(
                    {static_cast<std::uint16_t>(e[0] << 8 | e[1]),
                     static_cast<std::uint32_t>(e[2]) << 24 | e[3] << 16 | e[4] << 8 | e[5],
                     static_cast<std::uint32_t>(e[6]) << 24 | e[7] << 16 | e[8] << 8 | e[9]});
            }
        }
        bool covered = false;
        for (auto& b : ext_.blocks)
            if (b->area == area && b->db == db && b->start <= start &&
                std::uint32_t(b->start) + b->length >= std::uint32_t(start) + length)
                covered = true;
        if (!covered) {
            error = 6;
            if (created) *entry = Registration{};
        } else {
            counter = entry->counter++;
        }
        return Reply(24, error, request, {}, &key, counter);
    }

    int Unregister(bool all, const std::uint8_t* request, std::uint8_t area, std::uint8_t db,
                   std::uint16_t start, std::uint16_t length) {
        DataBlock key;
        key.area = area;
        key.db = db;
        key.start = start;
        key.length = length;
        std::uint8_t counter = 0;
        {
            std::lock_guard reg(lib_.registrationLock());
            for (auto& r : lib_.registrations()) {
                if (r.channel != &rec_) continue;
                if (!all && !sameKey(key, r.area, r.db, r.start, r.length)) continue;
                counter = r.counter;
                r = Registration{};
            }
        }
        return all ? Reply(23, 0, request, {}, nullptr, 0) : Reply(22, 0, request, {}, &key, counter);
    }

    // Sends the registered ranges whose data changed (the caller holds the connection's lock).
    int IpkScan() {
        std::lock_guard reg(lib_.registrationLock());
        for (auto& r : lib_.registrations()) {
            if (r.channel != &rec_) continue;
            const DataBlock* cover = nullptr;
            for (auto& b : ext_.blocks)
                if (b->area == r.area && b->db == r.db && b->start <= r.start &&
                    std::uint32_t(b->start) + b->length >= std::uint32_t(r.start) + r.length &&
                    !b->buffer.empty())
                    cover = b.get();
            if (!cover) continue;
            std::uint32_t off = AreaBytes(r.area, r.start - cover->start);
            std::uint32_t n = std::min<std::uint32_t>(AreaBytes(r.area, r.length), kRegistrationCopyBytes);
            if (off + n > cover->buffer.size()) continue;
            std::span<const std::uint8_t> now(cover->buffer.data() + off, n);
            bool changed = !r.primed;
            if (r.primed) {
                int c = DeadbandChanged(r.copy, now, r.deadband);
                if (c < 0) {
                    r = Registration{};
                    return 0;
                }
                changed = c > 0;
            }
            if (!changed) continue;
            r.copy.assign(now.begin(), now.end());
            r.primed = true;
            DataBlock key;
            key.area = r.area;
            key.db = r.db;
            key.start = r.start;
            key.length = r.length;
            std::uint8_t counter = r.counter++;
            std::uint8_t none[kS5HeaderSize] = {};
            if (int e = Reply(24, 0, none, now, &key, counter)) return e;
        }
        return 0;
    }

    int ServerLoop() {
        TraceTelegram(rec_.trace, TgIdle, 0, nullptr, 0);
        WaitTestStep();
        const int timeout = ServerReceiveTimeout(ext_.period);
        std::array<std::uint8_t, kS5HeaderSize> req{};
        for (;;) {
            int r = ReceiveRequest(req.data(), timeout);
            if (r == ChStopResult) return r;
            if (r == kTimeout) {
                std::lock_guard lock(rec_.lock);
                if (int e = IpkScan()) return e;
                continue;
            }
            if (r == kSilent || r == kReplaced) {
                LogPeerClosed(r == kSilent);
                return kPeerClosed;
            }
            if (r != 0) return kPeerClosed;
            idleLimit_ = DeadlineIn(kIdlePeerMs); // again from each request
            TraceTelegram(rec_.trace, TgReply, 0, req.data(), kS5HeaderSize);
            const std::uint8_t op = req[5];
            if (op != 3 && op != 5 && op != 19 && op != 20 && op != 21) return kProtocol;
            if (req[0] != 'S' || req[1] != '5' || req[2] != 16 || req[3] != 1 || req[4] != 3)
                return ChStopResult;
            const std::uint8_t area = req[8], db = req[9];
            const std::uint16_t start = static_cast<std::uint16_t>(req[10] << 8 | req[11]);
            const std::uint16_t length = static_cast<std::uint16_t>(req[12] << 8 | req[13]);
            int e = 0;
            switch (op) {
            case 3:
            case 5:
                e = ServeFetchWrite(op == 3, req.data(), area, db, start, length);
                break;
            case 19: {
                std::lock_guard lock(rec_.lock);
                e = Register(req.data(), area, db, start, length);
                break;
            }
            default: {
                std::lock_guard lock(rec_.lock);
                e = Unregister(op == 21, req.data(), area, db, start, length);
                break;
            }
            }
            if (e) return e == ChStopResult ? e : kPeerClosed;
        }
    }

    Library& lib_;
    NimboConn& ext_;
    std::vector<std::uint8_t> telegram_; // the 16-byte header and 8192 data bytes
    // The writes sent on an IPK connection and not yet acknowledged, oldest first, with the number of the
    // write each carried; guarded by the record's lock.
    std::deque<std::pair<const Item*, std::uint32_t>> unacked_;
    net::TcpSocket socket_;
    net::TcpListener listener_;
    // The peer being served asks nothing past this and gives way to one that waits; it runs from the
    // peer's accept and again from each request.
    net::Deadline idleLimit_;
    // Peers accepted while another was served, in the order they came (the worker's thread only).
    struct WaitingPeer {
        net::TcpSocket socket;
        net::Deadline idleLimit;
    };
    std::deque<WaitingPeer> waiting_;
};

int DeadbandChanged(std::span<const std::uint8_t> old, std::span<const std::uint8_t> now,
                    const std::vector<DeadbandEntry>& entries) {
    if (entries.empty()) return std::equal(old.begin(), old.end(), now.begin(), now.end()) ? 0 : 1;
    std::size_t pos = 0;
    for (const auto& e : entries) {
        std::size_t width = 0;
        switch (e.type) {
        case 1:
        case 5:
            width = 1;
            break;
        case 2:
        case 6:
            width = 2;
            break;
        case 3:
        case 4:
        case 7:
            width = 4;
            break;
        default:
            return -1;
        }
        if (pos + width > old.size() || pos + width > now.size()) break;
        std::uint32_t a = 0, b = 0;
        for (std::size_t i = 0; i < width; ++i) {
            a = a << 8 | old[pos + i];
            b = b << 8 | now[pos + i];
        }
        pos += width;
        if (e.lower == 0xFFFFFFFFu && e.upper == 0xFFFFFFFFu) continue;
        double va, vb, lo, hi;
        switch (e.type) {
        case 1:
            va = a, vb = b, lo = e.lower & 0xFF, hi = e.upper & 0xFF;
            break;
        case 2:
            va = a, vb = b, lo = e.lower & 0xFFFF, hi = e.upper & 0xFFFF;
            break;
        case 3:
            va = a, vb = b, lo = e.lower, hi = e.upper;
            break;
        case 4:
            va = valfmt::KgToReal(a), vb = valfmt::KgToReal(b);
            lo = valfmt::KgToReal(e.lower), hi = valfmt::KgToReal(e.upper);
            break;
        case 5:
            va = static_cast<std::int8_t>(a), vb = static_cast<std::int8_t>(b);
            lo = e.lower & 0xFF, hi = e.upper & 0xFF;
            break;
        case 6:
            va = static_cast<std::int16_t>(a), vb = static_cast<std::int16_t>(b);
            lo = e.lower & 0xFFFF, hi = e.upper & 0xFFFF;
            break;
        default:
            va = static_cast<std::int32_t>(a), vb = static_cast<std::int32_t>(b), lo = e.lower, hi = e.upper;
            break;
        }
        if (vb < va - lo || vb > va + hi) return 1;
    }
    return 0;
}

int NimboConnectionThread(Library& lib, ConnContext& ctx, ConnRecord& rec) {
    return RunConnectionWorker(ctx, rec, std::make_unique<NimboChannel>(lib, ctx, rec));
}

} // namespace nimbo
