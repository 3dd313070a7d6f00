#include "configurator/core/EAMapForm.h"

#include "common/MMessage.h"
#include "platform/ui/Controls.h"

TEAMapForm* EAMapForm = nullptr;

namespace {
using K = ControlKind;
// The input and output pages, the buttons, and the legend of the four occupancy colours (their meaning is
// the hint).
const ControlRow Controls[] = {
    {K::PageControl, "PageControl1", "", 0, 0, 275, 340},
    {K::TabSheet, "InputTabSheet", "PageControl1"},
    {K::TabSheet, "OutputTabSheet", "PageControl1"},
    {K::Button, "AbbrechenBitBtn", "", 10, 380, 100, 25},
    {K::Button, "HilfeBitBtn", "", 160, 380, 100, 25},
    {K::Panel, "MapEx", "", 10, 350, 20, 20},
    {K::Panel, "MapP", "", 40, 350, 20, 20},
    {K::Panel, "MapIP", "", 70, 350, 20, 20},
    {K::Panel, "MapDP", "", 100, 350, 20, 20},
};
} // namespace

std::span<const ControlRow> TEAMapForm::Layout() {
    return Controls;
}

TEAMapForm::TEAMapForm()
    : ui::Form("EAMapForm"),
      PageControl1((BuildControls(*this, Layout()), Need<ui::PageControl>(*this, "PageControl1"))),
      InputTabSheet(Need<ui::TabSheet>(*this, "InputTabSheet")),
      OutputTabSheet(Need<ui::TabSheet>(*this, "OutputTabSheet")),
      AbbrechenBitBtn(Need<ui::Button>(*this, "AbbrechenBitBtn")),
      HilfeBitBtn(Need<ui::Button>(*this, "HilfeBitBtn")), MapEx(Need<ui::Panel>(*this, "MapEx")),
      MapP(Need<ui::Panel>(*this, "MapP")), MapIP(Need<ui::Panel>(*this, "MapIP")),
      MapDP(Need<ui::Panel>(*this, "MapDP")) {
    SetBounds(0, 86, 275, 420);
    PageControl1.SetActivePage(&InputTabSheet);
    AbbrechenBitBtn.OnClick = [this](ui::Component&) { Close(); };
}

std::span<const CaptionRow> TEAMapForm::CaptionRows() {
    using enum CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(1701), "InputTabSheet"}, {TextNo(1702), "OutputTabSheet"}, {TextNo(81), "AbbrechenBitBtn"},
        {TextNo(4), "HilfeBitBtn"},      {TextNo(1716), "MapEx", Hint},    {TextNo(1717), "MapP", Hint},
        {TextNo(1718), "MapIP", Hint},   {TextNo(1719), "MapDP", Hint},
    };
    return rows;
}

void TEAMapForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}
