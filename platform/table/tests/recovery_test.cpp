// The next open after a transaction that did not finish puts the folder back from the transaction's log
// only when it can verify the log whole: a log as a crash leaves it (cut at any length, or with zeros
// behind its last whole record) is put back, every file as it was before the transaction; one that a disk
// or a hand changed (a bit flipped anywhere, a record behind its commit, the earlier form where it would
// replace or delete a table, a later form, random bytes, sizes and offsets beyond the file) or that is no
// plain file is refused by its name, and every file of the folder stays as it is. An open that fails for
// another reason keeps the reason's kind (denied, held by another program).
#include "platform/table/transaction.h"

#include "TxnFixture.h"
#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::table;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>; // every file of a folder: name -> bytes
constexpr const char* kLog = ".tables.txn";

Files filesOf(const stdfs::path& dir) {
    Files out;
    for (const auto& e : stdfs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = pfs::readFile(e.path()).value();
    return out;
}

// True when the folder holds exactly `files`, byte for byte; each file is read into `buffer`. (The cheap
// form of filesOf(dir) == files, for the many cases that change nothing.)
bool holds(const stdfs::path& dir, const Files& files, std::string& buffer) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::size_t seen = 0;
    bool same = true;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const auto it = files.find(name);
        if (it == files.end()) {
            same = false;
            break;
        }
        ++seen;
        const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_CLOEXEC);
        buffer.resize(it->second.size() + 1); // a byte more, so that a longer file is seen
        const ssize_t n = fd < 0 ? -1 : ::pread(fd, buffer.data(), buffer.size(), 0);
        if (fd >= 0) ::close(fd);
        if (n != static_cast<ssize_t>(it->second.size()) ||
            buffer.compare(0, it->second.size(), it->second) != 0) {
            same = false;
            break;
        }
    }
    ::closedir(d);
    return same && seen == files.size();
}

// Makes the folder hold `files`, writing only what differs from `now` (what it holds).
void putFiles(const stdfs::path& dir, const Files& files, const Files& now) {
    for (const auto& [name, bytes] : now)
        if (!files.count(name)) stdfs::remove(dir / name);
    for (const auto& [name, bytes] : files) {
        if (auto it = now.find(name); it != now.end() && it->second == bytes) continue;
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << name;
    }
}

void putFiles(const stdfs::path& dir, const Files& files) {
    putFiles(dir, files, filesOf(dir));
}

// What an open of A.db in the folder did: "opened", or the kind of its error with the file it names.
struct Outcome {
    bool opened = false;
    ErrorKind kind = ErrorKind::Io;
    LogFault fault = LogFault::None;
    std::string file, what;
};

Outcome openA(const stdfs::path& dir) {
    Outcome out;
    Table t;
    t.setDatabaseName(dir);
    t.setTableName("A.db");
    try {
        t.open();
        out.opened = true;
    } catch (const TableError& e) {
        out.kind = e.kind();
        out.fault = e.fault();
        out.file = e.file();
        out.what = e.what();
    }
    return out;
}

// A transaction of the folder run to the point where its process was killed: the folder's files after
// each write (the log among them), the first before anything was written.
struct KilledRun {
    std::vector<Files> states;
    const Files& before() const { return states.front(); }
    const std::string& log() const { return states.back().at(kLog); }
};

KilledRun killedRun(const stdfs::path& dir,
                    void (*change)(const stdfs::path&, const std::function<void()>&)) {
    KilledRun run;
    run.states.push_back(filesOf(dir));
    {
        FolderTransaction t(dir);
        change(dir, [&] { run.states.push_back(filesOf(dir)); });
        t.rollBack();
    }
    return run;
}

// An OK: a row edited in A, one appended to B with a blob, a table C made and filled.
void anOk(const stdfs::path& dir, const std::function<void()>& step) {
    txn_fixture::importInto(dir, step);
}

// A delete: the files of table D (made before, without rows: a slave without modules) deleted, then the
// row of A that names it changed (the link cleared).
void makeD(const stdfs::path& dir) {
    Table d;
    d.setDatabaseName(dir);
    d.setTableName("D.db");
    d.fieldDefs() = txn_fixture::fields();
    d.createTable();
}

void aDelete(const stdfs::path& dir, const std::function<void()>& step) {
    for (const char* name : {"D.db", "D.mb"}) {
        noteFileChange(dir / name);
        ASSERT_TRUE(pfs::deleteFile(dir / name));
        step();
    }
    Table a;
    a.setDatabaseName(dir);
    a.setTableName("A.db");
    a.open();
    a.last();
    a.edit();
    a.fieldByName("Name").setAsString("");
    a.post();
    step();
}

struct Change {
    const char* name;
    void (*prepare)(const stdfs::path&); // what the project holds besides the fixture's tables
    void (*run)(const stdfs::path&, const std::function<void()>&);
};
const Change kChanges[] = {{"ok", [](const stdfs::path&) {}, anOk}, {"delete", makeD, aDelete}};

