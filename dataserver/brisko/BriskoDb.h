// The database source of the connections: three tables of an SQLite file ("Brisko.db" in the working
// folder by default; schema in BriskoDb.sql), read only, columns by their ordinal. Each row becomes a
// polling (or IPK) connection of role 2 without a job record, entered in the connection table and started.
// A row whose place in the table an earlier row of the table took (the same Index, or block and slot) is
// skipped and named: the earlier row is served.
#pragma once

#include "dataserver/ConnScan.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <filesystem>

namespace dataserver::brisko {

// Results besides 0 and the scans' own (-7, thread errors).
constexpr int DbScanCannotOpen = 1; // the file or the table cannot be opened
constexpr int DbScanNoRow = 2;      // the table has no first row

// What a scan tells the user (besides its ring log lines): rows that place a connection where an earlier
// row placed one. The first of them is served, the others are skipped.
using DbReport = std::function<void(const std::string&)>;

int tcp_ScanDB(ConnContext& ctx, const std::filesystem::path& database, const WorkerFunction& worker,
               const DbReport& report = {});
int tp4_ScanDB(ConnContext& ctx, const std::filesystem::path& database, const WorkerFunction& worker,
               const DbReport& report = {});
int ipc_ScanDB(ConnContext& ctx, const std::filesystem::path& database, const WorkerFunction& worker,
               const DbReport& report = {});

// The three scans on one file, as the scan chains' second source.
DatabaseScans BriskoDatabaseScans(std::filesystem::path database, const ScanWorkers& workers,
                                  DbReport report = {});

// The remote MAC address of a database H1 connection: exactly 12 hex digits (":" or "-" between the
// pairs allowed); false otherwise.
bool ParseMacColumn(std::string_view text, std::array<std::uint8_t, 6>& mac);
// The H1 head record of a database row in the image layout: byte 1 local TSAP length, the TSAP from
// byte 2, then 12, three zeros, 1, the six MAC bytes, 0, 1, remote TSAP length and text. False when the
// TSAPs do not fit (each at most 16 characters, both at most 49).
bool BuildH1Head(std::string_view localTsap, const std::array<std::uint8_t, 6>& mac,
                 std::string_view remoteTsap, std::array<std::uint8_t, 76>& head);

} // namespace dataserver::brisko
