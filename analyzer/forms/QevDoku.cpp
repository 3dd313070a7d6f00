/*
 * Turns what the capture, list and detail windows show into records of one print table and lays
 * that table out as a report for the preview. A print first replaces the table, refreshes the
 * footers of both reports, collects its lines from a window's grid or from the decoded frame,
 * appends them in one go and then runs the landscape or portrait report over them. The table and
 * the reports are globals shared by all prints, so they must exist before a print starts, and each
 * new print replaces the records of the one before.
 */
#include "analyzer/forms/QevDoku.h"

#include "analyzer/forms/MPrint.h"
#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevDruckbereich.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "platform/report/ReportOutput.h"
#include "platform/ui/Screen.h"

#include <charconv>
#include <filesystem>

namespace tbl = platform::table;

std::unique_ptr<TQevDataModule> QevDataModule;
std::unique_ptr<TQevQRForm1> QevQRForm1;
std::unique_ptr<TQevQRForm2> QevQRForm2;

namespace {

constexpr double LineHeight = 10 * 25.4 / 72 * 1.1; // a line of "Courier New" 10 points, mm

rep::Font courier(double points, bool bold = false) {
    rep::Font f;
    f.family = "Courier New";
    f.pointSize = points;
    f.bold = bold;
    return f;
}

// The text of a print table field of the current record; empty for null.
std::string fieldText(tbl::Table& t, const char* name) {
    auto* f = t.findField(name);
    return f && !f->isNull() ? f->asString() : std::string();
}

} // namespace

// The callbacks set here and in the derived constructors capture `this`, so a report object must
// stay at the address where it was built and must not be copied or moved.
TQevQRForm::TQevQRForm(tbl::Table& table, rep::Orientation orientation) : table_(table) {
    QR.name = "QR";
    QR.title = "Qevano";
    QR.page.orientation = orientation;
    QR.printIfEmpty = true; // an empty range still opens its report
    // The width between the side margins; right-hand elements are placed back from it. With a
    // width of 190 the date runs from 150 to 190, the page number from 160 to 190, and the footer
    // columns start every 47.5.
    const double width = QR.page.pageWidth() - QR.page.marginLeft - QR.page.marginRight;

    rep::Band& title = QR.addBand(rep::BandKind::Title, "TitleBand", 16);
    title.text("QRLabelTitle", 18, 3, "Qevano", 18, true);
    // The line call only supplies an element with a 14 by 14 box; changing its kind makes it a
    // picture, and its text then holds the path of the image file.
    rep::Element& logo = title.line(0, 0, 14, 14);
    logo.kind = rep::Element::Kind::Picture;
    logo.name = "Logo";
    logo.text = (std::filesystem::path(GetProgramDir()) / "icon" / "start.xpm").string();
    rep::Element& date = title.text("QRDate", width - 40, 5, {}, 10);
    date.kind = rep::Element::Kind::Date;
    date.width = 40;
    date.align = rep::Align::Right;
    title.line(0, 15, width, 0);

    rep::Band& footer = QR.addBand(rep::BandKind::PageFooter, "DruckFus", 8);
    footer.line(0, 1, width, 0);
    const double step = width / 4;
    footer.text("Bearbeiter", 0, 3, "Bearbeiter:", 8);
    footer.text("BearbeiterLabel", 22, 3, {}, 8);
    footer.text("Firma", step, 3, "Firma:", 8);
    footer.text("FirmaLabel", step + 14, 3, {}, 8);
    footer.text("Projekt", 2 * step, 3, "Projekt:", 8);
    footer.text("ProjektLabel", 2 * step + 16, 3, {}, 8);
    rep::Element& page = footer.text("Seite", width - 30, 3, "Seite ", 8);
    page.kind = rep::Element::Kind::PageNumber;
    page.width = 30;
    page.align = rep::Align::Right;

    // The report walks the table by moving the table's own cursor, and the detail bands read their
    // fields from the record it stands on. A closed or empty table gives false at once, which
    // leaves a report of title and footer only.
    QR.data.first = [this] {
        if (!table_.active()) return false;
        table_.first();
        return !table_.eof();
    };
    QR.data.next = [this] {
        table_.next();
        return !table_.eof();
    };
    // The footer's captions in the language of the run.
    QR.beforePrint = [](rep::Report& r) {
        rep::Band& f = r.band("DruckFus");
        f.setText("Bearbeiter", LoadMessage(1001));
        f.setText("Firma", LoadMessage(1002));
        f.setText("Projekt", LoadMessage(1003));
        f.setText("Seite", LoadMessage(1004) + " ");
    };
}

