// Long-term recording: every time the capture ring wraps, its full contents go into a numbered recording
// file "Record<n>.rec" before they are overwritten, and at stop the frames since the last wrap follow.
// The index "Record.dir" lists each recording with its frame count and the times of its first and last
// frame; the recording list shows it and loads a chosen recording back into the ring.
#pragma once

#include "analyzer/FrameSlot.h"
#include "analyzer/QevParameter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qevano {

inline constexpr std::size_t RecordDirEntrySize = 118;
inline constexpr const char* RecordDirName = "Record.dir";

// One entry of "Record.dir": four short strings (a length byte and the characters) in fields of 11, 21,
// 21 and 65 bytes, the rest blanks.
struct RecordDirEntry {
    std::string frames;    // at most 10 characters
    std::string firstTime; // at most 20
    std::string lastTime;  // at most 20
    std::string fileName;  // at most 64
};
Bytes EncodeRecordDirEntry(const RecordDirEntry& e);
// nullopt when a length byte claims more characters than its field holds.
std::optional<RecordDirEntry> DecodeRecordDirEntry(ByteSpan entry);

// "Record" + n + ".rec".
std::string RecordFileName(int n);
// The time of a stamp as stored (no shift), "hh:mm:ss"; nullopt when it is no valid time of day.
std::optional<std::string> SlotTimeText(SlotTime t);

// One row of the recording list: mark ">" and frame count, first time, last time, file name.
struct RecordRow {
    bool marked = false;
    std::array<std::string, 4> cells;
};

class TLongTermRecording {
public:
    TLongTermRecording(TQevParameter& params, std::filesystem::path programDir);

    // The folder named by RecordPath when it exists, else "REC" below the program folder.
    std::filesystem::path RecordFolder() const;

    // Writes recording file n from the first slots of the ring and its index entry. 0, or 5803 when a
    // file cannot be written.
    int WriteRecordFile(const FrameRing& ring, int n, std::int64_t frames);
    // Fills the list from "Record.dir": 0 (also when the file is missing), or 5804 for a damaged index.
    int ListRecordDir();
    // Deletes the recording files ("Record<n>.rec") and the index of the recording folder, by the exact
    // names the recording writes, and nothing else there; the list keeps one empty row.
    void DeleteRecordFiles();
    // Reads the recording of the marked (else the selected) row into a new ring of the given geometry.
    // 0 with the row's frame count (at most C) in `frames`; 5605 when the file is missing; 5804 when the
    // row names no file the recording writes or counts in no plain number; 5805 when the file holds
    // fewer frames than the row counts (at most C); 5802 when one of those frames has no valid time
    // stamp; 5255 without memory for the ring. A refused load leaves `ring` as it was.
    int LoadRecording(FrameRing& ring, std::uint32_t slotSize, std::uint32_t capacity, std::uint32_t& frames);
    // What the message of the last refused load names, in the order of its "%s" (empty for a message
    // that names nothing): for 5805 the file, the frames its row counts and the frames it holds; for 5806
    // the file and why it was not opened.
    std::vector<std::string> refusalArguments;

    // The list: row r shows file number r - 1 (row 0 is the header).
    std::vector<RecordRow> rows = std::vector<RecordRow>(2);
    int selectedRow = 1;
    // A click on column 0: clears the row's mark when it has one, else marks that row alone.
    void ToggleMark(int row);

private:
    TQevParameter& params_;
    std::filesystem::path programDir_;
};

} // namespace qevano
