/*
 * Shows the recorded frames as a seven-column list and leads from there to details, saving,
 * loading and printing. The lines belong to List; the grid fetches text and colours through
 * callbacks, so ListChanged must follow a change to List. Grid row r stands for line r - 1, since
 * row 0 is the heading. The frame data itself sits in the ring of the recording window, which also
 * does the file work, while the detail window receives the frame picked here.
 */
#include "analyzer/forms/QevAnalyse.h"

#include "analyzer/ToolAdr.h"
#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevParameter.h"
#include "common/MMessage.h"
#include "platform/ui/MessageBoxService.h"

#include <charconv>

TAnalyseForm* AnalyseForm = nullptr;

namespace {
constexpr int ListColumns = 7;
// The widths add up to 1009, more than the 604 of the grid, so the last column runs out of view at
// the initial size.
constexpr int ListWidths[ListColumns] = {45, 125, 131, 73, 38, 67, 530};

// 0xRRGGBB as the form layer's 0x00BBGGRR.
long colorRef(std::uint32_t rgb) {
    // Swaps red and blue and leaves green in place: 0x123456 becomes 0x563412.
    return static_cast<long>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// Accepts a whole decimal number with blanks around it and nothing else: " 12 " gives 12, while
// "12a", an empty text and a value too large for long give no result.
std::optional<long> number(const std::string& text) {
    long v = 0;
    const char* b = text.data();
    while (b < text.data() + text.size() && *b == ' ')
        ++b;
    const char* e = text.data() + text.size();
    while (e > b && e[-1] == ' ')
        --e;
    auto [p, ec] = std::from_chars(b, e, v);
    // from_chars stops at the first character it can't use and still reports success, so the end
    // position has to be compared as well.
    if (ec != std::errc() || p != e || b == e) return std::nullopt;
    return v;
}
} // namespace

// Takes a fresh snapshot at each call, so changed parameters count from the next call on. Without
// the parameter form the defaults of the structure stay in force.
qevano::FrameListSettings CurrentListSettings() {
    qevano::FrameListSettings s;
    if (QevParameterForm) {
        s.addressDisplay = QevParameterForm->Values.AdrAnzeige;
        s.tpduFormat = QevParameterForm->Values.TPDUFormat;
    }
    s.utcOffsetMinutes = qevano::LocalUtcOffsetMinutes();
    return s;
}

std::span<const ControlRow> TAnalyseForm::Layout() {
    using K = ControlKind;
    // LineNr starts at the same corner as the grid and measures 45 by 18, the width of column 0
    // and the default row height, so it lies over the first heading cell. A change to one of these
    // sizes has to be made in both places.
    static const std::vector<ControlRow> rows = {
        {K::Button, "BDetail", "", 8, 6, 96, 30, "Detail"},
        {K::Button, "BLaden", "", 108, 6, 96, 30, "Laden"},
        {K::Button, "BSichern", "", 208, 6, 96, 30, "Sichern"},
        {K::Button, "BDrucken", "", 308, 6, 96, 30, "Drucken"},
        {K::Button, "BHilfe", "", 408, 6, 96, 30, "Hilfe", 30},
        {K::Button, "BAbbruch", "", 508, 6, 96, 30, "Schließen"},
        {K::StringGrid, "AnalyseGrid", "", 8, 42, 604, 344, "", 0, {}, true, 0, AnchorsAll},
        {K::Edit, "LineNr", "", 8, 42, 45, 18},
    };
    return rows;
}

std::span<const CaptionRow> TAnalyseForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(771), ""},
        {TextNo(936), "BDetail"},
        {TextNo(937), "BLaden"},
        {TextNo(938), "BSichern"},
        {TextNo(924), "BDrucken"},
        {TextNo(2), "BAbbruch"},
        {TextNo(4), "BHilfe"},
        {TextNo(756), "BSichern", T::Hint},
        {TextNo(772), "BDrucken", T::Hint},
        {TextNo(754), "BDetail", T::Hint},
        {TextNo(755), "BLaden", T::Hint},
    };
    return rows;
}

