#include "dataserver/ConnScan.h"

#include "dataserver/H1Channel.h"
#include "dataserver/IpcChannel.h"
#include "dataserver/RingLog.h"
#include "dataserver/TcpChannel.h"
#include "platform/bytes/bytes.h"
#include "platform/dynlib/LibraryState.h"
#include "platform/dynlib/dynlib.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace dataserver {

namespace {

enum class Channel { Tcp, H1, Ipc };

std::uint8_t blockKind(Channel ch) {
    switch (ch) {
    case Channel::Tcp:
        return cpimage::kBlockTcp;
    case Channel::H1:
        return cpimage::kBlockH1;
    default:
        return cpimage::kBlockIcp;
    }
}

// The entry type of a job record, or a scan error.
int entryTypeOf(Channel ch, std::uint8_t tag) {
    if (ch == Channel::Tcp) return tag == cpimage::kTagJobS ? EntryTcp : EntryUdp;
    if (tag == cpimage::kTagJobV) return ScanH1JobV;
    return ch == Channel::H1 ? EntryH1Transport : EntryIpc;
}

struct KindRole {
    std::uint16_t kind;
    std::uint8_t role;
};

// Kind code and role byte from a job record: direction t, job type b2, priority m, mode byte f.
int kindAndRole(Channel ch, bool ipkFlag, std::span<const std::uint8_t> job, KindRole& out) {
    std::uint8_t b2 = job.size() > 2 ? job[2] : 0;
    std::uint8_t t = job.size() > 3 ? job[3] : 0;
    std::uint8_t m = job.size() > 4 ? job[4] : 0;
    std::uint8_t f = job.size() > 5 ? job[5] : 0;
    bool ipk = ch == Channel::Tcp ? b2 == 3 : (b2 == 3 && ipkFlag);
    switch (t) {
    case 129:
        out = f != 0 ? KindRole{KindSendF, 2} : KindRole{KindSend, m};
        return 0;
    case 130:
        out = f != 0 ? KindRole{KindReceiveF, 2} : KindRole{KindReceive, m};
        return 0;
    case 131:
        if (ch == Channel::Ipc) ipk = false; // an IPC fetch job always polls
        out = {ipk ? KindIpkFetch : KindFetch, 2};
        return 0;
    case 132:
        out = {ipk ? KindIpkWrite : KindWrite, 2};
        return 0;
    default:
        return ScanBadJobType;
    }
}

// Bits 12-15 of the trace's state word.
std::uint16_t roleNibble(const KindRole& kr) {
    switch (kr.kind) {
    case KindSend:
    case KindFetch:
    case KindSendF:
    case KindIpkFetch:
        return kr.role < 3 ? 1 : 2;
    case KindReceive:
        return kr.role < 3 ? 0 : 2;
    default:
        return 0;
    }
}

// The IPK flag of the CP: data byte 7 of record 148 of system block 4, when that record has 9 bytes.
bool readIpkFlag(const CpImageReader& image) {
    ImageCursor c = image.ImageGetBlock(kSystemBlockTable, 4);
    image.ImageFindRecord(cpimage::kTagSwitches, c);
    auto d = image.data(c);
    return d.size() == 9 && d[7] != 0;
}

struct BlockRecords {
    std::span<const std::uint8_t> head;
    std::vector<std::pair<std::uint8_t, std::span<const std::uint8_t>>> jobs;
    int heads = 0;
    bool jobBeforeHead = false;
};

BlockRecords readBlock(const CpImageReader& image, ImageCursor c) {
    BlockRecords b;
    for (image.ImageNextRecord(c); !c.empty() && c.tag != cpimage::kTagEnd; image.ImageNextRecord(c)) {
        if (c.tag == cpimage::kTagConnectionHead) {
            ++b.heads;
            b.head = image.data(c);
        } else if (c.tag == cpimage::kTagJobS || c.tag == cpimage::kTagJobV) {
            if (b.heads == 0) b.jobBeforeHead = true;
            b.jobs.emplace_back(c.tag, image.data(c));
        }
    }
    return b;
}

std::string nameFrom(std::span<const std::uint8_t> head, std::size_t lengthAt) {
    if (head.size() <= lengthAt) return {};
    std::size_t n = std::min<std::size_t>(head[lengthAt], head.size() - lengthAt - 1);
    std::string s(reinterpret_cast<const char*>(head.data() + lengthAt + 1), n);
    return s.substr(0, std::min(s.find('\0'), kConnNameMax));
}

// Builds the connection of one block. The block is checked as a whole first, so that a refused block
// leaves neither a record without its worker nor table entries behind.
int scanBlock(ConnContext& ctx, const CpImageReader& image, const ImageCursor& blockHead, Channel ch,
              bool ipkFlag, const WorkerFunction& worker) {
    BlockRecords b = readBlock(image, blockHead);
    // A block without exactly one head record before its jobs describes no connection of its own.
    if (b.heads != 1 || b.jobBeforeHead) return 0;

    int entryType = EntryFree;
    KindRole kr{0, 0};
    for (const auto& [tag, data] : b.jobs) {
        int t = entryTypeOf(ch, tag);
        if (t < 0) return t;
        if (entryType != EntryFree && t != entryType) return ScanMixedTypes;
        entryType = t;
        if (int r = kindAndRole(ch, ipkFlag, data, kr); r != 0) return r;
    }

    auto rec = std::make_unique<ConnRecord>();
    std::size_t headSize = ch == Channel::H1 ? 65 : 76;
    std::copy_n(b.head.begin(), std::min(b.head.size(), headSize), rec->head.begin());
    rec->setName(nameFrom(b.head, ch == Channel::H1 ? 32 : 8));
    if (ch == Channel::Tcp) {
        platform::bytes::Reader r(b.head);
        rec->localPort = r.le16();
        std::uint32_t ip = r.be32(); // the first byte is the first number of the dotted form
        std::uint16_t port = r.le16();
        rec->remote = {ip, port};
    }
    rec->entryType = entryType;
    for (const auto& [tag, data] : b.jobs) {
        rec->job.fill(0);
        std::copy_n(data.begin(), std::min<std::size_t>(data.size(), rec->job.size()), rec->job.begin());
    }
    if (!b.jobs.empty()) {
        rec->role = kr.role;
        rec->kind = kr.kind;
        rec->trace.state = static_cast<std::uint16_t>(roleNibble(kr) << 12);
        rec->trace.kind = kr.kind;
        rec->trace.telegramKind = 0;
    }
    ConnRecord& r = ListInsert(ctx, std::move(rec));

    auto undo = [&](int result) {
        ctx.table.ConnTableRemove(&r);
        ctx.connections.remove_if([&](const std::unique_ptr<ConnRecord>& p) { return p.get() == &r; });
        return result;
    };
    for (const auto& [tag, data] : b.jobs) {
        std::uint8_t tile = data.size() > 0 ? data[0] : 0;
        std::uint8_t job = data.size() > 1 ? data[1] : 0;
        ConnTableEntry entry{entryType, &r};
        int e = ch == Channel::Ipc ? ctx.table.ConnTableSet(0, job, entry)
                                   : ctx.table.ConnTableSetIndex(tile * kConnTableSlots + job, entry);
        if (e != 0) return undo(ScanTableRefused);
    }
    if (worker) {
        if (int e = StartConnectionThread(ctx, r, worker); e != 0) return undo(e);
    }
    return 0;
}

int scanImage(ConnContext& ctx, const CpImageReader& image, Channel ch, const WorkerFunction& worker) {
    const std::uint8_t kind = blockKind(ch);

    // Count pass over every connection block of the channel's kind.
    int heads = 0;
    int iterator = 0;
    do {
        ImageCursor c = image.ImageNextBlock(kConnectionBlockTable, iterator);
        if (c.empty() || c.tag != kind) continue;
        heads += readBlock(image, c).heads;
    } while (iterator != 0);
    if (heads == 0) return ch == Channel::Tcp ? ScanNoTcpConnection : 0;

    bool ipkFlag = ch != Channel::Tcp && readIpkFlag(image);

    // The blocks one after the other; the scan ends at the first that does not come (a bad checksum
    // or kind ends it together with every later block).
    iterator = 0;
    for (;;) {
        ImageCursor c = image.ImageNextBlock(kConnectionBlockTable, iterator);
        if (c.empty()) return 0;
        if (c.tag != kind) continue;
        if (int r = scanBlock(ctx, image, c, ch, ipkFlag, worker); r != 0) return r;
        if (iterator == 0) return 0;
    }
}

} // namespace

