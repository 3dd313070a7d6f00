// The port I/O library: requests to the port driver, each with an overlapped record of its own.
#include "libs/plcio/include/Tamso.h"
#include "platform/export/export.h"

#include "protocol/morvik/Morvik.h"
#include "platform/bytes/bytes.h"
#include "platform/ipc/ipc.h"
#include "platform/net/wait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#define TAMSO_EXPORT SUITE_C_EXPORT

namespace {

using platform::bytes::Bytes;
using platform::bytes::ByteSpan;

constexpr std::string_view DriverName = morvik::kDriverName;

// One call's overlapped record: its completion event and, once the driver answered, the completion.
struct Overlapped {
    platform::net::Waker event; // woken when the completion has arrived
    std::uint32_t tag = 0;
    bool completed = false;
    std::uint32_t outcome = morvik::kFailed;
    Bytes data;

    bool hasEvent() const { return event.fd() >= 0; }
};

// The open device: the connection to the driver and the calls waiting for their completions.
class Device {
public:
    explicit Device(platform::ipc::Connection connection) : connection_(std::move(connection)) {}
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Sends the request; false when the driver cannot be reached.
    bool issue(std::uint32_t code, ByteSpan data, Overlapped& ov) {
        {
            std::lock_guard lock(mutex_);
            if (broken_) return false;
            ov.tag = nextTag_++;
            pending_[ov.tag] = &ov;
        }
        Bytes msg = morvik::encode({ov.tag, code, Bytes(data.begin(), data.end())});
        if (connection_.send(msg)) return true;
        std::lock_guard lock(mutex_);
        pending_.erase(ov.tag);
        return false;
    }

    // Waits without a time-out until the record's completion has arrived. Whichever waiting call finds
    // the socket readable takes the next completion and hands it to the call it belongs to.
    void wait(Overlapped& ov) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (ov.completed) return;
            }
            int r =
                platform::net::waitFor(connection_.fd(), POLLIN, platform::net::Deadline::never(), &ov.event);
            if (r == 0)
                receiveOne();
            else if (r != platform::net::Woken)
                fail();
        }
    }

    // Ends every waiting call with a failed completion (the device is being closed).
    void shutdown() {
        connection_.shutdown();
        fail();
    }

private:
    void receiveOne() {
        std::lock_guard lock(mutex_);
        auto r = connection_.receive(buffer_, platform::ipc::Connection::Wait::No);
        using Status = platform::ipc::Connection::Status;
        if (r.status == Status::Empty) return; // another call took it
        if (r.status == Status::Closed || r.status == Status::Failed) {
            failLocked();
            return;
        }
        if (r.status != Status::Message) return; // longer than any completion: not the driver's
        auto m = morvik::decode({buffer_.data(), r.size});
        if (!m) return;
        auto it = pending_.find(m->tag);
        if (it == pending_.end()) return;
        complete(*it->second, m->word, std::move(m->data));
        pending_.erase(it);
    }

    void fail() {
        std::lock_guard lock(mutex_);
        failLocked();
    }
    void failLocked() {
        broken_ = true;
        for (auto& [tag, ov] : pending_)
            complete(*ov, morvik::kFailed, {});
        pending_.clear();
    }
    static void complete(Overlapped& ov, std::uint32_t outcome, Bytes data) {
        ov.outcome = outcome;
        ov.data = std::move(data);
        ov.completed = true;
        ov.event.wake();
    }

    platform::ipc::Connection connection_; // sent on by any call; received on under mutex_
    std::mutex mutex_; // guards pending_, broken_, nextTag_, the records in pending_, receiving and buffer_
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(morvik::kHeaderSize + morvik::kMaxData + 1);
    std::map<std::uint32_t, Overlapped*> pending_;
    bool broken_ = false;
    std::uint32_t nextTag_ = 1;
};

std::mutex gCardMutex;
std::shared_ptr<Device> hCard; // guarded by gCardMutex: the opened device, one per process

std::shared_ptr<Device> openDevice() {
    std::lock_guard lock(gCardMutex);
    return hCard;
}

// Issues a request on the device: 3 when it is not open, 4 when the driver cannot take it, else 0.
std::uint16_t plc_CallOverlapped(const std::shared_ptr<Device>& device, ByteSpan buffer, std::uint32_t code,
                                 Overlapped& ov) {
    if (!device) return TAMSO_NOT_OPEN;
    if (buffer.size() > morvik::kMaxData) return TAMSO_IO_ERROR;
    return device->issue(code, buffer, ov) ? TAMSO_DONE : TAMSO_IO_ERROR;
}

