#include "platform/fs/lock.h"

#include "platform/fs/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::fs {

FileLock::FileLock(const std::filesystem::path& file, bool create, Wait wait, unsigned createMode) {
    const int how = LOCK_EX | (wait == Wait::No ? LOCK_NB : 0);
    // A holder that replaces the file lets the waiter lock an inode nobody reads any more: start again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0),
                     static_cast<mode_t>(createMode));
        if (fd_ < 0) {
            error_ = errno;
            return;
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
        if (::fstat(fd_, &locked) == 0 && ::stat(file.c_str(), &named) == 0 &&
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

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

NamedMutex::NamedMutex(std::string_view name) : NamedMutex(name, runtimeDir()) {}

NamedMutex::NamedMutex(std::string_view name, std::filesystem::path folder) {
    // The name is a file name in the folder, never a path that leads elsewhere.
    if (folder.empty() || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return;
    file_ = std::move(folder) / std::string(name);
}

NamedMutex::State NamedMutex::tryAcquire() {
    if (lock_.held()) return State::Owned;
    if (file_.empty()) return State::Unavailable;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // Owner-only: nobody else needs to open another user's mutex.
    lock_ = FileLock(file_, true, FileLock::Wait::No, 0600);
    if (lock_.held()) return State::Owned;
    return lock_.error() == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
}

} // namespace platform::fs
