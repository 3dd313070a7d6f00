// The window "Tool Eigenschaften" (TToolForm): title, program, working folder and parameter of one tool,
// for adding a tool to the Tools menu or editing one; it hands the texts back to "Tools-Optionen".
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TToolForm : public ui::Form {
public:
    TToolForm();
    ui::Edit &ToolTitel, &ToolProgram, &ToolWorking, &ToolParameter;
    ui::Button &BOK, &BAuswaehlen, &BAbbrechen, &BHilfe;
    ui::OpenDialog& ToolDialog;

    void BAuswaehlenClick();
    void BOKClick();
    void BAbbrechenClick();
    void BHilfeClick();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TToolForm* ToolForm;
