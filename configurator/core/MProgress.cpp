/*
 * Builds a small progress window with a label above a bar and reloads its caption from the message
 * table.
 */
#include "configurator/core/MProgress.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"

TProgressForm* ProgressForm = nullptr;

TProgressForm::TProgressForm()
    : ui::Form("ProgressForm"), ProgressLabel(add<ui::Label>("ProgressLabel")),
      Progress(add<ui::ProgressBar>("Progress")) {
    SetCaption("Fortschritt");
    Position = ui::FormPosition::ScreenCenter;
    SetBounds(0, 0, 300, 80);
    // 280 wide in a 300 form leaves 10 each side.
    ProgressLabel.SetBounds(10, 8, 280, 18);
    Progress.SetBounds(10, 32, 280, 20);
}

void TProgressForm::SetCaptions() {
    SetCaption(LoadMessage(313));
}
