/*
 * Holds the library's connections, logical devices and items, and carries out the host's calls on
 * them. Connections come from the station image or from NewVC, and each gets a worker thread;
 * reads and writes by the host touch only item buffers, and a write signals the worker to send it.
 * Calls that use devices or items take api_ first, then the device's semaphore where there is one,
 * then the list lock or the record's lock. A connection is removed in a fixed order: unbind it
 * from devices and items, unlink it under the list lock, then stop its worker with that lock
 * released.
 */
#include "libs/itemio/NimboLibrary.h"
#include "libs/itemio/include/Nimbo.h"

#include "dataserver/ConnScan.h"
#include "dataserver/CpImageReader.h"
#include "platform/bytes/bytes.h"
#include "platform/net/tcp.h"
#include "platform/net/wsaerror.h"
#include "protocol/cpimage/CpImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace nimbo {

using namespace dataserver;
namespace bytes = platform::bytes;

namespace {
constexpr char kBanner[] = "Dravo  Server with open DLL Architecture  v1.0  (Build 0001)";
constexpr std::size_t kImageBytes = 65536;
// Together with kConnTableSlots this bounds the connection ids that NewVC and FindById accept.
constexpr int kTableBlocks = 4;
// A host call that cannot get the device's semaphore in this time returns 5907 and changes
// nothing.
constexpr int kSemaphoreWaitMs = 500;

// A new image carries the library's channel name where a station image has the station's name, so the
// configurator's identification shows "KELTRIX" until an image is downloaded.
void writeDefaultHeader(std::span<std::uint8_t> image) {
    const auto header = cpimage::MakeImageHeader({"", "KELTRIX", "", "", nullptr});
    std::copy(header.begin(), header.end(), image.begin());
}

std::int32_t le32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before the shift, so a set top bit does not overflow a
    // signed int: FF FF FF FF gives -1. Reading byte by byte also lets the offset be unaligned, as
    // most in the host's definitions are.
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

// A zero-terminated text of at most `max` bytes (the terminator need not come).
std::string boundedText(const void* p, std::size_t max) {
    const char* c = static_cast<const char*>(p);
    return std::string(c, strnlen(c, max));
}

Access accessOf(const ItemAddress& a) {
    // The five ByteBit codes differ only in the parser's view; here they are handled alike. A code
    // not listed counts as Whole, so the item then moves all its bytes.
    switch (a.element) {
    case 6:
    case 10:
    case 14:
    case 18:
    case 22:
        return Access::ByteBit;
    case 26:
        return Access::WordBit;
    case 30:
        return Access::Left;
    case 31:
        return Access::Right;
    default:
        return Access::Whole;
    }
}

bool isActiveKind(std::uint16_t kind) {
    // Decides the mode of a connection from the image: these kinds connect to the peer, and any
    // other kind listens on its local port.
    return kind == KindSend || kind == KindFetch || kind == KindSendF || kind == KindIpkFetch;
}
} // namespace

