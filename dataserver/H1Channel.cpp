#include "dataserver/H1Channel.h"

#include "dataserver/RingLog.h"
#include "platform/bytes/bytes.h"
#include "platform/net/wsaerror.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace dataserver {

namespace net = platform::net;

namespace {

// Offsets of the connect block and the transfer header.
constexpr std::size_t kCbKind = 1, kCbRemoteMacLen = 4, kCbRemoteMac = 5, kCbRemoteTsapLen = 25,
                      kCbRemoteTsap = 26, kCbLocalTsapLen = 42, kCbLocalTsap = 43, kCbId = 76, kCbResult = 80;
constexpr std::size_t kThId = 4, kThLength = 8, kThOffset = 10, kThResult = 12;
constexpr std::uint8_t kActiveTransport = 1;
// The library's results for a call that cannot be served: the driver is not open, or not there.
constexpr std::uint16_t kH1NotOpen = 10, kH1NoDriver = 13;
// A receive's result when the message goes on in the next receive.
constexpr std::uint16_t kH1MoreData = 12;

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t off) {
    return platform::bytes::le16At(b, off).value_or(0xFFFF);
}

} // namespace

// One call of the library with its own block. The library writes into the block when the call completes,
// which may be after the channel stopped waiting for it (a time-out, the stop): such a call is abandoned
// and frees itself at its completion.
struct H1Call {
    std::mutex mutex; // guards done, abandoned and waker
    bool done = false;
    bool abandoned = false;
    net::Waker* waker = nullptr;
    std::vector<std::uint8_t> block;
    H1Completion completion{};

    explicit H1Call(std::size_t size) : block(size, 0) {
        completion.signal = &H1Call::signal;
        completion.context = this;
    }
    static void signal(void* context) {
        auto* c = static_cast<H1Call*>(context);
        std::unique_lock lock(c->mutex);
        c->done = true;
        if (c->abandoned) {
            lock.unlock();
            delete c;
            return;
        }
        if (c->waker) c->waker->wake();
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};

std::optional<H1ConnectBlock> BuildH1ConnectBlock(std::span<const std::uint8_t> head, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<H1ConnectBlock> {
        if (why) *why = reason;
        return std::nullopt;
    };
    head = head.first(std::min(head.size(), kH1HeadSize));
    if (head.size() < 2) return refuse("no head record");
    const std::size_t local = head[1];
    if (local > kH1MaxTsap) return refuse("local TSAP longer than 16 characters");
    const std::size_t remoteLenAt = local + 15;
    if (remoteLenAt >= head.size()) return refuse("remote part beyond the head record");
    const std::size_t remote = head[remoteLenAt];
    if (remote > kH1MaxTsap) return refuse("remote TSAP longer than 16 characters");
    if (remoteLenAt + 1 + remote > head.size()) return refuse("remote TSAP beyond the head record");

    H1ConnectBlock b{};
    b[kCbKind] = kActiveTransport;
    b[kCbRemoteMacLen] = 6;
    std::copy_n(head.begin() + static_cast<long>(local + 7), 6, b.begin() + kCbRemoteMac);
    b[kCbRemoteTsapLen] = static_cast<std::uint8_t>(remote);
    std::copy_n(head.begin() + static_cast<long>(remoteLenAt + 1), remote, b.begin() + kCbRemoteTsap);
    b[kCbLocalTsapLen] = static_cast<std::uint8_t>(local);
    std::copy_n(head.begin() + 2, local, b.begin() + kCbLocalTsap);
    return b;
}

std::array<std::uint8_t, kH1TransferHeaderSize> BuildH1TransferHeader(std::uint32_t id,
                                                                      std::uint16_t length) {
    std::array<std::uint8_t, kH1TransferHeaderSize> h{};
    for (int i = 0; i < 4; ++i)
        h[kThId + i] = static_cast<std::uint8_t>(id >> (8 * i));
    h[kThLength] = static_cast<std::uint8_t>(length);
    h[kThLength + 1] = static_cast<std::uint8_t>(length >> 8);
    return h;
}

H1Channel::H1Channel(ConnContext& ctx, ConnRecord& rec, const HarvonetCalls& harvonet)
    : TcpChannel(ctx, rec), harvonet_(harvonet) {
    // H1 job records carry no period: the connection polls every 10 ms.
    rec.job[16] = kH1PollPeriodMs;
    rec.job[17] = 0;
}

H1Channel::~H1Channel() {
    End();
    Abandon(pendingReceive_);
}

int H1Channel::Open() {
    return 0;
}

void H1Channel::Abandon(H1Call*& call) {
    if (!call) return;
    std::unique_lock lock(call->mutex);
    if (call->done) {
        lock.unlock();
        delete call;
    } else {
        call->abandoned = true;
        call->waker = nullptr;
    }
    call = nullptr;
}

int H1Channel::Await(H1Call* call, int timeoutMs, unsigned mask) {
    auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        if (call->isDone()) return 0;
        if (unsigned e = rec_.events.take(mask)) return ChannelEventResult(e);
        int w = net::waitFor(completion_.fd(), net::kReadable, deadline, &rec_.events.waker());
        if (w == 0) {
            completion_.consume();
            continue;
        }
        if (w == net::Woken) continue;
        if (w == net::WSAETIMEDOUT && deadline.passed()) return ChTimeout;
        return w;
    }
}

