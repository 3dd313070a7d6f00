#include "dataserver/cpserver/DataServerCpHost.h"

#include "dataserver/CpImageReader.h"

#include <algorithm>

namespace dataserver {

DataServerCpHost::DataServerCpHost(ConnContext& ctx, std::span<std::uint8_t> image, ScanWorkers workers,
                                   DatabaseScans database, RunOnRunThread runOnRunThread)
    : ctx_(ctx), image_(image), workers_(std::move(workers)), database_(std::move(database)),
      runOnRunThread_(std::move(runOnRunThread)) {
    ctx_.stepper = this;
}

DataServerCpHost::~DataServerCpHost() {
    if (ctx_.stepper == this) ctx_.stepper = nullptr;
}

bool DataServerCpHost::CheckImage() {
    CpImageReader reader(image_);
    return reader.ImageCheck() == ImageUsable;
}

void DataServerCpHost::InvalidateImage() {
    CpImageReader reader(image_);
    reader.ImageInvalidate();
}

void DataServerCpHost::RebuildConnections() {
    // Records are freed and built on the run thread, where the framework's callbacks use them; the
    // server thread only waits. The table lock keeps the server's own readers out meanwhile.
    auto job = [this] {
        std::lock_guard lock(tableLock_);
        if (beforeRebuild_) beforeRebuild_();
        StopConnectionThreads(ctx_);
        ctx_.table.ConnTableClear();
        // As at start-up: an image without a valid validity word yields no blocks, so the TCP
        // connections then come from the database.
        CpImageReader reader(image_);
        reader.ImageCheck();
        ScanConnections(ctx_, reader, workers_, database_);
        if (afterRebuild_) afterRebuild_();
    };
    if (runOnRunThread_)
        runOnRunThread_(job);
    else
        job();
}

ConnRecord* DataServerCpHost::Lookup(std::uint8_t block, std::uint8_t slot, int& type) {
    auto entry = ctx_.table.ConnTableGet(block, slot);
    type = entry.record ? entry.type : 0;
    return entry.record;
}

int DataServerCpHost::EntryType(std::uint8_t block, std::uint8_t slot) {
    std::lock_guard lock(tableLock_);
    int type = 0;
    Lookup(block, slot, type);
    return type;
}

bool DataServerCpHost::StatusRecord(std::uint8_t block, std::uint8_t slot,
                                    std::span<std::uint8_t, cponline::kStatusRecordSize> out) {
    std::lock_guard lock(tableLock_);
    int type = 0;
    ConnRecord* rec = Lookup(block, slot, type);
    if (!rec) return false;
    BuildConnStatusRecord(rec->trace, out);
    return true;
}

bool DataServerCpHost::TraceRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t> out) {
    std::lock_guard lock(tableLock_);
    int type = 0;
    ConnRecord* rec = Lookup(block, slot, type);
    if (!rec) return false;
    // H1: 65 bytes of the head record and the 16 data bytes of the job record; TCP, UDP and IPC: 41 and 20.
    bool h1 = type == cponline::EntryH1Transport || type == cponline::EntryH1Datagram;
    std::size_t headBytes = h1 ? 65 : 41, jobBytes = h1 ? 16 : 20;
    if (out.size() < headBytes + jobBytes + cponline::kStatusRecordSize) return false;
    std::copy_n(rec->head.begin(), headBytes, out.begin());
    std::copy_n(rec->job.begin(), jobBytes, out.begin() + static_cast<long>(headBytes));
    BuildConnStatusRecord(rec->trace, std::span<std::uint8_t, cponline::kStatusRecordSize>(
                                          out.data() + headBytes + jobBytes, cponline::kStatusRecordSize));
    return true;
}

void DataServerCpHost::WaitTestStep(int block, int slot) {
    if (server_) server_->WaitTestStep(static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(slot));
}

void DataServerCpHost::ReleaseTestStep() {
    if (server_) server_->ReleaseTestStep();
}

} // namespace dataserver
