// The names of a folder, read once for the lookups of many files in it (a project's tables are opened one
// after another, each looking for its companions without regard to case).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::fs {

// The names of a folder's entries, sorted (none for a folder that cannot be read). A folder on a local file
// system is read once and its names used again while it is unchanged since: the same folder with the same
// modification and change times, read once its last change had settled (a change within the same tick of
// the file system's clock shows no new time). Any other folder is read each time.
std::shared_ptr<const std::vector<std::string>> folderNames(const std::filesystem::path& dir);

// Whether folderNames keeps the names of this folder between changes (a local file system).
bool keepsFolderNames(const std::filesystem::path& dir);

// How often folders were read so far, for tests and benchmarks.
std::uint64_t folderReads();

// The clock that tells whether a folder's last change has settled, in nanoseconds of the real-time clock
// (the system's unless set; tests set their own, none waits for real).
void setFolderClock(std::function<std::int64_t()> now);

} // namespace platform::fs
