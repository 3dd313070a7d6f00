/*
 * Builds reports from bands, lays them out over their records into pages of positioned runs, and
 * reads those pages back as text. Layout() hands the report to a Layouter, which moves through the
 * data set and places the detail bands with their children one below the other, breaking to a new
 * column or page when the next band does not fit. The handlers change the report's own elements
 * just before these are copied into runs, so a run keeps the text its element had at that moment.
 * LayoutText() is itself a small report over a list of lines.
 */
#include "platform/report/Report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>

namespace platform::report {

namespace {
// The height of a text line of a font in mm (point = 25.4 / 72 mm, plus the leading).
double lineHeight(const Font& f) {
    // A 10 point font gives 10 * 25.4 / 72 * 1.2 = 4.23 mm.
    return f.pointSize * 25.4 / 72.0 * 1.2;
}
} // namespace

Element* Band::findElement(const std::string& elementName) {
    // With duplicate names the first element wins, so handlers cannot reach the later ones by
    // name.
    for (auto& e : elements)
        if (e.name == elementName) return &e;
    return nullptr;
}

Element& Band::element(const std::string& elementName) {
    if (auto* e = findElement(elementName)) return *e;
    throw std::out_of_range("report band " + name + " has no element " + elementName);
}

// The returned reference points into elements; adding another element may move them, so finish
// setting this one up first.
Element& Band::text(std::string elementName, double left, double top, std::string value, double pointSize,
                    bool bold) {
    Element e;
    e.kind = Element::Kind::Text;
    e.name = std::move(elementName);
    e.left = left;
    e.top = top;
    e.text = std::move(value);
    e.font.pointSize = pointSize;
    e.font.bold = bold;
    elements.push_back(std::move(e));
    return elements.back();
}

// Starts without text. Layout drops empty texts, so a field that no handler sets leaves no text
// run.
Element& Band::field(std::string elementName, double left, double top, double width, double pointSize) {
    Element& e = text(std::move(elementName), left, top, {}, pointSize);
    e.width = width;
    return e;
}

Element& Band::line(double left, double top, double width, double height) {
    Element e;
    e.kind = Element::Kind::Line;
    e.left = left;
    e.top = top;
    e.width = width;
    e.height = height;
    elements.push_back(std::move(e));
    return elements.back();
}

Element& Band::frame(double left, double top, double width, double height) {
    Element& e = line(left, top, width, height);
    e.kind = Element::Kind::Frame;
    return e;
}

double PageSetup::columnWidth() const {
    // Zero or negative column counts are taken as one, which keeps the division valid. With width
    // 210, margins of 10, three columns and a gap of 5, a column is (210 - 20 - 10) / 3 = 60 mm
    // wide.
    int n = std::max(1, columns);
    return (pageWidth() - marginLeft - marginRight - (n - 1) * columnGap) / n;
}

// The caller owns *current and must keep it alive as long as the data set is used. For n = 2,
// first() sets 0, next() moves to 1, and the following next() moves to 2 and returns false. After
// the last record the index is therefore n, which is no valid record, and a summary handler must
// not index with it.
DataSet DataSet::count(int n, int* current) {
    return {[n, current] {
                *current = 0;
                return n > 0;
            },
            [n, current] { return ++*current < n; }};
}

// The reference holds until the next addBand, which may move the bands to new storage.
Band& Report::addBand(BandKind kind, std::string bandName, double height) {
    Band b;
    b.kind = kind;
    b.name = std::move(bandName);
    b.height = height;
    bands.push_back(std::move(b));
    return bands.back();
}

Band& Report::band(const std::string& bandName) {
    for (auto& b : bands)
        if (b.name == bandName) return b;
    throw std::out_of_range("report " + name + " has no band " + bandName);
}

// The pointers lead into this document's pages and dangle once it is destroyed or its pages or
// runs are moved. An empty band name selects the texts of all bands.
std::vector<const Run*> Document::texts(const std::string& band) const {
    std::vector<const Run*> out;
    for (auto& p : pages)
        for (auto& r : p.runs)
            if (r.kind == Run::Kind::Text && (band.empty() || r.band == band)) out.push_back(&r);
    return out;
}

int Document::bandCount(const std::string& band) const {
    // A band placed once gives one Fill run marker (see Layout), whatever it holds.
    int n = 0;
    for (auto& p : pages)
        for (auto& r : p.runs)
            if (r.kind == Run::Kind::Fill && r.band == band) ++n;
    return n;
}

std::string Document::pageText(std::size_t page) const {
    if (page >= pages.size()) return {};
    std::vector<const Run*> runs;
    for (auto& r : pages[page].runs)
        if (r.kind == Run::Kind::Text && !r.text.empty()) runs.push_back(&r);
    // Rows of about a millimetre, left to right within a row.
    std::stable_sort(runs.begin(), runs.end(), [](const Run* a, const Run* b) {
        // Comparing rounded values gives a consistent order, which the sort needs; a "closer than
        // 1 mm" test would not. Tops of 9.6 and 10.4 share row 10, while 10.6 falls into row 11.
        long ya = std::lround(a->y), yb = std::lround(b->y);
        if (ya != yb) return ya < yb;
        return a->x < b->x;
    });
    std::string out;
    // -1 stands for "nothing written yet", so the first text gets no separator in front.
    long row = -1;
    for (auto* r : runs) {
        long y = std::lround(r->y);
        if (row != -1) out += y == row ? " " : "\n";
        row = y;
        out += r->text;
    }
    return out;
}

void Document::append(const Document& other) {
    const std::size_t before = pages.size();
    pages.insert(pages.end(), other.pages.begin(), other.pages.end());
    // Renumbers just the pages that were added, from the prefix kept in the run. With three pages
    // already here, an added "Seite 1" becomes "Seite 4". The title of this document stays as it
    // is.
    for (std::size_t i = before; i < pages.size(); ++i)
        for (auto& r : pages[i].runs)
            if (r.pageNumber) r.text = r.numberPrefix + std::to_string(i + 1);
}

namespace {

// Lays out one report once: run() moves the finished document out, so a second call needs a new
// object. The position is held in column_ and y_, and emit() is the one place that writes runs and
// moves y_ down.
class Layouter {
public:
    Layouter(Report& r, const std::string& today) : r_(r), p_(r.page), today_(today) {
        // Footer space is reserved before any handler runs, so the bottom limit is the same on
        // each page, even where a footer's handler skips its band.
        for (auto& b : r_.bands)
            if (b.kind == BandKind::PageFooter) footerHeight_ += b.height;
    }

