// Qevano as a user drives it: the real windows under the offscreen platform, a real program folder copy
// with the language libraries and the real capture library replaying a pcap file, Qt input events on the
// widgets; the timers run on a fake clock that the test moves. The last case starts the real program
// twice.
#include "QevanoFixture.h"

#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/MSymManager.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevParameter.h"
#include "analyzer/forms/QevRecord.h"
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MProgress.h"
#include "common/MStart.h"
#include "common/tests/FormFit.h"
#include "common/tests/LanguageCheck.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace {

// A marker file sets English and is removed; English stays at the next start; the windows stand where a
// screen of 800 x 600 without a WINDOWS section puts them.
TEST_F(Qevano, EnglishMarkerSetsTheLanguageAndWindowsStandCentred) {
    std::ofstream(dir.path() / "english.ini") << "";
    start();
    EXPECT_FALSE(stdfs::exists(dir.path() / "english.ini"));
    EXPECT_EQ(ProgramIni->ReadString("Parameter", "Language", ""), "English");
    EXPECT_EQ(AufzeichnungForm->Caption(), LoadMessage(921));
    EXPECT_EQ(AufzeichnungForm->Caption(), "Capture");
    EXPECT_TRUE(MForm->MMenu_Englisch.Checked());
    EXPECT_EQ(StartForm->Caption(), "Qevano-Version 1.13");
    ASSERT_EQ(ui::application().ScreenHeight, 600);
    EXPECT_EQ(MForm->Left(), 86);
    EXPECT_EQ(MForm->Top(), 45);
    EXPECT_EQ(AufzeichnungForm->Top(), 45 + 84);
    EXPECT_EQ(AufzeichnungForm->Left(), 86);
    // The language switch of the menu is not written; the settings stay English.
    MForm->MMenu_Deutsch.Click();
    EXPECT_EQ(AufzeichnungForm->Caption(), "Aufzeichnung");
    MForm->Close();
    DestroyForms();
    ProgramIni.reset();
    start();
    EXPECT_EQ(AufzeichnungForm->Caption(), "Capture");
    // The positions were written at the close and are read back.
    EXPECT_EQ(ProgramIni->ReadInteger("WINDOWS", "MFormTop", -1), 45);
    EXPECT_EQ(ProgramIni->ReadInteger("WINDOWS", "AufzeichnungHigh", -1), 628);
}

TEST_F(Qevano, UnknownLanguageShowsTheBoxAndEveryTextIsMissing) {
    settingsFile("[Parameter]\nLanguage=english\n");
    start();
    ASSERT_FALSE(boxes().shown.empty());
    EXPECT_EQ(boxes().shown.front().text, "Sprach-DLL nicht gefunden / Language-DLL not found");
    EXPECT_EQ(AufzeichnungForm->Caption(), "Int. Err. Message not found!");
    EXPECT_EQ(MForm->MMenu_Analyser.Caption(), "Int. Err. Message not found!");
}

