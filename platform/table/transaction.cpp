#include "platform/table/transaction.h"

#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/table/table.h"
#include "platform/table/txnlog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform::table {

namespace fs = std::filesystem;

namespace detail {

// The transactions' way into a table object: what it is now, and back to what it was.
struct TableAccess {
    using Place = Table::Place;
    using Content = Table::Content;
    static Table::Place place(const Table& t) { return t.place(); }
    static std::shared_ptr<const Table::Content> content(const Table& t) {
        return std::make_shared<const Table::Content>(t.content());
    }
    static void restore(Table& t, const Table::Place& p, const Table::Content* c) { t.restore(p, c); }
    static void reread(Table& t) { t.rereadAfterRollBack(); }
    static void refreshDiskId(Table& t) { t.refreshDiskId(); }
};

} // namespace detail

namespace {

// The log of the folder's transaction: a header, then one record per file change written aside, each
// with its length and checksum, so that a record cut short by a crash is known (its change was never
// made: a record is durable before its change). A commit record at the end marks the changes as standing.
constexpr const char* kLog = ".tables.txn";
constexpr char kMagic[8] = {'T', 'B', 'L', 'T', 'X', 'N', '0', '2'};
constexpr std::uint64_t kHeaderSize = 8;
// An earlier form of the transaction: a marker naming the folder's tables, saved whole in a folder beside.
constexpr char kLegacyMagic[8] = {'T', 'B', 'L', 'T', 'X', 'N', '0', '1'};
constexpr const char* kLegacySaved = ".tables.txn.d";

enum RecordKind : std::uint8_t { kPieces = 1, kWhole = 2, kCommit = 3 };

struct Record {
    RecordKind kind = kPieces;
    std::string name;
    std::uint64_t size = 0;            // kPieces: the file's size before the change
    std::vector<detail::Piece> pieces; // kPieces: its bytes that the change overwrote
    bool exists = false;               // kWhole: the file as it was, or that there was none
    std::string content;
    std::uint64_t offset = 0; // where the record lies in the log
};

[[noreturn]] void ioError(const std::string& what) {
    throw TableError(ErrorKind::Io, what);
}

// A file or folder that could not be opened: Denied when the system refuses it to this program (its
// permissions), else an Io error; both name it.
[[noreturn]] void openError(const std::string& what, const fs::path& p, int err) {
    const bool denied = err == EACCES || err == EPERM;
    throw TableError(denied ? ErrorKind::Denied : ErrorKind::Io,
                     what + " " + p.string() + (denied ? ": permission denied" : ""), p.string());
}

constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ull;

// `h` carried on over the next bytes of a record.
std::uint64_t checksum(const std::uint8_t* p, std::size_t n, std::uint64_t h = kChecksumStart) {
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// A record as it lies in the log: its length, its payload and the payload's checksum. The payload's last
// part, a whole file's content, is not copied: the record is `head`, `content` and `tail`, in this order.
struct Encoded {
    std::string head, tail;
    std::string_view content;
};

Encoded encode(const Record& r) {
    platform::bytes::Writer w;
    w.le32(0).u8(r.kind).le32(static_cast<std::uint32_t>(r.name.size())).raw(r.name);
    Encoded e;
    if (r.kind == kPieces) {
        w.le64(r.size).le32(static_cast<std::uint32_t>(r.pieces.size()));
        for (const auto& p : r.pieces)
            w.le64(p.offset).le32(static_cast<std::uint32_t>(p.bytes.size())).raw(p.bytes);
    } else if (r.kind == kWhole) {
        w.u8(r.exists ? 1 : 0).le64(r.content.size());
        e.content = r.content;
    }
    Bytes head = w.take();
    const std::size_t length = head.size() - 4 + e.content.size();
    head[0] = static_cast<std::uint8_t>(length);
    head[1] = static_cast<std::uint8_t>(length >> 8);
    head[2] = static_cast<std::uint8_t>(length >> 16);
    head[3] = static_cast<std::uint8_t>(length >> 24);
    const std::uint64_t sum = checksum(reinterpret_cast<const std::uint8_t*>(e.content.data()),
                                       e.content.size(), checksum(head.data() + 4, head.size() - 4));
    platform::bytes::Writer tail;
    tail.le64(sum);
    e.head.assign(head.begin(), head.end());
    e.tail.assign(tail.bytes().begin(), tail.bytes().end());
    return e;
}

// A file of the folder, never a path out of it (nor the log itself).
bool plainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != ".." && name != kLog;
}

// A log that cannot be trusted: refused by name with what is wrong with it, and nothing is changed.
[[noreturn]] void refuse(const fs::path& log, LogFault fault, const std::string& why) {
    throw TableError(ErrorKind::LogRefused,
                     "The transaction log " + log.string() + " " + why + "; the tables are left as they are",
                     log.string(), fault);
}

// What a record's own fields say of it, read from its payload's start on to the end of the log (not to
// the length it gives, which may be what is wrong): whole with the end of its payload, cut off by the end
// of the log, or not a record at all.
enum class Parsed { Whole, Cut, Malformed };

Parsed parsePayload(ByteSpan b, std::size_t start, Record& rec, std::size_t& end) {
    platform::bytes::Reader r(b, start);
    const std::uint8_t kind = r.u8();
    if (!r.ok()) return Parsed::Cut;
    if (kind != kPieces && kind != kWhole && kind != kCommit) return Parsed::Malformed;
    rec.kind = static_cast<RecordKind>(kind);
    const std::uint32_t nameSize = r.le32();
    if (r.ok() && nameSize > 4096) return Parsed::Malformed;
    const ByteSpan name = r.take(nameSize);
    if (!r.ok()) return Parsed::Cut;
    rec.name.assign(name.begin(), name.end());
    if (rec.kind == kCommit ? !rec.name.empty() : !plainName(rec.name)) return Parsed::Malformed;
    if (rec.kind == kPieces) {
        rec.size = r.le64();
        const std::uint32_t n = r.le32();
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
            detail::Piece p;
            p.offset = r.le64();
            const ByteSpan bytes = r.take(r.le32());
            p.bytes.assign(bytes.begin(), bytes.end());
            rec.pieces.push_back(std::move(p));
        }
    } else if (rec.kind == kWhole) {
        const std::uint8_t exists = r.u8();
        const std::uint64_t size = r.le64();
        if (r.ok() && (exists > 1 || (exists == 0 && size != 0))) return Parsed::Malformed;
        const ByteSpan content = r.take(static_cast<std::size_t>(size));
        rec.exists = exists == 1;
        rec.content.assign(content.begin(), content.end());
    }
    if (!r.ok()) return Parsed::Cut;
    end = r.pos();
    return Parsed::Whole;
}

