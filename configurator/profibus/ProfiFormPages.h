// What the Profibus pages of the parameter form keep for the record classes.
#pragma once

#include "common/MPath.h"

#include <algorithm>
#include <string>

namespace platform::ui {
class ComboBox;
}
class TDBForm;

// Whether the bus address box shows the text the user left in it while the address pool could not hold
// it for the record (a number outside 1..126, another station's address, no number): the box keeps the
// text as typed, the pool is not changed, and the record's OK refuses it.
bool BusAddressRefused(const platform::ui::ComboBox& box);
// Forgets such a text: the record is shown anew.
void ForgetRefusedBusAddress();
// The ranges of the IEC system parameter boxes for a CPU of type `code`.
void SetCpuSystemRanges(TDBForm& form, int code);

// The response monitoring factor ("1,25"): the LAN record keeps it with a decimal comma, whatever the
// language; the page shows it with the decimal sign of the window's language ("1.25" in English).
inline std::string ResponseFactorShown(std::string stored) {
    const char sign = MGlobalRecord.LanguageLibrary == "Englisch.Dll" ? '.' : ',';
    std::replace_if(
        stored.begin(), stored.end(), [](char c) { return c == ',' || c == '.'; }, sign);
    return stored;
}
inline std::string ResponseFactorStored(std::string shown) {
    std::replace(shown.begin(), shown.end(), '.', ',');
    return shown;
}
// The response factor edit of the form shown anew in the window's language (after a language switch).
void ShowResponseFactor(TDBForm& form);