int H1Channel::Run(std::uint16_t (*fn)(std::uint8_t*, H1Completion*), H1Call* call, int timeoutMs,
                   unsigned mask) {
    {
        std::lock_guard lock(call->mutex);
        call->waker = &completion_;
    }
    const std::uint16_t r = fn ? fn(call->block.data(), &call->completion) : kH1NoDriver;
    if (r == kH1NotOpen || r == kH1NoDriver) return ChStop;
    if (r != 0) return r;
    return Await(call, timeoutMs, mask);
}

void H1Channel::Refuse(const std::string& why) {
    if (ctx_.log) ctx_.log->trace(TraceErrors, "H1 connection " + rec_.name + " refused: " + why);
}

int H1Channel::Connect(int /*timeoutMs*/) {
    std::string why;
    auto block = BuildH1ConnectBlock(rec_.head, &why);
    if (!block) {
        // A head record that does not fit the connect block is never connected: the worker ends.
        Refuse(why);
        return ChStop;
    }
    SetStatus(0, false);
    auto* call = new H1Call(kH1ConnectBlockSize);
    std::copy(block->begin(), block->end(), call->block.begin());
    {
        std::lock_guard lock(call->mutex);
        call->waker = &completion_;
    }
    const std::uint16_t r =
        harvonet_.H1Connect ? harvonet_.H1Connect(call->block.data(), &call->completion) : kH1NoDriver;
    if (r == kH1NotOpen || r == kH1NoDriver) {
        delete call;
        return ChStop;
    }
    if (r != 0) {
        delete call;
        SetConnState(rec_.trace, StateConnected, 0);
        return r;
    }
    // The id stands in the block as soon as the call returns; the connection completes later.
    {
        std::lock_guard lock(call->mutex);
        id_ = platform::bytes::le32At(call->block, kCbId).value_or(0);
    }
    haveId_ = true;
    SetConnState(rec_.trace, lastState_, static_cast<std::uint16_t>(id_));
    lastState_ = StateConnecting;
    int w = Await(call, -1, ConnEvents::Stop);
    if (w != 0) {
        Abandon(call);
        return w;
    }
    const std::uint16_t result = le16(call->block, kCbResult);
    delete call;
    SetConnState(rec_.trace, StateConnected, static_cast<std::uint16_t>(id_));
    lastState_ = StateConnected;
    return result;
}

void H1Channel::Close(std::uint16_t stateCode) {
    // The H1 worker records 1280 after a polling error too.
    if (stateCode == StateClosedAfterPollError) stateCode = StateClosed;
    SetStatus(0, true);
    SetConnState(rec_.trace, stateCode, static_cast<std::uint16_t>(id_));
    lastState_ = stateCode;
    if (haveId_ && harvonet_.H1Disconnect) harvonet_.H1Disconnect(id_);
    haveId_ = false;
    // The disconnect completes a receive still held; its block stays until then.
    Abandon(pendingReceive_);
}

