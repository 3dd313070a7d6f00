// The IPC library: one connection to the CP's device socket; a job is one request and one answer, and the
// jobs of all connections pass one after the other.
#include "outside/kavnet/include/kavnet.h"
#include "platform/export/export.h"

#include "platform/bytes/bytes.h"
#include "platform/ipc/ipc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex deviceMutex; // guards device: one job at a time on the socket
platform::ipc::Connection device;
bool opened = false;

std::filesystem::path devicePath() {
    if (const char* p = std::getenv("KAVNET_DEVICE"); p && *p) return p;
    return platform::ipc::devicePath("Kavnet.sock");
}

} // namespace

extern "C" {

SUITE_EXPORT uint16_t ipc_DriverOpen(void) {
    std::lock_guard lock(deviceMutex);
    if (opened && device.isOpen()) return KAVNET_OK;
    device = platform::ipc::Connection::connect(devicePath());
    opened = device.isOpen();
    return opened ? KAVNET_OK : KAVNET_NO_CP;
}

SUITE_EXPORT uint16_t ipc_DriverClose(void) {
    std::lock_guard lock(deviceMutex);
    if (!opened) return KAVNET_NOT_OPEN;
    device.close();
    opened = false;
    return KAVNET_OK;
}

SUITE_EXPORT uint16_t ipc_DriverEntry(uint16_t code, uint16_t card, uint8_t* block) {
    if (!block) return KAVNET_BAD_JOB;
    if (card != 0) return KAVNET_BAD_CARD;
    if (code != KAVNET_JOB_FETCH && code != KAVNET_JOB_WRITE) return KAVNET_BAD_JOB;
    if (platform::bytes::le32At({block, 4}, 0).value_or(0) != KAVNET_JOB_COUNT) return KAVNET_BAD_JOB;

    std::lock_guard lock(deviceMutex);
    if (!opened) return KAVNET_NOT_OPEN;
    // A CP that went away (restarted) is reached again at the next job.
    if (!device.isOpen()) {
        device = platform::ipc::Connection::connect(devicePath());
        if (!device.isOpen()) return KAVNET_NO_CP;
    }
    platform::bytes::Writer w;
    w.le16(code).le16(card).raw({block, KAVNET_JOB_SIZE});
    std::vector<std::uint8_t> answer(KAVNET_MSG_HEAD + KAVNET_JOB_SIZE);
    if (!device.send(w.take())) {
        device.close();
        return KAVNET_NO_CP;
    }
    auto r = device.receive(answer);
    if (r.status != platform::ipc::Connection::Status::Message || r.size != answer.size()) {
        device.close();
        return KAVNET_NO_CP;
    }
    std::uint16_t result = static_cast<std::uint16_t>(answer[0] | (answer[1] << 8));
    if (result == KAVNET_OK) std::memcpy(block, answer.data() + KAVNET_MSG_HEAD, KAVNET_JOB_SIZE);
    return result;
}

} // extern "C"
