// The test tool build/tests/cpuimage run as a process under the offscreen platform: its exit status, and
// what it printed into `out` (its error output is dropped).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline int RunCpuImageTool(const std::string& args, std::string& out) {
    out.clear();
    FILE* p = popen(("QT_QPA_PLATFORM=offscreen " + std::string(SUITE_BINARY_DIR) + "/tests/cpuimage " +
                     args + " 2>/dev/null")
                        .c_str(),
                    "r");
    if (!p) return -1;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
