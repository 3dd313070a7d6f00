// The status-word window "Anzeigewörter" (TCpDumpAnzwForm): the 224 status bytes of one interface (SSNR)
// of the CP, one per job number, 14 rows of 16, with the meaning of the selected one; read once or polled.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <cstdint>

namespace ui = platform::ui;

class TCpDumpAnzwForm : public ui::Form {
public:
    TCpDumpAnzwForm();
    ~TCpDumpAnzwForm() override;
    ui::Label &LabelMacAdrRemote, &AdresseRemote, &LabelMacAdrLokal, &AdresseLokal, &Status, &LabelSSNR;
    ui::SpinEdit& SpinSSNR;
    ui::StringGrid& DumpGrid;
    ui::Label &AnzwNr, &AnzwBedeutung;
    ui::Button &BStatus, &BAktual, &BAbbruch, &BHilfe;
    ui::Timer& Timer1;

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void BStatusClick();
    void BAktualClick();
    void BAbbruchClick();
    void BHilfeClick();
    void DumpGridSelectCell(int col, int row, bool& canSelect);
    void Timer1Timer();

    // The status bytes of the interface of SpinSSNR; 0 or the result of the request.
    std::uint16_t LoadDump();
    void ShowMeaning();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    int selCol_ = 1, selRow_ = 1;
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCpDumpAnzwForm* CpDumpAnzwForm;
