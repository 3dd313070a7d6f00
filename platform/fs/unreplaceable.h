// For tests of failed writes: a file that stays readable but cannot be replaced, even by root (the
// immutable attribute), until the end of the scope. `set` is false where the file system or the rights
// refuse the attribute; such a test skips.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::fs {

class Unreplaceable {
public:
    explicit Unreplaceable(const std::filesystem::path& file) : file_(file) { set = flag(true); }
    ~Unreplaceable() {
        if (set) flag(false);
    }
    Unreplaceable(const Unreplaceable&) = delete;
    Unreplaceable& operator=(const Unreplaceable&) = delete;
    bool set = false;

private:
    bool flag(bool on) {
        int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    std::filesystem::path file_;
};

} // namespace platform::fs
