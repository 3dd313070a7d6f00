// Every kind of file at every name a project's open reads, beside the Profibus demo: a plain file, an empty
// one, a folder, a FIFO, a dangling link, a link to an endless device and a file this user may not read, at
// the transaction log, at the earlier form's folder of saved copies and at each copy in it, at each table
// file and at the project's hold; and a module table of three data blocks damaged in each word of its
// header, each link of its blocks and each sector. Each case is opened twice by each tool that opens a
// project as Topaxa does (dpimage, cpuimage, treechange) and twice by Topaxa on its real windows, each run
// bounded in time and memory. After every run each file of the project is byte for byte as it was, or was the
// log that the open took, or lies in backup/ beside a message that says so; every row the project had is in
// its table or in backup/ beside such a message; and nothing grew. A second open changes nothing.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"
#include "configurator/core/tests/QtDesktopFixture.h"
#include "configurator/wiring/tools/ShownMessages.h"
#include "platform/bytes/bytes.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace import_tools;
namespace stdfs = std::filesystem;

namespace {

// How long one open may take before it counts as blocked: far beyond what any open of the demo takes, so
// that it never decides a run that ends.
constexpr int kBoundSeconds = 120;
constexpr uid_t kNobody = 65534;

enum class Kind {
    Plain,
    Empty,
    Folder,
    Fifo,
    DanglingLink,
    EndlessLink,
    SelfLink,
    Unreadable,
    Missing,
    OtherProject
};
constexpr Kind kKinds[] = {Kind::Plain,        Kind::Empty,       Kind::Folder,   Kind::Fifo,
                           Kind::DanglingLink, Kind::EndlessLink, Kind::SelfLink, Kind::Unreadable,
                           Kind::Missing,      Kind::OtherProject};

const char* nameOf(Kind k) {
    switch (k) {
    case Kind::Plain:
        return "a plain file";
    case Kind::Empty:
        return "an empty file";
    case Kind::Folder:
        return "a folder";
    case Kind::Fifo:
        return "a FIFO";
    case Kind::DanglingLink:
        return "a dangling link";
    case Kind::EndlessLink:
        return "a link to an endless device";
    case Kind::SelfLink:
        return "a link to itself";
    case Kind::Unreadable:
        return "a file this user may not read";
    case Kind::Missing:
        return "missing";
    case Kind::OtherProject:
        return "a link to another project's data folder";
    }
    return "";
}

// What the open is to do with a case: take the odd file (and go on), refuse it by name (the place's
// message) changing nothing, or either, judged by what every case must keep.
enum class Outcome { Taken, Refused, Either };

// A name the open reads: where it lies in the data folder, what else the folder must hold for it to be
// read at all, the bytes a plain file there has, and what the open is to do with each kind of file there.
struct Place {
    std::string group; // the cases of one group run as one test
    std::string what;
    stdfs::path name; // below the data folder
    std::function<void(const stdfs::path& data)> prepare;
    std::function<std::string(const stdfs::path& data)> plain;
    std::function<Outcome(Kind)> expect;
    unsigned refusal = 5383; // the message that names the file it is refused for
    // The kinds of file put there (no name is missing but a table, which a row may name; a link to another
    // project's data folder only where a folder is read).
    std::function<bool(Kind)> generated = [](Kind k) {
        return k != Kind::Missing && k != Kind::OtherProject;
    };
};

// One case of the generator: the demo made odd in one way.
struct Case {
    std::string group, what;
    std::function<void(const stdfs::path& data)> make; // on the demo's data folder as made
    Outcome expect = Outcome::Either;
    bool unreadable = false; // the odd file is one the user may not read: the case runs as that user
    stdfs::path replaced;    // a table file the case put another file in place of (its rows are gone)
    unsigned refusal = 5383;
    bool holdMayGo = false; // the case's hold is a dead holder's, which the open takes over
};

// The bytes of a log of ours: its header, then records.
struct LogBytes {
    platform::bytes::Writer w;
    LogBytes() { w.raw(std::string_view("TBLTXN02", 8)); }
    // A record keeping bytes of a file as they were, with its size.
    LogBytes& pieces(const std::string& name, std::uint64_t size, std::uint64_t offset,
                     const std::string& b) {
        platform::bytes::Writer p;
        p.u8(1).le32(static_cast<std::uint32_t>(name.size())).raw(name).le64(size).le32(1);
        p.le64(offset).le32(static_cast<std::uint32_t>(b.size())).raw(b);
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::uint8_t c : p.bytes())
            h = (h ^ c) * 0x100000001b3ull;
        w.le32(static_cast<std::uint32_t>(p.bytes().size())).raw(p.bytes()).le64(h);
        return *this;
    }
    std::string text() const { return std::string(w.bytes().begin(), w.bytes().end()); }
};

