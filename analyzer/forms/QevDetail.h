// The frame detail window `TDetailForm`: the frame's list line at the top, the decoded rows in the
// middle and the hex and character dump below, split by a splitter; selecting a row lights its bytes in
// the dump in the colour of its layer.
#pragma once

#include "analyzer/QevDetail.h"
#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

namespace ui = platform::ui;

class TDetailForm : public ui::Form {
public:
    TDetailForm();

    qevano::DetailRows Rows;
    std::vector<qevano::HexDumpRow> Dump;
    ui::StringGrid& AnalyseGrid; // the frame's list line
    ui::Panel& DetailPanel;
    ui::StringGrid& DetailsGrid;
    ui::Splitter& Split;
    ui::StringGrid& HexGrid;
    ui::Edit& LineNr;
    ui::Button &BFrameUp, &BFrameDown, &BDrucken, &BHilfe, &BAbbruch;
    ui::PopupMenu& QevFunktionen;

    // Decodes the slot with the list's header and line, fills the rows and the dump.
    void ShowFrame(const qevano::SlotView& slot, const std::vector<std::string>& header,
                   const std::vector<std::string>& line, int tpduFormat);
    void ClearDetails();
    void DetailsGridSelectCell(int row);
    void BFrameUpClick();
    void BFrameDownClick();
    void LineNrExit();
    // On every size of the window: the panel fills it, the detail rows take half of it.
    void FormResize();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    void paintDump();
    qevano::Bytes slot_; // the frame shown, kept for repainting the dump
    int panelRightGap_ = 0, panelBottomGap_ = 0;
    CaptionSetterRegistration captions_;
};

extern TDetailForm* DetailForm;
