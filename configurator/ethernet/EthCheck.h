// The answers of the Ethernet pages' checks. A number box carries its range on the parameter form (the
// pages register them), so that typing and OK answer alike; the pages' own rules (a job slot in use, the
// port kept for the online functions, addresses, values from a list) answer in the same way: the message
// names the box as the page shows it and what it takes, the box's sheet comes to the front, the box gets
// the focus and keeps what the user typed, and the check gives -1 (its message has been shown).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform::ui {
class Component;
}

namespace eth {

// The text of an edit or combo box of the form (ControlMissing when there is none).
std::string Text(platform::ui::Component& form, const std::string& box);
void SetText(platform::ui::Component& form, const std::string& box, const std::string& text);

// 0, or -1 when the box is empty or its text lies outside the range the box carries: the record needs a
// value of the range (the form's ranges let a box stay empty; the record classes say which may not).
int CheckNeeded(platform::ui::Component& form, const std::string& box);
// Refuses the box's text with the message whose first argument is the box's caption; -1.
int Refuse(platform::ui::Component& form, const std::string& box, std::uint16_t message,
           std::initializer_list<std::string> more = {});
// A typed value that must be one of the list; -1.
int RefuseListValue(platform::ui::Component& form, const std::string& box,
                    const std::vector<std::string>& allowed);
// The box holds an Ethernet address (12 hex digits, or the name of one in the address list), or an IP
// address (or the name of one): 0, else -1 with the message naming the box.
int CheckMacBox(platform::ui::Component& form, const std::string& box);
int CheckIpBox(platform::ui::Component& form, const std::string& box);

// A decimal integer with an optional sign, blanks around it allowed; else the fallback.
int IntOr(const std::string& text, int fallback);

} // namespace eth