// Start, the counters while the replay runs, Stop, Analyse, the list, Detail and the highlighted bytes.
TEST_F(Qevano, ReplayedCaptureIsCountedAnalysedAndDecoded) {
    settingsFile("[QevParameter]\nFramegroesse=1518\n");
    const auto frames = golden();
    replay(frames);
    start();
    MForm->MMenu_NetzwerkClick();
    click("AufzeichnungForm", "BStart");
    EXPECT_TRUE(AufzeichnungForm->Engine.Running());
    EXPECT_EQ(AufzeichnungForm->BStart.Caption(), LoadMessage(801));
    EXPECT_FALSE(AufzeichnungForm->BAnalyse.Enabled());
    pollUntilQuiet();
    EXPECT_EQ(AufzeichnungForm->EditFrames.Text(), std::to_string(frames.size()));
    EXPECT_EQ(WidgetIn<QLineEdit>("AufzeichnungForm", "EditFrames")->text().toStdString(),
              std::to_string(frames.size()));
    EXPECT_NE(AufzeichnungForm->EditPaare.Text(), "0");
    EXPECT_EQ(AufzeichnungForm->DrvIdx.Text(), std::to_string(frames.size()));
    // The one-second tick shows the rate.
    clock.advance(1000 - 1);
    renderer().pumpTimers();
    clock.advance(1);
    renderer().pumpTimers();
    EXPECT_EQ(AufzeichnungForm->EditElapsed.Text().substr(0, 5), "00:00");
    auto* pairs = WidgetIn<QTableView>("AufzeichnungForm", "AufzeichnungGrid");
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->model()->rowCount(), static_cast<int>(AufzeichnungForm->Engine.Pairs().size()) + 2);
    png(*AufzeichnungForm, "qevano_capture.png");
    click("AufzeichnungForm", "BStart");
    EXPECT_FALSE(AufzeichnungForm->Engine.Running());
    EXPECT_EQ(AufzeichnungForm->BStart.Caption(), LoadMessage(802));

    click("AufzeichnungForm", "BAnalyse");
    ASSERT_TRUE(AnalyseForm->Visible());
    ASSERT_EQ(AnalyseForm->List.lines().size(), frames.size());
    auto* list = WidgetIn<QTableView>("AnalyseForm", "AnalyseGrid");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(frames.size()) + 1);
    // The S5 write in a data TPDU: its line, Detail, and the rows.
    int s5 = -1;
    for (std::size_t i = 0; i < golden::all().size(); ++i)
        if (std::string(golden::all()[i].name).find("S5 write") != std::string::npos && s5 < 0) s5 = int(i);
    ASSERT_GE(s5, 0) << "no S5 write among the golden frames";
    EXPECT_EQ(AnalyseForm->List.lines()[std::size_t(s5)].cells[5], "ISO TP DT");
    png(*AnalyseForm, "qevano_frame_list.png");
    clickCell("AnalyseForm", "AnalyseGrid", s5 + 1, 1);
    EXPECT_EQ(AnalyseForm->CurrentRow(), s5 + 1);
    click("AnalyseForm", "BDetail");
    ASSERT_TRUE(DetailForm->Visible());
    ASSERT_GT(DetailForm->Rows.size(), 9u);
    EXPECT_EQ(DetailForm->AnalyseGrid.Cell(5, 1), "ISO TP DT");
    // The Source row of the MAC block lights bytes 6 to 11 in aqua, nothing else.
    clickCell("DetailForm", "DetailsGrid", 5, 1);
    EXPECT_EQ(DetailForm->DetailsGrid.Row(), 5);
    for (int col = 1; col <= 16; ++col)
        EXPECT_EQ(DetailForm->HexGrid.CellColor(col, 0), col >= 7 && col <= 12 ? 0xFFFF00L : -1L) << col;
    auto* dump = WidgetIn<QTableView>("DetailForm", "HexGrid");
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->model()->data(dump->model()->index(0, 7), Qt::BackgroundRole).value<QColor>(),
              QColor(0, 255, 255));
    // The S5 header's row selected for the picture.
    int s5Row = -1;
    for (std::size_t r = 0; r < DetailForm->Rows.size(); ++r)
        if (DetailForm->Rows.rows()[r].layer == qevano::LayerS5 && DetailForm->Rows.rows()[r].hasRange()) {
            s5Row = int(r);
            break;
        }
    ASSERT_GE(s5Row, 0);
    clickCell("DetailForm", "DetailsGrid", s5Row, 1);
    EXPECT_EQ(DetailForm->DetailsGrid.Row(), s5Row);
    png(*DetailForm, "qevano_detail.png");

    // The number box names the frame shown and takes a frame number: the last frame's picks the last row.
    auto* lineNr = WidgetIn<QLineEdit>("DetailForm", "LineNr");
    ASSERT_NE(lineNr, nullptr);
    EXPECT_EQ(lineNr->text().toStdString(), DetailForm->AnalyseGrid.Cell(0, 1));
    lineNr->setFocus();
    QTest::keyClick(lineNr, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(lineNr, QString::number(frames.size()));
    QTest::keyClick(lineNr, Qt::Key_Return);
    renderer().flush();
    EXPECT_EQ(AnalyseForm->CurrentRow(), AnalyseForm->AnalyseGrid.RowCount() - 1);
    EXPECT_EQ(DetailForm->AnalyseGrid.Cell(0, 1), std::to_string(frames.size()));

    // Clear empties the counters, the pairs and the list.
    click("AufzeichnungForm", "BClear");
    EXPECT_EQ(AufzeichnungForm->EditFrames.Text(), "0");
    EXPECT_EQ(pairs->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->rowCount(), 2);
}

// A ring that wraps says " Wrap"; marks toggle with a click on column 0 and the analysis then lists only
// the marked pairs.
TEST_F(Qevano, WrapAndMarkedPairs) {
    settingsFile("[QevParameter]\nFramegroesse=1550\nPuffergroesse=1\n");
    std::vector<Bytes> frames;
    for (int i = 0; i < 700; ++i)
        frames.push_back(golden::udpDatagram());
    frames.push_back(golden::netbiosFrame()); // to the broadcast address: a pair of its own
    replay(frames);
    start();
    click("AufzeichnungForm", "BStart");
    pollUntilQuiet();
    click("AufzeichnungForm", "BStart");
    EXPECT_EQ(AufzeichnungForm->Engine.Capacity(), 1048576u / 1550u);
    EXPECT_EQ(AufzeichnungForm->EditApiBuffer.Text(), " Wrap");
    ASSERT_GE(AufzeichnungForm->Engine.Pairs().size(), 2u);
    int arp = -1;
    for (std::size_t i = 0; i < AufzeichnungForm->Engine.Pairs().size(); ++i)
        if (AufzeichnungForm->Engine.Pairs()[i].protocol == "NETBIOS") arp = int(i);
    ASSERT_GE(arp, 0);
    clickCell("AufzeichnungForm", "AufzeichnungGrid", arp + 1, 0);
    EXPECT_EQ(AufzeichnungForm->AufzeichnungGrid.Cell(0, arp + 1), ">");
    click("AufzeichnungForm", "BAnalyse");
    ASSERT_EQ(AnalyseForm->List.lines().size(), 1u);
    EXPECT_EQ(AnalyseForm->List.lines()[0].cells[5], "NETBIOS");
    clickCell("AufzeichnungForm", "AufzeichnungGrid", arp + 1, 0);
    EXPECT_EQ(AufzeichnungForm->AufzeichnungGrid.Cell(0, arp + 1), "");
}