// The records of a log of our form. A crash can cut only its last record short (a record is durable
// before its change is made, and nothing follows it then), or leave zeros behind the last whole one (or
// behind the header); a record that fails its check or whose length does not match its fields, with bytes
// behind it or not, is damage, and so is a commit with records behind it: then nothing in the log can be
// trusted.
std::vector<Record> decode(const std::string& text, const fs::path& log) {
    const ByteSpan b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Shorter than its header: cut short before its first record (which goes with the header), so before
    // any change; unless it is no beginning of our header.
    if (b.size() < kHeaderSize && std::memcmp(b.data(), kMagic, b.size()) == 0) return {};
    if (b.size() < kHeaderSize || std::memcmp(b.data(), kMagic, 8) != 0)
        refuse(log, LogFault::LaterForm, "is of a form this program does not read");
    std::vector<Record> out;
    std::size_t at = kHeaderSize;
    while (at < b.size()) {
        // Zeros to the end: the file's size reached the disk and the bytes of the write did not. No record
        // lies in them (none has a length of 0), and one that was not durable had no change made after it.
        if (std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at), b.end(),
                        [](std::uint8_t c) { return c == 0; }))
            break;
        Record rec;
        rec.offset = at;
        std::size_t end = 0;
        const Parsed parsed = parsePayload(b, at + 4, rec, end);
        platform::bytes::Reader head(b, at);
        const std::uint64_t length = head.le32();
        const bool lengthInLog = head.ok() && length + 12 <= b.size() - at;
        // The last record, cut short by a crash: its own fields, or its checksum behind them, run past the
        // end of the log, and so does the length it gives.
        if (!lengthInLog && (parsed == Parsed::Cut || (parsed == Parsed::Whole && end + 8 > b.size() &&
                                                       (!head.ok() || end == at + 4 + length))))
            break;
        const std::string where = "at byte " + std::to_string(at);
        if (!lengthInLog || parsed != Parsed::Whole || end != at + 4 + length)
            refuse(log, LogFault::Damaged, "holds a record " + where + " whose length does not match it");
        const ByteSpan payload = b.subspan(at + 4, static_cast<std::size_t>(length));
        platform::bytes::Reader tail(b, end);
        if (tail.le64() != checksum(payload.data(), payload.size()))
            refuse(log, LogFault::Damaged, "holds a record " + where + " that fails its check");
        if (!out.empty() && out.back().kind == kCommit)
            refuse(log, LogFault::Damaged, "holds a record " + where + " behind its commit");
        out.push_back(std::move(rec));
        at = end + 8;
    }
    return out;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// What reading a file found at a name.
enum class Plain { Read, Missing, Other, Failed };

// A regular file's bytes, and nothing else's: a folder, a FIFO, a device or (unless `followLink`) a link at
// the name is Other and not opened at all, the open cannot block (a FIFO put in its place meanwhile), and
// no more bytes are read than the file holds. Failed leaves errno.
Plain readPlain(const fs::path& p, std::string& out, bool followLink) {
    struct stat st {};
    if ((followLink ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0)
        return errno == ENOENT ? Plain::Missing : Plain::Failed;
    if (!S_ISREG(st.st_mode)) return Plain::Other;
    Fd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (fd.fd < 0) return errno == ENOENT ? Plain::Missing : errno == ELOOP ? Plain::Other : Plain::Failed;
    if (::fstat(fd.fd, &st) != 0) return Plain::Failed;
    if (!S_ISREG(st.st_mode)) return Plain::Other;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd.fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Plain::Failed;
        if (n == 0) break; // cut short since its size was taken
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return Plain::Read;
}

// What lies at a name of the folder, without following a link.
enum class Entry { None, Regular, Folder, Other };
Entry entryAt(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return Entry::None;
    return S_ISREG(st.st_mode) ? Entry::Regular : S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
}

bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool syncFd(int fd) {
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Makes the folder's entries (names made, renamed or removed) durable; throws when it cannot, since a log
// or a removal that is not on the disk is not the state the caller goes on from.
void syncDir(const fs::path& dir) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd < 0) ioError("Cannot open " + dir.string());
    // A file system that cannot sync a folder at all (EINVAL) keeps its entries as it keeps files.
    if (!syncFd(d.fd) && errno != EINVAL) ioError("Cannot write " + dir.string() + " to the disk");
}

// The lock of the folder's transactions: an flock of the folder itself, held by the transaction (or the
// recovery) at work in it, so that two never run at once and no open takes a live transaction's log for
// a dead one; it ends with its process. -1 when another holds it; throws when the folder cannot be opened.
int lockFolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) openError("Cannot open", dir, errno);
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string extensionOf(const std::string& name) {
    return platform::fs::toLowerAscii(fs::path(name).extension().string());
}

// The files of the tables: `.db` and `.mb`, their journals and companions (hidden files are not ours).
bool isTableFile(const std::string& name) {
    const std::string ext = extensionOf(name);
    return !name.empty() && name[0] != '.' &&
           (ext == ".db" || ext == ".mb" || ext == ".jnl" || ext == ".val");
}

