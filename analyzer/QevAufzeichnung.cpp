/*
 * Runs a capture from opening the driver to filling the frame list. Start sizes a poll block and a
 * ring of slots; Poll copies delivered frames into the ring, counts their station pairs and hands
 * the ring to the recording when it wraps. Filter, start, stop and poll commands share that one
 * block, which Stop empties. captured_ ties the parts together: ring position, fill and valid
 * slots derive from it. A loaded file or recording replaces the ring and goes through the same
 * AnalyseCapture.
 */
#include "analyzer/QevAufzeichnung.h"

#include "analyzer/CaptureFile.h"
#include "analyzer/ToolAdr.h"
#include "common/MMessage.h"
#include "outside/qevdll/include/qevdll.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace qevano {

namespace bytes = platform::bytes;

namespace {
// Poll block: byte count, frames wanted / delivered, received count, the slots from byte 44.
constexpr std::size_t PollFramesOffset = 4;
constexpr std::size_t PollReceivedOffset = 16;
constexpr std::size_t PollSlotsOffset = 44;
// Compared as text in CountStationPair, so it must be spelled the way FormatHexBytes writes six
// bytes of FF.
const std::string Broadcast = "FFFFFFFFFFFF";

// Writes the low byte first whatever the host's byte order: 0x12345678 goes out as 78 56 34 12.
// The block must already hold off + 4 bytes.
void putLe32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[off + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
} // namespace

TAufzeichnung::TAufzeichnung(TQevParameter& params, TAnzeigeFilter& filter, std::filesystem::path programDir)
    : params_(params), filter_(filter), programDir_(programDir), recording_(params, programDir) {
    takeParameters();
    ResetCounters();
}

// Closes and frees the library, and may still write the last recording file.
TAufzeichnung::~TAufzeichnung() {
    if (running_) Stop();
}

// The ring and the poll block are sized from these copies, so a parameter changed during a capture
// takes effect at the next Start. RecordOn, Ringbuffer and the recording sizes are read live
// instead.
void TAufzeichnung::takeParameters() {
    slotSize_ = params_.SlotSize();
    capacity_ = params_.Capacity();
    framesPerPoll_ = static_cast<std::uint32_t>(params_.FramesZyk);
}

// A code without a case gives 0 and does not reach the driver. The other cases write into
// pollBlock_, so it must have been sized by Start.
int TAufzeichnung::CaptureDriverCommand(int code) {
    switch (code) {
    case QEV_FILTER: {
        // Overlays the start of the poll block, which Start makes at least HardwareFilterBlockSize
        // long for this copy.
        const Bytes block = HardwareFilterBlock(filter_, capacity_, slotSize_);
        std::copy(block.begin(), block.end(), pollBlock_.begin());
        return library_.CallDriverEntry(code, 0, pollBlock_.data());
    }
    case QEV_RESERVED:
    case QEV_STOP:
    case QEV_START: {
        // A byte count of 0, as these commands pass no data in the block.
        putLe32(pollBlock_, 0, 0);
        const int status = library_.CallDriverEntry(code, 0, pollBlock_.data());
        // The frames since the last wrap follow into the last recording file.
        if (code == QEV_STOP && params_.RecordOn && !recordWriting_ &&
            static_cast<long long>(params_.Puffergroesse) * recordNumber_ < params_.RecordCapacity)
            recording_.WriteRecordFile(ring_, recordNumber_, captured_);
        return status;
    }
    default:
        return 0;
    }
}

int TAufzeichnung::Start() {
    if (!library_.Loaded()) {
        if (int status = library_.Load(programDir_)) return CaptureStatusMessage(status);
    }
    // Set before the driver is opened, so that a failure below goes through Stop, which closes and
    // frees the library.
    running_ = true;
    takeParameters();
    int message = 0;
    if (slotSize_ < MinSlotSize || capacity_ == 0) {
        message = MsgNo(5256); // a slot without room for a frame: no ring of no slots, no division by 0
    } else {
        // Room for the hardware filter block even when few small slots are polled.
        pollBlock_.assign(std::max<std::size_t>(std::size_t(framesPerPoll_) * slotSize_ + PollSlotsOffset,
                                                HardwareFilterBlockSize),
                          0);
        ring_ = FrameRing::Allocate(slotSize_, capacity_);
        analysed_ = 0;
        if (!ring_.allocated()) message = MsgNo(5255);
    }
    int status = 0;
    // The chain keeps the order open, filter, start and leaves the first status that is not 0 in
    // status.
    if (message == 0 && (status = library_.CallDriverOpenClose(QEV_OPEN)) == 0 &&
        (status = CaptureDriverCommand(QEV_FILTER)) == 0 && (status = CaptureDriverCommand(QEV_START)) == 0) {
        // Reached once the driver runs: a start that fails deletes no recording file and keeps the
        // station pairs counted before.
        recordNumber_ = 0;
        if (params_.RecordOn) recording_.DeleteRecordFiles();
        ResetCounters();
        ringIndex_ = 0;
        captured_ = 0;
        elapsed_ = 0;
        ClearPairMarks();
        return 0;
    }
    if (message == 0) message = CaptureStatusMessage(status);
    // Zeroed before Stop, because its QEV_STOP may write a recording file with captured_ as the
    // frame count.
    ringIndex_ = 0;
    captured_ = 0;
    if (running_) Stop();
    return message;
}

// The stop command goes before the close, since it needs the loaded library and the block.
// Clearing the block makes a later Poll return at once. The ring and captured_ stay, so the frames
// can still be analysed.
int TAufzeichnung::Stop() {
    running_ = false;
    int status = 0;
    if (library_.Loaded()) {
        if (!pollBlock_.empty()) CaptureDriverCommand(QEV_STOP); // its status is not looked at
        status = library_.CallDriverOpenClose(QEV_CLOSE);
        library_.Free();
    }
    pollBlock_.clear();
    return status == 0 ? 0 : CaptureStatusMessage(status);
}

// With Puffergroesse 10 and RecordCapacity 30, a plain recording writes files 0, 1 and 2 and then
// no more, as 30 is not below 30. With Ringbuffer file 3 is written too, and the number then goes
// back to 0.
int TAufzeichnung::HandOverAtWrap() {
    const long long used = static_cast<long long>(params_.Puffergroesse) * recordNumber_;
    int status = 0;
    // While this is set, QEV_STOP writes no last file and OneSecondTick takes no rate.
    recordWriting_ = true;
    if (params_.Ringbuffer) {
        status = recording_.WriteRecordFile(ring_, recordNumber_, capacity_);
        recordNumber_ = used >= params_.RecordCapacity ? 0 : recordNumber_ + 1;
    } else if (used < params_.RecordCapacity) {
        status = recording_.WriteRecordFile(ring_, recordNumber_, capacity_);
        ++recordNumber_;
    }
    recordWriting_ = false;
    return status;
}

PollResult TAufzeichnung::Poll() {
    PollResult result;
    if (!running_ || pollBlock_.empty()) return result;
    // The count leaves out its own four bytes: 40 is PollSlotsOffset less 4. Ten frames of 1536
    // bytes give 15400 in a block of 15404.
    putLe32(pollBlock_, 0, framesPerPoll_ * slotSize_ + 40);
    putLe32(pollBlock_, PollFramesOffset, framesPerPoll_);
    const int status = library_.CallDriverEntry(QEV_POLL, 0, pollBlock_.data());
    if (status != 0) {
        Stop();
        result.libraryStatus = status;
        return result;
    }
    // Never more frames than the block can hold, whatever the library says.
    const std::uint32_t delivered =
        std::min(bytes::le32At(pollBlock_, PollFramesOffset).value_or(0), framesPerPoll_);
    std::uint32_t i = 0;
    for (; i < delivered; ++i) {
        // With 1000 slots, 998 frames captured and 5 delivered, the frames go to slots 998, 999,
        // 0, 1 and 2. The full ring is handed over before slot 0 is overwritten; the very first
        // frame also lands in slot 0 but is no wrap.
        ringIndex_ = static_cast<std::uint32_t>((captured_ + i) % capacity_);
        if (ringIndex_ == 0 && captured_ + i != 0 && params_.RecordOn) {
            if ((result.recordStatus = HandOverAtWrap()) != 0) break; // the rest of this poll is dropped
        }
        std::memcpy(ring_.slotData(ringIndex_),
                    pollBlock_.data() + PollSlotsOffset + std::size_t(i) * slotSize_, slotSize_);
        CountStationPair(ring_.view(ringIndex_));
    }
    // After a failed recording i stops at the wrap, so captured_ is a multiple of capacity_ and
    // the next poll that delivers frames meets the same wrap again.
    captured_ += i;
    result.delivered = i;
    drvIdx_ = bytes::le32At(pollBlock_, PollReceivedOffset).value_or(0);
    return result;
}

// A tick that finds a recording write under way clears the flag and takes no sample.
// previousCount_ then stays, so the next rate covers the skipped second as well.
void TAufzeichnung::OneSecondTick() {
    ++elapsed_;
    if (recordWriting_) {
        recordWriting_ = false;
        return;
    }
    // Unsigned subtraction stays right when the count wraps: from 4294967290 to 5 gives 11.
    framesPerSecond_ = drvIdx_ - previousCount_;
    peak_ = std::max(peak_, framesPerSecond_);
    previousCount_ = drvIdx_;
}

std::int32_t TAufzeichnung::Frames() const {
    return static_cast<std::int32_t>(std::min<std::int64_t>(captured_, INT32_MAX));
}

// Below the first wrap this is the number of frames, after it the whole ring: 1003 frames in 1000
// slots give 1000.
std::uint32_t TAufzeichnung::ValidSlots() const {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(captured_, capacity_));
}

