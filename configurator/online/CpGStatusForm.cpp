/*
 * Fetches the list of jobs from the CP, requests their status records and draws them as grid rows,
 * either once or on each timer tick. LoadJobList must come first, because it opens the connection,
 * sets Kind and fills Jobs. LoadJobStatus then names the jobs to the CP, and PollJobStatus fetches
 * fresh records for that same choice. The JobTable in Jobs is the shared state: requests write
 * into it and ShowJobs reads from it. Outside polling, grid row n shows entry n - 1, and marking,
 * Detail and Trace depend on that.
 */
#include "configurator/online/CpGStatusForm.h"

#include "common/MMessage.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/OnlineFct.h"

#include <vector>

TCpGStatusForm* CpGStatusForm = nullptr;

namespace {

// Two bytes for a job, its ssnr and its anr, as JobTable::TakeList reads them.
constexpr std::uint32_t ListBufferSize = 2 * MaxJobs;
constexpr std::uint32_t RecordBufferSize = MaxJobs * JobStatusRecordSize; // 9200
constexpr std::uint32_t IdentBufferSize = 66;

// The ten columns are the four literal heads and the six text heads of showHeads; ColumnWidths and
// showEntry must be changed together with this number.
constexpr int GridColumns = 10;
const int ColumnWidths[GridColumns] = {38, 38, 48, 44, 94, 70, 130, 80, 80, 50};

// BSelect lies on top of the grid, over the head cell of the mark column: it starts one pixel
// inside the grid's corner and its width of 36 fits the 38 of column 0.
const ControlRow Controls[] = {
    {ControlKind::Label, "Status", "", 400, 8, 250, 17},
    {ControlKind::StringGrid, "GStatusGrid", "", 8, 52, 700, 300},
    {ControlKind::Button, "BSelect", "", 9, 53, 36, 20, "&CLR"},
};

const BarButton Buttons[] = {
    {"BAktual", "&Aktualisieren", TextNo(6)},
    {"BDetail", "&Detail"},
    {"BTrace", "&Trace"},
};

const CaptionRow Captions[] = {
    {TextNo(7431), "Intervall"},
    {TextNo(7432), "BSelect", CaptionTarget::Hint},
};

const StatusWindowDesign Design{
    "CpGStatusForm", "Gesamtstatus", 724,     430, 49,  70,       TextNo(695),
    false,           Controls,       Buttons, 362, 510, Captions,
};

const MenuRow PopupRows[] = {
    {"Intervall", "", "Protokoll Intervall"},
};

} // namespace

// Intervall is initialised with a comma expression: BuildMenu has to create the items of
// Statusfunktionen before Need can find one by name. This relies on Statusfunktionen being
// declared before Intervall in the class.
TCpGStatusForm::TCpGStatusForm()
    : CpStatusWindow(Design), GStatusGrid(Need<ui::StringGrid>(*this, "GStatusGrid")),
      BSelect(Need<ui::Button>(*this, "BSelect")), BAktual(Need<ui::Button>(*this, "BAktual")),
      BDetail(Need<ui::Button>(*this, "BDetail")), BTrace(Need<ui::Button>(*this, "BTrace")),
      Statusfunktionen(add<ui::PopupMenu>("Statusfunktionen")),
      Intervall((BuildMenu(Statusfunktionen, PopupRows), Need<ui::MenuItem>(*this, "Intervall"))) {
    PopupMenu = &Statusfunktionen;
    BSelect.SetHint("Deselektieren aller markierten Aufträge");
    SetUpGrid(GStatusGrid, {GridColumns, MaxJobs, 1, 0, 22, ColumnWidths});
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnClick(BAktual, &TCpGStatusForm::BAktualClick);
    OnClick(BDetail, &TCpGStatusForm::BDetailClick);
    OnClick(BTrace, &TCpGStatusForm::BTraceClick);
    OnClick(BSelect, &TCpGStatusForm::BSelectClick);
    Intervall.OnClick = [this](ui::Component&) { IntervallClick(); };
    GStatusGrid.OnSelectCell = [this](ui::Component&, int col, int row, bool& canSelect) {
        GStatusGridSelectCell(col, row, canSelect);
    };
    CpGStatusForm = this;
    OnPollIntervalChange = ApplyPollInterval;
    FormCreate();
}

