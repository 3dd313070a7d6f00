// Menus: a main menu or popup menu holds menu items, each item may hold items of its own. A caption of
// "-" makes a separator.
#pragma once

#include "platform/ui/Component.h"

namespace platform::ui {

class MenuItem : public Component {
public:
    using Component::Component;
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string c);
    bool IsSeparator() const { return caption_ == "-"; }
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string h);
    bool Checked() const { return checked_; }
    void SetChecked(bool c);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    // Shortcut text as the user sees it ("Ctrl+S", "F1"), or empty.
    std::string ShortCut;
    NotifyEvent OnClick;

    // The items below this one, in menu order (owned items, or inserted ones at their place).
    std::vector<MenuItem*> Items() const;
    // Creates an item owned by this one at position `index` of its items (-1: at the end).
    MenuItem& Insert(int index, std::string name, std::string caption);
    int IndexOf(const MenuItem* item) const;
    // Takes the item at `index` out of the menu (nothing outside the menu). The object lives on, hidden,
    // until this item goes: the item removed may be the one whose click runs.
    void Delete(int index);
    MenuItem* ParentItem() const { return dynamic_cast<MenuItem*>(Owner()); }

    // The user (or a shortcut) picks it: OnClick when it is enabled and visible.
    void Click();
    // The enabled, visible item below this one whose ShortCut is that key with that shift state, or
    // nullptr.
    MenuItem* FindShortCut(std::uint16_t key, unsigned shift) const;

protected:
    void childAdded(Component& c) override;

private:
    std::string caption_, hint_;
    bool checked_ = false, enabled_ = true, visible_ = true;
    std::vector<MenuItem*> order_;
};

// The menu bar of a form; its items are the top-level menus.
class MainMenu : public MenuItem {
public:
    using MenuItem::MenuItem;
};

class PopupMenu : public MenuItem {
public:
    using MenuItem::MenuItem;
    // The user's key on a control that shows this menu: the item of that shortcut is clicked; true when
    // one took the key.
    bool IsShortCut(std::uint16_t key, unsigned shift);
};

// A shortcut text ("Ctrl+C", "Shift+F5", "Del") as the key code and shift state the form layer uses;
// key 0 when the text names no key.
struct ShortCutKey {
    std::uint16_t key = 0;
    unsigned shift = 0;
};
ShortCutKey ParseShortCut(const std::string& text);

} // namespace platform::ui
