// The model of the frame detail window: the decoded rows with the frame bytes each came from and the
// protocol layer it belongs to, the MAC header block every decoded frame begins with, and the hex dump.
// The decoders of the ISO and TCP/IP layers write into the same rows.
#pragma once

#include "analyzer/FrameSlot.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qevano {

// Layer types: they choose the colour of a row's label and of its highlighted bytes.
enum DetailLayer : std::uint8_t {
    LayerMac = 0,
    LayerDlc = 1,
    LayerLlc = 2,
    LayerIsoNetwork = 3,
    LayerIsoTransport = 4,
    LayerIsoSession = 5,
    LayerS5 = 6,
    LayerIp = 7,
    LayerUdp = 8,
    LayerTcp = 9,
    LayerArp = 10,
    LayerIcmp = 12,
    LayerIgmp = 13,
};

// The colour of a layer as 0xRRGGBB; nullopt for a type above 13 (the brush keeps its colour).
std::optional<std::uint32_t> LayerColour(std::uint8_t layer);

struct DetailRow {
    std::string label;       // column 0
    std::string text;        // column 1
    std::uint32_t first = 0; // frame byte range that the row came from; both 0: no range
    std::uint32_t last = 0;
    std::uint8_t layer = 0;
    bool hasRange() const { return first != 0 || last != 0; }
};

// The detail rows of one frame, at most 100. A field whose bytes lie beyond the frame's end is not
// written: it is replaced by a row saying where the frame ends, and the decode writes nothing more. A
// section's heading covers what the frame holds of its header, so a short frame shows every field it
// really holds and none it does not.
class DetailRows {
public:
    static constexpr std::size_t MaxRows = 100;

    void start(std::uint32_t frameLength);
    // A row with the byte range [first, last]; a range with first > last is shown without a range.
    void add(const std::string& label, const std::string& text, std::uint8_t layer, std::uint32_t first,
             std::uint32_t last);
    // A section's heading: its range is cut at the frame's end (no range when the frame ends before it),
    // so the fields the frame holds follow it.
    void heading(const std::string& label, const std::string& text, std::uint8_t layer, std::uint32_t first,
                 std::uint32_t last);
    // A row without a byte range.
    void text(const std::string& label, const std::string& text, std::uint8_t layer);
    // The MAC block's frame status row: "OK", or "Cut short" when the frame holds fewer bytes than it had
    // or than its headers need; a decode that later runs into the frame's end rewrites it.
    void frameStatus(const std::string& label, std::uint8_t layer, bool cutShort);
    // The frame holds fewer bytes than its headers say it had (its data end early): the status row says
    // "Cut short", and the decode goes on with the bytes it holds.
    void markCutShort();
    // A blank separator row carrying the section label.
    void blank(const std::string& label, std::uint8_t layer = 0) { text(label, "", layer); }

    const std::vector<DetailRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    // Whether the frame ended before the decoding did, or the rows ran out.
    bool cut() const { return cut_; }
    bool overflow() const { return overflow_; }
    // The row the window selects after the decode (-1: none).
    int selected = -1;
    // The row index the next `add` writes, for selecting a heading.
    int next() const { return static_cast<int>(rows_.size()); }

private:
    bool room();
    std::vector<DetailRow> rows_;
    std::uint32_t frameLength_ = 0;
    bool cut_ = false;
    bool overflow_ = false;
    int statusRow_ = -1;
};

// The time of day that the frame list and the detail window show for a stamp: the stamp is the UTC time
// of day; it is shown in local time ("hh:mm:ss.mmm"). utcOffsetMinutes is the local zone's offset.
// nullopt when the stamp is no valid time of day.
std::optional<std::string> DisplayTime(SlotTime stamp, int utcOffsetMinutes);
// The offset of the machine's zone from UTC at the present moment, in minutes.
int LocalUtcOffsetMinutes();

// The MAC header block, rows 0 to 8: clears the rows first.
void ShowMacHeader(const SlotView& slot, DetailRows& rows, int utcOffsetMinutes);

// The hex dump: 34 cells per row (offset, 16 hex bytes, 16 characters, one empty), n div 16 + 2 rows.
using HexDumpRow = std::array<std::string, 34>;
std::vector<HexDumpRow> ShowHexDump(const SlotView& slot);
// The dump cell (row, column) lies in the byte range of the detail row: the cell to paint in the
// row's layer colour.
bool HexCellHighlighted(const DetailRow& row, int dumpRow, int dumpColumn);

} // namespace qevano
