// termios2 (asm/termbits.h) instead of <termios.h>: the two declare the same structures, and only termios2
// sets a rate that has no B-constant (14400, 56000, 128000, 256000).
#include "platform/serial/serial.h"

#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::serial {

Port::~Port() {
    close();
}

int Port::open(const std::string& device) {
    close();
    // O_NONBLOCK keeps the open from waiting for a carrier and lets later reads and writes return
    // at once; O_NOCTTY keeps the line from becoming the program's controlling terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // Not shared: the terminal's exclusive mode (which root passes) and a lock every user of this layer
    // takes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY)) {
        // The error is copied before ::close can change errno. A lock held elsewhere gives
        // EWOULDBLOCK, which callers see as EBUSY.
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return e;
    }
    fd_ = fd;
    return 0;
}

void Port::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

int Port::apply(const LineSettings& s) {
    if (fd_ < 0) return EBADF;
    struct termios2 t {};
    if (::ioctl(fd_, TCGETS2, &t) != 0) return errno;
    t.c_iflag = s.parityCheck && s.parity != Parity::None ? INPCK : IGNPAR;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // BOTHER takes the rate from the speed fields set below instead of a B-constant; CLOCAL makes
    // the line ignore carrier loss.
    t.c_cflag = CREAD | CLOCAL | BOTHER;
    const int bits = s.byteSize <= 5 ? 5 : s.byteSize >= 8 ? 8 : s.byteSize;
    t.c_cflag |= bits == 5 ? CS5 : bits == 6 ? CS6 : bits == 7 ? CS7 : CS8;
    switch (s.parity) {
    case Parity::None:
        break;
    case Parity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        t.c_cflag |= PARENB;
        break;
    // CMSPAR makes the parity bit constant: with PARODD it is 1 (mark), without it 0 (space).
    case Parity::Mark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case Parity::Space:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (s.stopBits != StopBits::One) t.c_cflag |= CSTOPB;
    if (s.flow == Flow::Hardware) t.c_cflag |= CRTSCTS;
    if (s.flow == Flow::XonXoff) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
        t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_ispeed = t.c_ospeed = s.baudRate;
    t.c_cflag |= (BOTHER << IBSHIFT);
    // TCSETS2 takes effect at once without draining the output, so bytes still queued may leave
    // with the new settings.
    if (::ioctl(fd_, TCSETS2, &t) != 0) return errno;
    return 0;
}

// The result 0 covers a closed port, an empty buffer, nothing waiting and a read error alike; only
// an interrupted call is repeated.
std::size_t Port::read(std::span<std::uint8_t> out) {
    if (fd_ < 0 || out.empty()) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, out.data(), out.size());
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

std::size_t Port::write(std::span<const std::uint8_t> data, int timeoutMs) {
    if (fd_ < 0) return 0;
    std::size_t done = 0;
    // Each wait for room gets the full timeoutMs, so the whole call may last longer while bytes
    // keep moving. A time-out or an error ends the loop, and the caller sees a count below
    // data.size().
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) break;
    }
    return done;
}

std::size_t Port::inputCount() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<std::size_t>(n);
}

bool Port::waitReadable(int timeoutMs, const platform::net::Waker* waker) const {
    if (fd_ < 0) return false;
    // poll skips an entry with a negative descriptor, so a wait without a waker needs no case of
    // its own.
    pollfd p[2] = {{fd_, POLLIN, 0}, {waker ? waker->fd() : -1, POLLIN, 0}};
    for (;;) {
        const int r = ::poll(p, 2, timeoutMs < 0 ? -1 : timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // The waker wins even when bytes wait as well. It is not reset here.
        if (p[1].revents) return false;
        return (p[0].revents & POLLIN) != 0;
    }
}

// 0 means no line is raised, but also a closed port or a device that cannot report modem lines.
std::uint32_t Port::modemStatus() const {
    int bits = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
    std::uint32_t s = 0;
    if (bits & TIOCM_CTS) s |= ModemCts;
    if (bits & TIOCM_DSR) s |= ModemDsr;
    if (bits & TIOCM_RNG) s |= ModemRing;
    if (bits & TIOCM_CD) s |= ModemRlsd;
    return s;
}

// The descriptor stays open; only close() gives up the device and its lock.
void Port::hangUp() {
    if (fd_ < 0) return;
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &bits);
    ::ioctl(fd_, TCFLSH, TCIOFLUSH);
}

} // namespace platform::serial
