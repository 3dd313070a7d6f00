// The wait for a table's lock against real holders: other processes that take the table's flock, let go of
// it, die with it or rename another file over the table while they hold it. The wait's clock is the test's
// own, so that none of the cases waits for the time allowed.
#include "platform/table/table.h"
#include "platform/table/txnlog.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform::table;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Another program that holds the table's flock (`op`) on an open of its own until it is told to let go
// or is killed.
class Holder {
public:
    Holder(const stdfs::path& file, int op) {
        if (::pipe2(command_, O_CLOEXEC) != 0 || ::pipe2(reply_, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            char c = fd >= 0 && ::flock(fd, op) == 0 ? 'y' : 'n';
            (void)!::write(reply_[1], &c, 1);
            if (::read(command_[0], &c, 1) == 1) {
                ::flock(fd, LOCK_UN);
                (void)!::write(reply_[1], &c, 1);
            }
            ::_exit(0);
        }
        ::close(command_[0]);
        command_[0] = -1;
        holds_ = answer();
    }
    ~Holder() {
        end(false);
        for (int fd : {command_[1], reply_[0], reply_[1]})
            ::close(fd);
    }
    bool holds() const { return holds_; }
    pid_t pid() const { return pid_; }
    // Lets go of the lock (and ends), or dies holding it.
    void end(bool kill) {
        if (pid_ <= 0) return;
        if (kill)
            ::kill(pid_, SIGKILL);
        else if (holds_ && ::write(command_[1], "r", 1) == 1)
            answer();
        ::close(command_[1]);
        command_[1] = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        holds_ = false;
    }

private:
    bool answer() {
        char c = 'n';
        return ::read(reply_[0], &c, 1) == 1 && c == 'y';
    }
    int command_[2] = {-1, -1}, reply_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holds_ = false;
};

std::pair<dev_t, ino_t> idOf(const stdfs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? std::pair{st.st_dev, st.st_ino} : std::pair<dev_t, ino_t>{};
}

// How many descriptors of this process lead to the file `id`.
int descriptorsOf(std::pair<dev_t, ino_t> id) {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (e->d_name[0] != '.' && ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && st.st_dev == id.first &&
            st.st_ino == id.second)
            ++n;
    }
    ::closedir(d);
    return n;
}

// True when a wait of this process for the file `id` is queued behind a lock that this process holds.
bool queuedBehindThisProcess(std::pair<dev_t, ino_t> id) {
    std::ifstream locks("/proc/locks");
    std::ostringstream want;
    want << std::hex << std::setfill('0') << std::setw(2) << major(id.first) << ":" << std::setw(2)
         << minor(id.first) << ":" << std::dec << id.second;
    const std::string self = std::to_string(::getpid());
    std::string line;
    std::string holder;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        const bool queued = w.size() > 1 && w[1] == "->";
        const std::size_t at = queued ? 1 : 0;
        if (w.size() < at + 6 || w[at + 5] != want.str()) continue;
        if (!queued)
            holder = w[at + 4];
        else if (holder == self && w[at + 4] == self)
            return true;
    }
    return false;
}

// Whether another program could take the lock `op` of the file now.
bool anotherCouldTake(const stdfs::path& file, int op) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, op | LOCK_NB) == 0;
    ::close(fd);
    return free;
}
bool aWriterCouldTakeIt(const stdfs::path& file) {
    return anotherCouldTake(file, LOCK_EX);
}