    Document run() {
        // Comes before the title is read and the first record is fetched, so the handler can still
        // change both.
        if (r_.beforePrint) r_.beforePrint(r_);
        doc_.title = r_.title.empty() ? r_.name : r_.title;
        bool has = r_.data.first ? r_.data.first() : false;
        // Without records the result has a title but no pages, unless the report asks to print
        // anyway.
        if (!has && !r_.printIfEmpty) return std::move(doc_);
        newPage();
        while (has) {
            for (auto& b : r_.bands) {
                if (b.kind != BandKind::Detail) continue;
                // A detail band that its handler skips takes its child bands with it.
                if (!place(b)) continue;
                for (auto& c : r_.bands)
                    if (c.kind == BandKind::Child && c.parent == b.name) place(c);
            }
            has = r_.data.next ? r_.data.next() : false;
        }
        for (auto& b : r_.bands)
            if (b.kind == BandKind::Summary) place(b);
        finishPage();
        return std::move(doc_);
    }

private:
    // Detail and child bands follow the current column; the other kinds span the full width
    // between the margins.
    bool columnar(const Band& b) const { return b.kind == BandKind::Detail || b.kind == BandKind::Child; }
    double bottom() const { return p_.pageHeight() - p_.marginBottom - footerHeight_; }

    void newPage() {
        // The old page must get its footers before the new one is added, because emit() writes to
        // the last page and numbers it by the page count.
        if (!doc_.pages.empty()) finishPage();
        Page page;
        page.width = p_.pageWidth();
        page.height = p_.pageHeight();
        doc_.pages.push_back(std::move(page));
        column_ = 0;
        y_ = p_.marginTop;
        detailOnPage_ = false;
        if (doc_.pages.size() == 1)
            for (auto& b : r_.bands)
                if (b.kind == BandKind::Title) emitBand(b);
        for (auto& b : r_.bands)
            if (b.kind == BandKind::ColumnHeader) emitBand(b);
        // Further columns start here, below the title and headers. With a top margin of 10, a
        // title of 15 and a header of 6 mm this is 31.
        columnTop_ = y_;
    }

    void nextColumn() {
        // With three columns the index goes 0, 1, 2 and then a new page starts at 0.
        if (column_ + 1 < std::max(1, p_.columns)) {
            ++column_;
            y_ = columnTop_;
            return;
        }
        newPage();
    }

    // Stacks the footers downwards from the bottom limit. A footer that is skipped takes no room,
    // so the next one moves up. y_ is restored because emit() advances it.
    void finishPage() {
        double y = bottom();
        for (auto& b : r_.bands) {
            if (b.kind != BandKind::PageFooter) continue;
            double saved = y_;
            y_ = y;
            if (emitBand(b)) y += b.height;
            y_ = saved;
        }
    }

    // Places a body band (detail, child, summary): its handler first, then a new column or page when it
    // does not fit.
    bool place(Band& b) {
        // The handler runs once, before the fit test, so a height it sets counts. If a page break
        // follows, the footer and header handlers run after it and see whatever state it left.
        if (b.beforePrint && !b.beforePrint(b)) return false;
        if (b.forceNewPage && detailOnPage_) newPage();
        // The small tolerance keeps a band that fills the page exactly from being pushed on by
        // rounding. With a bottom limit of 287 and 30 mm bands starting at 10, nine bands end at
        // 280 and the tenth moves on. On a page still without body bands a band that is too tall
        // is placed anyway, since a new page would give it no more room.
        if (y_ + b.height > bottom() + 1e-9 && (detailOnPage_ || column_ > 0)) nextColumn();
        emit(b);
        detailOnPage_ = true;
        if (b.afterPrint) b.afterPrint(b);
        return true;
    }

