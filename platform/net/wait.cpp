#include "platform/net/wait.h"

#include "platform/net/wsaerror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

static_assert(platform::net::kReadable == POLLIN && platform::net::kWritable == POLLOUT);

namespace platform::net {

Waker::Waker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    if (fd_ >= 0) ::close(fd_);
}

void Waker::wake() {
    if (fd_ < 0) return;
    std::uint64_t one = 1;
    // A full counter (never reached) still leaves the fd readable, which is all a wake-up needs.
    [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

bool Waker::consume() {
    if (fd_ < 0) return false;
    std::uint64_t count = 0;
    return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count != 0;
}

Deadline::Deadline(const clock::Clock& clock, int ms) {
    if (ms < 0) return;
    clock_ = &clock;
    start_ = clock.tickCount();
    ms_ = static_cast<std::uint32_t>(ms);
}

int Deadline::remainingMs() const {
    if (!clock_) return -1;
    std::uint32_t gone = clock::elapsed(start_, clock_->tickCount());
    return gone >= ms_ ? 0 : static_cast<int>(ms_ - gone);
}

namespace {
// While a wait runs on a clock that is moved by hand, each move wakes it so that it looks at the time
// again; the real clock needs no watch, and then no descriptor is made.
class ClockWatch {
public:
    explicit ClockWatch(const Deadline& d) {
        if (!d.bounded()) return;
        clock_ = d.clock();
        id_ = clock_->watch([this] {
            if (Waker* w = waker_.load()) w->wake();
        });
        if (!id_) return;
        // A move before the waker is in place is seen by the wait's first look at the time.
        moved_.emplace();
        waker_.store(&*moved_);
    }
    ~ClockWatch() {
        if (id_) clock_->unwatch(id_);
    }
    ClockWatch(const ClockWatch&) = delete;
    ClockWatch& operator=(const ClockWatch&) = delete;
    int fd() const { return moved_ ? moved_->fd() : -1; }
    void consume() {
        if (moved_) moved_->consume();
    }

private:
    const clock::Clock* clock_ = nullptr;
    int id_ = 0;
    std::optional<Waker> moved_;
    std::atomic<Waker*> waker_{nullptr};
};
} // namespace

int waitFor(int fd, short events, const Deadline& deadline, Waker* waker) {
    WaitItem item{fd, events};
    return waitForAny({&item, 1}, deadline, waker);
}

int waitForAny(std::span<WaitItem> items, const Deadline& deadline, Waker* waker) {
    ClockWatch watch(deadline);
    // The waker first and the clock's watch last; the items in between.
    std::vector<pollfd> p(items.size() + 2);
    for (;;) {
        // A deadline that has passed still looks once at what is ready.
        int left = deadline.remainingMs();
        p.front() = {waker ? waker->fd() : -1, POLLIN, 0};
        for (std::size_t i = 0; i < items.size(); ++i)
            p[i + 1] = {items[i].fd, items[i].events, 0};
        p.back() = {watch.fd(), POLLIN, 0};
        int n = ::poll(p.data(), p.size(), left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return wsaErrorFromErrno(errno);
        }
        if (p.front().revents && waker->consume()) return Woken; // else another thread took it
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].ready = p[i + 1].revents != 0;
            any = any || items[i].ready;
        }
        if (any) return 0;
        if (p.back().revents) watch.consume();
        // A poll that slept out the time left ends the wait without one more look.
        if (left == 0 || (n == 0 && deadline.remainingMs() == 0)) return WSAETIMEDOUT;
        // Time ran out, or the clock moved: the deadline decides.
    }
}

} // namespace platform::net