int H1Channel::Poll() {
    if (rec_.role != 2) return ChNotServed;
    if (rec_.kind == KindFetch) return PollingLoop();
    if (rec_.kind == KindIpkFetch) return IpkLoop();
    return ChNotServed;
}

int H1Channel::Send(const std::uint8_t* buf, std::size_t n, int timeoutMs, int /*events*/) {
    auto* call = new H1Call(kH1TransferHeaderSize + n);
    auto h = BuildH1TransferHeader(id_, static_cast<std::uint16_t>(n));
    std::copy(h.begin(), h.end(), call->block.begin());
    std::copy_n(buf, n, call->block.begin() + kH1TransferHeaderSize);
    int r = Run(harvonet_.H1Send, call, timeoutMs, ConnEvents::Stop);
    if (r != 0) {
        if (r == ChStop || r == ChTimeout) {
            Abandon(call);
        } else {
            delete call;
        }
        return r;
    }
    const std::uint16_t result = le16(call->block, kThResult);
    delete call;
    return result;
}

int H1Channel::ReceiveMessage(std::uint8_t* dst, std::size_t capacity, int timeoutMs, unsigned mask,
                              std::size_t& count, std::uint16_t& result) {
    H1Call* call = pendingReceive_;
    pendingReceive_ = nullptr;
    int r = 0;
    if (call && call->block.size() != kH1TransferHeaderSize + capacity) Abandon(call);
    if (call) {
        r = Await(call, timeoutMs, mask);
    } else {
        call = new H1Call(kH1TransferHeaderSize + capacity);
        auto h = BuildH1TransferHeader(id_, static_cast<std::uint16_t>(capacity));
        std::copy(h.begin(), h.end(), call->block.begin());
        r = Run(harvonet_.H1Receive, call, timeoutMs, mask);
        if (r != 0 && r != ChStop && r != ChTimeout && r != ChWriteRequest && r != ChNewBlock) {
            delete call; // the library refused it: no completion comes
            return r;
        }
    }
    if (r == ChWriteRequest || r == ChNewBlock) {
        // The receive stays with the library; the next receive takes it up, so no message is lost.
        pendingReceive_ = call;
        return r;
    }
    if (r != 0) {
        Abandon(call);
        return r;
    }
    result = le16(call->block, kThResult);
    count = std::min<std::size_t>(le16(call->block, kThOffset), capacity);
    std::copy_n(call->block.begin() + kH1TransferHeaderSize, count, dst);
    delete call;
    return 0;
}

int H1Channel::Receive(std::uint8_t* buf, std::size_t n, int timeoutMs, int events) {
    unsigned mask = ConnEvents::Stop;
    if (events >= 4) mask |= ConnEvents::WriteRequest | ConnEvents::NewBlock;
    auto deadline = DeadlineIn(timeoutMs);
    std::size_t got = 0;
    while (got < n) {
        std::size_t count = 0;
        std::uint16_t result = 0;
        int left = deadline.bounded() ? std::max(deadline.remainingMs(), 1) : -1;
        // Only the stop event may break into a telegram that has begun to arrive.
        int r = ReceiveMessage(buf + got, n - got, left, got == 0 ? mask : unsigned{ConnEvents::Stop}, count,
                               result);
        if (r != 0) return r;
        if (result != 0 && result != kH1MoreData) return result;
        if (count == 0) return ChPeerClosed;
        got += count;
    }
    return 0;
}

