#include "platform/table/transaction.h"

#include "platform/bytes/bytes.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::table {

namespace fs = std::filesystem;

namespace {

// The marker names the saved files; the copies lie in a hidden folder beside it.
constexpr const char* kMarker = ".tables.txn";
constexpr const char* kSavedDir = ".tables.txn.d";
constexpr char kMagic[8] = {'T', 'B', 'L', 'T', 'X', 'N', '0', '1'};

fs::path markerOf(const fs::path& dir) {
    return dir / kMarker;
}
fs::path savedDirOf(const fs::path& dir) {
    return dir / kSavedDir;
}

[[noreturn]] void ioError(const std::string& what) {
    throw TableError(ErrorKind::Io, what);
}

// The files a transaction covers: the tables' `.db` and `.mb` files (hidden scratch files are not ours).
bool isTableFile(const fs::path& p) {
    const std::string name = p.filename().string();
    if (name.empty() || name[0] == '.') return false;
    const std::string ext = platform::fs::toLowerAscii(p.extension().string());
    return ext == ".db" || ext == ".mb";
}
bool isJournal(const fs::path& p) {
    const std::string name = p.filename().string();
    return !name.empty() && name[0] != '.' && platform::fs::toLowerAscii(p.extension().string()) == ".jnl";
}

// The hidden scratch file of an atomic replace of a table file or a journal: "." + its name + "." + six
// characters. A process killed while it wrote one leaves it behind.
bool isScratch(const fs::path& p) {
    const std::string name = p.filename().string();
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    const fs::path of = name.substr(1, name.size() - 8);
    return isTableFile(of) || isJournal(of);
}
// What a transaction keeps beside the marker: the folder of saved copies, and the marker's own scratch
// file ("." + the marker's name + "." + six characters) until it takes its name.
bool isTransactionScrap(const fs::path& p) {
    const std::string name = p.filename().string();
    const std::string scratch = std::string(kMarker) + ".";
    return name == kSavedDir ||
           (name.size() == scratch.size() + 6 && name.compare(0, scratch.size(), scratch) == 0);
}

std::vector<fs::path> entries(const fs::path& dir, bool (*keep)(const fs::path&)) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (keep(it->path()) && it->is_regular_file(ec)) out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// Makes the folder's entries (names made, renamed or removed) durable; throws when it cannot, since a
// marker or a removal that is not on the disk is not the state the caller goes on from.
void syncDir(const fs::path& dir) {
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) ioError("Cannot open " + dir.string());
    int rc;
    do
        rc = ::fsync(d);
    while (rc != 0 && errno == EINTR);
    // A file system that cannot sync a folder at all (EINVAL) keeps its entries as it keeps files.
    const bool ok = rc == 0 || errno == EINVAL;
    ::close(d);
    if (!ok) ioError("Cannot write " + dir.string() + " to the disk");
}

// The lock of the folder's transactions: an flock of the folder itself, held by the transaction (or the
// recovery) at work in it, so that two programs never begin one at once; it ends with its process. -1
// when another holds it; throws when the folder cannot be opened.
int lockFolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ioError("Cannot open " + dir.string());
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

// Writes all of `content` to the open file and syncs it to the disk.
bool writeAllSynced(int fd, const std::string& content) {
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    return ok && ::fsync(fd) == 0;
}

bool writeDurably(const fs::path& p, const std::string& content) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = writeAllSynced(fd, content);
    return ::close(fd) == 0 && ok;
}

struct Marker {
    long pid = 0;
    std::vector<std::string> names;
};

std::string encodeMarker(const Marker& m) {
    platform::bytes::Writer w;
    w.raw(std::string_view(kMagic, 8)).le32(static_cast<std::uint32_t>(m.pid));
    w.le32(static_cast<std::uint32_t>(m.names.size()));
    for (const auto& n : m.names)
        w.le32(static_cast<std::uint32_t>(n.size())).raw(n);
    const auto& b = w.bytes();
    return std::string(b.begin(), b.end());
}

