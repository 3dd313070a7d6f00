/*
 * Turns a window described as data into a live form and carries the requests, polls and captions
 * its derived windows share. The constructor builds the controls from the design's rows, then
 * looks them up by name and binds the buttons and the timer. In a job window SelectJob fills the
 * shared record of the connection kind, ShowJobHeader reads it back, and StartPolling sets the
 * timer going, whose ticks call PollAndShow. The CP state byte and the title last used are kept,
 * so that SetCaptions can make those texts again after a language switch.
 */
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
// Has to hold the largest connection record, which is 127 bytes.
constexpr std::uint32_t ConnectionBufferSize = 128;

// A header label with its caption and caption text, and the label beside it that shows a value; both 17
// pixels high on one line.
struct HeaderLine {
    const char* label;
    const char* caption;
    unsigned text;
    int top, left, width;
    const char* value;
    int valueLeft, valueWidth;
};

const HeaderLine Addresses[] = {
    {"LabelMacAdrRemote", "Stationsadresse:  ", TextNo(683), 8, 8, 110, "AdresseRemote", 120, 200},
    {"LabelMacAdrLokal", "Stationsadresse:  ", TextNo(696), 28, 8, 110, "AdresseLokal", 120, 200},
};

const HeaderLine JobHeader[] = {
    {"LabelVTyp", "V-Typ :  ", TextNo(684), 52, 8, 110, "VerbTyp", 120, 70},
    {"LabelSSNROffset", "SSNR-Offset : ", TextNo(685), 52, 196, 95, "SSNROffset", 292, 30},
    {"LabelANR", "ANR :  ", TextNo(686), 52, 328, 115, "ANR", 444, 30},
    {"LabelPrio", "Prio :  ", TextNo(687), 52, 480, 70, "Prio", 552, 30},
};

const CaptionRow ButtonCaptions[] = {
    {TextNo(5), "BStatus"},
    {TextNo(81), "BAbbruch"},
    {TextNo(4), "BHilfe"},
};

} // namespace

// The two id bytes go out and the connection record comes back in the same buffer, so `length` is
// 2 before the call and the reply's length after it. A byte that is no kind ends with message 5106
// before any request. When the request fails, the kind's record keeps what it held before.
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

// The record is replaced only on success; a reply of 20 bytes, say, leaves its bytes 20 to 45
// zero. A caller that shows `state` whatever the result must set it before the call.
std::uint16_t PollOneJob(JobStatusRecord& record, std::uint8_t& state) {
    std::uint8_t buffer[JobStatusRecordSize] = {};
    std::uint32_t length = 0;
    const std::uint16_t r = CallCpTest(CpTestLibrary(), 1, 1, buffer, &length, &state, sizeof buffer);
    if (r == 0)
        record = JobStatusRecord::From(
            std::span<const std::uint8_t>(buffer, std::min<std::size_t>(length, sizeof buffer)));
    return r;
}

// The result is dropped, so a caller cannot tell whether the CP took the release.
void ReleaseSelection() {
    std::uint8_t none[4] = {}, state = 0;
    std::uint32_t length = 0;
    CallCpTest(CpTestLibrary(), 2, 1, none, &length, &state, sizeof none);
}

// Fills allRows on the first call and returns a view of it, so a later change to `controls` or
// `buttons` would not show.
std::span<const ControlRow> StatusWindowDesign::Rows() const {
    if (!allRows.empty()) return allRows;
    auto header = [this](std::span<const HeaderLine> lines) {
        for (const HeaderLine& h : lines) {
            allRows.push_back({ControlKind::Label, h.label, "", h.left, h.top, h.width, 17, h.caption});
            allRows.push_back({ControlKind::Label, h.value, "", h.valueLeft, h.top, h.valueWidth, 17});
        }
    };
    header(Addresses);
    if (jobHeader) header(JobHeader);
    allRows.insert(allRows.end(), controls.begin(), controls.end());
    auto button = [this](const char* name, int left, const char* caption, int help = 0) {
        allRows.push_back({ControlKind::Button, name, "", left, barTop, 95, 27, caption, help});
    };
    button("BStatus", 8, "S&tatus");
    // The places are 102 apart from 8 on: the window's first own button stands at 110, a second
    // would stand at 212.
    int left = 110;
    for (const BarButton& b : buttons) {
        button(b.name, left, b.caption);
        left += 102;
    }
    button("BAbbruch", closeLeft, "&Schließen");
    button("BHilfe", closeLeft + 102, "&Hilfe", helpButton);
    return allRows;
}

// The window keeps this span and reads it at every caption change, so the design must outlive the
// window and allCaptions must not change once filled.
std::span<const CaptionRow> StatusWindowDesign::Captions() const {
    if (!allCaptions.empty()) return allCaptions;
    allCaptions.assign(std::begin(ButtonCaptions), std::end(ButtonCaptions));
    auto header = [this](std::span<const HeaderLine> lines) {
        for (const HeaderLine& h : lines)
            allCaptions.push_back({h.text, h.label});
    };
    header(Addresses);
    if (jobHeader) header(JobHeader);
    for (const BarButton& b : buttons)
        if (b.text) allCaptions.push_back({b.text, b.name});
    allCaptions.insert(allCaptions.end(), captions.begin(), captions.end());
    return allCaptions;
}

