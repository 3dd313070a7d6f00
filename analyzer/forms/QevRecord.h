// The recording list `TRecordForm`: the index of the long-term recording files, marks, and Load.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

namespace ui = platform::ui;

class TRecordForm : public ui::Form {
public:
    TRecordForm();

    ui::StringGrid& RecordGrid;
    ui::Button &BLaden, &BLoeschen, &BAbbruch, &BHilfe;
    ui::PopupMenu& QevFunktionen;

    // The engine's recording rows onto the grid.
    void Refresh();
    void BLadenClick();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

extern TRecordForm* RecordForm;
