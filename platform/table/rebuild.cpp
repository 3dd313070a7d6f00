#include "platform/table/rebuild.h"

#include "platform/fs/fs.h"
#include "platform/table/paradox.h"
#include "platform/table/transaction.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::table {

namespace fs = std::filesystem;

namespace {

std::mutex hookMutex; // guards stepHook
std::function<void(RebuildFolders::Step)> stepHook;

void announce(RebuildFolders::Step step) {
    std::function<void(RebuildFolders::Step)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = stepHook;
    }
    if (hook) hook(step);
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder below `at`, never through a link at its name.
int openFolderAt(int at, const std::string& name) {
    return ::openat(at, name.c_str(), kDirFlags);
}

// The names in the folder `fd` (its "." and ".." aside); nullopt where it cannot be listed.
std::optional<std::vector<std::string>> namesAt(int fd) {
    const int copy = ::openat(fd, ".", kDirFlags);
    if (copy < 0) return std::nullopt;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> out;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    const int error = errno;
    ::closedir(d);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return out;
}

// The entry of the folder `fd` whose name equals `name` ignoring ASCII case; an exact match wins.
std::optional<std::string> findAt(int fd, const std::string& name) {
    const auto names = namesAt(fd);
    if (!names) return std::nullopt;
    std::optional<std::string> found;
    for (const auto& n : *names) {
        if (n == name) return n;
        if (!found && platform::fs::iequals(n, name)) found = n;
    }
    return found;
}

// Reads the plain file `name` of the folder `fd` whole (not through a link, nor a FIFO or device at its
// name); 0, or the errno (EINVAL for what is no plain file of one name).
int readAt(int fd, const std::string& name, std::string& out) {
    const int f = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return errno;
    struct stat st {};
    int error = 0;
    if (::fstat(f, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        error = EINVAL;
    out.clear();
    char buf[65536];
    while (error == 0) {
        const ssize_t n = ::read(f, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(f);
    return error;
}

int syncFd(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

// Writes `bytes` as the new file `name` of the folder `fd` (none may be there) and makes them durable; 0, or
// the errno, the file then removed.
int writeNewAt(int fd, const std::string& name, const std::string& bytes, mode_t mode = 0666) {
    const int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (f < 0) return errno;
    int error = 0;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(f, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno;
        else
            done += static_cast<std::size_t>(n);
    }
    if (error == 0) error = syncFd(f);
    if (::close(f) != 0 && error == 0) error = errno;
    if (error != 0) ::unlinkat(fd, name.c_str(), 0);
    return error;
}

std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 gen{std::random_device{}()};
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += letters[gen() % (sizeof letters - 1)];
    return s;
}

// Removes `name` below the folder `at` with everything in it, never following a link (a link is removed
// itself); folders deeper than a rebuild makes are left.
void removeTreeAt(int at, const std::string& name, int depth = 0) {
    const int fd = openFolderAt(at, name);
    if (fd < 0) {
        ::unlinkat(at, name.c_str(), 0);
        return;
    }
    if (const auto names = namesAt(fd))
        for (const auto& n : *names)
            if (::unlinkat(fd, n.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM) && depth < 4)
                removeTreeAt(fd, n, depth + 1);
    ::close(fd);
    ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

// The folder of a rebuild below the temp folder: "." + the table's name + "." + six characters.
bool isRebuildFolder(const std::string& name) {
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    return platform::fs::toLowerAscii(fs::path(name.substr(1, name.size() - 8)).extension().string()) ==
           ".db";
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

void setRebuildStepHook(std::function<void(RebuildFolders::Step)> hook) {
    std::lock_guard lock(hookMutex);
    stepHook = std::move(hook);
}

RebuildFolders::RebuildFolders(const fs::path& dir, std::string table)
    : dir_(dir), tempPath_(dir / "temp"), table_(std::move(table)) {
    dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) fail(dir, errno);
}

RebuildFolders::~RebuildFolders() {
    leave();
    closeFd(backupFd_);
    closeFd(dirFd_);
}

bool RebuildFolders::fail(const fs::path& where, int error, bool gone) {
    failure_ = {where, error, gone || error == ENOENT};
    return false;
}

fs::path RebuildFolders::tableFile(const std::string& name) const {
    return dir_ / name;
}

bool RebuildFolders::prepare() {
    if (dirFd_ < 0) return false;
    announce(Step::Temp);
    if (::mkdirat(dirFd_, "temp", 0777) == 0)
        madeTemp_ = true;
    else if (errno != EEXIST)
        return fail(tempPath_, errno);
    tempFd_ = openFolderAt(dirFd_, "temp");
    if (tempFd_ < 0) return fail(tempPath_, errno, true);

    announce(Step::Own);
    // A rebuild's folder is locked by the rebuild as long as it works in it: a folder of that form that
    // nobody holds was left by a rebuild that was killed, and goes now.
    if (const auto names = namesAt(tempFd_))
        for (const auto& n : *names) {
            if (!isRebuildFolder(n)) continue;
            const int fd = openFolderAt(tempFd_, n);
            if (fd < 0) continue; // a link or a file of that form is not ours
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removeTreeAt(tempFd_, n);
            ::close(fd);
        }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + table_ + "." + randomSuffix();
        if (::mkdirat(tempFd_, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return fail(tempPath_ / name, errno);
        }
        ownFd_ = openFolderAt(tempFd_, name);
        if (ownFd_ < 0 || ::flock(ownFd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            closeFd(ownFd_);
            ::unlinkat(tempFd_, name.c_str(), AT_REMOVEDIR);
            return fail(tempPath_ / name, error, true);
        }
        ownName_ = name;
        return true;
    }
    return fail(tempPath_, EEXIST);
}

bool RebuildFolders::backupUsable() {
    if (dirFd_ < 0) return false;
    struct stat st {};
    if (::fstatat(dirFd_, "backup", &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || fail(dir_ / "backup", errno);
    if (S_ISDIR(st.st_mode)) return true;
    return fail(dir_ / "backup", S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
}

fs::path RebuildFolders::buildFolder() {
    if (ownFd_ < 0) return {};
    announce(Step::Build);
    return "/proc/self/fd/" + std::to_string(ownFd_);
}

fs::path RebuildFolders::shown(const fs::path& p) const {
    if (ownFd_ < 0) return p;
    const std::string build = "/proc/self/fd/" + std::to_string(ownFd_), text = p.string();
    if (text.compare(0, build.size(), build) != 0 ||
        (text.size() > build.size() && text[build.size()] != '/'))
        return p;
    return (tempPath_ / ownName_).string() + text.substr(build.size());
}

bool RebuildFolders::ownRemoved() const {
    struct stat st {};
    return ownFd_ >= 0 && ::fstat(ownFd_, &st) == 0 && st.st_nlink == 0;
}

std::optional<std::vector<NamedBytes>> RebuildFolders::oldFiles() {
    std::vector<NamedBytes> out;
    const auto db = findAt(dirFd_, table_);
    if (!db) return out;
    const std::string stem = fs::path(*db).stem().string();
    std::vector<std::string> names{*db};
    for (const char* ext : {".val", ".mb"})
        if (auto f = findAt(dirFd_, stem + ext)) names.push_back(*f);
    for (const auto& n : names) {
        NamedBytes f{n, {}};
        if (const int error = readAt(dirFd_, n, f.bytes)) {
            fail(tableFile(n), error);
            return std::nullopt;
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::optional<fs::path> RebuildFolders::keepBackup(const std::vector<NamedBytes>& files) {
    const fs::path backup = dir_ / "backup";
    if (ownFd_ < 0) return std::nullopt;
    announce(Step::BackupFolder);
    bool made = false;
    if (::mkdirat(dirFd_, "backup", 0777) == 0)
        made = true;
    else if (errno != EEXIST) {
        fail(backup, errno);
        return std::nullopt;
    }
    closeFd(backupFd_);
    backupFd_ = openFolderAt(dirFd_, "backup");
    if (backupFd_ < 0) {
        fail(backup, errno, true);
        return std::nullopt;
    }
    const auto giveUp = [&](const fs::path& where, int error) -> std::optional<fs::path> {
        fail(where, error);
        kept_.clear();
        if (made) ::unlinkat(dirFd_, "backup", AT_REMOVEDIR); // only while empty
        closeFd(backupFd_);
        return std::nullopt;
    };

    // The first number whose names no earlier backup took, or whose files hold these very bytes.
    std::vector<std::string> names;
    std::vector<bool> write;
    for (int n = 0;; ++n) {
        names.clear();
        write.assign(files.size(), true);
        bool usable = true;
        for (std::size_t i = 0; i < files.size() && usable; ++i) {
            const fs::path f(files[i].name);
            const std::string name =
                n == 0 ? f.filename().string()
                       : f.stem().string() + "-" + std::to_string(n) + f.extension().string();
            names.push_back(name);
            const auto there = findAt(backupFd_, name);
            if (!there) {
                if (errno != 0 && !namesAt(backupFd_)) return giveUp(backup, errno);
                continue;
            }
            std::string bytes;
            usable = *there == name && readAt(backupFd_, name, bytes) == 0 && bytes == files[i].bytes;
            write[i] = false;
        }
        if (usable) break;
    }

    // Each copy written and made durable in this rebuild's folder, then given its name in the backup folder.
    // A name that holds these bytes already is kept as it is.
    kept_.clear();
    std::string staged = "backup";
    if (::mkdirat(ownFd_, staged.c_str(), 0700) != 0) return giveUp(tempPath_ / ownName_ / staged, errno);
    const int stagedFd = openFolderAt(ownFd_, staged);
    if (stagedFd < 0) return giveUp(tempPath_ / ownName_ / staged, errno);
    struct CloseStaged {
        int fd;
        ~CloseStaged() { ::close(fd); }
    } closeStaged{stagedFd};
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        if (write[i]) {
            announce(Step::Staged);
            if (const int error = writeNewAt(stagedFd, names[i], files[i].bytes))
                return giveUp(tempPath_ / ownName_ / staged / names[i], error);
            announce(Step::Link);
            if (::linkat(stagedFd, names[i].c_str(), backupFd_, names[i].c_str(), 0) != 0)
                return giveUp(backup / names[i], errno);
        }
        if (::fstatat(backupFd_, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return giveUp(backup / names[i], errno);
        kept_.push_back({names[i], {st.st_dev, st.st_ino}});
    }
    announce(Step::SyncBackup);
    if (const int error = syncFd(backupFd_)) return giveUp(backup, error);
    return backup / names.front();
}

std::optional<std::vector<NamedBytes>> RebuildFolders::newFiles() {
    if (ownFd_ < 0) return std::nullopt;
    announce(Step::NewFiles);
    const fs::path own = tempPath_ / ownName_;
    const auto db = findAt(ownFd_, table_);
    if (!db) {
        fail(own / table_, errno ? errno : ENOENT, true);
        return std::nullopt;
    }
    std::vector<NamedBytes> out;
    std::vector<std::string> names{*db};
    const std::string stem = fs::path(*db).stem().string();
    for (const char* ext : {".val", ".mb"})
        if (auto f = findAt(ownFd_, stem + ext)) names.push_back(*f);
    for (const auto& n : names) {
        NamedBytes f{n, {}};
        if (const int error = readAt(ownFd_, n, f.bytes)) {
            fail(own / n, error, true);
            return std::nullopt;
        }
        out.push_back(std::move(f));
    }
    return out;
}

bool RebuildFolders::backupKept() {
    const fs::path backup = dir_ / "backup";
    if (!kept_.empty()) {
        struct stat named {
        }, opened{};
        if (::fstatat(dirFd_, "backup", &named, AT_SYMLINK_NOFOLLOW) != 0) return fail(backup, errno, true);
        if (::fstat(backupFd_, &opened) != 0 || !sameFile(named, opened)) return fail(backup, ENOENT, true);
        for (const auto& [name, id] : kept_) {
            struct stat st {};
            if (::fstatat(backupFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(backup / name, errno, true);
            if (st.st_dev != id.first || st.st_ino != id.second) return fail(backup / name, ENOENT, true);
        }
    }
    return true;
}

bool RebuildFolders::place(const std::vector<NamedBytes>& files) {
    if (dirFd_ < 0) return false;
    announce(Step::Place);
    // The backup must lie where it was kept: where it went (moved, removed, replaced), the old table is the
    // only copy of what its damage hides, and stays.
    if (!backupKept()) return false;
    const bool hasDb = std::any_of(files.begin(), files.end(), [&](const NamedBytes& f) {
        return platform::fs::iequals(f.name, table_);
    });
    if (!hasDb) return fail(tempPath_ / ownName_ / table_, ENOENT, true);

    // The old files' names as the project folder has them; a new file takes the name of the old one it
    // replaces.
    const auto names = namesAt(dirFd_);
    if (!names) return fail(dir_, errno);
    const std::string stem = fs::path(table_).stem().string();
    std::vector<std::string> olds;
    for (const char* ext : {".db", ".val", ".mb"})
        if (auto f = findAt(dirFd_, stem + ext)) olds.push_back(*f);
    std::vector<std::pair<std::string, const NamedBytes*>> placed;
    for (const auto& f : files) {
        std::string at = f.name;
        for (const auto& o : olds)
            if (platform::fs::iequals(o, f.name)) at = o;
        placed.emplace_back(at, &f);
    }
    std::vector<std::string> gone;
    for (const auto& o : olds)
        if (std::none_of(placed.begin(), placed.end(), [&](const auto& p) { return p.first == o; }))
            gone.push_back(o);
    for (const auto& p : placed)
        noteFileChange(dir_ / p.first);
    for (const auto& g : gone)
        noteFileChange(dir_ / g);

    for (const auto& [at, f] : placed) {
        // The scratch file has the form a table's open removes when a write was cut short.
        struct stat old {};
        const bool hadOld = ::fstatat(dirFd_, at.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        std::string scratch;
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            scratch = "." + at + "." + randomSuffix();
            error = writeNewAt(dirFd_, scratch, f->bytes);
        }
        if (error == 0 && hadOld)
            ::fchmodat(dirFd_, scratch.c_str(), old.st_mode & 07777, 0); // its rights kept
        if (error != 0) return fail(dir_ / at, error);
        if (::renameat(dirFd_, scratch.c_str(), dirFd_, at.c_str()) != 0) {
            error = errno;
            ::unlinkat(dirFd_, scratch.c_str(), 0);
            return fail(dir_ / at, error);
        }
    }
    for (const auto& g : gone)
        if (::unlinkat(dirFd_, g.c_str(), 0) != 0 && errno != ENOENT) return fail(dir_ / g, errno);
    if (const int error = syncFd(dirFd_)) return fail(dir_, error);
    return true;
}

void RebuildFolders::leave() {
    if (ownFd_ >= 0 || madeTemp_) announce(Step::Leave);
    if (ownFd_ >= 0) {
        // Only this rebuild's own files are in its folder; it goes from the temp folder it was made in,
        // wherever that is now.
        removeTreeAt(tempFd_, ownName_);
        closeFd(ownFd_);
    }
    if (madeTemp_ && tempFd_ >= 0) {
        // The temp folder goes when this rebuild made it and it is still that folder, and only when empty:
        // nothing else in it is ours to delete.
        struct stat named {
        }, opened{};
        if (::fstatat(dirFd_, "temp", &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(tempFd_, &opened) == 0 &&
            sameFile(named, opened))
            ::unlinkat(dirFd_, "temp", AT_REMOVEDIR);
    }
    madeTemp_ = false;
    closeFd(tempFd_);
}

} // namespace platform::table
