#include "configurator/core/MOpenFor.h"

#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "configurator/core/MFormUnit.h"

TOpenForForm* OpenForForm = nullptr;

TOpenForForm::TOpenForForm()
    : ui::Form("OpenForForm"), BusTyp(add<ui::RadioGroup>("BusTyp")),
      NeverAgainBox(add<ui::CheckBox>("NeverAgainBox")), OK(add<ui::Button>("OK")) {
    SetCaption("Projekt");
    Position = ui::FormPosition::DesktopCenter;
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 220, 190);
    BusTyp.SetCaption("Öffnen für");
    BusTyp.SetItems({"&SystemQ20", "&Ethernet", "&Profibus"});
    BusTyp.SetBounds(10, 10, 200, 100);
    NeverAgainBox.SetCaption("Nicht mehr anzeigen");
    NeverAgainBox.SetBounds(10, 118, 200, 20);
    OK.SetCaption("OK");
    OK.ModalResult = ui::mrOk;
    OK.SetBounds(70, 148, 80, 25);
    OnActivate = [this](ui::Component&) {
        if (MForm) BusTyp.SetItemIndex(static_cast<int>(MForm->CurrentBusType()));
    };
    // Closing by OK or any other way keeps the tick of "Nicht mehr anzeigen".
    OnClose = [this](ui::Component&, ui::CloseAction&) {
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
