// A window described as data: one row per control (kind, name, parent, bounds, caption, help context,
// items), built by one call in row order. Code finds the controls through `Need<T>`, which fails with the
// control's name instead of handing out a null pointer; the names a form's handlers and record classes
// use are listed as data too (`ControlRef`), and `MissingControls` checks them against the form, so a
// test catches a misspelt or mistyped name before a user meets it.
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Menu.h"

#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class ControlKind {
    Label,
    Edit,
    Memo,
    Button,
    CheckBox,
    RadioGroup,
    ComboBox,
    ListBox,
    Panel,
    ScrollBox,
    GroupBox,
    Image,
    ProgressBar,
    StatusBar,
    PageControl,
    TabSheet,
    TreeView,
    StringGrid,
    SpinEdit,
    TrackBar,
    Splitter,
    Any, // any control (for a name whose kind does not matter)
};

struct ControlRow {
    ControlKind kind;
    const char* name;
    const char* parent; // "" for the form's client area
    int left = 0, top = 0, width = 0, height = 0;
    const char* caption = "";
    int helpContext = 0;
    std::vector<std::string> items = {};
    bool visible = true;
    unsigned fontStyle = 0; // FontStyle flags of the control's font (fsBold ...)
    // The edges of its parent it keeps its distance to (AnchorFlag: akLeft ...), so that it grows with a
    // window the user makes larger.
    unsigned anchors = platform::ui::akLeft | platform::ui::akTop;
};

// Anchored to all four edges: the control grows and shrinks with its window.
inline constexpr unsigned AnchorsAll =
    platform::ui::akLeft | platform::ui::akTop | platform::ui::akRight | platform::ui::akBottom;

// Creates the controls of the rows in order; a parent must be an earlier row (or the form).
void BuildControls(platform::ui::Component& form, std::span<const ControlRow> rows);

// A menu item as data, in menu order below its parent ("" for the menu itself). The caption is the design
// text ("-" makes a separator), `text` the catalogue number the caption setter gives it (0: none),
// `command` the name of what it runs ("" for a menu that opens others, or a separator).
struct MenuRow {
    const char* name;
    const char* parent;
    const char* caption;
    unsigned text = 0;
    const char* shortCut = "";
    const char* command = "";
};
// Creates the items of the rows below `menu` in order; a parent must be an earlier row.
void BuildMenu(platform::ui::MenuItem& menu, std::span<const MenuRow> rows);

// A tool button as data: its bounds on its bar, its picture (a name in the program's icon folder), the
// catalogue number of its hint, and the command it runs.
struct ToolButtonRow {
    const char* name;
    const char* parent;
    int left = 0, top = 0, width = 0, height = 0;
    const char* glyph = "";
    unsigned hint = 0;
    const char* command = "";
};
void BuildToolButtons(platform::ui::Component& form, std::span<const ToolButtonRow> rows);

// The handlers of a form's commands by name.
using CommandMap = std::map<std::string, std::function<void()>, std::less<>>;
// A row names a command that the form does not have.
class CommandMissing : public std::logic_error {
public:
    CommandMissing(const std::string& form, std::string_view command);
};
// Every item and button whose row names a command runs that command's handler when clicked; a command
// the map lacks throws CommandMissing naming it.
void BindCommands(platform::ui::Component& form, std::span<const MenuRow> menu,
                  std::span<const ToolButtonRow> buttons, const CommandMap& commands);

// A control that code looks up is not there, or is of another kind.
class ControlMissing : public std::logic_error {
public:
    ControlMissing(const std::string& form, std::string_view name);
};

// The control of that name and kind below `owner`; throws ControlMissing naming it otherwise.
template <class T> T& Need(const platform::ui::Component& owner, std::string_view name) {
    if (auto* c = dynamic_cast<T*>(owner.findComponent(name))) return *c;
    throw ControlMissing(owner.Name(), name);
}

// A name that code uses, with the kind it expects.
struct ControlRef {
    const char* name;
    ControlKind kind;
};

bool IsKind(const platform::ui::Component& c, ControlKind kind);
// The names of the list that the form lacks or holds as another kind.
std::vector<std::string> MissingControls(const platform::ui::Component& form,
                                         std::span<const ControlRef> used);
