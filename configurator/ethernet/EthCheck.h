// The common rule of the Ethernet pages' box tests: an empty text gives the box's empty-message; a text
// that is not an integer, or a value outside the inclusive range, gives its range-message after the box
// has been set to its reset text. A failing test makes the box's tab the active page of its page control
// and gives the box the focus.
#pragma once

#include <cstdint>
#include <string>

namespace platform::ui {
class Component;
}

namespace eth {

struct BoxTest {
    std::string box;
    int min, max;
    std::uint16_t rangeMsg;
    std::uint16_t emptyMsg; // 0: an empty box is not tested
    const char* reset;      // nullptr: the text stays
};

// The text of an edit or combo box of the form (ControlMissing when there is none).
std::string Text(platform::ui::Component& form, const std::string& box);
void SetText(platform::ui::Component& form, const std::string& box, const std::string& text);
// Turns the page control to the sheet and focuses the box.
void Fail(platform::ui::Component& form, const std::string& page, const std::string& sheet,
          const std::string& box);
// 0 or the message number of the failed test.
int TestBox(platform::ui::Component& form, const std::string& page, const std::string& sheet,
            const BoxTest& t);

// A decimal integer with an optional sign, blanks around it allowed.
bool IsInteger(const std::string& text);
int IntOr(const std::string& text, int fallback);
// Equal without regard to the case of the letters A to Z.
bool EqualNoCase(const std::string& a, const std::string& b);

} // namespace eth