namespace {

// The server's one binding of each channel library, made at start-up and dropped at teardown.
struct ChannelLibraries {
    std::mutex mutex; // guards everything below
    platform::dynlib::Library harvonetLib;
    platform::dynlib::Library kavnetLib;
    HarvonetCalls harvonet;
    KavnetCalls kavnet;
};

// They last until the code that holds them is unloaded (the item library inside a program that ends its
// connections while its own objects go at exit), or to the very end of the server.
platform::dynlib::LibraryState<ChannelLibraries> theChannelLibraries;
[[gnu::destructor]] void releaseChannelLibraries() {
    theChannelLibraries.Release();
}

ChannelLibraries& channelLibraries() {
    return *theChannelLibraries;
}

HarvonetCalls boundHarvonet() {
    auto& l = channelLibraries();
    std::lock_guard lock(l.mutex);
    return l.harvonet;
}

KavnetCalls boundKavnet() {
    auto& l = channelLibraries();
    std::lock_guard lock(l.mutex);
    return l.kavnet;
}

} // namespace

ScanWorkers DefaultScanWorkers() {
    return ScanWorkers{
        TcpConnectionThread,
        [](ConnContext& ctx, ConnRecord& rec) { return Tp4ConnectionThread(ctx, rec, boundHarvonet()); },
        [](ConnContext& ctx, ConnRecord& rec) { return IpcConnectionThread(ctx, rec, boundKavnet()); }};
}

