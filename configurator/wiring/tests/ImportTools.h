// The tree's imports through the test tools on a copy of the demo project: running a tool, and the tables of
// a data folder as text (the first open puts back an import that was cut short).
#pragma once

#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace import_tools {

namespace stdfs = std::filesystem;
namespace pfs = platform::fs;
using platform::table::Table;

inline const std::string kBin = SUITE_BINARY_DIR;
// The system calls that change files, in strace's pattern syntax.
inline const std::string kChanges = "'/^(p?write(64|v)?|rename(at2?)?|unlink(at)?|ftruncate)$'";

// strace as the kill tests run it. The leak check at the end of a sanitized tool attaches to the tool's
// own threads, which it cannot do while strace traces them: the traced runs leave it out (the tool's
// untraced runs keep it).
inline const std::string kStrace = "ASAN_OPTIONS=${ASAN_OPTIONS}:detect_leaks=0 strace";

inline int RunTool(const std::string& command) {
    const int status = std::system(("QT_QPA_PLATFORM=offscreen " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same, with what it printed.
inline int RunTool(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = popen(("QT_QPA_PLATFORM=offscreen " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveStrace() {
    return std::system("strace -V >/dev/null 2>&1") == 0 &&
           RunTool("strace -f -qq -o /dev/null -e trace=" + kChanges + " true") == 0;
}

// The Profibus demo made in `work` (as `Demo/`, its tables in `Demo/Profibus`); true when it was made.
inline bool MakeDemoProject(const stdfs::path& work) {
    return std::system((kBin + "/tools/make_demo_project " + work.string() + " >/dev/null").c_str()) == 0;
}

// One system call of a traced tool's main thread: its name, which call of its kind it was (as strace's
// injection counts them, "when"), and strace's line of it.
struct TracedCall {
    std::string syscall;
    int when;
    std::string line;
};

// The calls of the tool's main thread (the first one in the trace), in their order, from strace's output
// (-o) with the thread's number on each line (-f).
inline std::vector<TracedCall> MainThreadCalls(const stdfs::path& trace) {
    std::ifstream in(trace);
    const std::regex call(R"(^(\d+)\s+(\w+)\()");
    std::map<std::string, int> counted;
    std::vector<TracedCall> out;
    std::string main;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.find("resumed>") != std::string::npos || !std::regex_search(line, m, call)) continue;
        if (main.empty()) main = m[1];
        if (m[1] != main) continue;
        out.push_back({m[2], ++counted[m[2]], line});
    }
    return out;
}

// Every table of the project's data folder, row by row as text; the first open puts back an import that
// was cut short.
using Dump = std::map<std::string, std::vector<std::string>>;
inline Dump DumpTables(const stdfs::path& dataDir) {
    Dump out;
    {
        Table lans;
        lans.setDatabaseName(dataDir);
        lans.setTableName("LANS.DB");
        lans.open();
    }
    std::set<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dataDir))
        if (pfs::toLowerAscii(e.path().extension().string()) == ".db")
            names.insert(e.path().filename().string());
    for (const auto& name : names) {
        Table t;
        t.setDatabaseName(dataDir);
        t.setTableName(name);
        t.open();
        auto& rows = out[name];
        for (t.first(); !t.eof(); t.next()) {
            std::string line;
            for (int i = 0; i < t.fieldCount(); ++i)
                line += t.field(i).name() + "=" + t.field(i).asString() + ";";
            rows.push_back(line);
        }
    }
    return out;
}

// Every file below a folder with its bytes.
inline std::map<std::string, std::string> FolderBytes(const stdfs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[stdfs::relative(e.path(), folder).string()] = *pfs::readFile(e.path());
    return out;
}

} // namespace import_tools