// The library as host of the CP request server.
class NimboCpHost : public cponline::CpServerHost, public TestStepper {
public:
    explicit NimboCpHost(Library& lib) : lib_(lib) {}
    std::span<std::uint8_t> ImageArea() override {
        // The fallback stands in for the whole run when the file could not be mapped; changes made
        // to it are then lost when the library ends.
        return lib_.image_.isOpen() ? lib_.image_.bytes() : std::span<std::uint8_t>(lib_.fallbackImage_);
    }
    bool CheckImage() override { return CpImageReader(ImageArea()).ImageCheck() == ImageUsable; }
    void InvalidateImage() override { CpImageReader(ImageArea()).ImageInvalidate(); }
    void RebuildConnections() override { lib_.RescanImage(); }
    int EntryType(std::uint8_t block, std::uint8_t slot) override {
        // A shared lock is enough to read the table, and it keeps the record from being unlinked,
        // and so freed, while its fields are used.
        std::shared_lock lock(lib_.listLock_);
        auto e = lib_.ctx_.table.ConnTableGet(block, slot);
        return e.record ? e.type : 0;
    }
    bool StatusRecord(std::uint8_t block, std::uint8_t slot,
                      std::span<std::uint8_t, cponline::kStatusRecordSize> out) override {
        std::shared_lock lock(lib_.listLock_);
        auto e = lib_.ctx_.table.ConnTableGet(block, slot);
        if (!e.record) return false;
        BuildConnStatusRecord(e.record->trace, out);
        return true;
    }
    bool TraceRecord(std::uint8_t block, std::uint8_t slot, std::span<std::uint8_t> out) override {
        std::shared_lock lock(lib_.listLock_);
        auto e = lib_.ctx_.table.ConnTableGet(block, slot);
        // The reply is laid out as 41 bytes of head, 20 bytes of job and then the status record at
        // offset 61. A shorter buffer is refused before anything is written to it.
        if (!e.record || out.size() < 41 + 20 + cponline::kStatusRecordSize) return false;
        std::copy_n(e.record->head.begin(), 41, out.begin());
        std::copy_n(e.record->job.begin(), 20, out.begin() + 41);
        BuildConnStatusRecord(e.record->trace, std::span<std::uint8_t, cponline::kStatusRecordSize>(
                                                   out.data() + 61, cponline::kStatusRecordSize));
        return true;
    }
    // A worker waits for a test step only while the server exists.
    void WaitTestStep(int block, int slot) override {
        // The pointer is loaded once, so the one that was tested is the one that is used, even if
        // the destructor clears it in between.
        if (auto* s = server_.load())
            s->WaitTestStep(static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(slot));
    }
    void ReleaseTestStep() override {
        if (auto* s = server_.load()) s->ReleaseTestStep();
    }
    // Set only after the server has started and cleared before it is stopped; workers read it from
    // their own threads, hence the atomic.
    std::atomic<cponline::CpServer*> server_{nullptr};

private:
    Library& lib_;
};

Library::Library(LibraryOptions options) : options_(std::move(options)), log_(*options_.clock) {
    log_.RingLogOpen(options_.folder / std::string(kRingLogFileName));
    ctx_.log = &log_;
    ctx_.clock = options_.clock;
    ctx_.backoffSleep = options_.backoffSleep;
    ctx_.table.ConnTableFree();
    ctx_.table.ConnTableCreate(kTableBlocks);
    const auto imageFile = options_.folder / "Keltrix.tpx";
    std::error_code absent;
    // Asked before the file is opened, since afterwards a file that was just created could not be
    // told from an existing one. Only a new file gets the default header, so a downloaded image
    // outlives a restart.
    const bool fresh = !std::filesystem::exists(imageFile, absent);
    if (image_.open(imageFile, kImageBytes, platform::fs::MappedFile::Mode::ReadWrite)) {
        if (fresh) writeDefaultHeader(image_.bytes());
    } else {
        fallbackImage_.assign(kImageBytes, 0);
        writeDefaultHeader(fallbackImage_);
        log_.RingLogWrite("Keltrix.tpx cannot be opened", true);
    }
    // The host object must exist before the scan, because ScanImage gets the image through it, and
    // the stepper must be set before the scan starts workers that may use it.
    host_ = std::make_unique<NimboCpHost>(*this);
    ctx_.stepper = host_.get();
    log_.RingLogWrite(kBanner, true);
    {
        std::lock_guard api(api_);
        if (ScanImage() != 0) log_.RingLogWrite("tcp_ScanTPX failed", true);
    }
    if (options_.startCpServer) {
        // The settings error stands until the settings have been applied and the start has been
        // tried; it is then replaced by the start's own error or by 0.
        cpServerError_ = NimboCpServerSettings;
        cponline::CpServerOptions so;
        so.port = options_.cpServerPort;
        so.runningFromStart = true;
        so.versionText = "v1.0  (Build 01)";
        so.clock = options_.clock;
        so.log = [this](const std::string& line) { log_.RingLogWrite(line, true); };
        std::string error = options_.cpServerProblem;
        // A problem found by the caller skips ApplyCpServerSettings altogether, so the first
        // reason is the one that is logged.
        if (!error.empty() ||
            !cponline::ApplyCpServerSettings(so, options_.cpServerAddress, options_.cpServerAllow, error)) {
            // The host program may run without a terminal; the ring log keeps the line in any case, and
            // the host hears of it (IPQXCpServerState).
            log_.RingLogWrite("CP request server failed: " + error, true);
            std::fprintf(stderr, "Nimbo: CP request server not started: %s\n", error.c_str());
        } else {
            server_ = std::make_unique<cponline::CpServer>(*host_, so);
            if (const int e = server_->Start(); e != 0) {
                // Another program that holds the port (a data server beside) is the usual reason.
                const std::string why =
                    "port " + std::to_string(so.port) + ": " + platform::net::wsaErrorText(e);
                log_.RingLogWrite("CP request server failed: " + why, true);
                std::fprintf(stderr, "Nimbo: CP request server not started: %s\n", why.c_str());
                server_.reset();
                cpServerError_ = e;
            } else {
                // Published only now, so that workers never wait for a test step on a server that
                // failed to start.
                host_->server_ = server_.get();
                cpServerError_ = 0;
            }
        }
    }
}