// Waits for the request's completion; true when the driver completed it without error.
bool plc_GetOverlappedResult(const std::shared_ptr<Device>& device, Overlapped& ov) {
    device->wait(ov);
    return ov.outcome == morvik::kDone;
}

std::shared_ptr<Device> connectDevice() {
    auto connection = platform::ipc::Connection::connect(morvik::devicePath(DriverName));
    if (!connection.isOpen()) return nullptr;
    return std::make_shared<Device>(std::move(connection));
}

// Announces the end with code 2008 (its outcome does not matter) and closes the device. Under gCardMutex.
void closeDevice(Overlapped& ov) {
    if (!hCard) return;
    if (plc_CallOverlapped(hCard, {}, morvik::kClose, ov) == TAMSO_DONE) plc_GetOverlappedResult(hCard, ov);
    hCard->shutdown();
    hCard.reset();
}

} // namespace

TAMSO_EXPORT uint16_t DriverOpen(void) {
    try {
        std::lock_guard lock(gCardMutex);
        if (hCard) return TAMSO_NOT_OPEN;
        Overlapped ov;
        if (!ov.hasEvent()) return TAMSO_NO_EVENT;
        hCard = connectDevice();
        std::uint16_t status = TAMSO_IO_ERROR;
        if (hCard) {
            status = plc_CallOverlapped(hCard, {}, morvik::kOpen, ov);
            if (status == TAMSO_DONE && !plc_GetOverlappedResult(hCard, ov)) status = TAMSO_IO_ERROR;
        }
        if (status != TAMSO_DONE) {
            Overlapped closing;
            closeDevice(closing);
        }
        return status;
    } catch (...) {
        return TAMSO_IO_ERROR;
    }
}

TAMSO_EXPORT uint16_t DriverClose(void) {
    try {
        std::lock_guard lock(gCardMutex);
        std::uint16_t status = hCard ? TAMSO_DONE : TAMSO_NOT_OPEN;
        Overlapped ov;
        if (!ov.hasEvent()) return TAMSO_NO_EVENT;
        closeDevice(ov);
        return status;
    } catch (...) {
        return TAMSO_IO_ERROR;
    }
}

TAMSO_EXPORT uint16_t DriverEntry(uint32_t Function, uint32_t /*Card*/, unsigned char* pBuffer) {
    if (!pBuffer) return TAMSO_IO_ERROR;
    try {
        Overlapped ov;
        if (!ov.hasEvent()) return TAMSO_NO_EVENT;
        std::uint32_t n = *platform::bytes::le32At(ByteSpan(pBuffer, TAMSO_COUNT_SIZE), 0);
        std::shared_ptr<Device> device = openDevice();
        // The caller's block holds n bytes after the count, as the call shape says.
        std::uint16_t status =
            plc_CallOverlapped(device, ByteSpan(pBuffer + TAMSO_COUNT_SIZE, n), Function, ov);
        if (status != TAMSO_DONE) return status;
        if (!plc_GetOverlappedResult(device, ov))
            return ov.outcome == morvik::kRefused ? TAMSO_IO_ERROR : TAMSO_NOT_OPEN;
        std::size_t returned = std::min<std::size_t>(ov.data.size(), n);
        if (returned) // an empty answer has no buffer to copy from
            std::memcpy(pBuffer + TAMSO_COUNT_SIZE, ov.data.data(), returned);
        platform::bytes::Writer count;
        count.le32(static_cast<std::uint32_t>(returned));
        std::memcpy(pBuffer, count.bytes().data(), TAMSO_COUNT_SIZE);
        return TAMSO_DONE;
    } catch (...) {
        return TAMSO_IO_ERROR;
    }
}

namespace {

// Builds the port block, passes it to DriverEntry with card 0 and returns the value byte of the answer.
std::uint8_t portRequest(std::uint32_t code, std::uint32_t nIdx, std::uint8_t value) {
    platform::bytes::Writer w;
    w.le32(TAMSO_PORT_BLOCK_SIZE).le16(1).le16(static_cast<std::uint16_t>(nIdx)).le16(1).u8(value).zeros(3);
    Bytes block = w.take();
    DriverEntry(code, 0, block.data());
    return block[TAMSO_COUNT_SIZE + TAMSO_PORT_VALUE];
}

} // namespace

TAMSO_EXPORT uint8_t IoRead(uint32_t nIdx) {
    return portRequest(TAMSO_READ_PORT, nIdx, 0);
}

TAMSO_EXPORT void IoWrite(uint32_t nIdx, uint8_t Value) {
    portRequest(TAMSO_WRITE_PORT, nIdx, Value);
}
