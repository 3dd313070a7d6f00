/*
 * Shows one frame in three linked views: its line from the frame list, the decoded rows, and the
 * hex dump. ShowFrame fills all three from one copy of the frame's bytes, and selecting a decoded
 * row moves and highlights the dump. The arrows and the number box do not decode anything
 * themselves; they move the current row of AnalyseForm and call its BDetailClick. Rows and Dump
 * are the shared state that the dump grid's callbacks read while painting, so they must be filled
 * before a repaint.
 */
#include "analyzer/forms/QevDetail.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevParameter.h"
#include "common/MMessage.h"

#include <algorithm>
#include <charconv>

TDetailForm* DetailForm = nullptr;

namespace {
// Columns 0 to 16 take their widths from HexWidths; the remaining 17 are 12 wide each.
constexpr int HexColumns = 34;
constexpr int HexWidths[17] = {46, 22, 20, 20, 20, 20, 21, 21, 25, 21, 21, 22, 21, 21, 21, 21, 41};
// These add up to 1021, well over the grid's 604, hence the horizontal scroll bar.
constexpr int LineWidths[7] = {45, 87, 129, 129, 54, 59, 518};

// Swaps the red and blue bytes, because the grid wants blue in the high byte: 0x123456 becomes
// 0x563412. Green stays in place.
long colorRef(std::uint32_t rgb) {
    return static_cast<long>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}
} // namespace

std::span<const ControlRow> TDetailForm::Layout() {
    using K = ControlKind;
    // The third field names the parent. The grids and the splitter sit in DetailPanel, so their
    // positions count from the panel's corner and the panel's row stands before theirs.
    static const std::vector<ControlRow> rows = {
        {K::Button, "BFrameUp", "", 8, 6, 60, 30, "<"},
        {K::Button, "BFrameDown", "", 72, 6, 60, 30, ">"},
        {K::Edit, "LineNr", "", 140, 10, 70, 24},
        {K::Button, "BDrucken", "", 312, 6, 96, 30, "Drucken"},
        {K::Button, "BHilfe", "", 412, 6, 96, 30, "Hilfe", 32},
        {K::Button, "BAbbruch", "", 512, 6, 96, 30, "Schließen"},
        // The frame's line is wider than the window: the grid has room for its header, the line and the
        // horizontal scroll bar below them.
        {K::StringGrid, "AnalyseGrid", "", 8, 42, 604, 62},
        {K::Panel, "DetailPanel", "", 8, 108, 604, 278},
        {K::StringGrid, "DetailsGrid", "DetailPanel", 0, 0, 604, 139},
        {K::Splitter, "Split", "DetailPanel", 0, 139, 604, 5},
        {K::StringGrid, "HexGrid", "DetailPanel", 0, 144, 604, 134},
    };
    return rows;
}

std::span<const CaptionRow> TDetailForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(939), ""},     {TextNo(924), "BDrucken"},          {TextNo(2), "BAbbruch"},
        {TextNo(4), "BHilfe"}, {TextNo(773), "BDrucken", T::Hint},
    };
    return rows;
}

namespace {
// Builds the controls within the initializer list, wrapped around the lookup of AnalyseGrid.
// Members are initialised in declaration order, so AnalyseGrid has to be declared ahead of the
// other control references.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TDetailForm::Layout());
    return f;
}
} // namespace

