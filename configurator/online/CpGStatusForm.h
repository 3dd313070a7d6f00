// The overall status window "Gesamtstatus" (TCpGStatusForm): the jobs of one connection kind that a
// running CP carries, with their status records, read once or polled; from here the single status and
// trace windows open for the job of the current row. The test window fills it and shows it modally.
#pragma once

#include "configurator/online/CpStatusWindow.h"
#include "platform/ui/Menu.h"

#include <cstdint>
#include <map>

class TCpGStatusForm : public CpStatusWindow {
public:
    TCpGStatusForm();
    ~TCpGStatusForm() override;
    ui::StringGrid& GStatusGrid;
    ui::Button &BSelect, &BAktual, &BDetail, &BTrace;
    ui::PopupMenu& Statusfunktionen;
    ui::MenuItem& Intervall;

    JobTable Jobs;
    // The connection kind of the last job list.
    std::uint8_t Kind = 0;

    void FormCreate();
    void FormActivate();
    void BStatusClick() override;
    void BAktualClick();
    void GStatusGridSelectCell(int col, int row, bool& canSelect);
    void BDetailClick();
    void BTraceClick();
    void BSelectClick();
    void IntervallClick();

    // Results are 0 or a result code as the online interface returns them.
    std::uint16_t LoadJobList(std::uint8_t kind);
    std::uint16_t LoadJobStatus(std::uint8_t kind, bool all);
    std::uint16_t PollJobStatus();
    void ReleaseJobs();
    std::uint16_t ShowJobs(std::uint8_t kind, bool all);
    void ClearJobRows();
    bool AnySelected() const { return Jobs.AnySelected(); }

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> CaptionRows();

private:
    // The job kind that each row shows with its text, by grid row.
    std::map<int, std::uint16_t> rowKinds_;

    std::uint16_t PollAndShow() override;
    void Closing() override;
    void ShowTexts() override;
    void showHeads();
    void showEntry(int entry, int row, bool withMark);
    // The job of the grid's current row for Detail and Trace; false when the row holds none.
    bool currentJob(JobId& id) const;
    // Detail and Trace: the window selects the job of the current row and opens, or its result is shown.
    void openJob(CpJobWindow* window);
};

extern TCpGStatusForm* CpGStatusForm;
