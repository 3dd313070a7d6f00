#include "tools/corla/S7Cnf.h"

#include "platform/fs/userfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

TSCnf SCnf;

namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The texts of the module record are short strings of the system: longer texts are cut.
std::string cut(std::string s, std::size_t max) {
    if (s.size() > max) s.resize(max);
    return s;
}

} // namespace

CnfError::CnfError(int n, int l, const std::string& text)
    : std::runtime_error("line " + std::to_string(l) + ": \"" + text + "\" is not a number"), number(n),
      line(l) {}

int TSCnf::Open(const std::string& file) {
    Close();
    // Only a plain file: a FIFO or a device would hold the run up.
    const auto text = platform::fs::openUserFile(file, platform::fs::Want::File).readAll();
    if (!text) return CnfNotReadable;
    OpenText(*text);
    return 0;
}

void TSCnf::OpenText(const std::string& text) {
    Close();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
    }
    open_ = true;
}

void TSCnf::Close() {
    lines_.clear();
    next_ = 0;
    open_ = false;
    Subsystem.clear();
    Address.clear();
}

bool TSCnf::nextLine(std::string& line) {
    if (!open_ || next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
}

int TSCnf::number(const std::string& text) const {
    const std::string t = trim(text);
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw CnfError(CnfNotANumber, static_cast<int>(next_), t);
    return value;
}

std::string TSCnf::NextField(const std::string& line, std::size_t& pos) {
    std::string field;
    if (pos == 0) pos = 1;
    std::size_t i = pos - 1;
    for (; i < line.size() && line[i] != ','; ++i)
        if (line[i] != '"') field += line[i];
    pos = i + 2; // behind the comma (or past the end)
    return trim(field);
}

std::vector<std::string> TSCnf::Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t pos = 1;
    while (pos <= line.size())
        fields.push_back(NextField(line, pos));
    return fields;
}

// A module line of the current slave: its first two fields are the slave's subsystem and address texts
// as whole fields (so "DPADDRESS 3" does not take the modules of DPADDRESS 30), and it names a slot (so
// the line of another slave is never a module).
bool TSCnf::isModuleLine(const std::vector<std::string>& f) const {
    if (Subsystem.empty() || Address.empty() || f.size() < 3) return false;
    return f[0] == Subsystem && f[1] == Address && contains(f[2], "SLOT");
}

int TSCnf::ReadModule() {
    std::string line;
    while (nextLine(line)) {
        if (!contains(line, "DPSUBSYSTEM")) continue;
        auto f = Fields(line);
        const bool namesGsd =
            std::any_of(f.begin(), f.end(), [&](const std::string& x) { return equalNoCase(x, GsdFile); });
        if (namesGsd) {
            // The slave line of a wanted slave: its subsystem and address select the module lines below.
            for (auto& x : f) {
                if (contains(x, "DPSUBSYSTEM")) Subsystem = x;
                if (contains(x, "DPADDRESS")) {
                    Address = x;
                    Module.DpAddress = cut(x, 16);
                }
            }
            continue;
        }
        if (!isModuleLine(f)) continue;
        f.resize(5);
        Module.DpAddress = cut(f[1], 16);
        if (contains(f[2], "SLOT")) Module.Slot = cut(f[2], 16);
        Module.Order = cut(f[3], 255);
        Module.Type = cut(f[4], 16);
        Module.Channels = {};
        ReadAddressesAndSymbols(Module.Type);
        return 0;
    }
    return CnfEndOfFile;
}