Library::~Library() {
    // The server goes first and before api_ is taken: its rebuild request runs RescanImage, which
    // needs api_ and would start new workers. Stopping it while holding api_ could leave both
    // sides waiting for each other.
    if (server_) {
        host_->server_ = nullptr;
        server_->Stop();
        server_.reset();
    }
    {
        std::lock_guard api(api_);
        std::vector<std::unique_ptr<ConnRecord>> all;
        {
            std::unique_lock list(listLock_);
            // UnlinkConnection takes the record off the list and hands over its ownership, so the
            // front is a new record each time and the loop ends when none is left.
            while (!ctx_.connections.empty()) {
                ConnRecord& rec = *ctx_.connections.front();
                Unbind(rec);
                all.push_back(UnlinkConnection(ctx_, rec));
            }
        }
        StopRecords(std::move(all));
        // Items may be freed only after the workers have stopped, because each worker reaches them
        // through the plain pointers in its connection's list.
        devices_.clear();
        items_.clear();
    }
    ctx_.stepper = nullptr;
    image_.close();
    log_.RingLogClose();
}

void Library::StopRecords(std::vector<std::unique_ptr<ConnRecord>> records) {
    // All workers are told to stop before the first one is waited for, so they wind down side by
    // side and the total time is near that of the slowest, not the sum.
    for (auto& rec : records)
        if (rec) rec->events.signal(ConnEvents::Stop);
    for (auto& rec : records)
        StopConnectionThread(ctx_, std::move(rec));
}

// Devices and items lose the connection that goes; the worker frees the items' buffers when it ends.
void Library::Unbind(ConnRecord& rec) {
    // A record gets its extension before any device can be bound to it, so one without an
    // extension has nothing to undo. The extension's own item list is left filled, since the
    // worker still needs it to free the buffers.
    if (!rec.extension) return;
    NimboConn& ext = Ext(rec);
    for (std::uint32_t id : ext.devices)
        if (LogicalDevice* dev = devices_.get(id)) dev->conn = nullptr;
    for (Item* item : ext.items)
        item->conn = nullptr;
}

