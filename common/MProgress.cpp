#include "common/MProgress.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"

TProgressForm* ProgressForm = nullptr;

namespace {
// A label above a bar from 0 to 100.
const ControlRow Controls[] = {
    {ControlKind::Label, "ProgressLabel", "", 10, 8, 280, 18},
    {ControlKind::ProgressBar, "Progress", "", 10, 32, 280, 20},
};
} // namespace

std::span<const ControlRow> TProgressForm::Layout() {
    return Controls;
}

TProgressForm::TProgressForm()
    : ui::Form("ProgressForm"),
      ProgressLabel((BuildControls(*this, Layout()), Need<ui::Label>(*this, "ProgressLabel"))),
      Progress(Need<ui::ProgressBar>(*this, "Progress")) {
    SetCaption("Fortschritt");
    Position = ui::FormPosition::ScreenCenter;
    SetBounds(0, 0, 300, 80);
}

void TProgressForm::SetCaptions() {
    SetCaption(LoadMessage(313));
}
