// For tests: fsync replaced in the test program, so that a test can make a sync fail as a full disk or a
// broken device does, or hold a process there. Linking this library into a test program replaces fsync for
// the whole program (its own calls and those of the libraries it links).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::fs::testing {

// What the replaced fsync does with a descriptor: a value to return (with errno set by the hook) in place
// of syncing, or nothing to sync as the system does.
using SyncHook = std::function<std::optional<int>(int fd)>;

// Installs the hook for the following syncs; an empty hook syncs every descriptor as the system does.
void SetSyncHook(SyncHook hook);

// The path a descriptor is open on ("" when it cannot be told).
std::string PathOf(int fd);

// Whether the descriptor is open on a folder.
bool IsFolder(int fd);

} // namespace platform::fs::testing