// The names ending in "Label" hold the values, while "Bearbeiter", "Firma" and "Projekt" are the
// captions that `beforePrint` rewrites. The values stay in the band until the next call.
void TQevQRForm::SetFooter(const std::string& author, const std::string& company,
                           const std::string& project) {
    rep::Band& f = QR.band("DruckFus");
    f.setText("BearbeiterLabel", author);
    f.setText("FirmaLabel", company);
    f.setText("ProjektLabel", project);
}

// The records are read during this call, so the table has to be filled and the heading and footer
// set before it.
rep::Document TQevQRForm::Run() {
    return rep::Layout(QR);
}

TQevQRForm1::TQevQRForm1(tbl::Table& table) : TQevQRForm(table, rep::Orientation::Landscape) {
    rep::Band& header = QR.addBand(rep::BandKind::ColumnHeader, "ColumnHeader", 8);
    header.text("QevLine", 0, 1, {}, 12, true).font = courier(12, true);
    rep::Band& detail = QR.addBand(rep::BandKind::Detail, "DetailBandTrans", LineHeight);
    detail.field("Line", 0, 0).font = courier(10);
    detail.beforePrint = [this](rep::Band& b) {
        b.setText("Line", fieldText(table_, "Line"));
        return true;
    };
}

// The heading is empty after construction; `FillPrintTable` sets it for pairs and for the list,
// since both prints share this report.
void TQevQRForm1::SetHeading(const std::string& heading) {
    QR.band("ColumnHeader").setText("QevLine", heading);
}

TQevQRForm2::TQevQRForm2(tbl::Table& table) : TQevQRForm(table, rep::Orientation::Portrait) {
    QR.addBand(rep::BandKind::ColumnHeader, "ColumnHeader", 1);
    rep::Band& detail = QR.addBand(rep::BandKind::Detail, "DetailBandTrans", LineHeight);
    detail.field("FrameNr", 0, 0, 14).font = courier(10);
    detail.field("Line", 16, 0).font = courier(10);
    // A record with NewPage set ends its frame's page: the next frame starts a new one. The separator
    // line after a frame (no frame number) still belongs to the page of the frame before it.
    auto pending = std::make_shared<bool>(false);
    // Example: the last record of frame 5 has NewPage set, so `pending` becomes true after it is
    // printed. The separator has no frame number, stays on the page and leaves `pending` alone.
    // The first record of frame 6 then forces the new page and clears the flag. The force flag
    // must be computed before the clearing.
    detail.beforePrint = [this, pending](rep::Band& b) {
        const std::string frameNr = fieldText(table_, "FrameNr");
        b.setText("FrameNr", frameNr);
        b.setText("Line", fieldText(table_, "Line"));
        b.forceNewPage = *pending && !frameNr.empty();
        if (!frameNr.empty()) *pending = false;
        return true;
    };
    // The flag is raised only after the record is printed, so the break falls behind this record
    // and not before it. After the last frame no record follows to use the flag, so no blank page
    // is added.
    detail.afterPrint = [this, pending](rep::Band&) {
        auto* f = table_.findField("NewPage");
        if (f && !f->isNull() && f->asBoolean()) *pending = true;
    };
    // This replaces the base class handler, so the old one is captured first and called from here
    // to keep the footer captions. The reset matters because a run can end with `pending` still
    // true, and the next run would then force a new page at its first frame.
    QR.beforePrint = [inner = QR.beforePrint, pending](rep::Report& r) {
        inner(r);
        *pending = false;
    };
}