// The hidden scratch file of a replacement of a table file or a journal: "." + its name + "." + six
// characters. A process killed while it wrote one leaves it behind.
bool isScratch(const std::string& name) {
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    return isTableFile(name.substr(1, name.size() - 8));
}

// A `.db` file and its `.mb` are read under the `.db`'s lock: a file put back in place is written under it.
Fd lockTableOf(const fs::path& file) {
    const std::string stem = file.stem().string();
    const auto db = platform::fs::findCaseInsensitive(file.parent_path(), stem + ".db");
    if (!db) return Fd();
    for (int attempt = 0; attempt < 100; ++attempt) {
        Fd fd(::open(db->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            detail::lockOrGiveUp(fd.fd, true, *db))
            return fd;
        // Another file was renamed over it while this one waited: that one is locked.
    }
    ioError("Cannot lock " + db->string() + ": it is replaced again and again");
}

// The pieces of a record written back into the file `fd` (locked) and its size set back.
void putBack(int fd, const fs::path& p, const Record& r) {
    bool ok = true;
    for (const auto& piece : r.pieces)
        ok = ok && writeAllAt(fd, piece.offset, piece.bytes.data(), piece.bytes.size());
    ok = ok && ::ftruncate(fd, static_cast<off_t>(r.size)) == 0 && syncFd(fd);
    if (!ok) ioError("Cannot put back " + p.string());
}

// The file a record names, in whatever case the folder spells it: every lookup of the tables ignores case,
// so a log that spells a name otherwise puts back the file that is there, never a second one beside it.
fs::path fileOf(const fs::path& dir, const std::string& name) {
    return platform::fs::resolve(dir, name);
}

// One record undone: the file's bytes written back in place and its size set back, or the whole file put
// back (or removed, when it did not exist). Doing it again does the same.
void undo(const fs::path& dir, const Record& r) {
    const fs::path p = fileOf(dir, r.name);
    if (r.kind == kWhole) {
        std::error_code ec;
        const bool exists = fs::exists(p, ec);
        if (r.exists) {
            if (exists && platform::fs::readFile(p) == r.content) return;
            Fd lock = lockTableOf(p);
            if (!platform::fs::atomicReplace(p, r.content)) ioError("Cannot put back " + p.string());
        } else if (exists) {
            Fd lock = lockTableOf(p);
            if (!platform::fs::deleteFile(p)) ioError("Cannot delete " + p.string());
        }
        return;
    }
    if (r.kind != kPieces) return;
    const bool db = extensionOf(r.name) == ".db";
    for (int attempt = 0;; ++attempt) {
        Fd fd(::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A file that is gone was made after the change (a later record removes it again).
        if (fd.fd < 0 && errno == ENOENT) return;
        if (fd.fd < 0) openError("Cannot put back", p, errno);
        Fd lock = db ? Fd() : lockTableOf(p);
        if (!db || detail::lockOrGiveUp(fd.fd, true, p)) {
            putBack(fd.fd, p, r);
            return;
        }
        // Another file was renamed over it while this one waited: the pieces go into that one.
        if (attempt == 99) ioError("Cannot put back " + p.string() + ": it is replaced again and again");
    }
}

// Undoes the records from `from` on, the last first; the names of the files they concern.
std::set<std::string> undoAll(const fs::path& dir, const std::vector<Record>& records, std::uint64_t from) {
    std::set<std::string> names;
    std::string failed;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->offset < from || it->kind == kCommit) continue;
        names.insert(it->name);
        try {
            undo(dir, *it);
        } catch (const TableError&) {
            failed = fileOf(dir, it->name).string(); // the others are put back all the same
        }
    }
    if (!failed.empty()) ioError("Cannot put back " + failed);
    return names;
}

// A file of the transaction (the log, a saved copy of the earlier form) read whole, or refused by its
// name: one that is no plain file is not read at all.
std::string readTransactionFile(const fs::path& p) {
    std::string text;
    const Plain read = readPlain(p, text, false);
    const int err = errno;
    if (read == Plain::Read) return text;
    if (read == Plain::Other)
        throw TableError(
            ErrorKind::LogRefused,
            "The transaction file " + p.string() +
                " is no plain file (a folder, a link, a FIFO or a device); the tables are left as "
                "they are",
            p.string(), LogFault::NotPlain);
    throw TableError(ErrorKind::LogRefused,
                     "The transaction file " + p.string() + " cannot be read (" + std::strerror(err) +
                         "); the tables are left as they are",
                     p.string(), LogFault::Unreadable);
}

