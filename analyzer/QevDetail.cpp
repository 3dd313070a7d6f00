/*
 * Builds the rows and the hex dump that show one frame in detail. ShowMacHeader restarts the rows
 * with the frame's length and writes the first block; later decoders append to the same
 * DetailRows. Appending goes through room(), which closes the rows once the frame has ended or the
 * limit is reached, so a decoder need not check either. The byte range kept in a row links it to
 * the dump cells that HexCellHighlighted picks out.
 */
#include "analyzer/QevDetail.h"

#include "analyzer/ToolAdr.h"

#include <cstdio>
#include <ctime>

namespace qevano {

std::optional<std::uint32_t> LayerColour(std::uint8_t layer) {
    constexpr std::uint32_t aqua = 0x00FFFF, silver = 0xC0C0C0, blue = 0x0080FF, green = 0x9BFFB5,
                            fuchsia = 0xFF00FF, red = 0xFF0000;
    static const std::uint32_t colours[14] = {aqua, silver, silver, blue, green, fuchsia, red,
                                              blue, green,  green,  blue, blue,  blue,    blue};
    // The table covers types 0 to 13. The overflow row's type 0xFF falls outside it and so has no
    // colour.
    if (layer > 13) return std::nullopt;
    return colours[layer];
}

namespace {
const char* const CutShortStatus = "Frame Status: Cut short";
} // namespace

void DetailRows::start(std::uint32_t frameLength) {
    rows_.clear();
    frameLength_ = frameLength;
    cut_ = overflow_ = false;
    statusRow_ = -1;
    selected = -1;
}

// With MaxRows at 100, 99 rows are written normally; the attempt at the next one puts the notice
// in the last place and closes the rows.
bool DetailRows::room() {
    if (cut_ || overflow_) return false;
    if (rows_.size() + 1 < MaxRows) return true;
    // The last row says that the decode went on beyond what the window holds.
    rows_.push_back({"", "*** More rows than the window holds ***", 0, 0, 0xFF});
    overflow_ = true;
    return false;
}

void DetailRows::add(const std::string& label, const std::string& text, std::uint8_t layer,
                     std::uint32_t first, std::uint32_t last) {
    if (!room()) return;
    // A reversed range is the caller's way to ask for a row without bytes, so it is not tested
    // against the frame's end.
    if (first > last) {
        rows_.push_back({label, text, 0, 0, layer});
        return;
    }
    // In a frame of 60 bytes the range 58 to 61 does not fit, so the notice replaces the field and
    // cut_ keeps later rows out.
    if (last >= frameLength_) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "*** Frame ends after %u bytes ***", frameLength_);
        rows_.push_back({label, buf, 0, 0, layer});
        cut_ = true;
        markCutShort();
        return;
    }
    rows_.push_back({label, text, first, last, layer});
}

// Shortens the range instead of ending the decode as add would: bytes 14 to 33 in a frame of 20
// become 14 to 19.
void DetailRows::heading(const std::string& label, const std::string& text, std::uint8_t layer,
                         std::uint32_t first, std::uint32_t last) {
    if (first <= last && last >= frameLength_) {
        // Also catches a frame of length 0, so the subtraction below cannot wrap.
        if (first >= frameLength_) {
            this->text(label, text, layer);
            return;
        }
        last = frameLength_ - 1;
    }
    add(label, text, layer, first, last);
}

void DetailRows::frameStatus(const std::string& label, std::uint8_t layer, bool cutShort) {
    if (!room()) return;
    // Kept as an index, since a pointer into rows_ would go stale as it grows.
    statusRow_ = static_cast<int>(rows_.size());
    rows_.push_back({label, cutShort ? CutShortStatus : "Frame Status: OK", 0, 0, layer});
}

// Rewrites the existing row, so it works even after the rows are closed; without a status row it
// does nothing.
void DetailRows::markCutShort() {
    if (statusRow_ >= 0) rows_[static_cast<std::size_t>(statusRow_)].text = CutShortStatus;
}

void DetailRows::text(const std::string& label, const std::string& text, std::uint8_t layer) {
    if (!room()) return;
    rows_.push_back({label, text, 0, 0, layer});
}