// The data module comes first because both reports keep a reference to its table. The hand-overs
// test the dialog pointers when they are called, so a dialog may be created after this and a
// missing one just does nothing.
void CreatePrintModules() {
    QevDataModule = std::make_unique<TQevDataModule>();
    QevQRForm1 = std::make_unique<TQevQRForm1>(QevDataModule->Table);
    QevQRForm2 = std::make_unique<TQevQRForm2>(QevDataModule->Table);
    HandOvers.PrintOptions = [] {
        if (PrintForm) PrintForm->ShowModal();
    };
    HandOvers.PrintPairs = [] { PrintStationPairs(); };
    HandOvers.PrintList = [] {
        if (DruckBereichForm) DruckBereichForm->ShowForList();
    };
    HandOvers.PrintDetail = [] { PrintDetailFrame(); };
}

// The hand-overs are emptied first so that no print can start on objects being destroyed, and the
// reports go before the data module whose table they refer to.
void DestroyPrintModules() {
    HandOvers.PrintOptions = nullptr;
    HandOvers.PrintPairs = nullptr;
    HandOvers.PrintList = nullptr;
    HandOvers.PrintDetail = nullptr;
    QevQRForm1.reset();
    QevQRForm2.reset();
    QevDataModule.reset();
}

namespace {

// The print table made anew in the program folder; false after the file error was shown.
bool newTable() {
    try {
        qevano::NewPrintTable(QevDataModule->Table, GetProgramDir());
        return true;
    } catch (const qevano::PrintTableError&) {
        ShowMessageById(MsgNo(5302));
        return false;
    }
}

bool append(const std::vector<qevano::PrintLine>& lines) {
    try {
        qevano::AppendPrintLines(QevDataModule->Table, lines);
        return true;
    } catch (const qevano::PrintTableError&) {
        ShowMessageById(MsgNo(5302));
        return false;
    }
}

// `from_chars` takes no leading blanks, so blanks are trimmed by hand at both ends. " 12 " gives
// 12, while an empty text, "12a" and a number too large for `long` give no value.
std::optional<long> number(const std::string& text) {
    long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && *b == ' ')
        ++b;
    while (e > b && e[-1] == ' ')
        --e;
    auto [p, ec] = std::from_chars(b, e, v);
    if (b == e || ec != std::errc() || p != e) return std::nullopt;
    return v;
}

// Without the footer dialog the reports keep the texts they had. The casts give both pointers the
// common base type that the list in the loop needs.
void copyFooter() {
    if (!PrintForm) return;
    for (TQevQRForm* r :
         {static_cast<TQevQRForm*>(QevQRForm1.get()), static_cast<TQevQRForm*>(QevQRForm2.get())})
        r->SetFooter(PrintForm->EName.Text(), PrintForm->ECompany.Text(), PrintForm->EProjekt.Text());
}

// The lines of the detail window's frame (its rows and dump as shown).
std::vector<qevano::PrintLine> detailLines(long frameNr) {
    return qevano::DetailPrintLines(DetailForm->Rows.rows(), DetailForm->Dump,
                                    static_cast<std::int32_t>(frameNr));
}

void preview(TQevQRForm& report) {
    rep::output().preview(report.Run());
}

} // namespace

