/*
 * Turns rows of caption data into texts on a form's components. ApplyCaptionRows finds each row's
 * component by name, loads its text by number and hands both to apply, which picks the setter from
 * the component's class and the row's target. MissingCaptionTargets takes the same path as a dry
 * run, so the check and the real setting share one set of rules.
 */
#include "common/CaptionTable.h"

#include "common/MMessage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"

namespace ui = platform::ui;

namespace {

ui::Component* targetOf(const ui::Component& form, const CaptionRow& row) {
    if (*row.control == '\0') return const_cast<ui::Component*>(&form);
    return form.findComponent(row.control);
}

// Sets the text on the component; false when it cannot take that target.
bool apply(ui::Component& c, const CaptionRow& row, const std::string& text, bool dryRun) {
    if (auto* item = dynamic_cast<ui::MenuItem*>(&c)) {
        if (row.target == CaptionTarget::Item) return false;
        if (!dryRun) row.target == CaptionTarget::Hint ? item->SetHint(text) : item->SetCaption(text);
        return true;
    }
    if (auto* dialog = dynamic_cast<ui::OpenDialog*>(&c)) {
        if (row.target != CaptionTarget::Caption && row.target != CaptionTarget::Filter) return false;
        // The filter is built from the dialog's DefaultExt as it stands now, so the extension must
        // be set before the rows are applied.
        if (!dryRun)
            (row.target == CaptionTarget::Filter ? dialog->Filter : dialog->Title) =
                row.target == CaptionTarget::Filter ? FileFilter(text, dialog->DefaultExt) : text;
        return true;
    }
    if (row.target == CaptionTarget::Filter) return false;
    if (row.target == CaptionTarget::Item) {
        auto* list = dynamic_cast<ui::ItemsControl*>(&c);
        // The index must name an item already in the list: with three items 0 to 2 pass and 3 is
        // refused. Lists are therefore filled before their captions are applied.
        if (!list || row.item < 0 || row.item >= static_cast<int>(list->Items().size())) return false;
        if (!dryRun) list->SetItem(row.item, text);
        return true;
    }
    auto* control = dynamic_cast<ui::Control*>(&c);
    if (!control) return false;
    if (!dryRun) row.target == CaptionTarget::Hint ? control->SetHint(text) : control->SetCaption(text);
    return true;
}

} // namespace

void ApplyCaptionRows(ui::Component& form, std::span<const CaptionRow> rows) {
    // A row whose component is not found, or cannot take the target, is passed over without an
    // error and the other rows still apply.
    for (const auto& row : rows)
        if (auto* c = targetOf(form, row)) apply(*c, row, row.prefix + LoadMessage(row.number), false);
}

std::string FileFilter(const std::string& kind, const std::string& ext) {
    return kind + " (*." + ext + ")|*." + ext;
}

std::vector<std::string> MissingCaptionTargets(const ui::Component& form, std::span<const CaptionRow> rows) {
    std::vector<std::string> missing;
    for (const auto& row : rows) {
        auto* c = targetOf(form, row);
        if (!c || !apply(*c, row, {}, true)) missing.push_back(*row.control ? row.control : form.Name());
    }
    return missing;
}
