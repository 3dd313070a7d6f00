// Qevano's printing as a user drives it: a replayed capture of an S5 data TPDU, a TCP and an ARP frame in
// the real windows under the offscreen platform; the footer dialog, the capture window's, the frame
// list's and the detail window's print buttons clicked with Qt input, the print-range dialog played by
// Qt input inside its modal run; the previewed reports laid out, written to real PDF files in
// build/tests and read back with pdftotext; the print table read back with pxlib alone.
#include "QevanoFixture.h"

#include "analyzer/QevDoku.h"
#include "analyzer/forms/MPrint.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevDoku.h"
#include "analyzer/forms/QevDruckbereich.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/Screen.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

namespace rep = platform::report;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

bool hasPdftotext() {
    return std::system("command -v pdftotext >/dev/null 2>&1") == 0;
}

class QevPrint : public Qevano {
protected:
    void SetUp() override {
        Qevano::SetUp();
        auto out = std::make_unique<rep::RecordingOutput>();
        output = out.get();
        rep::setOutput(std::move(out));
        auto m = std::make_unique<ui::ScriptedModal>();
        modal = m.get();
        ui::application().setModal(std::move(m));
    }
    void TearDown() override {
        Qevano::TearDown();
        rep::setOutput(nullptr);
    }
    // The three frames of the prints, captured and analysed.
    void captureThree() {
        std::vector<Bytes> frames;
        for (const auto& g : golden::all()) {
            const std::string name = g.name;
            if (name == "H1 DT with an S5 write request" || name == "TCP with an S5 header" ||
                name == "ARP reply")
                frames.push_back(g.frame);
        }
        ASSERT_EQ(frames.size(), 3u);
        captureAndAnalyse(frames);
        ASSERT_EQ(AnalyseForm->List.lines().size(), 3u);
    }
    void type(const char* form, const char* edit, const std::string& text) {
        renderer().flush();
        auto* e = WidgetIn<QLineEdit>(form, edit);
        ASSERT_NE(e, nullptr) << form << "." << edit;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, QString::fromStdString(text));
        renderer().flush();
    }
    // The print-range dialog's part: boxes, Detail, OK.
    void range(const std::string& from, const std::string& to, bool detail) {
        modal->script([=, this](ui::Form& f) {
            EXPECT_EQ(f.Name(), "DruckBereichForm");
            type("DruckBereichForm", "VonFrame", from);
            type("DruckBereichForm", "BisFrame", to);
            if (detail) {
                auto* box = WidgetIn<QCheckBox>("DruckBereichForm", "DruckDetail");
                ASSERT_NE(box, nullptr);
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
            }
            click("DruckBereichForm", "BOK");
        });
    }
    const rep::Document& lastPreview() {
        EXPECT_FALSE(output->previewed.empty());
        return output->previewed.back();
    }
    void pdf(const rep::Document& d, const char* name) {
        ASSERT_TRUE(rep::qt::WritePdf(d, TestsDir / name)) << name;
    }
    std::string pdfText(const char* name) {
        return run("pdftotext -layout '" + (TestsDir / name).string() + "' -");
    }
    rep::RecordingOutput* output = nullptr;
    ui::ScriptedModal* modal = nullptr;
};