// A poll that fails: a beep, the window stopped, and the library's status in words.
TEST_F(Qevano, FailingPollBeepsStopsAndSaysWhy) {
    captureLibrary(TestsDir / "qevano_poll_fails" / "qevdll.so");
    start();
    click("AufzeichnungForm", "BStart");
    ASSERT_TRUE(AufzeichnungForm->Engine.Running());
    const int beeps = ui::application().Beeps;
    clock.advance(25);
    renderer().pumpTimers();
    EXPECT_EQ(ui::application().Beeps, beeps + 1);
    EXPECT_FALSE(AufzeichnungForm->Engine.Running());
    EXPECT_FALSE(AufzeichnungForm->TimerCapture.Enabled());
    EXPECT_EQ(AufzeichnungForm->BStart.Caption(), LoadMessage(802));
    ASSERT_FALSE(boxes().shown.empty());
    EXPECT_EQ(boxes().shown.back().text, LoadMessage(5255)); // status 4, an I/O error
}

// A replay file of another link type (a Linux cooked capture) is refused with its reason instead of
// being replayed as Ethernet.
TEST_F(Qevano, ReplayOfAnotherLinkTypeIsRefused) {
    // The pcap file header alone: magic, version 2.4, zone, accuracy, snap length, link type 113.
    const Bytes header = {0xD4, 0xC3, 0xB2, 0xA1, 2,    0,    4, 0, 0,   0, 0, 0,
                          0,    0,    0,    0,    0xFF, 0xFF, 0, 0, 113, 0, 0, 0};
    const stdfs::path cooked = dir.path() / "cooked.pcap";
    std::ofstream(cooked, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), long(header.size()));
    std::ofstream(settings) << "[Capture]\nReplayFile=" << cooked.string() << "\n";
    start();
    click("AufzeichnungForm", "BStart");
    EXPECT_FALSE(AufzeichnungForm->Engine.Running());
    ASSERT_FALSE(boxes().shown.empty());
    EXPECT_EQ(boxes().shown.back().text, LoadMessage(5257));
}

TEST_F(Qevano, MissingCaptureLibraryGives5332AndStaysIdle) {
    captureLibrary({});
    start();
    click("AufzeichnungForm", "BStart");
    EXPECT_FALSE(AufzeichnungForm->Engine.Running());
    ASSERT_FALSE(boxes().shown.empty());
    EXPECT_EQ(boxes().shown.back().text, LoadMessage(5332));
    EXPECT_EQ(AufzeichnungForm->BStart.Caption(), LoadMessage(802));
}

// A capture file as the program writes it: tag, slot size, count, then header and frame bytes.
void writeCapture(const stdfs::path& path, const std::vector<Bytes>& frames) {
    Bytes file = {6, 'T', 'o', 'p', 'a', 'x', 'a', 0, 0, 0, 0x00, 0x01};
    const std::uint32_t n = static_cast<std::uint32_t>(frames.size());
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    for (const auto& f : frames) {
        Bytes slot = qevano::MakeSlot(f, 256, {10, 20, 30, 400});
        const std::size_t length = std::min<std::size_t>(f.size(), 256 - 32);
        file.insert(file.end(), slot.begin(), slot.begin() + static_cast<long>(32 + length));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
}

// Open through the main window: caption, list; a damaged file is named with why; the list's Load asks
// first.
TEST_F(Qevano, OpenShowsTheFileAndADamagedOneIsNamed) {
    const auto frames = golden();
    const stdfs::path good = dir.path() / "good.cap", bad = dir.path() / "bad.cap";
    writeCapture(good, frames);
    std::ofstream(bad) << "garbage that is no capture file";
    start();
    // The progress window as the load and the analysis show it; closed when they are done.
    std::vector<std::string> progress;
    ProgressForm->OnShow = [&](ui::Component&) { progress.push_back(ProgressForm->ProgressLabel.Caption()); };
    files().answer(good.string());
    MForm->MMenu_ProjektClick();
    EXPECT_EQ(progress, (std::vector<std::string>{"Frame Load in progress", "Frameanalyse in progress"}));
    EXPECT_FALSE(ProgressForm->Visible());
    EXPECT_EQ(MForm->Caption(), "Qevano  " + good.string());
    EXPECT_TRUE(AnalyseForm->Visible());
    EXPECT_EQ(AnalyseForm->List.lines().size(), frames.size());
    EXPECT_EQ(AufzeichnungForm->EditFrames.Text(), std::to_string(frames.size()));
    EXPECT_TRUE(boxes().shown.empty());

    files().answer(bad.string());
    MForm->MMenu_ProjektClick();
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown.back().text,
              FormatMessageText(LoadMessage(5813), {bad.string(), LoadMessage(5815)}));

    // The list holds lines: its Load asks before the capture is overwritten; No leaves it.
    click("AnalyseForm", "BLaden");
    ASSERT_EQ(boxes().shown.size(), 2u);
    EXPECT_EQ(boxes().shown.back().text, "Capture-Buffer überschreiben ?");
    EXPECT_EQ(files().asked.size(), 2u); // not asked for a file after No

    // Save writes what was loaded; a failed save is said.
    files().answer((dir.path() / "saved.cap").string());
    MForm->MMenu_SpeichernClick();
    EXPECT_TRUE(stdfs::exists(dir.path() / "saved.cap"));
    files().answer((dir.path() / "no-such-folder" / "x.cap").string());
    MForm->MMenu_SpeichernClick();
    EXPECT_EQ(boxes().shown.size(), 3u);
}

