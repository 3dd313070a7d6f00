// The user-mode H1 library: one connection to the harvo daemon (one open handle of the device), a reader
// thread that takes the daemon's answers and completes the callers' requests.
#include "outside/harvonet/include/harvonet.h"
#include "platform/export/export.h"

#include "platform/bytes/bytes.h"
#include "platform/ipc/ipc.h"
#include "protocol/h1/H1Blocks.h"
#include "protocol/h1/HarvoDevice.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace harvo;

// A request on its way: where its answer goes and who waits for it.
struct Pending {
    std::uint8_t* block = nullptr; // where the answer is written: the caller's block or `own`
    std::size_t size = 0;
    std::vector<std::uint8_t> own; // the block of a request the library makes itself
    H1Completion completion{};
    bool noticed = false; // a transport open's connection id has arrived
    bool done = false;
    std::uint32_t status = 0;
};

class Device {
public:
    ~Device() { close(); }
    std::uint16_t open();
    std::uint16_t close();
    // Passes one request whose answer goes into `block` (size bytes, the caller's). With `waitForNotice`
    // the call returns when the connection id stands in the block; with `wait` when the request completed.
    std::uint16_t request(std::uint32_t code, std::shared_ptr<Pending> p, bool waitForNotice, bool wait);
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_ && !broken_;
    }

private:
    void reader();
    void finish(std::unique_lock<std::mutex>& lock, std::uint32_t tag);

    std::mutex mutex_; // guards open_, nextTag_, pending_ and the Pending records
    std::condition_variable changed_;
    // Sent on under mutex_, received on by the reader thread alone; shut down (never closed) while the
    // reader may run, so the reader's receive ends.
    platform::ipc::Connection connection_;
    bool open_ = false;
    bool broken_ = false; // the daemon went away: the handle stays until closed
    std::thread thread_;
    std::uint32_t nextTag_ = 1;
    std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;
};

Device theDevice; // the one open handle of the device

std::filesystem::path devicePath() {
    if (const char* p = std::getenv("HARVONET_DEVICE"); p && *p) return p;
    return platform::ipc::devicePath("Harvo.sock");
}

std::shared_ptr<Pending> ownRequest(std::vector<std::uint8_t> buffer) {
    auto p = std::make_shared<Pending>();
    p->own = std::move(buffer);
    p->block = p->own.data();
    p->size = p->own.size();
    return p;
}

std::shared_ptr<Pending> callerRequest(std::uint8_t* block, std::size_t size,
                                       const H1Completion* completion) {
    auto p = std::make_shared<Pending>();
    p->block = block;
    p->size = size;
    if (completion) p->completion = *completion;
    return p;
}

std::uint16_t Device::open() {
    std::unique_lock lock(mutex_);
    if (open_) return broken_ ? H1_NO_DRIVER : H1_OK;
    // The reader of a connection that the daemon ended has finished: join it before a new one starts
    // (assigning over a joinable thread would end the program).
    if (thread_.joinable()) thread_.join();
    platform::ipc::Connection connection = platform::ipc::Connection::connect(devicePath());
    if (!connection.isOpen()) return H1_NO_DRIVER;
    // The daemon answers the open once: bound to its adapter or not.
    std::vector<std::uint8_t> buf(256);
    const auto r = connection.receive(buf);
    const auto answer = r.status == platform::ipc::Connection::Status::Message
                            ? device::decodeAnswer({buf.data(), r.size})
                            : std::nullopt;
    if (!answer || answer->kind != device::ANSWER_OPEN || answer->status != STATUS_SUCCESS)
        return H1_NO_DRIVER;
    connection_ = std::move(connection);
    open_ = true;
    broken_ = false;
    thread_ = std::thread([this] { reader(); });
    lock.unlock();
    auto init = ownRequest({});
    if (request(IOCTL_INITIALISE, init, false, true) != H1_OK || init->status != STATUS_SUCCESS) {
        close();
        return H1_NO_DRIVER;
    }
    return H1_OK;
}

std::uint16_t Device::close() {
    const bool open = isOpen();
    // The shutdown completes every request still held before the device goes.
    if (open) request(IOCTL_SHUTDOWN, ownRequest({}), false, true);
    std::unique_lock lock(mutex_);
    open_ = false;
    connection_.shutdown();
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    lock.lock();
    connection_.close();
    broken_ = false;
    return open ? H1_OK : H1_NOT_OPEN;
}

