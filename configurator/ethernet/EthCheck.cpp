/*
 * Checks the text of single boxes on the Ethernet pages and reports a refusal. A box is looked up
 * by its name and its text tested; a failing one goes through Refuse, which takes focus and
 * caption from the parameter form, shows the message and gives -1, while a passing one gives 0.
 * Ranges and list values are left to the form itself, so these answers need a form that is a
 * TDBForm.
 */
#include "configurator/ethernet/EthCheck.h"

#include "common/FormLayout.h"
#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/online/AddressTexts.h"
#include "platform/ui/Controls.h"

namespace ui = platform::ui;

namespace eth {

namespace {

// Removes blanks only, not tabs; a text of blanks alone becomes empty.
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
    // An empty text or a lone sign has no digits and is no number.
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

// The pages' answers go through the parameter form, which knows the captions and the ranges.
TDBForm& FormOf(ui::Component& form) {
    if (auto* f = dynamic_cast<TDBForm*>(&form)) return *f;
    throw ControlMissing(form.Name(), "TDBForm");
}

} // namespace

std::string Text(ui::Component& form, const std::string& box) {
    return Need<ui::Control>(form, box).Caption();
}

void SetText(ui::Component& form, const std::string& box, const std::string& text) {
    ui::Control& c = Need<ui::Control>(form, box);
    // An edit and a combo box have their own text setter; another control, such as a label, gets
    // its caption set.
    if (auto* edit = dynamic_cast<ui::Edit*>(&c))
        edit->SetText(text);
    else if (auto* combo = dynamic_cast<ui::ComboBox*>(&c))
        combo->SetText(text);
    else
        c.SetCaption(text);
}

// An empty box is refused here with 7212 and both limits, but only if it carries a range;
// everything else, an empty box without a range too, is judged by CheckFieldRange.
int CheckNeeded(ui::Component& form, const std::string& box) {
    TDBForm& f = FormOf(form);
    ui::Control& c = Need<ui::Control>(form, box);
    const auto range = f.RangeOf(c);
    if (range && Trim(c.Caption()).empty())
        return Refuse(form, box, MsgNo(7212), {std::to_string(range->min), std::to_string(range->max)});
    return f.CheckFieldRange(c);
}

int Refuse(ui::Component& form, const std::string& box, std::uint16_t message,
           std::initializer_list<std::string> more) {
    TDBForm& f = FormOf(form);
    ui::Control& c = Need<ui::Control>(form, box);
    f.FocusBox(c);
    const std::string caption = f.FieldCaption(c);
    const auto* m = more.begin();
    switch (more.size()) { // the caption first, then what the message says of the box
    case 0:
        ShowMessageByIdFmt(message, {caption});
        break;
    case 1:
        ShowMessageByIdFmt(message, {caption, m[0]});
        break;
    case 2:
        ShowMessageByIdFmt(message, {caption, m[0], m[1]});
        break;
    // Three further texts are the most that are passed on; a longer list is cut to its first
    // three.
    default:
        ShowMessageByIdFmt(message, {caption, m[0], m[1], m[2]});
        break;
    }
    return -1;
}

int RefuseListValue(ui::Component& form, const std::string& box, const std::vector<std::string>& allowed) {
    return FormOf(form).RefuseListValue(Need<ui::Control>(form, box), allowed);
}

int CheckMacBox(ui::Component& form, const std::string& box) {
    const std::string text = Text(form, box);
    // An empty box is refused without asking CheckMacAddress.
    return text.empty() || CheckMacAddress(text) != 0 ? Refuse(form, box, MsgNo(5481)) : 0;
}

int CheckIpBox(ui::Component& form, const std::string& box) {
    std::uint8_t bytes[4];
    return ParseIpAddress(Text(form, box), bytes) != 0 ? Refuse(form, box, MsgNo(5480)) : 0;
}

// " -12 " gives -12, while "12a", "-" and an empty text give the fallback.
int IntOr(const std::string& text, int fallback) {
    long v = 0;
    return Parse(text, v) ? static_cast<int>(v) : fallback;
}

} // namespace eth