// The earlier form: a marker naming the folder's table files, each saved whole into a folder beside it
// before the marker took its name. It carries no checksum, so it can show neither that a table which
// differs from its saved copy was saved by its change nor that a table it does not name was made by it.
// It is acted on only where that replaces and deletes nothing: its names fill it, the saved folder holds
// exactly the named copies as plain files, every table file of the folder is named, and every named
// table there is its saved copy byte for byte. Returns the copies of the named tables that are missing,
// which are put back; anything else refuses it, and it and its copies stay for the user to judge.
std::map<std::string, std::string> checkLegacy(const fs::path& dir, const std::string& text,
                                               const fs::path& log) {
    const ByteSpan b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    platform::bytes::Reader r(b, 8);
    r.le32(); // its process
    std::set<std::string> names;
    const std::uint32_t n = r.le32();
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
        const ByteSpan s = r.take(r.le32());
        const std::string name(s.begin(), s.end());
        const std::string ext = extensionOf(name);
        if (r.ok() && (!plainName(name) || name[0] == '.' || (ext != ".db" && ext != ".mb") ||
                       !names.insert(name).second))
            refuse(log, LogFault::EarlierForm, "of the earlier form names no table file of the folder");
    }
    if (!r.ok() || r.remaining() != 0)
        refuse(log, LogFault::EarlierForm,
               "of the earlier form gives a count of names that does not fill it");
    const fs::path saved = dir / kLegacySaved;
    switch (entryAt(saved)) {
    case Entry::None:
        refuse(log, LogFault::EarlierForm, "of the earlier form has no saved tables beside it");
    case Entry::Folder:
        break;
    default:
        throw TableError(ErrorKind::LogRefused,
                         "The saved tables " + saved.string() +
                             " of the earlier form are no folder; the tables are left as they are",
                         saved.string(), LogFault::NotPlain);
    }
    std::map<std::string, std::string> copies;
    std::error_code ec;
    for (fs::directory_iterator it(saved, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!names.count(name))
            refuse(log, LogFault::EarlierForm,
                   "of the earlier form saved " + name + ", which it does not name");
        copies[name] = readTransactionFile(it->path());
    }
    if (ec) refuse(log, LogFault::Unreadable, "of the earlier form has saved tables that cannot be listed");
    if (copies.size() != names.size())
        refuse(log, LogFault::EarlierForm, "of the earlier form names tables it did not save");
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string ext = extensionOf(name);
        if (isTableFile(name) && (ext == ".db" || ext == ".mb") && !names.count(name))
            refuse(log, LogFault::EarlierForm,
                   "of the earlier form does not name " + name +
                       ", so it cannot show that its change made it");
    }
    if (ec) openError("Cannot read", dir, ec.value());
    std::map<std::string, std::string> missing;
    for (auto& [name, copy] : copies) {
        std::string now;
        const fs::path table = dir / name;
        switch (readPlain(table, now, false)) {
        case Plain::Missing:
            missing[name] = std::move(copy);
            break;
        case Plain::Read:
            if (now != copy)
                refuse(log, LogFault::EarlierForm,
                       "of the earlier form would replace " + name + ", which differs from its saved copy");
            break;
        case Plain::Other:
            refuse(log, LogFault::EarlierForm,
                   "of the earlier form names " + name + ", which is no plain file");
        case Plain::Failed:
            openError("Cannot read", table, errno);
        }
    }
    return missing;
}

// The earlier form's saved folder once its marker was acted on (its copies are the tables as they are
// now): its plain files go, and the folder with them when nothing else lies in it; what else lies there
// is not ours to remove. Without its marker the folder is left as it is: the user may be reading the
// copies of a refused marker.
void removeLegacySaved(const fs::path& dir) noexcept {
    const fs::path saved = dir / kLegacySaved;
    if (entryAt(saved) != Entry::Folder) return;
    std::error_code ec;
    std::vector<fs::path> copies;
    for (fs::directory_iterator it(saved, ec), end; !ec && it != end; it.increment(ec))
        if (entryAt(it->path()) == Entry::Regular) copies.push_back(it->path());
    for (const auto& p : copies)
        platform::fs::deleteFile(p); // one that stays refers to nothing: a later open tries again
    ::rmdir(saved.c_str());
}

// Before anything is written: the records from `from` on, undone the last first, fit what the log and the
// files hold. A piece lies within the size its record gives the file, and where that size is beyond what
// the file has at that point, the record's own bytes fill it (so no put-back grows a file by more than the
// log holds); a file to write is a plain file this program may write.
void checkUndo(const fs::path& dir, const std::vector<Record>& records, std::uint64_t from,
               const fs::path& log) {
    std::map<std::string, std::optional<std::uint64_t>> sizes; // as the undoing leaves them; none: no file
    auto sizeNow = [&](const std::string& name) -> std::optional<std::uint64_t>& {
        auto [it, fresh] = sizes.try_emplace(platform::fs::toLowerAscii(name));
        if (!fresh) return it->second;
        const fs::path p = fileOf(dir, name);
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) openError("Cannot read", p, errno);
            return it->second;
        }
        if (!S_ISREG(st.st_mode)) refuse(log, LogFault::Beyond, "names " + name + ", which is no plain file");
        it->second = static_cast<std::uint64_t>(st.st_size);
        return it->second;
    };
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->offset < from || it->kind == kCommit) continue;
        std::optional<std::uint64_t>& size = sizeNow(it->name);
        if (it->kind == kWhole) {
            if (::access(dir.c_str(), W_OK) != 0) openError("Cannot put back the tables in", dir, errno);
            size = it->exists ? std::optional<std::uint64_t>(it->content.size()) : std::nullopt;
            continue;
        }
        if (!size) continue; // a file that is gone is left (a later record made it)
        // A file that is gone now but has a size here is made again by a later record (one that saved it
        // whole, as a delete does), for which the folder's write right was checked.
        if (::access(fileOf(dir, it->name).c_str(), R_OK | W_OK) != 0 && errno != ENOENT)
            openError("Cannot put back", fileOf(dir, it->name), errno);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
        for (const auto& p : it->pieces) {
            if (p.offset > it->size || p.bytes.size() > it->size - p.offset)
                refuse(log, LogFault::Beyond,
                       "gives " + it->name + " bytes beyond the size it gives it (at byte " +
                           std::to_string(it->offset) + ")");
            spans.emplace_back(p.offset, p.offset + p.bytes.size());
        }
        std::sort(spans.begin(), spans.end());
        std::uint64_t reach = *size;
        for (const auto& [a, e] : spans)
            if (a <= reach) reach = std::max(reach, e);
        if (reach < it->size)
            refuse(log, LogFault::Beyond,
                   "gives " + it->name + " a size of " + std::to_string(it->size) +
                       " bytes, beyond the file and the bytes it holds of it (at byte " +
                       std::to_string(it->offset) + ")");
        size = it->size;
    }
}