void OpenChannelLibraries(const std::filesystem::path& programFolder, RingLog* log) {
    auto& l = channelLibraries();
    std::unique_lock lock(l.mutex);
    if (!l.kavnetLib.loaded()) {
        l.kavnetLib = platform::dynlib::Library::load(programFolder, "Kavnet");
        l.kavnet = {l.kavnetLib.bind<decltype(KavnetCalls::ipc_DriverOpen)>("ipc_DriverOpen"),
                    l.kavnetLib.bind<decltype(KavnetCalls::ipc_DriverClose)>("ipc_DriverClose"),
                    l.kavnetLib.bind<decltype(KavnetCalls::ipc_DriverEntry)>("ipc_DriverEntry")};
    }
    if (!l.harvonetLib.loaded()) {
        l.harvonetLib = platform::dynlib::Library::load(programFolder, "Harvonet");
        l.harvonet = {l.harvonetLib.bind<decltype(HarvonetCalls::H1DriverOpen)>("H1DriverOpen"),
                      l.harvonetLib.bind<decltype(HarvonetCalls::H1DriverClose)>("H1DriverClose"),
                      l.harvonetLib.bind<decltype(HarvonetCalls::H1Connect)>("H1Connect"),
                      l.harvonetLib.bind<decltype(HarvonetCalls::H1Disconnect)>("H1Disconnect"),
                      l.harvonetLib.bind<decltype(HarvonetCalls::H1Send)>("H1Send"),
                      l.harvonetLib.bind<decltype(HarvonetCalls::H1Receive)>("H1Receive")};
    }
    const bool ipcOpen = l.kavnet.ipc_DriverOpen && l.kavnet.ipc_DriverOpen() == 0;
    const bool h1Open = l.harvonet.H1DriverOpen && l.harvonet.H1DriverOpen() == 0;
    lock.unlock();
    if (!log) return;
    if (!ipcOpen) log->trace(TraceErrors, "ipc_DriverOpen failed");
    if (!h1Open) log->trace(TraceErrors, "H1DriverOpen failed");
}

void CloseChannelLibraries() {
    auto& l = channelLibraries();
    std::lock_guard lock(l.mutex);
    if (l.harvonet.H1DriverClose) l.harvonet.H1DriverClose();
    if (l.kavnet.ipc_DriverClose) l.kavnet.ipc_DriverClose();
}

int tcp_ScanTPX(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers) {
    return scanImage(ctx, image, Channel::Tcp, workers.tcp);
}

int tp4_ScanTPX(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers) {
    return scanImage(ctx, image, Channel::H1, workers.h1);
}

int ipc_ScanTPX(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers) {
    return scanImage(ctx, image, Channel::Ipc, workers.ipc);
}

int ScanNone(ConnContext&) {
    return -1;
}

void ScanConnections(ConnContext& ctx, const CpImageReader& image, const ScanWorkers& workers,
                     const DatabaseScans& database) {
    struct Chain {
        int (*image)(ConnContext&, const CpImageReader&, const ScanWorkers&);
        const std::function<int(ConnContext&)>& database;
        const char* failure;
    } chains[] = {{tcp_ScanTPX, database.tcp, "tcp_ScanXXX failed"},
                  {tp4_ScanTPX, database.tp4, "tp4_ScanXXX failed"},
                  {ipc_ScanTPX, database.ipc, "ipc_ScanXXX failed"}};
    for (const auto& chain : chains) {
        if (chain.image(ctx, image, workers) == 0) continue;
        if (chain.database && chain.database(ctx) == 0) continue;
        if (ScanNone(ctx) != 0 && ctx.log) ctx.log->trace(TraceCalls, chain.failure);
    }
}

} // namespace dataserver
