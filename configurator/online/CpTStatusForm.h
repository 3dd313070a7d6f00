// The single trace window "Einzeltrace" (TCpTStatusForm): one job of the overall status window, one line
// for every status record that the CP marks, polled; the grid holds a ring of lines while the counter
// keeps rising. Opened modally by "&Trace".
#pragma once

#include "configurator/online/CpStatusWindow.h"

#include <cstdint>
#include <map>

class TCpTStatusForm;
extern TCpTStatusForm* CpTStatusForm;

class TCpTStatusForm : public CpJobWindow {
public:
    TCpTStatusForm();
    ui::StringGrid& TStatusGrid;
    ui::Button& BAscHex;

    // The grid row of the next line (1 .. row count - 1), the number it shows (from 1), and the display of
    // data: 0 hex, 1 characters.
    std::uint16_t Line = 1;
    std::uint32_t Counter = 1;
    std::uint8_t DisplayMode = 0;

    std::uint16_t LoadJob(std::uint8_t kind, JobId id) override;
    std::uint16_t PollJob();
    void ShowHeader(std::uint8_t kind);
    void AddTraceLine();
    void ClearLines();

    void FormCreate();
    void BStatusClick() override;
    void BAscHexClick();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    // The job state that each line shows with its text, by grid row.
    std::map<int, std::uint16_t> lineStates_;

    std::uint16_t PollAndShow() override { return PollJob(); }
    void Closing() override { ReleaseJob(); }
    void ShowTexts() override;
    FormPointer<TCpTStatusForm> self_{CpTStatusForm, this};
};
