// Build tool: turns a text catalogue (lines "number<TAB>text", '#' starts a comment line, escapes \n \t \\)
// into the C++ string table of a language library. Fails the build on a malformed line, a duplicate
// number or text that is not UTF-8.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80             ? 1
                        : (b & 0xE0) == 0xC0 ? 2
                        : (b & 0xF0) == 0xE0 ? 3
                        : (b & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
        } else
            out.push_back(s[i]);
    }
    return out;
}

std::string cLiteral(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else
            out.push_back(static_cast<char>(c));
    }
    return out + "\"";
}

// Reads one catalogue into `texts`; with `replace` its numbers replace those already there (a program's
// own wording of numbers that another program uses differently), else a number given twice fails.
bool readCatalogue(const char* file, std::map<unsigned, std::string>& texts, bool replace) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << file << ": cannot open\n";
        return false;
    }
    std::map<unsigned, std::string> own;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto tab = line.find('\t');
        std::string num = line.substr(0, tab);
        unsigned long n = 0;
        bool ok = tab != std::string::npos && !num.empty() &&
                  num.find_first_not_of("0123456789") == std::string::npos;
        if (ok) n = std::stoul(num);
        if (!ok || n == 0 || n > 65535) {
            std::cerr << file << ":" << lineNo << ": expected <number 1..65535><TAB><text>\n";
            return false;
        }
        std::string text = unescape(line.substr(tab + 1));
        if (!validUtf8(text)) {
            std::cerr << file << ":" << lineNo << ": text is not UTF-8\n";
            return false;
        }
        if (!own.emplace(static_cast<unsigned>(n), text).second ||
            (!replace && !texts.emplace(static_cast<unsigned>(n), text).second)) {
            std::cerr << file << ":" << lineNo << ": number " << n << " is given twice\n";
            return false;
        }
    }
    if (replace)
        for (auto& [n, t] : own)
            texts[n] = t;
    return true;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: make_catalogue <catalogue.tsv> <out.cpp> [<program's own wording.tsv>]\n";
        return 2;
    }
    std::map<unsigned, std::string> texts;
    if (!readCatalogue(argv[1], texts, false)) return 1;
    if (argc == 4 && !readCatalogue(argv[3], texts, true)) return 1;
    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by make_catalogue. Do not edit.\n"
        << "#include \"language/catalogue.h\"\n"
        << "namespace language {\nconst CatalogueEntry kCatalogue[] = {\n";
    for (auto& [n, t] : texts)
        out << "    {" << n << ", " << cLiteral(t) << "},\n";
    out << "};\nconst unsigned kCatalogueSize = " << texts.size() << ";\n}\n";
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << out.str();
    return o ? 0 : 1;
}