// The cases are thousands, and each put-back syncs: their folder lies on a memory file system where there
// is one.
pfs::TempDir caseDir() {
    std::error_code ec;
    if (stdfs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        ::setenv("TMPDIR", "/dev/shm", 1);
    return pfs::TempDir("recovery");
}

struct RecoveryTest : ::testing::Test {
    pfs::TempDir dir = caseDir();
    void SetUp() override { txn_fixture::makeProject(dir.path()); }

    // The folder with `files` and the log `log`, opened: either put back to `before` with the log gone,
    // or refused naming the log, every file as it was. Returns whether it was put back.
    Files current; // what the folder holds after the last case

    bool wholeOrRefused(const Files& files, const std::string& log, const Files& before,
                        const std::string& trace) {
        Files given = files;
        given[kLog] = log;
        putFiles(dir.path(), given, current);
        const Outcome o = openA(dir.path());
        current = filesOf(dir.path());
        if (o.opened) {
            EXPECT_EQ(current, before) << trace << ": put back, but not as before";
            return true;
        }
        expectRefused(o, trace);
        EXPECT_TRUE(current == given) << trace << ": a refused log changed the folder";
        return false;
    }

    void expectRefused(const Outcome& o, const std::string& trace) {
        EXPECT_EQ(o.kind, ErrorKind::LogRefused) << trace << ": " << o.what;
        EXPECT_EQ(o.file, (dir.path() / kLog).string()) << trace;
        EXPECT_NE(o.what.find((dir.path() / kLog).string()), std::string::npos) << trace;
    }
};

// The log of an OK or of a delete, run on the fixture's project and killed after its last write; the bits of
// its bytes that a case flips (the cases of a long log are split among tests that run side by side).
struct LogCase {
    Change change;
    int firstBit = 0, lastBit = 7;
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.change.name << ", bits " << c.firstBit << " to " << c.lastBit;
}

struct LogOfAChange : RecoveryTest, ::testing::WithParamInterface<LogCase> {
    KilledRun run;
    std::string name = GetParam().change.name;
    void SetUp() override {
        RecoveryTest::SetUp();
        GetParam().change.prepare(dir.path());
        run = killedRun(dir.path(), GetParam().change.run);
        ASSERT_GT(run.states.size(), 2u);
    }
};
struct CutLog : LogOfAChange {};
struct FlippedLog : LogOfAChange {};

// A crash ends the log anywhere: cut at every length, the log puts back every change its process had
// made by then (the files as they were when that much of it was on the disk), and the folder is as before.
TEST_P(CutLog, PutsTheFolderBackAsBefore) {
    const std::string& log = run.log();
    // The files as they stood while the log was `length` long: after the last write whose log ends there.
    std::size_t state = 0;
    current = filesOf(dir.path());
    for (std::size_t length = 0; length <= log.size(); ++length) {
        while (state + 1 < run.states.size() && run.states[state + 1].count(kLog) &&
               run.states[state + 1].at(kLog).size() <= length)
            ++state;
        Files files = run.states[state];
        files.erase(kLog);
        if (!wholeOrRefused(files, log.substr(0, length), run.before(),
                            name + " cut at " + std::to_string(length)))
            ADD_FAILURE() << name << ": a log cut at " << length << " of " << log.size() << " is refused";
        if (HasFailure()) return;
    }
}

// A crash can leave zeros behind the last whole record (the file's size on the disk, the bytes of the write
// not): at every state of the change, a log with a few or many zeros behind it puts the folder back as the
// log without them does. Bytes other than zeros there are damage.
TEST_P(CutLog, ZerosBehindTheLastWholeRecordAreTheEndOfTheLog) {
    current = filesOf(dir.path());
    std::size_t tried = 0;
    for (const Files& state : run.states) {
        if (!state.count(kLog)) continue;
        Files files = state;
        files.erase(kLog);
        for (std::size_t zeros : {1, 5, 8, 12, 13, 100, 4096}) {
            const std::string trace = name + " " + std::to_string(state.at(kLog).size()) + " bytes and " +
                                      std::to_string(zeros) + " zeros";
            if (!wholeOrRefused(files, state.at(kLog) + std::string(zeros, '\0'), run.before(), trace))
                ADD_FAILURE() << trace << ": refused";
            if (HasFailure()) return;
            ++tried;
        }
        Files given = files;
        given[kLog] = state.at(kLog) + std::string(16, '\0') + "x";
        putFiles(dir.path(), given, current);
        const Outcome o = openA(dir.path());
        current = filesOf(dir.path());
        EXPECT_FALSE(o.opened);
        EXPECT_EQ(o.fault, LogFault::Damaged) << o.what;
        EXPECT_TRUE(current == given) << name << ": a refused log changed the folder";
        if (HasFailure()) return;
    }
    EXPECT_GT(tried, 7u * 2);
}

// Each bit of every byte of the log flipped in turn: refused by name, nothing changed (the log unflipped
// puts everything back). The folder holds the files after the change's last write, and the log is changed
// in place, one byte a case.
TEST_P(FlippedLog, IsRefusedByNameAndChangesNothing) {
    const Files& given = run.states.back();
    const std::string& log = run.log();
    putFiles(dir.path(), given);
    const int fd = ::open((dir.path() / kLog).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto put = [&](std::size_t at, char c) { ASSERT_EQ(::pwrite(fd, &c, 1, static_cast<off_t>(at)), 1); };
    Files expect = given;
    std::string buffer;
    for (std::size_t at = 0; at < log.size() && !HasFailure(); ++at) {
        for (int bit = GetParam().firstBit; bit <= GetParam().lastBit && !HasFailure(); ++bit) {
            auto trace = [&] {
                return name + " bit " + std::to_string(bit) + " of byte " + std::to_string(at);
            };
            put(at, static_cast<char>(log[at] ^ (1 << bit)));
            const Outcome o = openA(dir.path());
            if (o.opened) ADD_FAILURE() << trace() << ": put back";
            if (o.kind != ErrorKind::LogRefused || o.file != (dir.path() / kLog).string())
                expectRefused(o, trace());
            // Unchanged: every file as it was, the flipped log among them.
            expect[kLog][at] = static_cast<char>(log[at] ^ (1 << bit));
            if (!holds(dir.path(), expect, buffer)) {
                ADD_FAILURE() << trace() << ": a refused log changed the folder";
                break;
            }
        }
        expect[kLog][at] = log[at];
        put(at, log[at]);
    }
    ::close(fd);
    if (HasFailure()) return;
    // The log unflipped puts everything back.
    current = filesOf(dir.path());
    Files files = given;
    files.erase(kLog);
    EXPECT_TRUE(wholeOrRefused(files, log, run.before(), name + " whole"));
}

std::string caseName(const ::testing::TestParamInfo<LogCase>& info) {
    const LogCase& c = info.param;
    return std::string(c.change.name) +
           (c.firstBit == 0 && c.lastBit == 7
                ? ""
                : "_bits_" + std::to_string(c.firstBit) + "_to_" + std::to_string(c.lastBit));
}

INSTANTIATE_TEST_SUITE_P(Logs, CutLog, ::testing::Values(LogCase{kChanges[0]}, LogCase{kChanges[1]}),
                         caseName);
// The delete's log is the longer one (it holds its table's files whole): its bits in two halves.
INSTANTIATE_TEST_SUITE_P(Logs, FlippedLog,
                         ::testing::Values(LogCase{kChanges[0]}, LogCase{kChanges[1], 0, 3},
                                           LogCase{kChanges[1], 4, 7}),
                         caseName);

// The bytes of a log of our form with records made by hand: a size or an offset beyond the file.
struct LogWriter {
    platform::bytes::Writer w;
    LogWriter() { w.raw(std::string_view("TBLTXN02", 8)); }
    LogWriter& pieces(const std::string& name, std::uint64_t size,
                      const std::vector<std::pair<std::uint64_t, std::string>>& pieces) {
        platform::bytes::Writer p;
        p.u8(1).le32(static_cast<std::uint32_t>(name.size())).raw(name).le64(size);
        p.le32(static_cast<std::uint32_t>(pieces.size()));
        for (const auto& [offset, bytes] : pieces)
            p.le64(offset).le32(static_cast<std::uint32_t>(bytes.size())).raw(bytes);
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::uint8_t c : p.bytes())
            h = (h ^ c) * 0x100000001b3ull;
        w.le32(static_cast<std::uint32_t>(p.bytes().size())).raw(p.bytes()).le64(h);
        return *this;
    }
    // A record keeping a whole file as it was, or that there was none.
    LogWriter& whole(const std::string& name, bool exists, const std::string& content) {
        platform::bytes::Writer p;
        p.u8(2).le32(static_cast<std::uint32_t>(name.size())).raw(name).u8(exists ? 1 : 0);
        p.le64(content.size()).raw(content);
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::uint8_t c : p.bytes())
            h = (h ^ c) * 0x100000001b3ull;
        w.le32(static_cast<std::uint32_t>(p.bytes().size())).raw(p.bytes()).le64(h);
        return *this;
    }
    // The record that marks the changes before it as standing.
    LogWriter& commit() {
        const std::uint8_t payload[5] = {3, 0, 0, 0, 0};
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::uint8_t c : payload)
            h = (h ^ c) * 0x100000001b3ull;
        w.le32(5).raw(std::string_view(reinterpret_cast<const char*>(payload), 5)).le64(h);
        return *this;
    }
    std::string text() const { return std::string(w.bytes().begin(), w.bytes().end()); }
};

