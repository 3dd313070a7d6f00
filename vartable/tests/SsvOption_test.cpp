// The recording options dialog and the recording viewer as a user meets them: Velmo started on a temporary
// program folder with the real language libraries, the windows shown by Qt offscreen and driven by Qt
// input (typing, radio buttons, check boxes, buttons); the options read back from "velmo.ini"; a real
// recording file shown and printed through the real Qt output into build/tests/velmo_viewer.pdf, read back
// with pdftotext; the English check over both windows and the others that Velmo made.
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/tests/LanguageCheck.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "vartable/MDynForms.h"
#include "vartable/MForms.h"
#include "vartable/SsvOption.h"
#include "vartable/SsvRecord.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <set>

namespace stdfs = std::filesystem;
namespace ui = platform::ui;
using platform::ui::qt::testing::TopWindow;
using platform::ui::qt::testing::WidgetIn;

namespace {

const stdfs::path Suite = SUITE_DIR;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A program folder with the language libraries (no Wenlo, no Nimbo: the recording windows need neither);
// the current folder is a work folder apart from it, where relative recording files land.
class Recording : public platform::ui::qt::testing::SuiteRenderer {
protected:
    void SetUp() override {
        stdfs::copy(Suite / "Language", dir.path() / "Language", stdfs::copy_options::recursive);
        stdfs::copy(Suite / "icon", dir.path() / "icon", stdfs::copy_options::recursive);
        stdfs::create_directory(work());
        before = stdfs::current_path();
        stdfs::current_path(work());
        ui::application().setFileDialogs(std::make_unique<ui::ScriptedFileDialogs>());
        ui::application().setHelp(std::make_unique<ui::RecordingHelp>());
        ui::application().setPrintDialog(std::make_unique<ui::ScriptedPrintDialog>());
        previousBoxes = ui::setMessageBoxService(std::make_unique<ui::ScriptedMessageBoxes>());
        platform::report::qt::InstallQtOutput();
        RunVelmo(dir.path().string(), "velmo", true);
        if (DynamicForms.StartForm) DynamicForms.StartForm->Close();
        boxes().shown.clear(); // Wenlo and Nimbo are missing
        renderer().flush();
    }
    void TearDown() override {
        DestroyVelmo();
        ui::setMessageBoxService(std::move(previousBoxes));
        stdfs::current_path(before);
    }
    stdfs::path work() const { return dir.path() / "work"; }
    ui::ScriptedMessageBoxes& boxes() { return static_cast<ui::ScriptedMessageBoxes&>(ui::messageBoxes()); }
    TOptionForm& dialog() { return *DynamicForms.OptionForm; }
    TViewForm& viewer() { return *DynamicForms.Viewer(); }
    platform::ini::IniFile settings() { return platform::ini::IniFile((dir.path() / "velmo.ini").string()); }

    // Runs the dialog for table n over `options` while `play` acts as the user on the shown dialog.
    int edit(int n, TRecOptions& options, std::function<void()> play) {
        bool played = false;
        QTimer::singleShot(0, [&] {
            renderer().flush();
            play();
            played = true;
        });
        const int result = dialog().Edit(n, options);
        EXPECT_TRUE(played);
        renderer().flush();
        return result;
    }
    template <class W> W* widget(const char* name) {
        renderer().flush();
        W* w = WidgetIn<W>("OptionForm", name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void type(const char* edit, const std::string& text) {
        auto* e = widget<QLineEdit>(edit);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, QString::fromStdString(text));
    }
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        renderer().flush();
    }
    QRadioButton* radio(const char* group, int index) {
        renderer().flush();
        auto* g = WidgetIn<QWidget>("OptionForm", group);
        if (!g) return nullptr;
        auto buttons = g->findChildren<QRadioButton*>();
        return index < buttons.size() ? buttons[index] : nullptr;
    }

    platform::fs::TempDir dir{"velmo_rec_ui"};
    stdfs::path before;
    std::unique_ptr<ui::MessageBoxService> previousBoxes;
};

} // namespace

