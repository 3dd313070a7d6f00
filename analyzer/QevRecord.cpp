#include "analyzer/QevRecord.h"

#include "common/MMessage.h"
#include "platform/fs/fs.h"
#include "platform/fs/userfile.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>

namespace qevano {

namespace fs = platform::fs;
namespace stdfs = std::filesystem;

namespace {
struct Field {
    std::size_t offset, capacity;
};
// frame count, first time, last time, file name
constexpr Field fields[4] = {{0, 10}, {11, 20}, {32, 20}, {53, 64}};

std::string readShortString(ByteSpan e, const Field& f, bool& ok) {
    const std::size_t n = e[f.offset];
    if (n > f.capacity) {
        ok = false;
        return {};
    }
    return std::string(reinterpret_cast<const char*>(e.data() + f.offset + 1), n);
}

// A name the recording itself writes, exactly: "Record.dir", or "Record" + n + ".rec" with n as
// RecordFileName spells it (no sign, no leading zero). Other spellings are other files on this system.
bool isWrittenRecordName(const std::string& name) {
    if (name == RecordDirName) return true;
    constexpr std::string_view prefix = "Record", suffix = ".rec";
    if (name.size() <= prefix.size() + suffix.size() || name.size() > prefix.size() + 10 + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const long long n = std::stoll(digits);
    return n <= std::numeric_limits<int>::max() && RecordFileName(static_cast<int>(n)) == name;
}
} // namespace

Bytes EncodeRecordDirEntry(const RecordDirEntry& e) {
    Bytes out(RecordDirEntrySize, 0x20);
    const std::string* values[4] = {&e.frames, &e.firstTime, &e.lastTime, &e.fileName};
    for (int i = 0; i < 4; ++i) {
        const std::size_t n = std::min(values[i]->size(), fields[i].capacity);
        out[fields[i].offset] = static_cast<std::uint8_t>(n);
        std::copy_n(values[i]->begin(), n, out.begin() + static_cast<long>(fields[i].offset + 1));
    }
    return out;
}

std::optional<RecordDirEntry> DecodeRecordDirEntry(ByteSpan e) {
    if (e.size() < RecordDirEntrySize) return std::nullopt;
    bool ok = true;
    RecordDirEntry entry{readShortString(e, fields[0], ok), readShortString(e, fields[1], ok),
                         readShortString(e, fields[2], ok), readShortString(e, fields[3], ok)};
    if (!ok) return std::nullopt;
    return entry;
}

std::string RecordFileName(int n) {
    return "Record" + std::to_string(n) + ".rec";
}

std::optional<std::string> SlotTimeText(SlotTime t) {
    if (!t.valid()) return std::nullopt;
    char buf[24]; // room for any value of the fields, which the compiler cannot see checked above
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::string(buf);
}

TLongTermRecording::TLongTermRecording(TQevParameter& params, stdfs::path programDir)
    : params_(params), programDir_(std::move(programDir)) {}

stdfs::path TLongTermRecording::RecordFolder() const {
    std::error_code ec;
    if (!params_.RecordPath.empty() && stdfs::is_directory(params_.RecordPath, ec)) return params_.RecordPath;
    return programDir_ / "REC";
}

int TLongTermRecording::WriteRecordFile(const FrameRing& ring, int n, std::int64_t frames) {
    if (frames <= 0 || !ring.allocated() || n < 0) return 0;
    const stdfs::path folder = RecordFolder();
    if (params_.RecordPath.empty() || folder != stdfs::path(params_.RecordPath))
        params_.RecordPath = folder.string();
    const std::int64_t capacity = ring.capacity();
    std::int64_t count = frames == capacity ? capacity : frames % capacity;
    if (count == 0) count = capacity;
    const std::string fileName = RecordFileName(n);
    const ByteSpan content = ring.all().first(static_cast<std::size_t>(count) * ring.slotSize());
    if (!fs::atomicReplace(folder / fileName,
                           std::string_view(reinterpret_cast<const char*>(content.data()), content.size())))
        return MsgNo(5803);

    RecordDirEntry entry{
        std::to_string(count), SlotTimeText(ring.view(0).time()).value_or("--:--:--"),
        SlotTimeText(ring.view(static_cast<std::uint32_t>(count - 1)).time()).value_or("--:--:--"), fileName};
    if (rows.size() < static_cast<std::size_t>(n) + 2) rows.resize(static_cast<std::size_t>(n) + 2);
    for (auto& r : rows)
        r.marked = false;
    rows[n + 1].cells = {entry.frames, entry.firstTime, entry.lastTime, entry.fileName};
    rows[n + 1].marked = true;

    // Entry n describes file n, also once the numbers of a ring of files start again at 0.
    // Exactly the recording's own name: a "record.dir" of the user's in the same folder is another file.
    const stdfs::path dirFile = folder / RecordDirName;
    std::string index = fs::readFile(dirFile).value_or("");
    index.resize(index.size() - index.size() % RecordDirEntrySize);
    const Bytes empty = EncodeRecordDirEntry({});
    while (index.size() < static_cast<std::size_t>(n) * RecordDirEntrySize)
        index.append(empty.begin(), empty.end());
    const Bytes encoded = EncodeRecordDirEntry(entry);
    if (index.size() < static_cast<std::size_t>(n + 1) * RecordDirEntrySize)
        index.resize((n + 1) * RecordDirEntrySize);
    std::copy(encoded.begin(), encoded.end(), index.begin() + static_cast<long>(n * RecordDirEntrySize));
    if (!fs::atomicReplace(dirFile, index)) return MsgNo(5803);
    return 0;
}

int TLongTermRecording::ListRecordDir() {
    const auto content = fs::readFile(RecordFolder() / RecordDirName);
    if (!content) return 0;
    if (content->size() % RecordDirEntrySize != 0) return MsgNo(5804);
    const ByteSpan all(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
    std::vector<RecordDirEntry> entries;
    for (std::size_t at = 0; at < all.size(); at += RecordDirEntrySize) {
        auto e = DecodeRecordDirEntry(all.subspan(at, RecordDirEntrySize));
        if (!e) return MsgNo(5804);
        entries.push_back(std::move(*e));
    }
    if (rows.size() < entries.size() + 1) rows.resize(entries.size() + 1);
    for (std::size_t k = 0; k < entries.size(); ++k)
        rows[k + 1].cells = {entries[k].frames, entries[k].firstTime, entries[k].lastTime,
                             entries[k].fileName};
    return 0;
}

void TLongTermRecording::DeleteRecordFiles() {
    std::error_code ec;
    stdfs::path folder = programDir_ / "REC";
    if (!params_.RecordPath.empty() &&
        (stdfs::is_directory(params_.RecordPath, ec) || stdfs::create_directories(params_.RecordPath, ec)))
        folder = params_.RecordPath;
    // Only what a recording writes goes: the folder may be any the user chose, with files of their own.
    for (const auto& item : stdfs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (isWrittenRecordName(name) && item.is_regular_file(ec)) fs::deleteFile(item.path());
    }
    rows.assign(2, {});
    selectedRow = 1;
}

int TLongTermRecording::LoadRecording(FrameRing& ring, std::uint32_t slotSize, std::uint32_t capacity,
                                      std::uint32_t& frames) {
    frames = 0;
    refusalArguments.clear();
    int row = selectedRow;
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (rows[r].marked) row = static_cast<int>(r);
    selectedRow = row;
    if (row < 1 || static_cast<std::size_t>(row) >= rows.size()) return MsgNo(5605);
    const std::string& name = rows[row].cells[3];
    if (name.empty()) return MsgNo(5605);
    // The index is outside input: it names a file the recording writes, and counts in plain digits.
    const std::string& text = rows[row].cells[0];
    if (!isWrittenRecordName(name) || name == RecordDirName || text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return MsgNo(5804);
    const stdfs::path file = RecordFolder() / name;
    if (!fs::exists(file)) return MsgNo(5605);
    const std::uint64_t wanted = std::min<std::uint64_t>(std::stoull(text), capacity);

    // Read beside the ring shown, which stays until the recording proves whole.
    FrameRing loaded = FrameRing::Allocate(slotSize, capacity);
    if (!loaded.allocated()) return MsgNo(5255);
    // Only a plain file is read: a FIFO at the recording's name would hold the program up.
    const auto opened = fs::openUserFile(file, fs::Want::File);
    if (!opened) {
        refusalArguments = {file.string(), FileRefusalReason(opened.refusal())};
        return MsgNo(5806);
    }
    // Whole slots only: a file cut inside a slot holds the slots before the cut.
    const std::uint64_t held = opened.readStart(loaded.data(), loaded.all().size()) / slotSize;
    if (held < wanted) {
        refusalArguments = {file.string(), text, std::to_string(held)};
        return MsgNo(5805);
    }
    // The analysis stops at a frame of no valid time: such a recording is refused before it replaces the
    // capture shown, rather than shown in part.
    for (std::uint32_t j = 0; j < wanted; ++j)
        if (!loaded.view(j).time().valid()) return MsgNo(5802);
    ring = std::move(loaded);
    frames = static_cast<std::uint32_t>(wanted);
    return 0;
}

void TLongTermRecording::ToggleMark(int row) {
    if (row < 1 || static_cast<std::size_t>(row) >= rows.size()) return;
    if (rows[row].marked) {
        rows[row].marked = false;
        return;
    }
    for (auto& r : rows)
        r.marked = false;
    rows[row].marked = true;
}

} // namespace qevano