int Library::ScanImage() {
    CpImageReader reader(host_->ImageArea());
    reader.ImageCheck();
    std::unique_lock list(listLock_);
    // The empty ScanWorkers keeps the scan from starting workers of the data server; the loop
    // below starts this library's instead.
    int result = tcp_ScanTPX(ctx_, reader, ScanWorkers{});
    // The scan builds and enters the records; this library's workers start once each has its side.
    for (auto& rec : ctx_.connections) {
        // An extension marks a record that was set up earlier, by NewVC or a former scan. Skipping
        // it keeps a rebuild from starting a second worker on the same connection.
        if (rec->extension) continue;
        auto ext = std::make_unique<NimboConn>();
        ext->period = rec->pollPeriod();
        ext->mode = isActiveKind(rec->kind) ? 'A' : 'P';
        ext->fromImage = true;
        ext->address = {rec->remote.ip, ext->mode == 'A' ? rec->remote.port : rec->localPort};
        rec->extension = std::move(ext);
        int e = StartConnectionThread(
            ctx_, *rec, [this](ConnContext& c, ConnRecord& r) { return NimboConnectionThread(*this, c, r); });
        // The first error is kept and the loop goes on, so one connection that fails to start does
        // not hold back the others.
        if (e != 0 && result == 0) result = e;
    }
    return result;
}

void Library::RescanImage() {
    std::lock_guard api(api_);
    std::vector<std::unique_ptr<ConnRecord>> image;
    {
        std::unique_lock list(listLock_);
        std::vector<ConnRecord*> picked;
        // The records are picked first and unlinked afterwards, because unlinking changes the list
        // that this loop walks. Connections made by NewVC have fromImage false and keep running.
        for (auto& rec : ctx_.connections)
            if (!rec->extension || Ext(*rec).fromImage) picked.push_back(rec.get());
        for (ConnRecord* rec : picked) {
            Unbind(*rec);
            image.push_back(UnlinkConnection(ctx_, *rec));
        }
    }
    // The list lock has been released here, and must be, as ScanImage takes it again itself.
    // Devices bound to the old records are not bound to the new ones: their connection stays null
    // and the host has to create them anew.
    StopRecords(std::move(image));
    if (ScanImage() != 0) log_.RingLogWrite("tcp_ScanTPX failed", true);
}

void Library::DropRegistrations(ConnRecord& channel) {
    std::lock_guard lock(registrationLock_);
    // Entries are emptied in place, so the others keep their positions, and no entry is left with
    // a pointer to a channel that is going away.
    for (auto& r : registrations_)
        if (r.channel == &channel) r = Registration{};
}

ConnRecord* Library::FindById(std::int32_t id) {
    // An id is the block number times kConnTableSlots plus the slot. Zero is refused, so slot 0 of
    // block 0 cannot be reached by id.
    if (id <= 0 || id >= kTableBlocks * kConnTableSlots) return nullptr;
    return ctx_.table.ConnTableGet(id / kConnTableSlots, id % kConnTableSlots).record;
}

std::uint16_t Library::CpServerPort() const {
    return server_ ? server_->Port() : 0;
}

std::int32_t Library::CpServerState(std::int32_t* port, std::int32_t* error) const {
    // The configured port is reported even when the server did not start, so the host can name it
    // along with the error; it is 0 only when cpServerProblem is set.
    if (!port || !error) return NimboBadArgument;
    *port = options_.cpServerProblem.empty() ? options_.cpServerPort : 0;
    *error = cpServerError_;
    return NimboOk;
}

std::int32_t Library::Exit() {
    {
        // Only the connections go. Devices and items keep their handles with a null connection, so
        // a later DelItem returns 5906, and the CP request server keeps running.
        std::lock_guard api(api_);
        std::vector<std::unique_ptr<ConnRecord>> all;
        {
            std::unique_lock list(listLock_);
            while (!ctx_.connections.empty()) {
                ConnRecord& rec = *ctx_.connections.front();
                Unbind(rec);
                all.push_back(UnlinkConnection(ctx_, rec));
            }
            ctx_.table.ConnTableClear();
        }
        StopRecords(std::move(all));
    }
    // The wait comes after api_ is released, so it does not block other calls.
    if (options_.exitWaitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.exitWaitMs));
    return 0;
}

