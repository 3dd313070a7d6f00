/*
 * Builds a dialog from a table of rows, binds its controls by name and moves three texts between
 * the edit boxes and one section of the settings file. The texts are read at the end of
 * construction and written by OK. Without a settings file the boxes stay as built, and OK just
 * closes the window.
 */
#include "analyzer/forms/MPrint.h"

#include "common/MIni.h"
#include "common/MMessage.h"

TPrintForm* PrintForm = nullptr;

namespace {
constexpr const char* Section = "PrintData";
}

std::span<const ControlRow> TPrintForm::Layout() {
    using K = ControlKind;
    // Static because the returned span does not own the rows; they must outlive the call.
    static const std::vector<ControlRow> rows = {
        {K::GroupBox, "PrintFuss", "", 8, 8, 376, 120},
        {K::Label, "LName", "PrintFuss", 12, 24, 90, 18, "Bearbeiter:"},
        {K::Edit, "EName", "PrintFuss", 110, 20, 254, 24},
        {K::Label, "LCompany", "PrintFuss", 12, 56, 90, 18, "Firma:"},
        {K::Edit, "ECompany", "PrintFuss", 110, 52, 254, 24},
        {K::Label, "LProjekt", "PrintFuss", 12, 88, 90, 18, "Projekt:"},
        {K::Edit, "EProjekt", "PrintFuss", 110, 84, 254, 24},
        {K::Button, "BOK", "", 8, 140, 96, 30, "OK"},
        {K::Button, "BSchliessen", "", 148, 140, 96, 30, "Schließen"},
        {K::Button, "BHilfe", "", 288, 140, 96, 30, "Hilfe", 19},
    };
    return rows;
}

std::span<const CaptionRow> TPrintForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(308), ""},         {TextNo(310), "LName"},
        {TextNo(311), "LCompany"}, {TextNo(312), "LProjekt"},
        {TextNo(1), "BOK"},        {TextNo(2), "BSchliessen"},
        {TextNo(4), "BHilfe"},     {TextNo(231), "PrintFuss", T::Hint},
    };
    return rows;
}

namespace {
// Returns the form so that the call fits into the initializer of PrintFuss. That member is
// declared first and therefore initialized first, so the controls exist before the other
// references look them up by name. Moving another control reference ahead of it in the class would
// break this.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TPrintForm::Layout());
    return f;
}
} // namespace

TPrintForm::TPrintForm()
    : ui::Form("PrintForm"), PrintFuss(Need<ui::GroupBox>(built(*this), "PrintFuss")),
      LName(Need<ui::Label>(*this, "LName")), LCompany(Need<ui::Label>(*this, "LCompany")),
      LProjekt(Need<ui::Label>(*this, "LProjekt")), EName(Need<ui::Edit>(*this, "EName")),
      ECompany(Need<ui::Edit>(*this, "ECompany")), EProjekt(Need<ui::Edit>(*this, "EProjekt")),
      BOK(Need<ui::Button>(*this, "BOK")), BSchliessen(Need<ui::Button>(*this, "BSchliessen")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetCaption("Druckoptionen");
    SetBounds(0, 0, 392, 197);
    Position = ui::FormPosition::ScreenCenter;
    Border = ui::BorderStyle::Dialog;
    HelpContext = 19;
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BSchliessen.OnClick = [this](ui::Component&) { Close(); };
    BHilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(19); };
    // Comes last because it fills the edit boxes.
    FormCreate();
}

void TPrintForm::FormCreate() {
    if (!ProgramIni) return;
    EName.SetText(ProgramIni->ReadString(Section, "Ersteller", ""));
    ECompany.SetText(ProgramIni->ReadString(Section, "Firma", ""));
    EProjekt.SetText(ProgramIni->ReadString(Section, "Projekt", ""));
}

void TPrintForm::BOKClick() {
    if (ProgramIni) {
        // The three texts go through one batch and one commit. If that fails, the error is shown
        // and the return skips Close, so the dialog keeps what was typed and OK can be tried
        // again.
        platform::ini::IniFile::Batch batch(*ProgramIni);
        batch.WriteString(Section, "Ersteller", EName.Text());
        batch.WriteString(Section, "Firma", ECompany.Text());
        batch.WriteString(Section, "Projekt", EProjekt.Text());
        if (!batch.Commit()) {
            ShowIniWriteError(*ProgramIni);
            return;
        }
    }
    Close();
}
