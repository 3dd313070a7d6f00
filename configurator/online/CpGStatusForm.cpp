#include "configurator/online/CpGStatusForm.h"

#include "common/MMessage.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Application.h"

#include <vector>

TCpGStatusForm* CpGStatusForm = nullptr;

namespace {

constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR
constexpr std::uint32_t ListBufferSize = 2 * MaxJobs;
constexpr std::uint32_t RecordBufferSize = MaxJobs * JobStatusRecordSize; // 9200
constexpr std::uint32_t IdentBufferSize = 66;

const ControlRow Controls[] = {
    {ControlKind::Label, "LabelMacAdrRemote", "", 8, 8, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseRemote", "", 120, 8, 200, 17},
    {ControlKind::Label, "LabelMacAdrLokal", "", 8, 28, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseLokal", "", 120, 28, 200, 17},
    {ControlKind::Label, "Status", "", 400, 8, 250, 17},
    {ControlKind::StringGrid, "GStatusGrid", "", 8, 52, 700, 300},
    {ControlKind::Button, "BSelect", "", 9, 53, 36, 20, "&CLR"},
    {ControlKind::Button, "BStatus", "", 8, 362, 95, 27, "S&tatus"},
    {ControlKind::Button, "BAktual", "", 110, 362, 95, 27, "&Aktualisieren"},
    {ControlKind::Button, "BDetail", "", 212, 362, 95, 27, "&Detail"},
    {ControlKind::Button, "BTrace", "", 314, 362, 95, 27, "&Trace"},
    {ControlKind::Button, "BAbbruch", "", 510, 362, 95, 27, "&Schließen"},
    {ControlKind::Button, "BHilfe", "", 612, 362, 95, 27, "&Hilfe", 70},
};

const CaptionRow Captions[] = {
    {TextNo(5), "BStatus"},
    {TextNo(6), "BAktual"},
    {TextNo(81), "BAbbruch"},
    {TextNo(4), "BHilfe"},
    {TextNo(696), "LabelMacAdrLokal"},
    {TextNo(683), "LabelMacAdrRemote"},
};

const MenuRow PopupRows[] = {
    {"Intervall", "", "Protokoll Intervall"},
};

constexpr int GridColumns = 10;
const int ColumnWidths[GridColumns] = {38, 38, 48, 44, 94, 70, 130, 80, 80, 50};

} // namespace

std::span<const ControlRow> TCpGStatusForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCpGStatusForm::CaptionRows() {
    return Captions;
}

TCpGStatusForm::TCpGStatusForm()
    : ui::Form("CpGStatusForm"),
      LabelMacAdrRemote((BuildControls(*this, Layout()), Need<ui::Label>(*this, "LabelMacAdrRemote"))),
      AdresseRemote(Need<ui::Label>(*this, "AdresseRemote")),
      LabelMacAdrLokal(Need<ui::Label>(*this, "LabelMacAdrLokal")),
      AdresseLokal(Need<ui::Label>(*this, "AdresseLokal")), Status(Need<ui::Label>(*this, "Status")),
      GStatusGrid(Need<ui::StringGrid>(*this, "GStatusGrid")), BSelect(Need<ui::Button>(*this, "BSelect")),
      BStatus(Need<ui::Button>(*this, "BStatus")), BAktual(Need<ui::Button>(*this, "BAktual")),
      BDetail(Need<ui::Button>(*this, "BDetail")), BTrace(Need<ui::Button>(*this, "BTrace")),
      BAbbruch(Need<ui::Button>(*this, "BAbbruch")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      Timer1(add<ui::Timer>("Timer1")), Statusfunktionen(add<ui::PopupMenu>("Statusfunktionen")),
      Intervall((BuildMenu(Statusfunktionen, PopupRows), Need<ui::MenuItem>(*this, "Intervall"))) {
    SetCaption("Gesamtstatus");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 724, 430);
    HelpContext = 49;
    PopupMenu = &Statusfunktionen;
    BSelect.SetHint("Deselektieren aller markierten Aufträge");
    BStatus.BitBtn = true;
    SetLamp(BStatus, false);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(static_cast<unsigned>(OnlinePollInterval));
    GStatusGrid.SetColCount(GridColumns);
    GStatusGrid.SetRowCount(MaxJobs);
    GStatusGrid.FixedRows = 1;
    GStatusGrid.FixedCols = 0;
    GStatusGrid.DefaultRowHeight = 22;
    for (int c = 0; c < GridColumns; ++c)
        GStatusGrid.SetColWidth(c, ColumnWidths[c]);
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    auto on = [this](ui::Button& b, void (TCpGStatusForm::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BStatus, &TCpGStatusForm::BStatusClick);
    on(BAktual, &TCpGStatusForm::BAktualClick);
    on(BAbbruch, &TCpGStatusForm::BAbbruchClick);
    on(BHilfe, &TCpGStatusForm::BHilfeClick);
    on(BDetail, &TCpGStatusForm::BDetailClick);
    on(BTrace, &TCpGStatusForm::BTraceClick);
    on(BSelect, &TCpGStatusForm::BSelectClick);
    Intervall.OnClick = [this](ui::Component&) { IntervallClick(); };
    Timer1.OnTimer = [this](ui::Component&) { Timer1Timer(); };
    GStatusGrid.OnSelectCell = [this](ui::Component&, int col, int row, bool& canSelect) {
        GStatusGridSelectCell(col, row, canSelect);
    };
    CpGStatusForm = this;
    OnPollIntervalChange = ApplyPollInterval;
    FormCreate();
}

TCpGStatusForm::~TCpGStatusForm() {
    if (CpGStatusForm == this) {
        CpGStatusForm = nullptr;
        OnPollIntervalChange = nullptr;
    }
}

void TCpGStatusForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}

void TCpGStatusForm::FormCreate() {
    for (int c = 0; c < GridColumns; ++c)
        GStatusGrid.SetCellColor(c, 0, TitleColour);
    const char* fixedHeads[] = {" Sel", " Pos", " SSNR ", " ANR "};
    for (int c = 0; c < 4; ++c)
        GStatusGrid.SetCell(c, 0, fixedHeads[c]);
    const unsigned texts[] = {TextNo(645), TextNo(646), TextNo(642), TextNo(643), TextNo(644), TextNo(672)};
    for (int c = 4; c < GridColumns; ++c)
        GStatusGrid.SetCell(c, 0, LoadMessage(texts[c - 4]));
    Polling = 0;
}

void TCpGStatusForm::FormActivate() {
    PendingOnlineError = 0;
    Jobs.ClearSelection();
    for (int i = 0; i < Jobs.count && i + 1 < GStatusGrid.RowCount(); ++i)
        GStatusGrid.SetCell(0, i + 1, " ");
}

std::uint16_t TCpGStatusForm::LoadJobList(std::uint8_t kind) {
    Kind = kind;
    const std::uint8_t function = ListFunction(kind);
    std::string remote = AdresseRemote.Caption(), local = AdresseLokal.Caption();
    GetStatusAddressTexts(remote, local);
    AdresseRemote.SetCaption(remote);
    AdresseLokal.SetCaption(local);
    std::vector<std::uint8_t> list(ListBufferSize, 0);
    std::uint8_t state = 0;
    std::uint32_t length = 0;
    std::uint16_t r = SendConnectBlock();
    if (r == 0) {
        std::vector<std::uint8_t> ident(IdentBufferSize, 0);
        r = CallCpTest(CpTestLibrary(), 1, 2, ident.data(), &length, &state, IdentBufferSize);
        if (r == 0) SetCaption(LoadMessage(TextNo(695)) + "  " + IdentStation(ident));
    }
    if (r == 0) {
        length = 0;
        r = CallCpTest(CpTestLibrary(), function, 5, list.data(), &length, &state, ListBufferSize);
    }
    Status.SetCaption(CpStateText(state));
    if (r != 0) {
        Jobs.count = 0;
        return r;
    }
    Jobs.TakeList(std::span<const std::uint8_t>(list).first(std::min(length, ListBufferSize)));
    if (Jobs.count > 0) GStatusGrid.SetRowCount(Jobs.count + 1);
    return 0;
}

void TCpGStatusForm::ClearJobRows() {
    for (int row = 1; row <= Jobs.count && row < GStatusGrid.RowCount(); ++row)
        for (int c = 0; c < GridColumns; ++c)
            GStatusGrid.SetCell(c, row, "");
}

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

std::uint16_t TCpGStatusForm::PollJobStatus() {
    std::vector<std::uint8_t> buffer(RecordBufferSize, 0);
    std::uint32_t length = 0;
    std::uint8_t state = 0;
    const std::uint16_t r =
        CallCpTest(CpTestLibrary(), 1, 1, buffer.data(), &length, &state, RecordBufferSize);
    if (r == 0) {
        Status.SetCaption(CpStateText(state));
        Jobs.StoreRecords(Jobs.Addressed(false),
                          std::span<const std::uint8_t>(buffer).first(std::min(length, RecordBufferSize)));
    }
    return r;
}

void TCpGStatusForm::ReleaseJobs() {
    std::uint8_t none[4] = {}, state = 0;
    std::uint32_t length = 0;
    CallCpTest(CpTestLibrary(), 2, 1, none, &length, &state, sizeof none);
}

void TCpGStatusForm::showEntry(int entry, int row, bool withMark) {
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
    GStatusGrid.SetCell(7, row, Hex4(s.JobState()));
    GStatusGrid.SetCell(8, row, Hex4(s.Error()));
    GStatusGrid.SetCell(9, row, s.Marker() ? "*" : " ");
}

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
        for (auto* b : {&BAktual, &BDetail, &BTrace})
            b->SetEnabled(false);
        ReleaseJobs();
        LoadJobStatus(Kind, false); // its result is not reported; the first tick reports a failure
        Timer1.SetEnabled(true);
        SetLamp(BStatus, true);
        GStatusGrid.SetSelection(GStatusGrid.Col(), 1);
    } else {
        Timer1.SetEnabled(false);
        ReleaseJobs();
        LoadJobStatus(Kind, true);
        ShowJobs(Kind, true);
        SetLamp(BStatus, false);
        for (auto* b : {&BAktual, &BDetail, &BTrace})
            b->SetEnabled(true);
    }
}

