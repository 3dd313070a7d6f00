// The records the CP sends to the diagnosis windows and the texts they show for them: the job table of the
// overall status window (at most 200 jobs of one connection kind), the 46-byte job status record, the
// connection records of one job (transport and datagram, TCP and UDP, IPC), the identification reply, and
// the tables that turn status bytes, job kinds, job states, error numbers and connection states into text.
// Every record is kept at its full size, zero-filled past what the CP sent, and read through the bytes
// layer, so a short or lying reply shows zeros and never reads past its buffer. No Qt, no windows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int MaxJobs = 200;
inline constexpr std::size_t JobStatusRecordSize = 46;
inline constexpr std::size_t JobDataShown = 31;
inline constexpr std::size_t IdentReplySize = 65;
inline constexpr std::size_t StatusWordCount = 224;

// Connection kinds as the test window's buttons give them.
enum ConnectionKind : std::uint8_t {
    KindTransport = 1,
    KindTcp = 2,
    KindDatagram = 3,
    KindUdp = 4,
    KindIpc = 5,
};

// The test request functions a kind uses: the job list (sub-function 5), the selection of a list and of one
// job (sub-function 6); 0 for a byte that is no kind.
std::uint8_t ListFunction(std::uint8_t kind);
std::uint8_t SelectFunction(std::uint8_t kind);
std::uint8_t SelectOneFunction(std::uint8_t kind);

// One job status record as the CP sends it; 16-bit values little-endian.
struct JobStatusRecord {
    std::array<std::uint8_t, JobStatusRecordSize> bytes{};

    // The first 46 bytes of `reply` (zeros past its end).
    static JobStatusRecord From(std::span<const std::uint8_t> reply);
    std::uint16_t Marker() const;
    std::uint16_t ConnState() const;
    std::uint16_t Value() const;
    std::uint16_t JobKind() const;
    std::uint16_t JobState() const;
    std::uint16_t Error() const;
    std::uint16_t DataLength() const;
    // The data bytes shown: the first min(data length, 31).
    std::span<const std::uint8_t> ShownData() const;
};

struct JobId {
    std::uint8_t ssnr = 0, anr = 0;
};

struct JobEntry {
    std::uint8_t selected = 0;  // the user's mark
    std::uint16_t position = 0; // place in the list, from 1
    JobId id;
    JobStatusRecord status;
};

// The job table of the overall status window.
struct JobTable {
    std::array<JobEntry, MaxJobs> entries{};
    std::uint16_t count = 0;

    // A job list reply of `received` bytes: 0 bytes leave the table as it is and give count 0; otherwise
    // entries 0.. take the first min(200, received / 2) ids. The reply is read only as far as it reaches.
    void TakeList(std::span<const std::uint8_t> reply);
    bool AnySelected() const;
    void ClearSelection();
    // The entries a request addresses, in table order: all; or the selected ones, all when none is.
    std::vector<int> Addressed(bool all) const;
    // The ids of those entries, two bytes each.
    std::vector<std::uint8_t> Ids(const std::vector<int>& entries) const;
    // Stores the reply's records, in order, into those entries: min(records in the reply, entries, 200).
    // Returns how many were stored.
    int StoreRecords(const std::vector<int>& entries, std::span<const std::uint8_t> reply);
};

// The connection record of one job, kept at the size of its kind (127, 103 or 106 bytes).
struct ConnectionRecord {
    std::vector<std::uint8_t> bytes;

    static std::size_t SizeOf(std::uint8_t kind);
    // The reply for that kind (zeros past its end, nothing beyond the kind's size).
    static ConnectionRecord From(std::uint8_t kind, std::span<const std::uint8_t> reply);
    std::uint8_t At(std::size_t offset) const;
    std::uint16_t Le16(std::size_t offset) const;
    // Characters from the offset up to the first NUL, at most 32.
    std::string Name(std::size_t offset) const;
};

// What the header and panels of the single status and trace windows show of a connection record.
struct ConnectionView {
    std::string name;
    int prio = 0, ssnrOffset = 0, anr = 0;
    // Transport and datagram: TSAP lengths as shown, TSAPs as hex and as eight characters, the remote
    // address as 12 hex digits.
    int localTsapLength = 0, remoteTsapLength = 0;
    std::string localTsapHex, localTsapAsc, remoteTsapHex, remoteTsapAsc, remoteAddress;
    // TCP, UDP and IPC.
    int localPort = 0, remotePort = 0;
    std::string remoteIp;
};
// The view of a record of that kind. TSAP lengths are clamped so that both TSAPs stay within bytes 1 to 31
// of the record; the character boxes show a blank for every place past a TSAP's end.
ConnectionView ViewConnection(std::uint8_t kind, const ConnectionRecord& record);
// "Transport", "TCP", "Datagramm", "UDP" or "IPC"; empty for another byte.
std::string KindName(std::uint8_t kind);

// The identification reply as the identification window shows it.
struct IdentTexts {
    std::string station, firmware, ethernet, ip, subnet, serial;
};
IdentTexts ReadIdent(std::span<const std::uint8_t> reply);
// The station name of an identification reply: bytes 0 to 31 up to the first NUL.
std::string IdentStation(std::span<const std::uint8_t> reply);

// Text numbers of the tables; 9 for a value a table does not list.
unsigned StatusByteText(std::uint8_t status);
unsigned JobStateText(std::uint16_t state);
unsigned ErrorNumberText(std::uint16_t error);
// The job kind as the overall list shows it ("undefind" for an unknown kind) and as the single status
// window shows it (text 9 for an unknown kind).
std::string OverallJobKindText(std::uint16_t kind);
std::string SingleJobKindText(std::uint16_t kind);
// The connection state's text followed by its mode text.
std::string ConnStateText(std::uint16_t connState);

// Four upper-case hex digits.
std::string Hex4(std::uint16_t v);
// The shown data bytes as "%-.02X " each, or as the byte's character and a blank each.
std::string DataHex(const JobStatusRecord& record);
std::string DataChars(const JobStatusRecord& record);

// The records of the single job that the single status and trace windows share: one connection record for
// transport and datagram, one for TCP and UDP, one for IPC, and the job's status record.
struct SingleJobRecords {
    ConnectionRecord transport = ConnectionRecord::From(KindTransport, {});
    ConnectionRecord ip = ConnectionRecord::From(KindTcp, {});
    ConnectionRecord ipc = ConnectionRecord::From(KindIpc, {});
    JobStatusRecord job;
    // The record of that kind (the transport record for a byte that is no kind).
    ConnectionRecord& ForKind(std::uint8_t kind);
};
extern SingleJobRecords SingleJob;