// The table files of the data folder (".db", ".mb"), by name.
std::vector<std::string> tableFiles(const stdfs::path& data) {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(data)) {
        const std::string ext = pfs::toLowerAscii(e.path().extension().string());
        if (e.is_regular_file() && (ext == ".db" || ext == ".mb"))
            out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The earlier form of the log, naming every table file of the folder, each saved whole beside it.
void earlierFormOf(const stdfs::path& data) {
    const auto names = tableFiles(data);
    platform::bytes::Writer w;
    w.raw(std::string_view("TBLTXN01", 8)).le32(1).le32(static_cast<std::uint32_t>(names.size()));
    stdfs::create_directory(data / ".tables.txn.d");
    for (const auto& n : names) {
        w.le32(static_cast<std::uint32_t>(n.size())).raw(n);
        stdfs::copy_file(data / n, data / ".tables.txn.d" / n);
    }
    ASSERT_TRUE(pfs::atomicReplace(data / ".tables.txn", std::string(w.bytes().begin(), w.bytes().end())));
}

// Bytes of a file overwritten in place.
void overwrite(const stdfs::path& file, std::size_t at, const std::string& bytes) {
    std::string s = *pfs::readFile(file);
    ASSERT_LE(at + bytes.size(), s.size()) << file;
    s.replace(at, bytes.size(), bytes);
    ASSERT_TRUE(pfs::atomicReplace(file, s)) << file;
}

// Every name the open reads, with its setting.
std::vector<Place> Places(const stdfs::path& pristineData) {
    std::vector<Place> out;
    // The log itself: a plain one is a change cut short by a crash, which kept LANS.DB's first bytes as
    // they are and left zeros behind its record; an empty one was cut before its first record.
    out.push_back(
        {"log", "the transaction log", ".tables.txn", [](const stdfs::path&) {},
         [](const stdfs::path& data) {
             const std::string lans = *pfs::readFile(data / "LANS.DB");
             return LogBytes().pieces("LANS.DB", lans.size(), 0, lans.substr(0, 16)).text() +
                    std::string(12, '\0');
         },
         [](Kind k) { return k == Kind::Plain || k == Kind::Empty ? Outcome::Taken : Outcome::Refused; }});
    // The folder of the earlier form's saved copies: anything but the folder of its copies is refused.
    out.push_back({"saved", "the folder of the saved copies", ".tables.txn.d", earlierFormOf,
                   [](const stdfs::path&) { return std::string("no folder, a note in its place\n"); },
                   [](Kind) { return Outcome::Refused; }});
    // Each saved copy of the earlier form, which names every table: a plain copy is the table as it is.
    for (const auto& table : tableFiles(pristineData))
        out.push_back({"saved", "the saved copy of " + table, stdfs::path(".tables.txn.d") / table,
                       earlierFormOf,
                       [table](const stdfs::path& data) { return *pfs::readFile(data / table); },
                       [](Kind k) { return k == Kind::Plain ? Outcome::Taken : Outcome::Refused; }});
    // Each table file, its blob file too: a plain file there is a note in the table's place; or none is
    // there. A folder, a FIFO, a device or a link that leads nowhere is no file of a table: it is named
    // (5714) and left as it is, the table with it.
    for (const auto& table : tableFiles(pristineData))
        out.push_back({"tables", "the table file " + table, table, [](const stdfs::path&) {},
                       [](const stdfs::path&) { return std::string("no table, a note in its place\n"); },
                       [](Kind k) {
                           const bool noFile = k == Kind::Folder || k == Kind::Fifo ||
                                               k == Kind::DanglingLink || k == Kind::EndlessLink ||
                                               k == Kind::SelfLink;
                           return noFile ? Outcome::Refused : Outcome::Either;
                       },
                       5714, [](Kind k) { return k != Kind::OtherProject; }});
    // Each table's journal: a post gives it its name only once it is written whole, so junk, an empty file
    // or anything but a plain file there was left by a hand: named (5383), and it and the table stay as
    // they are.
    const auto notElsewhere = [](Kind k) { return k != Kind::Missing && k != Kind::OtherProject; };
    for (const auto& table : tableFiles(pristineData))
        if (pfs::toLowerAscii(stdfs::path(table).extension().string()) == ".db")
            out.push_back(
                {"journal", "the journal of " + table, table + ".jnl", [](const stdfs::path&) {},
                 [](const stdfs::path&) { return std::string("no journal, a note in its place\n"); },
                 [](Kind) { return Outcome::Refused; }, 5383, notElsewhere});
    // The project file beside the data folder, and the data folder itself: anything but a file there, and
    // anything but a folder here, is named (5724), and nothing is read or made. A plain file of other text
    // is a project file without settings; an empty one too.
    out.push_back(
        {"project", "the project file", stdfs::path("..") / (pristineData.filename().string() + ".kpj"),
         [](const stdfs::path&) {},
         [](const stdfs::path&) { return std::string("no project file, a note in its place\n"); },
         [](Kind k) { return k == Kind::Plain || k == Kind::Empty ? Outcome::Either : Outcome::Refused; },
         5724, notElsewhere});
    out.push_back({"project", "the data folder", ".", [](const stdfs::path&) {},
                   [](const stdfs::path&) { return std::string("no folder, a note in its place\n"); },
                   [](Kind) { return Outcome::Refused; }, 5724,
                   [=](Kind k) { return k != Kind::Folder && notElsewhere(k); }});
    // The folders a rebuild of a damaged table works in (its temp folder) and keeps the old table in (its
    // backup folder), beside a module table whose first data block is zeroed: anything but a folder there
    // (a link to another project's data folder too) keeps the table as it is, named (6110, 5713).
    const auto damaged = [](const stdfs::path& data) {
        const std::string m0 = *pfs::readFile(data / "M0.db");
        const std::size_t headerSize = static_cast<std::uint8_t>(m0[0x02]) |
                                       static_cast<std::size_t>(static_cast<std::uint8_t>(m0[0x03])) << 8;
        overwrite(data / "M0.db", headerSize, std::string(512, '\0'));
    };
    for (const auto& [folder, refusal] : {std::pair{"temp", 6110u}, {"backup", 5713u}})
        out.push_back({"rebuild", std::string("the rebuild's folder ") + folder, folder, damaged,
                       [](const stdfs::path&) { return std::string("no folder, a note in its place\n"); },
                       [](Kind k) { return k == Kind::Folder ? Outcome::Taken : Outcome::Refused; }, refusal,
                       [](Kind k) { return k != Kind::Missing; }});
    // The project's hold: a plain one names a program that no longer runs and an empty one was left by a
    // program killed as it took the hold; both hold nothing and are taken over. Anything else there keeps
    // the project from being opened, named (5720).
    out.push_back(
        {"hold", "the project's hold", ".project.lock", [](const stdfs::path&) {},
         [](const stdfs::path&) { return std::string("topaxa 999999999\n"); },
         [](Kind k) { return k == Kind::Plain || k == Kind::Empty ? Outcome::Taken : Outcome::Refused; },
         5720});
    return out;
}

// The data folder of another project beside the demo of the data folder `data`.
stdfs::path OtherProject(const stdfs::path& data) {
    return data.parent_path().parent_path() / "Other" / "Profibus";
}

// Puts the case's kind of file at its name; its plain bytes where it has any.
void putKind(const stdfs::path& at, Kind kind, const std::string& plain) {
    std::error_code ec;
    stdfs::remove_all(at, ec);
    switch (kind) {
    case Kind::Plain:
    case Kind::Unreadable:
        ASSERT_TRUE(pfs::atomicReplace(at, plain)) << at;
        if (kind == Kind::Unreadable) {
            ASSERT_EQ(::chmod(at.c_str(), 0), 0);
        }
        break;
    case Kind::Empty:
        ASSERT_TRUE(pfs::atomicReplace(at, std::string())) << at;
        break;
    case Kind::Folder:
        stdfs::create_directory(at);
        break;
    case Kind::Fifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0) << at;
        break;
    case Kind::DanglingLink:
        stdfs::create_symlink(at.parent_path() / "nowhere" / at.filename(), at);
        break;
    case Kind::EndlessLink:
        stdfs::create_symlink("/dev/zero", at);
        break;
    case Kind::SelfLink:
        stdfs::create_symlink(at.filename(), at);
        break;
    case Kind::OtherProject: {
        // Its tables as this project's are now, beside the work folder's demo.
        const stdfs::path other = OtherProject(at.parent_path());
        stdfs::create_directories(other);
        for (const auto& e : stdfs::directory_iterator(at.parent_path()))
            if (e.is_regular_file()) stdfs::copy_file(e.path(), other / e.path().filename());
        stdfs::create_symlink(other, at);
        break;
    }
    case Kind::Missing:
        break;
    }
}

