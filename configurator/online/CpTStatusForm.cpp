#include "configurator/online/CpTStatusForm.h"

#include "common/MMessage.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Application.h"

#include <algorithm>

TCpTStatusForm* CpTStatusForm = nullptr;

namespace {

constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR
constexpr int GridColumns = 6;
constexpr int GridRows = 200;

const ControlRow Controls[] = {
    {ControlKind::Label, "LabelMacAdrRemote", "", 8, 8, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseRemote", "", 120, 8, 200, 17},
    {ControlKind::Label, "LabelMacAdrLokal", "", 8, 28, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseLokal", "", 120, 28, 200, 17},
    {ControlKind::Label, "Status", "", 400, 8, 250, 17, "Status"},
    {ControlKind::Label, "LabelVTyp", "", 8, 52, 110, 17, "V-Typ :  "},
    {ControlKind::Label, "VerbTyp", "", 120, 52, 70, 17},
    {ControlKind::Label, "LabelSSNROffset", "", 196, 52, 95, 17, "SSNR-Offset : "},
    {ControlKind::Label, "SSNROffset", "", 292, 52, 30, 17},
    {ControlKind::Label, "LabelANR", "", 328, 52, 115, 17, "ANR :  "},
    {ControlKind::Label, "ANR", "", 444, 52, 30, 17},
    {ControlKind::Label, "LabelPrio", "", 480, 52, 70, 17, "Prio :  "},
    {ControlKind::Label, "Prio", "", 552, 52, 30, 17},
    {ControlKind::StringGrid, "TStatusGrid", "", 8, 76, 760, 300},
    {ControlKind::Button, "BStatus", "", 8, 386, 95, 27, "S&tatus"},
    {ControlKind::Button, "BAscHex", "", 110, 386, 95, 27, "&Dec/Hex"},
    {ControlKind::Button, "BAbbruch", "", 570, 386, 95, 27, "&Schließen"},
    {ControlKind::Button, "BHilfe", "", 672, 386, 95, 27, "&Hilfe", 72},
};

const CaptionRow Captions[] = {
    {TextNo(5), "BStatus"},
    {TextNo(81), "BAbbruch"},
    {TextNo(4), "BHilfe"},
    {TextNo(696), "LabelMacAdrLokal"},
    {TextNo(683), "LabelMacAdrRemote"},
    {TextNo(684), "LabelVTyp"},
    {TextNo(685), "LabelSSNROffset"},
    {TextNo(686), "LabelANR"},
    {TextNo(687), "LabelPrio"},
};

const int ColumnWidths[GridColumns] = {50, 94, 60, 190, 75, 261};

} // namespace

std::span<const ControlRow> TCpTStatusForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCpTStatusForm::CaptionRows() {
    return Captions;
}

TCpTStatusForm::TCpTStatusForm()
    : ui::Form("CpTStatusForm"),
      LabelMacAdrRemote((BuildControls(*this, Layout()), Need<ui::Label>(*this, "LabelMacAdrRemote"))),
      AdresseRemote(Need<ui::Label>(*this, "AdresseRemote")),
      LabelMacAdrLokal(Need<ui::Label>(*this, "LabelMacAdrLokal")),
      AdresseLokal(Need<ui::Label>(*this, "AdresseLokal")), LabelVTyp(Need<ui::Label>(*this, "LabelVTyp")),
      VerbTyp(Need<ui::Label>(*this, "VerbTyp")), LabelSSNROffset(Need<ui::Label>(*this, "LabelSSNROffset")),
      SSNROffset(Need<ui::Label>(*this, "SSNROffset")), LabelANR(Need<ui::Label>(*this, "LabelANR")),
      ANR(Need<ui::Label>(*this, "ANR")), LabelPrio(Need<ui::Label>(*this, "LabelPrio")),
      Prio(Need<ui::Label>(*this, "Prio")), Status(Need<ui::Label>(*this, "Status")),
      TStatusGrid(Need<ui::StringGrid>(*this, "TStatusGrid")), BStatus(Need<ui::Button>(*this, "BStatus")),
      BAscHex(Need<ui::Button>(*this, "BAscHex")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), Timer1(add<ui::Timer>("Timer1")) {
    SetCaption("Einzeltrace");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 784, 450);
    HelpContext = 92;
    BStatus.BitBtn = true;
    SetLamp(BStatus, false);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(static_cast<unsigned>(OnlinePollInterval));
    TStatusGrid.SetColCount(GridColumns);
    TStatusGrid.SetRowCount(GridRows);
    TStatusGrid.FixedRows = 1;
    TStatusGrid.FixedCols = 1;
    TStatusGrid.DefaultRowHeight = 22;
    for (int c = 0; c < GridColumns; ++c)
        TStatusGrid.SetColWidth(c, ColumnWidths[c]);
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    auto on = [this](ui::Button& b, void (TCpTStatusForm::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BStatus, &TCpTStatusForm::BStatusClick);
    on(BAscHex, &TCpTStatusForm::BAscHexClick);
    on(BAbbruch, &TCpTStatusForm::BAbbruchClick);
    on(BHilfe, &TCpTStatusForm::BHilfeClick);
    Timer1.OnTimer = [this](ui::Component&) { Timer1Timer(); };
    CpTStatusForm = this;
    FormCreate();
}

TCpTStatusForm::~TCpTStatusForm() {
    if (CpTStatusForm == this) CpTStatusForm = nullptr;
}

void TCpTStatusForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}

void TCpTStatusForm::FormCreate() {
    for (int c = 0; c < GridColumns; ++c)
        TStatusGrid.SetCellColor(c, 0, TitleColour);
    for (int row = 1; row < TStatusGrid.RowCount(); ++row)
        TStatusGrid.SetCellColor(0, row, TitleColour);
    TStatusGrid.SetCell(0, 0, " Pos");
    const unsigned heads[] = {TextNo(645), TextNo(646), TextNo(643), TextNo(644), TextNo(647)};
    for (int c = 1; c < GridColumns; ++c)
        TStatusGrid.SetCell(c, 0, LoadMessage(heads[c - 1]));
    Polling = 1;
}

void TCpTStatusForm::ClearLines() {
    for (int row = 1; row < TStatusGrid.RowCount(); ++row)
        for (int c = 0; c < GridColumns; ++c)
            TStatusGrid.SetCell(c, row, "");
}

std::uint16_t TCpTStatusForm::LoadJob(std::uint8_t kind, JobId id) {
    Kind = kind;
    const std::uint16_t r = SelectOneJob(kind, id);
    if (r == 0) {
        ClearLines();
        Line = 1;
        Counter = 1;
        Timer1.SetEnabled(true);
        Polling = 1;
        SetLamp(BStatus, true);
    }
    SetCaption(LoadMessage(TextNo(719)) + "  " + ViewConnection(kind, SingleJob.ForKind(kind)).name);
    ShowHeader(kind);
    return r;
}

void TCpTStatusForm::ShowHeader(std::uint8_t kind) {
    std::string remote = AdresseRemote.Caption(), local = AdresseLokal.Caption();
    GetStatusAddressTexts(remote, local);
    AdresseRemote.SetCaption(remote);
    AdresseLokal.SetCaption(local);
    const ConnectionView v = ViewConnection(kind, SingleJob.ForKind(kind));
    VerbTyp.SetCaption(KindName(kind));
    Prio.SetCaption(std::to_string(v.prio));
    SSNROffset.SetCaption(std::to_string(v.ssnrOffset));
    ANR.SetCaption(std::to_string(v.anr));
}

std::uint16_t TCpTStatusForm::PollJob() {
    JobStatusRecord record;
    std::uint8_t state = 0;
    const std::uint16_t r = PollOneJob(record, state);
    Status.SetCaption(CpStateText(state));
    // Only a record that the CP marks makes a line.
    if (r == 0 && record.Marker() != 0) {
        SingleJob.job = record;
        AddTraceLine();
    }
    return r;
}

void TCpTStatusForm::ReleaseJob() {
    ReleaseSelection();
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
    TStatusGrid.SetCell(3, row, Hex4(s.JobState()) + " (" + LoadMessage(JobStateText(s.JobState())) + ")");
    TStatusGrid.SetCell(4, row, Hex4(s.Error()));
    TStatusGrid.SetCell(5, row, DisplayMode == 0 ? DataHex(s) : DataChars(s));
    SelectGridRow(TStatusGrid, row, GridColumns - 1);
    // Keep the new line in view: the lines above it fill the visible rows.
    const int rowHeight = TStatusGrid.DefaultRowHeight > 0 ? TStatusGrid.DefaultRowHeight : 24;
    const int visible = std::max(1, TStatusGrid.Height() / rowHeight - 2);
    ScrollGridTo(TStatusGrid, Line > visible ? (rows + Line - visible) % rows + 1 : 1);
    Line = static_cast<std::uint16_t>((Line + 1) % rows);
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
        Counter = 1;
    }
}

void TCpTStatusForm::BAscHexClick() {
    DisplayMode = DisplayMode == 0 ? 1 : 0;
}

void TCpTStatusForm::BAbbruchClick() {
    Close();
}

void TCpTStatusForm::BHilfeClick() {
    ui::application().HelpContext(72);
}

void TCpTStatusForm::Timer1Timer() {
    const std::uint16_t r = PollJob();
    if (r == 0) return;
    Polling = 0;
    EndFailedPoll(*this, Timer1, BStatus, r);
}

void TCpTStatusForm::FormCloseQuery(bool&) {
    Timer1.SetEnabled(false);
    SetLamp(BStatus, false);
    ReleaseJob();
}
