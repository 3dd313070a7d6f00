// The connection scans: they build the ConnRecords of the TCP, H1 transport and IPC connections from the
// connection blocks of the CP image, enter them in the ConnTable and start their workers. Each channel
// has a chain of sources: the image, then the database, then none.
#pragma once

#include "dataserver/ConnRecord.h"
#include "dataserver/CpImageReader.h"

#include <filesystem>
#include <functional>

namespace dataserver {

// Results of the scans besides 0.
constexpr int ScanNoTcpConnection = 1; // tcp_ScanTPX: the image holds no TCP connection
constexpr int ScanNoMemory = -2;
constexpr int ScanH1JobV = -4;     // an H1 (or IPC) connection has a job record 86
constexpr int ScanMixedTypes = -5; // the job records of one connection give different entry types
constexpr int ScanBadJobType = -6; // a job direction other than 129 to 132
constexpr int ScanTableRefused = -7;

class RingLog;

// The workers that the scans start; a scan without one builds the records and enters them but starts
// none.
struct ScanWorkers {
    WorkerFunction tcp;
    WorkerFunction h1;
    WorkerFunction ipc;
};
// The data server's workers: the TCP channel, the H1 channel over Harvonet.so and the IPC channel over
// Kavnet.so, the two libraries as OpenChannelLibraries bound them when a worker starts (a library that is
// not there leaves that channel's calls failing).
ScanWorkers DefaultScanWorkers();

// Loads Harvonet.so and Kavnet.so from the program folder, binds their entry points by name and opens
// them once (ipc_DriverOpen, H1DriverOpen); a failure is only logged under trace bit 1 ("ipc_DriverOpen
// failed", "H1DriverOpen failed"). CloseChannelLibraries closes them (H1DriverClose, ipc_DriverClose) at
// teardown, after the workers have stopped.
void OpenChannelLibraries(const std::filesystem::path& programFolder, RingLog* log);
void CloseChannelLibraries();

int tcp_ScanTPX(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers);
int tp4_ScanTPX(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers);
int ipc_ScanTPX(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers);
// The third source: always -1.
int ScanNone(ConnContext& ctx);

// The second source of each chain (the database tables of the connections), when the server has one.
struct DatabaseScans {
    std::function<int(ConnContext&)> tcp;
    std::function<int(ConnContext&)> tp4;
    std::function<int(ConnContext&)> ipc;
};

// Runs the three chains in the order TCP, H1 transport, IPC; a chain whose sources all fail logs
// "tcp_ScanXXX failed", "tp4_ScanXXX failed" or "ipc_ScanXXX failed" under trace bit 3. Connections
// that a failing scan has started keep running.
void ScanConnections(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers,
                     const DatabaseScans& database = {});

} // namespace dataserver
