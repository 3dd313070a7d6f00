/*
 * Keeps a menu tree in display order and finds the item that belongs to a pressed key. Ownership
 * lies with Component; order_ is a second list of plain pointers, filled by childAdded and
 * rearranged by Insert and Delete. A key enters through PopupMenu::IsShortCut, goes down the tree
 * in FindShortCut, which reads each candidate's text with ParseShortCut, and ends in Click.
 * Changes that alter the menu's look end in changed().
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform::ui {

void MenuItem::SetCaption(std::string c) {
    if (caption_ == c) return;
    caption_ = std::move(c);
    changed();
}

void MenuItem::SetHint(std::string h) {
    hint_ = std::move(h);
}

void MenuItem::SetChecked(bool c) {
    if (checked_ == c) return;
    checked_ = c;
    changed();
}

void MenuItem::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    changed();
}

void MenuItem::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed();
}

std::vector<MenuItem*> MenuItem::Items() const {
    return order_;
}

void MenuItem::childAdded(Component& c) {
    if (auto* item = dynamic_cast<MenuItem*>(&c)) order_.push_back(item);
}

// Relies on childAdded having appended the new item, so order_ already counts it here. With A, B,
// C present, Insert(1) sees size 4, takes the new item off the end and gives A, new, B, C. Index
// -1, 3 or more leaves it last.
MenuItem& MenuItem::Insert(int index, std::string name, std::string caption) {
    auto& item = add<MenuItem>(std::move(name));
    // Set directly, not through SetCaption, so the caption causes no announcement of its own.
    item.caption_ = std::move(caption);
    if (index >= 0 && index < static_cast<int>(order_.size()) - 1) {
        order_.pop_back();
        order_.insert(order_.begin() + index, &item);
    }
    changed();
    return item;
}

int MenuItem::IndexOf(const MenuItem* item) const {
    auto it = std::find(order_.begin(), order_.end(), item);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

void MenuItem::Delete(int index) {
    if (index < 0 || index >= static_cast<int>(order_.size())) return;
    MenuItem* item = order_[static_cast<std::size_t>(index)];
    order_.erase(order_.begin() + index);
    // The item stays owned, so pointers to it remain valid; being hidden, its Click returns before
    // OnClick.
    item->visible_ = false;
    changed();
}

void MenuItem::Click() {
    if (!enabled_ || !visible_) return;
    if (OnClick) OnClick(*this);
}

// Searches depth first, an item before its children, and the first match wins when two share a
// shortcut. A disabled or hidden item takes its whole submenu out of the search.
MenuItem* MenuItem::FindShortCut(std::uint16_t key, unsigned shift) const {
    for (auto* item : order_) {
        if (!item->Enabled() || !item->Visible()) continue;
        if (!item->ShortCut.empty()) {
            auto sc = ParseShortCut(item->ShortCut);
            // Text that names no key parses to key 0; without the first test it would match a
            // query for key 0.
            if (sc.key && sc.key == key && sc.shift == shift) return item;
        }
        if (auto* found = item->FindShortCut(key, shift)) return found;
    }
    return nullptr;
}

bool PopupMenu::IsShortCut(std::uint16_t key, unsigned shift) {
    MenuItem* item = FindShortCut(key, shift);
    if (!item) return false;
    item->Click();
    return true;
}

// "Ctrl+Shift+F5" loses "Ctrl+" and then "Shift+", leaving "F5", which gives VK_F1 + 4 with both
// shift bits. An unknown modifier or key discards the bits gathered so far and returns key 0.
ShortCutKey ParseShortCut(const std::string& text) {
    ShortCutKey out;
    std::string rest = text;
    auto lower = [](std::string s) {
        for (auto& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    // Modifiers first, each followed by "+"; what is left names the key.
    for (;;) {
        auto plus = rest.find('+');
        // A plus at the very end is not a separator: "Ctrl+" stays whole, matches no key name and
        // yields key 0.
        if (plus == std::string::npos || plus + 1 >= rest.size()) break;
        const std::string mod = lower(rest.substr(0, plus));
        if (mod == "ctrl" || mod == "strg")
            out.shift |= ShiftCtrl;
        else if (mod == "shift" || mod == "umsch")
            out.shift |= ShiftShift;
        else if (mod == "alt")
            out.shift |= ShiftAlt;
        else
            return {};
        rest = rest.substr(plus + 1);
    }
    const std::string key = lower(rest);
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        // Virtual key codes of letters and digits equal their upper-case ASCII codes.
        out.key = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(key[0])));
        return out;
    }
    if (key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) {
        const int n = std::atoi(key.c_str() + 1);
        if (n >= 1 && n <= 24) out.key = static_cast<std::uint16_t>(VK_F1 + n - 1);
        return n >= 1 && n <= 24 ? out : ShortCutKey{};
    }
    static const struct {
        const char* name;
        std::uint16_t key;
    } named[] = {{"del", VK_DELETE},    {"delete", VK_DELETE}, {"entf", VK_DELETE},  {"ins", VK_INSERT},
                 {"insert", VK_INSERT}, {"einfg", VK_INSERT},  {"enter", VK_RETURN}, {"esc", VK_ESCAPE},
                 {"space", VK_SPACE},   {"tab", VK_TAB},       {"bksp", VK_BACK}};
    for (const auto& n : named)
        if (key == n.name) {
            out.key = n.key;
            return out;
        }
    return {};
}

} // namespace platform::ui
