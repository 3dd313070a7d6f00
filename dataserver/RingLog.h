// The data server's ring log: a file of fixed size, mapped into memory and overwritten from its start
// when it is full, so that the newest lines can be read from the file while the server runs. Lines are
// written in fragments; a finished line is followed by the end marker, which the next line overwrites.
#pragma once

#include "platform/clock/clock.h"
#include "platform/fs/mapped.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace dataserver {

constexpr std::size_t kRingLogSize = 262144;
constexpr std::size_t kRingLogReserve = 80; // time stamp, line end and end marker
constexpr std::string_view kRingLogEndMarker = "++++++++++++++++++++";
constexpr std::string_view kRingLogFileName = "dravolog.log";
constexpr std::string_view kStartBanner = "Dravo  Server for DDE based Applications  v1.0  (Build 0010)";

// Bits of the trace mask that select lines.
constexpr std::uint32_t TraceItems = 1u << 0;
constexpr std::uint32_t TraceErrors = 1u << 1;
constexpr std::uint32_t TraceCalls = 1u << 3;

class RingLog {
public:
    explicit RingLog(const platform::clock::Clock& clock = platform::clock::systemClock());
    ~RingLog();
    RingLog(const RingLog&) = delete;
    RingLog& operator=(const RingLog&) = delete;

    // Creates the file anew and maps it; without success the log writes nothing.
    bool RingLogOpen(const std::filesystem::path& file);
    // Appends a fragment of text; with endOfLine the line is finished.
    void RingLogWrite(std::string_view text, bool endOfLine);
    void RingLogClose();

    void setTraceMask(std::uint32_t mask) { traceMask_ = mask; }
    std::uint32_t traceMask() const { return traceMask_; }
    bool traces(std::uint32_t bit) const { return (traceMask_ & bit) != 0; }
    // One whole line when the trace mask has any of the bits.
    void trace(std::uint32_t bit, std::string_view line) {
        if (traces(bit)) RingLogWrite(line, true);
    }

    bool isOpen() const { return map_ != nullptr; }
    // Why the last open failed (an errno value).
    int error() const { return file_.error(); }
    std::size_t position() const;

private:
    const platform::clock::Clock& clock_;
    std::uint32_t traceMask_ = 0;
    mutable std::mutex mutex_; // guards the mapping, the write position and the line-start flag
    platform::fs::MappedFile file_;
    std::uint8_t* map_ = nullptr; // file_'s bytes while it is open
    std::size_t pos_ = 0;
    bool lineStart_ = true;
};

// The time text that opens a line: "Mon Dec 14 14:09:17 2026" (24 characters, local time).
std::string RingLogTimeText(platform::clock::WallTime t);

} // namespace dataserver
