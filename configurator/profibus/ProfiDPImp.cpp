#include "configurator/profibus/ProfiDPImp.h"

#include "configurator/profibus/ProfiDP.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <algorithm>

TProfiParaImp ProfiParaImp;

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The text after `key` in the line, from the key's position + its length to the end; empty without it.
std::string After(const std::string& line, const std::string& key) {
    const auto at = line.find(key);
    return at == std::string::npos ? std::string() : line.substr(at + key.size());
}

} // namespace

bool TLabelFile::Open(const std::string& path) {
    lines_.clear();
    next_ = 0;
    const auto text = platform::fs::readFile(path);
    if (!text) return false;
    const std::string utf8 =
        platform::bytes::isValidUtf8(*text) ? *text : platform::bytes::cp1252ToUtf8(*text);
    std::size_t start = 0;
    while (start < utf8.size()) {
        auto end = utf8.find('\n', start);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool TLabelFile::ReadLine(std::string& line) {
    if (Eof()) {
        line.clear();
        return false;
    }
    line = lines_[next_++];
    return true;
}

dpimage::ModuleLabel ReadModuleLabel(TLabelFile& file) {
    dpimage::ModuleLabel label;
    std::string line;
    file.ReadLine(line);
    label.Logo = After(line, "Logo= ");
    file.ReadLine(line);
    label.Title = After(line, "Title= ");
    for (std::size_t i = 0; i < 8; ++i) {
        file.ReadLine(line);
        // TAB, operand, TAB, operand again, TAB, text: the operand without blanks and the text trimmed.
        const auto tab1 = line.find('\t', 1);
        std::string oper = line.size() > 1
                               ? line.substr(1, tab1 == std::string::npos ? std::string::npos : tab1 - 1)
                               : std::string();
        oper.erase(std::remove(oper.begin(), oper.end(), ' '), oper.end());
        label.Oper[i] = oper;
        const auto tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        label.Line[i] = tab2 == std::string::npos ? std::string() : Trim(line.substr(tab2 + 1));
    }
    file.ReadLine(line);
    label.Oper[8] = After(line, "FooderOp= ");
    file.ReadLine(line);
    label.Line[8] = After(line, "FooderText= ");
    file.ReadLine(line);
    return label;
}

void ReadModuleLabel(TLabelFile& file, platform::table::Table& modules) {
    const dpimage::ModuleLabel label = ReadModuleLabel(file);
    modules.edit();
    modules.fieldByName("Logo").setAsString(label.Logo);
    modules.fieldByName("EtikettTitle").setAsString(label.Title);
    for (std::size_t i = 0; i < 9; ++i) {
        const std::string n = std::to_string(i + 1);
        modules.fieldByName("Oper" + n).setAsString(label.Oper[i]);
        modules.fieldByName("EtikettLine" + n).setAsString(label.Line[i]);
    }
}

void TProfiParaImp::SeekSlaveSection(TLabelFile& file, int count) {
    const std::string section = "[Slave" + std::to_string(count) + "]";
    std::string line;
    while (file.ReadLine(line))
        if (line.find(section) != std::string::npos) return;
}

std::string TProfiParaImp::SlaveGsdPath(dpimage::ByteSpan image, std::size_t record) {
    const std::string name = dpimage::SlaveGsdName(image, record);
    if (name.empty()) return {};
    const auto found = TGSDSlave::PathOf(name);
    return (found.empty() ? TGSDSlave::GsdFolder() / name : found).string();
}
