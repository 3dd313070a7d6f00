#include "dataserver/TcpChannel.h"

#include "dataserver/ItemConvert.h"
#include "dataserver/RingLog.h"
#include "platform/net/wsaerror.h"

#include <algorithm>
#include <cstring>

namespace dataserver {

namespace net = platform::net;

int ChannelEventResult(unsigned e) {
    switch (e) {
    case ConnEvents::Stop:
        return ChStop;
    case ConnEvents::WriteRequest:
        return ChWriteRequest;
    case ConnEvents::NewBlock:
        return ChNewBlock;
    default:
        return 0;
    }
}

namespace {

std::uint16_t socketValue(const net::TcpSocket& s) {
    return static_cast<std::uint16_t>(s.isOpen() ? s.fd() : 0);
}

} // namespace

TcpChannel::TcpChannel(ConnContext& ctx, ConnRecord& rec)
    : ConnBase(ctx, rec), telegram_(kS5HeaderSize + kFetchDataBytes, 0), fetchTimeoutMs(ctx.timeouts.fetchMs),
      ipkRenewTimeoutMs(ctx.timeouts.ipkRenewMs), ipkSettleMs(ctx.timeouts.ipkSettleMs) {}

void TcpChannel::End() {
    if (ended_) return;
    ended_ = true;
    Close(StateClosed);
    SetConnState(rec_.trace, StateWorkerEnded, 0);
}

TcpChannel::~TcpChannel() {
    End();
    // Topics stay open in the framework but lose their connection; the items keep no access block.
    std::lock_guard lock(rec_.lock);
    for (LogicalDevice* topic : rec_.topics) {
        topic->conn = nullptr;
        for (auto& item : topic->items)
            item->zugr = nullptr;
    }
    rec_.topics.clear();
    rec_.activeItems.clear();
    ++rec_.activeGeneration;
    rec_.statusItem.reset();
    rec_.counterItem.reset();
    rec_.zugriffe.clear();
}

int TcpChannel::Open() {
    if (socket_.open() != 0) return ChStop;
    return 0;
}

// The deadline of a wait of timeoutMs (negative: none) on the connection's clock.
net::Deadline TcpChannel::DeadlineIn(int timeoutMs) const {
    return net::Deadline(*ctx_.clock, timeoutMs);
}

// A wait's result as the channel reports it: the deadline's passing is its own time-out, not the socket's.
int TcpChannel::WaitResult(int r, const net::Deadline& deadline) {
    if (r == net::WSAETIMEDOUT && deadline.passed()) return ChTimeout;
    if (r == net::WSAEDISCON) return ChPeerClosed;
    return r;
}

int TcpChannel::Connect(int timeoutMs) {
    SetStatus(0, false);
    SetConnState(rec_.trace, lastState_, socketValue(socket_));
    lastState_ = StateConnecting;

    auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        if (unsigned e = rec_.events.take(ConnEvents::Stop)) return ChannelEventResult(e);
        int r = socket_.connect(rec_.remote, deadline, &rec_.events.waker());
        if (r == net::Woken) continue;
        if (r != 0) return WaitResult(r, deadline);
        break;
    }
    SetConnState(rec_.trace, StateConnected, socketValue(socket_));
    lastState_ = StateConnected;
    socket_.setKeepAlive(true);
    return 0;
}

void TcpChannel::Close(std::uint16_t stateCode) {
    SetStatus(0, true);
    SetConnState(rec_.trace, stateCode, socketValue(socket_));
    lastState_ = stateCode;
    if (socket_.isOpen()) {
        socket_.shutdown();
        socket_.close();
    }
}

int TcpChannel::Receive(std::uint8_t* buf, std::size_t n, int timeoutMs, int events) {
    unsigned mask = ConnEvents::Stop;
    if (events >= 4) mask |= ConnEvents::WriteRequest | ConnEvents::NewBlock;
    auto deadline = DeadlineIn(timeoutMs);
    std::size_t got = 0;
    for (;;) {
        // Only the stop event may break into a telegram that has begun to arrive; the others wait for the
        // next telegram boundary, so that the stream stays in step.
        if (unsigned e = rec_.events.take(got == 0 ? mask : unsigned{ConnEvents::Stop}))
            return ChannelEventResult(e);
        int r = socket_.recvExact({buf, n}, got, deadline, &rec_.events.waker());
        if (r != net::Woken) return WaitResult(r, deadline);
    }
}