void TCpGStatusForm::BAktualClick() {
    ReleaseJobs();
    LoadJobStatus(Kind, true);
    ShowJobs(Kind, true);
}

void TCpGStatusForm::BAbbruchClick() {
    Close();
}

void TCpGStatusForm::BHilfeClick() {
    ui::application().HelpContext(70);
}

void TCpGStatusForm::Timer1Timer() {
    const std::uint16_t r = PollJobStatus();
    if (r == 0) {
        ShowJobs(Kind, false);
        return;
    }
    Polling = 0;
    EndFailedPoll(*this, Timer1, BStatus, r);
}

void TCpGStatusForm::GStatusGridSelectCell(int col, int row, bool&) {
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
    const int entry = GStatusGrid.Row() - 1;
    if (entry < 0 || entry >= Jobs.count) return false;
    id = Jobs.entries[static_cast<std::size_t>(entry)].id;
    return true;
}

void TCpGStatusForm::BDetailClick() {
    // A row without a job sends nothing and opens nothing.
    JobId id;
    if (!currentJob(id) || !CpEStatusForm) return;
    ReleaseJobs();
    PendingOnlineError = 0;
    const std::uint16_t r = CpEStatusForm->LoadJob(Kind, id);
    if (r == 0)
        CpEStatusForm->ShowModal();
    else
        ShowResultInfo(r);
}

void TCpGStatusForm::BTraceClick() {
    JobId id;
    if (!currentJob(id) || !CpTStatusForm) return;
    ReleaseJobs();
    PendingOnlineError = 0;
    const std::uint16_t r = CpTStatusForm->LoadJob(Kind, id);
    if (r == 0)
        CpTStatusForm->ShowModal();
    else
        ShowResultInfo(r);
}

void TCpGStatusForm::IntervallClick() {
    if (!CPProtZeitForm) return;
    CPProtZeitForm->Position = ui::FormPosition::ScreenCenter;
    CPProtZeitForm->Show();
}

void TCpGStatusForm::FormCloseQuery(bool&) {
    Timer1.SetEnabled(false);
    Polling = 0;
    SetLamp(BStatus, false);
    for (auto* b : {&BAktual, &BDetail, &BTrace})
        b->SetEnabled(true);
    ReleaseJobs();
    SendDisconnectByte();
}
