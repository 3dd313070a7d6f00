#include "common/MStart.h"

TStartForm* StartForm = nullptr;

TStartForm::TStartForm(const std::string& versionText, const std::string& picture)
    : ui::Form("StartForm"), Image1(add<ui::Image>("Image1")) {
    SetCaption(versionText);
    Border = ui::BorderStyle::ToolWindow;
    StayOnTop = true;
    Position = ui::FormPosition::ScreenCenter;
    SetColor(0xFFFFFF);
    SetBounds(0, 0, 360, 200);
    Image1.SetBounds(0, 0, 360, 200);
    Image1.Stretch = true;
    Image1.SetPicture(picture);
    Image1.SetCaption(versionText);
    Image1.OnClick = [this](ui::Component&) { Close(); };
    KeyPreview = true;
    OnKeyDown = [this](ui::Component&, std::uint16_t&, unsigned) { Close(); };
}
