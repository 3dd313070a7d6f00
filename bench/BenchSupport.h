// What the benchmarks share: the median of a series of timings, the milliseconds since a start, a new
// table of the given fields opened in a folder, and a run in a process of its own.
#pragma once

#include "platform/table/table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using BenchClock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double MsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

inline void CreateTable(platform::table::Table& t, const std::filesystem::path& dir, const char* name,
                        const std::vector<platform::table::FieldDef>& fields) {
    t.setDatabaseName(dir);
    t.setTableName(name);
    t.fieldDefs() = fields;
    t.createTable();
    t.open();
}

// Runs `f` in a child process (its peak memory and its windows its own); the child's lines on stdout are
// its report. False where `f` found the run wrong (returned false) or the child did not end normally.
inline bool InChild(const std::function<bool()>& f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const bool ok = f();
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
