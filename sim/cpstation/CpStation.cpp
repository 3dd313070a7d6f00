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

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

namespace sim {

namespace {

using cponline::CpRequestHeader;

// The scripted table: `jobs` TCP connections in block 0, slots 0.., and an image area in memory.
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
        std::fill(out.begin(), out.end(), 0);
        out[6] = cponline::EntryTcp;
        out[14] = block;
        out[15] = slot;
        return true;
    }
    bool TraceRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t> out) override {
        if (!EntryType(block, slot)) return false;
        std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(slot));
        return true;
    }

private:
    int jobs_;
    std::vector<std::uint8_t> image_;
};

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

    mutable std::mutex recordMutex; // guards requests (the serving thread and the test's thread)
    std::vector<CpRequestHeader> requests;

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
        bool atHeader = true;
        Channel(Impl& i, platform::net::TcpSocket& s) : impl(i), socket(s) {}
        int Receive(std::span<std::uint8_t> out) override {
            std::size_t done = 0;
            int e = socket.recvExact(out, done, platform::net::Deadline::never(), &impl.stop);
            if (e == 0 && atHeader && out.size() == cponline::kCpHeaderSize)
                if (auto h = CpRequestHeader::decode(out)) impl.Record(*h);
            atHeader = false;
            return e;
        }
        int Send(std::span<const std::uint8_t> data) override {
            std::size_t done = 0;
            return socket.sendAll(data, done, platform::net::Deadline::never(), &impl.stop);
        }
    };

    void Serve() {
        while (!stopping) {
            auto client = listener.accept(platform::net::Deadline::never(), &stop);
            if (!client) continue;
            server->ListConnectionsByKind();
            Channel channel(*this, *client);
            for (;;) {
                channel.atHeader = true;
                if (server->ServeRequest(channel) != 0) break;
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
            if (!i.mapped.open(i.options.image, cponline::kImageAreaSize,
                               platform::fs::MappedFile::Mode::ReadWrite))
                return i.mapped.error() ? i.mapped.error() : -1;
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
    }
    // The server's own listener only sets up its state; the station serves its clients itself so that it
    // can record every request.
    i.server = std::make_unique<cponline::CpServer>(*i.host, cponline::CpServerOptions{0x7F000001, 0, 200});
    if (auto* ds = dynamic_cast<dataserver::DataServerCpHost*>(i.host.get())) ds->SetServer(i.server.get());
    if (int e = i.server->Start()) return e;
    i.stopping = false;
    if (!i.options.serial.empty()) {
        if (int e = i.serialPort.open(i.options.serial)) {
            i.server->Stop();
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
            SerialCp cp(*i.server, i.serialPort, fault, [&i](const CpRequestHeader& h) { i.Record(h); });
            cp.Run(i.stop);
        });
        return 0;
    }
    if (int e = i.listener.listen({0x7F000001, i.options.port}, 1)) {
        i.server->Stop();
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

std::uint16_t CpStation::Port() const {
    return impl_->listener.port();
}

std::vector<cponline::CpRequestHeader> CpStation::Requests() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests;
}

std::vector<std::uint8_t> CpStation::Image() const {
    auto area = impl_->host ? impl_->host->ImageArea() : std::span<std::uint8_t>();
    return {area.begin(), area.end()};
}

} // namespace sim
