/*
 * Formats log text and hands each line, under one mutex, to the sink if one is set, else to the
 * logger library's function, else to standard error.
 */
#include "dataserver/framework/FrameworkLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dataserver::framework {

FrameworkLog::FrameworkLog(std::filesystem::path folder) : folder_(std::move(folder)) {}

void FrameworkLog::Line(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_(text);
        return;
    }
    // The load is tried once even when it fails, so a missing library does not cost a new attempt
    // on each line.
    if (!tried_) {
        tried_ = true;
        library_ = platform::dynlib::Library::load(folder_, "DZDEBUG.DLL");
        lineFn_ = library_.bind<LineFn>("DZDebugLine");
    }
    std::string line(text);
    if (lineFn_)
        lineFn_("framework", line.c_str());
    else
        std::fprintf(stderr, "framework: %s\n", line.c_str());
}

void FrameworkLog::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its va_list, so it gets a copy and args stays fresh for the real
    // pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> buffer(n > 0 ? n + 1 : 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    Line(buffer.data());
}

void FrameworkLog::SetSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

bool FrameworkLog::LibraryLoaded() const {
    std::lock_guard lock(mutex_);
    return lineFn_ != nullptr;
}

} // namespace dataserver::framework
