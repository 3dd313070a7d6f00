// The progress window TProgressForm ("Fortschritt": a label above a bar from 0 to 100), shared by the GUI
// programs. Created and translated with the other forms.
#pragma once

#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace ui = platform::ui;

class TProgressForm : public ui::Form {
public:
    TProgressForm();
    ui::Label& ProgressLabel;
    ui::ProgressBar& Progress;
    void SetCaptions();
    static std::span<const ControlRow> Layout();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TProgressForm* ProgressForm;

// The progress window of a long run. The bar counts in units of 16, so that large counts stay within its
// range: ShowProgress sets its minimum to `minimum`, its maximum to maximum div 16 and its position to
// position div 16, shows the text, places the window centred and shows it (not modal), and paints the
// label at once. SetProgressPosition moves the bar to position div 16; CloseProgress hides the window.
// Without a progress window they do nothing.
void ShowProgress(const std::string& text, int minimum, std::int64_t position, std::int64_t maximum);
void SetProgressPosition(std::int64_t position);
void CloseProgress();
