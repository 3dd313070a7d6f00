/*
 * Writes log lines into a mapped file of fixed size, at a position that returns to the start when
 * the space left is too short. Nothing is written until an open succeeds, and after a close writes
 * return at once. The position and the line-start flag last from call to call, so several
 * fragments can build one line that is stamped once, under a mutex held for the length of a call.
 */
#include "dataserver/RingLog.h"

#include <cstring>
#include <ctime>
#include <string>

namespace dataserver {

RingLog::RingLog(const platform::clock::Clock& clock) : clock_(clock) {}

RingLog::~RingLog() {
    RingLogClose();
}

std::string RingLogTimeText(platform::clock::WallTime t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return buf;
}

bool RingLog::RingLogOpen(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    // An open log keeps its file and position; the new path is ignored.
    if (file_.isOpen()) return true;
    if (!file_.open(file, kRingLogSize, platform::fs::MappedFile::Mode::Create)) return false;
    map_ = file_.bytes().data();
    pos_ = 0;
    lineStart_ = true;
    return true;
}

void RingLog::RingLogWrite(std::string_view text, bool endOfLine) {
    std::lock_guard lock(mutex_);
    if (!map_) return;
    // A text that cannot fit even in an empty log is cut to what fits.
    if (text.size() > kRingLogSize - kRingLogReserve) text = text.substr(0, kRingLogSize - kRingLogReserve);
    // Tested before the stamp is added, so that no copy below passes the end of the mapping:
    // stamp, two spaces, line end, marker and final zero take 24 + 2 + 2 + 20 + 1 = 49 of the 80
    // reserved bytes. A wrap in mid-line continues at offset 0 without a new stamp.
    if (pos_ + text.size() + kRingLogReserve > kRingLogSize) pos_ = 0;
    if (lineStart_) {
        std::string stamp = RingLogTimeText(clock_.now());
        std::memcpy(map_ + pos_, stamp.data(), stamp.size());
        pos_ += stamp.size();
        std::memcpy(map_ + pos_, "  ", 2);
        pos_ += 2;
        lineStart_ = false;
    }
    std::memcpy(map_ + pos_, text.data(), text.size());
    pos_ += text.size();
    if (endOfLine) {
        std::memcpy(map_ + pos_, "\r\n", 2);
        pos_ += 2;
        std::memcpy(map_ + pos_, kRingLogEndMarker.data(), kRingLogEndMarker.size());
        map_[pos_ + kRingLogEndMarker.size()] = 0;
        lineStart_ = true;
    }
}

void RingLog::RingLogClose() {
    std::lock_guard lock(mutex_);
    file_.close();
    map_ = nullptr;
}

std::size_t RingLog::position() const {
    std::lock_guard lock(mutex_);
    return pos_;
}

} // namespace dataserver
