#include "platform/fs/mapped.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::fs {

MappedFile::~MappedFile() {
    close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)), error_(other.error_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        error_ = other.error_;
    }
    return *this;
}

bool MappedFile::open(const std::filesystem::path& file, std::size_t size, Mode mode) {
    close();
    const bool write = mode != Mode::ReadOnly;
    const int flags = mode == Mode::Create      ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC
                      : mode == Mode::ReadWrite ? O_RDWR | O_CREAT | O_CLOEXEC
                                                : O_RDONLY | O_CLOEXEC;
    const int fd = ::open(file.c_str(), flags, 0644);
    auto fail = [&] {
        error_ = errno;
        if (fd >= 0) ::close(fd);
        return false;
    };
    if (fd < 0) return fail();
    if (write) {
        if (size == 0) {
            errno = EINVAL;
            return fail();
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail();
        // An existing file keeps its bytes; only a shorter one is extended.
        if (static_cast<std::size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
            return fail();
        // Every block of the mapping is allocated now: a write into a hole of a sparse file on a full
        // file system would kill the process with SIGBUS instead of failing here.
        if (const int e = ::posix_fallocate(fd, 0, static_cast<off_t>(size)); e != 0) {
            errno = e;
            return fail();
        }
    } else {
        // Mapping past the end of a file faults on access instead of failing here: check the size first.
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail();
        const auto length = static_cast<std::size_t>(st.st_size);
        if (size == 0) size = length;
        if (size == 0 || size > length) {
            errno = size == 0 ? EINVAL : ERANGE;
            return fail();
        }
    }
    void* m = ::mmap(nullptr, size, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) return fail();
    fd_ = fd;
    data_ = static_cast<std::uint8_t*>(m);
    size_ = size;
    error_ = 0;
    return true;
}

void MappedFile::close() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool MappedFile::flush() {
    if (!data_) return false;
    return ::msync(data_, size_, MS_SYNC) == 0;
}

} // namespace platform::fs
