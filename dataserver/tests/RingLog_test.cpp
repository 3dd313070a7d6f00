/*
 * Drives the ring log through real files in temporary directories and judges it by the bytes on
 * disk, not only by what the object reports. Each test opens a log, writes lines through it and
 * reads the file back by its path. The checks depend on the layout of a line: a 26-byte time
 * stamp, the text, then CR LF, with the end marker after the newest line. The last test forks a
 * reader that takes turns with the writer over two pipes.
 */
#include "dataserver/RingLog.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace dataserver;

namespace {

// Gives the whole file, including the zero bytes behind the log text, or an empty string if it
// can't be read.
std::string fileText(const std::filesystem::path& p) {
    auto s = platform::fs::readFile(p);
    return s ? *s : std::string();
}

// A wall time that prints the same in every time zone's day: noon of a known date, taken as local time.
platform::clock::WallTime noon() {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    // Months count from 0, so 11 is December.
    tm.tm_mon = 11;
    tm.tm_mday = 4;
    tm.tm_hour = 12;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    // With -1, mktime itself decides whether daylight saving applies, so the hour stays 12.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

} // namespace

TEST(RingLog, LinesCarryATimeStampAndEndWithTheMarker) {
    platform::fs::TempDir dir;
    platform::clock::FakeClock clock(0, noon());
    RingLog log(clock);
    auto file = dir.path() / std::string(kRingLogFileName);
    ASSERT_TRUE(log.RingLogOpen(file));
    EXPECT_EQ(std::filesystem::file_size(file), kRingLogSize);

    log.RingLogWrite(kStartBanner, true);
    // Only the call with true ends the line, so these three calls share one time stamp and one CR
    // LF.
    log.RingLogWrite("ProtCreatePoint: Topic ", false);
    log.RingLogWrite("PLC1", false);
    log.RingLogWrite(", Item: DB10DW4", true);

    std::string text = fileText(file);
    std::string expected = "Fri Dec  4 12:05:09 2026  " + std::string(kStartBanner) +
                           "\r\nFri Dec  4 12:05:09 2026  ProtCreatePoint: Topic PLC1, Item: DB10DW4\r\n" +
                           std::string(kRingLogEndMarker) + '\0';
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(text.find_first_not_of('\0', expected.size()), std::string::npos) << "zero bytes after a start";
}

TEST(RingLog, TheTraceMaskSelectsLines) {
    platform::fs::TempDir dir;
    RingLog log;
    auto file = dir.path() / "log";
    ASSERT_TRUE(log.RingLogOpen(file));
    log.RingLogWrite(kStartBanner, true);
    log.trace(TraceCalls, "ProtInit");
    log.trace(TraceErrors, "WSAStartup failed");
    EXPECT_EQ(fileText(file).find("ProtInit"), std::string::npos);

    log.setTraceMask(TraceCalls);
    log.trace(TraceCalls, "ProtInit");
    log.trace(TraceErrors, "WSAStartup failed");
    // The absence of the error text also covers the call made before the mask was set.
    std::string text = fileText(file);
    EXPECT_NE(text.find("ProtInit"), std::string::npos);
    EXPECT_EQ(text.find("WSAStartup"), std::string::npos);
}

TEST(RingLog, ALineThatWouldEndNearTheEndStartsAgainAtTheBeginning) {
    platform::fs::TempDir dir;
    RingLog log;
    auto file = dir.path() / "log";
    ASSERT_TRUE(log.RingLogOpen(file));
    std::string filler(1000, 'x');
    log.RingLogWrite("first line", true);
    // 26 is the time stamp and 2 the CR LF, so the loop stops once another filler line would reach
    // into the reserve.
    while (log.position() + 26 + filler.size() + 2 + kRingLogReserve <= kRingLogSize)
        log.RingLogWrite(filler, true);
    // The longest line that still fits: after it not even a short line does.
    log.RingLogWrite(std::string(kRingLogSize - log.position() - kRingLogReserve, 'z'), true);
    std::size_t oldEnd = log.position();
    log.RingLogWrite("wrapped", true);
    EXPECT_LT(log.position(), 100u);

    std::string text = fileText(file);
    // The stamp fills bytes 0 to 25 and "wrapped" with CR LF bytes 26 to 34, so the new marker
    // starts at 35.
    EXPECT_EQ(text.substr(26, 9), "wrapped\r\n");
    EXPECT_EQ(text.substr(35, kRingLogEndMarker.size()), kRingLogEndMarker);
    EXPECT_EQ(text.substr(oldEnd, kRingLogEndMarker.size()), kRingLogEndMarker) << "the old marker stays";
    EXPECT_EQ(text.find("first line"), std::string::npos) << "the oldest line is overwritten";
}

TEST(RingLog, AnOverlongTextIsCutToTheLog) {
    platform::fs::TempDir dir;
    RingLog log;
    ASSERT_TRUE(log.RingLogOpen(dir.path() / "log"));
    std::string huge(kRingLogSize * 2, 'y');
    log.RingLogWrite(huge, true);
    EXPECT_LE(log.position(), kRingLogSize - kRingLogEndMarker.size() - 1);
}

TEST(RingLog, ASecondProcessReadsTheNewestLineWhileTheWriterRuns) {
    platform::fs::TempDir dir;
    RingLog log;
    auto file = dir.path() / "log";
    ASSERT_TRUE(log.RingLogOpen(file));
    log.RingLogWrite("old line", true);
    log.RingLogWrite("newest line", true);

    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The reader: the line before the end marker is the newest one. It reads twice: before and after
        // the writer (still running) adds another line.
        auto newest = [&] {
            std::string text = fileText(file);
            std::size_t end = text.find(kRingLogEndMarker);
            if (end == std::string::npos || end < 2) return std::string();
            // The newest line's own CR LF starts at end - 2, so the search begins one byte earlier
            // to find the previous line's. Here the first line takes 36 bytes and the marker is at
            // 75: the search finds 34, start becomes 36, and 11 characters are left for "newest
            // line".
            std::size_t start = text.rfind("\r\n", end - 3);
            start = start == std::string::npos ? 0 : start + 2;
            return text.substr(start + 26, end - 2 - start - 26);
        };
        bool ok = newest() == "newest line";
        char go = 1;
        // Written even when the first check failed: the parent holds this pipe's write end open
        // too, so without the byte its read would never return.
        ok = ::write(toParent[1], &go, 1) == 1 && ok;
        ok = ok && ::read(toChild[0], &go, 1) == 1;
        ok = ok && newest() == "written later";
        ::_exit(ok ? 0 : 1);
    }
    char go = 1;
    // Holds back the third line until the child has done its first read, which must still find
    // "newest line".
    ASSERT_EQ(::read(toParent[0], &go, 1), 1);
    log.RingLogWrite("written later", true);
    ASSERT_EQ(::write(toChild[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
}