// 250 frames in 1000 slots give "25 %", 999 still "99 %", and from 1000 on the text is " Wrap". A
// capacity of 0 is caught before the division.
std::string TAufzeichnung::FillText() const {
    if (capacity_ == 0) return " Wrap";
    const std::int64_t fill = captured_ * 100 / capacity_;
    return fill < 100 ? std::to_string(fill) + " %" : " Wrap";
}

std::string TAufzeichnung::ElapsedText() const {
    char buf[16];
    // Each field is held to two digits, so the text fits the buffer; the hours start again at 00
    // after 99. 3725 seconds give 01:02:05.
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", (elapsed_ / 3600) % 100, (elapsed_ / 60) % 60,
                  elapsed_ % 60);
    return buf;
}

void TAufzeichnung::CountStationPair(const SlotView& slot) {
    const Frame f = slot.frame();
    const std::string d = FormatHexBytes(f.bytes(), 6, 0), r = FormatHexBytes(f.bytes(), 6, 6);
    const std::uint32_t length = slot.length();
    // The lower address goes first, so both directions of a conversation find the same row.
    const std::string key = d < r ? d + r : r + d;
    if (auto it = pairIndex_.find(key); it != pairIndex_.end()) {
        StationPairRow& row = pairs_[it->second];
        // framesA and bytesA count what station A sent, framesB and bytesB what station B sent.
        if (row.stationA == r) {
            ++row.framesA;
            row.bytesA += length;
        } else {
            ++row.framesB;
            row.bytesB += length;
        }
    } else {
        StationPairRow row;
        row.stationA = d;
        row.stationB = r;
        row.protocol = ProtocolKindName(FrameProtocolKind(f));
        // Station A is the first frame's destination, so that frame was sent by B. When both
        // addresses are equal it counts for A, as the lookup branch above would do.
        if (d != r) {
            row.framesB = 1;
            row.bytesB = length;
        } else {
            row.framesA = 1;
            row.bytesA = length;
        }
        // Taken before push_back, so the size is the position of the new row. A position stays
        // valid when the vector grows.
        pairIndex_.emplace(key, pairs_.size());
        pairs_.push_back(std::move(row));
    }
    byteTotal_ += length;
    if (d == Broadcast || r == Broadcast) ++broadcasts_;
}

