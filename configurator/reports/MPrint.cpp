/*
 * Builds the print options dialog from a table of controls and keeps its six settings in the
 * program's ini file between runs. The constructor creates the controls and binds the members to
 * them; FormCreate then fills them from the ini section, and OK writes them back under the same
 * keys. Cancel leaves the ini file untouched. The caller learns the choice from the modal result
 * and can read the options from the controls.
 */
#include "configurator/reports/MPrint.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "platform/ui/Application.h"

TPrintForm* PrintForm = nullptr;

namespace {

constexpr int PrintHelpContext = 23;

// The names here are the ones the constructor looks up and the caption rows refer to, so a renamed
// control must be changed in all three places. The German texts are those shown until SetCaptions
// applies the numbered ones.
const ControlRow Controls[] = {
    {ControlKind::CheckBox, "PrintAll", "", 12, 10, 230, 20, "&Alles drucken"},
    {ControlKind::CheckBox, "PrintDetail", "", 12, 32, 230, 20, "&Detailbericht"},
    {ControlKind::CheckBox, "PrintEtiketten", "", 12, 54, 230, 20, "Etiketten"},
    {ControlKind::Label, "LName", "", 12, 86, 70, 17, "Bearbeiter:"},
    {ControlKind::Edit, "EName", "", 90, 82, 157, 21},
    {ControlKind::Label, "LCompany", "", 12, 112, 70, 17, "Firma:"},
    {ControlKind::Edit, "ECompany", "", 90, 108, 157, 21},
    {ControlKind::Label, "LProjekt", "", 12, 138, 70, 17, "Projekt:"},
    {ControlKind::Edit, "EProjekt", "", 90, 134, 157, 21},
    {ControlKind::Button, "BOK", "", 12, 174, 75, 25, "OK"},
    {ControlKind::Button, "BSchliessen", "", 92, 174, 75, 25, "Abbrechen"},
    {ControlKind::Button, "BHilfe", "", 172, 174, 75, 25, "&Hilfe", PrintHelpContext},
};

// PrintAll and PrintDetail occur twice, once for the caption and once for the hint.
const CaptionRow Captions[] = {
    {TextNo(308), ""},
    {TextNo(304), "PrintDetail"},
    {TextNo(306), "PrintAll"},
    {TextNo(310), "LName"},
    {TextNo(311), "LCompany"},
    {TextNo(312), "LProjekt"},
    {TextNo(307), "PrintEtiketten"},
    {TextNo(1), "BOK"},
    {TextNo(3), "BSchliessen"},
    {TextNo(4), "BHilfe"},
    {TextNo(229), "PrintAll", CaptionTarget::Hint},
    {TextNo(230), "PrintDetail", CaptionTarget::Hint},
};

constexpr const char* Section = "PrintData";

} // namespace

std::span<const ControlRow> TPrintForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TPrintForm::CaptionRows() {
    return Captions;
}

// The controls are built inside the initialiser of PrintAll, by the comma operator, because the
// references can only be bound to controls that exist. PrintAll must therefore stay the first of
// these members in the class, as members are initialised in the order of their declaration.
TPrintForm::TPrintForm()
    : ui::Form("PrintForm"),
      PrintAll((BuildControls(*this, Layout()), Need<ui::CheckBox>(*this, "PrintAll"))),
      PrintDetail(Need<ui::CheckBox>(*this, "PrintDetail")),
      PrintEtiketten(Need<ui::CheckBox>(*this, "PrintEtiketten")), EName(Need<ui::Edit>(*this, "EName")),
      ECompany(Need<ui::Edit>(*this, "ECompany")), EProjekt(Need<ui::Edit>(*this, "EProjekt")),
      BOK(Need<ui::Button>(*this, "BOK")), BSchliessen(Need<ui::Button>(*this, "BSchliessen")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")) {
    SetCaption("Druckoptionen");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 259, 226);
    OnCreate = [this](ui::Component&) { FormCreate(); };
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BSchliessen.OnClick = [this](ui::Component&) { BSchliessenClick(); };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    PrintForm = this;
}

void TPrintForm::FormCreate() {
    // Without an ini file the controls keep the state they were built with.
    if (!ProgramIni) return;
    PrintAll.SetChecked(ProgramIni->ReadBool(Section, "PrintAll", false));
    PrintDetail.SetChecked(ProgramIni->ReadBool(Section, "PrintDetail", false));
    PrintEtiketten.SetChecked(ProgramIni->ReadBool(Section, "PrintEtiketten", false));
    // The ini keys are not the control names here: EName is stored as Ersteller, ECompany as
    // Firma. Reading and writing must use the same ones.
    EName.SetText(ProgramIni->ReadString(Section, "Ersteller", ""));
    ECompany.SetText(ProgramIni->ReadString(Section, "Firma", ""));
    EProjekt.SetText(ProgramIni->ReadString(Section, "Projekt", ""));
}

void TPrintForm::BOKClick() {
    if (ProgramIni) {
        // The six values are collected and written by one Commit. If that fails the user is told,
        // but the dialog still closes with OK, so the chosen options apply to this run.
        platform::ini::IniFile::Batch batch(*ProgramIni);
        batch.WriteBool(Section, "PrintAll", PrintAll.Checked());
        batch.WriteBool(Section, "PrintDetail", PrintDetail.Checked());
        batch.WriteBool(Section, "PrintEtiketten", PrintEtiketten.Checked());
        batch.WriteString(Section, "Ersteller", EName.Text());
        batch.WriteString(Section, "Firma", ECompany.Text());
        batch.WriteString(Section, "Projekt", EProjekt.Text());
        if (!batch.Commit()) ShowIniWriteError(*ProgramIni);
    }
    SetModalResult(ui::mrOk);
    Close();
}

void TPrintForm::BSchliessenClick() {
    SetModalResult(ui::mrCancel);
    Close();
}

void TPrintForm::BHilfeClick() {
    ui::application().HelpContext(PrintHelpContext);
}

void TPrintForm::SetCaptions() {
    ApplyCaptionRows(*this, Captions);
}
