// The layout of band reports, on the laid-out runs: which bands print for which record, where pages and
// columns break, what the title, header and footer bands show.
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform::report;

namespace {

// A report of `records` records: a title, a column header, a detail band (10 mm) that prints the record
// number, a child band on every even record and a footer with the page number.
struct Fixture {
    int current = 0;
    Report report;
    explicit Fixture(int records, double detailHeight = 10) {
        report.name = "Test";
        report.page.marginTop = 10;
        report.page.marginBottom = 10;
        report.data = DataSet::count(records, &current);
        report.addBand(BandKind::Title, "Title", 20).text("Titel", 0, 0, "Topaxa", 14, true);
        auto& date = report.band("Title").field("Date", 100, 0);
        date.kind = Element::Kind::Date;
        report.addBand(BandKind::ColumnHeader, "Header", 8).text("Caption", 0, 0, "Liste");
        auto& detail = report.addBand(BandKind::Detail, "Detail", detailHeight);
        detail.field("No", 0, 0);
        detail.beforePrint = [this](Band& b) {
            b.setText("No", "R" + std::to_string(current));
            return true;
        };
        auto& child = report.addBand(BandKind::Child, "Even", 5);
        child.parent = "Detail";
        child.text("Mark", 5, 0, "even");
        child.beforePrint = [this](Band&) { return current % 2 == 0; };
        auto& footer = report.addBand(BandKind::PageFooter, "Footer", 10);
        footer.text("Seite", 150, 2, "Seite");
        auto& number = footer.field("Nr", 170, 2);
        number.kind = Element::Kind::PageNumber;
    }
};

} // namespace

TEST(ReportLayout, BandsPerRecordChildrenAndPageBreaks) {
    struct Case {
        int records;
        int pages;
        int details;
        int evens;
    };
    // A page holds 297 - 20 (margins) - 10 (footer) = 267 mm; the first page loses 28 mm to title and
    // header, the others 8 mm. A record with its even child takes 15 mm, an odd one 10.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 1, 1, 1}, Case{3, 1, 3, 2}, Case{40, 3, 40, 20}}) {
        Fixture f(c.records);
        Document d = Layout(f.report, "01.02.2026");
        SCOPED_TRACE(c.records);
        EXPECT_EQ(static_cast<int>(d.pages.size()), c.pages);
        EXPECT_EQ(d.bandCount("Detail"), c.details);
        EXPECT_EQ(d.bandCount("Even"), c.evens);
        EXPECT_EQ(d.bandCount("Title"), c.pages > 0 ? 1 : 0);
        EXPECT_EQ(d.bandCount("Header"), c.pages);
        EXPECT_EQ(d.bandCount("Footer"), c.pages);
        for (std::size_t p = 0; p < d.pages.size(); ++p) {
            std::string text = d.pageText(p);
            EXPECT_NE(text.find("Seite " + std::to_string(p + 1)), std::string::npos) << text;
            for (auto& run : d.pages[p].runs)
                EXPECT_LE(run.y + run.height, 297 - 10 + 1e-6) << run.band << " " << run.element;
        }
    }
    Fixture f(2);
    Document d = Layout(f.report, "01.02.2026");
    EXPECT_EQ(d.pageText(0), "Topaxa 01.02.2026\nListe\nR0\neven\nR1\nSeite 1");
}

TEST(ReportLayout, EveryRecordRestartsOnANewPageWhenTheBandSaysSo) {
    Fixture f(3);
    f.report.band("Detail").forceNewPage = true;
    Document d = Layout(f.report, "x");
    ASSERT_EQ(d.pages.size(), 3u);
    EXPECT_EQ(d.pages[2].runs.size() > 0, true);
    EXPECT_NE(d.pageText(2).find("R2"), std::string::npos);
}

TEST(ReportLayout, ColumnsFillTheLeftColumnThenTheRight) {
    // The label page: two columns without gap, bands 57.41 mm high, four to a column.
    int current = 0;
    Report r;
    r.page = PageSetup{};
    r.page.marginTop = 35.6;
    r.page.marginBottom = 10.0;
    r.page.marginLeft = 32.7;
    r.page.marginRight = 35.8;
    r.page.columns = 2;
    r.data = DataSet::count(9, &current);
    auto& b = r.addBand(BandKind::Detail, "Label", 57.41);
    b.field("Oper1", 1.06, 8.20);
    b.beforePrint = [&](Band& band) {
        band.setText("Oper1", "E" + std::to_string(10 + current) + ".0");
        return true;
    };
    Document d = Layout(r, "x");
    ASSERT_EQ(d.pages.size(), 2u);
    auto texts = d.texts("Label");
    ASSERT_EQ(texts.size(), 9u);
    double column = (210 - 32.7 - 35.8) / 2;
    for (int i = 0; i < 9; ++i) {
        int onPage = i % 8;
        SCOPED_TRACE(i);
        EXPECT_NEAR(texts[i]->x, 32.7 + (onPage / 4) * column + 1.06, 1e-9);
        EXPECT_NEAR(texts[i]->y, 35.6 + (onPage % 4) * 57.41 + 8.20, 1e-9);
    }
}

TEST(ReportLayout, EmptyDataPrintsNothingUnlessAskedAndSkippedBandsTakeNoSpace) {
    Fixture empty(0);
    empty.report.printIfEmpty = true;
    Document d = Layout(empty.report, "x");
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pageText(0), "Topaxa x\nListe\nSeite 1");

    Fixture f(2);
    f.report.band("Detail").beforePrint = [&](Band& b) {
        b.setText("No", "only");
        return f.current == 1;
    };
    Document one = Layout(f.report, "x");
    ASSERT_EQ(one.texts("Detail").size(), 1u);
    EXPECT_NEAR(one.texts("Detail")[0]->y, 10 + 20 + 8, 1e-9);
    EXPECT_THROW(f.report.band("Detail").element("Nope"), std::out_of_range);
}

TEST(ReportLayout, APlainTextDocumentIsPagedWithItsPageNumbers) {
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i)
        lines.push_back("line " + std::to_string(i));
    Document d = LayoutText(lines, "Text");
    ASSERT_GE(d.pages.size(), 2u);
    for (std::size_t p = 0; p < d.pages.size(); ++p) {
        EXPECT_NE(d.pageText(p).find("Seite " + std::to_string(p + 1)), std::string::npos);
    }
    EXPECT_EQ(d.texts("Line").size(), 150u);
    EXPECT_EQ(d.texts("Line").back()->text, "line 149");
    EXPECT_EQ(d.texts("Line")[0]->font.family, "Liberation Mono");
    EXPECT_TRUE(LayoutText({}, "Empty").pages.empty());
}

// Several reports printed as one job read as one document: the second report's pages go on from the first
// report's last page number.
TEST(ReportLayout, APrintJobNumbersThePagesOfItsReportsThrough) {
    auto out = std::make_unique<RecordingOutput>();
    RecordingOutput* recorded = out.get();
    setOutput(std::move(out));
    Fixture two(8, 100), one(1);
    {
        PrintJob job;
        output().print(Layout(two.report, "x"), {});
        output().print(Layout(one.report, "x"), {});
        ASSERT_TRUE(job.finish());
    }
    ASSERT_EQ(recorded->printed.size(), 1u);
    const Document& d = recorded->printed[0];
    ASSERT_GE(d.pages.size(), 3u);
    for (std::size_t p = 0; p < d.pages.size(); ++p) {
        const std::string text = d.pageText(p);
        EXPECT_NE(text.find("Seite " + std::to_string(p + 1)), std::string::npos) << p << "\n" << text;
    }
    setOutput(nullptr);
}