// The capture file's open and save dialogs and the question before a loaded capture is overwritten
// speak the language chosen, German and then English.
TEST_F(Qevano, CaptureFileDialogsAndTheOverwriteQuestionFollowTheLanguage) {
    const stdfs::path good = dir.path() / "good.cap";
    writeCapture(good, golden());
    start();
    struct {
        ui::MenuItem* menu;
        const char *open, *overwrite, *save;
    } const cases[] = {
        {&MForm->MMenu_Deutsch, "Capture-Datei laden", "Capture-Buffer überschreiben ?", "Capture-Buffer sichern"},
        {&MForm->MMenu_Englisch, "Load capture file", "Overwrite the capture buffer?", "Save capture buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        c.menu->Click();
        files().answer(good.string());
        MForm->MMenu_ProjektClick();
        ASSERT_FALSE(files().asked.empty());
        EXPECT_EQ(files().asked.back().title, c.open);
        ASSERT_EQ(AnalyseForm->List.lines().size(), golden().size());
        // The list holds lines: its Load asks first (No, and no file is asked for).
        boxes().shown.clear();
        const std::size_t asked = files().asked.size();
        click("AnalyseForm", "BLaden");
        ASSERT_EQ(boxes().shown.size(), 1u);
        EXPECT_EQ(boxes().shown.back().text, c.overwrite);
        EXPECT_EQ(files().asked.size(), asked);
        // Save asks for the file (cancelled).
        MForm->MMenu_SpeichernClick();
        ASSERT_EQ(files().asked.size(), asked + 1);
        EXPECT_TRUE(files().asked.back().save);
        EXPECT_EQ(files().asked.back().title, c.save);
    }
}

// File -> Open and Save picked with the mouse in the main window's menu: a capture file cut short is
// refused, named with why; the title still names the file whose frames the windows show, and they keep
// them.
TEST_F(Qevano, ARefusedOpenKeepsTheTitleOfTheCaptureShown) {
    const auto pick = [this](const char* name) {
        renderer().flush();
        QWidget* top = TopWindow("MForm");
        ASSERT_NE(top, nullptr);
        auto* bar = top->findChild<QMenuBar*>();
        auto* menu = top->findChild<QMenu*>("MMenu_Datei");
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
        QAction* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        renderer().flush();
    };
    const auto frames = golden();
    captureAndAnalyse(frames);
    const stdfs::path good = dir.path() / "good.cap", cut = dir.path() / "cut.cap";
    files().answer(good.string());
    pick("MMenu_Speichern");
    const auto saved = platform::fs::readFile(good);
    ASSERT_TRUE(saved);
    std::ofstream(cut, std::ios::binary).write(saved->data(), long(saved->size() - 10));

    files().answer(good.string());
    pick("MMenu_Neu");
    EXPECT_TRUE(boxes().shown.empty());
    EXPECT_EQ(MForm->Caption(), "Qevano  " + good.string());
    ASSERT_EQ(AnalyseForm->List.lines().size(), frames.size());

    files().answer(cut.string());
    pick("MMenu_Neu");
    ASSERT_EQ(boxes().shown.size(), 1u);
    const std::string last = std::to_string(frames.size());
    EXPECT_EQ(boxes().shown.back().text,
              FormatMessageText(LoadMessage(5813),
                                {cut.string(), FormatMessageText(LoadMessage(5818), {last, last})}));
    EXPECT_EQ(MForm->Caption(), "Qevano  " + good.string());
    EXPECT_EQ(TopWindow("MForm")->windowTitle().toStdString(), "Qevano  " + good.string());
    EXPECT_EQ(AnalyseForm->List.lines().size(), frames.size());
    EXPECT_EQ(AufzeichnungForm->EditFrames.Text(), std::to_string(frames.size()));
}

// Who sent a frame reads the same in the list and in the detail window: the sender stands under
// "Source". TCP data that are only the letters "S5" in a padded frame are data there and the frame is
// whole.
TEST_F(Qevano, TheSenderIsTheSourceInListAndDetail) {
    captureAndAnalyse({golden::tcpWithS5LettersOnly(), golden::arpReply()});
    ASSERT_EQ(AnalyseForm->List.lines().size(), 2u);
    auto* list = WidgetIn<QTableView>("AnalyseForm", "AnalyseGrid");
    ASSERT_NE(list, nullptr);
    const auto cell = [list](int row, int col) {
        return list->model()->data(list->model()->index(row, col)).toString().toStdString();
    };
    EXPECT_EQ(cell(0, 1), "Source");
    EXPECT_EQ(cell(0, 2), "Destination");
    const std::string pc = "0800060A0B0C", plc = "080006010203";
    struct Line {
        int row;
        std::string source, destination, type;
    };
    for (const Line& l : {Line{1, pc, plc, "TCP"}, Line{2, plc, pc, "ARP"}}) {
        SCOPED_TRACE(l.type);
        EXPECT_EQ(cell(l.row, 1), l.source);
        EXPECT_EQ(cell(l.row, 2), l.destination);
        EXPECT_EQ(cell(l.row, 5), l.type);
        clickCell("AnalyseForm", "AnalyseGrid", l.row, 1);
        click("AnalyseForm", "BDetail");
        ASSERT_TRUE(DetailForm->Visible());
        EXPECT_EQ(DetailForm->AnalyseGrid.Cell(1, 0), "Source");
        EXPECT_EQ(DetailForm->AnalyseGrid.Cell(1, 1), l.source);
        const auto has = [](const std::string& text) {
            for (const auto& r : DetailForm->Rows.rows())
                if (r.text == text) return true;
            return false;
        };
        EXPECT_TRUE(has("Source: " + l.source));
        EXPECT_TRUE(has("Destination: " + l.destination));
        EXPECT_TRUE(has("Frame Status: OK"));
        EXPECT_EQ(DetailForm->Rows.rows().back().text, "Normal End-of-Frame");
    }
    // The TCP line's detail: two bytes of data, no S5 header.
    clickCell("AnalyseForm", "AnalyseGrid", 1, 1);
    click("AnalyseForm", "BDetail");
    for (const auto& r : DetailForm->Rows.rows())
        EXPECT_NE(r.label, "API") << r.text;
    bool data = false;
    for (const auto& r : DetailForm->Rows.rows())
        data = data || (r.text == "(2 bytes of data)" && r.label == "TCP" && r.first == 54 && r.last == 55);
    EXPECT_TRUE(data);
}

// Data TPDUs whose user data are only the letters "S5": in a padded frame whose padding reads as the
// rest of a header, and in a frame that ends with its TPDU. The list shows both as DT lines; the
// detail window shows their data under the session block, no S5 header, and the frames whole.
TEST_F(Qevano, IsoDataThatAreOnlyTheLettersS5AreData) {
    Bytes unpadded = golden::h1DataExtended({'S', '5'});
    unpadded.resize(28);
    captureAndAnalyse({golden::h1DataWithS5LettersOnly(), unpadded});
    ASSERT_EQ(AnalyseForm->List.lines().size(), 2u);
    auto* list = WidgetIn<QTableView>("AnalyseForm", "AnalyseGrid");
    ASSERT_NE(list, nullptr);
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        const auto cell = [list, row](int col) {
            return list->model()->data(list->model()->index(row, col)).toString().toStdString();
        };
        EXPECT_EQ(cell(4), row == 1 ? "60" : "28");
        EXPECT_EQ(cell(5), "ISO TP DT");
        EXPECT_EQ(cell(6), "D= 258  EOT= End Of TSDU  TpduNr= 3");
        clickCell("AnalyseForm", "AnalyseGrid", row, 1);
        click("AnalyseForm", "BDetail");
        ASSERT_TRUE(DetailForm->Visible());
        EXPECT_EQ(DetailForm->AnalyseGrid.Cell(4, 1), row == 1 ? "60" : "28");
        bool session = false, status = false;
        for (const auto& r : DetailForm->Rows.rows()) {
            EXPECT_NE(r.label, "API") << r.text;
            session = session || (r.text == "*** ISO Session Layer Protocol ***" && r.first == 26);
            status = status || r.text == "Frame Status: OK";
        }
        EXPECT_TRUE(session);
        EXPECT_TRUE(status);
        EXPECT_EQ(DetailForm->Rows.rows().size() >= 2 ? DetailForm->Rows.rows()[DetailForm->Rows.size() - 2].text
                                                       : "",
                  row == 1 ? "Padded with 34 Bytes" : "Padded with 2 Bytes");
    }
}

