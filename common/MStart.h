// The info window TStartForm: a white stay-on-top tool window, centred on the screen and filled by a
// picture, captioned with the version text. Shown during start-up and by the Info command; a click on
// the picture or any key closes (hides) it. Shown at start-up it also closes by itself after a while, and
// when the program opens one of its working windows, so that it never stands over them.
#pragma once

#include "common/FormLayout.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <memory>
#include <string>

namespace ui = platform::ui;

class TStartForm : public ui::Form {
public:
    // `picture`: the picture file (it shows the version text when the file is missing).
    TStartForm(const std::string& versionText, const std::string& picture);
    ui::Image& Image1;
    // Closes the window StartUpShowTime milliseconds after the message loop has taken it up.
    ui::Timer& CloseTimer;
    static constexpr unsigned StartUpShowTime = 3000;
    static std::span<const ControlRow> Layout();
    // Shows the window, not modal, for the start-up time. The time runs from when the message loop takes
    // the window up, so that a start-up slow to reach the loop does not use it up before the window is
    // ever on the screen.
    void ShowAtStartUp();
    // Closes the window if it is still showing from start-up (not when the Info command runs it modally).
    void EndStartUpShow();

private:
    bool startUpShow_ = false;
    // Expires with the window: the call that starts its time may come after the window has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern TStartForm* StartForm;