int TcpChannel::Send(const std::uint8_t* buf, std::size_t n, int timeoutMs, int /*events*/) {
    auto deadline = DeadlineIn(timeoutMs);
    std::size_t sent = 0;
    for (;;) {
        if (unsigned e = rec_.events.take(ConnEvents::Stop)) return ChannelEventResult(e);
        int r = socket_.sendAll({buf, n}, sent, deadline, &rec_.events.waker());
        if (r != net::Woken) return WaitResult(r, deadline);
    }
}

int TcpChannel::ReceiveReply(std::size_t atLeast, std::size_t atMost, std::size_t& got, int timeoutMs) {
    auto deadline = DeadlineIn(timeoutMs);
    got = 0;
    for (;;) {
        if (unsigned e = rec_.events.take(ConnEvents::Stop)) return ChannelEventResult(e);
        // The reply to a request just sent is rarely there yet: wait first, then read what has come.
        int r = socket_.waitReadable(deadline, &rec_.events.waker());
        if (r == 0) {
            std::size_t some = 0;
            r = socket_.recvSome({telegram_.data() + got, atMost - got}, some, deadline,
                                 &rec_.events.waker());
            got += some;
            if (r == 0 && got >= atLeast) return 0;
        }
        if (r != 0 && r != net::Woken) return WaitResult(r, deadline);
    }
}

int TcpChannel::ReceiveAck(std::uint8_t expectedOpcode, S5FetchWriteHeader& ack, int timeoutMs) {
    int r = Receive(telegram_.data(), kS5HeaderSize, timeoutMs, 2);
    if (r != 0) return r;
    auto parsed = ParseS5Ack(std::span(telegram_.data(), kS5HeaderSize));
    if (!parsed || parsed->opcode != expectedOpcode) return ChProtocol;
    ack = *parsed;
    return 0;
}

int TcpChannel::Fetch(S5Zugr& block, int timeoutMs) {
    std::uint32_t n = AreaBytes(block.area, block.length);
    if (n > kFetchDataBytes || AllocBlockBuffer(block) == nullptr) {
        // No fetch can carry this block: its items stay bad, the others are served.
        block.status = net::WSAEMSGSIZE;
        return 0;
    }
    S5FetchWriteHeader h{OpFetch, block.area, block.db, block.start, block.length, 0};
    S5HeaderBytes hdr = BuildS5Request(h);
    std::memcpy(telegram_.data(), hdr.data(), hdr.size());
    TraceTelegram(rec_.trace, TgRequest, 0, telegram_.data(), kS5HeaderSize);
    WaitTestStep();
    // A failed request leaves its result as the block's status.
    int r = Send(telegram_.data(), kS5HeaderSize, timeoutMs, 2);
    if (r != 0) return block.status = r;
    // Header and data usually arrive together: one read takes what has come of both.
    std::size_t got = 0;
    r = ReceiveReply(kS5HeaderSize, kS5HeaderSize + n, got, timeoutMs);
    if (r != 0) return block.status = r;
    auto ack = ParseS5Ack(std::span(telegram_.data(), kS5HeaderSize));
    if (!ack || ack->opcode != OpFetchAck) return block.status = ChProtocol;
    block.status = ack->error;
    if (ack->error == 0) {
        if (got < kS5HeaderSize + n) {
            r = Receive(telegram_.data() + got, kS5HeaderSize + n - got, timeoutMs, 2);
            if (r != 0) return block.status = r;
        }
        std::memcpy(block.buffer.data(), telegram_.data() + kS5HeaderSize, n);
        block.read = true;
    } else if (got > kS5HeaderSize) {
        // Bytes after a refusal that no request asked for would put the next acknowledgement out of step.
        return block.status = ChProtocol;
    }
    TraceTelegram(rec_.trace, TgReply, ack->error, telegram_.data(),
                  ack->error ? kS5HeaderSize : kS5HeaderSize + n);
    WaitTestStep();
    return 0;
}

