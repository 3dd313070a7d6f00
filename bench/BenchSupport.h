// What the benchmarks share: the median of a series of timings, the milliseconds since a start, and a new
// table of the given fields opened in a folder.
#pragma once

#include "platform/table/table.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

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
