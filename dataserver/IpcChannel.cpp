#include "dataserver/IpcChannel.h"

#include "dataserver/ItemConvert.h"
#include "platform/bytes/bytes.h"
#include "platform/net/wsaerror.h"

#include <algorithm>
#include <cstring>

namespace dataserver {

namespace {

void put16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The head of the job block that the trace keeps: from the area code, 22 bytes.
constexpr std::size_t kTracedJobBytes = 22;

} // namespace

std::uint16_t IpcAreaCode(std::uint8_t area) {
    switch (area) {
    case AreaDB:
        return 0x4442; // "DB"
    case AreaFlags:
        return 0x4D42; // "MB"
    case AreaInputs:
        return 0x4542; // "EB"
    case AreaOutputs:
        return 0x4142; // "AB"
    case AreaTimers:
        return 0x545A; // "TZ"
    case AreaCounters:
        return 0x5A5A; // "ZZ"
    case AreaDX:
        return 0x4458; // "DX"
    case AreaSFlags:
        return 0x534D; // "SM"
    default:
        return 0x4E4E; // "NN"
    }
}

void FillIpcJob(std::span<std::uint8_t> block, std::uint8_t area, std::uint8_t db, std::uint16_t start,
                std::uint16_t length, std::uint16_t tile) {
    const std::uint32_t count = KAVNET_JOB_COUNT;
    put16(block, 0, static_cast<std::uint16_t>(count));
    put16(block, 2, static_cast<std::uint16_t>(count >> 16));
    put16(block, KAVNET_OFF_AREA, IpcAreaCode(area));
    put16(block, KAVNET_OFF_DB, db);
    put16(block, KAVNET_OFF_START, start);
    put16(block, KAVNET_OFF_LENGTH, length);
    put16(block, KAVNET_OFF_NN, 0x4E4E);
    put16(block, KAVNET_OFF_TILE, tile);
}

IpcChannel::IpcChannel(ConnContext& ctx, ConnRecord& rec, const KavnetCalls& kavnet)
    : TcpChannel(ctx, rec), kavnet_(kavnet), job_(KAVNET_JOB_SIZE, 0) {
    // The connection is stepped at its place in the ConnTable: block 0, the job number.
    block_ = 0;
    slot_ = rec.tableSlot();
    // An active item is reported even while a write for it is pending.
    reportWhilePending_ = true;
    // Polling faster than every 2 s is raised to 2 s, in the record too.
    if (rec.pollPeriod() < kIpcMinPeriodMs) {
        rec.job[16] = static_cast<std::uint8_t>(kIpcMinPeriodMs & 0xFF);
        rec.job[17] = static_cast<std::uint8_t>(kIpcMinPeriodMs >> 8);
    }
}

IpcChannel::~IpcChannel() {
    End();
}

int IpcChannel::Open() {
    return 0;
}

// An IPC connection is always connected. After failed jobs it first backs off as after failed connects,
// so that a CP that refuses every job is not asked again and again at once.
int IpcChannel::Connect(int /*timeoutMs*/) {
    if (jobFailures_ > 0) {
        const std::uint32_t delay = BackoffDelay(jobFailures_);
        if (ctx_.backoffSleep)
            ctx_.backoffSleep(rec_, delay);
        else if (rec_.events.wait(ConnEvents::Stop, DeadlineIn(static_cast<int>(delay))) == ConnEvents::Stop)
            return ChStop;
        if (rec_.events.take(ConnEvents::Stop)) return ChStop;
    }
    SetStatus(0, false);
    SetConnState(rec_.trace, StateConnected, 0);
    lastState_ = StateConnected;
    return 0;
}

int IpcChannel::Poll() {
    if (rec_.role != 2 || (rec_.kind != KindFetch && rec_.kind != KindIpkFetch)) return ChNotServed;
    return PollingLoop();
}

std::uint16_t IpcChannel::Entry(std::uint16_t code) {
    const std::uint16_t r =
        kavnet_.ipc_DriverEntry ? kavnet_.ipc_DriverEntry(code, 0, job_.data()) : std::uint16_t{KAVNET_NO_CP};
    jobFailures_ = r == 0 ? 0 : jobFailures_ + 1;
    return r;
}

int IpcChannel::Fetch(S5Zugr& block, int /*timeoutMs*/) {
    if (block.area == AreaNone) return 0;
    const std::uint32_t n = AreaBytes(block.area, block.length);
    if (n > KAVNET_DATA_MAX || AllocBlockBuffer(block) == nullptr) {
        // No job can carry this block: its items stay bad, the others are served.
        block.status = platform::net::WSAEMSGSIZE;
        return 0;
    }
    FillIpcJob(job_, block.area, block.db, block.start, block.length, rec_.tableBlock());
    TraceTelegram(rec_.trace, TgIpcJob, 0, job_.data() + KAVNET_OFF_AREA, kTracedJobBytes);
    WaitTestStep();
    const std::uint16_t r = Entry(KAVNET_JOB_FETCH);
    if (r == 0) {
        block.status = platform::bytes::le16At(job_, KAVNET_OFF_STATUS).value_or(0);
        std::memcpy(block.buffer.data(), job_.data() + KAVNET_OFF_DATA, n);
        if (block.status == 0) block.read = true;
        TraceTelegram(rec_.trace, TgIpcAnswer, r, job_.data() + KAVNET_OFF_DATA, n);
    } else {
        TraceTelegram(rec_.trace, TgIpcAnswer, r, nullptr, 0);
    }
    WaitTestStep();
    return r;
}

int IpcChannel::Write(S5Item& item) {
    PointValue v;
    {
        std::lock_guard pl(item.pendingMutex);
        v = item.pending;
    }
    std::vector<std::uint8_t> data;
    if (WriteConvert(item, v, data) != 0) return ChWriteRefused;
    if (data.size() > KAVNET_DATA_MAX) return ChWriteRefused;
    const ItemAddress& a = item.address;
    FillIpcJob(job_, a.area, a.db, a.start, a.length, 0);
    std::copy(data.begin(), data.end(), job_.begin() + KAVNET_OFF_DATA);
    const std::uint16_t r = Entry(KAVNET_JOB_WRITE);
    if (r == 0 && item.zugr) item.zugr->status = platform::bytes::le16At(job_, KAVNET_OFF_STATUS).value_or(0);
    return r;
}

// Between two cycles only the connection's events end the wait: there is no socket.
int IpcChannel::WaitForNextCycle(int periodMs) {
    unsigned e = rec_.events.wait(ConnEvents::Stop | ConnEvents::WriteRequest | ConnEvents::NewBlock,
                                  DeadlineIn(periodMs));
    return e == ConnEvents::Stop ? ChStop : 0;
}

int IpcConnectionThread(ConnContext& ctx, ConnRecord& rec, const KavnetCalls& kavnet) {
    return RunConnectionWorker(ctx, rec, std::make_unique<IpcChannel>(ctx, rec, kavnet));
}

WorkerFunction IpcWorker(const KavnetCalls& kavnet) {
    return [kavnet](ConnContext& ctx, ConnRecord& rec) { return IpcConnectionThread(ctx, rec, kavnet); };
}

} // namespace dataserver
