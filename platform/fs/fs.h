// Files as the suite needs them: case-insensitive lookup of existing files (projects copied from Windows
// keep whatever case they had), atomic replace, copy and delete, and the program folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

namespace stdfs = std::filesystem;

// The existing entry of `dir` whose name equals `name` ignoring ASCII case; an exact match wins.
std::optional<stdfs::path> findCaseInsensitive(const stdfs::path& dir, std::string_view name);

// The path to use for `name` in `dir`: the existing entry in whatever case it has, else dir/name as
// given (so new files get the exact spelling the system uses).
stdfs::path resolve(const stdfs::path& dir, std::string_view name);

// Resolves each component of a relative path below `base` case-insensitively.
stdfs::path resolvePath(const stdfs::path& base, const stdfs::path& relative);

bool exists(const stdfs::path& p);

// Whole-file read; nullopt when the file cannot be opened or read, or is no plain file (a FIFO, a device,
// a socket or a folder is neither waited on nor read: see openUserFile).
std::optional<std::string> readFile(const stdfs::path& p);

// Replaces the file's content: written to a temporary file in the same folder, flushed to disk and
// renamed over the old one, so a crash mid-write leaves either the old or the new file, never a mix.
// Returns false (and leaves the old file) on any failure.
bool atomicReplace(const stdfs::path& p, std::string_view content);

bool copyFile(const stdfs::path& from, const stdfs::path& to); // atomic at the destination
bool deleteFile(const stdfs::path& p);                         // true also when there was nothing to delete

// A Windows-style folder text below the program folder ("\GSD\Deutsch", "Help\x.HLP") as a relative
// path ("GSD/Deutsch").
stdfs::path fromWindowsRelative(std::string_view text);

// The folder of the running executable (/proc/self/exe).
stdfs::path executableDir();

// The per-user runtime folder for locks and sockets ($XDG_RUNTIME_DIR, else /tmp/suite-<uid>).
stdfs::path runtimeDir();

// ASCII case-insensitive comparison, the rule for file, section and key names.
bool iequals(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);

// A temporary folder removed with the object (tests and scratch work).
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "suite");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const stdfs::path& path() const { return path_; }

private:
    stdfs::path path_;
};

} // namespace platform::fs
