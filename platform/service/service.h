// What a daemon reports where nobody looks at a screen: its start-up errors go to a service sink, which
// writes them to standard error, or to syslog once the program runs as a service. The daemon side never
// reaches the GUI layer's message boxes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::service {

enum class Severity { Error, Warning, Information };

struct Report {
    Severity severity = Severity::Error;
    std::string source; // the program or driver that reports
    std::string text;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void report(const Report& r) = 0;
};

// Reports through the sink in use (standard error until a program installs another). Any thread.
void report(Severity severity, std::string_view source, std::string_view text);
inline void reportError(std::string_view source, std::string_view text) {
    report(Severity::Error, source, text);
}
// Installs a sink (null: standard error) and returns the previous one, so a test can put it back.
std::unique_ptr<Sink> setSink(std::unique_ptr<Sink> sink);

// One line "source: text" per report, written at once to a descriptor (standard error by default).
class StreamSink : public Sink {
public:
    explicit StreamSink(int fd = 2) : fd_(fd) {}
    void report(const Report& r) override;

private:
    int fd_;
};

// syslog under the program's name, with the priority of the severity.
class SyslogSink : public Sink {
public:
    explicit SyslogSink(std::string ident);
    ~SyslogSink() override;
    void report(const Report& r) override;

private:
    std::string ident_; // openlog keeps the pointer: the text lives as long as the sink
};

// For tests: keeps every report.
class RecordingSink : public Sink {
public:
    void report(const Report& r) override { reports.push_back(r); }
    std::vector<Report> reports; // written under the sink lock of report()
};

// Installs a RecordingSink for the lifetime of the object and puts the old sink back after.
class ScopedRecordingSink {
public:
    ScopedRecordingSink();
    ~ScopedRecordingSink();
    ScopedRecordingSink(const ScopedRecordingSink&) = delete;
    ScopedRecordingSink& operator=(const ScopedRecordingSink&) = delete;
    RecordingSink& operator*() { return *sink_; }
    RecordingSink* operator->() { return sink_; }

private:
    RecordingSink* sink_;
    std::unique_ptr<Sink> previous_;
};

} // namespace platform::service