TCpGStatusForm::~TCpGStatusForm() {
    // Only the window that the global pointer names clears it and the interval hook, so the end of
    // another instance does not disconnect the current one.
    if (CpGStatusForm == this) {
        CpGStatusForm = nullptr;
        OnPollIntervalChange = nullptr;
    }
}

void TCpGStatusForm::FormCreate() {
    showHeads();
    Polling = 0;
}

void TCpGStatusForm::showHeads() {
    int c = 0;
    for (const char* head : {" Sel", " Pos", " SSNR ", " ANR "})
        GStatusGrid.SetCell(c++, 0, head);
    // After the loop c is 4, so these six texts continue in columns 4 to 9.
    const unsigned texts[] = {TextNo(645), TextNo(646), TextNo(642), TextNo(643), TextNo(644), TextNo(672)};
    ShowTextCells(GStatusGrid, c, 0, false, texts);
}

// Redraws the texts that depend on the language. The job kinds come from rowKinds_ and not from
// Jobs, because while polling a row need not show the entry of the same number.
void TCpGStatusForm::ShowTexts() {
    showHeads();
    for (const auto& [row, kind] : rowKinds_)
        if (row < GStatusGrid.RowCount()) GStatusGrid.SetCell(6, row, OverallJobKindText(kind));
}

void TCpGStatusForm::FormActivate() {
    PendingOnlineError = 0;
    Jobs.ClearSelection();
    for (int i = 0; i < Jobs.count && i + 1 < GStatusGrid.RowCount(); ++i)
        GStatusGrid.SetCell(0, i + 1, " ");
}

// Connects, reads the station name for the title and then asks for the job list; a failing step
// skips the later requests. The CP state is shown in either case. On an error the table counts as
// empty and the code goes back to the caller. An empty list also returns 0, with the grid's row
// count left as it was.
std::uint16_t TCpGStatusForm::LoadJobList(std::uint8_t kind) {
    Kind = kind;
    const std::uint8_t function = ListFunction(kind);
    ShowAddressTexts();
    std::vector<std::uint8_t> list(ListBufferSize, 0);
    std::uint8_t state = 0;
    std::uint32_t length = 0;
    std::uint16_t r = SendConnectBlock();
    if (r == 0) {
        std::vector<std::uint8_t> ident(IdentBufferSize, 0);
        r = CallCpTest(CpTestLibrary(), 1, 2, ident.data(), &length, &state, IdentBufferSize);
        if (r == 0) ShowTitle(IdentStation(ident));
    }
    if (r == 0) {
        // The identification request has left its own reply length here, so it is reset before the
        // next call.
        length = 0;
        r = CallCpTest(CpTestLibrary(), function, 5, list.data(), &length, &state, ListBufferSize);
    }
    ShowCpState(state);
    if (r != 0) {
        Jobs.count = 0;
        return r;
    }
    // The reported length is limited to the buffer, so a larger value cannot lead to a read past
    // its end.
    Jobs.TakeList(std::span<const std::uint8_t>(list).first(std::min(length, ListBufferSize)));
    if (Jobs.count > 0) {
        GStatusGrid.SetRowCount(Jobs.count + 1);
        // Kinds of rows that the new list no longer has are dropped: with 3 jobs the grid has 4
        // rows, and entries from row 4 on go.
        rowKinds_.erase(rowKinds_.lower_bound(Jobs.count + 1), rowKinds_.end());
    }
    return 0;
}

// Empties the job rows below the head and forgets their kinds, so that ShowTexts does not write a
// kind text back into a cleared row.
void TCpGStatusForm::ClearJobRows() {
    for (int row = 1; row <= Jobs.count && row < GStatusGrid.RowCount(); ++row) {
        for (int c = 0; c < GridColumns; ++c)
            GStatusGrid.SetCell(c, row, "");
        rowKinds_.erase(row);
    }
}

