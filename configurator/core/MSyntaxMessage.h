// The message window "Meldungen" (TMessageForm): one list box of message lines, staying on top.
#pragma once

#include "common/MLanguage.h"
#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TMessageForm : public ui::Form {
public:
    TMessageForm();
    ui::ListBox& MessBox;
    void SetCaptions();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TMessageForm* MessageForm;
