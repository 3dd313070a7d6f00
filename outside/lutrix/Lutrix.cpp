// The Lutrix stand-in: each call is one message to the simulated DP master and its answer.
#include "outside/lutrix/include/Lutrix.h"
#include "platform/dynlib/LibraryState.h"
#include "platform/export/export.h"
#include "platform/ipc/ipc.h"
#include "protocol/dplink/DpLink.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t kNotStarted = 2; // an error code of the interface: no connection to the master

struct State {
    std::mutex mutex; // guards the connection: calls may come from any thread, one at a time
    platform::ipc::Connection link;
};

// The connection lasts until the library is unloaded: a caller may still end it while its own objects go
// at exit.
platform::dynlib::LibraryState<State> theState;
[[gnu::destructor]] void releaseState() {
    theState.Release();
}

State& state() {
    return *theState;
}

// One message to dpsim and its answer; an empty answer when the link failed (it is then dropped).
std::vector<std::uint8_t> exchange(State& s, const std::vector<std::uint8_t>& message) {
    if (!s.link.isOpen() || !s.link.send(message)) {
        s.link.close();
        return {};
    }
    std::vector<std::uint8_t> answer(1 + dplink::kHeaderBytes + dplink::kDataMax + 16);
    auto r = s.link.receive(answer);
    if (r.status != platform::ipc::Connection::Status::Message || r.size == 0) {
        s.link.close();
        return {};
    }
    answer.resize(r.size);
    return answer;
}

// The data length of a request, from its service.
std::size_t requestLength(const std::uint8_t* header, const std::uint8_t* data) {
    const std::uint8_t layer = header[2], code = header[3];
    if (layer == 5 && code == 27) return 46;
    if (layer == 11 && code == 193) return 40;
    if (layer == 11 && code == 194) return 4;
    if (layer == 11 && data) return std::min<std::size_t>(6u + (data[0] | data[1] << 8), dplink::kDataMax);
    return 0;
}

} // namespace

SUITE_C_EXPORT int32_t LutrixStart(uint32_t, uint32_t, uint32_t) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.link.isOpen())
        s.link = platform::ipc::Connection::connect(platform::ipc::devicePath(dplink::kDeviceName));
    auto a = exchange(s, {dplink::OpStart});
    return a.size() >= 2 && a[0] == dplink::OpAnswer ? a[1] : kNotStarted;
}

SUITE_C_EXPORT int32_t LutrixEnd(void) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto a = exchange(s, {dplink::OpEnd});
    s.link.close();
    return a.size() >= 2 && a[0] == dplink::OpAnswer ? a[1] : kNotStarted;
}

SUITE_C_EXPORT int32_t LutrixSend(uint8_t* header, const uint8_t* data, uint32_t) {
    if (!header) return kNotStarted;
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::uint8_t> m{dplink::OpSend};
    m.insert(m.end(), header, header + dplink::kHeaderBytes);
    std::size_t n = requestLength(header, data);
    if (data) m.insert(m.end(), data, data + n);
    auto a = exchange(s, m);
    if (a.size() < 4 || a[0] != dplink::OpAnswer) return kNotStarted;
    header[6] = a[2];
    header[7] = a[3];
    return a[1];
}

SUITE_C_EXPORT int32_t LutrixPoll(uint8_t* header, uint8_t* data, uint32_t* size) {
    if (!header || !data || !size) return kNotStarted;
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto a = exchange(s, {dplink::OpPoll});
    if (a.empty()) return kNotStarted;
    switch (a[0]) {
    case dplink::OpNothing:
        return 0;
    case dplink::OpCode:
        return a.size() > 1 ? a[1] : kNotStarted;
    case dplink::OpMessage: {
        if (a.size() < 1 + dplink::kHeaderBytes) return kNotStarted;
        std::memcpy(header, a.data() + 1, dplink::kHeaderBytes);
        std::size_t n = std::min<std::size_t>(a.size() - 1 - dplink::kHeaderBytes, *size);
        std::memcpy(data, a.data() + 1 + dplink::kHeaderBytes, n);
        *size = static_cast<uint32_t>(n);
        return 1;
    }
    default:
        return kNotStarted;
    }
}
