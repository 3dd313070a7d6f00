#include "sim/cpstation/SerialCp.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
constexpr std::uint8_t STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, DLE = 0x10, NAK = 0x15, SYN = 0x16;
constexpr int ByteWaitMs = 5000; // a PC that stops in the middle of an exchange is given up

// The server's side of one request: the request bytes in, the reply bytes out.
struct BufferChannel : cponline::CpServer::Channel {
    const std::vector<std::uint8_t>& in;
    std::size_t at = 0;
    std::vector<std::uint8_t> out;
    explicit BufferChannel(const std::vector<std::uint8_t>& request) : in(request) {}
    int Receive(std::span<std::uint8_t> o) override {
        if (in.size() - at < o.size()) return -1;
        std::memcpy(o.data(), in.data() + at, o.size());
        at += o.size();
        return 0;
    }
    int Send(std::span<const std::uint8_t> data) override {
        out.insert(out.end(), data.begin(), data.end());
        return 0;
    }
};

std::vector<std::uint8_t> ReplyHeader(std::uint8_t group, std::uint8_t sub, std::uint8_t function,
                                      std::uint8_t state, std::int16_t result, std::uint32_t length) {
    cponline::CpRequestHeader h;
    h.group = group;
    h.subFunction = sub;
    h.function = function;
    h.state = state;
    h.result = result;
    h.length = length;
    const auto e = h.encode();
    return {e.begin(), e.end()};
}
} // namespace

SerialCp::SerialCp(cponline::CpServer& server, platform::serial::Port& port, SerialFault fault,
                   std::function<void(const cponline::CpRequestHeader&)> record)
    : server_(server), port_(port), fault_(fault), record_(std::move(record)) {}

bool SerialCp::Next(std::uint8_t& b) {
    for (;;) {
        if (port_.read({&b, 1}) == 1) return true;
        if (!port_.waitReadable(ByteWaitMs, stop_)) return false;
    }
}

bool SerialCp::Expect(std::uint8_t want) {
    std::uint8_t b = 0;
    return Next(b) && b == want;
}

void SerialCp::Send(std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> v(bytes);
    port_.write(v, 1000);
}

void SerialCp::SendFrame(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : frame) {
        out.push_back(b);
        if (b == DLE) out.push_back(DLE);
    }
    out.push_back(DLE);
    out.push_back(ETX);
    port_.write(out, 5000);
}

void SerialCp::Run(platform::net::Waker& stop) {
    stop_ = &stop;
    server_.ListConnectionsByKind();
    for (;;) {
        if (!port_.waitReadable(-1, &stop)) {
            if (stop.consume()) return;
            continue;
        }
        std::uint8_t b = 0;
        if (port_.read({&b, 1}) != 1) continue;
        if (b == 0x00 && OnLinkEvent) OnLinkEvent("disconnect");
        if (b != STX) continue; // the disconnect byte 0x00 and stray bytes
        if (fault_ == SerialFault::Silent) continue;
        Exchange();
    }
}

bool SerialCp::Exchange() {
    Send({DLE, ACK});
    std::uint8_t first = 0;
    if (!Next(first)) return false;
    Send({STX});
    if (!Expect(DLE) || !Expect(ACK)) return false;
    Send({SYN, DLE, ETX});
    if (!Expect(DLE) || !Expect(ACK)) return false;
    // The request frame, DLE doubled, up to DLE EOT.
    std::vector<std::uint8_t> request;
    for (;;) {
        std::uint8_t c = 0;
        if (!Next(c)) return false;
        if (c != DLE) {
            request.push_back(c);
            continue;
        }
        if (!Next(c)) return false;
        if (c == EOT) break;
        request.push_back(c); // a doubled DLE
    }
    if (fault_ == SerialFault::NakOnce && !nakDone_) {
        nakDone_ = true;
        Send({DLE, NAK});
        return true;
    }
    Send({DLE, ACK});
    std::vector<std::uint8_t> frame;
    if (first == 'S') {
        // The connect block: the forwarding to the station it names is always granted.
        if (OnLinkEvent) OnLinkEvent("connect");
        frame = ReplyHeader(cponline::GroupSystem, 1, 0, server_.State(), 0, 0);
        frame.insert(frame.begin(), 0xFF);
    } else {
        frame = Serve(request);
        if (frame.empty()) return true; // a run request: the CP restarts and answers nothing
    }
    Send({STX});
    if (!Expect(DLE) || !Expect(ACK)) return false;
    if (fault_ == SerialFault::LongFrame && !longDone_) {
        longDone_ = true;
        frame.resize(40000, 0x55);
    }
    SendFrame(frame);
    return Expect(DLE) && Expect(ACK);
}

