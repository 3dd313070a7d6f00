#include "platform/ui/Menu.h"

#include <algorithm>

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

MenuItem& MenuItem::Insert(int index, std::string name, std::string caption) {
    auto& item = add<MenuItem>(std::move(name));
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

void MenuItem::Click() {
    if (!enabled_ || !visible_) return;
    if (OnClick) OnClick(*this);
}

} // namespace platform::ui
