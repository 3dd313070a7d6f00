/*
 * Builds a form's controls, menus and tool buttons from tables of rows, then ties commands to
 * them. The build functions go through their rows in order and find parents by name among what
 * exists by then, so a parent's row comes before those of its children. BindCommands looks up the
 * finished items and buttons by name and therefore runs after the building. IsKind and
 * MissingControls serve the opposite direction: they compare a form that already exists with the
 * names and kinds some code expects of it.
 */
#include "common/FormLayout.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"

namespace ui = platform::ui;

namespace {

// Gives the new component back as a Control, so that BuildControls can set the common properties
// without knowing the class; T must therefore derive from ui::Control.
template <class T> ui::Control& make(ui::Component& parent, const char* name) {
    return parent.add<T>(name);
}

ui::Control& create(ui::Component& parent, const ControlRow& row) {
    switch (row.kind) {
    case ControlKind::Label:
        return make<ui::Label>(parent, row.name);
    case ControlKind::Edit:
        return make<ui::Edit>(parent, row.name);
    case ControlKind::Memo:
        return make<ui::Memo>(parent, row.name);
    case ControlKind::Button:
        return make<ui::Button>(parent, row.name);
    case ControlKind::CheckBox:
        return make<ui::CheckBox>(parent, row.name);
    case ControlKind::RadioGroup:
        return make<ui::RadioGroup>(parent, row.name);
    case ControlKind::ComboBox:
        return make<ui::ComboBox>(parent, row.name);
    case ControlKind::ListBox:
        return make<ui::ListBox>(parent, row.name);
    case ControlKind::ScrollBox:
        return make<ui::ScrollBox>(parent, row.name);
    case ControlKind::GroupBox:
        return make<ui::GroupBox>(parent, row.name);
    case ControlKind::Image:
        return make<ui::Image>(parent, row.name);
    case ControlKind::ProgressBar:
        return make<ui::ProgressBar>(parent, row.name);
    case ControlKind::StatusBar:
        return make<ui::StatusBar>(parent, row.name);
    case ControlKind::PageControl:
        return make<ui::PageControl>(parent, row.name);
    case ControlKind::TabSheet:
        return make<ui::TabSheet>(parent, row.name);
    case ControlKind::TreeView:
        return make<ui::TreeView>(parent, row.name);
    case ControlKind::StringGrid:
        return make<ui::StringGrid>(parent, row.name);
    case ControlKind::SpinEdit:
        return make<ui::SpinEdit>(parent, row.name);
    case ControlKind::TrackBar:
        return make<ui::TrackBar>(parent, row.name);
    case ControlKind::Splitter:
        return make<ui::Splitter>(parent, row.name);
    case ControlKind::Panel:
    case ControlKind::Any:
        break;
    }
    // Panel and Any both end here, as does a value without a case of its own: a row of kind Any
    // makes a plain Panel, although IsKind accepts any Control for Any.
    return make<ui::Panel>(parent, row.name);
}

} // namespace

ControlMissing::ControlMissing(const std::string& form, std::string_view name)
    : std::logic_error("control \"" + std::string(name) + "\" missing on " + form) {}

// An empty parent name puts the control directly on the form; otherwise the parent is looked up
// through the form, which also finds controls made by earlier rows of this call. An exception on
// the way leaves the controls of the earlier rows in place.
void BuildControls(ui::Component& form, std::span<const ControlRow> rows) {
    for (const auto& row : rows) {
        ui::Component& parent = *row.parent ? Need<ui::Component>(form, row.parent) : form;
        ui::Control& c = create(parent, row);
        c.SetBounds(row.left, row.top, row.width, row.height);
        // An empty caption in the row leaves whatever caption the new control starts with.
        if (*row.caption) c.SetCaption(row.caption);
        c.HelpContext = row.helpContext;
        if (!row.visible) c.SetVisible(false);
        c.FontStyle = row.fontStyle;
        c.Anchors = row.anchors;
        // Items given to a control that is not an ItemsControl are ignored, and an empty list
        // leaves the control's items untouched.
        if (auto* list = dynamic_cast<ui::ItemsControl*>(&c); list && !row.items.empty())
            list->SetItems(row.items);
    }
}

// Parents are searched from the given menu and not from the form, so rows can hang only below this
// menu. A submenu's row stands before the rows that name it as parent; an empty parent name makes
// a top-level entry.
void BuildMenu(ui::MenuItem& menu, std::span<const MenuRow> rows) {
    for (const auto& row : rows) {
        ui::MenuItem& parent = *row.parent ? Need<ui::MenuItem>(menu, row.parent) : menu;
        ui::MenuItem& item = parent.add<ui::MenuItem>(row.name);
        item.SetCaption(row.caption);
        item.ShortCut = row.shortCut;
    }
}

