// The bus-type dialog TOpenForForm, shown modally for a new project: "Öffnen für" SystemQ20, Ethernet or
// Profibus, and "Nicht mehr anzeigen", which keeps it away from then on (LAN/ShowOpenFor in topaxa.ini).
#pragma once

#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TOpenForForm : public ui::Form {
public:
    TOpenForForm();
    ui::RadioGroup& BusTyp;
    ui::CheckBox& NeverAgainBox;
    ui::Button& OK;
    void SetCaptions();
    static std::span<const ControlRow> Layout();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TOpenForForm* OpenForForm;
