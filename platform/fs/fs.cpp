/*
 * Finds files without regard to ASCII case, reads and replaces whole files, and provides the
 * runtime and temporary folders. Path lookups go from resolvePath through resolve to
 * findCaseInsensitive, one folder level at a time. Writes go through atomicReplace, which fills a
 * temporary file beside the target and renames it into place. Failures come back as false, an
 * empty value or a problem text; only TempDir's constructor throws on purpose.
 */
#include "platform/fs/fs.h"
#include "platform/fs/names.h"
#include "platform/fs/runtime.h"
#include "platform/fs/userfile.h"
#include "platform/fs/writeblock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::fs {

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toUpperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<stdfs::path> findCaseInsensitive(const stdfs::path& dir, std::string_view name) {
    // The name as it is spelt needs no reading of the folder.
    std::error_code ec;
    auto exact = dir / stdfs::path(std::string(name));
    if (stdfs::exists(exact, ec)) return exact;
    // Several spellings: the first in name order, so that the choice is stable.
    const auto names = folderNames(dir);
    for (const std::string& fn : *names)
        if (iequals(fn, name)) return dir / fn;
    return std::nullopt;
}

// Falls back to the name as given, so the result may be a file yet to be made and does not prove
// that one exists.
stdfs::path resolve(const stdfs::path& dir, std::string_view name) {
    if (auto p = findCaseInsensitive(dir, name)) return *p;
    return dir / stdfs::path(std::string(name));
}

// Matches each part in the folder found so far: "DATA/Set.TXT" under /srv goes to /srv/data and
// then /srv/data/set.txt if those exist. A leading "/" is skipped, so an absolute path is also
// taken below base.
stdfs::path resolvePath(const stdfs::path& base, const stdfs::path& relative) {
    stdfs::path cur = base;
    for (const auto& part : relative) {
        auto s = part.string();
        if (s.empty() || s == "/" || s == ".") continue;
        cur = resolve(cur, s);
    }
    return cur;
}

bool exists(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::exists(p, ec);
}

std::optional<std::string> readFile(const stdfs::path& p) {
    // Through the kind check: a FIFO or a device at the name is never waited on nor read.
    return openUserFile(p, Want::File).readAll();
}