namespace {
// Creates the controls before returning the form, so the first Need in the constructor already
// finds them.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TAnalyseForm::Layout());
    return f;
}
} // namespace

TAnalyseForm::TAnalyseForm()
    : ui::Form("AnalyseForm"), AnalyseGrid(Need<ui::StringGrid>(built(*this), "AnalyseGrid")),
      LineNr(Need<ui::Edit>(*this, "LineNr")), BDetail(Need<ui::Button>(*this, "BDetail")),
      BLaden(Need<ui::Button>(*this, "BLaden")), BSichern(Need<ui::Button>(*this, "BSichern")),
      BDrucken(Need<ui::Button>(*this, "BDrucken")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      BAbbruch(Need<ui::Button>(*this, "BAbbruch")), QevFunktionen(add<ui::PopupMenu>("QevFunktionen")),
      captions_([this] {
          // The table sets the plain title 771, so ShowFilterCaption has to come after it or its
          // filter note would be lost.
          ApplyCaptionRows(*this, Captions());
          ShowFilterCaption();
          SetPopupCaptions(QevFunktionen);
          // A 0 marks a column without a message number; columns 1 and 2 keep the fixed headings
          // set in the constructor body.
          const unsigned titles[ListColumns] = {870, 0, 0, 871, 770, 865, 873};
          for (int c = 0; c < ListColumns; ++c)
              if (titles[c]) AnalyseGrid.SetCell(c, 0, LoadMessage(titles[c]));
      }) {
    SetCaption("Analyse");
    SetBounds(0, 84, 628, 425);
    HelpContext = 30;
    PopupMenu = &QevFunktionen;
    auto& grid = AnalyseGrid;
    grid.SetColCount(ListColumns);
    grid.SetRowCount(2);
    grid.FixedRows = 1;
    grid.FixedCols = 0;
    grid.DefaultRowHeight = 18;
    for (int c = 0; c < ListColumns; ++c) {
        grid.SetColWidth(c, ListWidths[c]);
        grid.SetCellColor(c, 0, 0xB6B505);
    }
    grid.SetCell(1, 0, "Source");
    grid.SetCell(2, 0, "Destination");
    // The lines are the analysis' own: the grid asks only for the rows it shows.
    grid.SetCellSource([this](int col, int row) -> std::string {
        const auto& lines = List.lines();
        const auto i = static_cast<std::size_t>(row - 1);
        if (i >= lines.size() || col < 0 || col >= ListColumns) return {};
        const std::string& cell = lines[i].cells[static_cast<std::size_t>(col)];
        // The address columns show names while the symbolic display is ticked: MAC, then IP names.
        if ((col == 1 || col == 2) && qevano::Symbols().SymbolicDisplay())
            return qevano::IpAddressToSymbol(qevano::MacAddressToSymbol(cell));
        return cell;
    });
    // Only column 5 gets a colour, chosen by its own text; other columns and rows without a line
    // return -1.
    grid.SetCellColorSource([this](int col, int row) -> long {
        if (col != 5) return -1;
        const auto& lines = List.lines();
        const auto i = static_cast<std::size_t>(row - 1);
        if (i >= lines.size()) return -1;
        return colorRef(qevano::TypeTextColour(lines[i].cells[5]));
    });
    grid.OnDblClick = [this](ui::Component&) { BDetailClick(); };
    LineNr.OnExit = [this](ui::Component&) { LineNrExit(); };
    LineNr.OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned) {
        // Return jumps to the frame just as leaving the field does.
        if (key == ui::VK_RETURN) LineNrExit();
    };
    BDetail.OnClick = [this](ui::Component&) { BDetailClick(); };
    BSichern.OnClick = [this](ui::Component&) { BSichernClick(); };
    BLaden.OnClick = [this](ui::Component&) { BLadenClick(); };
    BDrucken.OnClick = [](ui::Component&) { RunHandOver(HandOvers.PrintList); };
    BHilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(30); };
    BAbbruch.OnClick = [this](ui::Component&) { Close(); };
    QevFunktionen.Insert(-1, "Parameter", "Parameter").OnClick = [](ui::Component&) {
        if (QevParameterForm) QevParameterForm->ShowModal();
    };
    QevFunktionen.Insert(-1, "Filter", "Filter").OnClick = [](ui::Component&) {
        if (AnzeigeFilterForm) AnzeigeFilterForm->ShowModal();
    };
}

