// Saving an address list of many keys into an INI file that already holds them: each key as a single
// write (re-read, replace and flush per key) against all keys in one batch (one re-read, one replace).
// Both end with the same file, which is checked. Then all keys but one erased in one batch.
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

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
    return same && left ? 0 : 1;
}
