#include "platform/fs/lock.h"

#include "platform/fs/fs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace platform::fs {

namespace {

// Up to `most` bytes at the start of the plain file `file`, not through a link; empty when it is none.
// `st`: the file read.
std::string firstBytes(const std::filesystem::path& file, std::size_t most, struct stat& st) {
    st = {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string out(most, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            n = ::pread(fd, out.data(), most, 0);
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Up to `most` bytes of a file of /proc, which reports no size; empty when it cannot be read.
std::string firstProcBytes(const std::string& file, std::size_t most) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string out(most, '\0');
    ssize_t n;
    do {
        n = ::read(fd, out.data(), most);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// True while the process of the holder text "program pid" runs that program and holds the file `st`: a
// holder that could only read the file (a user who may not write the folder) leaves the text of the one
// before it, whose process may have ended since, or its number been given to another program or to another
// run of the same one. A process of another user counts as running where the system does not show its
// program; the kernel's list of locks shows every holder.
bool namesRunningHolder(const std::string& text, const struct stat& st) {
    const auto blank = text.rfind(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == text.size()) return false;
    long long pid = 0;
    for (std::size_t i = blank + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || pid > 99999999) return false;
        pid = pid * 10 + (text[i] - '0');
    }
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
    if (const auto holders = flockHolders(st.st_dev, st.st_ino);
        holders && std::find(holders->begin(), holders->end(), static_cast<long>(pid)) == holders->end())
        return false;
    // The program's name as the system keeps it: the first 15 characters.
    std::string comm = firstProcBytes("/proc/" + std::to_string(pid) + "/comm", 64);
    if (comm.empty()) return true;
    comm = comm.substr(0, comm.find('\n'));
    return comm == text.substr(0, std::min<std::size_t>(blank, 15));
}

} // namespace

FileLock::FileLock(const std::filesystem::path& file, bool create, Wait wait, unsigned createMode,
                   Open open) {
    const int how = LOCK_EX | (wait == Wait::No ? LOCK_NB : 0);
    const bool everyone = open == Open::Everyone;
    // Another user's link or FIFO in a shared folder is neither followed nor waited on.
    const int flags = O_CLOEXEC | (everyone ? O_NOFOLLOW | O_NONBLOCK : 0);
    // A holder that replaces the file lets the waiter lock an inode nobody reads any more: start again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd_ = ::open(file.c_str(), O_RDWR | flags | (create ? O_CREAT : 0), static_cast<mode_t>(createMode));
        if (fd_ < 0 && everyone && (errno == EACCES || errno == EROFS || errno == EPERM))
            fd_ = ::open(file.c_str(), O_RDONLY | flags);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        if (everyone) {
            struct stat st {};
            if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
                ::close(fd_);
                fd_ = -1;
                error_ = EINVAL;
                return;
            }
            // Made by this user under a narrow umask: others could not see who holds it.
            if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != createMode)
                (void)::fchmod(fd_, static_cast<mode_t>(createMode));
        }
        int rc;
        do {
            rc = ::flock(fd_, how);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            error_ = errno;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        struct stat locked {
        }, named{};
        if (::fstat(fd_, &locked) == 0 && (everyone ? ::lstat : ::stat)(file.c_str(), &named) == 0 &&
            locked.st_ino == named.st_ino && locked.st_dev == named.st_dev) {
            error_ = 0;
            return;
        }
        ::close(fd_);
        fd_ = -1;
    }
    error_ = EBUSY;
}

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

bool FileLock::namedBy(const std::filesystem::path& file) const {
    struct stat locked {
    }, named{};
    return fd_ >= 0 && ::fstat(fd_, &locked) == 0 && ::lstat(file.c_str(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FileLock::setContent(std::string_view text) {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

NamedMutex::NamedMutex(std::string_view name) : NamedMutex(name, runtimeDir()) {}

NamedMutex::NamedMutex(std::string_view name, std::filesystem::path folder, FileLock::Open open)
    : open_(open) {
    // The name is a file name in the folder, never a path that leads elsewhere.
    if (folder.empty() || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return;
    file_ = std::move(folder) / std::string(name);
}

NamedMutex::State NamedMutex::tryAcquire() {
    if (lock_.held()) return State::Owned;
    if (file_.empty()) return State::Unavailable;
    if (open_ == FileLock::Open::Own) {
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        // Owner-only: nobody else needs to open another user's mutex.
        lock_ = FileLock(file_, true, FileLock::Wait::No, 0600);
    } else {
        lock_ = FileLock(file_, true, FileLock::Wait::No, 0644, FileLock::Open::Everyone);
    }
    if (lock_.held()) return State::Owned;
    return lock_.error() == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
}

NamedHold::NamedHold(std::string_view name, std::filesystem::path folder, FileLock::Open open)
    : mutex_(name, std::move(folder), open) {}

NamedHold::State NamedHold::tryAcquire() {
    holder_.clear();
    const State state = mutex_.tryAcquire();
    if (state == State::Owned) {
        owner_ = ::getpid();
        // A holder that cannot name itself still holds: the one that finds it held says "another program".
        (void)mutex_.lock_.setContent(std::string(program_invocation_short_name) + " " +
                                      std::to_string(::getpid()) + "\n");
    } else if (state == State::HeldElsewhere) {
        // The first line, as far as it is a name and a number (a holder that has not written it yet
        // leaves it empty).
        struct stat st {};
        std::string text = firstBytes(mutex_.file(), 300, st);
        text = text.substr(0, text.find('\n'));
        const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
        });
        holder_ = plain && namesRunningHolder(text, st) ? text : std::string();
    }
    return state;
}

void NamedHold::release() {
    if (!mutex_.owned()) return;
    // Removed while held: a program that opened it meanwhile finds the name gone and makes a new file
    // (FileLock looks), so two never hold two files.
    // A file renamed over this one since is another program's (or a hand's), and stays.
    std::error_code ec;
    if (owner_ == ::getpid() && mutex_.lock_.namedBy(mutex_.file()))
        std::filesystem::remove(mutex_.file(), ec);
    mutex_.release();
}

std::optional<std::vector<long>> flockHolders(dev_t dev, ino_t ino, bool writeOnly) {
    char want[48];
    std::snprintf(want, sizeof want, " %02x:%02x:%llu ", major(dev), minor(dev),
                  static_cast<unsigned long long>(ino));
    const auto locks = readFile("/proc/locks");
    if (!locks) return std::nullopt;
    std::vector<long> out;
    std::size_t at = 0;
    while (at < locks->size()) {
        std::size_t end = locks->find('\n', at);
        if (end == std::string::npos) end = locks->size();
        const std::string line = locks->substr(at, end - at) + " ";
        at = end + 1;
        const std::size_t place = line.find(want);
        if (line.find("FLOCK") == std::string::npos || place == std::string::npos ||
            line.find("->") != std::string::npos || (writeOnly && line.find(" WRITE ") == std::string::npos))
            continue;
        // The process's number stands just before the file's.
        std::size_t from = line.rfind(' ', place - 1);
        from = from == std::string::npos ? 0 : from + 1;
        out.push_back(std::strtol(line.c_str() + from, nullptr, 10));
    }
    return out;
}

int lockFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void unlockFolder(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace platform::fs