// Damage of a table of several data blocks: each word of its header (the fixed part and the field
// descriptors) zero and all ones, each link word of each data block (next, previous, the size of its
// rows) zero and all ones, and each 512-byte sector zeroed, those of the header where the field names lie
// too.
std::vector<Case> Damages(const stdfs::path& pristineData, const std::string& table,
                          const std::string& group) {
    std::vector<Case> out;
    const std::string file = *pfs::readFile(pristineData / table);
    const auto le16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(file[at]) |
                                        static_cast<std::uint8_t>(file[at + 1]) << 8);
    };
    const std::size_t headerSize = le16(0x02), blockSize = 1024 * static_cast<std::uint8_t>(file[0x05]);
    const std::size_t fields = le16(0x21);
    const std::size_t blocks = (file.size() - headerSize) / blockSize;
    auto add = [&](const std::string& what, std::size_t at, const std::string& bytes) {
        out.push_back({group, table + ": " + what,
                       [=](const stdfs::path& data) { overwrite(data / table, at, bytes); }, Outcome::Either,
                       false, stdfs::path(), 5383, false});
    };
    char hex[24]; // "0x" and up to 16 digits of a size_t: room at every optimisation level
    for (std::size_t at = 0; at < 0x78 + 2 * fields; at += 2)
        for (const char* value : {"\x00\x00", "\xff\xff"}) {
            std::snprintf(hex, sizeof hex, "0x%02zx", at);
            add(std::string("header word at ") + hex + (value[0] ? " all ones" : " zero"), at,
                std::string(value, 2));
        }
    for (std::size_t b = 0; b < blocks; ++b)
        for (const auto& [name, offset] : {std::pair{"next", 0}, {"previous", 2}, {"size of the rows", 4}})
            for (const char* value : {"\x00\x00", "\xff\xff"})
                add("block " + std::to_string(b + 1) + "'s " + name + " word " +
                        (value[0] ? "all ones" : "zero"),
                    headerSize + b * blockSize + static_cast<std::size_t>(offset), std::string(value, 2));
    for (std::size_t at = 0; at < file.size(); at += 512)
        add("sector at byte " + std::to_string(at) + " zeroed", at, std::string(512, '\0'));
    return out;
}

