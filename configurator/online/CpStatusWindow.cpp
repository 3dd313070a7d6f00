#include "configurator/online/CpStatusWindow.h"

#include "common/MMessage.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace {

constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR
constexpr std::uint32_t ConnectionBufferSize = 128;

const ControlRow Addresses[] = {
    {ControlKind::Label, "LabelMacAdrRemote", "", 8, 8, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseRemote", "", 120, 8, 200, 17},
    {ControlKind::Label, "LabelMacAdrLokal", "", 8, 28, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseLokal", "", 120, 28, 200, 17},
};

const CaptionRow SharedCaptions[] = {
    {TextNo(5), "BStatus"},
    {TextNo(81), "BAbbruch"},
    {TextNo(4), "BHilfe"},
    {TextNo(696), "LabelMacAdrLokal"},
    {TextNo(683), "LabelMacAdrRemote"},
};

const ControlRow JobHeader[] = {
    {ControlKind::Label, "LabelVTyp", "", 8, 52, 110, 17, "V-Typ :  "},
    {ControlKind::Label, "VerbTyp", "", 120, 52, 70, 17},
    {ControlKind::Label, "LabelSSNROffset", "", 196, 52, 95, 17, "SSNR-Offset : "},
    {ControlKind::Label, "SSNROffset", "", 292, 52, 30, 17},
    {ControlKind::Label, "LabelANR", "", 328, 52, 115, 17, "ANR :  "},
    {ControlKind::Label, "ANR", "", 444, 52, 30, 17},
    {ControlKind::Label, "LabelPrio", "", 480, 52, 70, 17, "Prio :  "},
    {ControlKind::Label, "Prio", "", 552, 52, 30, 17},
};

const CaptionRow JobCaptions[] = {
    {TextNo(684), "LabelVTyp"},
    {TextNo(685), "LabelSSNROffset"},
    {TextNo(686), "LabelANR"},
    {TextNo(687), "LabelPrio"},
};

} // namespace

std::uint16_t SelectOneJob(std::uint8_t kind, JobId id) {
    const std::uint8_t function = SelectOneFunction(kind);
    if (function == 0) return MsgNo(5106);
    std::vector<std::uint8_t> buffer(ConnectionBufferSize, 0);
    buffer[0] = id.ssnr;
    buffer[1] = id.anr;
    std::uint32_t length = 2;
    std::uint8_t state = 0;
    const std::uint16_t r =
        CallCpTest(CpTestLibrary(), function, 6, buffer.data(), &length, &state, ConnectionBufferSize);
    if (r == 0)
        SingleJob.ForKind(kind) = ConnectionRecord::From(
            kind, std::span<const std::uint8_t>(buffer).first(std::min(length, ConnectionBufferSize)));
    return r;
}

std::uint16_t PollOneJob(JobStatusRecord& record, std::uint8_t& state) {
    std::uint8_t buffer[JobStatusRecordSize] = {};
    std::uint32_t length = 0;
    const std::uint16_t r = CallCpTest(CpTestLibrary(), 1, 1, buffer, &length, &state, sizeof buffer);
    if (r == 0)
        record = JobStatusRecord::From(
            std::span<const std::uint8_t>(buffer, std::min<std::size_t>(length, sizeof buffer)));
    return r;
}

void ReleaseSelection() {
    std::uint8_t none[4] = {}, state = 0;
    std::uint32_t length = 0;
    CallCpTest(CpTestLibrary(), 2, 1, none, &length, &state, sizeof none);
}

std::span<const ControlRow> CpStatusWindow::AddressRows() {
    return Addresses;
}
std::span<const CaptionRow> CpStatusWindow::SharedCaptionRows() {
    return SharedCaptions;
}

CpStatusWindow::CpStatusWindow(const Design& design)
    : ui::Form(design.name),
      LabelMacAdrRemote((BuildControls(*this, design.controls), Need<ui::Label>(*this, "LabelMacAdrRemote"))),
      AdresseRemote(Need<ui::Label>(*this, "AdresseRemote")),
      LabelMacAdrLokal(Need<ui::Label>(*this, "LabelMacAdrLokal")),
      AdresseLokal(Need<ui::Label>(*this, "AdresseLokal")), Status(Need<ui::Label>(*this, "Status")),
      BStatus(Need<ui::Button>(*this, "BStatus")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), Timer1(add<ui::Timer>("Timer1")),
      captionRows_(design.captions), titleText_(design.titleText), helpButton_(design.helpButton),
      title_(LoadMessage(design.titleText)) {
    SetCaption(design.caption);
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, design.width, design.height);
    if (design.helpContext) HelpContext = design.helpContext;
    BStatus.BitBtn = true;
    SetLamp(BStatus, false);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(static_cast<unsigned>(OnlinePollInterval));
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    OnClick(BStatus, &CpStatusWindow::BStatusClick);
    OnClick(BAbbruch, &CpStatusWindow::BAbbruchClick);
    OnClick(BHilfe, &CpStatusWindow::BHilfeClick);
    Timer1.OnTimer = [this](ui::Component&) { Timer1Timer(); };
}