// The detail window shows its frame's list line whole above the grid's horizontal scroll bar.
TEST_F(Qevano, DetailWindowShowsTheFramesLineAboveItsScrollBar) {
    captureAndAnalyse(golden());
    clickCell("AnalyseForm", "AnalyseGrid", 1, 1);
    click("AnalyseForm", "BDetail");
    ASSERT_TRUE(DetailForm->Visible());
    auto* line = WidgetIn<QTableView>("DetailForm", "AnalyseGrid");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->model()->index(1, 0).data().toString().toStdString(), "1");
    // The line is wider than the window: the scroll bar is there, and the line above it.
    EXPECT_TRUE(line->horizontalScrollBar()->isVisible());
    const QRect row = line->visualRect(line->model()->index(1, 0));
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), line->viewport()->height() - 1)
        << "row " << row.top() << "-" << row.bottom() << ", viewport " << line->viewport()->height();
    png(*DetailForm, "qevano_detail_line.png");
}

// Escape in the symbol manager is its Cancel button: the window closes and a typed row is dropped.
TEST_F(Qevano, EscapeClosesTheSymbolManagerAsCancel) {
    start();
    MForm->MMenu_Symbolik.Click();
    renderer().flush();
    ASSERT_TRUE(SymManagerForm->Visible());
    SymManagerForm->MacAdrGrid.UserEditCell(0, 1, "080006010203");
    QWidget* w = TopWindow("SymManagerForm");
    ASSERT_NE(w, nullptr);
    auto* grid = WidgetIn<QTableView>("SymManagerForm", "MacAdrGrid");
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    renderer().flush();
    EXPECT_FALSE(SymManagerForm->Visible());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(SymManagerForm->MacAdrGrid.Cell(0, 1), "");
    EXPECT_FALSE(ProgramIni->ValueExists("AdressManager", "MacAbsAdress1"));
}