// Waits (in real time, at most a minute, which only a fault reaches) until `done`.
bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct LockWaitTest : ::testing::Test {
    pfs::TempDir dir{"lockwait"};
    stdfs::path file;
    LockWait kept = lockWait();
    std::chrono::milliseconds now{0};

    void SetUp() override {
        file = makeTable(dir.path(), "a");
        lockWait().now = [this] { return now; };
    }
    void TearDown() override { lockWait() = kept; }

    // K3.db in `folder`, with one row named `name`.
    static stdfs::path makeTable(const stdfs::path& folder, const std::string& name) {
        Table t;
        t.setDatabaseName(folder);
        t.setTableName("K3.db");
        t.fieldDefs() = {{"Name", FieldType::Alpha, 10}};
        t.createTable();
        t.open();
        t.append();
        t.fieldByName("Name").setAsString(name);
        t.post();
        return folder / "K3.db";
    }
    // The wait's pauses: while `holding`, each passes a second; else none passes and the lock is given
    // its moment.
    void pauses(const std::function<bool()>& holding) {
        lockWait().pause = [this, holding] {
            if (holding())
                now += 1s;
            else
                std::this_thread::sleep_for(1ms);
        };
    }
    // A wait that gives up after the time allowed, on `fd`.
    void giveUp(int fd, bool write) {
        pauses([] { return true; });
        try {
            EXPECT_FALSE(detail::lockOrGiveUp(fd, write, file)) << "taken past a holder";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Locked) << e.what();
        }
    }
    // A wait on `fd` that ends with the lock.
    bool locks(int fd, bool write) {
        try {
            return detail::lockOrGiveUp(fd, write, file);
        } catch (const TableError& e) {
            ADD_FAILURE() << e.what();
            return false;
        }
    }
    static std::vector<std::string> names(Table& t) {
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.fieldByName("Name").asString());
        return out;
    }
};

// A wait that gave up and a later wait on the same descriptor, which is served: the wait that gave up,
// served in its turn, never takes the lock from the one that holds it, so no writer can come in while it
// is held; and once it is let go, it is free.
TEST_F(LockWaitTest, AWaitThatGaveUpTakesNoLockFromALaterOneOnTheSameDescriptor) {
    struct Case {
        const char* name;
        int holds;   // the other program's lock
        bool first;  // the wait that gives up writes
        bool second; // the later wait writes
    };
    const std::vector<Case> cases = {
        {"a writer after a writer that gave up", LOCK_EX, true, true},
        {"a reader after a writer that gave up", LOCK_SH, true, false},
        {"a writer after a reader that gave up", LOCK_EX, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = idOf(file);
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        Holder other(file, c.holds);
        ASSERT_TRUE(other.holds());
        giveUp(fd, c.first);

        // The later wait is served as the holder lets go.
        pauses([&] {
            if (other.holds()) other.end(false);
            return false;
        });
        EXPECT_TRUE(locks(fd, c.second));
        other.end(false);
        // The wait that gave up has had its turn: it ended, or it queues behind this lock, which stays
        // what the later wait asked for (a reader's lets other readers in).
        EXPECT_TRUE(until([&] { return descriptorsOf(id) == 1 || queuedBehindThisProcess(id); }));
        EXPECT_FALSE(aWriterCouldTakeIt(file));
        EXPECT_EQ(anotherCouldTake(file, LOCK_SH), !c.second);
        ::close(fd);
        EXPECT_TRUE(until([&] { return descriptorsOf(id) == 0; })) << "a wait that gave up never ends";
        EXPECT_TRUE(aWriterCouldTakeIt(file));
    }
}

// A program started while a table's open waits (a child that runs on) does not keep its lock: once the
// table lets go, it is free.
TEST_F(LockWaitTest, AProgramStartedDuringAWaitDoesNotKeepTheLock) {
    const auto id = idOf(file);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Holder other(file, LOCK_EX);
    ASSERT_TRUE(other.holds());
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    pid_t child = -1;
    pauses([&] {
        if (child < 0) {
            int started[2]; // closed by the child's exec: read to its end, it tells that cat runs
            if (::pipe2(started, O_CLOEXEC) != 0) return false;
            child = ::fork();
            if (child == 0) {
                ::dup2(input[0], 0);
                ::execl("/bin/cat", "cat", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(started[1]);
            char c;
            while (::read(started[0], &c, 1) > 0) {
            }
            ::close(started[0]);
        }
        if (other.holds()) other.end(false);
        return false;
    });
    EXPECT_TRUE(locks(fd, true));
    EXPECT_FALSE(aWriterCouldTakeIt(file));
    ::close(fd);
    EXPECT_TRUE(until([&] { return descriptorsOf(id) == 0; }));
    EXPECT_TRUE(aWriterCouldTakeIt(file)) << "the program started meanwhile keeps the lock";
    ::close(input[0]);
    ::close(input[1]); // cat ends
    int status = 0;
    ASSERT_GT(child, 0);
    ::waitpid(child, &status, 0);
}

// A holder that dies holding the table: the wait is served, and the lock is this one's until it lets go.
TEST_F(LockWaitTest, AHolderThatDiesHandsTheTableToTheWait) {
    const auto id = idOf(file);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Holder other(file, LOCK_EX);
    ASSERT_TRUE(other.holds());
    int pauses = 0;
    lockWait().pause = [&] {
        if (++pauses == 2)
            other.end(true);
        else if (pauses < 2)
            now += 1s;
        else
            std::this_thread::sleep_for(1ms);
    };
    EXPECT_TRUE(locks(fd, true));
    EXPECT_FALSE(aWriterCouldTakeIt(file));
    ::close(fd);
    EXPECT_TRUE(until([&] { return descriptorsOf(id) == 0; }));
    EXPECT_TRUE(aWriterCouldTakeIt(file));
}

// A table open that gave up behind a holder, its table object gone (closed) before the holder lets go: the
// wait it left ends when the holder lets go and keeps nothing; the same table object, opened again while
// the holder lets go, is served.
TEST_F(LockWaitTest, AnOpenThatGaveUpLeavesNothingBehind) {
    const auto id = idOf(file);
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "opened again" : "closed meanwhile");
        Holder other(file, LOCK_EX);
        ASSERT_TRUE(other.holds());
        auto t = std::make_unique<Table>();
        t->setDatabaseName(dir.path());
        t->setTableName("K3.db");
        pauses([] { return true; });
        try {
            t->open();
            ADD_FAILURE() << "opened past a holder";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Locked) << e.what();
        }
        if (again) {
            pauses([&] {
                if (other.holds()) other.end(false);
                return false;
            });
            EXPECT_NO_THROW(t->open());
            EXPECT_EQ(names(*t), std::vector<std::string>{"a"});
        }
        t.reset();
        other.end(false);
        EXPECT_TRUE(until([&] { return descriptorsOf(id) == 0; }));
        EXPECT_TRUE(aWriterCouldTakeIt(file));
    }
}