// The generator: every kind of file at every name the open reads, and every damage of a table of several
// blocks.
std::vector<Case> Cases(const stdfs::path& pristineData) {
    std::vector<Case> out = Damages(pristineData, "M0.db", "damage");
    for (const Place& place : Places(pristineData))
        for (Kind kind : kKinds) {
            if (!place.generated(kind)) continue;
            out.push_back({place.group, place.what + " is " + nameOf(kind),
                           [place, kind](const stdfs::path& data) {
                               place.prepare(data);
                               putKind(place.name == "." ? data : data / place.name, kind, place.plain(data));
                           },
                           place.expect(kind), kind == Kind::Unreadable,
                           kind == Kind::Unreadable ? stdfs::path() : place.name, place.refusal,
                           place.name == ".project.lock" && (kind == Kind::Plain || kind == Kind::Empty)});
        }
    return out;
}

// What lies below a folder, name by name, without following a link: a plain file's bytes, or the kind of
// what is there.
struct Entry {
    std::string bytes; // a plain file's, or "folder", "link to X", "fifo"
    bool plain = false;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Entry entryOf(const stdfs::path& p) {
    std::error_code ec;
    const auto st = stdfs::symlink_status(p, ec);
    Entry e;
    if (!stdfs::exists(st)) {
        e.bytes = "missing";
    } else if (stdfs::is_symlink(st)) {
        e.bytes = "link to " + stdfs::read_symlink(p).string();
    } else if (stdfs::is_directory(st)) {
        e.bytes = "folder";
    } else if (stdfs::is_regular_file(st)) {
        // Read as root reads it, whatever its mode.
        e.bytes = pfs::readFile(p).value_or("(unreadable)");
        e.plain = true;
    } else {
        e.bytes = "fifo";
    }
    return e;
}

// The data folder's files, or what lies in its place ("."), and the project file beside it.
Snapshot snapshotOf(const stdfs::path& folder) {
    Snapshot out;
    out[(stdfs::path("..") / (folder.filename().string() + ".kpj")).string()] =
        entryOf(folder.parent_path() / (folder.filename().string() + ".kpj"));
    if (std::error_code ec; !stdfs::is_directory(stdfs::symlink_status(folder, ec))) {
        out["."] = entryOf(folder);
        return out;
    }
    for (auto it = stdfs::recursive_directory_iterator(folder); it != stdfs::recursive_directory_iterator();
         ++it)
        out[it->path().lexically_relative(folder).string()] = entryOf(it->path());
    return out;
}

std::size_t bytesIn(const Snapshot& s) {
    std::size_t n = 0;
    for (const auto& [name, e] : s)
        n += e.plain ? e.bytes.size() : 0;
    return n;
}

// The rows of one table as text, with the values of its blob fields and without them (a table whose blob
// file is gone keeps its rows, without those values).
struct TableRows {
    std::multiset<std::string> whole, withoutBlobs;
};
// The rows of every table of a data folder, read from plain copies of its table files (so that reading
// them neither recovers nor rebuilds anything there), by table name. A table that does not open has none.
using Rows = std::map<std::string, TableRows>;
Rows rowsOf(const stdfs::path& data, const stdfs::path& scratch) {
    std::error_code ec;
    stdfs::remove_all(scratch, ec);
    if (!stdfs::is_directory(stdfs::symlink_status(data, ec))) return {};
    stdfs::create_directories(scratch);
    for (const auto& e : stdfs::directory_iterator(data)) {
        const std::string ext = pfs::toLowerAscii(e.path().extension().string());
        if (!e.is_symlink() && e.is_regular_file() && (ext == ".db" || ext == ".mb" || ext == ".val"))
            stdfs::copy_file(e.path(), scratch / e.path().filename());
    }
    const auto isBlob = [](platform::table::FieldType t) {
        using platform::table::FieldType;
        return t == FieldType::Memo || t == FieldType::Blob || t == FieldType::FmtMemo ||
               t == FieldType::Ole || t == FieldType::Graphic;
    };
    Rows out;
    for (const auto& e : stdfs::directory_iterator(scratch)) {
        if (pfs::toLowerAscii(e.path().extension().string()) != ".db") continue;
        TableRows& rows = out[e.path().filename().string()];
        try {
            Table t;
            t.setDatabaseName(scratch);
            t.setTableName(e.path().filename().string());
            t.open();
            for (t.first(); !t.eof(); t.next()) {
                std::string whole, withoutBlobs;
                for (int i = 0; i < t.fieldCount(); ++i) {
                    const std::string value = t.field(i).name() + "=" + t.field(i).asString() + ";";
                    whole += value;
                    if (!isBlob(t.field(i).type())) withoutBlobs += value;
                }
                rows.whole.insert(whole);
                rows.withoutBlobs.insert(withoutBlobs);
            }
        } catch (const std::exception&) {
            rows = {};
        }
    }
    stdfs::remove_all(scratch, ec);
    return out;
}

// The files of a table: its ".db" and the files of the same name beside it, as a snapshot names them.
bool ofTable(const std::string& name, const std::string& table) {
    const stdfs::path n(name), t(table);
    return !n.has_parent_path() &&
           pfs::toLowerAscii(n.stem().string()) == pfs::toLowerAscii(t.stem().string());
}

// The rows a case must keep, by table: with the values of blob fields, or without them where the case's
// file is the blob file.
struct Want {
    TableRows rows;
    bool blobs = true;
};
using Expected = std::map<std::string, Want>;

// One open of the case by a program, as it ended.
struct Opening {
    std::string program;
    int status = 0;       // the tool's exit status (Topaxa: 0)
    bool blocked = false; // it did not end within the bound
    std::vector<unsigned> messages;
    std::string said;
};

// The messages that say a table was rebuilt and its old file kept in backup/ (with how many rows came
// along).
const std::set<unsigned> kBackupMessages = {5382, 5709, 5710, 5711, 5716, 5717, 5718, 5719};

// A guard that ends the test process, naming what it waited for, when an in-process open does not end
// within the bound: a block shows as a failure instead of a run that never ends.
class Watchdog {
public:
    explicit Watchdog(std::string what) : what_(std::move(what)), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    void watch() {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, std::chrono::seconds(kBoundSeconds), [this] { return done_; })) {
            std::fprintf(stderr, "BLOCKED: %s did not end within %d s\n", what_.c_str(), kBoundSeconds);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
    std::string what_;
    std::mutex m_; // guards done_
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// The files this thread opens are opened as `user` while it lives (the file-system user of this thread
// alone: Qt's threads and the test's checks after it go on as before).
class FilesAs {
public:
    explicit FilesAs(uid_t user)
        : user_(user), uid_(static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)))),
          gid_(static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)))) {
        if (user_ == uid_) return;
        ::setfsgid(user_);
        ::setfsuid(user_);
    }
    ~FilesAs() {
        if (user_ == uid_) return;
        ::setfsuid(uid_);
        ::setfsgid(gid_);
    }
    FilesAs(const FilesAs&) = delete;
    FilesAs& operator=(const FilesAs&) = delete;

