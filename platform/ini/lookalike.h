// Names in a settings file that show as the names a program knows but are other names: a section
// "[Brisko]" written with a Cyrillic "о", a key "CpServerAllow" with a Greek "ο", a full-width "Ｂ". An
// editor shows them as the known names, the readers find them by their bytes and never read them, so a
// setting that narrows who may connect would be left out without a word. Two names look alike when their
// confusable skeletons (Unicode's security mechanisms, as ICU's spoof checker computes them) are equal
// while the names are not the same name as the files compare them (ASCII letters in either case).
//
// Every server's settings file is checked so before its settings are taken: what is named keeps the server
// closed, like a setting that cannot be read.
#pragma once

#include "platform/ini/ini.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// Whether `name` shows as `known` without being it: their skeletons are equal, compared as written (also
// against `known` in lower and upper case) and with both names case-folded.
bool LooksLike(std::string_view name, std::string_view known);

// A section that a program reads, with the keys it knows there. `own` are the keys that belong to this
// section alone: found in any other section, that section was meant to be this one.
struct KnownSection {
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::string> own;
};

// Why the names of a file cannot be taken as they show; empty when they can. Named, in file order:
//  - a section that shows as a known one and is not it,
//  - a key of a known section that shows as one of its keys and is not it,
//  - a section other than the known ones holding a known section's own key, or a key that shows as one.
std::string LookAlikeProblem(const IniFile& ini, const std::vector<KnownSection>& known);

} // namespace platform::ini
