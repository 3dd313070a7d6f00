// Recording files read back by an independent reader: read_recording.py beside this header, in python3.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// What python3 reads from each file (with its separator, "tab" or "none"), one summary per file in the
// order given, in UTF-8 ("header NAME | ITEM ...", "line N | VALUE ... | TIME" or "value TEXT" lines); the
// reader's complaint, after "FAILED: ", when a layout is broken.
inline std::vector<std::string>
ReadRecordings(const std::vector<std::pair<std::string, const char*>>& files) {
    std::string cmd = std::string("PYTHONIOENCODING=utf-8 python3 ") + SUITE_SOURCE_DIR +
                      "/vartable/tests/read_recording.py";
    for (const auto& [file, separator] : files)
        cmd += " '" + file + "' " + separator;
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        if (::pclose(p) != 0) return {"FAILED: " + out};
    }
    std::vector<std::string> summaries;
    for (std::size_t at = 0; (at = out.find("== ", at)) != std::string::npos;) {
        std::size_t body = out.find('\n', at) + 1, next = out.find("\n== ", body);
        summaries.push_back(
            out.substr(body, next == std::string::npos ? std::string::npos : next + 1 - body));
        at = body;
    }
    return summaries;
}