std::int32_t Library::NewVC(const std::uint8_t* d) {
    if (!d) return 5900;
    std::lock_guard api(api_);
    const std::int32_t id = le32(d + NIMBO_VC_ID);
    // A taken id is refused rather than replaced; the host must call DelVC first. As api_ is held
    // from here on, no other NewVC can take the id before it is entered below.
    if (id <= 0 || id >= kTableBlocks * kConnTableSlots || FindById(id)) return 5900;
    const char mode = static_cast<char>(d[89]);
    if (mode != 'A' && mode != 'P') return 5900;
    const bool ipk = le32(d + 93) != 0;
    const std::int32_t form = le32(d + 97);
    const std::uint16_t port = static_cast<std::uint16_t>(d[101] | d[102] << 8);
    std::uint32_t ip = 0;
    if (form == 1) {
        // In form 1 the address is four bytes with the highest first, unlike the little-endian
        // numbers around it: the bytes 1, 2, 3, 4 give 0x01020304. Form 2 holds it as text at the
        // same offset.
        ip = std::uint32_t(d[105]) << 24 | std::uint32_t(d[106]) << 16 | std::uint32_t(d[107]) << 8 | d[108];
    } else if (form == 2) {
        auto parsed = platform::net::parseIpv4(boundedText(d + 105, 81));
        if (!parsed) return 5900;
        ip = *parsed;
    } else {
        return 5900;
    }
    auto rec = std::make_unique<ConnRecord>();
    rec->name = boundedText(d + 4, 81);
    rec->entryType = EntryTcp;
    rec->kind = mode == 'A' ? (ipk ? KindIpkFetch : KindFetch) : (ipk ? KindIpkWrite : KindWrite);
    rec->role = 2;
    // The same split of the id as in FindById, so the record carries its own place in the table.
    rec->job[0] = static_cast<std::uint8_t>(id / kConnTableSlots);
    rec->job[1] = static_cast<std::uint8_t>(id % kConnTableSlots);
    rec->trace.state = static_cast<std::uint16_t>((mode == 'A' ? 1 : 0) << 12);
    rec->trace.kind = rec->kind;
    auto ext = std::make_unique<NimboConn>();
    ext->period = le32(d + 85);
    ext->mode = mode;
    ext->address = {ip, port};
    rec->extension = std::move(ext);
    ConnRecord* r = nullptr;
    {
        std::unique_lock list(listLock_);
        // The table is asked first, while rec still owns the record; if it refuses, the record is
        // freed on return and the list has not been touched.
        if (ctx_.table.ConnTableSetIndex(id, {EntryTcp, rec.get()}) != 0) return 5900;
        r = &ListInsert(ctx_, std::move(rec));
    }
    int e = StartConnectionThread(
        ctx_, *r, [this](ConnContext& c, ConnRecord& x) { return NimboConnectionThread(*this, c, x); });
    if (e != 0) {
        std::unique_lock list(listLock_);
        // The returned owner is dropped, which frees the record. No device can point to it yet,
        // because NewLogDev needs api_, which is still held.
        UnlinkConnection(ctx_, *r);
        return e;
    }
    return 0;
}

std::int32_t Library::DelVC(std::int32_t id) {
    std::lock_guard api(api_);
    std::unique_ptr<ConnRecord> rec;
    {
        std::unique_lock list(listLock_);
        ConnRecord* r = FindById(id);
        if (!r) return 5900;
        // Must come before the unlinking and stopping, so that no device or item is left with a
        // pointer to the freed record.
        Unbind(*r);
        rec = UnlinkConnection(ctx_, *r);
    }
    std::vector<std::unique_ptr<ConnRecord>> one;
    one.push_back(std::move(rec));
    StopRecords(std::move(one));
    return 0;
}

std::int32_t Library::InfoVC(std::int32_t id, std::int32_t* state) {
    std::lock_guard api(api_);
    std::shared_lock list(listLock_);
    ConnRecord* r = FindById(id);
    if (!r || !state || !r->extension) return 5900;
    *state = Ext(*r).connected.load() ? 1 : 0;
    return 0;
}