// Tells the CP which jobs are wanted and stores the records it returns. With all false only the
// marked jobs are sent, or the whole list if none is marked, and the rows are cleared first
// because ShowJobs then fills them from row 1 without gaps.
std::uint16_t TCpGStatusForm::LoadJobStatus(std::uint8_t kind, bool all) {
    if (!all) {
        ClearJobRows();
        ScrollGridTo(GStatusGrid, 1);
    }
    const auto entries = Jobs.Addressed(all);
    const auto ids = Jobs.Ids(entries);
    // No job to select: nothing goes to the CP.
    if (ids.size() < 2) return MsgNo(5106);
    std::vector<std::uint8_t> buffer(RecordBufferSize, 0);
    // One buffer serves both directions: the job ids go out in it and the records come back in it.
    // length works the same way, so 3 jobs send 6 bytes and the call replaces the 6 with the reply
    // length.
    std::copy(ids.begin(), ids.end(), buffer.begin());
    auto length = static_cast<std::uint32_t>(ids.size());
    std::uint8_t state = 0;
    const std::uint16_t r = CallCpTest(CpTestLibrary(), SelectFunction(kind), 6, buffer.data(), &length,
                                       &state, RecordBufferSize);
    if (r == 0)
        Jobs.StoreRecords(entries,
                          std::span<const std::uint8_t>(buffer).first(std::min(length, RecordBufferSize)));
    return r;
}

// Sends no ids, so the CP answers for the jobs of the last LoadJobStatus. Records are matched by
// order alone, which is why the marks must be the same as when LoadJobStatus(kind, false) sent
// them.
std::uint16_t TCpGStatusForm::PollJobStatus() {
    std::vector<std::uint8_t> buffer(RecordBufferSize, 0);
    std::uint32_t length = 0;
    std::uint8_t state = 0;
    const std::uint16_t r =
        CallCpTest(CpTestLibrary(), 1, 1, buffer.data(), &length, &state, RecordBufferSize);
    if (r == 0) {
        ShowCpState(state);
        Jobs.StoreRecords(Jobs.Addressed(false),
                          std::span<const std::uint8_t>(buffer).first(std::min(length, RecordBufferSize)));
    }
    return r;
}

void TCpGStatusForm::ReleaseJobs() {
    ReleaseSelection();
}

void TCpGStatusForm::showEntry(int entry, int row, bool withMark) {
    // A row the grid does not have is skipped, as the grid's size is set separately from the
    // table.
    if (row >= GStatusGrid.RowCount()) return;
    const JobEntry& e = Jobs.entries[static_cast<std::size_t>(entry)];
    const JobStatusRecord& s = e.status;
    if (withMark) GStatusGrid.SetCell(0, row, e.selected ? ">" : " ");
    GStatusGrid.SetCell(1, row, std::to_string(e.position));
    GStatusGrid.SetCell(2, row, std::to_string(e.id.ssnr));
    GStatusGrid.SetCell(3, row, std::to_string(e.id.anr));
    GStatusGrid.SetCell(4, row, Hex4(s.ConnState()));
    GStatusGrid.SetCell(5, row, std::to_string(s.Value()));
    GStatusGrid.SetCell(6, row, OverallJobKindText(s.JobKind()));
    // Remembered for ShowTexts, which rebuilds column 6 after a change of language.
    rowKinds_[row] = s.JobKind();
    GStatusGrid.SetCell(7, row, Hex4(s.JobState()));
    GStatusGrid.SetCell(8, row, Hex4(s.Error()));
    GStatusGrid.SetCell(9, row, s.Marker() ? "*" : " ");
}

// With all true, entry i goes to row i + 1 together with its mark. Otherwise the addressed entries
// are packed from row 1: if entries 2 and 5 are marked, they appear in rows 1 and 2, with
// positions 3 and 6 in column 1.
std::uint16_t TCpGStatusForm::ShowJobs(std::uint8_t, bool all) {
    if (all) {
        for (int i = 0; i < Jobs.count; ++i)
            showEntry(i, i + 1, true);
        return 0;
    }
    int row = 1;
    for (int i : Jobs.Addressed(false))
        showEntry(i, row++, false);
    return 0;
}

