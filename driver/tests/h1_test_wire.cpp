/*
 * Joins two protocol engines in memory, so that a test decides when frames move and time passes. A
 * request goes in through a station's issue and comes back, filed under its tag, through the
 * completion callback. Frames an engine sends wait in the peer's inbox until Wire::run delivers
 * them. The functions at the end lay out request buffers and read the data of a completed receive.
 */
#include "driver/tests/h1_test_wire.h"

#include <algorithm>

namespace harvo::test {

std::uint16_t Completed::le16(std::size_t off) const {
    return platform::bytes::le16At(request->buffer, off).value_or(0xFFFF);
}

Station::Station(Mac m, std::uint32_t maxVBs, std::uint32_t packetFilter) : mac(m) {
    inst = std::make_unique<OpenInstance>(
        *this,
        [this](std::unique_ptr<IoRequest> r, std::uint32_t status, std::size_t bytes) {
            // The tag is read out first, because the next line moves the request away and leaves
            // `r` null.
            const std::uint64_t tag = r->tag;
            done[tag] = Completed{std::move(r), status, bytes};
        },
        maxVBs, packetFilter);
    inst->setIdNotice([this](const IoRequest& r) { earlyIds[r.tag] = r.buffer; });
}

int Station::sendFrame(ByteSpan head, ByteSpan data) {
    Bytes f(head.begin(), head.end());
    f.insert(f.end(), data.begin(), data.end());
    // Recorded before the filter is asked, so `sent` also holds the dropped frames; the engine
    // gets 0 for those too.
    sent.push_back(f);
    if (peer && !(drop && drop(f))) peer->inbox.push_back(f);
    return 0;
}

std::uint64_t Station::issue(std::uint32_t code, Bytes buffer) {
    auto r = std::make_unique<IoRequest>();
    r->code = code;
    r->buffer = std::move(buffer);
    r->tag = nextTag++;
    const std::uint64_t tag = r->tag;
    inst->ProtocolIoControl(std::move(r));
    return tag;
}

void Station::initialise() {
    issue(IOCTL_INITIALISE, {});
}

Wire::Wire(std::uint32_t maxVBs) : a(MacA, maxVBs), b(MacB, maxVBs) {
    // Each station points at the other inside this object, so a Wire has to stay where it was
    // built.
    a.peer = &b;
    b.peer = &a;
}

void Wire::run(std::uint32_t ms) {
    for (std::uint32_t i = 0; i < ms; ++i) {
        // Station a is drained first: what it sends meanwhile reaches b in the same millisecond,
        // while b's replies wait for the next.
        for (Station* s : {&a, &b}) {
            while (!s->inbox.empty()) {
                Bytes f = std::move(s->inbox.front());
                s->inbox.pop_front();
                s->inst->ProtocolReceiveIndicate(f);
            }
        }
        a.inst->tp4_Task();
        b.inst->tp4_Task();
        ++now;
        // `now` carries over between calls, so single steps from runUntil keep the rhythm: after
        // run(7), the timers tick in the third further millisecond.
        if (now % 10 == 0) {
            a.inst->tp4_TimerTask();
            b.inst->tp4_TimerTask();
        }
    }
}

bool Wire::runUntil(Station& s, std::uint64_t tag, std::uint32_t limitMs) {
    for (std::uint32_t i = 0; i < limitMs && !s.isDone(tag); ++i)
        run(1);
    return s.isDone(tag);
}

Bytes connectBlock(std::uint8_t kind, const Mac& remote, const std::string& localTsap,
                   const std::string& remoteTsap, const std::string& connectData) {
    // Zero-filled, so the bytes behind a short text stay zero. Each length is stored in one byte,
    // which limits a text to 255.
    Bytes b(ConnectBlockSize, 0);
    b[cb::Kind] = kind;
    b[cb::RemoteMacLen] = 6;
    std::copy(remote.begin(), remote.end(), b.begin() + cb::RemoteMac);
    b[cb::RemoteTsapLen] = static_cast<std::uint8_t>(remoteTsap.size());
    std::copy(remoteTsap.begin(), remoteTsap.end(), b.begin() + cb::RemoteTsap);
    b[cb::LocalTsapLen] = static_cast<std::uint8_t>(localTsap.size());
    std::copy(localTsap.begin(), localTsap.end(), b.begin() + cb::LocalTsap);
    b[cb::ConnectDataLen] = static_cast<std::uint8_t>(connectData.size());
    std::copy(connectData.begin(), connectData.end(), b.begin() + cb::ConnectData);
    return b;
}

Bytes transferBlock(std::uint16_t id, ByteSpan data, bool more) {
    platform::bytes::Writer w;
    w.le32(0)
        .le32(id | (more ? th::MoreData : 0))
        .le16(static_cast<std::uint16_t>(data.size()))
        .le16(0)
        .le16(0);
    w.raw(data);
    return w.take();
}

Bytes receiveBlock(std::uint16_t id, std::size_t capacity) {
    platform::bytes::Writer w;
    // The last field starts as 0xFFFF, so a zero found there after completion was written by the
    // engine.
    w.le32(0).le32(id).le16(static_cast<std::uint16_t>(capacity)).le16(0).le16(0xFFFF);
    w.zeros(capacity);
    return w.take();
}

Bytes closeBlock(std::uint32_t idOrIndex) {
    platform::bytes::Writer w;
    w.le32(idOrIndex).le16(0xFFFF);
    return w.take();
}

ByteSpan receivedData(const Completed& c) {
    // The count comes from the block itself, and the view is valid only while `c` keeps its
    // buffer.
    const std::size_t n = c.le16(th::Offset);
    return ByteSpan(c.request->buffer).subspan(TransferHeaderSize, n);
}

} // namespace harvo::test
