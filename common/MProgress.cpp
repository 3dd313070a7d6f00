/*
 * Drives one shared progress window through a global pointer, which starts as null and is tested
 * by each function. ShowProgress sets up range, text and place; SetProgressPosition then moves
 * just the bar and has to use the same scale. CloseProgress hides the window without destroying
 * it, so a later run can show it again.
 */
#include "common/MProgress.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "platform/ui/Application.h"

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

// ProgressLabel is declared first and so initialized first: its comma expression builds the
// controls before either Need looks one up.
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

void ShowProgress(const std::string& text, int minimum, std::int64_t position, std::int64_t maximum) {
    if (!ProgressForm) return;
    auto& bar = ProgressForm->Progress;
    // A maximum of 3200 gives a bar ending at 200, on which position 1600 stands at 100.
    bar.SetRange(minimum, static_cast<int>(maximum / 16));
    bar.SetPosition(static_cast<int>(position / 16));
    ProgressForm->ProgressLabel.SetCaption(text);
    ProgressForm->Position = ui::FormPosition::ScreenCenter;
    ProgressForm->Show();
    ui::application().Repaint(ProgressForm->ProgressLabel);
}

void SetProgressPosition(std::int64_t position) {
    if (ProgressForm) ProgressForm->Progress.SetPosition(static_cast<int>(position / 16));
}

void CloseProgress() {
    if (ProgressForm) ProgressForm->Hide();
}