private:
    uid_t user_, uid_;
    gid_t gid_;
};

class OddFiles : public QtDesktop<DPRecords>, public ::testing::WithParamInterface<std::string> {
protected:
    stdfs::path pristine, demo, outDir;
    Rows had;          // the rows of the demo as made
    Snapshot otherHad; // another project's data folder a case links to, as made (empty: none)
    bool asRoot = ::geteuid() == 0;
    bool haveSetpriv = std::system("setpriv --version >/dev/null 2>&1") == 0;
    std::vector<std::string> skipped;

    void SetUp() override {
        QtDesktop<DPRecords>::SetUp();
        ASSERT_EQ(
            std::system((kBin + "/tools/make_demo_project " + work.path().string() + " >/dev/null").c_str()),
            0);
        // Slave 3's module table in three data blocks: five modules more, added as a user adds them.
        for (int i = 1; i <= 5; ++i) {
            std::string said;
            ASSERT_EQ(RunTool(kBin + "/tests/treechange add " +
                                  (work.path() / "Demo" / "Profibus.kpj").string() +
                                  " 0.0.0 BBModul type ModulTyp '8DI DC24V' type ModulEAdr " +
                                  std::to_string(20 + i),
                              said),
                      0)
                << said;
        }
        pristine = work.path() / "pristine";
        stdfs::rename(work.path() / "Demo", pristine);
        demo = work.path() / "Demo";
        data = demo / "Profibus";
        outDir = work.path() / "out";
        stdfs::create_directory(outDir);
        had = rowsOf(pristine / "Profibus", work.path() / "scratch");
        ASSERT_FALSE(had.empty());
        // Another user reaches the work folder (made owner-only), for the cases that run as that user.
        stdfs::permissions(work.path(), stdfs::perms::others_read | stdfs::perms::others_exec,
                           stdfs::perm_options::add);
        start();
    }

