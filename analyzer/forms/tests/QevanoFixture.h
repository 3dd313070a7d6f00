// The fixture of Qevano's window tests: a program folder copy with the language libraries, the pictures
// and the capture library, the real windows under the offscreen platform, scripted boxes and file
// dialogs, and a fake clock that the test moves to fire the windows' timers.
#pragma once

#include "GoldenFrames.h"
#include "PcapFile.h"

#include "analyzer/forms/MQevUnit.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "common/MIni.h"
#include "common/MStart.h"
#include "platform/fs/fs.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace stdfs = std::filesystem;
namespace ui = platform::ui;
using platform::bytes::Bytes;

namespace {

const stdfs::path Suite = SUITE_DIR;
const stdfs::path TestsDir = stdfs::path(SUITE_BINARY_DIR) / "tests";

using platform::ui::qt::testing::TopWindow;
using platform::ui::qt::testing::WidgetIn;

// A program folder: the language libraries, the pictures and (unless told otherwise) the capture library.
class Qevano : public platform::ui::qt::testing::SuiteRenderer {
protected:
    void SetUp() override {
        stdfs::copy(Suite / "Language", dir.path() / "Language", stdfs::copy_options::recursive);
        stdfs::copy(Suite / "icon", dir.path() / "icon", stdfs::copy_options::recursive);
        stdfs::create_directories(dir.path() / "REC");
        captureLibrary(Suite / "qevdll.so");
        settings = dir.path() / "qevdll.ini";
        setenv("QEVDLL_INI", settings.c_str(), 1);
        ui::application().setClock(clock);
        ui::application().setFileDialogs(std::make_unique<ui::ScriptedFileDialogs>());
        ui::application().setHelp(std::make_unique<ui::RecordingHelp>());
        previousBoxes = ui::setMessageBoxService(std::make_unique<ui::ScriptedMessageBoxes>());
    }
    void TearDown() override {
        DestroyForms();
        ProgramIni.reset();
        ui::setMessageBoxService(std::move(previousBoxes));
        ui::application().setClock(platform::clock::systemClock());
        unsetenv("QEVDLL_INI");
    }
    void captureLibrary(const stdfs::path& library) {
        stdfs::remove(dir.path() / "qevdll.so");
        if (!library.empty()) stdfs::copy_file(library, dir.path() / "qevdll.so");
    }
    void settingsFile(const std::string& text) { std::ofstream(dir.path() / "topaxa.ini") << text; }
    void replay(const std::vector<Bytes>& frames) {
        const stdfs::path pcap = dir.path() / "replay.pcap";
        ASSERT_TRUE(WritePcap(pcap, frames));
        std::ofstream(settings) << "[Capture]\nReplayFile=" << pcap.string() << "\n";
    }
    void start() {
        // The screen of the case: 800 x 600.
        ui::application().ScreenWidth = 800;
        ui::application().ScreenHeight = 600;
        RunMainBlock(dir.path().string());
        if (StartForm) StartForm->Close();
        MForm->MMenu_NetzwerkClick(); // the capture window, as the Analyzer button shows it
        renderer().flush();
    }
    ui::ScriptedMessageBoxes& boxes() { return static_cast<ui::ScriptedMessageBoxes&>(ui::messageBoxes()); }
    ui::ScriptedFileDialogs& files() {
        return static_cast<ui::ScriptedFileDialogs&>(ui::application().fileDialogs());
    }
    void click(const char* form, const char* button) {
        renderer().flush();
        auto* b = WidgetIn<QAbstractButton>(form, button);
        ASSERT_NE(b, nullptr) << form << "." << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer().flush();
    }
    void clickCell(const char* form, const char* grid, int row, int col, bool twice = false) {
        renderer().flush();
        auto* view = WidgetIn<QTableView>(form, grid);
        ASSERT_NE(view, nullptr);
        view->scrollTo(view->model()->index(row, col));
        const QPoint at = view->visualRect(view->model()->index(row, col)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        renderer().flush();
    }
    // Moves the fake clock one poll interval at a time until the replay is used up.
    void pollUntilQuiet() {
        std::string last;
        for (int quiet = 0, guard = 0; quiet < 3 && guard < 20000; ++guard) {
            clock.advance(AufzeichnungForm->TimerCapture.Interval());
            renderer().pumpTimers();
            const std::string now = AufzeichnungForm->EditFrames.Text();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
            if (!AufzeichnungForm->Engine.Running()) break;
        }
        renderer().flush();
    }
    // `frames` replayed with the settings `qev`, captured until the replay is used up, and analysed.
    void captureAndAnalyse(const std::vector<Bytes>& frames,
                           const std::string& qev = "[QevParameter]\nFramegroesse=1518\n") {
        settingsFile(qev);
        replay(frames);
        start();
        click("AufzeichnungForm", "BStart");
        pollUntilQuiet();
        click("AufzeichnungForm", "BStart");
        click("AufzeichnungForm", "BAnalyse");
    }
    std::vector<Bytes> golden() {
        std::vector<Bytes> frames;
        for (const auto& g : golden::all())
            frames.push_back(g.frame);
        return frames;
    }
    void png(ui::Form& form, const char* name) {
        EXPECT_TRUE(renderer().grabToPng(form, TestsDir / name)) << name;
    }

    platform::fs::TempDir dir{"qevano"};
    stdfs::path settings;
    platform::clock::FakeClock clock{1000};
    std::unique_ptr<ui::MessageBoxService> previousBoxes;
};

} // namespace