// Builds and sends the write telegram of an item's pending value; ChWriteRefused when it gives no data.
int TcpChannel::SendWriteTelegram(S5Item& item) {
    PointValue v;
    {
        std::lock_guard pl(item.pendingMutex);
        v = item.pending;
    }
    std::vector<std::uint8_t> data;
    if (WriteConvert(item, v, data) != 0) return ChWriteRefused;
    const ItemAddress& a = item.address;
    S5HeaderBytes hdr = BuildS5Request({OpWrite, a.area, a.db, a.start, a.length, 0});
    std::memcpy(telegram_.data(), hdr.data(), hdr.size());
    std::memcpy(telegram_.data() + kS5HeaderSize, data.data(), data.size());
    std::uint32_t total = static_cast<std::uint32_t>(kS5HeaderSize + data.size());
    TraceTelegram(rec_.trace, TgRequest, 0, telegram_.data(), total);
    return Send(telegram_.data(), total, fetchTimeoutMs, 2);
}

int TcpChannel::Write(S5Item& item) {
    int r = SendWriteTelegram(item);
    if (r != 0) return r;
    // The acknowledgement is awaited with the fetch time-out, so that a silent PLC cannot hold the worker.
    S5FetchWriteHeader ack;
    r = ReceiveAck(OpWriteAck, ack, fetchTimeoutMs);
    if (r != 0) return r;
    if (item.zugr) item.zugr->status = ack.error;
    TraceTelegram(rec_.trace, TgReply, ack.error, telegram_.data(), kS5HeaderSize);
    return 0;
}

int TcpChannel::SendHeaderOnly(const S5FetchWriteHeader& h) {
    S5HeaderBytes hdr = BuildS5Request(h);
    std::memcpy(telegram_.data(), hdr.data(), hdr.size());
    TraceTelegram(rec_.trace, TgRequest, 0, telegram_.data(), kS5HeaderSize);
    return Send(telegram_.data(), kS5HeaderSize, fetchTimeoutMs, 2);
}

int TcpChannel::IpkStart(const S5Zugr& block) {
    return SendHeaderOnly({OpIpkStart, block.area, block.db, block.start, block.length, 0});
}

int TcpChannel::IpkStop() {
    return SendHeaderOnly({OpIpkStop, 0, 0, 0, 0, 0});
}

// As Write, but the acknowledgement comes later among the IPK telegrams. BCD items are encoded here too.
int TcpChannel::IpkWrite(S5Item& item) {
    return SendWriteTelegram(item);
}

void TcpChannel::SetStatus(std::int32_t value, bool report) {
    S5Item* status = rec_.statusItem.get();
    if (!status) return;
    status->value.integer = value;
    if (report && ctx_.framework)
        ctx_.framework->DbNewValueFromDevice(status->idLogDev, status->hDb, status->type, status->value,
                                             status->quality);
}

void TcpChannel::ReportItem(S5Item& item) {
    std::uint32_t f = item.flags.load();
    if (!(f & ItemActive) || !(f & ItemExists)) {
        if (ctx_.log && ctx_.log->traces(TraceItems)) {
            ctx_.log->RingLogWrite(!(f & ItemExists) ? "Closed Item: " : "Deactivated Item: ", false);
            ctx_.log->RingLogWrite(item.name, false);
            ctx_.log->RingLogWrite("  in Active Topic: ", false);
            ctx_.log->RingLogWrite(rec_.name, true);
        }
        return;
    }
    // Checked and handed over under the item's write lock: a client's write either comes after the
    // value is queued (and the framework drops it as older than the write) or before the check.
    std::lock_guard pl(item.pendingMutex);
    if ((item.flags.load() & ItemWritePending) && !reportWhilePending_) return;
    if (item.quality == QualityBad && ctx_.log && ctx_.log->traces(TraceItems)) {
        ctx_.log->RingLogWrite("Bad Quality for Item: ", false);
        ctx_.log->RingLogWrite(item.name, false);
        ctx_.log->RingLogWrite("  in Topic: ", false);
        ctx_.log->RingLogWrite(rec_.name, true);
    }
    if (ctx_.framework)
        ctx_.framework->DbNewValueFromDevice(item.idLogDev, item.hDb, item.type, item.value, item.quality);
}