    // The demo as made, with the case's file at its name.
    void make(const Case& c) {
        std::error_code ec;
        stdfs::remove_all(demo, ec);
        stdfs::remove_all(OtherProject(data).parent_path(), ec);
        stdfs::copy(pristine, demo, stdfs::copy_options::recursive);
        c.make(data);
        otherHad = stdfs::exists(OtherProject(data)) ? snapshotOf(OtherProject(data)) : Snapshot();
        // A case of a file this user may not read runs as another user, whose project it is.
        if (c.unreadable && asRoot) {
            for (const stdfs::path& top : {demo, outDir}) {
                ::lchown(top.c_str(), kNobody, kNobody);
                for (const auto& e : stdfs::recursive_directory_iterator(top))
                    ::lchown(e.path().c_str(), kNobody, kNobody);
            }
        }
    }

    // The tools' commands: each opens the project and does what leaves it as it is when it succeeds.
    std::vector<std::pair<std::string, std::string>> tools() const {
        const std::string project = (demo / "Profibus.kpj").string();
        return {
            {"dpimage", "dpimage export " + project + " 0 " + (outDir / "o.2bf").string()},
            {"cpuimage", "cpuimage export " + project + " 0 " + (outDir / "o.cfg").string()},
            {"treechange", "treechange refuse " + project + " 0.0 MasterAdresse 999"},
        };
    }