std::uint32_t Library::NewLogDev(const char* name) {
    if (!name) return 0;
    std::string n = boundedText(name, 81);
    if (n.empty()) return 0;
    std::lock_guard api(api_);
    std::shared_lock list(listLock_);
    // The name is the one given to NewVC or in the image. Several devices may share one
    // connection, each with its own semaphore and items but with the same blocks.
    ConnRecord* rec = FindConnection(ctx_, n);
    if (!rec || !rec->extension) return 0;
    auto dev = std::make_unique<LogicalDevice>();
    dev->conn = rec;
    std::uint32_t id = devices_.add(std::move(dev));
    Ext(*rec).devices.push_back(id);
    return id;
}

// Unlinks an item from its connection's list and its block (the caller holds the connection's lock).
void Library::ReleaseItem(Item& item, bool unlinkFromConn) {
    if (unlinkFromConn && item.conn) Ext(*item.conn).items.remove(&item);
    // The flag makes the release count once: a second call on the same item finds it cleared and
    // leaves the block's count alone.
    if ((item.flags.load() & ItemLinked) && item.block) --item.block->itemCount;
    item.flags.fetch_and(~ItemLinked);
}

std::int32_t Library::DelLogDev(std::uint32_t device) {
    std::lock_guard api(api_);
    LogicalDevice* dev = devices_.get(device);
    if (!dev) return 5900;
    if (ConnRecord* rec = dev->conn) {
        NimboConn& ext = Ext(*rec);
        std::lock_guard lock(rec->lock);
        // The items are only released here and are freed after the record's lock is gone; by then
        // the worker can no longer find them in the connection's list.
        for (std::uint32_t id : dev->items)
            if (Item* item = items_.get(id)) ReleaseItem(*item, true);
        // Blocks that no item counts on any more go; blocks that items of other devices still count on stay.
        for (auto it = ext.blocks.begin(); it != ext.blocks.end();) {
            if ((*it)->itemCount == 0) {
                it = ext.blocks.erase(it);
            } else {
                log_.RingLogWrite("Invalid No. of 'm_nLinkedItems'", true);
                ++it;
            }
        }
        ext.devices.erase(std::remove(ext.devices.begin(), ext.devices.end(), device), ext.devices.end());
    }
    for (std::uint32_t id : dev->items)
        items_.remove(id);
    devices_.remove(device);
    return 0;
}

