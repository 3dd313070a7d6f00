// The print-range dialog `TDruckBereichForm` of the frame list: from and to frame numbers and "Detail".
// Without Detail the list lines of the range go to the landscape report; with it every frame of the
// range is decoded as the detail window decodes it and printed with its dump on the portrait report.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

namespace ui = platform::ui;

class TDruckBereichForm : public ui::Form {
public:
    TDruckBereichForm();

    ui::Label &LabelVonFrame, &LabelBisFrame;
    ui::Edit &VonFrame, &BisFrame;
    ui::CheckBox& DruckDetail;
    ui::Button &BOK, &BAbbruch;

    // The frame list's print button: the boxes get the numbers of the list's first and last line, then
    // the dialog is shown.
    void ShowForList();
    void BOKClick();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

extern TDruckBereichForm* DruckBereichForm;
