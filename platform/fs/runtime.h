// The per-user runtime folder (fs.h's runtimeDir()) and its trust check. Without XDG_RUNTIME_DIR the
// folder is /tmp/suite-<uid>, created owner-only; runtimeDir() is empty when that folder cannot be trusted
// (another user made it first, it is a link or no folder), and nothing may then be served or connected
// there.
#pragma once

#include "platform/fs/fs.h"

#include <string>

namespace platform::fs {

// Why runtimeDir() is empty, naming the folder; empty when it is not.
std::string runtimeDirProblem();

// `folder` created with mode 0700 when absent; returned only when it is a folder (not a link) of this
// user with mode 0700 afterwards, else empty with `problem` naming the folder and the reason.
stdfs::path privateFolder(const stdfs::path& folder, std::string& problem);

} // namespace platform::fs