void TcpChannel::TraceClosedTopic(const S5Item& item) {
    if (ctx_.log && ctx_.log->traces(TraceItems)) {
        ctx_.log->RingLogWrite("Active Item: ", false);
        ctx_.log->RingLogWrite(item.name, false);
        ctx_.log->RingLogWrite("  in Closed Topic: ", false);
        ctx_.log->RingLogWrite(rec_.name, true);
    }
}

// The next active item not yet served in this cycle. While the lock was released the list may have
// changed; then the walk starts again from the head and passes over the items already served.
S5Item* TcpChannel::nextItem(std::uint64_t cycle, std::list<S5Item*>::iterator& it,
                             std::uint64_t& generation) {
    if (generation != rec_.activeGeneration) {
        generation = rec_.activeGeneration;
        it = rec_.activeItems.begin();
    }
    while (it != rec_.activeItems.end() && (*it)->servedCycle == cycle)
        ++it;
    return it == rec_.activeItems.end() ? nullptr : *it;
}

int TcpChannel::Poll() {
    if (rec_.role != 2) return ChNotServed;
    if (rec_.kind == KindFetch) return PollingLoop();
    if (rec_.kind == KindIpkFetch) return IpkLoop();
    return ChNotServed;
}

int TcpChannel::PollingLoop() {
    int period = PollingWait(rec_.pollPeriod());
    TraceTelegram(rec_.trace, TgIdle, 0, nullptr, 0);
    WaitTestStep();
    for (;;) {
        std::unique_lock lock(rec_.lock);
        auto leave = [&](int result) {
            if (rec_.flags.load() & ConnTopicOpen) SetStatus(0, true);
            return result;
        };
        SetStatus(1, true);
        for (auto& block : rec_.zugriffe) {
            if (block->m_nLinkedItems > 0) {
                int r = Fetch(*block, fetchTimeoutMs);
                if (r != 0) return leave(r);
            }
        }
        // The ranges written in this pass: what the fetch above read of them is older than the write, so
        // items there are reported from the next pass's fetch, not with a value the PLC no longer holds.
        std::vector<ItemAddress> written;
        if (int r = SendLeftWrites(false, &written); r != 0) return leave(r);
        std::uint64_t cycle = ++cycle_;
        std::uint64_t generation = rec_.activeGeneration;
        auto it = rec_.activeItems.begin();
        while (S5Item* item = nextItem(cycle, it, generation)) {
            item->servedCycle = cycle;
            // An item that cannot be converted (or a client's write that gives no data) ends this cycle;
            // the PLC connection itself is in order and stays.
            if (item->zugr && ReadConvert(ChannelForm::Tcp, *item, *item->zugr) != 0) break;
            if (TakeWrite(*item)) {
                bool unknown = false;
                int r = ReadBeforeWrite(*item, unknown);
                if (r == 0 && unknown) {
                    // The PLC does not let the other bits be read: nothing is written over them.
                    LogWriteFailed(item->name);
                } else {
                    if (r == 0) r = Write(*item);
                    if (r == ChWriteRefused) break;
                    if (r != 0) {
                        // The telegram did not complete: the next connection sends the write again.
                        if (auto left = KeepLostWrite(item, CopyWrite(*item), r != ChStop))
                            QueueLeftWrite(ctx_, rec_, std::move(left));
                        return leave(r);
                    }
                    if (!reportWhilePending_) written.push_back(item->address); // the IPC channel reports it
                }
            }
            if (!(rec_.flags.load() & ConnTopicOpen))
                TraceClosedTopic(*item);
            else if (std::none_of(written.begin(), written.end(),
                                  [&](const ItemAddress& w) { return WritesOverlap(w, item->address); }))
                ReportItem(*item);
            lock.unlock();
            lock.lock();
        }
        lock.unlock();

        int r = WaitForNextCycle(period);
        if (r == ChStop) return ChStop;
        if (r != 0) return leave(r);
    }
}

