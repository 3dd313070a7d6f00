// The single trace window "Einzeltrace" (TCpTStatusForm): one job of the overall status window, one line
// for every status record that the CP marks, polled; the grid holds a ring of lines while the counter
// keeps rising. Opened modally by "&Trace".
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/online/CpJobTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <cstdint>

namespace ui = platform::ui;

class TCpTStatusForm : public ui::Form {
public:
    TCpTStatusForm();
    ~TCpTStatusForm() override;
    ui::Label &LabelMacAdrRemote, &AdresseRemote, &LabelMacAdrLokal, &AdresseLokal, &LabelVTyp, &VerbTyp,
        &LabelSSNROffset, &SSNROffset, &LabelANR, &ANR, &LabelPrio, &Prio, &Status;
    ui::StringGrid& TStatusGrid;
    ui::Button &BStatus, &BAscHex, &BAbbruch, &BHilfe;
    ui::Timer& Timer1;

    std::uint8_t Polling = 1;
    std::uint8_t Kind = 0;
    // The grid row of the next line (1 .. row count - 1), the number it shows (from 1), and the display of
    // data: 0 hex, 1 characters.
    std::uint16_t Line = 1;
    std::uint32_t Counter = 1;
    std::uint8_t DisplayMode = 0;

    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void BStatusClick();
    void BAbbruchClick();
    void BAscHexClick();
    void BHilfeClick();
    void Timer1Timer();

    std::uint16_t LoadJob(std::uint8_t kind, JobId id);
    std::uint16_t PollJob();
    void ReleaseJob();
    void ShowHeader(std::uint8_t kind);
    void AddTraceLine();
    void ClearLines();

    void SetCaptions();
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TCpTStatusForm* CpTStatusForm;