// Members are initialised in the order of their declaration, so the comma expression in the first
// one creates the controls before any lookup by name. A control reference declared ahead of
// LabelMacAdrRemote would be looked up in a form that has no controls yet.
CpStatusWindow::CpStatusWindow(const StatusWindowDesign& design)
    : ui::Form(design.name),
      LabelMacAdrRemote((BuildControls(*this, design.Rows()), Need<ui::Label>(*this, "LabelMacAdrRemote"))),
      AdresseRemote(Need<ui::Label>(*this, "AdresseRemote")),
      LabelMacAdrLokal(Need<ui::Label>(*this, "LabelMacAdrLokal")),
      AdresseLokal(Need<ui::Label>(*this, "AdresseLokal")), Status(Need<ui::Label>(*this, "Status")),
      BStatus(Need<ui::Button>(*this, "BStatus")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), Timer1(add<ui::Timer>("Timer1")),
      captionRows_(design.Captions()), titleText_(design.titleText), helpButton_(design.helpButton),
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
    // BStatusClick is pure virtual here; the call through the member pointer reaches the derived
    // window's handler when the button is clicked.
    OnClick(BStatus, &CpStatusWindow::BStatusClick);
    OnClick(BAbbruch, &CpStatusWindow::BAbbruchClick);
    OnClick(BHilfe, &CpStatusWindow::BHilfeClick);
    Timer1.OnTimer = [this](ui::Component&) { Timer1Timer(); };
}

// The flag is left alone, so closing is not refused here. The timer stops first, so that no tick
// polls once the window has done its own closing part.
void CpStatusWindow::FormCloseQuery(bool&) {
    Timer1.SetEnabled(false);
    SetLamp(BStatus, false);
    Closing();
}

void CpStatusWindow::BAbbruchClick() {
    Close();
}

void CpStatusWindow::Timer1Timer() {
    const std::uint16_t r = PollAndShow();
    if (r == 0) return;
    // Cleared here because FormCloseQuery itself does not reset the flag.
    Polling = 0;
    EndFailedPoll(*this, Timer1, BStatus, r);
}

void CpStatusWindow::BHilfeClick() {
    ui::application().HelpContext(helpButton_);
}

void CpStatusWindow::SetCaptions() {
    ApplyCaptionRows(*this, captionRows_);
    // A caption made at run time begins with the title text of the language it was made in.
    const std::string before = title_ + "  ", caption = Caption();
    // Only the title part is exchanged: with the old title "Trace" and the new one "Spur", "Trace
    // X" becomes "Spur  X". A caption without the old prefix stays, and so does any caption while
    // the old title is empty, since two blanks alone prove nothing.
    title_ = LoadMessage(titleText_);
    if (before.size() > 2 && caption.compare(0, before.size(), before) == 0)
        SetCaption(title_ + caption.substr(before.size() - 2));
    // Without a state byte so far there is nothing to translate, and `Status` keeps its caption.
    if (cpState_) Status.SetCaption(CpStateText(*cpState_));
    ShowTexts();
}

void CpStatusWindow::ShowTitle(const std::string& name) {
    // title_ must match what the caption now begins with, or the next SetCaptions would not
    // recognise the prefix.
    title_ = LoadMessage(titleText_);
    SetCaption(title_ + "  " + name);
}

void CpStatusWindow::ShowCpState(std::uint8_t state) {
    cpState_ = state;
    Status.SetCaption(CpStateText(state));
}

void CpStatusWindow::ShowAddressTexts() {
    // The present captions go in as starting values, so a text the call leaves untouched stays on
    // show.
    std::string remote = AdresseRemote.Caption(), local = AdresseLokal.Caption();
    GetStatusAddressTexts(remote, local);
    AdresseRemote.SetCaption(remote);
    AdresseLokal.SetCaption(local);
}

void CpStatusWindow::ShowTextCells(ui::StringGrid& grid, int col, int row, bool down,
                                   std::span<const unsigned> texts) {
    for (const unsigned n : texts) {
        grid.SetCell(col, row, LoadMessage(n));
        (down ? row : col) += 1;
    }
}

// Columns past the end of `widths` keep the grid's own width. A cell is painted when it lies in a
// fixed row or a fixed column, so one of each colours the whole top row and the whole left column.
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

// The design must have jobHeader set, as Rows() creates the labels looked up here only then.
CpJobWindow::CpJobWindow(const StatusWindowDesign& design)
    : CpStatusWindow(design), LabelVTyp(Need<ui::Label>(*this, "LabelVTyp")),
      VerbTyp(Need<ui::Label>(*this, "VerbTyp")), LabelSSNROffset(Need<ui::Label>(*this, "LabelSSNROffset")),
      SSNROffset(Need<ui::Label>(*this, "SSNROffset")), LabelANR(Need<ui::Label>(*this, "LabelANR")),
      ANR(Need<ui::Label>(*this, "ANR")), LabelPrio(Need<ui::Label>(*this, "LabelPrio")),
      Prio(Need<ui::Label>(*this, "Prio")) {
    // The timer is still off at this point; StartPolling brings flag, timer and lamp together.
    Polling = 1;
}

void CpJobWindow::ReleaseJob() {
    ReleaseSelection();
}

std::uint16_t CpJobWindow::SelectJob(std::uint8_t kind, JobId id) {
    Kind = kind;
    const std::uint16_t r = SelectOneJob(kind, id);
    // After a failed request this is the name in the record from before.
    ShowTitle(ViewConnection(kind, SingleJob.ForKind(kind)).name);
    return r;
}

void CpJobWindow::StartPolling() {
    Timer1.SetEnabled(true);
    Polling = 1;
    SetLamp(BStatus, true);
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