int TcpChannel::SendLeftWrites(bool ipk, std::vector<ItemAddress>* written) {
    while (!rec_.leftWrites.empty()) {
        LeftWrite& w = *rec_.leftWrites.front();
        int r = 0;
        if (ipk) {
            // No fetch in the IPK mode: a bit or byte half takes the word that a block last read, or
            // waits until the PLC has sent its own range, registered for it.
            if (WriteKeepsOtherBits(w.item) && !WordForLeftWrite(w)) {
                if (w.registered) return 0;
                if (AllocBlockBuffer(w.block) == nullptr) {
                    r = ChWriteRefused;
                } else {
                    r = IpkStart(w.block);
                    if (r == 0) {
                        w.registered = true;
                        return 0;
                    }
                }
            } else {
                r = IpkWrite(w.item);
                if (r == 0) {
                    // Kept until the PLC acknowledges it.
                    unacknowledged_.push_back({nullptr, std::move(rec_.leftWrites.front())});
                    rec_.leftWrites.pop_front();
                    continue;
                }
            }
        } else {
            r = Fetch(w.block, fetchTimeoutMs);
            if (r != 0) return r;
            if (w.block.status == 0) {
                if (ReadConvert(ChannelForm::Tcp, w.item, w.block) != 0) r = ChWriteRefused;
                w.wordRead = true;
            }
            // A range that the PLC refused keeps the item's last word; a bit or byte half whose word the
            // PLC never sent is not written over the other bits.
            if (r == 0 && WriteKeepsOtherBits(w.item) && !w.wordRead) r = ChWriteRefused;
            if (r == 0) {
                // The acknowledgement's error number lands in the write's own block.
                w.item.zugr = &w.block;
                w.block.status = 0;
                r = Write(w.item);
                w.item.zugr = nullptr;
                if (r == 0 && w.block.status != 0) r = ChWriteRefused; // the PLC refused it
            }
        }
        // A write that the connection lost on its way stays first in line for the next connection (sent
        // again whole, after a fetch of its range); only one that the PLC refused, that gives no data, or
        // that failed on kWriteAttempts connections is given up, and that is logged.
        const bool lost = r != 0 && r != ChWriteRefused;
        if (lost && (r == ChStop || ++w.attempts < kWriteAttempts)) return r;
        std::unique_ptr<LeftWrite> taken = std::move(rec_.leftWrites.front());
        rec_.leftWrites.pop_front();
        if (r == 0 && written) written->push_back(taken->item.address);
        if (r != 0) LogWriteFailed(taken->item.name);
        if (lost) return r;
    }
    return 0;
}

bool TcpChannel::WordForLeftWrite(LeftWrite& w) {
    if (w.wordRead) return true;
    if (w.block.read) {
        ReadConvert(ChannelForm::Tcp, w.item, w.block);
        w.wordRead = true;
        return true;
    }
    const ItemAddress& a = w.item.address;
    for (auto& b : rec_.zugriffe) {
        if (!b->read || b->area != a.area || b->db != a.db || a.start < b->start ||
            a.start + std::max<int>(a.length, 1) > b->start + b->length)
            continue;
        ReadConvert(ChannelForm::Tcp, w.item, *b);
        w.wordRead = true;
        return true;
    }
    return false;
}

void TcpChannel::LogWriteFailed(const std::string& itemName) {
    dataserver::LogWriteFailed(ctx_, rec_, itemName);
}

bool TcpChannel::TakeWrite(S5Item& item) {
    std::lock_guard pl(item.pendingMutex);
    return item.flags.fetch_and(~ItemWritePending) & ItemWritePending;
}

bool TcpChannel::WaitsForBlockData(const S5Item& item) {
    return item.zugr && !item.zugr->read && WriteKeepsOtherBits(item);
}

int TcpChannel::ReadBeforeWrite(S5Item& item, bool& unknown) {
    unknown = false;
    if (!WaitsForBlockData(item)) return 0;
    // A block that came after this cycle's fetches (a new item's, or one widened for it).
    S5Zugr& block = *item.zugr;
    if (int r = Fetch(block, fetchTimeoutMs); r != 0) return r;
    if (!block.read) {
        unknown = true;
        return 0;
    }
    ReadConvert(ChannelForm::Tcp, item, block);
    return 0;
}