// Runs of blanks as one: pdftotext -layout places words, not the blanks between them.
std::string squeeze(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// The footer typed and left with Close, the pairs and the list range to landscape reports, every frame
// in detail to a portrait report with a page per frame; the PDFs and the print table read back.
TEST_F(QevPrint, PairsListAndDetailPrintToPdf) {
    captureThree();
    // The footer dialog: texts typed, then Close without OK; they print but are not saved.
    modal->script([this](ui::Form& f) {
        EXPECT_EQ(f.Name(), "PrintForm");
        type("PrintForm", "EName", "Anna Bauer");
        type("PrintForm", "ECompany", "Hafenwerk");
        type("PrintForm", "EProjekt", "Leitstand 7");
        click("PrintForm", "BSchliessen");
    });
    MForm->MMenu_PrintOption.Click();
    EXPECT_EQ(modal->shown, std::vector<std::string>{"PrintForm"});
    EXPECT_EQ(ProgramIni->ReadString("PrintData", "Ersteller", "-"), "-");

    click("AufzeichnungForm", "BDrucken");
    ASSERT_EQ(output->previewed.size(), 1u);
    const rep::Document pairs = lastPreview();
    ASSERT_EQ(pairs.pages.size(), 1u);
    EXPECT_GT(pairs.pages[0].width, pairs.pages[0].height); // landscape
    EXPECT_EQ(pairs.bandCount("DetailBandTrans"), static_cast<int>(AufzeichnungForm->Engine.Pairs().size()));
    pdf(pairs, "qevano_pairs.pdf");

    // The list's print button: the range dialog comes with the list's first and last number.
    modal->script([this](ui::Form& f) {
        EXPECT_EQ(f.Name(), "DruckBereichForm");
        EXPECT_EQ(DruckBereichForm->VonFrame.Text(), "1");
        EXPECT_EQ(DruckBereichForm->BisFrame.Text(), "3");
        click("DruckBereichForm", "BOK");
    });
    click("AnalyseForm", "BDrucken");
    ASSERT_EQ(output->previewed.size(), 2u);
    const rep::Document list = lastPreview();
    ASSERT_EQ(list.pages.size(), 1u);
    EXPECT_GT(list.pages[0].width, list.pages[0].height);
    EXPECT_EQ(list.bandCount("DetailBandTrans"), 3);
    // The sender first, as the list shows it: the PC's data TPDU, the PLC's ARP reply.
    const std::string listPage = squeeze(list.pageText(0));
    EXPECT_NE(listPage.find("1 0800060A0B0C 080006010203"), std::string::npos) << listPage;
    EXPECT_NE(listPage.find("3 080006010203 0800060A0B0C"), std::string::npos) << listPage;
    pdf(list, "qevano_list.pdf");

    // In detail: each frame decoded as the detail window decodes it, a page each.
    range("1", "3", true);
    click("AnalyseForm", "BDrucken");
    ASSERT_EQ(output->previewed.size(), 3u);
    const rep::Document detail = lastPreview();
    ASSERT_EQ(detail.pages.size(), 3u);
    EXPECT_LT(detail.pages[0].width, detail.pages[0].height); // portrait
    const char* sections[] = {"*** Simatic-S5 Header ***", "*** Transport Control Protocol ***",
                              "*** ARP/RARP Frame ***"};
    for (std::size_t p = 0; p < 3; ++p) {
        const std::string text = detail.pageText(p);
        EXPECT_NE(text.find("*** MAC Header ***"), std::string::npos) << p;
        EXPECT_NE(text.find(sections[p]), std::string::npos) << p;
        EXPECT_NE(text.find(std::string(72, '~')), std::string::npos) << p;
        EXPECT_NE(text.find("Anna Bauer"), std::string::npos) << p;
    }
    // The detail window shows the last frame printed.
    EXPECT_EQ(DetailForm->AnalyseGrid.Cell(0, 1), "3");
    pdf(detail, "qevano_detail.pdf");
    // The print table of the detail print, in the program folder, kept for pxlib.
    const stdfs::path table = stdfs::path(GetProgramDir()) / "Qev@@@.db";
    ASSERT_TRUE(stdfs::exists(table));
    stdfs::copy_file(table, TestsDir / "qevano_detail.db", stdfs::copy_options::overwrite_existing);

#ifdef QEVANO_PXDUMP
    {
        std::istringstream dump(
            run(std::string(QEVANO_PXDUMP) + " '" + (TestsDir / "qevano_detail.db").string() + "'"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(dump, l);)
            lines.push_back(l);
        ASSERT_GT(lines.size(), 10u);
        EXPECT_EQ(lines[0], "Line:1:255|NewPage:9:1|FrameNr:4:4");
        EXPECT_EQ(lines[1].substr(lines[1].find('|')), "|False|1");
        EXPECT_NE(lines[1].find("*** MAC Header ***"), std::string::npos);
        EXPECT_EQ(lines.back(), std::string(72, '~') + "||");
        // NewPage only on the last dump row of each of the three frames.
        int newPages = 0;
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].find("|True|") != std::string::npos) {
                ++newPages;
                ASSERT_LT(i + 1, lines.size());
                EXPECT_EQ(lines[i + 1], std::string(72, '~') + "||");
            }
        EXPECT_EQ(newPages, 3);
    }
#else
    ADD_FAILURE() << "built without pxlib: the print table is not read back";
#endif

    if (!hasPdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string pairsText = pdfText("qevano_pairs.pdf");
    EXPECT_NE(squeeze(pairsText).find(squeeze(qevano::PairHeading)), std::string::npos) << pairsText;
    EXPECT_NE(pairsText.find("Qevano"), std::string::npos);
    for (const char* footer : {"Anna Bauer", "Hafenwerk", "Leitstand 7", "Bearbeiter:", "Seite 1"})
        EXPECT_NE(pairsText.find(footer), std::string::npos) << footer;
    const std::string listText = pdfText("qevano_list.pdf");
    EXPECT_NE(squeeze(listText).find(squeeze(qevano::ListHeading)), std::string::npos) << listText;
    EXPECT_NE(listText.find("ISO TP DT"), std::string::npos);
    EXPECT_NE(squeeze(listText).find("1 0800060A0B0C 080006010203"), std::string::npos) << listText;
    const std::string detailText = pdfText("qevano_detail.pdf");
    EXPECT_EQ(count(detailText, "\f"), 3u); // three pages
    EXPECT_EQ(count(detailText, "*** MAC Header ***"), 3u);
    EXPECT_EQ(count(detailText, std::string(72, '~')), 3u);
    EXPECT_NE(detailText.find("*** ARP/RARP Frame ***"), std::string::npos);
    EXPECT_EQ(count(detailText, "Leitstand 7"), 3u);
}

// The range dialog, typed into: a box without a frame number and a range that runs backwards are said
// in the program's own words and box, nothing is printed and the dialog stays; the corrected range
// prints. The detail window prints its frame; without a frame shown
// it says so.
TEST_F(QevPrint, RangeErrorsAndTheDetailWindowsPrint) {
    captureThree();
    // The detail window without a frame: it says so.
    DetailForm->Show();
    click("DetailForm", "BDrucken");
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown.back().text, LoadMessage(7342));
    EXPECT_TRUE(output->previewed.empty());
    DetailForm->Close();

    struct Case {
        const char *from, *to;
        bool detail;
        unsigned message;
    };
    const Case cases[] = {
        {"abc", "3", false, 7340}, {"", "3", true, 7340},      {"1", "3x", false, 7340},
        {"1", " ", true, 7340},    {"500", "10", false, 7341}, {"3", "1", true, 7341},
    };
    modal->script([&, this](ui::Form&) {
        renderer().flush();
        auto* detail = WidgetIn<QCheckBox>("DruckBereichForm", "DruckDetail");
        ASSERT_NE(detail, nullptr);
        const auto setDetail = [&](bool on) {
            if (detail->isChecked() != on)
                QTest::mouseClick(detail, Qt::LeftButton, Qt::NoModifier, QPoint(8, detail->height() / 2));
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("'") + c.from + "' to '" + c.to + "'");
            boxes().shown.clear();
            type("DruckBereichForm", "VonFrame", c.from);
            type("DruckBereichForm", "BisFrame", c.to);
            setDetail(c.detail);
            click("DruckBereichForm", "BOK");
            ASSERT_EQ(boxes().shown.size(), 1u);
            EXPECT_EQ(boxes().shown.back().text, LoadMessage(c.message));
            EXPECT_EQ(boxes().shown.back().caption, "Information");
            EXPECT_TRUE(DruckBereichForm->Visible());
            EXPECT_TRUE(output->previewed.empty());
        }
        boxes().shown.clear();
        type("DruckBereichForm", "VonFrame", "2");
        type("DruckBereichForm", "BisFrame", "2");
        setDetail(true);
        click("DruckBereichForm", "BOK");
        EXPECT_TRUE(boxes().shown.empty());
    });
    // The hourglass while the detail table is built; the preview opens with the cursor back.
    std::vector<std::pair<ui::ScreenCursor, std::size_t>> cursors; // each change, and the previews then
    const auto shown = ui::screen().CursorHook;                    // the renderer's
    ui::screen().CursorHook = [&](ui::ScreenCursor c) {
        cursors.emplace_back(c, output->previewed.size());
        shown(c);
    };
    click("AnalyseForm", "BDrucken");
    ui::screen().CursorHook = shown;
    EXPECT_EQ(cursors, (std::vector<std::pair<ui::ScreenCursor, std::size_t>>{{ui::crHourGlass, 0},
                                                                              {ui::crDefault, 0}}));
    ASSERT_EQ(output->previewed.size(), 1u);
    const rep::Document ranged = lastPreview();
    ASSERT_EQ(ranged.pages.size(), 1u);
    EXPECT_LT(ranged.pages[0].width, ranged.pages[0].height);
    EXPECT_NE(ranged.pageText(0).find("*** Transport Control Protocol ***"), std::string::npos);
    EXPECT_FALSE(DruckBereichForm->Visible());

    // With the TCP frame shown: one frame on a portrait page.
    clickCell("AnalyseForm", "AnalyseGrid", 2, 1);
    click("AnalyseForm", "BDetail");
    click("DetailForm", "BDrucken");
    ASSERT_EQ(output->previewed.size(), 2u);
    const rep::Document one = lastPreview();
    ASSERT_EQ(one.pages.size(), 1u);
    const auto numbers = one.texts("DetailBandTrans");
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front()->text, "2");
    EXPECT_NE(one.pageText(0).find("*** Transport Control Protocol ***"), std::string::npos);
}

