// The capture library on libpcap: live capture from the interface named in its settings, or replay of a
// pcap file frame by frame. It keeps one capture at a time and is called from the analyzer's main
// thread only, open to close.
#include "outside/qevdll/include/qevdll.h"
#include "platform/export/export.h"

#include "platform/bytes/bytes.h"
#include "platform/dynlib/dynlib.h"
#include "platform/ini/ini.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace bytes = platform::bytes;
constexpr std::size_t SlotHeaderSize = 32;
constexpr std::size_t PollSlotsOffset = 44;
constexpr std::uint32_t FilterBlockCount = 136;
constexpr int SnapLength = 2048;

using Mac = std::array<std::uint8_t, 6>;

struct StationList {
    std::vector<Mac> stations; // empty with `any`
    bool any = false;
    bool admits(const std::uint8_t* mac) const {
        if (any) return true;
        for (const auto& s : stations)
            if (std::memcmp(s.data(), mac, 6) == 0) return true;
        return false;
    }
};

struct Capture {
    pcap_t* pcap = nullptr;
    bool filterSet = false;
    bool started = false;
    std::uint32_t direction = 0;
    std::uint32_t slotSize = 0;
    StationList a, b;
    bool live = false;
    std::uint32_t received = 0; // frames read from libpcap since open
};

// The frames received since open: those read, and on a live interface those the system dropped because
// its buffer was full (they were not fetched in time), so that the count tells what the interface saw.
std::uint32_t receivedCount(Capture& c) {
    std::uint32_t dropped = 0;
    pcap_stat stats{};
    if (c.live && pcap_stats(c.pcap, &stats) == 0) dropped = stats.ps_drop;
    return c.received + dropped;
}

Capture* capture = nullptr; // the open capture, absent outside open .. close

std::filesystem::path settingsFile() {
    if (const char* env = std::getenv("QEVDLL_INI"); env && *env) return env;
    auto dir = platform::dynlib::folderOf(reinterpret_cast<const void*>(&qev_DriverOpen));
    return dir.empty() ? std::filesystem::path("qevdll.ini") : dir / "qevdll.ini";
}

StationList readStations(bytes::Reader& r) {
    StationList list;
    const std::uint16_t count = r.le16();
    for (int k = 0; k < 10; ++k) {
        Mac mac{};
        const auto raw = r.take(6);
        if (raw.size() == 6) std::memcpy(mac.data(), raw.data(), 6);
        if (k < count) list.stations.push_back(mac);
    }
    static const Mac zero{};
    list.any = count == 1 && list.stations[0] == zero;
    if (list.any) list.stations.clear();
    return list;
}

bool admitted(const Capture& c, const std::uint8_t* frame, std::size_t length) {
    // Without a station filter every frame arrives, a short one as short; one too short for its
    // addresses cannot match a station.
    if (c.a.any && c.b.any) return true;
    if (length < 12) return false;
    const std::uint8_t* dst = frame;
    const std::uint8_t* src = frame + 6;
    if ((c.direction & 1) && c.a.admits(src) && c.b.admits(dst)) return true;
    if ((c.direction & 2) && c.b.admits(src) && c.a.admits(dst)) return true;
    return false;
}

void writeSlot(std::uint8_t* slot, std::uint32_t slotSize, const pcap_pkthdr& h, const std::uint8_t* data) {
    const std::size_t n = std::min<std::size_t>(h.caplen, slotSize - SlotHeaderSize);
    // The file's seconds are unsigned 32-bit (they run to 2106), and a microsecond field of a million or
    // more carries into the seconds.
    std::tm utc{};
    const std::uint64_t micro = static_cast<std::uint64_t>(static_cast<std::uint32_t>(h.ts.tv_usec));
    const std::time_t seconds =
        static_cast<std::time_t>(static_cast<std::uint32_t>(h.ts.tv_sec) + micro / 1000000);
    gmtime_r(&seconds, &utc);
    bytes::Writer w(bytes::Bytes(SlotHeaderSize, 0));
    w.putLe32(4, static_cast<std::uint32_t>(n));
    w.putLe16(22, static_cast<std::uint16_t>(utc.tm_hour));
    w.putLe16(24, static_cast<std::uint16_t>(utc.tm_min));
    w.putLe16(26, static_cast<std::uint16_t>(utc.tm_sec));
    w.putLe16(28, static_cast<std::uint16_t>(micro % 1000000 / 1000));
    std::memcpy(slot, w.bytes().data(), SlotHeaderSize);
    std::memcpy(slot + SlotHeaderSize, data, n);
    std::memset(slot + SlotHeaderSize + n, 0, slotSize - SlotHeaderSize - n);
}

