// The frame list window `TAnalyseForm`: one line per frame of the last analysis, read by the grid as
// virtual rows (a million lines make no widget per line), the type column coloured by its text, the
// line-number box, Detail, Save and Load.
#pragma once

#include "analyzer/QevAnalyse.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

namespace ui = platform::ui;

class TAnalyseForm : public ui::Form {
public:
    TAnalyseForm();

    qevano::FrameList List;
    ui::StringGrid& AnalyseGrid;
    ui::Edit& LineNr;
    ui::Button &BDetail, &BLaden, &BSichern, &BDrucken, &BHilfe, &BAbbruch;
    ui::PopupMenu& QevFunktionen;

    // The list changed (an analysis, Clear): the grid's rows follow and the last line is selected.
    void ListChanged();
    // The list's title, with the mark of the display filters while one is on; also after a switch of
    // language, so that a filtered list never looks whole.
    void ShowFilterCaption();
    void ClearList();
    // Decodes the current line into the detail window and shows it; nothing for an empty list.
    void BDetailClick();
    void LineNrExit();
    void BSichernClick();
    void BLadenClick();
    // The current line (grid row) and moving it.
    int CurrentRow() const { return AnalyseGrid.Row(); }
    void SelectRow(int row);

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

extern TAnalyseForm* AnalyseForm;

// The display settings of an analysis, from the parameter dialog.
qevano::FrameListSettings CurrentListSettings();
