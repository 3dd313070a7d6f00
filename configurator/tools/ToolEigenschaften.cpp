/*
 * Shows the dialog for one tool's title, program, working folder and parameter, and passes the
 * entered texts on when the user presses OK. The window holds no tool of its own: ToolOptionForm
 * fills or clears the four edit fields before showing it. BOKClick then packs the texts into a
 * TOOLDATA and lets ToolOptionForm->Adding decide between ToolAdded and ToolEdited. Controls are
 * found by the names in the layout table, so a rename must be made both there and in the
 * constructor.
 */
#include "configurator/tools/ToolEigenschaften.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/tools/ToolOptions.h"

#include <filesystem>

TToolForm* ToolForm = nullptr;

namespace {

const ControlRow Controls[] = {
    {ControlKind::Label, "ToolTitelLabel", "", 8, 12, 110, 17, "&Titel:"},
    {ControlKind::Edit, "ToolTitel", "", 120, 8, 250, 21},
    {ControlKind::Label, "ToolProgramLabel", "", 8, 42, 110, 17, "&Programm:"},
    {ControlKind::Edit, "ToolProgram", "", 120, 38, 250, 21},
    {ControlKind::Label, "ToolWorkingLabel", "", 8, 72, 110, 17, "&Arbeitsverzeichnis:"},
    {ControlKind::Edit, "ToolWorking", "", 120, 68, 250, 21},
    {ControlKind::Label, "ToolParameterLabel", "", 8, 102, 110, 17, "&Parameter:"},
    {ControlKind::Edit, "ToolParameter", "", 120, 98, 250, 21},
    {ControlKind::Button, "BOK", "", 8, 136, 85, 25, "OK", ToolHelpContext},
    {ControlKind::Button, "BAuswaehlen", "", 100, 136, 85, 25, "&Auswählen", ToolHelpContext},
    {ControlKind::Button, "BAbbrechen", "", 192, 136, 85, 25, "&Abbrechen", ToolHelpContext},
    {ControlKind::Button, "BHilfe", "", 284, 136, 85, 25, "&Hilfe", ToolHelpContext},
};

const CaptionRow Captions[] = {
    {TextNo(1711), ""},
    {TextNo(1712), "ToolTitelLabel"},
    {TextNo(1713), "ToolProgramLabel"},
    {TextNo(1714), "ToolWorkingLabel"},
    {TextNo(1715), "ToolParameterLabel"},
    {TextNo(1), "BOK"},
    {TextNo(3), "BAbbrechen"},
    {TextNo(85), "BAuswaehlen"},
    {TextNo(4), "BHilfe"},
};

} // namespace

std::span<const ControlRow> TToolForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TToolForm::CaptionRows() {
    return Captions;
}

// The comma expression in the first initializer builds all controls before Need looks one up.
// Members are initialized in declaration order, so ToolTitel must stay the first control reference
// declared in the class.
TToolForm::TToolForm()
    : ui::Form("ToolForm"), ToolTitel((BuildControls(*this, Layout()), Need<ui::Edit>(*this, "ToolTitel"))),
      ToolProgram(Need<ui::Edit>(*this, "ToolProgram")), ToolWorking(Need<ui::Edit>(*this, "ToolWorking")),
      ToolParameter(Need<ui::Edit>(*this, "ToolParameter")), BOK(Need<ui::Button>(*this, "BOK")),
      BAuswaehlen(Need<ui::Button>(*this, "BAuswaehlen")), BAbbrechen(Need<ui::Button>(*this, "BAbbrechen")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), ToolDialog(add<ui::OpenDialog>("ToolDialog")) {
    SetCaption("Tool Eigenschaften");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 386, 200);
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAuswaehlen.OnClick = [this](ui::Component&) { BAuswaehlenClick(); };
    BAbbrechen.OnClick = [this](ui::Component&) { BAbbrechenClick(); };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    ToolForm = this;
}

void TToolForm::BAuswaehlenClick() {
    ToolDialog.InitialDir = GetProgramDir();
    ToolDialog.FileName.clear();
    // A cancelled dialog leaves the four fields as they were.
    if (!ToolDialog.Execute()) return;
    // Choosing /usr/bin/env fills in program /usr/bin/env, folder /usr/bin/ and title env; a title
    // typed earlier is replaced.
    const std::filesystem::path chosen = std::filesystem::absolute(ToolDialog.FileName);
    ToolProgram.SetText(chosen.string());
    // The folder keeps its trailing separator, as the Windows path of a folder did.
    ToolWorking.SetText(chosen.parent_path().string() + "/");
    ToolTitel.SetText(chosen.filename().string());
}

void TToolForm::BOKClick() {
    // The order follows the members of TOOLDATA, with Parameter before Working, unlike the order
    // of the fields in the window.
    TOOLDATA tool{ToolTitel.Text(), ToolProgram.Text(), ToolParameter.Text(), ToolWorking.Text()};
    if (ToolOptionForm) {
        if (ToolOptionForm->Adding)
            ToolOptionForm->ToolAdded(tool);
        else
            ToolOptionForm->ToolEdited(tool);
    }
    // The window closes even when ToolAdded drops a tool that has no program.
    Close();
}

void TToolForm::BAbbrechenClick() {
    Close();
}

void TToolForm::BHilfeClick() {
    ui::application().HelpContext(ToolHelpContext);
}

void TToolForm::SetCaptions() {
    ApplyCaptionRows(*this, Captions);
}