TDetailForm::TDetailForm()
    : ui::Form("DetailForm"), AnalyseGrid(Need<ui::StringGrid>(built(*this), "AnalyseGrid")),
      DetailPanel(Need<ui::Panel>(*this, "DetailPanel")),
      DetailsGrid(Need<ui::StringGrid>(*this, "DetailsGrid")), Split(Need<ui::Splitter>(*this, "Split")),
      HexGrid(Need<ui::StringGrid>(*this, "HexGrid")), LineNr(Need<ui::Edit>(*this, "LineNr")),
      BFrameUp(Need<ui::Button>(*this, "BFrameUp")), BFrameDown(Need<ui::Button>(*this, "BFrameDown")),
      BDrucken(Need<ui::Button>(*this, "BDrucken")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      BAbbruch(Need<ui::Button>(*this, "BAbbruch")), QevFunktionen(add<ui::PopupMenu>("QevFunktionen")),
      captions_([this] {
          ApplyCaptionRows(*this, Captions());
          SetPopupCaptions(QevFunktionen);
      }) {
    SetCaption("Detail");
    SetBounds(0, 84, 628, 425);
    HelpContext = 32;
    PopupMenu = &QevFunktionen;

    AnalyseGrid.SetColCount(7);
    AnalyseGrid.SetRowCount(2);
    AnalyseGrid.FixedCols = 0;
    AnalyseGrid.DefaultRowHeight = 18;
    for (int c = 0; c < 7; ++c)
        AnalyseGrid.SetColWidth(c, LineWidths[c]);

    DetailsGrid.SetColCount(2);
    DetailsGrid.SetRowCount(1);
    DetailsGrid.FixedRows = 0;
    DetailsGrid.FixedCols = 1;
    DetailsGrid.DefaultRowHeight = 18;
    DetailsGrid.SetColWidth(0, 45);
    DetailsGrid.SetColWidth(1, 536); // the text column fills the panel without a horizontal scroll
    DetailsGrid.OnSelectCell = [this](ui::Component&, int, int row, bool&) { DetailsGridSelectCell(row); };

    HexGrid.SetColCount(HexColumns);
    HexGrid.SetRowCount(1);
    HexGrid.FixedRows = 0;
    HexGrid.FixedCols = 1;
    HexGrid.DefaultRowHeight = 18;
    HexGrid.FontFixedPitch = true;
    HexGrid.FontName = "MS LineDraw";
    HexGrid.FontHeight = 12;
    for (int c = 0; c < HexColumns; ++c)
        HexGrid.SetColWidth(c, c < 17 ? HexWidths[c] : 12);
    // The dump grid stores no text: it reads Dump on demand. The bounds check also answers the
    // single row that remains when Dump is empty.
    HexGrid.SetCellSource([this](int col, int row) -> std::string {
        const auto r = static_cast<std::size_t>(row);
        if (r >= Dump.size() || col < 0 || col >= HexColumns) return {};
        return Dump[r][static_cast<std::size_t>(col)];
    });
    // The bytes of the selected detail row in the colour of its layer.
    HexGrid.SetCellColorSource([this](int col, int row) -> long {
        // The highlight is worked out from the selected detail row at paint time, so a new
        // selection shows only after the dump is repainted. -1 stands for no colour of its own.
        const int selected = DetailsGrid.Row();
        if (selected < 0 || static_cast<std::size_t>(selected) >= Rows.size()) return -1;
        const auto& d = Rows.rows()[static_cast<std::size_t>(selected)];
        if (!qevano::HexCellHighlighted(d, row, col)) return -1;
        auto colour = qevano::LayerColour(d.layer);
        return colour ? colorRef(*colour) : -1;
    });

    // The splitter between the rows and the dump: neither smaller than a quarter of the panel.
    Split.Above = &DetailsGrid;
    Split.Below = &HexGrid;
    // With the panel 278 high the limit is 69; since the test below is strictly greater, 70 is the
    // smallest size accepted.
    Split.MinSize = DetailPanel.Height() / 4;
    Split.OnCanResize = [this](ui::Component&, int& size, bool& accept) { accept = size > Split.MinSize; };
    // The panel keeps its margins to the window's right and bottom edges when the window is sized.
    panelRightGap_ = Width() - DetailPanel.Left() - DetailPanel.Width();
    panelBottomGap_ = Height() - DetailPanel.Top() - DetailPanel.Height();
    OnResize = [this](ui::Component&) { FormResize(); };

    BFrameUp.OnClick = [this](ui::Component&) { BFrameUpClick(); };
    BFrameDown.OnClick = [this](ui::Component&) { BFrameDownClick(); };
    LineNr.OnExit = [this](ui::Component&) { LineNrExit(); };
    LineNr.OnKeyDown = [this](ui::Component&, std::uint16_t& key, unsigned) {
        if (key == ui::VK_RETURN) LineNrExit();
    };
    BDrucken.OnClick = [](ui::Component&) { RunHandOver(HandOvers.PrintDetail); };
    BHilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(32); };
    BAbbruch.OnClick = [this](ui::Component&) { Close(); };
    QevFunktionen.Insert(-1, "QevParameter", "Parameter").OnClick = [](ui::Component&) {
        if (QevParameterForm) QevParameterForm->ShowModal();
    };
    QevFunktionen.Insert(-1, "QevFilter", "Filter").OnClick = [](ui::Component&) {
        if (AnzeigeFilterForm) AnzeigeFilterForm->ShowModal();
    };
}

// Rows and Dump are emptied before the grids are touched, so a repaint finds neither text nor
// highlight of the old frame. Each grid keeps one row.
void TDetailForm::ClearDetails() {
    Rows = {};
    Dump.clear();
    DetailsGrid.SetRowCount(1);
    DetailsGrid.SetCell(0, 0, "");
    DetailsGrid.SetCell(1, 0, "");
    HexGrid.SetRowCount(1);
    HexGrid.RowsChanged(0, 0);
}

