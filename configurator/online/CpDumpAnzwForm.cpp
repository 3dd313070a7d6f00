#include "configurator/online/CpDumpAnzwForm.h"

#include "common/MMessage.h"
#include "common/ToolKonv.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/CpJobTable.h"
#include "configurator/online/OnlineFct.h"
#include "platform/ui/Application.h"

#include <cstdio>

TCpDumpAnzwForm* CpDumpAnzwForm = nullptr;

namespace {

constexpr long TitleColour = 0xB6B505; // RGB 5, 181, 182 as 0x00BBGGRR
constexpr int GridColumns = 17, GridRows = 15;

const ControlRow Controls[] = {
    {ControlKind::Label, "LabelMacAdrRemote", "", 8, 8, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseRemote", "", 120, 8, 200, 17},
    {ControlKind::Label, "LabelMacAdrLokal", "", 8, 28, 110, 17, "Stationsadresse:  "},
    {ControlKind::Label, "AdresseLokal", "", 120, 28, 200, 17},
    {ControlKind::Label, "Status", "", 340, 8, 200, 17},
    {ControlKind::Label, "LabelSSNR", "", 340, 32, 40, 17, "SSNR:"},
    {ControlKind::SpinEdit, "SpinSSNR", "", 384, 28, 50, 23},
    {ControlKind::StringGrid, "DumpGrid", "", 8, 56, 560, 370},
    {ControlKind::Label, "AnzwNr", "", 8, 434, 80, 17},
    {ControlKind::Label, "AnzwBedeutung", "", 90, 434, 470, 17},
    {ControlKind::Button, "BStatus", "", 8, 460, 95, 27, "S&tatus"},
    {ControlKind::Button, "BAktual", "", 110, 460, 95, 27, "&Aktualisieren"},
    {ControlKind::Button, "BAbbruch", "", 370, 460, 95, 27, "&Schließen"},
    {ControlKind::Button, "BHilfe", "", 472, 460, 95, 27, "&Hilfe", 69},
};

const CaptionRow Captions[] = {
    {TextNo(5), "BStatus"},
    {TextNo(6), "BAktual"},
    {TextNo(81), "BAbbruch"},
    {TextNo(4), "BHilfe"},
    {TextNo(696), "LabelMacAdrLokal"},
    {TextNo(683), "LabelMacAdrRemote"},
};

} // namespace

std::span<const ControlRow> TCpDumpAnzwForm::Layout() {
    return Controls;
}
std::span<const CaptionRow> TCpDumpAnzwForm::CaptionRows() {
    return Captions;
}

TCpDumpAnzwForm::TCpDumpAnzwForm()
    : ui::Form("CpDumpAnzwForm"),
      LabelMacAdrRemote((BuildControls(*this, Layout()), Need<ui::Label>(*this, "LabelMacAdrRemote"))),
      AdresseRemote(Need<ui::Label>(*this, "AdresseRemote")),
      LabelMacAdrLokal(Need<ui::Label>(*this, "LabelMacAdrLokal")),
      AdresseLokal(Need<ui::Label>(*this, "AdresseLokal")), Status(Need<ui::Label>(*this, "Status")),
      LabelSSNR(Need<ui::Label>(*this, "LabelSSNR")), SpinSSNR(Need<ui::SpinEdit>(*this, "SpinSSNR")),
      DumpGrid(Need<ui::StringGrid>(*this, "DumpGrid")), AnzwNr(Need<ui::Label>(*this, "AnzwNr")),
      AnzwBedeutung(Need<ui::Label>(*this, "AnzwBedeutung")), BStatus(Need<ui::Button>(*this, "BStatus")),
      BAktual(Need<ui::Button>(*this, "BAktual")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      BHilfe(Need<ui::Button>(*this, "BHilfe")), Timer1(add<ui::Timer>("Timer1")) {
    SetCaption("Anzeigewörter");
    Border = ui::BorderStyle::Dialog;
    SetBounds(0, 0, 584, 530);
    SpinSSNR.SetRange(0, 3);
    BStatus.BitBtn = true;
    SetLamp(BStatus, false);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(static_cast<unsigned>(OnlinePollInterval));
    DumpGrid.SetColCount(GridColumns);
    DumpGrid.SetRowCount(GridRows);
    DumpGrid.FixedRows = 1;
    DumpGrid.FixedCols = 1;
    DumpGrid.SetColWidth(0, 48);
    for (int c = 1; c < GridColumns; ++c)
        DumpGrid.SetColWidth(c, 30);
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    auto on = [this](ui::Button& b, void (TCpDumpAnzwForm::*handler)()) {
        b.OnClick = [this, handler](ui::Component&) { (this->*handler)(); };
    };
    on(BStatus, &TCpDumpAnzwForm::BStatusClick);
    on(BAktual, &TCpDumpAnzwForm::BAktualClick);
    on(BAbbruch, &TCpDumpAnzwForm::BAbbruchClick);
    on(BHilfe, &TCpDumpAnzwForm::BHilfeClick);
    Timer1.OnTimer = [this](ui::Component&) { Timer1Timer(); };
    DumpGrid.OnSelectCell = [this](ui::Component&, int col, int row, bool& canSelect) {
        DumpGridSelectCell(col, row, canSelect);
    };
    CpDumpAnzwForm = this;
    FormCreate();
}

TCpDumpAnzwForm::~TCpDumpAnzwForm() {
    if (CpDumpAnzwForm == this) CpDumpAnzwForm = nullptr;
}

void TCpDumpAnzwForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}

void TCpDumpAnzwForm::FormCreate() {
    DumpGrid.SetCell(0, 0, " ANR");
    char text[16];
    for (int c = 1; c < GridColumns; ++c) {
        std::snprintf(text, sizeof text, "+%-2d", c - 1);
        DumpGrid.SetCell(c, 0, text);
        DumpGrid.SetCellColor(c, 0, TitleColour);
    }
    for (int r = 0; r < GridRows; ++r) {
        if (r > 0) {
            std::snprintf(text, sizeof text, " %-3d ", (r - 1) * 16);
            DumpGrid.SetCell(0, r, text);
        }
        DumpGrid.SetCellColor(0, r, TitleColour);
    }
}

void TCpDumpAnzwForm::FormActivate() {
    DumpGrid.SetSelection(1, 1);
    selCol_ = 1;
    selRow_ = 1;
    PendingOnlineError = 0;
    std::string remote = AdresseRemote.Caption(), local = AdresseLokal.Caption();
    GetStatusAddressTexts(remote, local);
    AdresseRemote.SetCaption(remote);
    AdresseLokal.SetCaption(local);
}

std::uint16_t TCpDumpAnzwForm::LoadDump() {
    std::uint8_t buffer[StatusWordCount] = {}, state = 0;
    buffer[0] = static_cast<std::uint8_t>(SpinSSNR.Value());
    std::uint32_t length = 1;
    const std::uint16_t r = CallCpTest(CpTestLibrary(), 1, 6, buffer, &length, &state, sizeof buffer);
    if (r != 0) return r;
    // A short reply leaves the rest of the buffer as it was sent: the interface byte, then zeros.
    if (length < sizeof buffer) std::fill(buffer + length, buffer + sizeof buffer, 0);
    Status.SetCaption(CpStateText(state));
    char text[8];
    for (int i = 0; i < 14; ++i)
        for (int j = 0; j < 16; ++j) {
            std::snprintf(text, sizeof text, "%.02x", buffer[i * 16 + j]);
            DumpGrid.SetCell(j + 1, i + 1, text);
        }
    return 0;
}

void TCpDumpAnzwForm::ShowMeaning() {
    std::uint8_t status = 0;
    HexToByte(DumpGrid.Cell(selCol_, selRow_), status);
    const int job = (selRow_ - 1) * 16 + (selCol_ - 1);
    if (job == 0) {
        AnzwNr.SetCaption("");
        AnzwBedeutung.SetCaption(LoadMessage(TextNo(731)));
        return;
    }
    AnzwNr.SetCaption("ANR " + std::to_string(job));
    AnzwBedeutung.SetCaption(LoadMessage(StatusByteText(status)));
}

void TCpDumpAnzwForm::DumpGridSelectCell(int col, int row, bool&) {
    if (col < 1 || row < 1) return;
    selCol_ = col;
    selRow_ = row;
    ShowMeaning();
}

void TCpDumpAnzwForm::BStatusClick() {
    if (!Timer1.Enabled()) {
        Timer1.SetEnabled(true);
        SetLamp(BStatus, true);
    } else {
        Timer1.SetEnabled(false);
        LoadDump();
        SetLamp(BStatus, false);
    }
}

void TCpDumpAnzwForm::BAktualClick() {
    LoadDump();
}

void TCpDumpAnzwForm::BAbbruchClick() {
    Close();
}

void TCpDumpAnzwForm::BHilfeClick() {
    ui::application().HelpContext(69);
}

void TCpDumpAnzwForm::Timer1Timer() {
    const std::uint16_t r = LoadDump();
    if (r == 0) {
        ShowMeaning();
        return;
    }
    EndFailedPoll(*this, Timer1, BStatus, r);
}

void TCpDumpAnzwForm::FormCloseQuery(bool&) {
    Timer1.SetEnabled(false);
    SetLamp(BStatus, false);
    SendDisconnectByte();
}