// Opens that give up again and again behind a holder that never lets go queue once: the wait that the
// last one left is taken up by the next, and ends with nothing kept once the holder lets go.
TEST_F(LockWaitTest, OpensThatGiveUpAgainAndAgainQueueOnce) {
    const auto id = idOf(file);
    Holder other(file, LOCK_EX);
    ASSERT_TRUE(other.holds());
    pauses([] { return true; });
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("K3.db");
    for (int i = 0; i < 10; ++i)
        EXPECT_THROW(t.open(), TableError);
    EXPECT_EQ(descriptorsOf(id), 1);
    other.end(false);
    EXPECT_TRUE(until([&] { return descriptorsOf(id) == 0; }));
    EXPECT_TRUE(aWriterCouldTakeIt(file));
}

// Another file renamed over the table while an open waits behind the holder of the old one: the open reads
// the new file, which nobody holds, whether the holder of the old one lets go or keeps it.
TEST_F(LockWaitTest, AnOpenWaitingWhenTheTableIsReplacedReadsTheNewOne) {
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "the old one kept" : "the old one let go");
        const stdfs::path other = dir.path() / (keeps ? "keeps" : "lets-go");
        stdfs::create_directory(other);
        const stdfs::path replacement = makeTable(other, "b");
        makeTable(dir.path(), "a");
        Holder holder(file, LOCK_EX);
        ASSERT_TRUE(holder.holds());
        bool replaced = false;
        pauses([&] {
            if (!replaced) {
                replaced = true;
                stdfs::rename(replacement, file);
                if (!keeps) holder.end(false);
            }
            return holder.holds();
        });
        Table t;
        t.setDatabaseName(dir.path());
        t.setTableName("K3.db");
        try {
            t.open();
            EXPECT_EQ(names(t), std::vector<std::string>{"b"});
        } catch (const TableError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_TRUE(replaced);
    }
}