std::uint32_t Library::NewItem(std::uint32_t device, const std::uint8_t* def) {
    if (!device || !def) return 0;
    std::lock_guard api(api_);
    LogicalDevice* dev = devices_.get(device);
    if (!dev || !dev->conn) return 0;
    auto item = std::make_unique<Item>();
    std::memcpy(item->definition.data(), def, item->definition.size());
    item->accessMark = le32(def + 81);
    item->blockMode = le32(def + 166);
    // The address text decides the area, the range and the access. Bad text ends the call here,
    // before any block or list has been changed.
    if (ParseItemAddress(boundedText(def + 251, 81), item->address) != AddrValid) return 0;
    if (item->address.area == AreaSFlags) item->address.area = kAreaSFlags;
    item->access = accessOf(item->address);
    const std::uint32_t size = item->size();
    // The size is in bytes, so a word area allows at most 2048 units and a byte area 4096. This
    // limit lets later copies of size() bytes fit the two buffers.
    if (size == 0 || size > kItemBufferBytes) return 0;
    item->readBuffer.assign(kItemBufferBytes, 0);
    item->writeBuffer.assign(kItemBufferBytes, 0);
    item->readStamp = item->writeStamp = LocalStamp();

    ConnRecord* rec = dev->conn;
    NimboConn& ext = Ext(*rec);
    const ItemAddress& a = item->address;
    {
        std::lock_guard lock(rec->lock);
        std::shared_ptr<DataBlock> block;
        for (auto& b : ext.blocks) {
            if (b->area != a.area || b->db != a.db) continue;
            // In mode 0 an item shares a block only if the range is exactly the same. In other
            // modes the block is widened to cover both ranges.
            if (item->blockMode == 0) {
                if (b->start == a.start && b->length == a.length) {
                    block = b;
                    break;
                }
                continue;
            }
            // The new range runs from the lower start to the higher end, including any gap. Words
            // 10 to 19 joined with an item of 5 words at 25 give start 10 and length 20, or 40
            // bytes.
            std::uint32_t from = std::min<std::uint32_t>(b->start, a.start);
            std::uint32_t to = std::max<std::uint32_t>(std::uint32_t(b->start) + b->length,
                                                       std::uint32_t(a.start) + a.length);
            // A block never grows beyond what one telegram carries; the item then gets a block of its own.
            if (AreaBytes(a.area, to - from) > kTelegramDataBytes || to - from > 0xFFFF) continue;
            if (from != b->start || to - from != b->length) {
                // Items already in the block stay right when its start moves, as their offset is
                // worked out afresh at each use. The old bytes no longer fit the range, so they
                // are dropped, and clearing fresh holds back writes that need PLC bytes until the
                // block is read again.
                b->start = static_cast<std::uint16_t>(from);
                b->length = static_cast<std::uint16_t>(to - from);
                b->buffer.clear();
                b->fresh = false;
                b->ipkRegistered = false;
            }
            block = b;
            break;
        }
        if (!block) {
            block = std::make_shared<DataBlock>();
            block->area = a.area;
            block->db = a.db;
            block->start = a.start;
            block->length = a.length;
            ext.blocks.push_back(block);
        }
        if (block->buffer.empty()) {
            // Reached for a new block and for a widened one. The signal tells the worker that
            // there is a range it has not fetched yet.
            block->buffer.assign(block->bytes(), 0);
            rec->events.signal(ConnEvents::NewBlock);
        }
        item->block = block;
        item->conn = rec;
        item->device = device;
        item->flags.fetch_or(ItemLinked);
        ext.items.push_back(item.get());
        ++block->itemCount;
        // A block that already holds the PLC's data gives a new item its value at once: a change-driven
        // PLC sends that range again only when it changes.
        if (block->fresh) TakeValue(*item, *block);
    }
    Item* raw = item.get();
    // The id exists only once the table owns the item, so it is filled in afterwards through the
    // raw pointer.
    std::uint32_t id = items_.add(std::move(item));
    raw->id = id;
    dev->items.push_back(id);
    return id;
}

std::int32_t Library::DelItem(std::uint32_t device, std::uint32_t itemId) {
    if (!device || !itemId) return 5900;
    std::lock_guard api(api_);
    LogicalDevice* dev = devices_.get(device);
    Item* item = items_.get(itemId);
    if (!dev || !item || item->device != device) return 5900;
    // Without a connection the item is not deleted; DelLogDev removes it along with its device.
    if (!dev->conn) return 5906;
    {
        std::lock_guard lock(dev->conn->lock);
        ReleaseItem(*item, true);
        // The item still holds a share of the block, so the block itself is freed with the item or
        // with its last other user.
        if (item->block && item->block->itemCount == 0) Ext(*dev->conn).blocks.remove(item->block);
    }
    {
        std::lock_guard own(item->mutex);
        dev->items.erase(std::remove(dev->items.begin(), dev->items.end(), itemId), dev->items.end());
    }
    items_.remove(itemId);
    return 0;
}