// With the folder's lock held: the files put back from the log of a transaction whose process ended
// before its commit, then what cut-short writes left beside the tables removed, and the log last. True
// when files were put back.
bool recoverLocked(const fs::path& dir) {
    const fs::path log = dir / kLog;
    if (entryAt(log) == Entry::None) return false;
    // Nothing is written before the whole log is verified: a log of a form this program does not read (a
    // later one), one that is no plain file, or one it cannot trust is refused by name, and it and the
    // tables stay as they are.
    const std::string text = readTransactionFile(log);
    const bool legacy = text.size() >= 8 && std::memcmp(text.data(), kLegacyMagic, 8) == 0;
    bool restored = false;
    if (legacy) {
        for (const auto& [name, copy] : checkLegacy(dir, text, log)) {
            if (!platform::fs::atomicReplace(dir / name, copy))
                ioError("Cannot put back " + (dir / name).string());
            restored = true;
        }
    } else {
        const auto records = decode(text, log);
        const bool committed = !records.empty() && records.back().kind == kCommit;
        if (!committed && !records.empty()) {
            checkUndo(dir, records, 0, log);
            undoAll(dir, records, 0);
            restored = true;
        }
    }
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (isScratch(it->path().filename().string()) && entryAt(it->path()) == Entry::Regular &&
            !platform::fs::deleteFile(it->path()))
            ioError("Cannot delete " + it->path().string());
    // The files put back are durable before the log that would put them back again goes.
    syncDir(dir);
    if (!platform::fs::deleteFile(log)) ioError("Cannot delete " + log.string());
    if (legacy) removeLegacySaved(dir);
    syncDir(dir);
    return restored;
}

// One spelling of a folder for comparing: symbolic links and "." and ".." resolved as far as it exists.
// Absolute folders are looked up once.
fs::path Canonical(const fs::path& p) {
    static std::mutex m;
    static std::map<std::string, fs::path> known;
    const bool absolute = p.is_absolute();
    if (absolute) {
        std::lock_guard lock(m);
        if (auto it = known.find(p.native()); it != known.end()) return it->second;
    }
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec) c = p.lexically_normal();
    // A name under /proc/self/fd leads to whatever folder that descriptor is open on now.
    if (absolute && fs::is_directory(c, ec) && p.native().rfind("/proc/", 0) != 0) {
        std::lock_guard lock(m);
        known[p.native()] = c;
    }
    return c;
}

} // namespace

// --- the transactions at work -----------------------------------------------------------------------

namespace {

// What a level holds of one file: the whole file (or that there was none), or the bytes it changed within
// the size the file had at the level's first change of it.
struct FileKept {
    bool whole = false;
    std::uint64_t size = 0;
    std::map<std::uint64_t, std::uint64_t> spans; // start -> end
};

// A table object open in the folder when a level began: its place then, and its rows as they were when
// they first changed since.
struct Kept {
    Table* table;
    detail::TableAccess::Place place;
    std::shared_ptr<const detail::TableAccess::Content> content;
};

struct Folder;

} // namespace

struct FolderTransaction::Level {
    FolderTransaction* owner = nullptr;
    Folder* folder = nullptr;
    Level* outer = nullptr;
    std::uint64_t logStart = kHeaderSize; // where its records begin in the log
    std::map<std::string, FileKept> files;
    std::vector<Kept> kept;
};

