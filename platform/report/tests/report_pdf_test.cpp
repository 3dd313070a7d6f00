// Reports drawn by Qt into real PDF files and pictures, read back with pdftotext: the texts are there, at
// the places the layout gave them, on A4 pages of the right orientation.
#include "platform/report/qt/QtReport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace platform::report;
namespace fs = std::filesystem;

namespace {

// Collects the command's standard output until end of file. An empty result stands both for a
// command that printed nothing and for a pipe that could not be opened; the exit status is not
// passed on.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

bool havePdftotext() {
    return std::system("command -v pdftotext >/dev/null 2>&1") == 0;
}

// The place is relative to the page the word stands on, and the page itself is not kept, so equal
// texts on two pages cannot be told apart by it.
struct Word {
    double x, y; // mm
    std::string text;
};

// The words of a PDF with their top left corners in mm (pdftotext -bbox gives points).
std::vector<Word> words(const fs::path& pdf) {
    std::string html = run("pdftotext -bbox '" + pdf.string() + "' -");
    std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
    std::vector<Word> out;
    // A point is 1/72 inch, hence the factor 25.4 / 72: 595 points become about 209.9 mm.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({std::stod((*it)[1]) * 25.4 / 72, std::stod((*it)[2]) * 25.4 / 72, (*it)[3]});
    return out;
}

// The process id keeps test programs that run side by side apart. Tests within one process get the
// same folder, so TearDown has to remove it between them.
fs::path tempDir() {
    fs::path d = fs::temp_directory_path() / ("report_pdf_test_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

} // namespace

class ReportPdf : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QGuiApplication refers to argc and argv for as long as it lives, hence the statics. It
        // is not deleted, so later tests find the instance and reuse it.
        static int argc = 1;
        static char name[] = "report_pdf_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        if (!havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        dir = tempDir();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ReportPdf, TextsLandAtTheirPlacesOnPortraitAndLandscapePages) {
    for (auto orientation : {Orientation::Portrait, Orientation::Landscape}) {
        int current = 0;
        Report r;
        r.name = "Places";
        r.page.orientation = orientation;
        r.page.marginLeft = 32.7;
        r.page.marginTop = 35.6;
        r.data = DataSet::count(2, &current);
        auto& b = r.addBand(BandKind::Detail, "Detail", 57.41);
        b.frame(0.26, 2.12, 69.06, 53.18);
        b.line(14.29, 2.12, 0.53, 53.18);
        b.field("Oper", 1.06, 8.20, 0, 9);
        b.field("Text", 15.35, 50.27, 0, 9);
        // The texts follow the counter given to DataSet::count: the words expected below need it
        // to be 0 for the first record and 1 for the second. Returning true lets the band print.
        b.beforePrint = [&](Band& band) {
            band.setText("Oper", "E1" + std::to_string(current) + ".0");
            band.setText("Text", "Schalter" + std::to_string(current));
            return true;
        };
        auto& footer = r.addBand(BandKind::PageFooter, "Footer", 10);
        footer.text("Bearbeiter", 0, 0, "Bearbeiter: Müller", 9);
        fs::path pdf = dir / "places.pdf";
        ASSERT_TRUE(qt::WritePdf(Layout(r, "x"), pdf));

        std::string info = run("pdfinfo '" + pdf.string() + "'");
        // A4 is 210 x 297 mm, in whole points 595 x 842; landscape swaps the two.
        EXPECT_NE(info.find(orientation == Orientation::Portrait ? "595 x 842" : "842 x 595"),
                  std::string::npos)
            << info;
        std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
        EXPECT_NE(text.find("Bearbeiter: Müller"), std::string::npos) << text;

        // A place is the margin plus the element's offset, and the second record lies one band
        // height lower: E10.0 at y = 35.6 + 8.20 = 43.80 mm, E11.0 at 43.80 + 57.41 = 101.21 mm.
        // This holds only while both bands fit on one page, in landscape too.
        struct Expect {
            std::string word;
            double x, y;
        } expected[] = {{"E10.0", 32.7 + 1.06, 35.6 + 8.20},
                        {"E11.0", 32.7 + 1.06, 35.6 + 57.41 + 8.20},
                        {"Schalter1", 32.7 + 15.35, 35.6 + 57.41 + 50.27}};
        auto found = words(pdf);
        for (auto& e : expected) {
            auto it =
                std::find_if(found.begin(), found.end(), [&](const Word& w) { return w.text == e.word; });
            ASSERT_NE(it, found.end()) << e.word;
            EXPECT_NEAR(it->x, e.x, 0.5) << e.word;
            EXPECT_NEAR(it->y, e.y, 0.5) << e.word;
        }
    }
}

TEST_F(ReportPdf, APlainTextDocumentPrintsToTheRequestedFileAndAPictureOfItsPage) {
    std::vector<std::string> lines;
    for (int i = 0; i < 120; ++i)
        lines.push_back("Zeile " + std::to_string(i));
    Document d = LayoutText(lines, "Liste");
    platform::ui::PrintRequest request;
    request.outputFile = (dir / "text.pdf").string();
    qt::QtOutput out;
    ASSERT_TRUE(out.print(d, request));
    std::string text = run("pdftotext -layout '" + request.outputFile + "' -");
    EXPECT_NE(text.find("Zeile 0"), std::string::npos);
    EXPECT_NE(text.find("Zeile 119"), std::string::npos);
    EXPECT_NE(text.find("Seite 2"), std::string::npos);
    std::string info = run("pdfinfo '" + request.outputFile + "'");
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))")));
    EXPECT_EQ(std::stoul(pages[1]), d.pages.size());

    fs::path png = dir / "page.png";
    ASSERT_TRUE(qt::WritePagePng(d, 0, png, 50));
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    // At 50 dpi the 210 mm of an A4 page are 413.4 pixels; the tolerance of one pixel leaves the
    // rounding open.
    EXPECT_NEAR(image.width(), 210 * 50 / 25.4, 1);
    // A blank picture would pass the size check, so a pixel darker than mid-grey is sought; both
    // loops stop at the first one.
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y)
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
    // The page index counts from 0, and 99 lies beyond the last page, which has to give false.
    EXPECT_FALSE(qt::WritePagePng(d, 99, png));
}

TEST_F(ReportPdf, AFileThatCannotBeWrittenIsReported) {
    // SetUp creates dir but not the folders below it, so the file has no parent folder and the
    // write has to fail.
    Document d = LayoutText({"a"}, "x");
    EXPECT_FALSE(qt::WritePdf(d, dir / "missing" / "folder" / "x.pdf"));
}