// Starts from the loaded title each time, so repeated calls don't pile up the note.
void TAnalyseForm::ShowFilterCaption() {
    std::string caption = LoadMessage(771);
    if (AnzeigeFilterForm && AnzeigeFilterForm->Values.SoftwareFilterActive())
        caption += " ~~~ Softwarefilter aktiv ~~~";
    SetCaption(caption);
}

// Brings the grid in line with List. The rows are reported as changed even when their number is
// the same, because the contents may differ.
void TAnalyseForm::ListChanged() {
    const int rows = List.RowCount();
    if (AnalyseGrid.RowCount() != rows) AnalyseGrid.SetRowCount(rows);
    AnalyseGrid.RowsChanged(1, rows - 1);
    // The last line is the current one (row 1 for an empty list).
    // (in column 0, so the view keeps the frame numbers in sight)
    AnalyseGrid.SetSelection(0, List.lines().empty() ? 1 : rows - 1);
}

// The list is emptied first, since ListChanged reads its new size.
void TAnalyseForm::ClearList() {
    List.ClearList();
    ListChanged();
}

// Keeps the selection off the heading and inside the grid: with 21 rows, 0 becomes 1 and 50
// becomes 20. The inner max keeps the upper limit from falling below 1, which std::clamp requires.
void TAnalyseForm::SelectRow(int row) {
    row = std::clamp(row, 1, std::max(1, AnalyseGrid.RowCount() - 1));
    AnalyseGrid.SetSelection(0, row);
}

void TAnalyseForm::BDetailClick() {
    if (!DetailForm || !AufzeichnungForm) return;
    const int row = AnalyseGrid.Row();
    // The line leads to the frame's place in the ring; an empty list or a line without a frame
    // ends the call quietly.
    auto index =
        List.lines().empty() ? std::nullopt : List.FrameIndexOfLine(static_cast<std::size_t>(row - 1));
    if (!index) return;
    const auto& ring = AufzeichnungForm->Engine.Ring();
    // The ring belongs to another window, so the index is checked against its present state before
    // view is called.
    if (!ring.allocated() || *index >= ring.capacity()) return;
    std::vector<std::string> header, line;
    for (int c = 0; c < ListColumns; ++c) {
        header.push_back(AnalyseGrid.Cell(c, 0));
        line.push_back(AnalyseGrid.Cell(c, row));
    }
    // The detail window is filled before it is shown.
    DetailForm->ShowFrame(ring.view(*index), header, line, CurrentListSettings().tpduFormat);
    DetailForm->Show();
}

// Text that is no number changes nothing. An unknown frame number leaves the selection alone, yet
// the text still goes to the detail window's field.
void TAnalyseForm::LineNrExit() {
    auto n = number(LineNr.Text());
    if (!n) return;
    const int line = List.FindFrameNumber(*n);
    if (line >= 0) SelectRow(line + 1);
    if (DetailForm) DetailForm->LineNr.SetText(LineNr.Text());
}

void TAnalyseForm::BSichernClick() {
    if (!AufzeichnungForm) return;
    // Status 0 means success; any other value is itself the number of the message to show.
    if (int status = AufzeichnungForm->SaveCaptureFile()) ShowMessageById(static_cast<unsigned>(status));
}

void TAnalyseForm::BLadenClick() {
    if (!AufzeichnungForm) return;
    // Two lines or more are a capture worth asking about before it is overwritten.
    if (AnalyseGrid.RowCount() >= 3) {
        ui::BoxRequest r;
        r.kind = ui::BoxKind::Warning;
        r.buttons = ui::BoxButtons::YesNo;
        r.text = LoadMessage(TextNo(7401));
        r.caption = ui::application().Title;
        // Any answer but Yes keeps the present capture.
        if (ui::messageBoxes().show(r) != ui::IdYes) return;
    }
    // A failure was said by the load; a cancelled dialog (5304) is none.
    AufzeichnungForm->LoadCaptureFile();
}