std::unique_ptr<LeftWrite> TcpChannel::KeepLostWrite(S5Item* live, std::unique_ptr<LeftWrite> copy,
                                                     bool count) {
    if (count && ++copy->attempts >= kWriteAttempts) {
        LogWriteFailed(copy->item.name);
        if (live) {
            std::lock_guard pl(live->pendingMutex);
            if (!(live->flags.load() & ItemWritePending)) live->writeAttempts = 0;
        }
        return nullptr;
    }
    if (live) {
        std::lock_guard pl(live->pendingMutex);
        std::uint32_t f = live->flags.load();
        if (f & ItemWritePending) return nullptr; // a client's newer write replaces it
        // An item that is being deleted (its flags already cleared) no longer takes it.
        while (f & ItemExists) {
            if (live->flags.compare_exchange_weak(f, f | ItemWritePending)) {
                live->pending = copy->item.pending;
                live->writeAttempts = copy->attempts;
                return nullptr;
            }
        }
    }
    return copy;
}

// Waits one period for the stop, a write request, a new block or the peer closing.
int TcpChannel::WaitForNextCycle(int periodMs) {
    auto deadline = DeadlineIn(periodMs);
    for (;;) {
        if (unsigned e = rec_.events.take(ConnEvents::Stop | ConnEvents::WriteRequest | ConnEvents::NewBlock))
            return e == ConnEvents::Stop ? ChStop : 0;
        int r = socket_.waitReadable(deadline, &rec_.events.waker());
        if (r == net::Woken) continue;
        if (r == net::WSAETIMEDOUT && deadline.passed()) return 0;
        if (r != 0) return r;
        bool bytes = false;
        r = socket_.peek(bytes);
        if (r == net::WSAEDISCON) return ChPeerClosed;
        if (r != 0) return r;
        // Bytes that no request asked for would put the next acknowledgement out of step.
        if (bytes) return ChProtocol;
    }
}

int TcpChannel::ServeBlockItems(S5Zugr* block, std::unique_lock<std::mutex>& lock) {
    std::uint64_t cycle = ++cycle_;
    std::uint64_t generation = rec_.activeGeneration;
    auto it = rec_.activeItems.begin();
    while (S5Item* item = nextItem(cycle, it, generation)) {
        item->servedCycle = cycle;
        if (item->zugr != block || block == nullptr) continue;
        // Until the PLC has sent the block on this connection its buffer holds zeros (or what an earlier
        // connection read): the item keeps the value and quality it had.
        const bool arrived = block->read;
        if (arrived && ReadConvert(ChannelForm::Tcp, *item, *block) != 0) continue;
        if (int r = ServeIpkItem(*item, arrived); r != 0) {
            lock.unlock();
            return r;
        }
        lock.unlock();
        lock.lock();
    }
    lock.unlock();
    return 0;
}

int TcpChannel::ServeIpkItem(S5Item& item, bool arrived) {
    if (item.flags.load() & ItemWritePending) {
        // A bit or byte half is written once its block has come, with the PLC's other bits.
        if (WaitsForBlockData(item) || !TakeWrite(item)) return 0;
        return IpkWriteItem(item);
    }
    if (rec_.flags.load() & ConnTopicOpen) {
        if (arrived) ReportItem(item);
    } else {
        TraceClosedTopic(item);
    }
    return 0;
}

int TcpChannel::IpkWriteItem(S5Item& item) {
    int r = IpkWrite(item);
    if (r == ChWriteRefused) return 0;
    // Also when the send failed: the end of the loop then keeps it for the next connection.
    unacknowledged_.push_back({&item, CopyWrite(item)});
    // A PLC that acknowledges nothing cannot make the list grow without end: the oldest counts as done.
    constexpr std::size_t kMaxUnacknowledged = 256;
    if (unacknowledged_.size() > kMaxUnacknowledged) unacknowledged_.pop_front();
    return r;
}

LeftWrite* TcpChannel::RegisteredLeftWrite(const S5FetchWriteHeader& h) {
    if (rec_.leftWrites.empty()) return nullptr;
    LeftWrite& w = *rec_.leftWrites.front();
    const S5Zugr& b = w.block;
    if (!w.registered || w.block.buffer.empty() || b.area != h.area || b.db != h.db || b.start != h.start ||
        b.length != h.length)
        return nullptr;
    return &w;
}

