/*
 * Keeps a running trace of one job in a grid used as a ring: each marked status record fills the
 * next row, and after the last row writing starts again below the header. LoadJob selects the job,
 * empties the grid and starts polling; PollJob puts a fetched record into SingleJob.job, from
 * where AddTraceLine writes it at Line. Counter numbers the lines apart from their rows, and
 * lineStates_ keeps each row's job state for a language switch.
 */
#include "configurator/online/CpTStatusForm.h"

#include "common/MMessage.h"
#include "configurator/online/CpDiagnosis.h"

#include <algorithm>

TCpTStatusForm* CpTStatusForm = nullptr;

namespace {

constexpr int GridColumns = 6;
// Row 0 is the header, which leaves 199 trace lines.
constexpr int GridRows = 200;

const int ColumnWidths[GridColumns] = {50, 94, 60, 190, 75, 261};

const ControlRow Controls[] = {
    {ControlKind::Label, "Status", "", 400, 8, 250, 17, "Status"},
    {ControlKind::StringGrid, "TStatusGrid", "", 8, 76, 760, 300},
};

// No text number, so Captions() makes no row for this button.
const BarButton Buttons[] = {
    {"BAscHex", "&Dec/Hex"},
};

const StatusWindowDesign Design{
    "CpTStatusForm", "Einzeltrace", 784, 450, 92, 72, TextNo(719), true, Controls, Buttons, 386, 570, {},
};

std::string JobStateCell(std::uint16_t state) {
    return Hex4(state) + " (" + LoadMessage(JobStateText(state)) + ")";
}

} // namespace

TCpTStatusForm::TCpTStatusForm()
    : CpJobWindow(Design), TStatusGrid(Need<ui::StringGrid>(*this, "TStatusGrid")),
      BAscHex(Need<ui::Button>(*this, "BAscHex")) {
    SetUpGrid(TStatusGrid, {GridColumns, GridRows, 1, 1, 22, ColumnWidths});
    OnClick(BAscHex, &TCpTStatusForm::BAscHexClick);
    FormCreate();
}

// The header row (the polling flag starts at 1 with the window).
void TCpTStatusForm::FormCreate() {
    TStatusGrid.SetCell(0, 0, " Pos");
    const unsigned heads[] = {TextNo(645), TextNo(646), TextNo(643), TextNo(644), TextNo(647)};
    ShowTextCells(TStatusGrid, 1, 0, false, heads);
}

void TCpTStatusForm::ShowTexts() {
    FormCreate();
    // Column 3 is the only trace column with text from the message table.
    for (const auto& [row, state] : lineStates_)
        if (row < TStatusGrid.RowCount()) TStatusGrid.SetCell(3, row, JobStateCell(state));
}

void TCpTStatusForm::ClearLines() {
    for (int row = 1; row < TStatusGrid.RowCount(); ++row)
        for (int c = 0; c < GridColumns; ++c)
            TStatusGrid.SetCell(c, row, "");
    // Otherwise ShowTexts would write old states into the emptied rows.
    lineStates_.clear();
}

std::uint16_t TCpTStatusForm::LoadJob(std::uint8_t kind, JobId id) {
    // A failed selection leaves the trace lines and the polling as they are; the header is shown
    // again either way.
    const std::uint16_t r = SelectJob(kind, id);
    if (r == 0) {
        ClearLines();
        Line = 1;
        Counter = 1;
        StartPolling();
    }
    ShowHeader(kind);
    return r;
}

void TCpTStatusForm::ShowHeader(std::uint8_t kind) {
    ShowJobHeader(kind);
}

std::uint16_t TCpTStatusForm::PollJob() {
    JobStatusRecord record;
    std::uint8_t state = 0;
    const std::uint16_t r = PollOneJob(record, state);
    // Shown before the result is checked, so an unmarked record still updates the CP state.
    ShowCpState(state);
    // Only a record that the CP marks makes a line.
    if (r == 0 && record.Marker() != 0) {
        SingleJob.job = record;
        AddTraceLine();
    }
    return r;
}

void TCpTStatusForm::AddTraceLine() {
    const int rows = TStatusGrid.RowCount();
    if (rows < 2) return;
    if (Line < 1 || Line >= rows) Line = 1;
    const JobStatusRecord& s = SingleJob.job;
    const int row = Line;
    TStatusGrid.SetCell(0, row, std::to_string(Counter));
    TStatusGrid.SetCell(1, row, Hex4(s.ConnState()));
    TStatusGrid.SetCell(2, row, std::to_string(s.Value()));
    TStatusGrid.SetCell(3, row, JobStateCell(s.JobState()));
    lineStates_[row] = s.JobState();
    TStatusGrid.SetCell(4, row, Hex4(s.Error()));
    TStatusGrid.SetCell(5, row, DisplayMode == 0 ? DataHex(s) : DataChars(s));
    SelectGridRow(TStatusGrid, row, GridColumns - 1);
    // Keep the new line in view: the lines above it fill the visible rows.
    const int rowHeight = TStatusGrid.DefaultRowHeight > 0 ? TStatusGrid.DefaultRowHeight : 24;
    // A height of 300 with rows of 22 gives 13 - 2 = 11 lines.
    const int visible = std::max(1, TStatusGrid.Height() / rowHeight - 2);
    ScrollGridTo(TStatusGrid, Line > visible ? (rows + Line - visible) % rows + 1 : 1);
    Line = static_cast<std::uint16_t>((Line + 1) % rows);
    // After row 199 the remainder is 0, the header's row, so writing goes on at 1.
    if (Line == 0) Line = 1;
    ++Counter;
}

void TCpTStatusForm::BStatusClick() {
    Polling = Polling ? 0 : 1;
    Timer1.SetEnabled(Polling != 0);
    if (Polling) {
        SetLamp(BStatus, true);
    } else {
        SetLamp(BStatus, false);
        // Line stays, so the next run goes on below the last line with numbers from 1.
        Counter = 1;
    }
}

void TCpTStatusForm::BAscHexClick() {
    // Takes effect from the next line on; lines already written keep their form.
    DisplayMode = DisplayMode == 0 ? 1 : 0;
}

std::span<const ControlRow> TCpTStatusForm::Layout() {
    return Design.Rows();
}
std::span<const CaptionRow> TCpTStatusForm::CaptionRows() {
    return Design.Captions();
}
