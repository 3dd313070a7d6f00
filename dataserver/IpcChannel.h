// The IPC channel of one connection: fetch and write jobs that the IPC library Kavnet passes to a CP in
// the same computer. It polls like the TCP channel (an IPC connection is always connected), with a poll
// period of at least 2 s.
#pragma once

#include "dataserver/TcpChannel.h"
#include "outside/kavnet/include/kavnet.h"

#include <array>
#include <cstdint>
#include <span>

namespace dataserver {

// The entry points of Kavnet, bound by name; a missing one leaves the channel's jobs failing.
struct KavnetCalls {
    std::uint16_t (*ipc_DriverOpen)() = nullptr;
    std::uint16_t (*ipc_DriverClose)() = nullptr;
    std::uint16_t (*ipc_DriverEntry)(std::uint16_t code, std::uint16_t card, std::uint8_t* block) = nullptr;
};

constexpr int kIpcMinPeriodMs = 2000;

// The two letters of an area in a job block ("DB" = 0x4442); "NN" for every area the CP has no code for.
std::uint16_t IpcAreaCode(std::uint8_t area);

// Fills the head of a job block (KAVNET_JOB_SIZE bytes): the byte count 8218, the area code, DB, start and
// length, "NN" and the tile field; the bytes left "not set" keep what they held.
void FillIpcJob(std::span<std::uint8_t> block, std::uint8_t area, std::uint8_t db, std::uint16_t start,
                std::uint16_t length, std::uint16_t tile);

class IpcChannel : public TcpChannel {
public:
    IpcChannel(ConnContext& ctx, ConnRecord& rec, const KavnetCalls& kavnet);
    ~IpcChannel() override;

    int Open() override;
    int Connect(int timeoutMs) override;
    int Poll() override;
    // Its Connect backs off after failed jobs by itself.
    std::uint32_t PauseAfterPollError() const override { return 0; }

    int Fetch(S5Zugr& block, int timeoutMs) override;
    int Write(S5Item& item) override;

protected:
    int WaitForNextCycle(int periodMs) override;

private:
    std::uint16_t Entry(std::uint16_t code);

    KavnetCalls kavnet_;
    std::vector<std::uint8_t> job_; // the job block, KAVNET_JOB_SIZE bytes
    // Failed jobs in a row: the next connect backs off as after as many failed connects.
    int jobFailures_ = 0;
};

// The worker of an IPC connection over the given entry points.
int IpcConnectionThread(ConnContext& ctx, ConnRecord& rec, const KavnetCalls& kavnet);
WorkerFunction IpcWorker(const KavnetCalls& kavnet);

} // namespace dataserver
