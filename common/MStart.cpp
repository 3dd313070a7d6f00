/*
 * Runs a picture window that closes on a click, a key or a timer. The constructor leaves the timer
 * off; ShowAtStartUp posts the call that starts it, and its tick ends in EndStartUpShow. The flag
 * startUpShow_ tells a start-up showing from any other, and hiding the window clears it.
 */
#include "common/MStart.h"

#include "platform/ui/Application.h"

TStartForm* StartForm = nullptr;

namespace {
// The picture fills the window.
const ControlRow Controls[] = {
    {ControlKind::Image, "Image1", "", 0, 0, 360, 200},
};
} // namespace

std::span<const ControlRow> TStartForm::Layout() {
    return Controls;
}

TStartForm::TStartForm(const std::string& versionText, const std::string& picture)
    : ui::Form("StartForm"), Image1((BuildControls(*this, Layout()), Need<ui::Image>(*this, "Image1"))),
      CloseTimer(add<ui::Timer>("CloseTimer")) {
    SetCaption(versionText);
    Border = ui::BorderStyle::ToolWindow;
    StayOnTop = true;
    Position = ui::FormPosition::ScreenCenter;
    SetColor(0xFFFFFF);
    SetBounds(0, 0, 368, 227);
    Image1.Stretch = true;
    Image1.SetPicture(picture);
    Image1.SetCaption(versionText);
    Image1.OnClick = [this](ui::Component&) { Close(); };
    KeyPreview = true;
    OnKeyDown = [this](ui::Component&, std::uint16_t&, unsigned) { Close(); };
    CloseTimer.SetEnabled(false);
    CloseTimer.SetInterval(StartUpShowTime);
    CloseTimer.OnTimer = [this](ui::Component&) { EndStartUpShow(); };
    // However it closes, the start-up time is over.
    OnHide = [this](ui::Component&) {
        startUpShow_ = false;
        CloseTimer.SetEnabled(false);
    };
}

void TStartForm::ShowAtStartUp() {
    Show();
    startUpShow_ = true;
    ui::application().PostCall([this, alive = std::weak_ptr<bool>(alive_)] {
        // The test of alive comes first because the others read members of a window that may be
        // gone. A window hidden before this call runs has its flag cleared, so the timer stays
        // off.
        if (!alive.expired() && startUpShow_ && Visible()) CloseTimer.SetEnabled(true);
    });
}

void TStartForm::EndStartUpShow() {
    // Once the start-up showing is over, further calls leave the window alone.
    if (!startUpShow_) return;
    startUpShow_ = false;
    CloseTimer.SetEnabled(false);
    if (Visible() && !Modal()) Close();
}
