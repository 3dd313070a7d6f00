// The framework's log: its lines go to the logger library DZDEBUG.DLL, loaded by name from the program
// folder on the first line. Without that library the lines go to standard error. Tests put a sink of
// their own in its place.
#pragma once

#include "platform/dynlib/dynlib.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace dataserver::framework {

class FrameworkLog {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit FrameworkLog(std::filesystem::path folder);

    // Any thread.
    void Line(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Replaces where lines go (nullptr: back to the logger library).
    void SetSink(Sink sink);
    bool LibraryLoaded() const;

private:
    using LineFn = void (*)(const char* source, const char* text);
    std::filesystem::path folder_;
    mutable std::mutex mutex_; // guards everything below
    Sink sink_;
    bool tried_ = false;
    platform::dynlib::Library library_;
    LineFn lineFn_ = nullptr;
};

} // namespace dataserver::framework
