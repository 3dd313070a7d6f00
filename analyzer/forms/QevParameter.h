// The parameter dialog `TQevParameterForm`: slot size, buffer size, frames per poll, the poll speed
// (acting at once), address, time and TPDU display, long-term recording; section QevParameter.
#pragma once

#include "analyzer/QevParameter.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

namespace ui = platform::ui;

class TQevParameterForm : public ui::Form {
public:
    TQevParameterForm();

    qevano::TQevParameter Values;
    ui::PageControl& PageControl1;
    ui::TabSheet &Allgemein, &Darstellung, &ISOProtokoll, &Aufzeichnung;
    ui::SpinEdit &Framegroesse, &Puffergroesse, &FramesZyk, &RecordCapacity;
    ui::TrackBar& QevSpeed;
    ui::RadioGroup &AdrAnzeige, &Zeitdarstellung, &TPDUFormat;
    ui::CheckBox &RecordBox, &Ringbuffer;
    ui::Edit& RecordPath;
    ui::Button &BOK, &BAbbrechen, &BHilfe;

    // The stored values onto the controls and back.
    void ShowValues();
    void TakeValues();
    void BHilfeClick();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

extern TQevParameterForm* QevParameterForm;
