// Saving an address list of many keys into an INI file that already holds them: each key as a single
// write (re-read, replace and flush per key) against all keys in one batch (one re-read, one replace).
// Both end with the same file, which is checked. Then all keys but one erased in one batch. Last, a program's
// start as it reads its settings: a new file object reading one key, of the full file and of one of 20 keys.
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using platform::ini::IniFile;
using Clock = std::chrono::steady_clock;

namespace {
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}
std::string key(int i) {
    return "Adresse" + std::to_string(i);
}
std::string value(int i, int round) {
    return "08000601" + std::to_string(1000 + i) + ",192.168." + std::to_string(i % 250) + "." +
           std::to_string(round);
}
// The median time of a new object reading one key of a file, in milliseconds.
double freshRead(const std::filesystem::path& file, int keys, IniFile::OtherLines other) {
    std::vector<double> times;
    for (int round = 0; round < 400; ++round) {
        const auto start = Clock::now();
        const IniFile f(file, other);
        const bool read = !f.ReadString("AdressManager", key(round % keys), "").empty();
        times.push_back(1000 * seconds(start));
        if (!read) return -1;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 3000;
    platform::fs::TempDir dir("ini-bench");
    IniFile single(dir.path() / "single.ini"), batched(dir.path() / "batch.ini");
    // Both files start with the list of an earlier save, so every write replaces a key in a full file.
    for (IniFile* f : {&single, &batched}) {
        IniFile::Batch first(*f);
        for (int i = 0; i < keys; ++i)
            first.WriteString("AdressManager", key(i), value(i, 0));
        if (!first.Commit()) return 1;
    }

    auto start = Clock::now();
    for (int i = 0; i < keys; ++i)
        if (!single.WriteString("AdressManager", key(i), value(i, 1))) return 1;
    const double singles = seconds(start);

    start = Clock::now();
    IniFile::Batch batch(batched);
    for (int i = 0; i < keys; ++i)
        batch.WriteString("AdressManager", key(i), value(i, 1));
    if (!batch.Commit()) return 1;
    const double once = seconds(start);

    const bool same = platform::fs::readFile(single.fileName()) == platform::fs::readFile(batched.fileName());
    std::printf("%d keys: single writes %.3f s (%.2f ms a key), one batch %.4f s; %.0fx faster; files %s\n",
                keys, singles, 1000 * singles / keys, once, singles / once, same ? "equal" : "DIFFER");

    // Every key but the last erased in one batch, as brisko -UnregServer erases a key's values but the
    // settings it keeps: each erase marks its lines, none moves the section's lines.
    start = Clock::now();
    IniFile::Batch erase(batched);
    for (int i = 0; i + 1 < keys; ++i)
        erase.DeleteKey("AdressManager", key(i));
    if (!erase.Commit()) return 1;
    const double erased = seconds(start);
    const bool left = batched.ReadSection("AdressManager") == std::vector<std::string>{key(keys - 1)};
    std::printf("%d keys erased in one batch: %.4f s; %s\n", keys - 1, erased,
                left ? "one key left" : "WRONG KEYS LEFT");
    if (!same || !left) return 1;

    // A start reads its settings with a new object: the file is read, decoded and indexed once per read.
    for (const int n : {keys, 20}) {
        const auto file = dir.path() / ("read" + std::to_string(n) + ".ini");
        IniFile written(file);
        IniFile::Batch fill(written);
        for (int i = 0; i < n; ++i)
            fill.WriteString("AdressManager", key(i), value(i, 0));
        if (!fill.Commit()) return 1;
        const double lenient = freshRead(file, n, IniFile::OtherLines::Skip);
        const double strict = freshRead(file, n, IniFile::OtherLines::Refuse);
        if (lenient < 0 || strict < 0) return 1;
        std::printf("%d keys: a new object reading one key %.3f ms, read strictly %.3f ms\n", n, lenient,
                    strict);
    }
    return 0;
}
