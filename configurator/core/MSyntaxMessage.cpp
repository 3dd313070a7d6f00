/*
 * The window starts with a fixed caption and size; SetCaptions later replaces the caption with the
 * text of message 320.
 */
#include "configurator/core/MSyntaxMessage.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"

TMessageForm* MessageForm = nullptr;

TMessageForm::TMessageForm() : ui::Form("MessageForm"), MessBox(add<ui::ListBox>("MessBox")) {
    SetCaption("Meldungen");
    StayOnTop = true;
    SetBounds(0, 0, 273, 97);
    MessBox.SetBounds(0, 0, 273, 97);
}

void TMessageForm::SetCaptions() {
    SetCaption(LoadMessage(320));
}
