/*
 * Turns rows of a database table into running connections; scanTable does this for every source,
 * and the public scan functions only choose the table. A row is checked first, then put in the
 * connection list, entered in the connection table and, when a worker is given, started on a
 * thread. A bad or duplicate row is skipped and the scan goes on, whereas a refused table entry or
 * a failed thread start takes that row's record back and ends the scan. ParseMacColumn and
 * BuildH1Head supply what only a TP4 row needs, its hardware address and its H1 head.
 */
#include "dataserver/brisko/BriskoDb.h"

#include "dataserver/RingLog.h"
#include "platform/net/tcp.h"
#include "platform/sqlite/sqlite.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace dataserver::brisko {

namespace {

enum class Source { Tcp, Tp4, Ipc };

// The text goes both to readTable and into the messages, so it has to name the table as the
// database does.
const char* tableName(Source s) {
    switch (s) {
    case Source::Tcp:
        return "Verbindungskonfiguration TCP";
    case Source::Tp4:
        return "Verbindungskonfiguration TP4";
    default:
        return "Verbindungskonfiguration IPC";
    }
}

// Column `ordinal` (1 is the first) of a row; a missing column reads as null.
const platform::sqlite::Cell& column(const platform::sqlite::Row& row, std::size_t ordinal) {
    // Static, so that the reference handed out for a missing column stays valid after the call.
    static const platform::sqlite::Cell none;
    return ordinal >= 1 && ordinal <= row.size() ? row[ordinal - 1] : none;
}

void logRow(ConnContext& ctx, Source s, std::size_t rowNumber, const std::string& why) {
    if (ctx.log)
        ctx.log->trace(TraceErrors,
                       std::string(tableName(s)) + ": row " + std::to_string(rowNumber) + " skipped: " + why);
}

// Returns 0 once the rows have been walked, even if every one was skipped. Any other result ends
// the scan early, and the rows served before it keep their connections.
int scanTable(ConnContext& ctx, const std::filesystem::path& database, Source source,
              const WorkerFunction& worker, const DbReport& report) {
    platform::sqlite::Database db;
    std::vector<platform::sqlite::Row> rows;
    if (!db.openReadOnly(database) || !db.readTable(tableName(source), rows)) return DbScanCannotOpen;
    if (rows.empty()) return DbScanNoRow;

    // Place in the connection table -> the row that took it, and its name.
    std::map<int, std::pair<std::size_t, std::string>> taken;
    std::size_t number = 0;
    for (const auto& row : rows) {
        // Counted before any check, so a message gives the row's position in the result, skipped
        // rows included.
        ++number;
        auto rec = std::make_unique<ConnRecord>();
        int block = 0, slot = 0, index = 0;
        // An IPC row has one column fewer before its name, so its branch moves both ordinals down
        // by one.
        std::size_t nameColumn = 6, ipkColumn = 7;
        if (source != Source::Ipc) {
            // Slot 0 of the table is never a connection's, and an index past its end has no slot.
            const std::int64_t flat = column(row, 1).integer;
            // Compared in 64 bits before the cast to int, so a huge Index cannot wrap into the
            // valid range. With 2 blocks the accepted values run from 1 to 2 * kConnTableSlots -
            // 1.
            if (flat <= 0 || flat >= static_cast<std::int64_t>(ctx.table.blocks()) * kConnTableSlots) {
                logRow(ctx, source, number, "bad Index " + std::to_string(flat));
                continue;
            }
            index = static_cast<int>(flat);
        }
        if (source == Source::Tcp) {
            rec->localPort = static_cast<std::uint16_t>(column(row, 3).integer);
            auto ip = platform::net::parseIpv4(column(row, 4).text);
            std::int64_t port = column(row, 5).integer;
            // The port is tested at full width: 65537 is refused here, where the cast below would
            // turn it into port 1.
            if (!ip || port < 1 || port > 65535) {
                logRow(ctx, source, number, "bad IP address or port \"" + column(row, 4).text + "\"");
                continue;
            }
            rec->remote = {*ip, static_cast<std::uint16_t>(port)};
        } else if (source == Source::Tp4) {
            std::array<std::uint8_t, 6> mac{};
            if (!ParseMacColumn(column(row, 4).text, mac)) {
                logRow(ctx, source, number, "bad MAC address \"" + column(row, 4).text + "\"");
                continue;
            }
            if (!BuildH1Head(column(row, 3).text, mac, column(row, 5).text, rec->head)) {
                logRow(ctx, source, number, "TSAPs too long");
                continue;
            }
        } else {
            block = static_cast<int>(column(row, 2).integer);
            slot = static_cast<int>(column(row, 3).integer);
            nameColumn = 5;
            ipkColumn = 6;
        }
        // Two rows for one place would start two workers, of which only the later is in the table: the
        // earlier row is served, the later is named and skipped.
        const int place = source == Source::Ipc ? block * kConnTableSlots + slot : index;
        const std::string& name = column(row, nameColumn).text;
        if (const auto earlier = taken.find(place); earlier != taken.end()) {
            const std::string where =
                source == Source::Ipc ? "Block " + std::to_string(block) + " and Slot " + std::to_string(slot)
                                      : "Index " + std::to_string(index);
            const std::string line = std::string(tableName(source)) + " of " + database.string() + ": rows " +
                                     std::to_string(earlier->second.first) + " (" + earlier->second.second +
                                     ") and " + std::to_string(number) + " (" + name + ") have " + where +
                                     "; row " + std::to_string(earlier->second.first) + " is served, row " +
                                     std::to_string(number) + " is skipped";
            if (ctx.log) ctx.log->RingLogWrite(line, true);
            if (report) report(line);
            continue;
        }
        // A place is noted only for a row that passed its checks, so a bad row does not keep a
        // later good one out. An IPC row with a negative Block or Slot takes no place and is left
        // to ConnTableSet to judge.
        if (source != Source::Ipc || (block >= 0 && slot >= 0)) taken[place] = {number, name};
        rec->setName(name);
        bool ipk = column(row, ipkColumn).integer != 0;
        rec->role = 2;
        rec->kind = ipk ? KindIpkFetch : KindFetch;
        rec->entryType = EntryTcp;
        rec->trace.state = static_cast<std::uint16_t>(1u << 12);
        rec->trace.kind = rec->kind;
        // No job record: poll period 0 and test pair (0, 0).
        ConnRecord& r = ListInsert(ctx, std::move(rec));
        // The list owns the record from here on; the table entry merely points to it.
        ConnTableEntry entry{EntryTcp, &r};
        int e = source == Source::Ipc ? ctx.table.ConnTableSet(block, slot, entry)
                                      : ctx.table.ConnTableSetIndex(index, entry);
        // The table entry goes first because it points to the record that remove_if then destroys.
        // After undo, r must not be used.
        auto undo = [&](int result) {
            ctx.table.ConnTableRemove(&r);
            ctx.connections.remove_if([&](const std::unique_ptr<ConnRecord>& p) { return p.get() == &r; });
            return result;
        };
        if (e != 0) return undo(ScanTableRefused);
        // Without a worker the connection is listed and entered in the table, but no thread is
        // started.
        if (worker) {
            if (int t = StartConnectionThread(ctx, r, worker); t != 0) return undo(t);
        }
    }
    return 0;
}

// Gives 0 to 15, or -1 for any other character; 'B' becomes 'b' and then 11. The cast to unsigned
// char is needed because tolower is undefined for negative char values.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

// Collects the digits first and converts them in pairs: "08-00-06-01-02-0A" gives twelve digits
// and the bytes 8, 0, 6, 1, 2, 10. A separator is refused at the start, at the end and in the
// middle of a pair.
bool ParseMacColumn(std::string_view text, std::array<std::uint8_t, 6>& mac) {
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (hexDigit(c) >= 0) {
            digits += c;
        } else if ((c == ':' || c == '-') && digits.size() % 2 == 0 && !digits.empty() &&
                   i + 1 < text.size()) {
            continue;
        } else {
            return false;
        }
    }
    // mac is written only past this check, so a refused text leaves the caller's array as it was.
    if (digits.size() != 12) return false;
    for (std::size_t i = 0; i < 6; ++i)
        mac[i] = static_cast<std::uint8_t>(hexDigit(digits[2 * i]) * 16 + hexDigit(digits[2 * i + 1]));
    return true;
}