// pairIndex_ holds positions in pairs_, so the two are emptied together. captured_ and elapsed_
// are left alone.
void TAufzeichnung::ResetCounters() {
    previousCount_ = 0;
    byteTotal_ = 0;
    peak_ = 0;
    framesPerSecond_ = 0;
    broadcasts_ = 0;
    drvIdx_ = 0;
    pairs_.clear();
    pairIndex_.clear();
}

void TAufzeichnung::ClearPairMarks() {
    for (auto& p : pairs_)
        p.marked = false;
}

// Names longer than 13 characters are cut, shorter ones stay whole.
void TAufzeichnung::BuildPairList() {
    pairList_.clear();
    for (const auto& p : pairs_)
        if (p.marked)
            pairList_.push_back({Symbols().ResolveMacSymbol(p.stationA).substr(0, 13),
                                 Symbols().ResolveMacSymbol(p.stationB).substr(0, 13)});
}

void TAufzeichnung::ToggleMark(std::size_t row) {
    if (running_ || row >= pairs_.size()) return;
    pairs_[row].marked = !pairs_[row].marked;
}

// The marks are collected first because the choice depends on them: with recording on, the button
// shows the recording list unless a pair is marked.
AnalyseResult TAufzeichnung::BAnalyseClick(bool fromControl, FrameList& list, const FrameListSettings& s) {
    const std::uint32_t count = ValidSlots();
    if (count > 0) BuildPairList();
    if (params_.RecordOn && pairList_.empty() && fromControl) {
        AnalyseResult r;
        r.status = recording_.ListRecordDir();
        r.showRecordList = true;
        return r;
    }
    return AnalyseCapture(count, list, s);
}

