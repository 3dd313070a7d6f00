#include "platform/service/service.h"

#include <cerrno>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace platform::service {

namespace {
std::mutex& sinkMutex() { // guards current() and every call into the sink
    static std::mutex m;
    return m;
}

std::unique_ptr<Sink>& current() {
    static std::unique_ptr<Sink> sink = std::make_unique<StreamSink>();
    return sink;
}

int priorityOf(Severity s) {
    switch (s) {
    case Severity::Error:
        return LOG_ERR;
    case Severity::Warning:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}
} // namespace

void report(Severity severity, std::string_view source, std::string_view text) {
    std::lock_guard lock(sinkMutex());
    current()->report({severity, std::string(source), std::string(text)});
}

std::unique_ptr<Sink> setSink(std::unique_ptr<Sink> sink) {
    std::lock_guard lock(sinkMutex());
    auto old = std::move(current());
    current() = sink ? std::move(sink) : std::make_unique<StreamSink>();
    return old;
}

void StreamSink::report(const Report& r) {
    std::string line = r.source + ": " + r.text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // nowhere left to report to
        done += static_cast<std::size_t>(n);
    }
}

SyslogSink::SyslogSink(std::string ident) : ident_(std::move(ident)) {
    ::openlog(ident_.c_str(), LOG_PID, LOG_DAEMON);
}

SyslogSink::~SyslogSink() {
    ::closelog();
}

void SyslogSink::report(const Report& r) {
    ::syslog(priorityOf(r.severity), "%s: %s", r.source.c_str(), r.text.c_str());
}

ScopedRecordingSink::ScopedRecordingSink() {
    auto sink = std::make_unique<RecordingSink>();
    sink_ = sink.get();
    previous_ = setSink(std::move(sink));
}

ScopedRecordingSink::~ScopedRecordingSink() {
    setSink(std::move(previous_));
}

} // namespace platform::service
