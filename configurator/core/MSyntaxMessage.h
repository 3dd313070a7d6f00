// The message window "Meldungen" (TMessageForm): one list box of message lines, staying on top.
#pragma once

#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TMessageForm : public ui::Form {
public:
    TMessageForm();
    ~TMessageForm() override;
    ui::ListBox& MessBox;
    void SetCaptions();

private:
    int captionSetter_ = 0;
};

extern TMessageForm* MessageForm;
