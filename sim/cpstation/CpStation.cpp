#include "sim/cpstation/CpStation.h"

#include "dataserver/ConnRecord.h"
#include "dataserver/ConnScan.h"
#include "dataserver/cpserver/CpServer.h"
#include "dataserver/cpserver/DataServerCpHost.h"
#include "platform/fs/mapped.h"
#include "platform/net/tcp.h"
#include "platform/net/wait.h"
#include "platform/serial/serial.h"
#include "sim/cpstation/SerialCp.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

namespace sim {

namespace {

using cponline::CpRequestHeader;

// The scripted table: `jobs` TCP connections in block 0, slots 0.., and an image area in memory. Each job
// reports a status record that changes with every request (so a poll shows movement and a trace adds a
// line), and a TCP connection record: local port 2000 + slot to 127.0.0.1 port 102, named "TCP-Auftrag n".
class JobsHost : public cponline::CpServerHost {
public:
    explicit JobsHost(int jobs) : jobs_(jobs), image_(cponline::kImageAreaSize, 0) {}
    std::span<std::uint8_t> ImageArea() override { return image_; }
    bool CheckImage() override {
        return image_[192] == 0xA5 && image_[193] == 0xA5 && image_[194] == 0xA5 && image_[195] == 0xA5;
    }
    void InvalidateImage() override { std::fill(image_.begin() + 192, image_.begin() + 196, 0x5A); }
    void RebuildConnections() override {}
    int EntryType(std::uint8_t block, std::uint8_t slot) override {
        return block == 0 && slot < jobs_ ? cponline::EntryTcp : 0;
    }
    bool StatusRecord(std::uint8_t block, std::uint8_t slot,
                      std::span<std::uint8_t, cponline::kStatusRecordSize> out) override {
        if (!EntryType(block, slot)) return false;
        const std::uint16_t n = ++requests_[slot];
        std::fill(out.begin(), out.end(), 0);
        auto put16 = [&](std::size_t off, std::uint16_t v) {
            out[off] = static_cast<std::uint8_t>(v);
            out[off + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        put16(0, 1);                    // marked: a new event
        put16(2, 0x1300);               // active, established
        put16(4, n);                    // the value: the request count
        put16(6, slot % 2 ? 145 : 147); // read or write, active
        put16(8, 0x40);                 // finished
        put16(10, 0);                   // no error
        put16(12, 4);                   // four data bytes
        out[14] = block;
        out[15] = slot;
        out[16] = static_cast<std::uint8_t>(n);
        out[17] = static_cast<std::uint8_t>(n >> 8);
        return true;
    }
    bool TraceRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t> out) override {
        if (!EntryType(block, slot) || out.size() < 46) return false;
        std::fill(out.begin(), out.end(), 0);
        const std::uint16_t local = static_cast<std::uint16_t>(2000 + slot), remote = 102;
        out[0] = static_cast<std::uint8_t>(local);
        out[1] = static_cast<std::uint8_t>(local >> 8);
        const std::uint8_t ip[4] = {127, 0, 0, 1};
        std::copy(ip, ip + 4, out.begin() + 2);
        out[6] = static_cast<std::uint8_t>(remote);
        out[7] = static_cast<std::uint8_t>(remote >> 8);
        const std::string name = "TCP-Auftrag " + std::to_string(slot);
        std::copy(name.begin(), name.end(), out.begin() + 9);
        out[41] = block;
        out[42] = slot;
        out[45] = 1;
        return true;
    }

private:
    int jobs_;
    std::vector<std::uint8_t> image_;
    std::map<int, std::uint16_t> requests_;
};

// The status words of one interface (test request function 1, sub-function 6, one data byte: the SSNR):
// one byte per job number 0..223, 0x02 (job running) where the table has a connection, else 0.
bool IsStatusWordRequest(const CpRequestHeader& h) {
    return h.group == cponline::GroupTest && (h.subFunction & 0x7F) == 6 && h.function == 1;
}

std::vector<std::uint8_t> StatusWordReply(cponline::CpServerHost& host, std::uint8_t state,
                                          const CpRequestHeader& request,
                                          std::span<const std::uint8_t> data) {
    CpRequestHeader h = request;
    h.state = state;
    std::vector<std::uint8_t> words;
    if (data.size() == 1 && data[0] < 16) {
        const std::uint8_t ssnr = data[0];
        h.result = cponline::ResultDone;
        words.assign(224, 0);
        for (int j = 0; j < 224; ++j)
            if (host.EntryType(ssnr, static_cast<std::uint8_t>(j))) words[static_cast<std::size_t>(j)] = 0x02;
    } else {
        h.result = cponline::ResultBadLength;
    }
    h.length = static_cast<std::uint32_t>(words.size());
    const auto head = h.encode();
    std::vector<std::uint8_t> out(head.size() + words.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(words.begin(), words.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

} // namespace

struct CpStation::Impl {
    CpStationOptions options;
    platform::fs::MappedFile mapped;
    std::vector<std::uint8_t> memoryImage;
    dataserver::ConnContext ctx;
    std::unique_ptr<cponline::CpServerHost> host;
    std::unique_ptr<cponline::CpServer> server;
    platform::net::TcpListener listener;
    platform::serial::Port serialPort;
    platform::net::Waker stop;
    std::atomic<bool> stopping{false};
    std::thread thread;
    // As the data server's CP request server: a client without a request for idleMs, or silent for
    // silenceMs inside one, is closed and the next is served (CPSERVER_IDLE_MS, CPSERVER_REQUEST_MS).
    int idleMs = 30000, silenceMs = 10000;
    std::string problem; // why Start failed

    platform::net::Deadline Within(int ms) const {
        return platform::net::Deadline(platform::clock::systemClock(), ms);
    }
    // Exactly out.size() bytes; each wait for the next ones ends after silenceMs, and at once on the stop.
    int ReceiveQuiet(platform::net::TcpSocket& s, std::span<std::uint8_t> out) {
        std::size_t done = 0;
        while (done < out.size()) {
            std::size_t got = 0;
            if (int e = s.recvSome(out.subspan(done), got, Within(silenceMs), &stop)) return e;
            done += got;
        }
        return 0;
    }
    int SendQuiet(platform::net::TcpSocket& s, std::span<const std::uint8_t> data) {
        std::size_t done = 0;
        return s.sendAll(data, done, Within(silenceMs), &stop);
    }

    mutable std::mutex
        recordMutex; // guards requests and linkEvents (the serving thread and the test's thread)
    std::vector<CpRequestHeader> requests;
    std::vector<std::string> linkEvents;

    void LinkEvent(std::string e) {
        std::lock_guard lock(recordMutex);
        linkEvents.push_back(std::move(e));
    }

    void Record(const CpRequestHeader& h) {
        std::lock_guard lock(recordMutex);
        requests.push_back(h);
        if (options.record.empty()) return;
        std::ofstream out(options.record, std::ios::app);
        out << int(h.group) << ' ' << int(h.subFunction) << ' ' << int(h.function) << ' ' << h.length << '\n';
    }

    // One client's requests; the first 10 bytes the server reads of a request are its header.
    struct Channel : cponline::CpServer::Channel {
        Impl& impl;
        platform::net::TcpSocket& socket;
        // The header the station read itself before handing the request to the server.
        std::vector<std::uint8_t> header;
        Channel(Impl& i, platform::net::TcpSocket& s) : impl(i), socket(s) {}
        int Receive(std::span<std::uint8_t> out) override {
            if (!header.empty() && out.size() == header.size()) {
                std::copy(header.begin(), header.end(), out.begin());
                header.clear();
                return 0;
            }
            return impl.ReceiveQuiet(socket, out);
        }
        int Send(std::span<const std::uint8_t> data) override { return impl.SendQuiet(socket, data); }
    };

    // One request: the header read and recorded here; the status words answered here, everything else by
    // the server.
    int ServeOne(Channel& channel) {
        std::array<std::uint8_t, cponline::kCpHeaderSize> head{};
        if (int e = channel.socket.waitReadable(Within(idleMs), &stop)) return e;
        if (int e = ReceiveQuiet(channel.socket, head)) return e;
        const auto h = CpRequestHeader::decode(head);
        if (h) Record(*h);
        if (h && IsStatusWordRequest(*h)) {
            if (h->length > 1024) return -1;
            std::vector<std::uint8_t> data(h->length);
            if (int e = ReceiveQuiet(channel.socket, data)) return e;
            const auto reply = StatusWordReply(*host, server->State(), *h, data);
            return SendQuiet(channel.socket, reply);
        }
        channel.header.assign(head.begin(), head.end());
        return server->ServeRequest(channel);
    }

    void Serve() {
        while (!stopping) {
            auto client = listener.accept(platform::net::Deadline::never(), &stop);
            if (!client) continue;
            server->ListConnectionsByKind();
            Channel channel(*this, *client);
            while (ServeOne(channel) == 0) {
            }
            server->ReleaseTestStep();
            client->shutdown();
            client->close();
        }
    }
};

CpStation::CpStation(CpStationOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

CpStation::~CpStation() {
    Stop();
}

int CpStation::Start() {
    auto& i = *impl_;
    if (i.options.jobs >= 0) {
        i.host = std::make_unique<JobsHost>(i.options.jobs);
    } else {
        std::span<std::uint8_t> area;
        if (!i.options.image.empty()) {
            // A device or a folder is no image to map.
            std::error_code ec;
            if (std::filesystem::exists(i.options.image, ec) &&
                !std::filesystem::is_regular_file(i.options.image, ec)) {
                i.problem = "the image " + i.options.image + " cannot be opened: it is no file";
                return -1;
            }
            if (!i.mapped.open(i.options.image, cponline::kImageAreaSize,
                               platform::fs::MappedFile::Mode::ReadWrite)) {
                const int e = i.mapped.error() ? i.mapped.error() : -1;
                i.problem = "the image " + i.options.image +
                            " cannot be opened: " + (e > 0 ? std::strerror(e) : "error " + std::to_string(e));
                return e;
            }
            area = i.mapped.bytes();
        } else {
            i.memoryImage.assign(cponline::kImageAreaSize, 0);
            area = i.memoryImage;
        }
        // The station serves the image and lists its connections, but connects to no PLC: its workers end
        // at once.
        auto idle = [](dataserver::ConnContext&, dataserver::ConnRecord&) { return 0; };
        auto host = std::make_unique<dataserver::DataServerCpHost>(i.ctx, area,
                                                                   dataserver::ScanWorkers{idle, idle, idle});
        i.host = std::move(host);
        // As a CP at power-up, the station takes its connections from the stored image.
        i.host->RebuildConnections();
    }
    // The server's own listener only sets up its state; the station serves its clients itself so that it
    // can record every request.
    // The scripted table has no connection workers that could signal a step: a trace selection does not
    // wait for one.
    i.server = std::make_unique<cponline::CpServer>(
        *i.host, cponline::CpServerOptions{0x7F000001, 0, i.options.jobs >= 0 ? 0 : 200});
    if (auto* ds = dynamic_cast<dataserver::DataServerCpHost*>(i.host.get())) ds->SetServer(i.server.get());
    if (int e = i.server->Start()) {
        i.problem = "cannot serve the CP requests (error " + std::to_string(e) + ")";
        return e;
    }
    i.stopping = false;
    if (!i.options.serial.empty()) {
        if (int e = i.serialPort.open(i.options.serial)) {
            i.server->Stop();
            i.problem = "cannot serve on " + i.options.serial + " (error " + std::to_string(e) + ")";
            return e;
        }
        platform::serial::LineSettings line; // as the transfer window's port: 9600 baud, 8 bits, even parity
        line.parity = platform::serial::Parity::Even;
        i.serialPort.apply(line);
        const SerialFault fault = i.options.fault == "nak"      ? SerialFault::NakOnce
                                  : i.options.fault == "silent" ? SerialFault::Silent
                                  : i.options.fault == "long"   ? SerialFault::LongFrame
                                                                : SerialFault::None;
        i.thread = std::thread([&i, fault] {
            SerialCp cp(*i.server, i.serialPort, fault, [&i](const CpRequestHeader& h) {
                i.Record(h);
                i.LinkEvent("request " + std::to_string(h.group) + " " +
                            std::to_string(h.subFunction & 0x7F) + " " + std::to_string(h.function));
            });
            cp.OnLinkEvent = [&i](const char* e) { i.LinkEvent(e); };
            cp.ServeOwn = [&i](const CpRequestHeader& h, std::span<const std::uint8_t> data,
                               std::vector<std::uint8_t>& reply) {
                if (!IsStatusWordRequest(h)) return false;
                reply = StatusWordReply(*i.host, i.server->State(), h, data);
                return true;
            };
            cp.Run(i.stop);
        });
        return 0;
    }
    cponline::CpServerOptions deadlines;
    std::string unused;
    cponline::ApplyCpServerSettings(deadlines, "", "", unused);
    i.idleMs = deadlines.idleTimeoutMs;
    i.silenceMs = deadlines.requestTimeoutMs;
    // Clients that come while another is served wait in the backlog for their turn.
    if (int e = i.listener.listen({0x7F000001, i.options.port}, 8)) {
        i.server->Stop();
        i.problem = "cannot serve on 127.0.0.1:" + std::to_string(i.options.port) + " (error " +
                    std::to_string(e) + ")";
        return e;
    }
    i.thread = std::thread([&i] { i.Serve(); });
    return 0;
}

void CpStation::Stop() {
    auto& i = *impl_;
    i.stopping = true;
    i.stop.wake();
    if (i.thread.joinable()) i.thread.join();
    i.listener.close();
    i.serialPort.close();
    if (i.server) i.server->Stop();
    i.mapped.flush();
}

const std::string& CpStation::Problem() const {
    return impl_->problem;
}

std::uint16_t CpStation::Port() const {
    return impl_->listener.port();
}

std::vector<cponline::CpRequestHeader> CpStation::Requests() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests;
}

std::vector<std::string> CpStation::LinkEvents() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->linkEvents;
}

std::vector<std::uint8_t> CpStation::Image() const {
    auto area = impl_->host ? impl_->host->ImageArea() : std::span<std::uint8_t>();
    return {area.begin(), area.end()};
}

} // namespace sim
