// The data server as host of the CP request server: its mapped image, its connection table and
// records, and the rebuild of its connections after a new image, run on the server's own run thread.
#pragma once

#include "dataserver/ConnScan.h"
#include "dataserver/cpserver/CpServer.h"

#include <functional>
#include <mutex>

namespace dataserver {

class DataServerCpHost : public cponline::CpServerHost, public TestStepper {
public:
    // Runs a job on the host's run thread and returns when it is done (the data server posts it to its
    // message loop); without one the job runs on the calling thread.
    using RunOnRunThread = std::function<void(const std::function<void()>& job)>;

    DataServerCpHost(ConnContext& ctx, std::span<std::uint8_t> image, ScanWorkers workers,
                     DatabaseScans database = {}, RunOnRunThread runOnRunThread = {});
    ~DataServerCpHost() override;

    // The server whose test stepping the connection workers follow (set once it exists).
    void SetServer(cponline::CpServer* server) { server_ = server; }
    // Called on the run thread before each rebuild, so that topics let go of the connections to be freed.
    void SetBeforeRebuild(std::function<void()> hook) { beforeRebuild_ = std::move(hook); }
    // Called on the run thread after each rebuild, so that topics bind to the new connections by name.
    void SetAfterRebuild(std::function<void()> hook) { afterRebuild_ = std::move(hook); }

    std::span<std::uint8_t> ImageArea() override { return image_; }
    bool CheckImage() override;
    void InvalidateImage() override;
    void RebuildConnections() override;
    int EntryType(std::uint8_t block, std::uint8_t slot) override;
    bool StatusRecord(std::uint8_t block, std::uint8_t slot,
                      std::span<std::uint8_t, cponline::kStatusRecordSize> out) override;
    bool TraceRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t> out) override;

    void WaitTestStep(int block, int slot) override;
    void ReleaseTestStep() override;

private:
    ConnRecord* Lookup(std::uint8_t block, std::uint8_t slot, int& type);

    ConnContext& ctx_;
    std::span<std::uint8_t> image_;
    ScanWorkers workers_;
    DatabaseScans database_;
    RunOnRunThread runOnRunThread_;
    std::function<void()> beforeRebuild_;
    std::function<void()> afterRebuild_;
    cponline::CpServer* server_ = nullptr;
    // Guards the connection table and list against a rebuild while the server thread reads them.
    std::mutex tableLock_;
};

} // namespace dataserver
