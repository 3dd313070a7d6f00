/*
 * Puts texts into edit and combo fields through maker functions and keeps the maker, so that a
 * text can be built afresh later. Showing stores what the field then reads; remaking compares the
 * field with that and skips it when they differ.
 */
#include "configurator/online/ShownTexts.h"

#include "common/MMessage.h"
#include "configurator/online/OnlineFct.h"

#include <algorithm>

void ShownTexts::keep(ui::Control& field, std::function<void(const std::string&)> set, Make make) {
    std::string text = make();
    set(text);
    auto at = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.field == &field; });
    if (at == kept_.end()) at = kept_.insert(kept_.end(), Kept{&field, set, nullptr, {}});
    at->make = std::move(make);
    // Read back from the field, so a control that alters the text it is given still matches in
    // remake.
    at->shown = field.Caption();
}

void ShownTexts::show(ui::Edit& field, Make make) {
    keep(
        field, [&field](const std::string& t) { field.SetText(t); }, std::move(make));
}

void ShownTexts::show(ui::ComboBox& box, Make make) {
    keep(
        box, [&box](const std::string& t) { box.SetText(t); }, std::move(make));
}

void ShownTexts::remake() {
    for (auto& k : kept_) {
        if (k.field->Caption() != k.shown) continue;
        k.set(k.make());
        k.shown = k.field->Caption();
    }
}

ShownTexts::Make MessageText(unsigned number, std::string tail) {
    return [number, tail = std::move(tail)] { return LoadMessage(number) + tail; };
}

ShownTexts::Make LiteralText(std::string text) {
    return [text = std::move(text)] { return text; };
}

ShownTexts::Make ResultText(std::uint16_t result) {
    // The protocol is captured here, so a remake after a protocol switch keeps the same family of
    // texts.
    return [result, ip = OnlineProtocol == 1] { return ip ? IpErrorText(result) : H1ErrorText(result); };
}
