// The capture engine behind the capture window `TAufzeichnungForm`: it drives the capture library
// (open, hardware filter block, start, poll, stop, close), copies delivered frames into the ring of
// frame slots, counts them into the station-pair grid and the counter boxes, hands a full ring to
// long-term recording at every wrap, and runs the display filters over the ring into the frame list.
// The window shows this model and calls it from its buttons and timers; everything runs on one thread.
#pragma once

#include "analyzer/FrameSlot.h"
#include "analyzer/QevAFilter.h"
#include "analyzer/QevAnalyse.h"
#include "analyzer/QevDll.h"
#include "analyzer/QevFilter.h"
#include "analyzer/QevParameter.h"
#include "analyzer/QevProgress.h"
#include "analyzer/QevRecord.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qevano {

// One station pair of the grid. Addresses are kept absolute; the window shows names when the symbolic
// display is ticked.
struct StationPairRow {
    bool marked = false;
    std::string stationA; // destination of the pair's first frame
    std::string stationB; // its source
    std::string protocol; // protocol name of the first frame
    std::uint64_t framesA = 0, framesB = 0, bytesA = 0, bytesB = 0;
};

struct PollResult {
    int libraryStatus = 0; // not 0: the capture stopped; the window beeps and shows the raw status
    int recordStatus = 0;  // not 0: a recording file could not be written; the capture goes on
    std::uint32_t delivered = 0;
};

struct AnalyseResult {
    int status = 0;              // 0, or 5802 when a frame's time stamp is no valid time of day
    std::uint32_t badFrame = 0;  // the ring position of that frame
    bool showRecordList = false; // the recording list is shown instead of the frame list
};

class TAufzeichnung {
public:
    TAufzeichnung(TQevParameter& params, TAnzeigeFilter& filter, std::filesystem::path programDir);
    ~TAufzeichnung();

    bool Running() const { return running_; }
    // Start: 0, or the message number to show (library statuses mapped by CaptureStatusMessage, 5255 no
    // ring, 5256 a slot size without room for a frame).
    int Start();
    // Stop: 0, or the message of the close status.
    int Stop();
    PollResult Poll();
    void OneSecondTick();

    // The Analyse button (fromControl) or the main window's Open (not from a control).
    AnalyseResult BAnalyseClick(bool fromControl, FrameList& list, const FrameListSettings& s);
    AnalyseResult AnalyseCapture(std::uint32_t count, FrameList& list, const FrameListSettings& s);
    // The display filters changed: the list is filled again from the slots it was last filled from, so
    // that it shows what the filters let through at once. Nothing while a capture runs or before the
    // ring has been analysed (nullopt then).
    std::optional<AnalyseResult> ReapplyDisplayFilters(FrameList& list, const FrameListSettings& s);
    // Clear: 0, or the status of the restart when a capture runs.
    int BClearClick(FrameList& list);

    void CountStationPair(const SlotView& slot);
    void ResetCounters();
    void ClearPairMarks();
    void BuildPairList();
    // A click on column 0 of a data row while no capture runs.
    void ToggleMark(std::size_t row);

    // Capture file: save the valid slots; load replaces the ring geometry and runs the analysis. A file
    // that is refused leaves the ring as it was; `taken` says whether the file's frames replaced it, and
    // `reason` gets the words why a file was refused (see LoadCaptureFile).
    int SaveCapture(const std::filesystem::path& file) const;
    int LoadCapture(const std::filesystem::path& file, FrameList& list, const FrameListSettings& s,
                    bool* taken = nullptr, std::string* reason = nullptr);
    // Loads the chosen recording of the recording list and analyses it. Once the ring is replaced, the
    // list and the frame counter show the recording alone (nothing for a recording of no frame).
    int LoadRecording(FrameList& list, const FrameListSettings& s);

    // Where the analysis, the save and the load show their progress (the window sets it).
    ProgressCalls Progress;

    // State shown by the window.
    const FrameRing& Ring() const { return ring_; }
    std::uint32_t SlotSize() const { return slotSize_; }
    std::uint32_t Capacity() const { return capacity_; }
    std::uint32_t FramesPerPoll() const { return framesPerPoll_; }
    std::uint32_t RingIndex() const { return ringIndex_; }
    // T, the frames captured since the start, as the Frames box shows it (never negative).
    std::int32_t Frames() const;
    std::uint32_t ValidSlots() const;
    std::string FillText() const;    // the Used box: "<fill> %" or " Wrap"
    std::string ElapsedText() const; // "hh:mm:ss"
    std::uint64_t ByteTotal() const { return byteTotal_; }
    std::uint64_t Broadcasts() const { return broadcasts_; }
    std::uint32_t DrvIdx() const { return drvIdx_; }
    std::uint32_t FramesPerSecond() const { return framesPerSecond_; }
    std::uint32_t Peak() const { return peak_; }
    int RecordNumber() const { return recordNumber_; }
    const std::vector<StationPairRow>& Pairs() const { return pairs_; }
    const std::vector<StationPairEntry>& PairList() const { return pairList_; }
    TLongTermRecording& Recording() { return recording_; }

private:
    int CaptureDriverCommand(int code);
    int HandOverAtWrap();
    void takeParameters();

    TQevParameter& params_;
    TAnzeigeFilter& filter_;
    std::filesystem::path programDir_;
    TLongTermRecording recording_;
    CaptureLibrary library_;
    bool running_ = false;
    Bytes pollBlock_;
    FrameRing ring_;
    std::uint32_t slotSize_ = 0, capacity_ = 0, framesPerPoll_ = 0;
    std::uint32_t ringIndex_ = 0;
    std::uint32_t analysed_ = 0; // the slots the frame list was last filled from; 0 for a new ring
    std::int64_t captured_ = 0;  // T, kept wide so the ring position stays right past 2^31 frames
    std::uint64_t byteTotal_ = 0, broadcasts_ = 0;
    std::uint32_t elapsed_ = 0, previousCount_ = 0, drvIdx_ = 0, framesPerSecond_ = 0, peak_ = 0;
    int recordNumber_ = 0;
    bool recordWriting_ = false;
    std::vector<StationPairRow> pairs_;
    std::unordered_map<std::string, std::size_t> pairIndex_; // both addresses, lower first -> row
    std::vector<StationPairEntry> pairList_;
};

} // namespace qevano