// The fields after the local TSAP move with its length. With 8 characters it fills bytes 2 to 9,
// the MAC address starts at byte 15, the remote length is at byte 23 and its text starts at byte
// 24. A refused pair leaves head unchanged.
bool BuildH1Head(std::string_view localTsap, const std::array<std::uint8_t, 6>& mac,
                 std::string_view remoteTsap, std::array<std::uint8_t, 76>& head) {
    const std::size_t l = localTsap.size(), r = remoteTsap.size();
    if (l > 16 || r > 16 || l + r > 49) return false;
    head.fill(0);
    std::size_t p = 1;
    head[p++] = static_cast<std::uint8_t>(l);
    for (char c : localTsap)
        head[p++] = static_cast<std::uint8_t>(c);
    head[p++] = 12;
    // These three bytes are stepped over, not written; they are zero because of the fill above.
    p += 3;
    head[p++] = 1;
    for (std::uint8_t b : mac)
        head[p++] = b;
    head[p++] = 0;
    head[p++] = 1;
    head[p++] = static_cast<std::uint8_t>(r);
    for (char c : remoteTsap)
        head[p++] = static_cast<std::uint8_t>(c);
    return true;
}

int tcp_ScanDB(ConnContext& ctx, const std::filesystem::path& database, const WorkerFunction& worker,
               const DbReport& report) {
    return scanTable(ctx, database, Source::Tcp, worker, report);
}

int tp4_ScanDB(ConnContext& ctx, const std::filesystem::path& database, const WorkerFunction& worker,
               const DbReport& report) {
    return scanTable(ctx, database, Source::Tp4, worker, report);
}

int ipc_ScanDB(ConnContext& ctx, const std::filesystem::path& database, const WorkerFunction& worker,
               const DbReport& report) {
    return scanTable(ctx, database, Source::Ipc, worker, report);
}

// Each function holds its own copies of the path, worker and report, so it can run after the
// arguments of this call are gone.
DatabaseScans BriskoDatabaseScans(std::filesystem::path database, const ScanWorkers& workers,
                                  DbReport report) {
    return DatabaseScans{
        [database, w = workers.tcp, report](ConnContext& ctx) {
            return tcp_ScanDB(ctx, database, w, report);
        },
        [database, w = workers.h1, report](ConnContext& ctx) { return tp4_ScanDB(ctx, database, w, report); },
        [database, w = workers.ipc, report](ConnContext& ctx) {
            return ipc_ScanDB(ctx, database, w, report);
        },
    };
}

} // namespace dataserver::brisko
