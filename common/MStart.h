// The info window TStartForm: a white stay-on-top tool window, centred on the screen and filled by a
// picture, captioned with the version text. Shown during start-up and by the Info command; a click on
// the picture or any key closes (hides) it.
#pragma once

#include "common/FormLayout.h"
#include "platform/ui/Form.h"

#include <string>

namespace ui = platform::ui;

class TStartForm : public ui::Form {
public:
    // `picture`: the picture file (it shows the version text when the file is missing).
    TStartForm(const std::string& versionText, const std::string& picture);
    ui::Image& Image1;
    static std::span<const ControlRow> Layout();
};

extern TStartForm* StartForm;