// Table 3 never saved: the dialog shows the creation defaults, "Änderung" with the only-changed box.
// Picking "Zyklisch" hides the box; an interval of 5 ms gives 5381 and keeps the dialog open with
// nothing taken; then a file picked with "...", 250 ms, no separator, clear-file off and auto-start on
// are taken by OK into the table's options and AOptions.
TEST_F(Recording, OptionsDialogTakesTheUsersChoices) {
    TRecOptions options = DefaultRecOptions(3);
    static_cast<ui::ScriptedFileDialogs&>(ui::application().fileDialogs())
        .answer((work() / "picked.dat").string());
    const int result = edit(3, options, [&] {
        EXPECT_EQ(widget<QLineEdit>("RecordName")->text(), "Rec3.dat");
        EXPECT_EQ(widget<QLineEdit>("Intervall")->text(), "100");
        EXPECT_TRUE(radio("Aufzeichnung", 1)->isChecked());
        EXPECT_TRUE(widget<QCheckBox>("ChangeBox")->isVisible());
        EXPECT_TRUE(widget<QCheckBox>("ClearAlways")->isChecked());
        click(radio("Aufzeichnung", 0));
        EXPECT_FALSE(widget<QCheckBox>("ChangeBox")->isVisible());
        type("Intervall", "5");
        click(widget<QPushButton>("BOK"));
        EXPECT_TRUE(TopWindow("OptionForm")->isVisible());
        ASSERT_EQ(boxes().shown.size(), 1u);
        EXPECT_EQ(boxes().shown[0].text, FormatMessageText(LoadMessage(5381), "Intervall"));
        EXPECT_EQ(options.Aufzeich, 1); // nothing taken yet
        click(widget<QPushButton>("Browse"));
        type("Intervall", "250");
        click(radio("Trennzeichen", 1));
        click(widget<QCheckBox>("ClearAlways"));
        click(widget<QCheckBox>("AutoStart"));
        click(widget<QPushButton>("BOK"));
    });
    EXPECT_EQ(result, ui::mrOk);
    EXPECT_EQ(dialog().Tag, 3);
    EXPECT_EQ(options.Datei, (work() / "picked.dat").string());
    EXPECT_EQ(options.Aufzeich, 0);
    EXPECT_EQ(options.Trenner, 1);
    EXPECT_EQ(options.Intervall, 250);
    EXPECT_FALSE(options.ClearFile);
    EXPECT_TRUE(options.AutoStart);
    auto ini = settings();
    EXPECT_EQ(ini.ReadString("AOptions", "Datei3", ""), (work() / "picked.dat").string());
    EXPECT_EQ(ini.ReadString("AOptions", "Aufzeich3", ""), "0");
    EXPECT_EQ(ini.ReadString("AOptions", "Trenner3", ""), "1");
    EXPECT_EQ(ini.ReadString("AOptions", "Intervall3", ""), "250");
    EXPECT_EQ(ini.ReadString("AOptions", "ClearFile3", ""), "0");
    EXPECT_EQ(ini.ReadString("AOptions", "AutoStart3", ""), "1");
    EXPECT_EQ(ini.ReadString("AOptions", "AufzAend3", ""), "0");
    EXPECT_FALSE(ini.ValueExists("AOptions", "Datei4"));

    // Help opens context 17.
    edit(3, options, [&] {
        click(widget<QPushButton>("BHilfe"));
        click(widget<QPushButton>("BAbbruch"));
    });
    const auto& help = static_cast<ui::RecordingHelp&>(ui::application().help()).requests;
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back().second, 17);
}

// Cancel reads the table's options back from AOptions: a table whose keys were never written gets its
// creation defaults ("Rec" + n + ".dat", on change), so two tables do not record into, and clear, one
// file; a table with saved keys gets them back, whatever was typed.
TEST_F(Recording, CancelReadsTheStoredOptionsWithTheCreationDefaults) {
    TRecOptions five = DefaultRecOptions(5);
    five.Datei = "Rec.dat"; // what an earlier Cancel made of it
    five.Aufzeich = 0;
    EXPECT_EQ(edit(5, five,
                   [&] {
                       type("RecordName", "other.dat");
                       click(widget<QPushButton>("BAbbruch"));
                   }),
              ui::mrCancel);
    EXPECT_EQ(five.Datei, "Rec5.dat");
    EXPECT_EQ(five.Aufzeich, 1);
    EXPECT_FALSE(settings().ValueExists("AOptions", "Datei5"));

    std::ofstream(dir.path() / "velmo.ini", std::ios::app) << "[AOptions]\nDatei6=six.dat\nAufzeich6=0\n";
    TRecOptions six = DefaultRecOptions(6);
    edit(6, six, [&] {
        EXPECT_EQ(widget<QLineEdit>("RecordName")->text(), "six.dat");
        EXPECT_FALSE(widget<QCheckBox>("ChangeBox")->isVisible()); // cyclic
        click(radio("Aufzeichnung", 1));
        EXPECT_TRUE(widget<QCheckBox>("ChangeBox")->isVisible());
        click(widget<QPushButton>("BAbbruch"));
    });
    EXPECT_EQ(six.Datei, "six.dat");
    EXPECT_EQ(six.Aufzeich, 0);
}

