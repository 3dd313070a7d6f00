// The file lock, the named mutex and the mapped file between real processes.
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/fs/mapped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::fs;

namespace {

// A child process running `body`; its exit status is body's result.
template <class Body> pid_t spawn(Body&& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int exitCode(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// One byte through a pipe: the other process has reached the point it announces.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(::pipe(fds), 0); }
    ~Signal() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void give() { (void)!::write(fds[1], "x", 1); }
    bool take() {
        char c;
        return ::read(fds[0], &c, 1) == 1;
    }
};

// `text` as the whole content of the file in place (its inode kept, as a holder's text is written).
bool writeFileInPlace(const stdfs::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    return ok;
}

void append(const stdfs::path& file, const std::string& text) {
    std::string content = readFile(file).value_or("");
    ASSERT_TRUE(atomicReplace(file, content + text));
}

} // namespace

TEST(FileLock, TwoProcessesTakeTurns) {
    TempDir dir;
    const auto file = dir.path() / "NET.NET";
    const auto log = dir.path() / "log";
    FileLock mine(file, true);
    ASSERT_TRUE(mine.held()) << mine.error();

    // A process that does not wait is refused while the lock is held.
    pid_t child = spawn([&] {
        FileLock other(file, false, FileLock::Wait::No);
        return !other.held() && other.error() == EWOULDBLOCK ? 0 : 1;
    });
    EXPECT_EQ(exitCode(child), 0);

    // A process that waits gets the lock only after it is released, so its line comes second.
    Signal waiting;
    child = spawn([&] {
        mine.release(); // the copy fork() gave this process would keep the lock alive
        waiting.give();
        FileLock other(file, false);
        if (!other.held()) return 1;
        append(log, "child\n");
        return 0;
    });
    ASSERT_TRUE(waiting.take());
    append(log, "parent\n");
    mine.release();
    EXPECT_EQ(exitCode(child), 0);
    EXPECT_EQ(readFile(log).value_or(""), "parent\nchild\n");

    // A holder that is killed releases the lock with its end.
    Signal holding;
    child = spawn([&] {
        FileLock other(file, false);
        holding.give();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holding.take());
    EXPECT_FALSE(FileLock(file, false, FileLock::Wait::No).held());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(FileLock(file, false, FileLock::Wait::No).held());

    FileLock missing(dir.path() / "none", false);
    EXPECT_FALSE(missing.held());
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(platform::fs::exists(dir.path() / "none"));
}

TEST(FileLock, AWaiterFollowsAFileThatTheHolderReplaced) {
    TempDir dir;
    const auto file = dir.path() / "NET.NET";
    ASSERT_TRUE(atomicReplace(file, "old"));
    FileLock mine(file, false);
    ASSERT_TRUE(mine.held());
    Signal waiting;
    pid_t child = spawn([&] {
        mine.release(); // the copy fork() gave this process would keep the lock alive
        waiting.give();
        FileLock other(file, false);
        // Locked on the file the path names now: a third process must be kept out.
        if (!other.held()) return 1;
        pid_t third = spawn([&] { return FileLock(file, false, FileLock::Wait::No).held() ? 1 : 0; });
        return exitCode(third) == 0 && readFile(file).value_or("") == "new" ? 0 : 2;
    });
    ASSERT_TRUE(waiting.take());
    ASSERT_TRUE(atomicReplace(file, "new")); // a new inode under the same name, as a rewrite makes
    mine.release();
    EXPECT_EQ(exitCode(child), 0);
}

TEST(NamedMutex, OneInstanceAtATimeAcrossProcesses) {
    TempDir dir;
    NamedMutex first("tpx2000Mutex", dir.path() / "run");
    ASSERT_EQ(first.tryAcquire(), NamedMutex::State::Owned);
    EXPECT_TRUE(first.owned());
    EXPECT_EQ(first.tryAcquire(), NamedMutex::State::Owned); // asking again keeps it
    struct stat st {};
    ASSERT_EQ(::stat(first.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    pid_t child = spawn([&] {
        NamedMutex second("tpx2000Mutex", dir.path() / "run");
        return second.tryAcquire() == NamedMutex::State::HeldElsewhere && !second.owned() ? 0 : 1;
    });
    EXPECT_EQ(exitCode(child), 0);
    first.release();

    // The holder now is another process; when it is killed the mutex is free again.
    Signal holding;
    child = spawn([&] {
        NamedMutex second("tpx2000Mutex", dir.path() / "run");
        if (second.tryAcquire() != NamedMutex::State::Owned) return 1;
        holding.give();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holding.take());
    EXPECT_EQ(first.tryAcquire(), NamedMutex::State::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(first.tryAcquire(), NamedMutex::State::Owned);
}

TEST(NamedMutex, ANameThatIsNotAFileNameOrAFolderThatCannotBeMadeIsUnavailable) {
    TempDir dir;
    for (const char* name : {"", ".", "..", "../x", "a/b"}) {
        NamedMutex m(name, dir.path());
        EXPECT_EQ(m.tryAcquire(), NamedMutex::State::Unavailable) << name;
    }
    ASSERT_TRUE(atomicReplace(dir.path() / "file", ""));
    NamedMutex under(std::string("m"), dir.path() / "file"); // the folder is a file
    EXPECT_EQ(under.tryAcquire(), NamedMutex::State::Unavailable);
}

// A hold in a folder that other users share: another user's link, FIFO or second name of a file at its
// name is neither followed, waited on nor written (the hold is unavailable and the file it leads to stays as
// it was); a file it makes can be read by every user whatever the umask, and names its holder.
TEST(NamedHold, AHoldForEveryUserTakesOnlyAPlainFileOfItsOwn) {
    TempDir dir;
    const auto file = dir.path() / ".hold";
    const auto target = dir.path() / "target";
    ASSERT_TRUE(atomicReplace(target, "keep"));
    struct Case {
        const char* what;
        int (*plant)(const char* target, const char* file);
    };
    const Case cases[] = {
        {"a link", [](const char* t, const char* f) { return ::symlink(t, f); }},
        {"a second name", [](const char* t, const char* f) { return ::link(t, f); }},
        {"a FIFO", [](const char*, const char* f) { return ::mkfifo(f, 0666); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.plant(target.c_str(), file.c_str()), 0);
        NamedHold hold(".hold", dir.path(), FileLock::Open::Everyone);
        EXPECT_EQ(hold.tryAcquire(), NamedHold::State::Unavailable);
        EXPECT_EQ(readFile(target), std::string("keep"));
        ASSERT_EQ(::unlink(file.c_str()), 0);
    }

    const mode_t umaskBefore = ::umask(077);
    NamedHold hold(".hold", dir.path(), FileLock::Open::Everyone);
    const auto state = hold.tryAcquire();
    ::umask(umaskBefore);
    ASSERT_EQ(state, NamedHold::State::Owned);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const pid_t child = spawn([&] {
        NamedHold other(".hold", dir.path(), FileLock::Open::Everyone);
        return other.tryAcquire() == NamedHold::State::HeldElsewhere &&
                       other.holder() ==
                           std::string(program_invocation_short_name) + " " + std::to_string(::getppid())
                   ? 0
                   : 1;
    });
    EXPECT_EQ(exitCode(child), 0);
    hold.release();
    EXPECT_FALSE(stdfs::exists(file));
}

// A hold whose file a hand replaced (another file renamed over it) or removed no longer stands: it says so,
// and letting go leaves the file now at the name, which is not its own.
TEST(NamedHold, AHoldWhoseFileWasReplacedNoLongerStandsAndLeavesTheNewFile) {
    TempDir dir;
    const auto file = dir.path() / ".hold";
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "replaced");
        NamedHold hold(".hold", dir.path(), FileLock::Open::Everyone);
        ASSERT_EQ(hold.tryAcquire(), NamedHold::State::Owned);
        EXPECT_TRUE(hold.stillHeld());
        if (removed) {
            ASSERT_EQ(::unlink(file.c_str()), 0);
        } else {
            ASSERT_TRUE(atomicReplace(dir.path() / "tmp", "other 1\n"));
            ASSERT_EQ(::rename((dir.path() / "tmp").c_str(), file.c_str()), 0);
        }
        EXPECT_FALSE(hold.stillHeld());
        hold.release();
        EXPECT_EQ(readFile(file), removed ? std::nullopt : std::optional<std::string>("other 1\n"));
        EXPECT_FALSE(hold.stillHeld());
        std::error_code ec;
        stdfs::remove(file, ec);
    }
}

// The text of a hold held by a program that could not write it (a read-only holder) is an earlier holder's:
// it names the holder only where the process it names is the one holding the file; a live process of the
// same program that does not hold it, one of another program and one that ended are not named.
TEST(NamedHold, AStaleTextNamesNoProcessButTheHolder) {
    TempDir dir;
    const auto file = dir.path() / ".hold";
    const std::string me = program_invocation_short_name;
    Signal held, end;
    // The holder, which holds the file without writing its name (as one that may only read it).
    const pid_t holder = spawn([&] {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
        held.give();
        end.take();
        return 0;
    });
    ASSERT_TRUE(held.take());
    // Another run of the same program, which holds nothing.
    Signal bystanderEnd;
    const pid_t bystander = spawn([&] {
        bystanderEnd.take();
        return 0;
    });
    const pid_t ended = spawn([] { return 0; });
    ASSERT_EQ(exitCode(ended), 0);
    struct Case {
        std::string text;
        bool named;
    };
    const std::vector<Case> cases = {
        {me + " " + std::to_string(holder), true},
        {me + " " + std::to_string(bystander), false},
        {me + " " + std::to_string(::getpid()), false},
        {me + " " + std::to_string(ended), false},
        {"init 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(writeFileInPlace(file, c.text + "\n"));
        NamedHold other(".hold", dir.path(), FileLock::Open::Everyone);
        ASSERT_EQ(other.tryAcquire(), NamedHold::State::HeldElsewhere);
        EXPECT_EQ(other.holder(), c.named ? c.text : std::string());
    }
    bystanderEnd.give();
    end.give();
    EXPECT_EQ(exitCode(bystander), 0);
    EXPECT_EQ(exitCode(holder), 0);
}

TEST(MappedFile, WhatAWriterKilledMidWriteHadWrittenStaysInTheFile) {
    TempDir dir;
    const auto file = dir.path() / "dravolog.log";
    constexpr std::size_t kSize = 262144;
    constexpr std::size_t kRecord = 16;
    constexpr std::size_t kSlots = kSize / kRecord;
    Signal progress;
    // The writer fills numbered records one after the other, says when 1000 are written, and then keeps
    // rewriting the last slot until it is killed.
    pid_t child = spawn([&] {
        MappedFile m;
        if (!m.open(file, kSize, MappedFile::Mode::Create)) return 1;
        auto bytes = m.bytes();
        for (std::uint64_t n = 0;; ++n) {
            const std::size_t slot = std::min<std::size_t>(n, kSlots - 1);
            char rec[kRecord + 1];
            std::snprintf(rec, sizeof rec, "%015llu\n", static_cast<unsigned long long>(n));
            std::memcpy(bytes.data() + slot * kRecord, rec, kRecord);
            if (n == 1000) progress.give();
        }
    });
    ASSERT_TRUE(progress.take());
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    MappedFile reader;
    ASSERT_TRUE(reader.open(file, 0, MappedFile::Mode::ReadOnly)) << reader.error();
    ASSERT_EQ(reader.size(), kSize);
    const std::string text(reinterpret_cast<const char*>(reader.bytes().data()), reader.size());
    // Every record written before the signal is in the file in full, without a flush by the writer.
    for (std::size_t slot = 0; slot <= 1000; ++slot) {
        char want[kRecord + 1];
        std::snprintf(want, sizeof want, "%015llu\n", static_cast<unsigned long long>(slot));
        ASSERT_EQ(text.substr(slot * kRecord, kRecord), want) << slot;
    }
    EXPECT_EQ(readFile(file)->size(), kSize);
}

TEST(MappedFile, RefusesWhatCannotBeMapped) {
    TempDir dir;
    MappedFile m;
    EXPECT_FALSE(m.open(dir.path() / "missing", 0, MappedFile::Mode::ReadOnly));
    EXPECT_FALSE(m.isOpen());
    EXPECT_TRUE(m.bytes().empty());
    ASSERT_TRUE(atomicReplace(dir.path() / "short", "1234"));
    // Mapping past a file's end would fault on the first read there instead of failing now.
    EXPECT_FALSE(m.open(dir.path() / "short", 4096, MappedFile::Mode::ReadOnly));
    EXPECT_FALSE(m.open(dir.path() / "empty", 0, MappedFile::Mode::Create));
    EXPECT_FALSE(m.open(dir.path() / "no" / "folder", 4096, MappedFile::Mode::Create));

    ASSERT_TRUE(m.open(dir.path() / "new", 4096, MappedFile::Mode::Create));
    m.bytes()[4095] = 0x5A;
    EXPECT_TRUE(m.flush());
    MappedFile moved = std::move(m);
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(moved.bytes()[4095], 0x5A);
    moved.close();
    EXPECT_EQ(readFile(dir.path() / "new")->at(4095), '\x5A');
}