// The info window of the start-up closes by itself after its time, and at once when the user opens the
// capture window or the address book, so that it never stands over them.
TEST_F(Qevano, InfoWindowOfTheStartUpGivesWay) {
    ui::application().ScreenWidth = 800;
    ui::application().ScreenHeight = 600;
    RunMainBlock(dir.path().string());
    renderer().flush();
    ASSERT_NE(StartForm, nullptr);
    ASSERT_TRUE(StartForm->Visible());
    clock.advance(TStartForm::StartUpShowTime - 1);
    renderer().pumpTimers();
    EXPECT_TRUE(StartForm->Visible());
    clock.advance(1);
    renderer().pumpTimers();
    renderer().flush();
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_FALSE(TopWindow("StartForm") && TopWindow("StartForm")->isVisible());

    for (const char* opened : {"AufzeichnungForm", "SymManagerForm"}) {
        SCOPED_TRACE(opened);
        StartForm->ShowAtStartUp();
        renderer().flush();
        ASSERT_TRUE(StartForm->Visible());
        if (std::string(opened) == "AufzeichnungForm")
            MForm->MMenu_NetzwerkClick();
        else
            MForm->MMenu_Symbolik.Click();
        renderer().flush();
        EXPECT_FALSE(StartForm->Visible());
        ASSERT_NE(TopWindow(opened), nullptr);
        EXPECT_TRUE(TopWindow(opened)->isVisible());
    }
}

// Sized by the window manager, the detail window's panel fills it and the detail rows take half of it;
// dragging the bar moves the boundary, but never to a quarter of the panel or less.
TEST_F(Qevano, DetailRowsTakeHalfThePanelAndTheBarKeepsAQuarter) {
    start();
    DetailForm->Show();
    renderer().flush();
    auto* rows = WidgetIn<QTableView>("DetailForm", "DetailsGrid");
    auto* dump = WidgetIn<QTableView>("DetailForm", "HexGrid");
    auto* bar = WidgetIn<QWidget>("DetailForm", "Split");
    ASSERT_TRUE(rows && dump && bar);
    EXPECT_EQ(rows->height(), 139); // as designed: half of the panel's 278
    DetailForm->SetBounds(DetailForm->Left(), DetailForm->Top(), 800, 625);
    renderer().flush();
    const int panel = 625 - 108 - (425 - 108 - 278); // the panel keeps its bottom margin
    EXPECT_EQ(DetailForm->DetailPanel.Height(), panel);
    EXPECT_EQ(rows->height(), panel / 2);
    EXPECT_EQ(rows->width(), 800 - 8 - 16);
    EXPECT_EQ(dump->y(), panel / 2 + bar->height());
    EXPECT_EQ(dump->y() + dump->height(), panel);
    // The bar dragged with the mouse: up to a quarter of the panel is refused, below it is taken.
    auto drag = [&](int dy) {
        const QPoint start(bar->width() / 2, bar->height() / 2);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
        const QPoint to = start + QPoint(0, dy);
        QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
        renderer().flush();
    };
    drag(panel / 4 - panel / 2);
    EXPECT_EQ(rows->height(), panel / 2) << "a quarter of the panel is no size for the rows";
    drag(40);
    EXPECT_EQ(rows->height(), panel / 2 + 40);
    EXPECT_EQ(dump->y() + dump->height(), panel);
}

// The progress bar counts in sixteenths of the caller's range; its label is painted at once, before the
// long run that follows gives the loop a turn.
TEST_F(Qevano, ProgressWindowCountsInSixteenthsAndPaintsAtOnce) {
    start();
    const int repaints = ui::application().Repaints;
    ShowProgress("Frameanalyse in progress", 0, 0, 40);
    EXPECT_EQ(ui::application().Repaints, repaints + 1);
    auto* label = WidgetIn<QLabel>("ProgressForm", "ProgressLabel");
    auto* bar = WidgetIn<QProgressBar>("ProgressForm", "Progress");
    ASSERT_TRUE(label && bar);
    EXPECT_EQ(label->text().toStdString(), "Frameanalyse in progress");
    EXPECT_TRUE(TopWindow("ProgressForm")->isVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 2);
    SetProgressPosition(39);
    renderer().flush();
    EXPECT_EQ(bar->value(), 2);
    CloseProgress();
    renderer().flush();
    EXPECT_FALSE(TopWindow("ProgressForm")->isVisible());
}