std::int32_t Library::ReadItem(std::uint32_t device, std::uint32_t itemId, std::uint8_t* buffer,
                               std::int32_t* count, std::int32_t* update) {
    if (!device || !itemId || !buffer || !count) return 5900;
    std::lock_guard api(api_);
    LogicalDevice* dev = devices_.get(device);
    Item* item = items_.get(itemId);
    if (!dev || !item || item->device != device) return 5900;
    std::unique_lock sem(dev->semaphore, std::defer_lock);
    if (!sem.try_lock_for(std::chrono::milliseconds(kSemaphoreWaitMs))) return 5907;
    const std::int32_t n = static_cast<std::int32_t>(item->size());
    // The caller's count covers the value alone; the buffer must also have room for the stamp in
    // front of it. For a value of 4 bytes that is NIMBO_STAMP_BYTES + 4.
    if (*count < n) return 5900;
    // Without a connection there is no worker to guard against, as it was stopped before api_ was
    // released, so the lock stays empty. The buffers are then usually freed and the call ends with
    // 5903.
    std::unique_lock lock = item->conn ? std::unique_lock(item->conn->lock) : std::unique_lock<std::mutex>();
    if (item->readBuffer.empty()) return 5903;
    // Only a caller that passes update learns that no value has come yet. Without it, such an item
    // reads as zeros with the time of its creation.
    if (update) {
        *update = item->updateCounter;
        if (item->updateCounter < 0) return 5908;
    }
    std::memcpy(buffer, item->readStamp.data(), item->readStamp.size());
    std::memcpy(buffer + NIMBO_STAMP_BYTES, item->readBuffer.data(), static_cast<std::size_t>(n));
    *count = n;
    return 0;
}

std::int32_t Library::WriteItem(std::uint32_t device, std::uint32_t itemId, const std::uint8_t* data,
                                std::int32_t count, bool part) {
    if (!device || !itemId || !data) return 5900;
    std::lock_guard api(api_);
    LogicalDevice* dev = devices_.get(device);
    Item* item = items_.get(itemId);
    if (!dev || !item || item->device != device) return 5900;
    std::unique_lock sem(dev->semaphore, std::defer_lock);
    if (!sem.try_lock_for(std::chrono::milliseconds(kSemaphoreWaitMs))) return 5907;
    const std::int32_t n = static_cast<std::int32_t>(item->size());
    // A whole write needs at least the item's size, while a part needs one byte. Surplus bytes are
    // ignored: for an item of 4 bytes, a count of 6 writes 4, and a part of 2 leaves the last two
    // to the PLC.
    if (part ? count < 1 : count < n) return 5900;
    const std::int32_t own = std::min(count, n);
    std::unique_lock lock = item->conn ? std::unique_lock(item->conn->lock) : std::unique_lock<std::mutex>();
    if (item->writeBuffer.empty()) return 5903;
    item->writeStamp = LocalStamp();
    std::memcpy(item->writeBuffer.data(), data, static_cast<std::size_t>(own));
    item->writeOwn = static_cast<std::uint32_t>(own);
    // A newer write replaces one that waits; its connections are counted afresh.
    static std::atomic<std::uint32_t> serial{0};
    // The number is shared by all items, so an acknowledgement for a replaced write cannot match
    // the new one.
    item->writeSeq = ++serial;
    item->writeTries = 0;
    item->writeState = NimboWriteWaiting;
    item->flags.fetch_or(ItemWritePending);
    // Signalled after the fields are set and under the same lock, so the worker finds the write
    // complete. Without a connection the write is stored but nobody is woken.
    if (item->conn) item->conn->events.signal(ConnEvents::WriteRequest);
    return 0;
}

std::int32_t Library::WriteState(std::uint32_t device, std::uint32_t itemId, std::int32_t* state,
                                 std::uint8_t* stamp) {
    if (!device || !itemId || !state) return 5900;
    std::lock_guard api(api_);
    LogicalDevice* dev = devices_.get(device);
    Item* item = items_.get(itemId);
    if (!dev || !item || item->device != device) return 5900;
    std::unique_lock sem(dev->semaphore, std::defer_lock);
    if (!sem.try_lock_for(std::chrono::milliseconds(kSemaphoreWaitMs))) return 5907;
    // The lock keeps the state and its stamp from changing between the two copies. The stamp is
    // optional and takes 16 bytes.
    std::unique_lock lock = item->conn ? std::unique_lock(item->conn->lock) : std::unique_lock<std::mutex>();
    *state = item->writeState;
    if (stamp) std::memcpy(stamp, item->writeStateStamp.data(), item->writeStateStamp.size());
    return 0;
}

} // namespace nimbo