void TCpGStatusForm::BStatusClick() {
    // Requests never overlap (each blocks until it returns), so the request mark is clear here.
    Polling = Polling ? 0 : 1;
    if (Polling) {
        // Detail and Trace take the job from the row number, which does not fit the packed rows
        // shown while polling.
        for (auto* b : {&BAktual, &BDetail, &BTrace})
            b->SetEnabled(false);
        ReleaseJobs();
        LoadJobStatus(Kind, false); // its result is not reported; the first tick reports a failure
        Timer1.SetEnabled(true);
        SetLamp(BStatus, true);
        GStatusGrid.SetSelection(GStatusGrid.Col(), 1);
    } else {
        // The timer stops before the selection is replaced; the full reload then brings back the
        // order in which row and entry agree, and the buttons that need it are enabled last.
        Timer1.SetEnabled(false);
        ReleaseJobs();
        LoadJobStatus(Kind, true);
        ShowJobs(Kind, true);
        SetLamp(BStatus, false);
        for (auto* b : {&BAktual, &BDetail, &BTrace})
            b->SetEnabled(true);
    }
}

// The result is not reported. After a failed request the stored records are unchanged and are
// simply drawn again.
void TCpGStatusForm::BAktualClick() {
    ReleaseJobs();
    LoadJobStatus(Kind, true);
    ShowJobs(Kind, true);
}

std::uint16_t TCpGStatusForm::PollAndShow() {
    const std::uint16_t r = PollJobStatus();
    if (r == 0) ShowJobs(Kind, false);
    return r;
}

void TCpGStatusForm::GStatusGridSelectCell(int col, int row, bool&) {
    // A click changes a mark only in column 0 and only when not polling, because PollJobStatus
    // assigns the incoming records by the marked entries.
    if (col != 0 || Polling != 0) return;
    if (row < 1 || row > Jobs.count) return;
    auto& e = Jobs.entries[static_cast<std::size_t>(row - 1)];
    e.selected = e.selected ? 0 : 1;
    GStatusGrid.SetCell(0, row, e.selected ? ">" : " ");
}

void TCpGStatusForm::BSelectClick() {
    Jobs.ClearSelection();
    for (int i = 0; i < Jobs.count && i + 1 < GStatusGrid.RowCount(); ++i)
        GStatusGrid.SetCell(0, i + 1, " ");
}

bool TCpGStatusForm::currentJob(JobId& id) const {
    // Row 0 is the head and gives entry -1, which the next line rejects together with rows past
    // the last job; id is then left untouched.
    const int entry = GStatusGrid.Row() - 1;
    if (entry < 0 || entry >= Jobs.count) return false;
    id = Jobs.entries[static_cast<std::size_t>(entry)].id;
    return true;
}

void TCpGStatusForm::openJob(CpJobWindow* window) {
    // A row without a job sends nothing and opens nothing.
    JobId id;
    if (!currentJob(id) || !window) return;
    // This window's selection is given up before the other window selects its single job in
    // LoadJob. The window opens only if that succeeds.
    ReleaseJobs();
    PendingOnlineError = 0;
    const std::uint16_t r = window->LoadJob(Kind, id);
    if (r == 0)
        window->ShowModal();
    else
        ShowResultInfo(r);
}

void TCpGStatusForm::BDetailClick() {
    openJob(CpEStatusForm);
}

void TCpGStatusForm::BTraceClick() {
    openJob(CpTStatusForm);
}

void TCpGStatusForm::IntervallClick() {
    if (!CPProtZeitForm) return;
    CPProtZeitForm->Position = ui::FormPosition::ScreenCenter;
    CPProtZeitForm->Show();
}

// Returns the window to its idle state for the next opening, then releases the jobs before the
// disconnect is sent.
void TCpGStatusForm::Closing() {
    Polling = 0;
    for (auto* b : {&BAktual, &BDetail, &BTrace})
        b->SetEnabled(true);
    ReleaseJobs();
    SendDisconnectByte();
}

std::span<const ControlRow> TCpGStatusForm::Layout() {
    return Design.Rows();
}
std::span<const CaptionRow> TCpGStatusForm::CaptionRows() {
    return Design.Captions();
}