// The parameter dialog: a slot size of 2000 is clamped to 1550; Cancel restores; the track bar acts at
// once; help by page. The filter dialog's OK writes section QevFilter and the captions say so.
TEST_F(Qevano, ParameterAndFilterDialogs) {
    settingsFile("[QevParameter]\nFramegroesse=2000\n");
    start();
    png(*MForm, "qevano_main_de.png"); // German, the language of a settings file without Language
    auto& p = *QevParameterForm;
    EXPECT_EQ(p.Values.Framegroesse, 1550);
    p.Show();
    renderer().flush();
    auto* spin = WidgetIn<QSpinBox>("QevParameterForm", "Framegroesse");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 1550);
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(p.Framegroesse.Value(), 1549);
    auto* speed = WidgetIn<QSlider>("QevParameterForm", "QevSpeed");
    ASSERT_NE(speed, nullptr);
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_Right);
    EXPECT_EQ(AufzeichnungForm->TimerCapture.Interval(), 36u);
    click("QevParameterForm", "BAbbrechen");
    EXPECT_FALSE(p.Visible());
    EXPECT_EQ(p.Framegroesse.Value(), 1550);
    EXPECT_EQ(p.Values.Framegroesse, 1550);

    p.Show();
    p.PageControl1.UserSelectPage(&p.ISOProtokoll);
    click("QevParameterForm", "BHilfe");
    auto& help = static_cast<ui::RecordingHelp&>(ui::application().help());
    ASSERT_FALSE(help.requests.empty());
    EXPECT_EQ(help.requests.back().second, 36);
    click("QevParameterForm", "BOK");
    EXPECT_EQ(ProgramIni->ReadInteger("QevParameter", "Framegroesse", 0), 1550);

    auto& f = *AnzeigeFilterForm;
    f.Show();
    renderer().flush();
    auto* pair = WidgetIn<QCheckBox>("AnzeigeFilterForm", "PairFilterAktiv");
    ASSERT_NE(pair, nullptr);
    QTest::mouseClick(pair, Qt::LeftButton, Qt::NoModifier, QPoint(8, pair->height() / 2)); // on the box
    EXPECT_TRUE(f.PairFilterAktiv.Checked());
    click("AnzeigeFilterForm", "BOK");
    EXPECT_TRUE(f.Values.PairFilterAktiv);
    EXPECT_TRUE(ProgramIni->ReadBool("QevFilter", "PairFilterAktiv", false));
    EXPECT_NE(AufzeichnungForm->Caption().find(" ~~~ Hardwarefilter aktiv ~~~"), std::string::npos);
}