// Many opens of one table in one process, each in a thread of its own, behind another program that holds
// it throughout: each gives up once the time allowed has passed on its own clock, and names the holder,
// though the kernel's list of locks that tells the holder is read while the other waits come and go, and
// also where a read of it misses the holder every other time.
TEST_F(LockWaitTest, ManyWaitsInOneProcessEachGiveUpInTime) {
    struct Overrun {};
    static thread_local std::chrono::milliseconds own{0};
    // The list as it is read, and a read that misses every other time: the even reads, and the odd ones
    // (so that the wait's last read before it gives up misses too, and the holder it names is the last one
    // it found).
    for (const int misses : {-1, 0, 1}) {
        SCOPED_TRACE(misses < 0    ? "the list as it is read"
                     : misses == 0 ? "a read that misses on the even reads"
                                   : "... on the odd reads");
        Holder other(file, LOCK_EX);
        ASSERT_TRUE(other.holds());
        lockWait().now = [] { return own; };
        // A wait that restarts its clock on a read that misses would never end: past 6 s it is stopped.
        lockWait().pause = [] {
            own += 100ms;
            if (own > 6s) throw Overrun{};
        };
        lockWait().holder = [misses](const stdfs::path& f) {
            static thread_local int reads = 0;
            return misses >= 0 && ++reads % 2 == misses ? std::string() : detail::lockHolder(f);
        };
        std::mutex m; // guards the outcomes
        std::vector<std::string> outcomes;
        std::vector<std::thread> threads;
        for (int i = 0; i < 50; ++i)
            threads.emplace_back([&] {
                own = 0ms;
                std::string outcome;
                Table t;
                t.setDatabaseName(dir.path());
                t.setTableName("K3.db");
                try {
                    t.open();
                    outcome = "opened past the holder";
                } catch (const TableError& e) {
                    if (e.kind() != ErrorKind::Locked)
                        outcome = e.what();
                    else if (own < 5s)
                        outcome = "gave up early";
                    else if (e.holder().find("(" + std::to_string(other.pid()) + ")") == std::string::npos)
                        outcome = "the holder unnamed: " + e.holder();
                } catch (const Overrun&) {
                    outcome = "still waiting after 6 s";
                }
                std::lock_guard lock(m);
                outcomes.push_back(outcome);
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(outcomes, std::vector<std::string>(50));
        // The waits given up end as the holder lets go, before the next holder is made (a child made by
        // fork() while they still held their opens would keep them).
        other.end(false);
        EXPECT_TRUE(until([&] { return descriptorsOf(idOf(file)) == 0; }));
    }
}

} // namespace

namespace {

// Many opens of one table in one process, each in a thread of its own, behind another program: each gives up
// after the time allowed on its own clock and tries again at once (a wait given up is taken up by the next),
// over and over; as the holder lets go, every one of them gets the table and reads its row, none failing on
// the way. Round after round, since the moment a wait is
// given up and taken up by another, and the moment the holder lets go, are where the waits race.
TEST_F(LockWaitTest, WaitsThatGiveUpAndTryAgainEachGetTheTableWhenTheHolderLetsGo) {
    constexpr int kWaits = 50;
    static thread_local std::chrono::milliseconds own{0};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Holder other(file, LOCK_EX);
        ASSERT_TRUE(other.holds());
        std::atomic<bool> holding{true};
        lockWait().now = [] { return own; };
        lockWait().pause = [&holding] {
            if (holding) own += 1s;
            std::this_thread::sleep_for(1ms);
        };
        std::atomic<int> triedAgain{0}; // the waits that gave up twice
        std::mutex m;                   // guards failures
        std::vector<std::string> failures;
        std::vector<std::thread> threads;
        for (int i = 0; i < kWaits; ++i)
            threads.emplace_back([&] {
                std::string failure;
                for (int gaveUp = 0;;) {
                    own = 0ms;
                    try {
                        Table t;
                        t.setDatabaseName(dir.path());
                        t.setTableName("K3.db");
                        t.open();
                        if (names(t) != std::vector<std::string>{"a"}) failure = "the row not read";
                        break;
                    } catch (const TableError& e) {
                        if (e.kind() == ErrorKind::Locked) {
                            if (++gaveUp == 2) ++triedAgain;
                            continue;
                        }
                        failure = e.what();
                        break;
                    }
                }
                if (failure.empty()) return;
                std::lock_guard lock(m);
                failures.push_back(failure);
            });
        const bool allTriedAgain = until([&] { return triedAgain == kWaits; });
        holding = false;
        other.end(false);
        for (auto& t : threads)
            t.join();
        EXPECT_TRUE(allTriedAgain);
        EXPECT_EQ(failures, std::vector<std::string>{});
        if (HasFailure()) break;
    }
}

} // namespace
