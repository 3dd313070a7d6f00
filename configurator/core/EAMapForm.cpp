#include "configurator/core/EAMapForm.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"

TEAMapForm* EAMapForm = nullptr;

TEAMapForm::TEAMapForm()
    : ui::Form("EAMapForm"), PageControl1(add<ui::PageControl>("PageControl1")),
      InputTabSheet(PageControl1.add<ui::TabSheet>("InputTabSheet")),
      OutputTabSheet(PageControl1.add<ui::TabSheet>("OutputTabSheet")),
      AbbrechenBitBtn(add<ui::Button>("AbbrechenBitBtn")), HilfeBitBtn(add<ui::Button>("HilfeBitBtn")),
      MapEx(add<ui::Panel>("MapEx")), MapP(add<ui::Panel>("MapP")), MapIP(add<ui::Panel>("MapIP")),
      MapDP(add<ui::Panel>("MapDP")) {
    SetBounds(0, 86, 275, 420);
    PageControl1.SetBounds(0, 0, 275, 340);
    PageControl1.SetActivePage(&InputTabSheet);
    AbbrechenBitBtn.SetBounds(10, 380, 100, 25);
    HilfeBitBtn.SetBounds(160, 380, 100, 25);
    int left = 10;
    for (auto* legend : {&MapEx, &MapP, &MapIP, &MapDP}) {
        legend->SetBounds(left, 350, 20, 20);
        left += 30;
    }
    AbbrechenBitBtn.OnClick = [this](ui::Component&) { Close(); };
}

void TEAMapForm::SetCaptions() {
    InputTabSheet.SetCaption(LoadMessage(1701));
    OutputTabSheet.SetCaption(LoadMessage(1702));
    AbbrechenBitBtn.SetCaption(LoadMessage(81));
    HilfeBitBtn.SetCaption(LoadMessage(4));
    MapEx.SetHint(LoadMessage(1716));
    MapP.SetHint(LoadMessage(1717));
    MapIP.SetHint(LoadMessage(1718));
    MapDP.SetHint(LoadMessage(1719));
}