std::vector<std::uint8_t> SerialCp::Serve(const std::vector<std::uint8_t>& request) {
    auto h = cponline::CpRequestHeader::decode(request);
    if (!h) return {};
    // The second exchange of a test request whose data the CP asked for repeats the first one's header.
    const std::vector<std::uint8_t> head(request.begin(), request.begin() + cponline::kCpHeaderSize);
    const bool dataAsked = !awaitedHeader_.empty() && head == awaitedHeader_;
    awaitedHeader_.clear();
    const bool firstOfOperation =
        !dataAsked && !(h->group == cponline::GroupModule &&
                        ((h->function == 1 && !pending_.empty()) || (h->function == 2 && downloadTotal_)));
    if (firstOfOperation && record_) record_(*h);
    std::vector<std::uint8_t> data(request.begin() + cponline::kCpHeaderSize, request.end());

    // A test request whose first exchange announces data without carrying them (the status words'
    // interface byte: the PC sends it only when the CP asks): a block that is not the last asks for them,
    // and the request is served when the next exchange brings them.
    if (h->group == cponline::GroupTest && data.size() < h->length && !dataAsked) {
        awaitedHeader_ = head;
        auto frame = ReplyHeader(h->group, h->subFunction, h->function, server_.State(), 0, h->length);
        frame.insert(frame.begin(), 0);
        return frame;
    }

    // An upload goes out in blocks of BlockBytes; every block's header names the whole length.
    if (h->group == cponline::GroupModule && h->function == 1) {
        if (pending_.empty()) {
            std::vector<std::uint8_t> whole(request.begin(), request.begin() + cponline::kCpHeaderSize);
            BufferChannel c(whole);
            server_.ServeRequest(c);
            pending_ = std::move(c.out);
            pendingSent_ = 0;
        }
        const std::size_t dataBytes = pending_.size() - cponline::kCpHeaderSize;
        const std::size_t n = std::min<std::size_t>(SerialCp::BlockBytes, dataBytes - pendingSent_);
        const bool last = pendingSent_ + n >= dataBytes;
        std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(last ? 0xFF : 0)};
        frame.insert(frame.end(), pending_.begin(), pending_.begin() + cponline::kCpHeaderSize);
        const auto at =
            pending_.begin() + static_cast<std::ptrdiff_t>(cponline::kCpHeaderSize + pendingSent_);
        frame.insert(frame.end(), at, at + static_cast<std::ptrdiff_t>(n));
        pendingSent_ += n;
        if (last) pending_.clear();
        return frame;
    }
    // A download is taken in chunks: each reply names the next chunk plus 10.
    if (h->group == cponline::GroupModule && h->function == 2 && h->length > 0) {
        if (!downloadTotal_) {
            downloadTotal_ = h->length;
            download_.assign(request.begin(), request.begin() + cponline::kCpHeaderSize);
        } else {
            download_.insert(download_.end(), data.begin(), data.end());
        }
        const std::uint32_t have = static_cast<std::uint32_t>(download_.size() - cponline::kCpHeaderSize);
        if (have < downloadTotal_) {
            const std::uint32_t next = std::min(SerialCp::BlockBytes, downloadTotal_ - have);
            auto frame = ReplyHeader(h->group, h->subFunction, h->function, server_.State(), 0, next + 10);
            frame.insert(frame.begin(), 0);
            return frame;
        }
        // Everything is there: the server takes it as one request.
        std::vector<std::uint8_t> whole = std::move(download_);
        for (int i = 0; i < 4; ++i)
            whole[6 + i] = static_cast<std::uint8_t>(downloadTotal_ >> (8 * i));
        downloadTotal_ = 0;
        download_.clear();
        BufferChannel c(whole);
        server_.ServeRequest(c);
        std::vector<std::uint8_t> frame{0xFF};
        frame.insert(frame.end(), c.out.begin(), c.out.end());
        return frame;
    }
    if (std::vector<std::uint8_t> own; ServeOwn && ServeOwn(*h, data, own)) {
        own.insert(own.begin(), 0xFF);
        return own;
    }
    BufferChannel c(request);
    server_.ServeRequest(c);
    if (h->group == cponline::GroupSystem && h->function == 3) return {};
    std::vector<std::uint8_t> frame{0xFF};
    frame.insert(frame.end(), c.out.begin(), c.out.end());
    return frame;
}

} // namespace sim