// Logs no crash leaves: each refused by name with what is wrong with it, the folder unchanged.
TEST_F(RecoveryTest, ALogNoCrashLeavesIsRefusedWithWhatIsWrongWithIt) {
    const Files before = filesOf(dir.path());
    const std::uint64_t aSize = before.at("A.db").size();
    auto earlier = [](std::uint32_t count, const std::vector<std::string>& names) {
        platform::bytes::Writer w;
        w.raw(std::string_view("TBLTXN01", 8)).le32(1).le32(count);
        for (const auto& n : names)
            w.le32(static_cast<std::uint32_t>(n.size())).raw(n);
        return std::string(w.bytes().begin(), w.bytes().end());
    };
    std::mt19937 random(72);
    auto randomBytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (auto& c : s)
            c = static_cast<char>(random());
        return s;
    };
    struct Case {
        std::string name, log;
        LogFault fault;
    };
    std::vector<Case> cases = {
        {"earlier form, no names", std::string("TBLTXN01\001\0\0\0\0\0\0\0", 16), LogFault::EarlierForm},
        {"earlier form, count one bit low", earlier(2, {"A.db", "A.mb", "B.db"}), LogFault::EarlierForm},
        {"earlier form, count one bit high", earlier(7, {"A.db", "A.mb", "B.db"}), LogFault::EarlierForm},
        {"earlier form, names a path", earlier(1, {"../A.db"}), LogFault::EarlierForm},
        {"later form", "TBLTXN03" + randomBytes(64), LogFault::LaterForm},
        {"not ours, shorter than a header", "XY", LogFault::LaterForm},
        {"size of 10 GiB", LogWriter().pieces("A.db", 10ull << 30, {}).text(), LogFault::Beyond},
        {"piece beyond the size it gives", LogWriter().pieces("A.db", aSize, {{aSize - 2, "abcd"}}).text(),
         LogFault::Beyond},
        {"piece far beyond the file",
         LogWriter().pieces("A.db", (1ull << 40) + 4, {{1ull << 40, "abcd"}}).text(), LogFault::Beyond},
        {"names a folder", LogWriter().pieces(".", 0, {}).text(), LogFault::Damaged},
        // Undone, the first record would take back a change its commit says stands.
        {"a record behind its commit",
         LogWriter().pieces("A.db", aSize, {{0, "XXXX"}}).commit().pieces("B.db", 0, {}).text(),
         LogFault::Damaged},
        {"names the log", LogWriter().pieces(kLog, 0, {}).text(), LogFault::Damaged},
        {"a record's length a byte short",
         [&] {
             std::string s = LogWriter().pieces("A.db", aSize, {{0, "x"}}).pieces("B.db", 0, {}).text();
             s[8] = static_cast<char>(s[8] - 1);
             return s;
         }(),
         LogFault::Damaged},
    };
    for (int i = 0; i < 200; ++i)
        cases.push_back(
            {"random " + std::to_string(i), randomBytes(8 + random() % 400), LogFault::LaterForm});
    for (int i = 0; i < 50; ++i)
        cases.push_back({"our header, random bytes " + std::to_string(i),
                         "TBLTXN02" + randomBytes(20 + random() % 400), LogFault::Damaged});
    for (const auto& c : cases) {
        Files given = before;
        given[kLog] = c.log;
        putFiles(dir.path(), given);
        const Outcome o = openA(dir.path());
        const Files now = filesOf(dir.path());
        if (c.name.starts_with("our header") && o.opened) {
            // Random bytes whose first record runs past the end read as a record cut by a crash: nothing
            // is put back, the log goes.
            given.erase(kLog);
            EXPECT_EQ(now, given) << c.name;
            continue;
        }
        ASSERT_FALSE(o.opened) << c.name;
        EXPECT_EQ(o.kind, ErrorKind::LogRefused) << c.name << ": " << o.what;
        EXPECT_EQ(o.fault, c.fault) << c.name << ": " << o.what;
        EXPECT_EQ(o.file, (dir.path() / kLog).string()) << c.name;
        EXPECT_TRUE(now == given) << c.name << ": the folder changed";
        // A transaction is refused alike, and so is every later open: the log stays until the user acts.
        EXPECT_THROW(FolderTransaction{dir.path()}, TableError) << c.name;
        EXPECT_FALSE(openA(dir.path()).opened) << c.name;
        EXPECT_TRUE(filesOf(dir.path()) == given) << c.name;
    }
}

