// The language whose date and time forms shortDateText and timeText use, set with the program's language:
// "de" gives 15.12.2026 and 14:05:09, "en" 12/15/2026 and 02:05:09 PM; empty (until a program chooses a
// language) the forms of the user's locale.
#pragma once

#include <string>

namespace platform::clock {

void setDateLanguage(std::string code);
const std::string& dateLanguage();

} // namespace platform::clock