std::optional<std::string> DisplayTime(SlotTime stamp, int utcOffsetMinutes) {
    if (!stamp.valid()) return std::nullopt;
    // Wraps within one day: 23:30 with +60 gives 1470, then 30, shown as 00:30. The remainder
    // keeps its sign, so 00:30 with -120 gives -90 and needs the 1440 added to become 22:30.
    int minutes = (stamp.hour * 60 + stamp.minute + utcOffsetMinutes) % 1440;
    if (minutes < 0) minutes += 1440;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", minutes / 60, minutes % 60, stamp.second,
                  stamp.millisecond);
    return std::string(buf);
}

int LocalUtcOffsetMinutes() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC with daylight saving included: 7200 gives 120, -12600
    // gives -210.
    return static_cast<int>(local.tm_gmtoff / 60);
}

void ShowMacHeader(const SlotView& slot, DetailRows& rows, int utcOffsetMinutes) {
    const Frame f = slot.frame();
    const std::uint32_t length = slot.length();
    rows.start(length);
    char buf[160];
    rows.heading("MAC", "*** MAC Header ***", LayerMac, 0, 11);
    rows.blank("MAC");
    rows.text("MAC", "Time Stamp: " + DisplayTime(slot.time(), utcOffsetMinutes).value_or("--:--:--.---"),
              LayerMac);
    std::snprintf(buf, sizeof buf, "Frame Length: %u", length);
    rows.text("MAC", buf, LayerMac);
    // Both rows carry their six bytes as range. In a frame of 10 bytes the destination is shown
    // and the source becomes the notice of the frame's end.
    auto addressRow = [&](const char* title, std::size_t offset) {
        const std::string address = FormatHexBytes(f.bytes(), 6, offset);
        const std::string name = Symbols().MacName(address);
        std::string text = std::string(title) + ": " + address;
        if (!name.empty()) text += " - " + name;
        rows.add("MAC", text, LayerMac, static_cast<std::uint32_t>(offset),
                 static_cast<std::uint32_t>(offset + 5));
    };
    addressRow("Destination", 0);
    addressRow("Source", 6);
    // A slot that holds fewer bytes than the frame had is cut short from the start.
    rows.frameStatus("MAC", LayerMac, slot.storedLength() > length);
    // The slot carries no frame check sequence: the row shows 0.
    rows.text("MAC", "CRC: 0", LayerMac);
    rows.blank("MAC");
}

std::vector<HexDumpRow> ShowHexDump(const SlotView& slot) {
    const Frame f = slot.frame();
    const std::size_t n = f.size();
    // 60 bytes give 5 rows, four filled and one blank; 64 bytes give 6, of which the last two stay
    // blank.
    std::vector<HexDumpRow> dump(n / 16 + 2);
    char buf[24]; // room for any offset the type can hold, not only those of a frame
    for (std::size_t row = 0; row <= n / 16; ++row) {
        const std::size_t begin = row * 16;
        if (begin >= n) break;
        std::snprintf(buf, sizeof buf, "%03zx", begin);
        dump[row][0] = buf;
        for (std::size_t c = 0; c < 16 && begin + c < n; ++c) {
            const std::uint8_t b = f.u8(begin + c);
            std::snprintf(buf, sizeof buf, "%02X", b);
            dump[row][1 + c] = buf;
            // Characters sit 16 cells right of their hex byte; values outside 32 to 127 show as a
            // dot.
            dump[row][17 + c] = (b < 32 || b >= 128) ? "." : std::string(1, static_cast<char>(b));
        }
    }
    return dump;
}

// Row 2, column 5 is byte 36. Offset and character columns do not match, and negative positions
// are refused before the unsigned conversion.
bool HexCellHighlighted(const DetailRow& row, int dumpRow, int dumpColumn) {
    if (!row.hasRange() || dumpColumn < 1 || dumpColumn > 16 || dumpRow < 0) return false;
    const std::uint32_t index =
        static_cast<std::uint32_t>(dumpRow) * 16 + static_cast<std::uint32_t>(dumpColumn - 1);
    return index >= row.first && index <= row.last;
}

} // namespace qevano