std::optional<Marker> decodeMarker(const std::string& text) {
    const platform::bytes::ByteSpan b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (b.size() < 16 || std::memcmp(b.data(), kMagic, 8) != 0) return std::nullopt;
    platform::bytes::Reader r(b, 8);
    Marker m;
    m.pid = static_cast<long>(r.le32());
    const std::uint32_t n = r.le32();
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
        const auto s = r.take(r.le32());
        if (r.ok()) m.names.emplace_back(s.begin(), s.end());
    }
    if (!r.ok()) return std::nullopt;
    // A name is a file of the folder, never a path out of it.
    for (const auto& name : m.names)
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return std::nullopt;
    return m;
}

std::optional<std::string> readFd(int fd) {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

// The folder's tables back as the marker saved them: the saved files copied over, every other table file
// and every table journal removed (the journals are of posts made since). Then the marker goes. Run
// again after a crash in the middle, it does the same from the start.
void restore(const fs::path& dir, const std::vector<std::string>& names) {
    const fs::path saved = savedDirOf(dir);
    for (const auto& name : names) {
        const auto content = platform::fs::readFile(saved / name);
        if (content && platform::fs::readFile(dir / name) == content) continue; // not changed since
        if (!content || !platform::fs::atomicReplace(dir / name, *content))
            ioError("Cannot put back " + (dir / name).string());
    }
    for (const auto& p : entries(dir, isTableFile))
        if (std::find(names.begin(), names.end(), p.filename().string()) == names.end() &&
            !platform::fs::deleteFile(p))
            ioError("Cannot delete " + p.string());
    for (const auto& p : entries(dir, isJournal))
        if (!platform::fs::deleteFile(p)) ioError("Cannot delete " + p.string());
    // So are the scratch files of writes that the kill cut short (of tables removed above too, which no
    // later open would clear).
    for (const auto& p : entries(dir, isScratch))
        if (!platform::fs::deleteFile(p)) ioError("Cannot delete " + p.string());
    syncDir(dir);
}

// Removes what a transaction left beside the tables (its saved copies, its marker's scratch file); a
// transaction killed before its marker took its name, or after the marker went, leaves them. Done as far
// as it goes and never an error: it runs after a commit has stood (which must not then be reported as
// failed and rolled back from half-removed copies), and scraps left now are removed by a later open.
void removeScraps(const fs::path& dir) noexcept {
    std::error_code ec;
    std::vector<fs::path> scraps;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (isTransactionScrap(it->path())) scraps.push_back(it->path());
    for (const auto& p : scraps)
        fs::remove_all(p, ec);
    if (scraps.empty()) return;
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

void removeMarker(const fs::path& dir) {
    if (!platform::fs::deleteFile(markerOf(dir))) ioError("Cannot delete " + markerOf(dir).string());
    syncDir(dir);
    removeScraps(dir);
}

// The marker's file, locked for us; -1 when there is none. `live` tells that a running process holds it,
// `ours` that it is this process.
int lockMarker(const fs::path& dir, bool& live, bool& ours) {
    live = ours = false;
    const fs::path marker = markerOf(dir);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        int rc;
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const auto text = readFd(fd);
            const auto m = text ? decodeMarker(*text) : std::nullopt;
            ::close(fd);
            live = true;
            ours = m && m->pid == static_cast<long>(::getpid());
            return -1;
        }
        // The marker may have been removed and set again since it was opened: lock the one that is there.
        struct stat a {
        }, b{};
        if (::fstat(fd, &a) == 0 && ::stat(marker.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
            a.st_dev == b.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

// Recovery with the folder's lock held: the tables put back when a marker's process ended before its
// commit, then whatever a transaction left beside them removed. True when tables were put back.
bool recoverLocked(const fs::path& dir) {
    bool restored = false;
    std::error_code ec;
    if (fs::exists(markerOf(dir), ec)) {
        bool live = false, ours = false;
        const int fd = lockMarker(dir, live, ours);
        if (fd < 0 && live) return false; // held by a process that does not take the folder's lock
        if (fd >= 0) {
            const auto text = readFd(fd);
            const auto m = text ? decodeMarker(*text) : std::nullopt;
            try {
                // A marker that cannot be read was never set whole (it is renamed into place complete):
                // nothing was changed under it.
                if (m) restore(dir, m->names);
                removeMarker(dir);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
            restored = m.has_value();
        }
    }
    removeScraps(dir);
    return restored;
}

} // namespace

bool recoverFolder(const fs::path& dir) {
    std::error_code ec;
    if (dir.empty() || (!fs::exists(markerOf(dir), ec) && !fs::exists(savedDirOf(dir), ec))) return false;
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

FolderTransaction::FolderTransaction(const fs::path& dir) : dir_(dir) {
    bool live = false, ours = false;
    const int marker = lockMarker(dir_, live, ours);
    if (marker >= 0) ::close(marker); // a dead process's marker: put back below
    if (live && ours) return;         // joins the transaction of this process
    if (live || (folderFd_ = lockFolder(dir_)) < 0)
        ioError("The tables in " + dir_.string() + " are being changed by another program");
    try {
        begin();
    } catch (...) {
        // Nothing of this transaction stays: its copies go (a marker it set is put back by the next open).
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        removeScraps(dir_);
        ::close(folderFd_);
        folderFd_ = -1;
        throw;
    }
}

void FolderTransaction::begin() {
    recoverLocked(dir_);

    // Posts cut short by a crash are undone first, so that the saved files are whole tables.
    for (const auto& j : entries(dir_, isJournal)) {
        const fs::path db = dir_ / j.stem();
        if (!platform::fs::exists(db)) continue;
        try {
            Table t;
            t.setDatabaseName(dir_);
            t.setTableName(db.filename().string());
            t.open();
        } catch (const TableError&) {
            // A table that cannot be read is saved as it is.
        }
    }
    const fs::path saved = savedDirOf(dir_);
    std::error_code ec;
    fs::remove_all(saved, ec);
    if (!fs::create_directory(saved, ec) || ec) ioError("Cannot create " + saved.string());
    Marker m;
    m.pid = static_cast<long>(::getpid());
    for (const auto& p : entries(dir_, isTableFile)) {
        const auto content = platform::fs::readFile(p);
        const std::string name = p.filename().string();
        if (!content || !writeDurably(saved / name, *content)) ioError("Cannot save " + p.string());
        m.names.push_back(name);
    }
    syncDir(saved);
    saved_ = m.names;

    // The marker is written whole and locked before it takes its name, so that nobody sees it unlocked.
    std::string tmpl = (dir_ / (std::string(kMarker) + ".XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) ioError("Cannot write " + markerOf(dir_).string());
    bool ok = writeAllSynced(fd, encodeMarker(m)) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
              ::rename(buf.data(), markerOf(dir_).c_str()) == 0;
    if (!ok) {
        ::unlink(buf.data());
        ::close(fd);
        ioError("Cannot write " + markerOf(dir_).string());
    }
    lockFd_ = fd;
    // A marker that is not durable protects nothing: it goes again, and the transaction does not begin.
    try {
        syncDir(dir_);
    } catch (const TableError&) {
        platform::fs::deleteFile(markerOf(dir_));
        throw;
    }
}

FolderTransaction::~FolderTransaction() {
    if (!pending()) return;
    try {
        rollBack();
    } catch (...) {
        // The marker stays: the next open puts the folder back.
    }
    finish();
}

void FolderTransaction::commit() {
    if (!pending()) return;
    removeMarker(dir_);
    finish();
}

void FolderTransaction::rollBack() {
    if (!pending()) return;
    restore(dir_, saved_);
    removeMarker(dir_);
    finish();
}

void FolderTransaction::finish() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

} // namespace platform::table
