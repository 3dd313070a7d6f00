/*
 * Shows the CP's status bytes in a grid and explains the selected one. LoadDump requests the bytes
 * and writes them as hex text into the cells; ShowMeaning reads the selected cell back, so the
 * grid itself is the store between the two. selCol_ and selRow_ remember the selection, and
 * meaning_ the text number, from which ShowTexts loads the caption again in another language.
 */
#include "configurator/online/CpDumpAnzwForm.h"

#include "common/MMessage.h"
#include "common/ToolKonv.h"
#include "configurator/online/CpDiagnosis.h"
#include "configurator/online/OnlineFct.h"

#include <cstdio>

TCpDumpAnzwForm* CpDumpAnzwForm = nullptr;

namespace {

// One head column plus 16 bytes, and one head row plus 14 rows: 14 * 16 = 224 bytes.
constexpr int GridColumns = 17, GridRows = 15;

const int ColumnWidths[GridColumns] = {48, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};

const ControlRow Controls[] = {
    {ControlKind::Label, "Status", "", 340, 8, 200, 17},
    {ControlKind::Label, "LabelSSNR", "", 340, 32, 40, 17, "SSNR:"},
    {ControlKind::SpinEdit, "SpinSSNR", "", 384, 28, 50, 23},
    {ControlKind::StringGrid, "DumpGrid", "", 8, 56, 560, 370},
    {ControlKind::Label, "AnzwNr", "", 8, 434, 80, 17},
    {ControlKind::Label, "AnzwBedeutung", "", 90, 434, 470, 17},
};

const BarButton Buttons[] = {
    {"BAktual", "&Aktualisieren", TextNo(6)},
};

const StatusWindowDesign Design{
    "CpDumpAnzwForm", "Anzeigewörter", 584, 530, 0, 69, TextNo(680), false, Controls, Buttons, 460, 370, {},
};

} // namespace

TCpDumpAnzwForm::TCpDumpAnzwForm()
    : CpStatusWindow(Design), LabelSSNR(Need<ui::Label>(*this, "LabelSSNR")),
      SpinSSNR(Need<ui::SpinEdit>(*this, "SpinSSNR")), DumpGrid(Need<ui::StringGrid>(*this, "DumpGrid")),
      AnzwNr(Need<ui::Label>(*this, "AnzwNr")), AnzwBedeutung(Need<ui::Label>(*this, "AnzwBedeutung")),
      BAktual(Need<ui::Button>(*this, "BAktual")) {
    SpinSSNR.SetRange(0, 3);
    SetUpGrid(DumpGrid, {GridColumns, GridRows, 1, 1, 0, ColumnWidths});
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnClick(BAktual, &TCpDumpAnzwForm::BAktualClick);
    DumpGrid.OnSelectCell = [this](ui::Component&, int col, int row, bool& canSelect) {
        DumpGridSelectCell(col, row, canSelect);
    };
    // Writes the heads without waiting for OnCreate; a second run only writes the same texts
    // again.
    FormCreate();
}

// Row head plus column head gives the job number: row 3 reads 32 and column 6 reads +5, so that
// cell belongs to job 37.
void TCpDumpAnzwForm::FormCreate() {
    DumpGrid.SetCell(0, 0, " ANR");
    char text[16];
    for (int c = 1; c < GridColumns; ++c) {
        std::snprintf(text, sizeof text, "+%-2d", c - 1);
        DumpGrid.SetCell(c, 0, text);
    }
    for (int r = 1; r < GridRows; ++r) {
        std::snprintf(text, sizeof text, " %-3d ", (r - 1) * 16);
        DumpGrid.SetCell(0, r, text);
    }
}

void TCpDumpAnzwForm::FormActivate() {
    DumpGrid.SetSelection(1, 1);
    // Set by hand beside the grid's selection, so that ShowMeaning reads the first data cell even
    // if no select event comes.
    selCol_ = 1;
    selRow_ = 1;
    PendingOnlineError = 0;
    ShowAddressTexts();
}

// The buffer serves both ways: one byte goes out, the interface number, and the reply overwrites
// it, with length then giving the reply's size. After a failed request the grid keeps its previous
// values.
std::uint16_t TCpDumpAnzwForm::LoadDump() {
    std::uint8_t buffer[StatusWordCount] = {}, state = 0;
    buffer[0] = static_cast<std::uint8_t>(SpinSSNR.Value());
    std::uint32_t length = 1;
    const std::uint16_t r = CallCpTest(CpTestLibrary(), 1, 6, buffer, &length, &state, sizeof buffer);
    if (r != 0) return r;
    // A short reply leaves the rest of the buffer as it was sent: the interface byte, then zeros.
    if (length < sizeof buffer) std::fill(buffer + length, buffer + sizeof buffer, 0);
    ShowCpState(state);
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
    // The first cell stands for no job, so its byte is not decoded and it gets a fixed text.
    if (job == 0) {
        AnzwNr.SetCaption("");
        meaning_ = TextNo(731);
    } else {
        AnzwNr.SetCaption("ANR " + std::to_string(job));
        meaning_ = StatusByteText(status);
    }
    AnzwBedeutung.SetCaption(LoadMessage(meaning_));
}

void TCpDumpAnzwForm::ShowTexts() {
    if (meaning_) AnzwBedeutung.SetCaption(LoadMessage(meaning_));
}

void TCpDumpAnzwForm::DumpGridSelectCell(int col, int row, bool&) {
    // Head cells are refused because they have no job: column 0 in row 1 would give job -1. The
    // previous selection stays.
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
        // One last load after the timer is off, so the grid shows the state at the moment polling
        // ended.
        LoadDump();
        SetLamp(BStatus, false);
    }
}

void TCpDumpAnzwForm::BAktualClick() {
    LoadDump();
}

void TCpDumpAnzwForm::Closing() {
    SendDisconnectByte();
}

std::uint16_t TCpDumpAnzwForm::PollAndShow() {
    const std::uint16_t r = LoadDump();
    // The selected byte may have changed with the load, so its meaning is worked out again; after
    // a failure the old one stays.
    if (r == 0) ShowMeaning();
    return r;
}

std::span<const ControlRow> TCpDumpAnzwForm::Layout() {
    return Design.Rows();
}
std::span<const CaptionRow> TCpDumpAnzwForm::CaptionRows() {
    return Design.Captions();
}