// Does not clear the table; `BuildPrintTable` has replaced it before. A missing window or an
// unknown mode leaves `lines` empty.
void FillPrintTable(int mode, long frameNr, long from, long to) {
    copyFooter();
    std::vector<qevano::PrintLine> lines;
    switch (mode) {
    case qevano::PrintPairs:
        QevQRForm1->SetHeading(qevano::PairHeading);
        if (AufzeichnungForm) {
            std::vector<std::array<std::string, 7>> rows;
            const auto& grid = AufzeichnungForm->AufzeichnungGrid;
            const int n = static_cast<int>(AufzeichnungForm->Engine.Pairs().size());
            for (int r = 1; r <= n; ++r) {
                auto& row = rows.emplace_back();
                // Row 0 of the grid is its header, so pair 1 is on row 1. The seven printed cells
                // are columns 1 to 7, unlike the frame list below, whose cells start at column 0.
                for (int c = 1; c <= 7; ++c)
                    row[static_cast<std::size_t>(c - 1)] = grid.Cell(c, r);
            }
            lines = qevano::PairPrintLines(rows);
        }
        break;
    case qevano::PrintList:
        QevQRForm1->SetHeading(qevano::ListHeading);
        if (AnalyseForm) {
            std::vector<std::array<std::string, 7>> rows;
            const auto& grid = AnalyseForm->AnalyseGrid;
            const int n = static_cast<int>(AnalyseForm->List.lines().size());
            for (int r = 1; r <= n; ++r) {
                auto& row = rows.emplace_back();
                for (int c = 0; c < 7; ++c)
                    row[static_cast<std::size_t>(c)] = grid.Cell(c, r);
            }
            lines = qevano::ListPrintLines(rows, from, to);
        }
        break;
    case qevano::PrintDetail:
        if (DetailForm) lines = detailLines(frameNr);
        break;
    default:
        break;
    }
    append(lines);
}

int BuildPrintTable(int mode, long from, long to) {
    if (!QevDataModule || !newTable()) return 0;
    long frameNr = 0;
    if (mode == qevano::PrintDetail) {
        // Row 1 of this small grid is the frame's list line, and its column 0 holds the frame
        // number. The table has already been replaced here, so a failure leaves the new table
        // without lines.
        const std::string text = DetailForm ? DetailForm->AnalyseGrid.Cell(0, 1) : std::string();
        const auto n = number(text);
        if (!n) {
            ShowMessageById(MsgNo(7342)); // the detail window shows no frame
            return 0;
        }
        frameNr = *n;
    }
    FillPrintTable(mode, frameNr, from, to);
    return 1;
}

void PrintStationPairs() {
    if (BuildPrintTable(qevano::PrintPairs)) preview(*QevQRForm1);
}

void PrintListRange(long from, long to) {
    if (BuildPrintTable(qevano::PrintList, from, to)) preview(*QevQRForm1);
}

void PrintDetailFrame() {
    if (BuildPrintTable(qevano::PrintDetail)) preview(*QevQRForm2);
}

namespace {

// The print table of the range in detail: false when there is nothing to preview.
bool buildDetailRange(long from, long to) {
    const platform::ui::HourGlassCursor busy;
    if (!newTable()) return false;
    copyFooter();
    // Every frame of the range decoded into the detail window as its Detail button decodes it; the lines
    // of all of them go into the table at once.
    std::vector<qevano::PrintLine> lines;
    const auto& list = AnalyseForm->List.lines();
    const auto& ring = AufzeichnungForm->Engine.Ring();
    std::vector<std::string> header;
    for (int c = 0; c < 7; ++c)
        header.push_back(AnalyseForm->AnalyseGrid.Cell(c, 0));
    const int tpdu = CurrentListSettings().tpduFormat;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto n = number(list[i].cells[0]);
        // Both ends belong to the range: 10 to 12 takes frames 10, 11 and 12. A line whose first
        // cell is no number is passed over.
        if (!n || *n < from || *n > to) continue;
        const auto index = AnalyseForm->List.FrameIndexOfLine(i);
        // A list line without a frame in the ring, or with an index beyond its capacity, is
        // skipped, because `view` needs an existing slot.
        if (!index || !ring.allocated() || *index >= ring.capacity()) continue;
        std::vector<std::string> line;
        for (int c = 0; c < 7; ++c)
            line.push_back(AnalyseForm->AnalyseGrid.Cell(c, static_cast<int>(i) + 1));
        DetailForm->ShowFrame(ring.view(*index), header, line, tpdu);
        auto frame = detailLines(*n);
        lines.insert(lines.end(), std::make_move_iterator(frame.begin()),
                     std::make_move_iterator(frame.end()));
    }
    return append(lines);
}

} // namespace

void PrintDetailRange(long from, long to) {
    if (!QevDataModule || !AnalyseForm || !DetailForm || !AufzeichnungForm) return;
    // The hourglass while the table is built; the preview opens with the saved cursor back.
    if (buildDetailRange(from, to)) preview(*QevQRForm2);
}
