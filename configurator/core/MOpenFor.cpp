/*
 * Builds the bus-type dialog from a table of controls, preselects the current bus on activation
 * and stores the tick on closing. OpenProject reads the choice from BusTyp once ShowModal returns,
 * however the dialog was closed.
 */
#include "configurator/core/MOpenFor.h"

#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "configurator/core/MFormUnit.h"

TOpenForForm* OpenForForm = nullptr;

namespace {
// The bus types in the order of the bus-type switch (0 CPU, 1 Ethernet, 2 Profibus).
const ControlRow Controls[] = {
    {ControlKind::RadioGroup,
     "BusTyp",
     "",
     10,
     10,
     200,
     100,
     "Öffnen für",
     0,
     {"&SystemQ20", "&Ethernet", "&Profibus"}},
    {ControlKind::CheckBox, "NeverAgainBox", "", 10, 118, 200, 20, "Nicht mehr anzeigen"},
    {ControlKind::Button, "OK", "", 70, 148, 80, 25, "OK"},
};
} // namespace

std::span<const ControlRow> TOpenForForm::Layout() {
    return Controls;
}

// The comma expression runs BuildControls before the first lookup, since Need finds the controls
// by name. BusTyp must therefore stay declared ahead of the other two references.
TOpenForForm::TOpenForForm()
    : ui::Form("OpenForForm"),
      BusTyp((BuildControls(*this, Layout()), Need<ui::RadioGroup>(*this, "BusTyp"))),
      NeverAgainBox(Need<ui::CheckBox>(*this, "NeverAgainBox")), OK(Need<ui::Button>(*this, "OK")) {
    SetCaption("Projekt");
    Position = ui::FormPosition::DesktopCenter;
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 220, 200);
    OK.ModalResult = ui::mrOk;
    OnActivate = [this](ui::Component&) {
        // The cast relies on BusType's values following the order of the radio rows.
        if (MForm) BusTyp.SetItemIndex(static_cast<int>(MForm->CurrentBusType()));
    };
    // Closing by OK or any other way keeps the tick of "Nicht mehr anzeigen".
    OnClose = [this](ui::Component&, ui::CloseAction&) {
        // True means the dialog is skipped: OpenProject shows it only while this key reads false,
        // its default.
        if (NeverAgainBox.Checked() && ProgramIni && !ProgramIni->WriteBool("LAN", "ShowOpenFor", true))
            ShowIniWriteError(*ProgramIni);
    };
    OK.OnClick = [this](ui::Component&) { Close(); };
}

void TOpenForForm::SetCaptions() {
    SetCaption(LoadMessage(315));
    BusTyp.SetCaption(LoadMessage(316));
    NeverAgainBox.SetCaption(LoadMessage(314));
}
