/*
 * Moves two settings, the GSD file name and the label choice, between the ini file, the dialog's
 * controls and CurrentLabelOptions. readStored goes from the ini to the controls, TakeOptions from
 * the controls to CurrentLabelOptions, and BOKClick writes them back to the ini. Cancelling goes
 * through readStored again, so edits that were not confirmed don't stay in the controls for a
 * later TakeOptions.
 */
#include "tools/corla/MOptionen.h"

#include "common/MIni.h"
#include "common/MMessage.h"
#include "platform/ui/Application.h"

TOptionForm* OptionForm = nullptr;
LabelOptions CurrentLabelOptions;

namespace {
// The constructor and Captions() find controls by these names, so a renamed row must be renamed
// there too. The order of the radio items is the stored value: 0 for Kommentar, 1 for Symbol.
const ControlRow Controls[] = {
    {ControlKind::Label, "Label1", "", 16, 16, 140, 20, "GSD-Datei Name :"},
    {ControlKind::Edit, "GSDName", "", 160, 12, 180, 24},
    {ControlKind::RadioGroup,
     "Beschriftung",
     "",
     16,
     48,
     324,
     72,
     "Beschriftung",
     0,
     {"&Kommentar", "&Symbol"}},
    {ControlKind::Button, "BOK", "", 16, 136, 100, 30, "OK"},
    {ControlKind::Button, "BAbbruch", "", 128, 136, 100, 30, "Abbruch"},
    {ControlKind::Button, "BHilfe", "", 240, 136, 100, 30, "Hilfe", 14},
};
} // namespace

std::span<const ControlRow> TOptionForm::Layout() {
    return Controls;
}

std::span<const CaptionRow> TOptionForm::Captions() {
    using T = CaptionTarget;
    // Static, because the returned span only points at the rows.
    static const CaptionRow rows[] = {
        {TextNo(7459), ""},
        {TextNo(129), "Label1"},
        {TextNo(130), "Beschriftung"},
        {TextNo(131), "Beschriftung", T::Item, 0},
        {TextNo(132), "Beschriftung", T::Item, 1},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbruch"},
        {TextNo(4), "BHilfe"},
    };
    return rows;
}

// Members initialise in the order of their declaration, so Label1's comma expression builds all
// controls before the first Need looks one up. captions_ comes last because its setter works on
// the finished controls.
TOptionForm::TOptionForm(platform::ini::IniFile& ini)
    : ui::Form("OptionForm"), Label1((BuildControls(*this, Layout()), Need<ui::Label>(*this, "Label1"))),
      GSDName(Need<ui::Edit>(*this, "GSDName")), Beschriftung(Need<ui::RadioGroup>(*this, "Beschriftung")),
      BOK(Need<ui::Button>(*this, "BOK")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), ini_(ini),
      captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetCaption("Optionen");
    Border = ui::BorderStyle::Dialog;
    Position = ui::FormPosition::ScreenCenter;
    HelpContext = 14;
    SetBounds(0, 0, 364, 214);
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAbbruch.OnClick = [this](ui::Component&) { BAbbruchClick(); };
    BHilfe.OnClick = [this](ui::Component&) { BHilfeClick(); };
    // The stored options are in the controls from the start, so that a run before the dialog was
    // ever shown uses them too.
    readStored();
    TakeOptions();
}

void TOptionForm::readStored() {
    GSDName.SetText(ini_.ReadString(OptionSection, "GSDDatei", DefaultGsdFile));
    long b = ini_.ReadInteger(OptionSection, "Beschriftung", 0);
    // Any stored number but 1 selects the first item, so a 7 in the ini reads as 0.
    Beschriftung.SetItemIndex(b == 1 ? 1 : 0);
}

void TOptionForm::FormActivate() {
    readStored();
}

// Leaves canClose alone, so closing is not refused here.
void TOptionForm::FormCloseQuery(bool&) {
    // Every close but OK's re-reads the stored values.
    if (!closing_) readStored();
}

void TOptionForm::TakeOptions() {
    CurrentLabelOptions.GsdFile = GSDName.Text();
    // No selection counts as 0, like the first item.
    CurrentLabelOptions.Beschriftung = Beschriftung.ItemIndex() == 1 ? 1 : 0;
}

void TOptionForm::BOKClick() {
    // Must come before the batch, which writes Beschriftung from CurrentLabelOptions.
    TakeOptions();
    platform::ini::IniFile::Batch batch(ini_);
    batch.WriteString(OptionSection, "GSDDatei", GSDName.Text());
    batch.WriteInteger(OptionSection, "Beschriftung", CurrentLabelOptions.Beschriftung);
    // A failed write is reported, but the dialog still closes with mrOk and the new options stay
    // in force.
    if (!batch.Commit()) ShowIniWriteError(ini_);
    // Set around Close so that FormCloseQuery keeps the confirmed values in the controls; cleared
    // afterwards so that a later close by other means re-reads the ini.
    closing_ = true;
    SetModalResult(ui::mrOk);
    Close();
    closing_ = false;
}

void TOptionForm::BAbbruchClick() {
    // Only the controls go back; CurrentLabelOptions was not touched by the edits.
    readStored();
    closing_ = true;
    SetModalResult(ui::mrCancel);
    Close();
    closing_ = false;
}

void TOptionForm::BHilfeClick() {
    ui::application().HelpContext(14);
}
