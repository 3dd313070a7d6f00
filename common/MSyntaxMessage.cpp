#include "common/MSyntaxMessage.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "platform/ui/Controls.h"

TMessageForm* MessageForm = nullptr;

namespace {
// The message lines fill the window.
const ControlRow Controls[] = {
    {ControlKind::ListBox, "MessBox", "", 0, 0, 273, 97},
};
} // namespace

std::span<const ControlRow> TMessageForm::Layout() {
    return Controls;
}

TMessageForm::TMessageForm()
    : ui::Form("MessageForm"),
      MessBox((BuildControls(*this, Layout()), Need<ui::ListBox>(*this, "MessBox"))) {
    SetCaption("Meldungen");
    StayOnTop = true;
    SetBounds(0, 0, 273, 97);
}

void TMessageForm::SetCaptions() {
    SetCaption(LoadMessage(320));
}