// OK of the footer dialog writes section PrintData; a new start reads it back into the boxes; Help is 19.
TEST_F(QevPrint, FooterDialogSavesWithOkAndHelpIs19) {
    start();
    modal->script([this](ui::Form&) {
        type("PrintForm", "EName", "Kai");
        type("PrintForm", "EProjekt", "Schleuse");
        click("PrintForm", "BHilfe");
        click("PrintForm", "BOK");
    });
    MForm->MMenu_PrintOption.Click();
    auto& help = static_cast<ui::RecordingHelp&>(ui::application().help());
    ASSERT_FALSE(help.requests.empty());
    EXPECT_EQ(help.requests.back().second, 19);
    EXPECT_EQ(ProgramIni->ReadString("PrintData", "Ersteller", ""), "Kai");
    EXPECT_EQ(ProgramIni->ReadString("PrintData", "Projekt", ""), "Schleuse");
    DestroyForms();
    ProgramIni.reset();
    start();
    EXPECT_EQ(PrintForm->EName.Text(), "Kai");
    EXPECT_EQ(PrintForm->ECompany.Text(), "");
    EXPECT_EQ(PrintForm->EProjekt.Text(), "Schleuse");
    // The captions join the English switch.
    MForm->MMenu_Englisch.Click();
    EXPECT_EQ(PrintForm->Caption(), "Print options");
    EXPECT_EQ(DruckBereichForm->Caption(), "Print range");
    EXPECT_EQ(DruckBereichForm->LabelVonFrame.Caption(), "From frame:");
    const std::vector<std::string> none;
    EXPECT_EQ(MissingCaptionTargets(*PrintForm, TPrintForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(*DruckBereichForm, TDruckBereichForm::Captions()), none);
}

} // namespace
