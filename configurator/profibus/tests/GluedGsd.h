// The sample GSD files of the tree as lines, and where each of their numbers ends, as a maker reads a
// line: the forms of a file with a character glued to one number each are made from them.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace glued_gsd {

struct Sample {
    std::string name;
    std::vector<std::string> lines; // without their ends
    std::string end;                // "\r\n" or "\n", as the file ends its lines
};

inline std::vector<Sample> Samples() {
    std::vector<Sample> out;
    for (const char* name : {"BRVI16.GSD", "MORFU300.gsd", "TELKAR07.gsd"}) {
        std::ifstream in(std::filesystem::path(SUITE_SOURCE_DIR) / "data" / "gsd" / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Sample s{name, {}, text.str().find("\r\n") != std::string::npos ? "\r\n" : "\n"};
        std::string line;
        for (std::istringstream lines(text.str()); std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            s.lines.push_back(line);
        }
        out.push_back(std::move(s));
    }
    return out;
}

inline std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const auto& l : lines)
        text += l + end;
    return text;
}

inline bool Word(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Where each number of a line ends, as a maker reads the line: numbers of the value after '=', of the
// parentheses after a key, and of a line without '=' after its first word (or all of it where it starts
// with a digit); not inside quotes, not after ';' and not inside a word ("MaxTsdr_1.5M", "24V_Pins").
inline std::vector<std::size_t> NumberEnds(const std::string& line) {
    std::vector<std::size_t> ends;
    std::size_t from = 0;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) {
        const std::size_t open = line.find('(');
        if (open != std::string::npos && open < eq)
            from = open;
        else
            from = eq;
    } else if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0]))) {
        from = line.find_first_of(" (");
        if (from == std::string::npos) return ends;
    }
    bool quoted = false;
    for (std::size_t i = from; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ';') break;
        if (c == '@') break; // a sub-family's names follow
        if (!std::isdigit(static_cast<unsigned char>(c)) || (i > 0 && Word(line[i - 1]))) continue;
        std::size_t e = i + 1;
        if (c == '0' && e < line.size() && (line[e] == 'x' || line[e] == 'X')) ++e;
        while (e < line.size() && std::isxdigit(static_cast<unsigned char>(line[e])))
            ++e;
        ends.push_back(e);
        i = e - 1;
    }
    return ends;
}

// The characters glued on: letters, punctuation that ends no number, a control character, bytes of
// Windows-1252 and of UTF-8 beyond ASCII, a no-break space.
inline const std::vector<std::string> Glue = {"x", ".", "_", "G",    "#",    "/",        "+",        "=",
                                              "'", "*", "(", "\x01", "\xB0", "\xC3\xA9", "\xC2\xA0", "\x7F"};

// One form a number: the file's lines with `glue` after it, and the line a reader names (a line continued
// from the one before by the line its continuation starts on), from 1.
struct Form {
    std::vector<std::string> lines;
    std::string glue;
    int line;
};

inline std::vector<Form> Forms(const Sample& s) {
    std::vector<Form> out;
    for (std::size_t l = 0; l < s.lines.size(); ++l)
        for (const std::size_t end : NumberEnds(s.lines[l])) {
            Form f{s.lines, Glue[out.size() % Glue.size()], 0};
            f.lines[l].insert(end, f.glue);
            std::size_t first = l;
            while (first > 0 && s.lines[first - 1].find('\\') != std::string::npos)
                --first;
            f.line = static_cast<int>(first) + 1;
            out.push_back(std::move(f));
        }
    return out;
}

} // namespace glued_gsd
