// The window "Tools-Optionen" (TToolOptionForm) and the tools of the main window's Tools menu: outside
// programs the user hangs into the menu, kept in section ToolOptions of the program INI file, and started
// from there detached, each in its working folder.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"

#include <string>
#include <vector>

namespace ui = platform::ui;

// One tool.
struct TOOLDATA {
    std::string Titel, Program, Parameter, Working;
};

class TToolOptionForm : public ui::Form {
public:
    TToolOptionForm();
    ui::Panel& Tools;
    ui::ListBox& ToolListBox;
    ui::Button &BHinzu, &BClear, &BBearbeiten, &BAbbrechen, &BHilfe;

    // The tools in menu order.
    std::vector<TOOLDATA> ToolList;
    // Whether the tool window adds a tool or edits tool EditIndex.
    bool Adding = false;
    int EditIndex = -1;

    void FormCreate();
    void FormActivate();
    void BHinzuClick();
    void BClearClick();
    void BBearbeitenClick();
    void BAbbrechenClick();
    void BHilfeClick();
    // The click handler of every tool's menu item.
    void RunTool(ui::Component& sender);

    // What the tool window hands back on OK.
    void ToolEdited(const TOOLDATA& tool);
    void ToolAdded(const TOOLDATA& tool);

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    ui::MenuItem& menu() const;
    void insertMenuItem(int position, const std::string& title);
    // Writes the four keys of tool n; false when the INI file could not be written.
    bool writeTool(int n, const TOOLDATA& tool);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TToolOptionForm* ToolOptionForm;

// The help context of both tool windows.
inline constexpr int ToolHelpContext = 25;