void TcpChannel::WriteAcknowledged() {
    if (!unacknowledged_.empty()) unacknowledged_.pop_front();
}

void TcpChannel::KeepUnacknowledgedWrites(bool count) {
    std::list<std::unique_ptr<LeftWrite>> left;
    for (SentWrite& s : unacknowledged_) {
        // The item that wrote, while it is still served under its name (which gives its place in the
        // PLC); the pointer is not followed before it is found in the active list.
        S5Item* live = nullptr;
        if (s.origin) {
            for (S5Item* i : rec_.activeItems)
                if (i == s.origin && i->name == s.copy->item.name) live = i;
        }
        if (auto l = KeepLostWrite(live, std::move(s.copy), count)) left.push_back(std::move(l));
    }
    unacknowledged_.clear();
    if (left.empty()) return;
    // Before the left writes that were not sent yet: they came later.
    RequeueLostWrites(ctx_, rec_, std::move(left));
    rec_.events.signal(ConnEvents::WriteRequest);
}

int TcpChannel::IpkLoop() {
    {
        // Writes of bits wait for what the PLC sends on this connection, which knows no registration yet.
        std::lock_guard lock(rec_.lock);
        for (auto& b : rec_.zugriffe)
            b->read = false;
        for (auto& w : rec_.leftWrites)
            w->registered = false;
    }
    int r = IpkServe();
    std::lock_guard lock(rec_.lock);
    KeepUnacknowledgedWrites(r != ChStop);
    return r;
}

int TcpChannel::IpkServe() {
    int timeout = IpkReceiveTimeout(rec_.pollPeriod());
    TraceTelegram(rec_.trace, TgIdle, 0, nullptr, 0);
    WaitTestStep();
    rec_.events.signal(ConnEvents::NewBlock);
    for (;;) {
        std::unique_lock lock(rec_.lock, std::defer_lock);
        S5Zugr* block = nullptr;
        int r = IpkReceive(timeout, block, lock);
        if (r == 0) {
            if (int e = ServeBlockItems(block, lock); e != 0) {
                SetStatus(0, true);
                return e;
            }
            continue;
        }
        auto firstItemBlock = [&]() -> S5Zugr* {
            return rec_.activeItems.empty() ? nullptr : rec_.activeItems.front()->zugr;
        };
        if (r == ChWriteRequest) {
            lock.lock();
            if (int e = SendLeftWrites(true); e != 0) {
                lock.unlock();
                SetStatus(0, true);
                return e;
            }
            if (int e = ServeBlockItems(firstItemBlock(), lock); e != 0) {
                SetStatus(0, true);
                return e;
            }
            continue;
        }
        if (r == ChNewBlock || r == ChTimeout) {
            lock.lock();
            SetStatus(1, true);
            for (auto& b : rec_.zugriffe) {
                if (b->m_nLinkedItems > 0) {
                    int e = IpkStart(*b);
                    if (e != 0) {
                        SetStatus(0, true);
                        return e;
                    }
                }
            }
            // A renewal ended the registration of a left write's range: it registers again.
            if (r == ChNewBlock && !rec_.leftWrites.empty()) {
                for (auto& w : rec_.leftWrites)
                    w->registered = false;
                rec_.events.signal(ConnEvents::WriteRequest);
            }
            lock.unlock();
            lock.lock();
            if (int e = ServeBlockItems(firstItemBlock(), lock); e != 0) {
                SetStatus(0, true);
                return e;
            }
            continue;
        }
        if (lock.owns_lock()) lock.unlock();
        SetStatus(0, true);
        return r;
    }
}

int TcpChannel::DropData(std::size_t n, int timeoutMs) {
    while (n > 0) {
        std::size_t k = std::min<std::size_t>(n, kFetchDataBytes);
        int r = Receive(telegram_.data() + kS5HeaderSize, k, timeoutMs, 2);
        if (r != 0) return r;
        n -= k;
    }
    return 0;
}

