/*
 * Lists the recording rows held by the engine of AufzeichnungForm and starts their loading. The
 * form keeps no copy of them: the grid fetches cell texts through a cell source, while clicks
 * change the selected row and the marks in the engine itself. Refresh must therefore follow a
 * change to the rows, to fit the row count and announce new contents. AufzeichnungForm is checked
 * at each access, so this window can be built before it.
 */
#include "analyzer/forms/QevRecord.h"

#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "analyzer/forms/QevParameter.h"
#include "common/MMessage.h"

TRecordForm* RecordForm = nullptr;

namespace {
// The widths add up to 603, which just fits the 604 wide grid of the layout.
constexpr int RecordWidths[5] = {25, 55, 90, 94, 339};
}

std::span<const ControlRow> TRecordForm::Layout() {
    using K = ControlKind;
    // Static because the returned span only points into the vector and must outlive the call.
    static const std::vector<ControlRow> rows = {
        {K::Button, "BLaden", "", 8, 6, 96, 30, "Laden"},
        {K::Button, "BLoeschen", "", 108, 6, 96, 30, "Löschen"},
        {K::Button, "BHilfe", "", 408, 6, 96, 30, "Hilfe", 29},
        {K::Button, "BAbbruch", "", 508, 6, 96, 30, "Abbrechen"},
        {K::StringGrid, "RecordGrid", "", 8, 42, 604, 300},
    };
    return rows;
}

std::span<const CaptionRow> TRecordForm::Captions() {
    static const CaptionRow rows[] = {
        {TextNo(790), ""},       {TextNo(784), "BLaden"}, {TextNo(783), "BLoeschen"},
        {TextNo(3), "BAbbruch"}, {TextNo(4), "BHilfe"},
    };
    return rows;
}

namespace {
// Runs inside the initializer of RecordGrid, the first member declared, so the controls exist
// before the Need calls bind the references to them.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TRecordForm::Layout());
    return f;
}
} // namespace

TRecordForm::TRecordForm()
    : ui::Form("RecordForm"), RecordGrid(Need<ui::StringGrid>(built(*this), "RecordGrid")),
      BLaden(Need<ui::Button>(*this, "BLaden")), BLoeschen(Need<ui::Button>(*this, "BLoeschen")),
      BAbbruch(Need<ui::Button>(*this, "BAbbruch")), BHilfe(Need<ui::Button>(*this, "BHilfe")),
      QevFunktionen(add<ui::PopupMenu>("QevFunktionen")), captions_([this] {
          ApplyCaptionRows(*this, Captions());
          SetPopupCaptions(QevFunktionen);
          // The titles are grid cells, not named controls, so Captions() cannot cover them and
          // they are set here from the message numbers.
          const unsigned titles[5] = {862, 926, 780, 781, 782};
          for (int c = 0; c < 5; ++c)
              RecordGrid.SetCell(c, 0, LoadMessage(titles[c]));
      }) {
    SetCaption("Aufzeichnungen");
    SetBounds(0, 0, 628, 390);
    Position = ui::FormPosition::ScreenCenter;
    HelpContext = 29;
    PopupMenu = &QevFunktionen;
    BLoeschen.SetVisible(false); // its routine runs at capture start
    RecordGrid.SetColCount(5);
    RecordGrid.SetRowCount(2);
    RecordGrid.FixedCols = 0;
    RecordGrid.DefaultRowHeight = 18;
    for (int c = 0; c < 5; ++c) {
        RecordGrid.SetColWidth(c, RecordWidths[c]);
        RecordGrid.SetCellColor(c, 0, 0xB6B505);
    }
    // The rows are the recording's: as many as the index holds, not a fixed 200.
    RecordGrid.SetCellSource([](int col, int row) -> std::string {
        if (!AufzeichnungForm) return {};
        const auto& rows = AufzeichnungForm->Engine.Recording().rows;
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return {};
        // Grid row n reads rows[n] without an offset, so rows[1] stands directly below the titles.
        // Column 0 is the mark, and columns 1 to 4 read cells[0] to cells[3].
        const auto& r = rows[static_cast<std::size_t>(row)];
        if (col == 0) return r.marked ? ">" : "";
        return col <= 4 ? r.cells[static_cast<std::size_t>(col - 1)] : std::string();
    });
    RecordGrid.OnSelectCell = [this](ui::Component&, int col, int row, bool&) {
        if (!AufzeichnungForm) return;
        auto& rec = AufzeichnungForm->Engine.Recording();
        rec.selectedRow = row;
        if (col == 0) rec.ToggleMark(row);
        Refresh();
    };
    RecordGrid.OnDblClick = [this](ui::Component&) {
        if (!AufzeichnungForm) return;
        auto& rec = AufzeichnungForm->Engine.Recording();
        const int row = RecordGrid.Row();
        rec.selectedRow = row;
        // Marks only an unmarked row, because ToggleMark would clear an existing mark just before
        // the load. A negative row turns into a huge unsigned value and fails the size test.
        if (static_cast<std::size_t>(row) < rec.rows.size() &&
            !rec.rows[static_cast<std::size_t>(row)].marked)
            rec.ToggleMark(row);
        BLadenClick();
    };
    BLaden.OnClick = [this](ui::Component&) { BLadenClick(); };
    BHilfe.OnClick = [](ui::Component&) { ui::application().HelpContext(29); };
    BAbbruch.OnClick = [this](ui::Component&) { Close(); };
    QevFunktionen.Insert(-1, "Parameter", "Parameter").OnClick = [](ui::Component&) {
        if (QevParameterForm) QevParameterForm->ShowModal();
    };
    QevFunktionen.Insert(-1, "Filter", "Filter").OnClick = [](ui::Component&) {
        if (AnzeigeFilterForm) AnzeigeFilterForm->ShowModal();
    };
}

void TRecordForm::Refresh() {
    if (!AufzeichnungForm) return;
    // At least the title row and one line remain: 0 entries give 2 rows, 10 give 10. The cell
    // source returns empty text for a row past the end.
    const int rows = std::max<int>(2, static_cast<int>(AufzeichnungForm->Engine.Recording().rows.size()));
    if (RecordGrid.RowCount() != rows) RecordGrid.SetRowCount(rows);
    RecordGrid.RowsChanged(1, rows - 1);
}

void TRecordForm::BLadenClick() {
    if (!AufzeichnungForm) return;
    // A nonzero status is itself the number of the message to show.
    if (const int status = AufzeichnungForm->LoadRecording()) {
        // A recording shorter than its index says is named with both counts, one not opened with why.
        const auto& named = AufzeichnungForm->Engine.Recording().refusalArguments;
        if (named.size() == 3)
            ShowMessageByIdFmt(static_cast<unsigned>(status), {named[0], named[1], named[2]});
        else if (named.size() == 2)
            ShowMessageByIdFmt(static_cast<unsigned>(status), {named[0], named[1]});
        else
            ShowMessageById(static_cast<unsigned>(status));
    }
    // Reached after a refusal as well as after a successful load.
    Refresh();
}
