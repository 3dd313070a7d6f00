#include "configurator/ethernet/EthCheck.h"

#include "common/FormLayout.h"
#include "platform/ui/Controls.h"

namespace ui = platform::ui;

namespace eth {

namespace {

std::string Trim(const std::string& text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

bool Parse(const std::string& text, long& value) {
    const std::string t = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        if (v > 2000000000L) return false; // beyond every range tested here
    }
    value = negative ? -v : v;
    return true;
}

} // namespace

std::string Text(ui::Component& form, const std::string& box) {
    return Need<ui::Control>(form, box).Caption();
}

void SetText(ui::Component& form, const std::string& box, const std::string& text) {
    ui::Control& c = Need<ui::Control>(form, box);
    if (auto* edit = dynamic_cast<ui::Edit*>(&c))
        edit->SetText(text);
    else if (auto* combo = dynamic_cast<ui::ComboBox*>(&c))
        combo->SetText(text);
    else
        c.SetCaption(text);
}

void Fail(ui::Component& form, const std::string& page, const std::string& sheet, const std::string& box) {
    auto& pc = Need<ui::PageControl>(form, page);
    pc.SetActivePage(&Need<ui::TabSheet>(pc, sheet));
    Need<ui::Control>(form, box).SetFocus();
}

int TestBox(ui::Component& form, const std::string& page, const std::string& sheet, const BoxTest& t) {
    const std::string text = Text(form, t.box);
    if (text.empty()) {
        if (!t.emptyMsg) return 0;
        Fail(form, page, sheet, t.box);
        return t.emptyMsg;
    }
    long v = 0;
    if (!Parse(text, v) || v < t.min || v > t.max) {
        if (t.reset) SetText(form, t.box, t.reset);
        Fail(form, page, sheet, t.box);
        return t.rangeMsg;
    }
    return 0;
}

bool IsInteger(const std::string& text) {
    long v = 0;
    return Parse(text, v);
}

int IntOr(const std::string& text, int fallback) {
    long v = 0;
    return Parse(text, v) ? static_cast<int>(v) : fallback;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

} // namespace eth