std::uint16_t poll(Capture& c, std::uint8_t* block) {
    const std::uint32_t count = bytes::le32At(bytes::ByteSpan(block, 8), 0).value_or(0);
    const std::uint32_t wanted = bytes::le32At(bytes::ByteSpan(block, 8), 4).value_or(0);
    if (count < 40 || (count - 40) / c.slotSize < wanted) return QEV_BAD_BLOCK;
    std::uint32_t delivered = 0;
    std::uint16_t status = 0;
    while (delivered < wanted) {
        pcap_pkthdr* h = nullptr;
        const u_char* data = nullptr;
        const int got = pcap_next_ex(c.pcap, &h, &data);
        if (got == 0 || got == PCAP_ERROR_BREAK) break; // nothing more for now, or the end of the file
        if (got < 0) {
            status = QEV_IO_ERROR;
            break;
        }
        ++c.received;
        if (!admitted(c, data, h->caplen)) continue;
        writeSlot(block + PollSlotsOffset + std::size_t(delivered) * c.slotSize, c.slotSize, *h, data);
        ++delivered;
    }
    bytes::Writer w(bytes::Bytes(20, 0));
    w.putLe32(4, delivered);
    w.putLe32(16, receivedCount(c));
    std::memcpy(block + 4, w.bytes().data() + 4, 4);
    std::memcpy(block + 16, w.bytes().data() + 16, 4);
    return status;
}

// Without a setting: the first interface that is up and is no loopback (nor the "any" pseudo device).
std::string defaultInterface() {
    pcap_if_t* all = nullptr;
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_findalldevs(&all, error) != 0) return {};
    std::string name;
    for (pcap_if_t* d = all; d && name.empty(); d = d->next)
        if ((d->flags & PCAP_IF_UP) && !(d->flags & PCAP_IF_LOOPBACK) && std::string_view(d->name) != "any")
            name = d->name;
    pcap_freealldevs(all);
    return name;
}

std::uint16_t openSource(Capture& c) {
    const platform::ini::IniFile ini(settingsFile());
    char error[PCAP_ERRBUF_SIZE] = {};
    const std::string replay = ini.ReadString("Capture", "ReplayFile", "");
    if (!replay.empty()) {
        c.pcap = pcap_open_offline(replay.c_str(), error);
        if (!c.pcap) return QEV_NO_SOURCE;
        // Slots carry Ethernet frames: a capture of another link type (Linux cooked, raw IP) would be
        // read as Ethernet without a word.
        if (pcap_datalink(c.pcap) != DLT_EN10MB) {
            pcap_close(c.pcap);
            c.pcap = nullptr;
            return QEV_NOT_ETHERNET;
        }
        return 0;
    }
    const std::string iface = ini.ReadString("Capture", "Interface", defaultInterface());
    if (iface.empty()) return QEV_NO_SOURCE;
    c.pcap = pcap_create(iface.c_str(), error);
    if (!c.pcap) return QEV_NO_SOURCE;
    pcap_set_snaplen(c.pcap, SnapLength);
    pcap_set_promisc(c.pcap, 1);
    pcap_set_immediate_mode(c.pcap, 1);
    const int activated = pcap_activate(c.pcap);
    if (activated < 0) {
        pcap_close(c.pcap);
        c.pcap = nullptr;
        return activated == PCAP_ERROR_PERM_DENIED ? QEV_NOT_PERMITTED : QEV_NO_SOURCE;
    }
    // Polls never wait: they take what has arrived.
    pcap_setnonblock(c.pcap, 1, error);
    c.live = true;
    return 0;
}

} // namespace

SUITE_C_EXPORT uint16_t qev_DriverOpen(void) {
    try {
        if (capture) return 0;
        auto c = std::make_unique<Capture>();
        if (std::uint16_t status = openSource(*c)) return status;
        capture = c.release();
        return 0;
    } catch (...) {
        return QEV_IO_ERROR;
    }
}

SUITE_C_EXPORT uint16_t qev_DriverClose(void) {
    if (!capture) return QEV_NOT_OPEN;
    if (capture->pcap) pcap_close(capture->pcap);
    delete capture;
    capture = nullptr;
    return 0;
}

SUITE_C_EXPORT uint16_t qev_DriverEntry(uint16_t code, uint16_t, void* block) {
    try {
        if (!capture) return QEV_NOT_OPEN;
        if (!block) return QEV_BAD_BLOCK;
        auto* b = static_cast<std::uint8_t*>(block);
        Capture& c = *capture;
        switch (code) {
        case QEV_FILTER: {
            const std::uint32_t count = bytes::le32At(bytes::ByteSpan(b, 4), 0).value_or(0);
            if (count < FilterBlockCount) return QEV_BAD_BLOCK;
            bytes::Reader r(bytes::ByteSpan(b, FilterBlockCount + 4), 4);
            c.direction = r.le32();
            r.le32(); // ring capacity: the library keeps no ring of its own
            const std::uint32_t slotSize = r.le32();
            if (slotSize <= SlotHeaderSize) return QEV_BAD_BLOCK;
            c.slotSize = slotSize;
            c.a = readStations(r);
            c.b = readStations(r);
            c.filterSet = true;
            return 0;
        }
        case QEV_START:
            if (!c.filterSet) return QEV_NOT_STARTED;
            c.started = true;
            return 0;
        case QEV_STOP:
            c.started = false;
            return 0;
        case QEV_RESERVED:
            return 0;
        case QEV_POLL:
            if (!c.started) return QEV_NOT_STARTED;
            return poll(c, b);
        default:
            return QEV_BAD_BLOCK;
        }
    } catch (...) {
        return QEV_IO_ERROR;
    }
}
