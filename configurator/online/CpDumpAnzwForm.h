// The status-word window "Anzeigewörter" (TCpDumpAnzwForm): the 224 status bytes of one interface (SSNR)
// of the CP, one per job number, 14 rows of 16, with the meaning of the selected one; read once or polled.
#pragma once

#include "configurator/online/CpStatusWindow.h"

#include <cstdint>

class TCpDumpAnzwForm;
extern TCpDumpAnzwForm* CpDumpAnzwForm;

class TCpDumpAnzwForm : public CpStatusWindow {
public:
    TCpDumpAnzwForm();
    ui::Label& LabelSSNR;
    ui::SpinEdit& SpinSSNR;
    ui::StringGrid& DumpGrid;
    ui::Label &AnzwNr, &AnzwBedeutung;
    ui::Button& BAktual;

    void FormCreate();
    void FormActivate();
    void BStatusClick() override;
    void BAktualClick();
    void DumpGridSelectCell(int col, int row, bool& canSelect);

    // The status bytes of the interface of SpinSSNR; 0 or the result of the request.
    std::uint16_t LoadDump();
    void ShowMeaning();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    int selCol_ = 1, selRow_ = 1;
    // The text of the meaning shown (0: none yet).
    unsigned meaning_ = 0;

    std::uint16_t PollAndShow() override;
    void Closing() override;
    void ShowTexts() override;
    FormPointer<TCpDumpAnzwForm> self_{CpDumpAnzwForm, this};
};
