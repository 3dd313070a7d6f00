// The progress window TProgressForm ("Fortschritt": a label above a bar from 0 to 100), shared by the GUI
// programs. Created and translated with the other forms.
#pragma once

#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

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