// header and line may be shorter than the seven columns; missing cells are blanked so that nothing
// of the previous frame remains.
void TDetailForm::ShowFrame(const qevano::SlotView& slot, const std::vector<std::string>& header,
                            const std::vector<std::string>& line, int tpduFormat) {
    for (int c = 0; c < 7; ++c) {
        AnalyseGrid.SetCell(c, 0,
                            c < static_cast<int>(header.size()) ? header[static_cast<std::size_t>(c)] : "");
        AnalyseGrid.SetCell(c, 1, c < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(c)] : "");
    }
    // The bytes are copied into the form, and kept views that copy, so the decoded rows and the
    // dump come from the same bytes whatever happens to the caller's slot.
    slot_.assign(slot.bytes().begin(), slot.bytes().end());
    const qevano::SlotView kept{qevano::ByteSpan(slot_)};
    qevano::ShowFrameDetail(kept, tpduFormat, Rows, qevano::LocalUtcOffsetMinutes());
    const int n = static_cast<int>(Rows.size());
    DetailsGrid.SetRowCount(std::max(1, n));
    for (int r = 0; r < n; ++r) {
        const auto& row = Rows.rows()[static_cast<std::size_t>(r)];
        DetailsGrid.SetCell(0, r, row.label);
        DetailsGrid.SetCell(1, r, row.text);
        auto colour = qevano::LayerColour(row.layer);
        DetailsGrid.SetCellColor(0, r, colour ? colorRef(*colour) : -1);
    }
    // The number box names the frame shown, however it was reached.
    LineNr.SetText(line.empty() ? std::string() : line[0]);
    // The decoder may propose a row to select; a value outside the rows falls back to the first.
    const int selected = Rows.selected >= 0 && Rows.selected < n ? Rows.selected : 0;
    DetailsGrid.SetSelection(1, selected);
    AnalyseGrid.SetSelection(0, 1);
    Dump = qevano::ShowHexDump(kept);
    // Comes last, since the highlight needs the new Rows, the new selection and the new Dump
    // together.
    paintDump();
}

// Repaints all rows even when their number is unchanged, because the bytes or the highlight may
// differ. An empty dump keeps one blank row.
void TDetailForm::paintDump() {
    const int rows = std::max<int>(1, static_cast<int>(Dump.size()));
    if (HexGrid.RowCount() != rows) HexGrid.SetRowCount(rows);
    HexGrid.RowsChanged(0, rows - 1);
}

// The selection is set before painting because the colour callback reads DetailsGrid.Row().
void TDetailForm::DetailsGridSelectCell(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= Rows.size()) return;
    const auto& d = Rows.rows()[static_cast<std::size_t>(row)];
    // The dump moves to the row of the first byte and is painted again with the new highlight.
    DetailsGrid.SetSelection(1, row);
    // The dump has 16 bytes to a row, so a field starting at byte 35 scrolls to row 2. A row
    // without a byte range leaves the position as it is.
    if (d.hasRange()) HexGrid.SetSelection(1, static_cast<int>(d.first / 16));
    paintDump();
}

// Row 0 is the heading, so row 1 is the first frame. There the selection stays put and the same
// frame is decoded again.
void TDetailForm::BFrameUpClick() {
    if (!AnalyseForm) return;
    if (AnalyseForm->CurrentRow() > 1) AnalyseForm->SelectRow(AnalyseForm->CurrentRow() - 1);
    AnalyseForm->BDetailClick();
}

void TDetailForm::BFrameDownClick() {
    if (!AnalyseForm) return;
    // The last frame is in row RowCount - 1: with 5 rows the step is allowed up to row 4.
    if (AnalyseForm->CurrentRow() < AnalyseForm->AnalyseGrid.RowCount() - 1)
        AnalyseForm->SelectRow(AnalyseForm->CurrentRow() + 1);
    AnalyseForm->BDetailClick();
}

void TDetailForm::LineNrExit() {
    if (!AnalyseForm) return;
    long v = 0;
    const std::string t = LineNr.Text();
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be a number: an empty box, "12a" or a leading space ends here, with the
    // view unchanged.
    if (ec != std::errc() || p != t.data() + t.size() || t.empty()) return;
    // The box shows frame numbers, so it takes frame numbers, as the list's own box does: a filtered list
    // holds frames 14, 20, ... in its rows 1, 2, ....
    const int line = AnalyseForm->List.FindFrameNumber(v);
    if (line < 0) {
        // A frame the list does not show: the box goes back to the frame shown, with the warning sound.
        LineNr.SetText(AnalyseGrid.Cell(0, 1));
        ui::application().Beep();
        return;
    }
    // The search gives an index from 0, while grid rows start below the heading: index 0 is row 1.
    AnalyseForm->SelectRow(line + 1);
    AnalyseForm->BDetailClick();
}

// Starting from the designed window this gives the laid-out sizes again: width 604, height 278,
// 139 for the rows, 5 for the bar and 134 for the dump. A position dragged with the splitter is
// replaced by the even split.
void TDetailForm::FormResize() {
    // The panel fills the window below the line; in it the detail rows take half its height, the bar
    // follows and the dump fills the rest.
    const int width = std::max(0, Width() - DetailPanel.Left() - panelRightGap_);
    // Held at 0 or more, so a window smaller than the margins cannot produce negative sizes.
    const int height = std::max(0, Height() - DetailPanel.Top() - panelBottomGap_);
    AnalyseGrid.SetWidth(width);
    DetailPanel.SetBounds(DetailPanel.Left(), DetailPanel.Top(), width, height);
    const int above = height / 2;
    DetailsGrid.SetBounds(0, 0, width, above);
    Split.SetBounds(0, above, width, Split.Height());
    HexGrid.SetBounds(0, above + Split.Height(), width, std::max(0, height - above - Split.Height()));
    // The limit follows the new height, so that it remains a quarter of the panel.
    Split.MinSize = height / 4;
}