// A recording written by the recorder, shown in the viewer (the file's lines, its name as caption) and
// printed through the print dialog into build/tests/velmo_viewer.pdf: pdftotext finds "Dateiausgabe vom "
// with today's date, then the lines, and nothing after them (no page footer). A missing file leaves the memo
// under the caption of text 804; a file that cannot be read gives 5604; a cancelled print dialog prints
// nothing.
TEST_F(Recording, ViewerShowsAndPrintsARecording) {
    TsvRec rec;
    rec.Options = DefaultRecOptions(1);
    rec.Options.Aufzeich = 0;
    ASSERT_EQ(rec.Start({"DB10DW5", "MW255"}), 0);
    for (int i = 0; i < 3; ++i) {
        rec.AddValue(std::to_string(100 + i));
        rec.AddValue(i % 2 ? "TRUE" : "FALSE");
        ASSERT_EQ(rec.WriteTickLine(true, "09:15:0" + std::to_string(i) + ".250"), 0);
    }
    viewer().ShowRecording("Rec1.dat");
    renderer().flush();
    auto* memo = WidgetIn<QPlainTextEdit>("ViewForm", "Memo");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(TopWindow("ViewForm")->isVisible());
    EXPECT_EQ(TopWindow("ViewForm")->windowTitle(), "Rec1.dat");
    const std::vector<std::string> lines = {"Rec1.dat",
                                            "",
                                            "\tDB10DW5\tMW255\tTimestamp",
                                            "",
                                            "1    \t100\tFALSE\t09:15:00.250",
                                            "2    \t101\tTRUE\t09:15:01.250",
                                            "3    \t102\tFALSE\t09:15:02.250"};
    EXPECT_EQ(viewer().Memo.Lines(), lines);
    EXPECT_EQ(memo->toPlainText().split('\n').size(), static_cast<int>(lines.size()));
    EXPECT_EQ(memo->toPlainText().split('\n').at(4).toStdString(), lines[4]);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);

    // Printed to a PDF file by a click on Print.
    const stdfs::path pdf = stdfs::path(SUITE_BINARY_DIR) / "tests" / "velmo_viewer.pdf";
    stdfs::remove(pdf);
    auto& printDialog = static_cast<ui::ScriptedPrintDialog&>(ui::application().printDialog());
    printDialog.answer(std::nullopt);
    QTest::mouseClick(WidgetIn<QAbstractButton>("ViewForm", "Print"), Qt::LeftButton);
    EXPECT_FALSE(stdfs::exists(pdf)); // cancelled
    printDialog.answer(ui::PrintRequest(1, "", pdf.string()));
    QTest::mouseClick(WidgetIn<QAbstractButton>("ViewForm", "Print"), Qt::LeftButton);
    ASSERT_TRUE(stdfs::exists(pdf));
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%d.%m.%Y", std::localtime(&now));
    const std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
    const auto dated = text.find(std::string("Dateiausgabe vom ") + today);
    ASSERT_NE(dated, std::string::npos) << text;
    std::size_t at = dated;
    for (const char* piece :
         {"Rec1.dat", "DB10DW5", "MW255", "Timestamp", "1", "100", "FALSE", "09:15:00.250", "2", "101",
          "TRUE", "09:15:01.250", "3", "102", "FALSE", "09:15:02.250"}) {
        at = text.find(piece, at);
        ASSERT_NE(at, std::string::npos) << piece << " in order in\n" << text;
    }
    // Nothing but the lines: no page number under them.
    EXPECT_EQ(text.find("Seite"), std::string::npos) << text;
    EXPECT_EQ(text.substr(at + std::string("09:15:02.250").size()).find_first_not_of(" \n\f"),
              std::string::npos)
        << text;

    // A missing file: the memo stays, the caption says so.
    viewer().ShowRecording("gone.dat");
    EXPECT_EQ(viewer().Caption(), LoadMessage(804));
    EXPECT_EQ(viewer().Memo.Lines(), lines);
    EXPECT_TRUE(boxes().shown.empty());
    // A file that cannot be read (a folder of that name).
    stdfs::create_directory("folder.dat");
    viewer().ShowRecording("folder.dat");
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown[0].text, LoadMessage(5604));
    EXPECT_TRUE(viewer().Visible());
}

// After the switch to English neither window, nor any other window of Velmo, shows a text with a word
// that only German texts of its catalogue use; in either language no two menus of the bar or items of a
// menu take the same Alt key; and every name of their caption tables is a control of its kind.
TEST_F(Recording, EnglishLeavesNoGermanTextInTheDialogAndTheViewer) {
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "German";
    vlmForm->EnglischClick();
    const auto german = langcheck::SourceCatalogue("de.tsv", "velmo");
    const auto english = langcheck::SourceCatalogue("en.tsv", "velmo");
    for (const auto& left :
         langcheck::GermanLeft(langcheck::FormTexts(), langcheck::GermanOnlyWords(german, english)))
        ADD_FAILURE() << "German after the switch: " << left;
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "English";
    EXPECT_EQ(dialog().Caption(), english.at(784));
    EXPECT_EQ(dialog().Aufzeichnung.Items().at(1), english.at(790));
    EXPECT_EQ(viewer().Caption(), english.at(802));
    const std::vector<std::string> none;
    EXPECT_EQ(MissingCaptionTargets(dialog(), TOptionForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(viewer(), TViewForm::Captions()), none);
}