// Runs `f` in a child process, as a user without rights of its own when `asNobody` (the tests may run as
// root, to whom every file is open), bounded in time and memory: a child that blocks or reads without end
// ends by a signal. Returns what `f` returned, 199 when it threw, or 200 + the signal.
int inChild(const std::function<int()>& f, bool asNobody = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit memory{1ul << 30, 1ul << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        if (asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        try {
            ::_exit(f());
        } catch (...) {
            ::_exit(199); // never back into the test's own run
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// What an open did, carried out of a child: 0 opened, else 2 + 10 * the error's kind + its log fault.
int errorCode(ErrorKind kind, LogFault fault = LogFault::None) {
    return 2 + 10 * static_cast<int>(kind) + static_cast<int>(fault);
}
int openACode(const stdfs::path& dir) {
    const Outcome o = openA(dir);
    return o.opened ? 0 : errorCode(o.kind, o.fault);
}
int refusedCode(LogFault fault) {
    return errorCode(ErrorKind::LogRefused, fault);
}

// Every name below a folder with what lies there: the bytes of a plain file, else its kind ("link to X",
// "folder", "fifo").
Files entriesOf(const stdfs::path& dir) {
    Files out;
    for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        const auto st = e.symlink_status();
        if (stdfs::is_symlink(st))
            out[name] = "link to " + stdfs::read_symlink(e.path()).string();
        else if (stdfs::is_directory(st))
            out[name] = "folder";
        else if (stdfs::is_regular_file(st))
            out[name] = pfs::readFile(e.path()).value();
        else
            out[name] = "fifo";
    }
    return out;
}

// What a test puts at a name: a plain file's bytes, or another kind of file.
struct Put {
    enum Kind { Bytes, Folder, Fifo, Link } kind = Bytes;
    std::string bytes; // Bytes: the content; Link: where it leads
};
Put bytes(std::string b) {
    return {Put::Bytes, std::move(b)};
}
void put(const stdfs::path& p, const Put& what) {
    switch (what.kind) {
    case Put::Bytes:
        ASSERT_TRUE(pfs::atomicReplace(p, what.bytes)) << p;
        break;
    case Put::Folder:
        stdfs::create_directory(p);
        break;
    case Put::Fifo:
        ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0) << p;
        break;
    case Put::Link:
        stdfs::create_symlink(what.bytes, p);
        break;
    }
}

// The earlier form: a marker naming the folder's table files, saved whole into ".tables.txn.d" beside it.
// It carries no checksum, so it is acted on only where that replaces and deletes no table: every table file
// of the folder named, and each named one there its plain saved copy byte for byte; a named table that is
// missing (deleted by the change) is put back. Anything else is refused, and every file stays as it is;
// the copies stay also once the user has moved the refused marker out.
TEST_F(RecoveryTest, TheEarlierFormIsActedOnOnlyWhereItReplacesAndDeletesNoTable) {
    const Files tables = filesOf(dir.path()); // A.db, A.mb, B.db, B.mb
    const stdfs::path saved = dir.path() / ".tables.txn.d";
    auto marker = [](const std::vector<std::string>& names) {
        platform::bytes::Writer w;
        w.raw(std::string_view("TBLTXN01", 8)).le32(1).le32(static_cast<std::uint32_t>(names.size()));
        for (const auto& n : names)
            w.le32(static_cast<std::uint32_t>(n.size())).raw(n);
        return std::string(w.bytes().begin(), w.bytes().end());
    };
    std::vector<std::string> all;
    std::map<std::string, Put> copies; // a plain copy of each table
    for (const auto& [name, b] : tables) {
        all.push_back(name);
        copies[name] = bytes(b);
    }
    const stdfs::path elsewhere = dir.path().parent_path() / (dir.path().filename().string() + "-elsewhere");
    stdfs::create_directory(elsewhere);
    ASSERT_TRUE(pfs::atomicReplace(elsewhere / "A.db", tables.at("A.db")));
    struct Case {
        std::string name;
        std::vector<std::string> names;   // in the marker
        std::map<std::string, Put> saved; // in the saved folder
        std::function<void()> change;     // to the folder's tables, after the copies were made
        int outcome;                      // 0: acted on
    };
    auto with = [&](const std::string& name, Put p) {
        auto c = copies;
        c[name] = std::move(p);
        return c;
    };
    auto without = [&](const std::string& name) {
        auto c = copies;
        c.erase(name);
        return c;
    };
    const int earlier = refusedCode(LogFault::EarlierForm), notPlain = refusedCode(LogFault::NotPlain);
    const std::vector<Case> cases = {
        {"nothing changed since the copies", all, copies, [] {}, 0},
        {"a table deleted since", all, copies,
         [&] {
             stdfs::remove(dir.path() / "B.db");
             stdfs::remove(dir.path() / "B.mb");
         },
         0},
        {"no names, an empty saved folder", {}, {}, [] {}, earlier},
        {"naming only A.db, with its copy", {"A.db"}, {{"A.db", copies.at("A.db")}}, [] {}, earlier},
        {"a table made since", all, copies,
         [&] { ASSERT_TRUE(pfs::atomicReplace(dir.path() / "C.db", tables.at("B.db"))); }, earlier},
        {"a table changed since", all, copies,
         [&] { ASSERT_TRUE(pfs::atomicReplace(dir.path() / "A.db", std::string("changed"))); }, earlier},
        {"a copy that is not the table", all, with("A.db", bytes("an older A")), [] {}, earlier},
        {"an empty copy", all, with("A.db", bytes("")), [] {}, earlier},
        {"a named table without its copy", all, without("B.mb"), [] {}, earlier},
        {"a copy it does not name", all, with("C.db", bytes(tables.at("B.db"))), [] {}, earlier},
        {"a copy that is a link to the table", all, with("A.db", {Put::Link, (elsewhere / "A.db").string()}),
         [] {}, notPlain},
        {"a copy that is a dangling link", all, with("A.db", {Put::Link, "/nonexistent/A.db"}), [] {},
         notPlain},
        {"a copy that is a link to an endless device", all, with("A.db", {Put::Link, "/dev/zero"}), [] {},
         notPlain},
        {"a copy that is a FIFO", all, with("A.db", {Put::Fifo, ""}), [] {}, notPlain},
        {"a copy that is a folder", all, with("A.db", {Put::Folder, ""}), [] {}, notPlain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::remove_all(saved);
        putFiles(dir.path(), tables);
        stdfs::create_directory(saved);
        for (const auto& [name, p] : c.saved)
            put(saved / name, p);
        ASSERT_TRUE(pfs::atomicReplace(dir.path() / kLog, marker(c.names)));
        c.change();
        const Files given = entriesOf(dir.path());
        EXPECT_EQ(inChild([&] { return openACode(dir.path()); }), c.outcome);
        if (c.outcome == 0) {
            EXPECT_EQ(entriesOf(dir.path()), tables) << "not put back as the copies were";
        } else {
            EXPECT_TRUE(entriesOf(dir.path()) == given) << "a refused log changed the folder";
        }
    }
    // Refused, and the user moves the marker out to judge the tables by its copies: they stay.
    stdfs::remove(dir.path() / kLog);
    const Files copiesKept = entriesOf(dir.path());
    ASSERT_TRUE(copiesKept.count(".tables.txn.d/A.db"));
    EXPECT_EQ(inChild([&] { return openACode(dir.path()); }), 0);
    EXPECT_TRUE(entriesOf(dir.path()) == copiesKept) << "the copies of a refused marker went";
    // The saved folder itself a link to a folder of plain copies: refused as well.
    putFiles(dir.path(), tables);
    stdfs::remove_all(saved);
    for (const auto& [name, b] : tables)
        ASSERT_TRUE(pfs::atomicReplace(elsewhere / name, b));
    stdfs::create_directory_symlink(elsewhere, saved);
    ASSERT_TRUE(pfs::atomicReplace(dir.path() / kLog, marker(all)));
    const Files given = entriesOf(dir.path());
    EXPECT_EQ(inChild([&] { return openACode(dir.path()); }), notPlain);
    EXPECT_TRUE(entriesOf(dir.path()) == given);
    stdfs::remove(saved);
    stdfs::remove_all(elsewhere);
}

// Only a plain file is read as the log: a FIFO, a folder, a link (wherever it leads, a log of ours too) is
// refused by name without being opened, and a child that would block or read without end shows it by its
// signal. An empty log is one cut before its first record: it goes. One this user may not read is named.
TEST_F(RecoveryTest, OnlyAPlainFileIsReadAsTheLog) {
    const Files before = filesOf(dir.path());
    const stdfs::path aside = dir.path().parent_path() / (dir.path().filename().string() + "-log");
    ASSERT_TRUE(pfs::atomicReplace(aside, LogWriter().pieces("A.db", 1, {}).text()));
    const int notPlain = refusedCode(LogFault::NotPlain);
    const struct {
        const char* name;
        Put log;
        int outcome;
    } cases[] = {
        {"a FIFO", {Put::Fifo, ""}, notPlain},
        {"a folder", {Put::Folder, ""}, notPlain},
        {"a dangling link", {Put::Link, "/nonexistent/.tables.txn"}, notPlain},
        {"a link to an endless device", {Put::Link, "/dev/zero"}, notPlain},
        {"a link to a log of ours", {Put::Link, aside.string()}, notPlain},
        {"empty", bytes(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(dir.path() / kLog, c.log);
        const Files given = entriesOf(dir.path());
        EXPECT_EQ(inChild([&] { return openACode(dir.path()); }), c.outcome);
        if (c.outcome == 0)
            EXPECT_EQ(entriesOf(dir.path()), before);
        else
            EXPECT_TRUE(entriesOf(dir.path()) == given) << "a refused log changed the folder";
        stdfs::remove_all(dir.path() / kLog);
    }
    stdfs::remove(aside);
    // A log this user may not read (root reads every file: the case runs as another user).
    ASSERT_TRUE(pfs::atomicReplace(dir.path() / kLog, LogWriter().pieces("A.db", 1, {}).text()));
    ::chmod(dir.path().c_str(), 0777);
    for (const auto& e : stdfs::directory_iterator(dir.path()))
        ::chmod(e.path().c_str(), 0666);
    ::chmod((dir.path() / kLog).c_str(), 0);
    const Files given = filesOf(dir.path());
    EXPECT_EQ(inChild([&] { return openACode(dir.path()); }, true), refusedCode(LogFault::Unreadable));
    EXPECT_EQ(filesOf(dir.path()), given);
}

// A table's journal that the open cannot verify whole is refused by its name, as a log is, and neither it nor
// the table changes: a post gives its journal its name only once it is written whole and durable, so junk, an
// empty file or anything but a plain file there was left by a hand, never by a crash. Nothing at that name is
// followed, waited on or read without end (the child ends by a signal where it is).
TEST_F(RecoveryTest, AJournalItCannotVerifyWholeIsNamedAndNothingChanges) {
    const stdfs::path journal = dir.path() / "A.db.jnl";
    const stdfs::path aside = dir.path().parent_path() / (dir.path().filename().string() + "-jnl");
    ASSERT_TRUE(pfs::atomicReplace(aside, "PXJRNL01"));
    std::mt19937 random(84);
    std::string noise = "PXJRNL01";
    for (int i = 0; i < 200; ++i)
        noise += static_cast<char>(random());
    const struct {
        const char* name;
        Put put;
        LogFault fault;
    } cases[] = {
        {"junk", bytes("no journal, a note in its place\n"), LogFault::Damaged},
        {"its mark alone", bytes("PXJRNL01"), LogFault::Damaged},
        {"its mark and noise", bytes(noise), LogFault::Damaged},
        {"empty", bytes(""), LogFault::Empty},
        {"a folder", {Put::Folder, ""}, LogFault::NotPlain},
        {"a FIFO", {Put::Fifo, ""}, LogFault::NotPlain},
        {"a dangling link", {Put::Link, "/nonexistent/A.db.jnl"}, LogFault::NotPlain},
        {"a link to an endless device", {Put::Link, "/dev/zero"}, LogFault::NotPlain},
        {"a link to itself", {Put::Link, "A.db.jnl"}, LogFault::NotPlain},
        {"a link to a plain file", {Put::Link, aside.string()}, LogFault::NotPlain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(journal, c.put);
        const Files given = entriesOf(dir.path());
        EXPECT_EQ(inChild([&] { return openACode(dir.path()); }), refusedCode(c.fault));
        EXPECT_TRUE(entriesOf(dir.path()) == given) << "a refused journal changed the folder";
        if (c.put.kind == Put::Bytes) {
            EXPECT_EQ(openA(dir.path()).file, journal.string());
        }
        stdfs::remove_all(journal);
    }
    stdfs::remove(aside);
    // A journal this user may not read (root reads every file: the case runs as another user).
    ASSERT_TRUE(pfs::atomicReplace(journal, noise));
    ::chmod(dir.path().c_str(), 0777);
    for (const auto& e : stdfs::directory_iterator(dir.path()))
        ::chmod(e.path().c_str(), 0666);
    ::chmod(journal.c_str(), 0);
    const Files given = filesOf(dir.path());
    EXPECT_EQ(inChild([&] { return openACode(dir.path()); }, true), refusedCode(LogFault::Unreadable));
    EXPECT_EQ(filesOf(dir.path()), given);
}

// A log names the files in whatever case: every lookup of the tables ignores it, so the log puts back the
// file that is there under its own spelling, never a second one beside it. A file that the log says was not
// there before was made by the change and goes.
TEST_F(RecoveryTest, ALogActsOnTheFileThereInWhateverCaseItSpellsTheName) {
    const Files before = filesOf(dir.path()); // A.db, A.mb, B.db, B.mb
    Files changed = before;
    changed["A.db"].replace(0, 4, "XXXX");
    changed["B.mb"] = "made anew by the change";
    changed["C.DB"] = "made by the change";
    putFiles(dir.path(), changed);
    const std::uint64_t aSize = before.at("A.db").size();
    const std::string log = LogWriter()
                                .pieces("a.DB", aSize, {{0, before.at("A.db").substr(0, 4)}})
                                .whole("b.MB", true, before.at("B.mb"))
                                .whole("c.db", false, "")
                                .text();
    ASSERT_TRUE(pfs::atomicReplace(dir.path() / kLog, log));
    EXPECT_EQ(inChild([&] { return openACode(dir.path()); }), 0);
    EXPECT_EQ(filesOf(dir.path()), before);
}

// A change in a transaction keeps whole the file it replaces or deletes: a FIFO or a device in a table's
// place is not read (it blocked, or was read without end), and the change is refused naming it.
TEST_F(RecoveryTest, AChangeKeepsOnlyAPlainFileWhole) {
    const stdfs::path d = dir.path() / "D.db";
    for (const Put& p : {Put{Put::Fifo, ""}, Put{Put::Link, "/dev/zero"}}) {
        SCOPED_TRACE(p.kind);
        put(d, p);
        EXPECT_EQ(inChild([&] {
                      try {
                          FolderTransaction t(dir.path());
                          noteFileChange(d);
                          return 1;
                      } catch (const TableError& e) {
                          return e.kind() == ErrorKind::NotAFile && e.file() == d.string() &&
                                         std::string(e.what()).find(d.string()) != std::string::npos
                                     ? 0
                                     : 2;
                      }
                  }),
                  0);
        stdfs::remove(d);
    }
}

// A child process that holds A.db locked until it is told to go.
struct Holder {
    pid_t pid = -1;
    int go[2]{-1, -1};
    explicit Holder(const stdfs::path& file) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            const char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            char x;
            (void)!::read(go[0], &x, 1);
            ::_exit(0);
        }
        char c = 'n';
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~Holder() {
        (void)!::write(go[1], "x", 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(go[0]);
        ::close(go[1]);
    }
};

// An open behind another program's lock gives up after the time allowed, naming the program; the wait is
// measured on a clock the test moves.
TEST_F(RecoveryTest, AnOpenBehindAnotherProgramsLockGivesUpNamingIt) {
    const Files before = filesOf(dir.path());
    LockWait& wait = lockWait();
    const LockWait kept = wait;
    std::chrono::milliseconds now{0};
    int pauses = 0;
    wait.now = [&] { return now; };
    wait.pause = [&] {
        ++pauses;
        now += std::chrono::milliseconds(100);
    };
    {
        Holder holder(dir.path() / "A.db");
        const Outcome o = openA(dir.path());
        EXPECT_FALSE(o.opened);
        EXPECT_EQ(o.kind, ErrorKind::Locked) << o.what;
        EXPECT_EQ(o.file, (dir.path() / "A.db").string());
        EXPECT_NE(o.what.find("(" + std::to_string(holder.pid) + ")"), std::string::npos) << o.what;
        EXPECT_EQ(pauses, static_cast<int>(wait.limit / std::chrono::milliseconds(100)));
    }
    EXPECT_TRUE(openA(dir.path()).opened); // let go: the open goes through
    wait = kept;
    EXPECT_EQ(filesOf(dir.path()), before);
}

// A table the system refuses this program, one protected by a password: their kind, never damage.
TEST_F(RecoveryTest, AnOpenThatFailsForAnotherReasonThanDamageKeepsItsKind) {
    ::chmod(dir.path().c_str(), 0777);
    const stdfs::path a = dir.path() / "A.db";
    struct Case {
        std::string name;
        std::function<void()> make;
        ErrorKind kind;
    };
    const std::string plain = pfs::readFile(a).value();
    const std::vector<Case> cases = {
        {"no rights on the table", [&] { ::chmod(a.c_str(), 0); }, ErrorKind::Denied},
        {"no rights on its blobs", [&] { ::chmod((dir.path() / "A.mb").c_str(), 0); }, ErrorKind::Denied},
        {"read only with a journal beside it",
         [&] {
             ::chmod(a.c_str(), 0444);
             ASSERT_TRUE(pfs::atomicReplace(dir.path() / "A.db.jnl", std::string("PXJRNL01")));
             ::chmod((dir.path() / "A.db.jnl").c_str(), 0666);
         },
         ErrorKind::Denied},
        {"a password byte set",
         [&] {
             std::string s = plain;
             s[0x25] = 1; // the old place of the password's key
             ASSERT_TRUE(pfs::atomicReplace(a, s));
         },
         ErrorKind::Password},
    };
    for (const auto& c : cases) {
        putFiles(dir.path(), {});
        txn_fixture::makeProject(dir.path());
        for (const auto& e : stdfs::directory_iterator(dir.path()))
            ::chmod(e.path().c_str(), 0666);
        c.make();
        const Files given = filesOf(dir.path());
        EXPECT_EQ(inChild([&] { return openACode(dir.path()); }, true), errorCode(c.kind)) << c.name;
        EXPECT_EQ(filesOf(dir.path()), given) << c.name;
        for (const auto& e : stdfs::directory_iterator(dir.path()))
            ::chmod(e.path().c_str(), 0666);
    }
}

// A table cut inside its last block, or whose block list breaks off: a salvaging open reads the rows that
// are whole and says how many blocks it lost; a plain open calls it damaged.
TEST_F(RecoveryTest, ASalvagingOpenReadsTheRowsBeforeWhereATableIsCut) {
    Table t;
    t.setDatabaseName(dir.path());
    t.setTableName("M.db");
    t.fieldDefs() = {{"Name", FieldType::Alpha, 200}};
    t.createTable();
    t.open();
    for (int i = 0; i < 40; ++i) { // two blocks of 20 rows
        t.append();
        t.fieldByName("Name").setAsString("r" + std::to_string(i));
        t.post();
    }
    t.close();
    const std::string whole = pfs::readFile(dir.path() / "M.db").value();
    for (std::size_t cut : {whole.size() - 200, whole.size() - 4000}) {
        ASSERT_TRUE(pfs::atomicReplace(dir.path() / "M.db", whole.substr(0, cut)));
        Table m;
        m.setDatabaseName(dir.path());
        m.setTableName("M.db");
        try {
            m.open();
            ADD_FAILURE() << "a cut table opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Damaged) << e.what();
        }
        m.open(true);
        EXPECT_GT(m.lostBlocks(), 0);
        EXPECT_TRUE(m.readOnly());
        int n = 0;
        for (m.first(); !m.eof(); m.next(), ++n)
            EXPECT_EQ(m.fieldByName("Name").asString(), "r" + std::to_string(n));
        EXPECT_GE(n, 20) << "cut at " << cut;
        EXPECT_LT(n, 40) << "cut at " << cut;
    }
}

} // namespace