namespace {

using Level = FolderTransaction::Level;

// A folder with a transaction at work in this process. A library that carries a copy of this layer of its
// own (a converter loaded by the configurator) finds the folder locked by the program's transaction and
// joins it as a guest: its changes go into the same log, before the program's later ones, and the program's
// transaction decides.
struct Folder {
    fs::path dir;
    std::thread::id thread;
    int lockFd = -1; // the folder's lock; -1 for a guest
    int logFd = -1;  // the log, once this copy wrote or read it
    Level* innermost = nullptr;
    bool lost = false; // a failed write could not be taken back
    // The first change of the folder's tables refused while the transaction is at work: the change the
    // transaction makes cannot stand without it, at any level.
    std::exception_ptr refused;
};

// The table objects of the process and the folders with transactions. Tables are made and dropped on any
// thread, so both are guarded by one mutex; a folder's transaction and its tables are used by one thread.
std::mutex& Mutex() {
    static std::mutex m;
    return m;
}
std::set<Table*>& Tables() {
    static std::set<Table*> tables;
    return tables;
}
std::map<fs::path, std::unique_ptr<Folder>>& Folders() {
    static std::map<fs::path, std::unique_ptr<Folder>> folders;
    return folders;
}
std::atomic<int> foldersAtWork{0};

// The folder of this thread's transaction that covers `dir`, or nullptr.
Folder* folderAt(const fs::path& dir) {
    if (foldersAtWork.load(std::memory_order_acquire) == 0 || dir.empty()) return nullptr;
    const fs::path c = Canonical(dir);
    std::lock_guard lock(Mutex());
    auto it = Folders().find(c);
    if (it == Folders().end() || it->second->thread != std::this_thread::get_id()) return nullptr;
    return it->second.get();
}

Folder* folderOf(const fs::path& file) {
    return folderAt(file.parent_path().empty() ? fs::path(".") : file.parent_path());
}

std::uint64_t sizeOfFd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// The folder's log opened for writing: a plain file of the folder, never what a link leads to, and never a
// FIFO or device put in its place (-1 then, errno telling why).
int openLog(const fs::path& log, int create) {
    const int fd = ::open(log.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | create, 0666);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Where the next record goes: the end of the log, which another copy's guest may have written to.
std::uint64_t logEnd(const Folder& f) {
    struct stat st {};
    const std::uint64_t size = f.logFd >= 0 ? sizeOfFd(f.logFd)
                               : ::stat((f.dir / kLog).c_str(), &st) == 0
                                   ? static_cast<std::uint64_t>(st.st_size)
                                   : 0;
    return std::max(size, kHeaderSize);
}

// Appends records to the folder's log and makes them durable together; the first one makes the log, whose
// name is made durable with it. Throws when it cannot: the changes they keep must then not be made.
void append(Folder& f, const std::vector<const Record*>& records) {
    const fs::path log = f.dir / kLog;
    if (f.logFd < 0) {
        f.logFd = openLog(log, O_CREAT);
        if (f.logFd < 0) ioError("Cannot write " + log.string());
    }
    const std::uint64_t size = sizeOfFd(f.logFd);
    const bool fresh = size < kHeaderSize;
    const std::uint64_t at = fresh ? 0 : size;
    bool ok = true;
    std::uint64_t end = at;
    for (const Record* r : records) {
        Encoded e = encode(*r);
        if (fresh && end == 0) e.head.insert(0, kMagic, 8);
        ok = ok && writeAllAt(f.logFd, end, e.head.data(), e.head.size()) &&
             writeAllAt(f.logFd, end + e.head.size(), e.content.data(), e.content.size()) &&
             writeAllAt(f.logFd, end + e.head.size() + e.content.size(), e.tail.data(), e.tail.size());
        end += e.head.size() + e.content.size() + e.tail.size();
    }
    if (!ok || !syncFd(f.logFd)) {
        // Cut back, so that the next record does not follow a torn one.
        if (::ftruncate(f.logFd, static_cast<off_t>(at)) != 0) f.lost = true;
        ioError("Cannot write " + log.string());
    }
    if (!fresh) return;
    try {
        syncDir(f.dir);
    } catch (const TableError&) {
        // A log whose name may not survive a crash protects nothing: it goes, and the change is not made.
        ::close(f.logFd);
        f.logFd = -1;
        ::unlink(log.c_str());
        throw;
    }
}

void append(Folder& f, const Record& r) {
    append(f, std::vector<const Record*>{&r});
}

// The log's records (none before the first change).
std::vector<Record> readLog(Folder& f) {
    if (f.logFd < 0) {
        f.logFd = openLog(f.dir / kLog, 0);
        if (f.logFd < 0 && errno == ENOENT) return {};
        if (f.logFd < 0) ioError("Cannot read " + (f.dir / kLog).string());
    }
    std::string text(static_cast<std::size_t>(sizeOfFd(f.logFd)), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pread(f.logFd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ioError("Cannot read " + (f.dir / kLog).string());
        done += static_cast<std::size_t>(n);
    }
    return decode(text, f.dir / kLog);
}

// Cuts the log back to `size` and makes that durable.
void cutLog(Folder& f, std::uint64_t size) {
    if (f.logFd < 0) return;
    if (::ftruncate(f.logFd, static_cast<off_t>(size)) != 0 || !syncFd(f.logFd))
        ioError("Cannot write " + (f.dir / kLog).string());
}

// The processes that hold an flock on the file (of any kind; none that only waits for one), from the
// kernel's list of locks.
std::vector<long> lockHoldersOf(const struct stat& st, bool writeOnly) {
    return platform::fs::flockHolders(st.st_dev, st.st_ino, writeOnly).value_or(std::vector<long>{});
}

// True when this process holds the lock of the folder open as `fd` (another copy of this layer in it).
bool lockedByThisProcess(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const auto holders = lockHoldersOf(st, true);
    return std::find(holders.begin(), holders.end(), static_cast<long>(::getpid())) != holders.end();
}

// The table objects open in the folder now.
std::vector<Table*> tablesIn(const fs::path& dir) {
    std::vector<Table*> all;
    {
        std::lock_guard lock(Mutex());
        all.assign(Tables().begin(), Tables().end());
    }
    std::vector<Table*> out;
    for (Table* t : all)
        if (t->active() && Canonical(t->databaseName()) == dir) out.push_back(t);
    return out;
}

void endFolder(Folder* f) {
    if (f->logFd >= 0) ::close(f->logFd);
    if (f->lockFd >= 0) ::close(f->lockFd);
    std::lock_guard lock(Mutex());
    Folders().erase(f->dir);
    foldersAtWork.fetch_sub(1, std::memory_order_release);
}

} // namespace

namespace detail {

std::string lockHolder(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    for (const long pid : lockHoldersOf(st, false)) {
        if (pid == static_cast<long>(::getpid())) continue;
        std::string name = platform::fs::readFile("/proc/" + std::to_string(pid) + "/comm").value_or("");
        while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
            name.pop_back();
        return (name.empty() ? std::string("?") : name) + " (" + std::to_string(pid) + ")";
    }
    return {};
}

void tableMade(Table* table) {
    std::lock_guard lock(Mutex());
    Tables().insert(table);
}

void tableGone(Table* table) {
    std::lock_guard lock(Mutex());
    Tables().erase(table);
    for (auto& [dir, f] : Folders())
        for (Level* l = f->innermost; l; l = l->outer)
            std::erase_if(l->kept, [table](const Kept& k) { return k.table == table; });
}

void tableChanging(Table* table) {
    Folder* f = folderAt(table->databaseName());
    if (!f) return;
    std::shared_ptr<const TableAccess::Content> content;
    for (Level* l = f->innermost; l; l = l->outer)
        for (Kept& k : l->kept)
            if (k.table == table && !k.content) {
                if (!content) content = TableAccess::content(*table);
                k.content = content;
            }
}

bool recording(const fs::path& file) {
    return folderOf(file) != nullptr;
}

namespace {

// A record of the bytes of one file that its level does not hold yet, and the spans it adds once it is
// durable; nothing to write when the level holds them all (and it is not the file's first change).
struct PiecesKept {
    FileKept* kept = nullptr;
    std::optional<Record> record;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> taken;
};

PiecesKept piecesToKeep(Folder& f, const fs::path& file, std::uint64_t size,
                        const std::vector<Piece>& pieces) {
    PiecesKept out;
    const std::string name = file.filename().string();
    auto [it, first] = f.innermost->files.try_emplace(name);
    FileKept& kept = it->second;
    out.kept = &kept;
    if (first) kept.size = size;
    if (kept.whole) return out;
    Record r;
    r.kind = kPieces;
    r.name = name;
    r.size = size;
    // Of each piece the bytes that the level has not kept yet and that the file had at its first change.
    for (const Piece& p : pieces) {
        std::uint64_t from = p.offset;
        const std::uint64_t to = std::min<std::uint64_t>(p.offset + p.bytes.size(), kept.size);
        while (from < to) {
            auto next = kept.spans.upper_bound(from);
            if (next != kept.spans.begin()) {
                auto prev = std::prev(next);
                if (prev->second > from) {
                    from = prev->second;
                    continue;
                }
            }
            const std::uint64_t end = next == kept.spans.end() ? to : std::min(to, next->first);
            if (end > from) {
                Piece part;
                part.offset = from;
                part.bytes.assign(p.bytes.begin() + static_cast<std::ptrdiff_t>(from - p.offset),
                                  p.bytes.begin() + static_cast<std::ptrdiff_t>(end - p.offset));
                r.pieces.push_back(std::move(part));
                out.taken.emplace_back(from, end);
            }
            from = end;
        }
    }
    // The first record of a file sets its size back; later ones only bring bytes.
    if (r.pieces.empty() && !first) return out;
    out.record = std::move(r);
    return out;
}

void piecesKept(PiecesKept& k) {
    FileKept& kept = *k.kept;
    for (auto [from, to] : k.taken) {
        // Joined with the spans it touches.
        auto next = kept.spans.upper_bound(from);
        if (next != kept.spans.begin() && std::prev(next)->second >= from) {
            --next;
            from = next->first;
        }
        while (next != kept.spans.end() && next->first <= to) {
            to = std::max(to, next->second);
            next = kept.spans.erase(next);
        }
        kept.spans[from] = to;
    }
}

} // namespace

void keepPieces(const std::vector<FilePieces>& files) {
    if (files.empty()) return;
    Folder* f = folderOf(files.front().file);
    if (!f) return;
    std::vector<PiecesKept> all;
    std::vector<const Record*> records;
    for (const FilePieces& file : files) {
        if (folderOf(file.file) != f) ioError("Cannot keep " + file.file.string() + " with its table");
        all.push_back(piecesToKeep(*f, file.file, file.size, file.pieces));
    }
    for (const PiecesKept& k : all)
        if (k.record) records.push_back(&*k.record);
    if (!records.empty()) append(*f, records);
    for (PiecesKept& k : all)
        piecesKept(k);
}

void keepPieces(const fs::path& file, std::uint64_t size, const std::vector<Piece>& pieces) {
    keepPieces(std::vector<FilePieces>{{file, size, pieces}});
}

namespace {
std::mutex guardMutex; // guards changeGuard
std::function<void(const fs::path&)> changeGuard;
} // namespace

void guardChange(const fs::path& dir) {
    std::function<void(const fs::path&)> guard;
    {
        std::lock_guard lock(guardMutex);
        guard = changeGuard;
    }
    if (guard) guard(dir);
}

void keepWhole(const fs::path& file) {
    Folder* f = folderOf(file);
    if (!f) {
        platform::table::refuseLinked(file);
        return;
    }
    const std::string name = file.filename().string();
    FileKept& kept = f->innermost->files[name];
    if (kept.whole) return;
    Record r;
    r.kind = kWhole;
    r.name = name;
    // What is no plain file (a FIFO, a device) is not read, and so not changed either.
    // What is no table's file (a folder, a FIFO, a device, a link that leads nowhere) is taken by nothing of
    // the change either: nothing there could be put back as it was.
    const auto notAFile = [&] {
        throw TableError(ErrorKind::NotAFile, "Cannot keep " + file.string() + ": it is no plain file",
                         file.string());
    };
    switch (readPlain(file, r.content, true)) {
    case Plain::Read:
        r.exists = true;
        break;
    case Plain::Missing:
        if (entryAt(file) != Entry::None) notAFile();
        r.exists = false;
        break;
    case Plain::Other:
        notAFile();
        break;
    case Plain::Failed:
        openError("Cannot read", file, errno);
    }
    // A link is read (a link to what is no plain file is named so above), but nothing goes through it.
    platform::table::refuseLinked(file);
    append(*f, r);
    kept.whole = true;
}

void writeLost(const fs::path& file) {
    if (Folder* f = folderOf(file)) f->lost = true;
}

namespace {
std::atomic<std::uint64_t> begun{0};
} // namespace

void changeBegun() {
    begun.fetch_add(1, std::memory_order_relaxed);
}

void changeRefused(const fs::path& file) {
    Folder* f = folderOf(file);
    if (f && !f->refused) f->refused = std::current_exception();
}

} // namespace detail

// --- FolderTransaction -----------------------------------------------------------------------------------

FolderTransaction::FolderTransaction(const fs::path& dir) {
    const fs::path c = Canonical(dir);
    Folder* folder = nullptr;
    {
        std::lock_guard lock(Mutex());
        if (auto it = Folders().find(c); it != Folders().end()) {
            if (it->second->thread != std::this_thread::get_id())
                ioError("The tables in " + dir.string() + " are being changed by another thread");
            folder = it->second.get();
        }
    }
    std::unique_ptr<Folder> made;
    if (!folder) {
        detail::changeBegun();
        detail::guardChange(c);
        made = std::make_unique<Folder>();
        made->dir = c;
        made->thread = std::this_thread::get_id();
        const int fd = ::open(c.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) openError("Cannot open", dir, errno);
        int rc;
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            made->lockFd = fd;
            try {
                // What a dead transaction left goes first.
                recoverLocked(c);
            } catch (...) {
                ::close(fd);
                throw;
            }
        } else {
            const bool guest = lockedByThisProcess(fd);
            ::close(fd);
            if (!guest) {
                const std::string holder = detail::lockHolder(c);
                throw TableError(ErrorKind::Locked,
                                 "The tables in " + dir.string() + " are being changed by another program" +
                                     (holder.empty() ? "" : " (" + holder + ")"),
                                 dir.string(), LogFault::None, holder);
            }
        }
        folder = made.get();
    }
    auto level = std::make_unique<Level>();
    level->owner = this;
    level->folder = folder;
    level->outer = folder->innermost;
    level->logStart = logEnd(*folder);
    for (Table* t : tablesIn(c))
        level->kept.push_back({t, detail::TableAccess::place(*t), nullptr});
    if (made) {
        std::lock_guard lock(Mutex());
        Folders()[c] = std::move(made);
        foldersAtWork.fetch_add(1, std::memory_order_release);
    }
    folder->innermost = level.get();
    level_ = level.release();
}

FolderTransaction::~FolderTransaction() {
    if (!pending()) return;
    try {
        rollBack();
    } catch (...) {
        // The log stays: the next open puts the folder back.
    }
}

void FolderTransaction::commit() {
    if (!pending()) return;
    Level* l = level_;
    Folder* f = l->folder;
    if (f->innermost != l)
        ioError("A transaction in " + f->dir.string() + " ends before one begun inside it");
    if (f->lost) ioError("A change of the tables in " + f->dir.string() + " could not be taken back");
    // A part of the change was refused (and perhaps taken back by a level inside this one): the rest does
    // not stand alone. The refusal itself is thrown again, so that it is told once, by what it names.
    if (f->refused) std::rethrow_exception(f->refused);
    if (l->outer) {
        // The outer level keeps what it does not hold yet; the records stay in the log, before its end.
        for (auto& [name, kept] : l->files)
            l->outer->files.try_emplace(name, std::move(kept));
    } else if (f->lockFd >= 0 && fs::exists(f->dir / kLog)) {
        // The changes stand once the commit record is durable; the log goes after it, and one that a crash
        // keeps is only removed by the next open. (A guest's changes stand with the program's transaction.)
        Record done;
        done.kind = kCommit;
        append(*f, done);
        ::unlink((f->dir / kLog).c_str());
    }
    f->innermost = l->outer;
    delete l;
    level_ = nullptr;
    if (!f->innermost) endFolder(f);
}

void FolderTransaction::rollBack() {
    if (!pending()) return;
    Level* l = level_;
    Folder* f = l->folder;
    if (f->innermost != l)
        ioError("A transaction in " + f->dir.string() + " ends before one begun inside it");
    const fs::path dir = f->dir;
    std::set<std::string> names;
    std::optional<TableError> failure;
    try {
        auto records = readLog(*f);
        // A commit that could not be made durable is taken off first, so that no crash lets it stand.
        if (!records.empty() && records.back().kind == kCommit) {
            cutLog(*f, records.back().offset);
            records.pop_back();
        }
        for (const auto& r : records)
            if (r.offset >= l->logStart) names.insert(r.name);
        checkUndo(dir, records, l->logStart, dir / kLog);
        undoAll(dir, records, l->logStart);
        if (!l->outer && f->lockFd >= 0) {
            if (f->logFd >= 0) {
                // The files put back are durable before the log that would put them back again goes.
                syncDir(dir);
                if (!platform::fs::deleteFile(dir / kLog)) ioError("Cannot delete " + (dir / kLog).string());
                syncDir(dir);
            }
        } else {
            cutLog(*f, l->logStart);
        }
    } catch (const TableError& e) {
        // What is not put back now is put back by the next open; an outer transaction cannot stand.
        failure = e;
        f->lost = true;
    }

    // The table objects as they were; those opened since read their files again.
    std::set<Table*> restored;
    for (const Kept& k : l->kept) {
        detail::TableAccess::restore(*k.table, k.place, k.content.get());
        if (names.count(k.table->dbPath().filename().string())) detail::TableAccess::refreshDiskId(*k.table);
        restored.insert(k.table);
    }
    // A table opened since whose files are as they were keeps its rows, but not an edit the transaction left
    // in it (a post it refused): that edit was part of the change taken back.
    for (Table* t : tablesIn(dir))
        if (restored.count(t))
            continue;
        else if (names.count(t->dbPath().filename().string()) || names.count(t->mbPath().filename().string()))
            detail::TableAccess::reread(*t);
        else if (t->state() == State::Edit || t->state() == State::Insert)
            t->cancel();

    f->innermost = l->outer;
    delete l;
    level_ = nullptr;
    if (!f->innermost) endFolder(f);
    if (failure) throw *failure;
}

} // namespace platform::table

