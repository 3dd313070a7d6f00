// The I/O map window TEAMapForm: the shell that start-up creates and the project lifecycle closes, with
// the pages, buttons and hints its caption setter names; the occupancy maps are drawn on it later.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

namespace ui = platform::ui;

class TEAMapForm : public ui::Form {
public:
    TEAMapForm();
    ui::PageControl& PageControl1;
    ui::TabSheet &InputTabSheet, &OutputTabSheet;
    ui::Button &AbbrechenBitBtn, &HilfeBitBtn;
    ui::Panel &MapEx, &MapP, &MapIP, &MapDP;
    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TEAMapForm* EAMapForm;
