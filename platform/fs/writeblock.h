// Why files cannot be written in a folder, as the system tells it, so that a failed write can name its
// cause to the user.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform::fs {

// The folder or its file system is read-only (for this user), or fewer than `reserve` bytes are free on
// it; None when neither holds (or the folder is gone). Asked after a write failed.
enum class WriteBlock { None, ReadOnly, NoSpace };
WriteBlock writeBlockOf(const std::filesystem::path& dir, std::uint64_t reserve = 64 * 1024);

} // namespace platform::fs
