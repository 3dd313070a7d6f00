// The sections of a server's settings file whose keys decide whether the server listens, where, or whom it
// admits (the CP request server's key in registry.ini, the framework's key with its Dazolink switch,
// DZSL.ini's application and link sections, harvo's [Linkage] and [Parameters]). A setting meant for them
// and not read could leave the server open wider than meant, so they are read strictly, all by one rule:
//  - a file that cannot be read says nothing of them;
//  - a section or key that shows as one of theirs and is another name (see LookAlikeProblem);
//  - a key in one of them that no reader of it knows ("EnableDazolnk", "Alow"): the setting meant is not
//    known, and its default might open wider;
//  - a section other than them that holds one of their own keys ("EnableDazolink" in
//    "[HKEY_LOCAL_MACHINE\Software\Dazovuride\Brisco]"): that section was meant to be one of them.
// Each is named with the file, the section, the key and its line; the server then stays closed.
#pragma once

#include "platform/ini/ini.h"
#include "platform/ini/lookalike.h"

#include <string>
#include <vector>

namespace platform::settings {

// A section read strictly: its name, every key that a reader of it knows, and its own keys (those that
// belong to it alone; see ini::KnownSection).
using StrictSection = ini::KnownSection;

// Why the sections of `ini` cannot be taken as written; empty when they can. The first of the reasons above,
// in that order. `others` are sections of the file that its readers know but do not read strictly (DZSL.ini's
// [Dazolink], whose timings fall back to their defaults): a name that shows as one of theirs is named too,
// and so is one of the strict sections' own keys in them; a key that no reader knows in them is not.
std::string StrictProblem(const ini::IniFile& ini, const std::vector<StrictSection>& sections,
                          const std::vector<ini::KnownSection>& others = {});

// The line of the file (from 1) that holds `key` of `section` as the file stands now, for a message; 0 when
// it holds none.
std::size_t LineOf(const ini::IniFile& ini, std::string_view section, std::string_view key);

} // namespace platform::settings