// After the switch to English no text of Qevano's windows holds a word that only German texts of its
// catalogue use, in either language no two menus of a bar or items of a menu take the same Alt key, and
// every name of the caption tables and layouts is a control of its kind.
TEST_F(Qevano, EnglishLeavesNoGermanTextAndEveryCaptionNameIsAControl) {
    start();
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "German";
    MForm->MMenu_Englisch.Click();
    const auto german = langcheck::SourceCatalogue("de.tsv", "qevano");
    const auto english = langcheck::SourceCatalogue("en.tsv", "qevano");
    // The protocol groups are stored in the settings file by these names, in either language.
    const std::set<std::string> kept = {".AnzeigeFilterForm.PageControl1.Protokolle.ProtBoxSource (item)",
                                        ".AnzeigeFilterForm.PageControl1.Protokolle.ProtBoxDest (item)"};
    for (const auto& left :
         langcheck::GermanLeft(langcheck::FormTexts(), langcheck::GermanOnlyWords(german, english), kept))
        ADD_FAILURE() << "German after the switch: " << left;
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "English";
    // Qevano's own texts under numbers that the configurator uses otherwise: the buttons' hints and the
    // box of a recording whose file is missing.
    EXPECT_EQ(AufzeichnungForm->BStart.Hint(), "Start / stop capturing");
    EXPECT_EQ(AnalyseForm->BLaden.Hint(), "Load a capture file");
    auto& recording = AufzeichnungForm->Engine.Recording();
    recording.rows[1].cells = {"1", "", "", "Record0.rec"}; // listed, but not in the recording folder
    recording.rows[1].marked = true;
    boxes().shown.clear();
    RecordForm->Show();
    click("RecordForm", "BLaden");
    ASSERT_EQ(boxes().shown.size(), 1u);
    EXPECT_EQ(boxes().shown.back().text, "The recording file is missing from the recording folder.");
    const std::vector<std::string> none;
    EXPECT_EQ(MissingCaptionTargets(*MForm, TMForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(*AufzeichnungForm, TAufzeichnungForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(*AnalyseForm, TAnalyseForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(*DetailForm, TDetailForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(*QevParameterForm, TQevParameterForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(*AnzeigeFilterForm, TAnzeigeFilterForm::Captions()), none);
    EXPECT_EQ(MissingCaptionTargets(*RecordForm, TRecordForm::Captions()), none);
}

// A list of a million lines: the view asks only for the cells it shows and makes no widget per line.
TEST_F(Qevano, MillionLineListScrollsWithoutAWidgetPerLine) {
    start();
    const Bytes slot = qevano::MakeSlot(golden::udpDatagram(), 256, {9, 0, 0, 0});
    const qevano::SlotView view{qevano::ByteSpan(slot)};
    const auto s = CurrentListSettings();
    constexpr std::size_t Lines = 1000000;
    for (std::size_t i = 0; i < Lines; ++i)
        ASSERT_TRUE(AnalyseForm->List.AddFrameLine(view, i, static_cast<std::uint32_t>(i), s));
    long asked = 0;
    AnalyseForm->AnalyseGrid.SetCellSource([&](int col, int row) -> std::string {
        ++asked;
        return AnalyseForm->List.lines()[static_cast<std::size_t>(row - 1)]
            .cells[static_cast<std::size_t>(col)];
    });
    AnalyseForm->ListChanged();
    AnalyseForm->Show();
    renderer().flush();
    auto* grid = WidgetIn<QTableView>("AnalyseForm", "AnalyseGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), static_cast<int>(Lines) + 1);
    grid->scrollToBottom();
    renderer().flush();
    grid->scrollToTop();
    renderer().flush();
    EXPECT_LT(asked, 5000);
    EXPECT_LT(grid->findChildren<QWidget*>().size(), 40);
}

// A second start says so on standard error and in a box, and ends only once the box is answered: the
// real Qt box is clicked while the call still waits.
TEST_F(Qevano, SecondStartEndsOnlyOnceItsBoxIsAnswered) {
    platform::fs::TempDir runtime("qevano-runtime");
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ASSERT_TRUE(CheckSingleInstance()); // the first start holds the mutex
    testing::internal::CaptureStderr();
    const bool second = CheckSingleInstance();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(second);
    EXPECT_NE(errors.find(AlreadyRunningText), std::string::npos);

    // The renderer's own boxes for this case.
    auto scripted = ui::setMessageBoxService(std::move(previousBoxes));
    bool returned = false, answered = false;
    std::string shownText;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++tries > 500) poll.stop(); // no box came: the case fails below
            return;
        }
        poll.stop();
        shownText = box->text().toStdString();
        answered = !returned;
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll.start(10);
    ShowAlreadyRunning();
    returned = true;
    previousBoxes = ui::setMessageBoxService(std::move(scripted));
    ReleaseSingleInstance();
    if (previous)
        setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(answered) << "the call returned before its box was answered";
    EXPECT_EQ(shownText, AlreadyRunningText);
}

// The README tells what a second start does as the program does it: the message in a box, and the end
// once the box is answered.
TEST(QevanoReadme, TellsThatASecondStartShowsItsBoxAndEndsOnceItIsAnswered) {
    std::ifstream in(stdfs::path(SUITE_SOURCE_DIR) / "README.md");
    std::string readme, word;
    while (in >> word) // one blank between words, whatever the README's line breaks
        readme += word + " ";
    const auto at = readme.find("starts the analyzer (");
    ASSERT_NE(at, std::string::npos);
    const std::string sentence = readme.substr(at, readme.find(')', at) - at);
    std::string message;
    std::istringstream words(AlreadyRunningText);
    while (words >> word)
        message += (message.empty() ? "" : " ") + word;
    EXPECT_NE(
        sentence.find("a second start shows \"" + message + "\" in a box and ends once the box is answered"),
        std::string::npos)
        << sentence;
}

// The real program: a second start on the same runtime folder says so on standard error.
TEST(QevanoProgram, SecondStartSaysItIsRunning) {
    platform::fs::TempDir program("qevano-copy"), runtime("qevano-runtime");
    ASSERT_TRUE(stdfs::exists(Suite / "qevano"));
    stdfs::copy_file(Suite / "qevano", program.path() / "qevano");
    stdfs::copy(Suite / "Language", program.path() / "Language", stdfs::copy_options::recursive);
    stdfs::copy(Suite / "icon", program.path() / "icon", stdfs::copy_options::recursive);
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                          "HOME=" + runtime.path().string()};
    auto spawn = [&](const stdfs::path& errors) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string exe = (program.path() / "qevano").string();
        std::vector<char*> a{const_cast<char*>(exe.c_str()), nullptr}, e;
        for (auto& s : env)
            e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    auto eventually = [](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    auto text = [](const stdfs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Both processes end with the case, however it ends.
    struct Processes {
        std::vector<pid_t> pids;
        ~Processes() {
            for (pid_t pid : pids) {
                ::kill(pid, SIGKILL);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
    } running;
    // The first start takes the language marker (it has the mutex by then) and writes the setting.
    std::ofstream(program.path() / "english.ini") << "";
    running.pids.push_back(spawn(runtime.path() / "first.err"));
    ASSERT_GT(running.pids.back(), 0);
    ASSERT_TRUE(eventually([&] { return !stdfs::exists(program.path() / "english.ini"); }))
        << text(runtime.path() / "first.err");
    EXPECT_EQ(platform::ini::IniFile(program.path() / "topaxa.ini").ReadString("Parameter", "Language", ""),
              "English");
    running.pids.push_back(spawn(runtime.path() / "second.err"));
    ASSERT_GT(running.pids.back(), 0);
    EXPECT_TRUE(eventually(
        [&] { return text(runtime.path() / "second.err").find(AlreadyRunningText) != std::string::npos; }));
}

// Every window of Qevano shows all of its controls inside its client area (its bounds less frame, title
// bar and menu bar).
TEST_F(Qevano, EveryWindowShowsAllOfItsControls) {
    start();
    std::vector<std::string> checked;
    formfit::ExpectFormsFit(&checked);
    for (const char* name : {"MForm", "AufzeichnungForm", "AnalyseForm", "DetailForm", "SymManagerForm"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
}

} // namespace