namespace platform::table {

void noteFileChange(const fs::path& file) {
    try {
        if (!detail::recording(file)) detail::guardChange(file.parent_path());
        detail::keepWhole(file);
    } catch (const TableError&) {
        detail::changeRefused(file);
        throw;
    }
}

std::uint64_t changesBegun() {
    return detail::begun.load(std::memory_order_relaxed);
}

bool transactionAtWork() {
    if (foldersAtWork.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard lock(Mutex());
    return std::any_of(Folders().begin(), Folders().end(),
                       [](const auto& f) { return f.second->thread == std::this_thread::get_id(); });
}

void refuseLinked(const fs::path& file) {
    struct stat named {
    }, reached{};
    if (::lstat(file.c_str(), &named) != 0) return;
    // A link that leads nowhere or to what is no plain file is no table at all, named as such where it is
    // opened or written (NotAFile).
    const bool linked = S_ISLNK(named.st_mode)
                            ? ::stat(file.c_str(), &reached) == 0 && S_ISREG(reached.st_mode)
                            : S_ISREG(named.st_mode) && named.st_nlink > 1;
    if (linked)
        throw TableError(ErrorKind::Linked, file.string() + " is a link: it is read, but not changed",
                         file.string());
}

void setChangeGuard(std::function<void(const fs::path& dir)> guard) {
    std::lock_guard lock(detail::guardMutex);
    detail::changeGuard = std::move(guard);
}

} // namespace platform::table

namespace platform::table {

bool recoverFolder(const fs::path& dir) {
    if (dir.empty() || entryAt(dir / kLog) == Entry::None) return false;
    // A transaction at work holds the folder's lock (this process's own too): its files are left alone.
    const int lock = lockFolder(dir);
    if (lock < 0) return false;
    try {
        const bool restored = recoverLocked(dir);
        ::close(lock);
        return restored;
    } catch (...) {
        ::close(lock);
        throw;
    }
}

} // namespace platform::table