    Opening tool(const std::string& name, const std::string& command, bool asNobody) {
        Opening r;
        r.program = name;
        std::string as;
        if (asNobody) {
            const stdfs::path runtime = work.path() / "run-nobody";
            stdfs::create_directory(runtime);
            ::chown(runtime.c_str(), kNobody, kNobody);
            stdfs::permissions(runtime, stdfs::perms::owner_all);
            as = "XDG_RUNTIME_DIR=" + runtime.string() +
                 " setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        // Memory is bounded where the build has no sanitizer (which reserves far more than it uses).
#if defined(__SANITIZE_ADDRESS__)
        const std::string limit;
#else
        const std::string limit = "prlimit --as=4294967296 ";
#endif
        r.status = RunTool(as + "timeout -s KILL " + std::to_string(kBoundSeconds) + " " + limit + kBin +
                               "/tests/" + command + " 2>&1",
                           r.said);
        r.blocked = r.status == 128 + 9;
        for (std::size_t at = r.said.find("message="); at != std::string::npos;
             at = r.said.find("message=", at + 1))
            r.messages.push_back(static_cast<unsigned>(std::stoul(r.said.substr(at + 8))));
        return r;
    }

    Opening topaxa(const Case& c) {
        Opening r;
        r.program = "Topaxa";
        (*qtBoxes)->shown.clear();
        {
            Watchdog guard("Topaxa opening the demo where " + c.what);
            dialogs->answer((demo / "Profibus.kpj").string());
            click("MForm", "BBOpen");
            // The user opens the tree down to the modules: each table of the project is read.
            if (MGlobalRecord.ProjectOpen == 1 && !TVForm1->TreeView1.Roots().empty())
                TVForm1->ExpandFully(root());
            CloseProject();
            renderer->flush();
        }
        for (const auto& b : (*qtBoxes)->shown) {
            r.messages.push_back(tool_messages::NumberOf(b.text));
            r.said += b.text + "\n";
        }
        (*qtBoxes)->shown.clear();
        return r;
    }

    // What every run must keep: it ended, by itself and not on an error of its own; every file of the
    // project is as it was, or was the log that the open took, or lies in backup/ beside a message that
    // says so; every row is in its table or in backup/ beside that message; nothing grew.
    void judge(const Case& c, const Opening& r, const Snapshot& before, const Expected& expected) {
        SCOPED_TRACE(r.program + ": " + r.said);
        if (r.blocked) {
            ADD_FAILURE() << "did not end within " << kBoundSeconds << " s";
            return;
        }
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "ended with status " << r.status;
        const auto has = [&](unsigned n) {
            return std::find(r.messages.begin(), r.messages.end(), n) != r.messages.end();
        };
        EXPECT_FALSE(has(5318)) << "an internal error";
        EXPECT_FALSE(has(5302)) << "a file error that names no file";
        bool backupSaid = false;
        for (unsigned n : r.messages)
            backupSaid = backupSaid || kBackupMessages.count(n);
        const bool refused = has(c.refusal);
        if (c.expect != Outcome::Either) {
            EXPECT_EQ(refused, c.expect == Outcome::Refused) << c.refusal << " shown or not";
        }

        const Snapshot now = snapshotOf(data);
        if (!otherHad.empty()) {
            EXPECT_TRUE(snapshotOf(OtherProject(data)) == otherHad) << "written into another project";
        }
        std::set<std::string> inBackup;
        for (const auto& [name, e] : now)
            if (name.starts_with("backup/") && e.plain) inBackup.insert(e.bytes);
        for (const auto& [name, e] : before) {
            if (name == ".project.lock" && c.holdMayGo) continue; // taken over, and gone with the close
            const auto it = now.find(name);
            if (it != now.end() && it->second == e) continue;
            const bool transactionFile = name.starts_with(".tables.txn");
            if (transactionFile && !refused) continue; // the log the open took
            if (backupSaid && e.plain && inBackup.count(e.bytes)) continue;
            ADD_FAILURE() << name << (it == now.end() ? " is gone" : " changed")
                          << (backupSaid ? "" : ", without a message that names a backup");
        }
        // A table rebuilt beside its backup has its files anew (a blob file that was missing too).
        const auto rebuilt = [&](const std::string& name) {
            return backupSaid && std::any_of(expected.begin(), expected.end(),
                                             [&](const auto& t) { return ofTable(name, t.first); });
        };
        for (const auto& [name, e] : now)
            if (!before.count(name) && !name.starts_with("backup") && !rebuilt(name))
                ADD_FAILURE() << name << " was made";
        EXPECT_LE(bytesIn(now), 2 * bytesIn(before) + (1u << 20)) << "the project grew";

        const Rows rows = rowsOf(data, work.path() / "scratch");
        for (const auto& [table, want] : expected) {
            // A table whose files are as they were keeps its rows (whether or not a copy of them reads).
            bool same = true;
            for (const auto& [name, e] : before)
                if (ofTable(name, table)) same = same && now.count(name) && now.at(name) == e;
            for (const auto& [name, e] : now)
                if (ofTable(name, table)) same = same && before.count(name);
            if (same) continue;
            const auto it = rows.find(table);
            const TableRows got = it == rows.end() ? TableRows{} : it->second;
            const auto& have = want.blobs ? got.whole : got.withoutBlobs;
            const auto& need = want.blobs ? want.rows.whole : want.rows.withoutBlobs;
            if (std::includes(have.begin(), have.end(), need.begin(), need.end())) continue;
            EXPECT_TRUE(backupSaid) << table << " lost rows without a message that names a backup";
        }
    }

    // The case made afresh and opened twice by `open`; the second open changes nothing.
    void twice(const Case& c, const std::string& program, const std::function<Opening()>& open,
               const Expected& expected) {
        make(c);
        if (HasFatalFailure()) return;
        const Snapshot before = snapshotOf(data);
        Snapshot first;
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(program + ", open " + std::to_string(round));
            // The second open is judged as the first, on what the first left.
            const Opening r = open();
            judge(c, r, round == 1 ? before : first, expected);
            if (HasFatalFailure() || r.blocked) return; // a second open would block as well
            const Snapshot now = snapshotOf(data);
            EXPECT_TRUE(round == 1 || now == first) << "the second open changed the project";
            first = now;
        }
    }