int TcpChannel::IpkReceive(int timeoutMs, S5Zugr*& block, std::unique_lock<std::mutex>& lock) {
    for (;;) {
        int r = Receive(telegram_.data(), kS5HeaderSize, timeoutMs, 4);
        if (r == ChNewBlock) return IpkRenew();
        if (r != 0) return r;
        TraceIpkHeader();
        auto h = ParseS5Ack(std::span(telegram_.data(), kS5HeaderSize));
        if (!h) return ChProtocol;
        if (h->opcode == OpWriteAck || h->opcode == OpFetchAck) {
            TraceTelegram(rec_.trace, TgReply, h->error, telegram_.data(), kS5HeaderSize);
            if (h->opcode == OpWriteAck) WriteAcknowledged();
            continue;
        }
        if (h->opcode != OpIpkData) return ChProtocol;
        if (h->error != 0) {
            TraceTelegram(rec_.trace, TgReply, h->error, telegram_.data(), kS5HeaderSize);
            // The PLC refuses the range that a waiting left write registered: its word stays unknown.
            lock.lock();
            if (LeftWrite* w = RegisteredLeftWrite(*h)) {
                LogWriteFailed(w->item.name);
                rec_.leftWrites.pop_front();
                lock.unlock();
                return ChWriteRequest;
            }
            lock.unlock();
            continue;
        }
        std::uint32_t n = AreaBytes(h->area, h->length);
        if (n > kFetchDataBytes) {
            // Longer than any access block: read past it and register the blocks again.
            r = DropData(n, fetchTimeoutMs);
            if (r != 0) return r;
            return IpkRenew();
        }
        r = Receive(telegram_.data() + kS5HeaderSize, n, fetchTimeoutMs, 2);
        if (r != 0) return r;
        TraceTelegram(rec_.trace, TgReply, 0, telegram_.data(), kS5HeaderSize + n);
        lock.lock();
        for (auto& b : rec_.zugriffe) {
            if (b->area == h->area && b->db == h->db && b->start == h->start && b->length == h->length &&
                AllocBlockBuffer(*b) != nullptr) {
                b->status = 0;
                std::memcpy(b->buffer.data(), telegram_.data() + kS5HeaderSize, n);
                b->read = true;
                block = b.get();
                // A left write that waits for its word may find it here.
                if (!rec_.leftWrites.empty() && rec_.leftWrites.front()->registered)
                    rec_.events.signal(ConnEvents::WriteRequest);
                return 0;
            }
        }
        if (LeftWrite* w = RegisteredLeftWrite(*h)) {
            // The word that a left write waited for: it is sent now.
            std::memcpy(w->block.buffer.data(), telegram_.data() + kS5HeaderSize, n);
            w->block.read = true;
            lock.unlock();
            return ChWriteRequest;
        }
        lock.unlock();
        return IpkRenew();
    }
}

int TcpChannel::IpkRenew() {
    int r = IpkStop();
    if (r != 0) return r;
    while (rec_.events.wait(ConnEvents::NewBlock, DeadlineIn(ipkSettleMs)) != 0) {
    }
    for (;;) {
        r = Receive(telegram_.data(), kS5HeaderSize, ipkRenewTimeoutMs, 2);
        if (r != 0) return r;
        TraceIpkHeader();
        auto h = ParseS5Ack(std::span(telegram_.data(), kS5HeaderSize));
        if (!h) return ChProtocol;
        switch (h->opcode) {
        case OpWriteAck:
            WriteAcknowledged();
            break;
        case OpFetchAck:
        case OpIpkAck:
            break;
        case OpIpkData:
            if (h->error == 0) {
                r = DropData(AreaBytes(h->area, h->length), fetchTimeoutMs);
                if (r != 0) return r;
            }
            break;
        case OpIpkStopAck:
            return ChNewBlock;
        default:
            return ChProtocol;
        }
    }
}

int PollingWait(std::int16_t period) {
    return period < 10 ? 10 : period;
}

int IpkReceiveTimeout(std::int16_t period) {
    if (period == 0) return -1;
    return period < 500 ? 500 : period;
}

int TcpConnectionThread(ConnContext& ctx, ConnRecord& rec) {
    return RunConnectionWorker(ctx, rec, std::make_unique<TcpChannel>(ctx, rec));
}

} // namespace dataserver