// Slots are listed in ring order, not by age: with 1003 frames in 1000 slots the three newest come
// first.
AnalyseResult TAufzeichnung::AnalyseCapture(std::uint32_t count, FrameList& list,
                                            const FrameListSettings& s) {
    AnalyseResult result;
    // A ring loaded with no frames (a recording whose row counts none) has nothing a filter could show.
    analysed_ = 0;
    if (count == 0 || !ring_.allocated()) return result;
    count = std::min(count, ring_.capacity());
    analysed_ = count;
    BuildPairList();
    const ProgressScope shown(&Progress, "Frameanalyse in progress", count);
    list.ClearList();
    list.Reserve(count);
    std::size_t lines = 0;
    // j is the slot, lines the row in the list; they part as soon as a filter drops a slot. A bad
    // time stamp ends the analysis but keeps the lines already added.
    const auto add = [&](std::uint32_t j) {
        if (!list.AddFrameLine(ring_.view(j), lines, j, s)) {
            result.status = MsgNo(5802);
            result.badFrame = j;
            return false;
        }
        ++lines;
        return true;
    };
    for (std::uint32_t j = 0; j < count; ++j) {
        shown.step(j);
        const SlotView slot = ring_.view(j);
        // Marked pairs take the place of the other display filters, which are not asked.
        if (!pairList_.empty()) {
            if (FilterFrame(FilterMarkedPairs, &pairList_, slot, filter_, s.tpduFormat).pass && !add(j))
                break;
            continue;
        }
        if (filter_.ProtFilterAktiv) {
            const FilterResult r = FilterFrame(FilterProtocols, nullptr, slot, filter_, s.tpduFormat);
            if (!r.pass) continue;
            // Other protocols are listed on the protocol filter's word alone; KindIsoTp must still
            // pass the TPDU and address filters.
            if (r.kind != KindIsoTp) {
                if (!add(j)) break;
                continue;
            }
        }
        // A slot that passes the TPDU filter is listed once, after the address filter has accepted it.
        if (filter_.TPDUFilterAktiv && !FilterFrame(FilterTpdus, nullptr, slot, filter_, s.tpduFormat).pass)
            continue;
        if (filter_.AdressFilterAktiv &&
            !FilterFrame(FilterAddresses, nullptr, slot, filter_, s.tpduFormat).pass)
            continue;
        if (!add(j)) break;
    }
    list.selected = lines == 0 ? 0 : static_cast<int>(lines) - 1;
    return result;
}

std::optional<AnalyseResult> TAufzeichnung::ReapplyDisplayFilters(FrameList& list,
                                                                  const FrameListSettings& s) {
    if (running_ || analysed_ == 0) return std::nullopt;
    // Passed by value, so the reset of analysed_ inside AnalyseCapture does not lose the count.
    return AnalyseCapture(analysed_, list, s);
}

// A running capture is restarted, which resets the counters but leaves the list as it is; a
// stopped one gives up its ring.
int TAufzeichnung::BClearClick(FrameList& list) {
    ClearPairMarks();
    if (running_) {
        Stop();
        return Start();
    }
    ring_ = FrameRing();
    analysed_ = 0;
    ResetCounters();
    // The Frames box shows 0, and the analysis and the capture file take their count from it: nothing
    // is left to analyse or save in the freed ring.
    captured_ = 0;
    ringIndex_ = 0;
    list.ClearList();
    return 0;
}

int TAufzeichnung::SaveCapture(const std::filesystem::path& file) const {
    return SaveCaptureFile(file, ring_, Frames(), &Progress);
}

int TAufzeichnung::LoadCapture(const std::filesystem::path& file, FrameList& list, const FrameListSettings& s,
                               bool* taken, std::string* reason) {
    if (taken) *taken = false;
    if (running_) Stop(); // the running poll must not write into a ring that the file replaces
    std::uint32_t frames = 0;
    if (int status = LoadCaptureFile(file, ring_, frames, &Progress, reason)) return status;
    if (taken) *taken = true;
    // The file sets the geometry for display; the next Start takes it from the parameters again.
    slotSize_ = ring_.slotSize();
    capacity_ = ring_.capacity();
    captured_ = frames;
    ringIndex_ = 0;
    // Marks of the earlier capture would otherwise limit the list to its pairs.
    ClearPairMarks();
    return AnalyseCapture(frames, list, s).status;
}

// Unlike LoadCapture this keeps the marks, so marked pairs still choose which frames of the
// recording are listed.
int TAufzeichnung::LoadRecording(FrameList& list, const FrameListSettings& s) {
    if (running_) Stop();
    std::uint32_t frames = 0;
    const int status = recording_.LoadRecording(ring_, slotSize_, capacity_, frames);
    // A row that is refused leaves the ring and all that shows it. Once the ring is replaced, the list,
    // the frame counter and the valid slots tell of the recording alone: emptied first, so that a
    // recording of no frame leaves no line of the capture before.
    if (status != 0) return status;
    captured_ = frames;
    ringIndex_ = 0;
    analysed_ = 0;
    list.ClearList();
    list.selected = 0;
    return AnalyseCapture(frames, list, s).status;
}

} // namespace qevano