    // The rows the project had that the case keeps: all, but those of a table whose file the case replaced,
    // and the blob values of one whose blob file it replaced.
    Expected expectedOf(const Case& c) const {
        Expected out;
        for (const auto& [table, rows] : had)
            out[table] = {rows, true};
        if (c.replaced.empty() || c.replaced.has_parent_path()) return out;
        for (auto& [table, want] : out) {
            if (!ofTable(c.replaced.string(), table)) continue;
            const std::string ext = pfs::toLowerAscii(c.replaced.extension().string());
            if (ext == ".db") want.rows = {};
            if (ext == ".mb") want.blobs = false;
        }
        return out;
    }

    // The case opened twice by every program.
    void runCase(const Case& c) {
        SCOPED_TRACE(c.what);
        const Expected expected = expectedOf(c);
        const bool nobody = c.unreadable && asRoot;
        if (nobody && !haveSetpriv) {
            skipped.push_back(c.what + ": setpriv is not installed");
            return;
        }
        for (const auto& [name, command] : tools()) {
            twice(
                c, name, [&, command = command, name = name] { return tool(name, command, nobody); },
                expected);
            if (HasFatalFailure()) return;
        }
        twice(
            c, "Topaxa",
            [&] {
                // Topaxa runs in this process: as another user for its files where the tests run as root.
                FilesAs user(nobody ? kNobody : ::geteuid());
                return topaxa(c);
            },
            expected);
    }
};

TEST_P(OddFiles, EveryKindOfFileAtEveryNameTheOpenReads) {
    int cases = 0;
    for (const Case& c : Cases(pristine / "Profibus")) {
        if (c.group != GetParam()) continue;
        runCase(c);
        ++cases;
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(cases, 0);
    std::printf("%d cases\n", cases);
    for (const auto& s : skipped)
        std::printf("not run: %s\n", s.c_str());
}

INSTANTIATE_TEST_SUITE_P(Names, OddFiles,
                         ::testing::Values("log", "saved", "hold", "tables", "rebuild", "damage", "journal",
                                           "project"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