void CpStatusWindow::BAbbruchClick() {
    Close();
}

void CpStatusWindow::BHilfeClick() {
    ui::application().HelpContext(helpButton_);
}

void CpStatusWindow::SetCaptions() {
    ApplyCaptionRows(*this, captionRows_);
    // A caption made at run time begins with the title text of the language it was made in.
    const std::string before = title_ + "  ", caption = Caption();
    title_ = LoadMessage(titleText_);
    if (caption.compare(0, before.size(), before) == 0)
        SetCaption(title_ + caption.substr(before.size() - 2));
    if (cpState_) Status.SetCaption(CpStateText(*cpState_));
    ShowTexts();
}

void CpStatusWindow::ShowTitle(const std::string& name) {
    title_ = LoadMessage(titleText_);
    SetCaption(title_ + "  " + name);
}

void CpStatusWindow::ShowCpState(std::uint8_t state) {
    cpState_ = state;
    Status.SetCaption(CpStateText(state));
}

void CpStatusWindow::ShowAddressTexts() {
    std::string remote = AdresseRemote.Caption(), local = AdresseLokal.Caption();
    GetStatusAddressTexts(remote, local);
    AdresseRemote.SetCaption(remote);
    AdresseLokal.SetCaption(local);
}

void CpStatusWindow::SetUpGrid(ui::StringGrid& grid, const StatusGridDesign& design) {
    grid.SetColCount(design.cols);
    grid.SetRowCount(design.rows);
    grid.FixedRows = design.fixedRows;
    grid.FixedCols = design.fixedCols;
    if (design.rowHeight) grid.DefaultRowHeight = design.rowHeight;
    for (std::size_t c = 0; c < design.widths.size(); ++c)
        grid.SetColWidth(static_cast<int>(c), design.widths[c]);
    for (int row = 0; row < design.rows; ++row)
        for (int c = 0; c < design.cols; ++c)
            if (row < design.fixedRows || c < design.fixedCols) grid.SetCellColor(c, row, TitleColour);
}

void CpStatusWindow::EndFailedPoll(std::uint16_t result) {
    ::EndFailedPoll(*this, Timer1, BStatus, result);
}

std::span<const ControlRow> CpJobWindow::JobHeaderRows() {
    return JobHeader;
}
std::span<const CaptionRow> CpJobWindow::JobCaptionRows() {
    return JobCaptions;
}

CpJobWindow::CpJobWindow(const Design& design)
    : CpStatusWindow(design), LabelVTyp(Need<ui::Label>(*this, "LabelVTyp")),
      VerbTyp(Need<ui::Label>(*this, "VerbTyp")), LabelSSNROffset(Need<ui::Label>(*this, "LabelSSNROffset")),
      SSNROffset(Need<ui::Label>(*this, "SSNROffset")), LabelANR(Need<ui::Label>(*this, "LabelANR")),
      ANR(Need<ui::Label>(*this, "ANR")), LabelPrio(Need<ui::Label>(*this, "LabelPrio")),
      Prio(Need<ui::Label>(*this, "Prio")) {}

void CpJobWindow::ReleaseJob() {
    ReleaseSelection();
}

std::uint16_t CpJobWindow::SelectJob(std::uint8_t kind, JobId id) {
    Kind = kind;
    const std::uint16_t r = SelectOneJob(kind, id);
    ShowTitle(ViewConnection(kind, SingleJob.ForKind(kind)).name);
    return r;
}

ConnectionView CpJobWindow::ShowJobHeader(std::uint8_t kind) {
    ShowAddressTexts();
    const ConnectionView v = ViewConnection(kind, SingleJob.ForKind(kind));
    VerbTyp.SetCaption(KindName(kind));
    Prio.SetCaption(std::to_string(v.prio));
    SSNROffset.SetCaption(std::to_string(v.ssnrOffset));
    ANR.SetCaption(std::to_string(v.anr));
    return v;
}