void TSCnf::ReadAddressesAndSymbols(const std::string& type) {
    enum { None, In, Out } kind = None;
    bool addressRead = false;
    bool operandsBuilt = false;
    const bool shifted = type == "185" || type == "2AX" || type == "8AX" || type == "113" || type == "191";
    std::string line;
    while (nextLine(line)) {
        const auto f = Fields(line);
        // The module ends at its END line; a symbol or comment holding "END" does not end it.
        if (!f.empty() && f[0] == "END") break;
        if (contains(line, "LOCAL_IN_ADDRESSES") || contains(line, "LOCAL_OUT_ADDRESSES")) {
            kind = contains(line, "LOCAL_IN_ADDRESSES") ? In : Out;
            // The line after the marker gives the start address after the word ADDRESS.
            if (next_ < lines_.size() && contains(lines_[next_], "ADDRESS")) {
                nextLine(line);
                std::size_t pos = 1;
                const std::string first = NextField(line, pos);
                const auto at = first.find("ADDRESS");
                const int start = number(first.substr(at + 7));
                (kind == In ? Module.InStart : Module.OutStart) = start;
                addressRead = true;
            }
            continue;
        }
        if (!contains(line, "SYMBOL") || f.size() < 2) continue;
        if (!operandsBuilt) {
            BuildChannelOperands();
            operandsBuilt = true;
        }
        if (!addressRead) continue;
        const std::string io = trim(f[0].substr(std::min(f[0].size(), f[0].find("SYMBOL") + 6)));
        if (io != "I" && io != "O") continue;
        int channel = number(f[1]);
        if (io == "O" && shifted) channel += Module.ChannelCount / 2;
        if (channel < 0 || channel > 15) continue;
        Module.Channels[channel].Symbol = cut(f.size() > 2 ? f[2] : "", 40);
        Module.Channels[channel].Comment = cut(f.size() > 3 ? f[3] : "", 255);
    }
    if (!operandsBuilt) BuildChannelOperands();
}

void TSCnf::BuildChannelOperands() {
    auto& m = Module;
    std::string digits;
    for (char c : m.Type)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    if (!digits.empty()) {
        int n = 0;
        for (char c : digits)
            n = std::min(n * 10 + (c - '0'), 1000);
        if (digits == "113")
            n = 4;
        else if (digits == "185")
            n = 10;
        else if (digits == "191")
            n = 16;
        else if (contains(m.Type, "DX") || contains(m.Type, "AX"))
            n *= 2;
        m.ChannelCount = std::min(n, 16);
    }
    const char* bitIn = German ? "E" : "I";
    const char* wordIn = German ? "EW" : "IW";
    const char* bitOut = German ? "A" : "Q";
    const char* wordOut = German ? "AW" : "QW";
    // An export may come from a German or an English configuration tool, whatever the window's language:
    // the type text is read with the kinds of the window's language first, then with the other's.
    enum Kind { None, DigitalIn, AnalogIn, DigitalOut, AnalogOut };
    auto kindIn = [&m](bool german) {
        const char* const letters[] = {german ? "DE" : "DI", german ? "AE" : "AI", german ? "DA" : "DO",
                                       german ? "AA" : "AO"};
        for (int k = 0; k < 4; ++k)
            if (contains(m.Type, letters[k])) return static_cast<Kind>(DigitalIn + k);
        return None;
    };
    Kind kind = kindIn(German);
    if (kind == None) kind = kindIn(!German);
    const bool digitalIn = kind == DigitalIn, analogIn = kind == AnalogIn, digitalOut = kind == DigitalOut,
               analogOut = kind == AnalogOut;
    const bool known = kind != None;
    const bool mixedBits = !known && contains(m.Type, "DX");
    const bool mixedWords = !known && !mixedBits &&
                            (contains(m.Type, "AX") || digits == "113" || digits == "185" || digits == "191");
    const int half = m.ChannelCount / 2;
    // IN and OUT move on past each byte of a digital module and stay so for a next module without
    // ADDRESS line.
    int& in = m.InStart;
    int& out = m.OutStart;
    for (int i = 0; i < 16; ++i) {
        const int bit = i % 8;
        if (i < m.ChannelCount) {
            std::string op;
            if (digitalIn)
                op = bitIn + std::to_string(in) + "." + std::to_string(bit);
            else if (analogIn)
                op = wordIn + std::to_string(in + 2 * i);
            else if (digitalOut)
                op = bitOut + std::to_string(out) + "." + std::to_string(bit);
            else if (analogOut)
                op = wordOut + std::to_string(out + 2 * i);
            else if (mixedBits)
                // The bit number follows the channel number, for the outputs too.
                op = i < half ? bitIn + std::to_string(in) + "." + std::to_string(bit)
                              : bitOut + std::to_string(out) + "." + std::to_string(bit);
            else if (mixedWords)
                op = i < half ? wordIn + std::to_string(in + 2 * i)
                              : wordOut + std::to_string(out + 2 * (i - half));
            m.Channels[i].Operand = cut(op, 20);
        }
        if (bit == 7) {
            if (digitalIn) ++in;
            if (digitalOut) ++out;
        }
    }
}
