#include "platform/settings/strict.h"

#include "platform/fs/fs.h"

#include <algorithm>

namespace platform::settings {

std::size_t LineOf(const ini::IniFile& ini, std::string_view section, std::string_view key) {
    const ini::TextFile text = ini::LoadTextFile(ini.fileName());
    if (text.state != ini::TextFile::Read) return 0;
    const std::vector<ini::IniFile::Line> lines = ini::IniFile::Parse(text.text);
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == ini::IniFile::Line::Section)
            inside = fs::iequals(lines[i].name, section);
        else if (inside && lines[i].kind == ini::IniFile::Line::Entry && fs::iequals(lines[i].name, key))
            return i + 1;
    }
    return 0;
}

std::string StrictProblem(const ini::IniFile& ini, const std::vector<StrictSection>& sections,
                          const std::vector<ini::KnownSection>& others) {
    if (std::string problem = ini.ReadProblem(); !problem.empty()) return problem;
    std::vector<ini::KnownSection> known = sections;
    known.insert(known.end(), others.begin(), others.end());
    if (std::string problem = ini::LookAlikeProblem(ini, known); !problem.empty()) return problem;
    const std::string file = ini.fileName().string();
    const auto at = [&](const std::string& section, const std::string& key) {
        const std::size_t line = LineOf(ini, section, key);
        return ini::QuotedText(key) + " in [" + section + "] of " + file +
               (line ? " (line " + std::to_string(line) + ")" : "");
    };
    const auto among = [](const std::vector<std::string>& names, const std::string& name) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return fs::iequals(n, name); });
    };
    for (const StrictSection& s : sections) {
        for (const std::string& key : ini.ReadSection(s.name)) {
            if (among(s.keys, key)) continue;
            std::string names;
            for (const std::string& k : s.keys)
                names += (names.empty() ? "" : ", ") + k;
            return at(s.name, key) + " is a setting that no reader of that section knows (" + names + ")";
        }
    }
    // Sections of the file other than the known ones are looked at by LookAlikeProblem.
    for (const ini::KnownSection& o : others) {
        for (const std::string& key : ini.ReadSection(o.name))
            for (const StrictSection& s : sections)
                if (!fs::iequals(s.name, o.name) && among(s.own, key))
                    return at(o.name, key) + " is a setting of [" + s.name +
                           "], but this is not that section";
    }
    return {};
}

} // namespace platform::settings