int H1Channel::Fetch(S5Zugr& block, int timeoutMs) {
    if (block.area == AreaNone) return 0;
    const std::uint32_t n = AreaBytes(block.area, block.length);
    if (n > kFetchDataBytes || AllocBlockBuffer(block) == nullptr) {
        // No fetch can carry this block: its items stay bad, the others are served.
        block.status = net::WSAEMSGSIZE;
        return 0;
    }
    S5HeaderBytes hdr = BuildS5Request({OpFetch, block.area, block.db, block.start, block.length, 0});
    std::memcpy(telegram_.data(), hdr.data(), hdr.size());
    TraceTelegram(rec_.trace, TgRequest, 0, telegram_.data(), kS5HeaderSize);
    WaitTestStep();
    int r = Send(telegram_.data(), kS5HeaderSize, -1, 2);
    if (r != 0) return block.status = r;
    // The acknowledgement and its data are one message; an acknowledgement with an error comes alone.
    std::size_t count = 0;
    std::uint16_t result = 0;
    r = ReceiveMessage(telegram_.data(), kS5HeaderSize + n, timeoutMs, ConnEvents::Stop, count, result);
    if (r != 0) return block.status = r;
    if (result != 0) return block.status = result == kH1MoreData ? ChProtocol : result;
    auto ack = ParseS5Ack(std::span(telegram_.data(), std::min<std::size_t>(count, kS5HeaderSize)));
    if (count < kS5HeaderSize || !ack || ack->opcode != OpFetchAck) return block.status = ChProtocol;
    block.status = ack->error;
    if (ack->error == 0) {
        if (count != kS5HeaderSize + n) return block.status = ChProtocol;
        std::memcpy(block.buffer.data(), telegram_.data() + kS5HeaderSize, n);
        block.read = true;
    }
    TraceTelegram(rec_.trace, TgReply, ack->error, telegram_.data(), static_cast<std::uint32_t>(count));
    WaitTestStep();
    return 0;
}

int H1Channel::IpkWrite(S5Item& item) {
    int r = TcpChannel::IpkWrite(item);
    if (r == 0 && item.zugr) r = IpkStart(*item.zugr);
    return r;
}

void H1Channel::TraceIpkHeader() {
    TraceTelegram(rec_.trace, TgReply, telegram_[8], telegram_.data(), kS5HeaderSize);
}

int H1Channel::ServeIpkItem(S5Item& item, bool arrived) {
    int r = 0;
    // A bit or byte half is written once its block has come, with the PLC's other bits.
    if ((item.flags.load() & ItemWritePending) && !WaitsForBlockData(item) && TakeWrite(item)) {
        // The item keeps the value converted from the block, from before the write, until the PLC sends
        // the block with the new one.
        PointValue before = item.value;
        r = IpkWriteItem(item);
        item.value = std::move(before);
    }
    if (rec_.flags.load() & ConnTopicOpen) {
        if (arrived) ReportItem(item);
    } else {
        TraceClosedTopic(item);
        // It leaves the active list with its flag (the connection is locked here), as a deactivation
        // does: an inactive item left in the list would be activated a second time, or outlive its
        // deletion there.
        if (item.flags.fetch_and(~ItemActive) & ItemActive) {
            rec_.activeItems.remove(&item);
            ++rec_.activeGeneration;
            if (item.zugr && item.zugr->m_nLinkedItems > 0) --item.zugr->m_nLinkedItems;
        }
        // A write still waiting for the block goes out all the same, as after a deactivation.
        if (TakeWrite(item)) {
            HandOverWrite(ctx_, rec_, item);
            rec_.events.signal(ConnEvents::WriteRequest);
        }
    }
    return r;
}

// Between two cycles the connection's events end the wait; a completion there (a receive still held when
// the partner went away) ends the polling loop.
int H1Channel::WaitForNextCycle(int periodMs) {
    auto deadline = DeadlineIn(periodMs);
    for (;;) {
        if (unsigned e = rec_.events.take(ConnEvents::Stop | ConnEvents::WriteRequest | ConnEvents::NewBlock))
            return e == ConnEvents::Stop ? ChStop : 0;
        if (pendingReceive_ && pendingReceive_->isDone()) return ChPeerClosed;
        int w = net::waitFor(completion_.fd(), net::kReadable, deadline, &rec_.events.waker());
        if (w == 0) {
            completion_.consume();
            continue;
        }
        if (w == net::Woken) continue;
        if (w == net::WSAETIMEDOUT && deadline.passed()) return 0;
        return w;
    }
}

int Tp4ConnectionThread(ConnContext& ctx, ConnRecord& rec, const HarvonetCalls& harvonet) {
    return RunConnectionWorker(ctx, rec, std::make_unique<H1Channel>(ctx, rec, harvonet));
}

WorkerFunction H1Worker(const HarvonetCalls& harvonet) {
    return [harvonet](ConnContext& ctx, ConnRecord& rec) { return Tp4ConnectionThread(ctx, rec, harvonet); };
}

} // namespace dataserver