void BuildToolButtons(ui::Component& form, std::span<const ToolButtonRow> rows) {
    for (const auto& row : rows) {
        ui::Component& parent = *row.parent ? Need<ui::Component>(form, row.parent) : form;
        auto& button = parent.add<ui::Button>(row.name);
        button.SetBounds(row.left, row.top, row.width, row.height);
        button.Glyph = row.glyph;
    }
}

CommandMissing::CommandMissing(const std::string& form, std::string_view command)
    : std::logic_error("command \"" + std::string(command) + "\" missing on " + form) {}

namespace {
// Returns a copy of the command, so the handlers do not depend on the map once they are bound.
// Whatever the command itself refers to must still live when it is clicked.
std::function<void()> commandOf(const ui::Component& form, const CommandMap& commands, const char* name) {
    auto it = commands.find(std::string_view(name));
    if (it == commands.end()) throw CommandMissing(form.Name(), name);
    return it->second;
}
} // namespace

// Commands are looked up while binding, not on the click, so a name absent from the map throws
// CommandMissing here; rows bound before it keep their handlers. A row with an empty command
// leaves OnClick as it is. Menu items are searched from the form, so the menu must belong to it by
// now. The handlers drop the sender, as commands take no arguments.
void BindCommands(ui::Component& form, std::span<const MenuRow> menu, std::span<const ToolButtonRow> buttons,
                  const CommandMap& commands) {
    for (const auto& row : menu)
        if (*row.command)
            Need<ui::MenuItem>(form, row.name).OnClick =
                [run = commandOf(form, commands, row.command)](ui::Component&) { run(); };
    for (const auto& row : buttons)
        if (*row.command)
            Need<ui::Button>(form, row.name).OnClick =
                [run = commandOf(form, commands, row.command)](ui::Component&) { run(); };
}

// The casts also accept classes derived from the named one, so a form may use a specialised Edit
// where Edit is expected. Any asks only for some ui::Control, and a component that is none fails
// it.
bool IsKind(const ui::Component& c, ControlKind kind) {
    switch (kind) {
    case ControlKind::Label:
        return dynamic_cast<const ui::Label*>(&c);
    case ControlKind::Edit:
        return dynamic_cast<const ui::Edit*>(&c);
    case ControlKind::Memo:
        return dynamic_cast<const ui::Memo*>(&c);
    case ControlKind::Button:
        return dynamic_cast<const ui::Button*>(&c);
    case ControlKind::CheckBox:
        return dynamic_cast<const ui::CheckBox*>(&c);
    case ControlKind::RadioGroup:
        return dynamic_cast<const ui::RadioGroup*>(&c);
    case ControlKind::ComboBox:
        return dynamic_cast<const ui::ComboBox*>(&c);
    case ControlKind::ListBox:
        return dynamic_cast<const ui::ListBox*>(&c);
    case ControlKind::Panel:
        return dynamic_cast<const ui::Panel*>(&c);
    case ControlKind::ScrollBox:
        return dynamic_cast<const ui::ScrollBox*>(&c);
    case ControlKind::GroupBox:
        return dynamic_cast<const ui::GroupBox*>(&c);
    case ControlKind::Image:
        return dynamic_cast<const ui::Image*>(&c);
    case ControlKind::ProgressBar:
        return dynamic_cast<const ui::ProgressBar*>(&c);
    case ControlKind::StatusBar:
        return dynamic_cast<const ui::StatusBar*>(&c);
    case ControlKind::PageControl:
        return dynamic_cast<const ui::PageControl*>(&c);
    case ControlKind::TabSheet:
        return dynamic_cast<const ui::TabSheet*>(&c);
    case ControlKind::TreeView:
        return dynamic_cast<const ui::TreeView*>(&c);
    case ControlKind::StringGrid:
        return dynamic_cast<const ui::StringGrid*>(&c);
    case ControlKind::SpinEdit:
        return dynamic_cast<const ui::SpinEdit*>(&c);
    case ControlKind::TrackBar:
        return dynamic_cast<const ui::TrackBar*>(&c);
    case ControlKind::Splitter:
        return dynamic_cast<const ui::Splitter*>(&c);
    case ControlKind::Any:
        return dynamic_cast<const ui::Control*>(&c);
    }
    return false;
}

// Goes through the whole list instead of stopping at the first fault, so one call names each
// absent or wrongly typed control, in the order of the references. An empty result means that all
// were found with a fitting kind.
std::vector<std::string> MissingControls(const ui::Component& form, std::span<const ControlRef> used) {
    std::vector<std::string> missing;
    for (const auto& ref : used) {
        const ui::Component* c = form.findComponent(ref.name);
        if (!c || !IsKind(*c, ref.kind)) missing.push_back(ref.name);
    }
    return missing;
}
