// The message window "Meldungen" (TMessageForm): one list box of message lines, staying on top. Shared by
// the GUI programs.
#pragma once

#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TMessageForm : public ui::Form {
public:
    TMessageForm();
    ui::ListBox& MessBox;
    void SetCaptions();
    static std::span<const ControlRow> Layout();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TMessageForm* MessageForm;
