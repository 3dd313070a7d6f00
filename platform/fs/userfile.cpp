/*
 * Turns a name into an open descriptor or a reason for refusing it. openUserFile asks judgeName
 * what lies at the name, opens it, then puts the descriptor's own mode through the same
 * kindRefusal, so both looks follow one rule. System errors go through errorRefusal instead. The
 * result travels in a UserFile that owns the descriptor, and its read methods use pread, so they
 * neither depend on the file position nor move it.
 */
#include "platform/fs/userfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::fs {

namespace {

Refusal kindRefusal(mode_t mode, Want want) {
    if (S_ISREG(mode)) return want == Want::File ? Refusal::None : Refusal::File;
    if (S_ISDIR(mode)) return want == Want::Folder ? Refusal::None : Refusal::Folder;
    if (S_ISLNK(mode)) return Refusal::Link;
    if (S_ISFIFO(mode)) return Refusal::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Refusal::Device;
    if (S_ISSOCK(mode)) return Refusal::Socket;
    return Refusal::Other;
}

// ENOTDIR counts as missing because a path such as "a/b" with a plain file at "a" has nothing at
// its end.
Refusal errorRefusal(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Refusal::Missing;
    case ELOOP:
        return Refusal::LinkLoop;
    case EACCES:
    case EPERM:
        return Refusal::Denied;
    default:
        return Refusal::Failed;
    }
}

// The kind at the name, judged without opening it: None where it can be opened as wanted.
std::pair<Refusal, int> judgeName(int at, const char* path, Want want, Links links) {
    struct stat st {};
    if (::fstatat(at, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return {errorRefusal(errno), errno};
    if (S_ISLNK(st.st_mode)) {
        if (links == Links::Refuse) return {Refusal::Link, 0};
        // The second look follows the link and overwrites `st`, so the kind judged below is the
        // target's.
        if (::fstatat(at, path, &st, 0) != 0) {
            const int why = errno;
            // The link itself was seen just above, so ENOENT here means its target is gone. A
            // circle gives ELOOP and becomes LinkLoop.
            return {why == ENOENT ? Refusal::DanglingLink : errorRefusal(why), why};
        }
    }
    return {kindRefusal(st.st_mode, want), 0};
}

} // namespace

UserFile::~UserFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source keeps its refusal but loses its descriptor, so a moved-from object can still say
// None; test the object itself, not refusal().
UserFile::UserFile(UserFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), names_(std::exchange(other.names_, 0)), refusal_(other.refusal_),
      error_(other.error_) {}

UserFile& UserFile::operator=(UserFile&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        names_ = std::exchange(other.names_, 0);
        refusal_ = other.refusal_;
        error_ = other.error_;
    }
    return *this;
}

int UserFile::release() {
    return std::exchange(fd_, -1);
}

std::optional<std::string> UserFile::readAll() const {
    if (fd_ < 0) return std::nullopt;
    std::string out;
    char buffer[65536];
    for (;;) {
        // The offset is the count read so far, so short reads join up and a second call starts at
        // the beginning again.
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(out.size()));
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

std::size_t UserFile::readStart(void* into, std::size_t size) const {
    std::size_t got = 0;
    while (fd_ >= 0 && got < size) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(into) + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

UserFile openUserFile(int at, const std::filesystem::path& path, Want want, Links links) {
    UserFile file;
    // Each refusal leaves through here while `fd_` is still -1; a descriptor already opened must
    // be closed before the call, as the object does not own it yet.
    const auto refuse = [&file](Refusal why, int error) {
        file.refusal_ = why;
        file.error_ = error;
        return std::move(file);
    };
    if (path.empty()) return refuse(Refusal::Missing, ENOENT);
    // Judged at the name first, so that a FIFO, a device or a socket is never opened at all.
    if (auto [why, error] = judgeName(at, path.c_str(), want, links); why != Refusal::None)
        return refuse(why, error);
    // Opened without blocking, so that what took the name's place meanwhile holds nothing up, and judged
    // again by what the descriptor is.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    if (want == Want::Folder) flags |= O_DIRECTORY;
    const int fd = ::openat(at, path.c_str(), flags);
    if (fd < 0) {
        const int why = errno;
        // O_NOFOLLOW reports a link at the name as ELOOP, which errorRefusal would call a loop.
        if (why == ELOOP && links == Links::Refuse) return refuse(Refusal::Link, 0);
        // For example, a plain file that took a wanted folder's place fails with ENOTDIR, which
        // alone would read as Missing; the second look says File.
        if (why == ENOTDIR || why == ELOOP || why == ENOENT) {
            // The name changed since it was judged: say what lies there now.
            if (auto [now, error] = judgeName(at, path.c_str(), want, links); now != Refusal::None)
                return refuse(now, error);
        }
        return refuse(errorRefusal(why), why);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may change errno.
        const int why = errno;
        ::close(fd);
        return refuse(Refusal::Failed, why);
    }
    if (const Refusal why = kindRefusal(st.st_mode, want); why != Refusal::None) {
        ::close(fd);
        return refuse(why, 0);
    }
    // O_NONBLOCK was needed for the open only; a folder's descriptor keeps it.
    if (want == Want::File) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Ownership passes to the object here, after the last check that can refuse.
    file.fd_ = fd;
    file.names_ = static_cast<unsigned long>(st.st_nlink);
    file.refusal_ = Refusal::None;
    return file;
}

UserFile openUserFile(const std::filesystem::path& path, Want want, Links links) {
    return openUserFile(AT_FDCWD, path, want, links);
}

const char* refusalName(Refusal refusal) {
    switch (refusal) {
    case Refusal::None:
        return "none";
    case Refusal::Missing:
        return "missing";
    case Refusal::DanglingLink:
        return "dangling link";
    case Refusal::LinkLoop:
        return "link loop";
    case Refusal::Link:
        return "link";
    case Refusal::Folder:
        return "folder";
    case Refusal::File:
        return "file";
    case Refusal::Fifo:
        return "fifo";
    case Refusal::Device:
        return "device";
    case Refusal::Socket:
        return "socket";
    case Refusal::Other:
        return "other";
    case Refusal::Denied:
        return "denied";
    case Refusal::Failed:
        return "failed";
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new kind has no name here.
    return "?";
}

} // namespace platform::fs