    // Places a title, header or footer band at y_ after its handler agreed.
    bool emitBand(Band& b) {
        if (b.beforePrint && !b.beforePrint(b)) return false;
        emit(b);
        if (b.afterPrint) b.afterPrint(b);
        return true;
    }

    void emit(Band& b) {
        Page& page = doc_.pages.back();
        double x0 = p_.marginLeft, width = p_.pageWidth() - p_.marginLeft - p_.marginRight;
        if (columnar(b)) {
            width = p_.columnWidth();
            // With 60 mm columns, a gap of 5 and a left margin of 10, the third column starts at
            // 10 + 2 * 65 = 140.
            x0 += column_ * (width + p_.columnGap);
        }
        // The band's background; always placed, so that a band's placements can be counted.
        Run fill;
        fill.kind = Run::Kind::Fill;
        fill.x = x0;
        fill.y = y_;
        fill.width = width;
        fill.height = b.height;
        fill.colour = b.shade;
        fill.band = b.name;
        page.runs.push_back(fill);
        for (auto& e : b.elements) {
            if (!e.visible) continue;
            Run run;
            run.x = x0 + e.left;
            run.y = y_ + e.top;
            run.width = e.width;
            run.height = e.height;
            run.font = e.font;
            run.align = e.align;
            run.colour = e.colour;
            run.band = b.name;
            run.element = e.name;
            switch (e.kind) {
            case Element::Kind::Text:
                run.kind = Run::Kind::Text;
                run.text = e.text;
                break;
            case Element::Kind::PageNumber:
                run.kind = Run::Kind::Text;
                // The current page is already in the list, so its size is the page number counted
                // from 1. The prefix is kept apart so that append() can rebuild the text.
                run.text = e.text + std::to_string(doc_.pages.size());
                run.pageNumber = true;
                run.numberPrefix = e.text;
                break;
            case Element::Kind::Date:
                run.kind = Run::Kind::Text;
                run.text = today_;
                break;
            case Element::Kind::Line:
                run.kind = Run::Kind::Line;
                break;
            case Element::Kind::Frame:
                run.kind = Run::Kind::Frame;
                break;
            case Element::Kind::Picture:
                run.kind = Run::Kind::Picture;
                run.text = e.text;
                break;
            }
            if (run.kind == Run::Kind::Text) {
                if (run.text.empty()) continue;
                // A text without a height gets that of one line of its font.
                if (run.height <= 0) run.height = lineHeight(e.font);
            }
            page.runs.push_back(std::move(run));
        }
        // Advances by the band's declared height, not by what its elements cover; elements
        // reaching further down overlap the next band.
        y_ += b.height;
    }

    Report& r_;
    const PageSetup& p_;
    std::string today_;
    Document doc_;
    double footerHeight_ = 0;
    double y_ = 0, columnTop_ = 0;
    int column_ = 0;
    // Set once a body band stands on the page; it prevents breaks that would leave a page without
    // any.
    bool detailOnPage_ = false;
};

} // namespace

Document Layout(Report& report, const std::string& today) {
    return Layouter(report, today.empty() ? TodayText() : today).run();
}

std::string TodayText() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // Fills the local tm instead of the library's shared one.
    localtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

Document LayoutText(const std::vector<std::string>& lines, const std::string& title, PageSetup page,
                    double pointSize, const std::string& pageWord) {
    Report r;
    r.name = title;
    r.title = title;
    r.page = page;
    Font mono;
    mono.family = "Liberation Mono";
    mono.pointSize = pointSize;
    double lh = lineHeight(mono);
    // The data set keeps a bare pointer to this counter, and the handler's copy of the shared
    // pointer keeps it alive. Both are stored in r, which lives until the layout is done.
    auto index = std::make_shared<int>(0);
    r.data = DataSet::count(static_cast<int>(lines.size()), index.get());
    Band& line = r.addBand(BandKind::Detail, "Line", lh);
    line.text("Text", 0, 0, {}, pointSize).font = mono;
    // An empty line yields no text run, but its band still takes up the height, so blank lines
    // remain visible as gaps.
    line.beforePrint = [&lines, index](Band& b) {
        b.setText("Text", lines[static_cast<std::size_t>(*index)]);
        return true;
    };
    // This call may move the bands, so the reference to the line band must not be used afterwards.
    // Two line heights leave a blank line above the page number. At 10 points on default A4, 268.5
    // mm remain for the body, which holds 63 lines.
    Band& footer = r.addBand(BandKind::PageFooter, "Footer", 2 * lh);
    Element& number = footer.text("Seite", 0, lh, {}, pointSize);
    number.kind = Element::Kind::PageNumber;
    // For a page number element the text is the prefix, giving "Seite 1", "Seite 2" and so on.
    number.text = pageWord + " ";
    number.font = mono;
    return Layout(r);
}

} // namespace platform::report