namespace {
// write may take only part of the content or be interrupted by a signal, so it goes on from where
// it stopped. On failure errno is left for the caller.
bool writeAllFd(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A rename lasts through a crash only once the folder itself is synced. Failure is ignored,
// because the new file is already in place.
void syncDir(const stdfs::path& dir) {
    int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}
} // namespace

bool atomicReplace(const stdfs::path& p, std::string_view content) {
    auto dir = p.parent_path();
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // For a/b.txt the pattern is a/.b.txt.XXXXXX.
    std::string tmpl = (dir.empty() ? stdfs::path(".") : dir) / ("." + p.filename().string() + ".XXXXXX");
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkstemp needs a terminated, writable buffer, as it puts the chosen name over the X's.
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return false;
    std::string tmp(buf.data());
    // Keep the permissions of the file we replace; a new file gets the usual 0666 & ~umask.
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    else {
        // The umask can be read only by setting it, so it is put back at once. mkstemp creates the
        // file as 0600; with a umask of 022 it becomes 0644 here.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // Synced before the rename, so that after a crash the target's name does not lead to content
    // that never reached the disk.
    bool ok = writeAllFd(fd, content) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    // close stands first in the condition so that it runs even after a failed write. Its own
    // failure counts too, since it can report a late write error.
    ok = (::close(fd) == 0 || (error = errno, false)) && ok;
    if (ok && ::rename(tmp.c_str(), p.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = error; // why the write failed, for the caller's message
        return false;
    }
    syncDir(dir);
    return true;
}

// A folder that cannot be queried counts as not blocked, which leaves the error to the write
// itself. Read-only is tested before space, so it is the answer when both apply.
WriteBlock writeBlockOf(const stdfs::path& dir, std::uint64_t reserve) {
    struct statvfs v {};
    if (::statvfs(dir.c_str(), &v) != 0) return WriteBlock::None;
    if ((v.f_flag & ST_RDONLY) != 0) return WriteBlock::ReadOnly;
    if (::access(dir.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        return WriteBlock::ReadOnly;
    // Free blocks are counted in f_frsize units. With 100 blocks of 4096 bytes, a reserve of
    // 409600 still passes and 409601 gives NoSpace.
    const std::uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    if (std::uint64_t{v.f_bavail} * unit < reserve) return WriteBlock::NoSpace;
    return WriteBlock::None;
}

// Holds the whole content in memory. The copy keeps the permissions of a file already at the
// target, not those of the source.
bool copyFile(const stdfs::path& from, const stdfs::path& to) {
    auto content = readFile(from);
    return content && atomicReplace(to, *content);
}

// A file that is already missing counts as deleted, because remove reports no error for it.
bool deleteFile(const stdfs::path& p) {
    std::error_code ec;
    stdfs::remove(p, ec);
    return !ec;
}

// Outer separators are dropped so that the result stays relative when joined to a folder:
// "\Data\Set\" becomes "Data/Set", and "\" alone becomes an empty path.
stdfs::path fromWindowsRelative(std::string_view text) {
    std::string s(text);
    for (auto& c : s)
        if (c == '\\') c = '/';
    while (!s.empty() && s.front() == '/')
        s.erase(s.begin());
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return stdfs::path(s);
}

stdfs::path executableDir() {
    std::error_code ec;
    auto exe = stdfs::read_symlink("/proc/self/exe", ec);
    if (ec) return stdfs::current_path(ec);
    return exe.parent_path();
}

stdfs::path privateFolder(const stdfs::path& folder, std::string& problem) {
    auto refuse = [&](const std::string& why) {
        problem = "runtime folder " + folder.string() + " " + why;
        return stdfs::path();
    };
    // An existing folder is accepted at this point because the checks below decide whether it may
    // be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(std::string("cannot be created: ") + std::strerror(errno));
    // Checked through the opened folder itself, so that a link swapped in meanwhile is not followed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return refuse(e == ELOOP || e == ENOTDIR ? "is no folder (a link or a file)"
                                                 : std::string("cannot be opened: ") + std::strerror(e));
    }
    // The owner is checked before the mode, so another user's folder is refused without trying to
    // change it. A folder of one's own with mode 0755 is tightened to 0700 and accepted.
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::string("cannot be read: ") + std::strerror(errno);
    else if (st.st_uid != ::geteuid())
        why = "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        why = std::string("cannot be made owner-only: ") + std::strerror(errno);
    ::close(fd);
    if (!why.empty()) return refuse(why);
    problem.clear();
    return folder;
}

namespace {

// The folder and, when it cannot be used, why.
stdfs::path checkedRuntimeDir(std::string& problem) {
    problem.clear();
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x && exists(x)) return x;
    // In /tmp anybody may create the folder first: the user's own sockets and locks go there only
    // when it is this user's own and closed to everybody else.
    return privateFolder("/tmp/suite-" + std::to_string(::getuid()), problem);
}

} // namespace

// Gives an empty path when the fallback folder is refused; runtimeDirProblem then tells why.
stdfs::path runtimeDir() {
    std::string problem;
    return checkedRuntimeDir(problem);
}

// Runs the whole check again rather than recalling an earlier result, so this call too may create
// the folder.
std::string runtimeDirProblem() {
    std::string problem;
    checkedRuntimeDir(problem);
    return problem;
}

TempDir::TempDir(std::string_view prefix) {
    std::string tmpl = (stdfs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp makes the folder for its owner only and writes the final name into buf.
    if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of the destructor; what cannot be removed
    // stays behind silently.
    std::error_code ec;
    stdfs::remove_all(path_, ec);
}

} // namespace platform::fs
