// Starting other programs: detached (the caller does not wait, and no zombie is left behind), without a
// shell (the arguments reach the program as they are), with the caller's environment, in a working
// folder of its own, inheriting no open file. And the caller's own current folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::process {

// Starts `program` with `args` (argv[1] ...) in `workingDir`; returns 0, or the errno why the program could
// not be started (no such file, not executable, a working folder that cannot be entered, ...).
int SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir);

// Splits a parameter text into arguments as a Windows program's start-up code does: blanks and tabs
// separate, double quotes group (a quoted "" is an empty argument, "" inside quotes a literal quote),
// 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote, other backslashes
// stay as they are.
std::vector<std::string> SplitWindowsCommandLine(std::string_view parameters);

// Changes the caller's current folder; returns 0 or the errno.
int ChangeCurrentDirectory(const std::string& folder);
std::string CurrentDirectory();

} // namespace platform::process