std::uint16_t Device::request(std::uint32_t code, std::shared_ptr<Pending> p, bool waitForNotice, bool wait) {
    std::unique_lock lock(mutex_);
    if (!open_) return H1_NOT_OPEN;
    if (broken_) return H1_NO_DRIVER;
    const std::uint32_t tag = nextTag_++;
    const auto message = device::encodeRequest(tag, code, {p->block, p->size});
    pending_[tag] = p;
    if (!connection_.send(message)) {
        pending_.erase(tag);
        return H1_NO_DRIVER;
    }
    if (waitForNotice) changed_.wait(lock, [&] { return p->noticed || p->done || !open_ || broken_; });
    if (wait) changed_.wait(lock, [&] { return p->done || !open_ || broken_; });
    return H1_OK;
}

void Device::finish(std::unique_lock<std::mutex>& lock, std::uint32_t tag) {
    auto it = pending_.find(tag);
    if (it == pending_.end()) return;
    const std::shared_ptr<Pending> p = it->second;
    pending_.erase(it);
    p->done = true;
    changed_.notify_all();
    if (p->completion.signal) {
        lock.unlock();
        p->completion.signal(p->completion.context);
        lock.lock();
    }
}

void Device::reader() {
    std::vector<std::uint8_t> buf(device::AnswerHead + device::MaxBuffer);
    for (;;) {
        const auto r = connection_.receive(buf);
        using Status = platform::ipc::Connection::Status;
        if (r.status == Status::Closed || r.status == Status::Failed) break;
        if (r.status != Status::Message) continue; // longer than any answer: not the daemon's
        const auto answer = device::decodeAnswer({buf.data(), r.size});
        if (!answer) continue;
        std::unique_lock lock(mutex_);
        auto it = pending_.find(answer->tag);
        if (it == pending_.end()) continue;
        Pending& p = *it->second;
        if (answer->kind == device::ANSWER_ID_NOTICE) {
            if (p.size >= cb::Id + 2 && answer->bytes.size() >= cb::Id + 2)
                std::memcpy(p.block + cb::Id, answer->bytes.data() + cb::Id, 2);
            p.noticed = true;
            changed_.notify_all();
            continue;
        }
        p.status = answer->status;
        // An empty answer has no buffer to copy from.
        if (const std::size_t n = std::min(answer->bytes.size(), p.size))
            std::memcpy(p.block, answer->bytes.data(), n);
        finish(lock, answer->tag);
    }
    // The daemon went away: every request still held completes without an answer.
    std::unique_lock lock(mutex_);
    while (!pending_.empty())
        finish(lock, pending_.begin()->first);
    open_ = false;
    changed_.notify_all();
}

std::size_t transferSize(const std::uint8_t* header) {
    const std::size_t length = header[th::Length] | (header[th::Length + 1] << 8);
    const std::size_t offset = header[th::Offset] | (header[th::Offset + 1] << 8);
    return TransferHeaderSize + offset + length;
}

} // namespace

extern "C" {

SUITE_EXPORT uint16_t H1DriverOpen(void) {
    return theDevice.open();
}

SUITE_EXPORT uint16_t H1DriverClose(void) {
    return theDevice.close();
}

SUITE_EXPORT uint16_t H1Connect(uint8_t* block, H1Completion* completion) {
    if (!block) return H1_NO_DRIVER;
    const bool transport = block[cb::Kind] == KindActive || block[cb::Kind] == KindPassive;
    return theDevice.request(IOCTL_OPEN, callerRequest(block, ConnectBlockSize, completion), transport,
                             false);
}

SUITE_EXPORT uint16_t H1Disconnect(uint32_t id) {
    platform::bytes::Writer w;
    w.le32(id).le16(0);
    // The close completes when the partner confirmed it or gave up; nobody waits for it.
    return theDevice.request(IOCTL_CLOSE, ownRequest(w.take()), false, false);
}

SUITE_EXPORT uint16_t H1Send(uint8_t* header, H1Completion* completion) {
    if (!header) return H1_NO_DRIVER;
    return theDevice.request(IOCTL_SEND, callerRequest(header, transferSize(header), completion), false,
                             false);
}

SUITE_EXPORT uint16_t H1Receive(uint8_t* header, H1Completion* completion) {
    if (!header) return H1_NO_DRIVER;
    return theDevice.request(IOCTL_RECEIVE, callerRequest(header, transferSize(header), completion), false,
                             false);
}

} // extern "C"
