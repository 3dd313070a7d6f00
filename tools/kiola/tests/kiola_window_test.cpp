// Kiola's window under the offscreen Qt platform, driven by real input events: the Install button starts
// the "Setup.exe" of the current folder (a shell script here) and the message loop ends with 0 while the
// setup program still runs; without a setup program the click ends Kiola silently; closing the window
// starts nothing.
#include "common/tests/FormFit.h"
#include "platform/process/process.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "tools/kiola/Installation.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

using platform::ui::qt::testing::TopWindow;

// The setup program: writes its process id into "marker", then waits until the test lets it go
// ("release") and says "finished". Each mark is written aside and renamed into place, so that it is whole
// when it appears.
void writeSetupScript(const fs::path& file) {
    std::ofstream(file) << "#!/bin/sh\n"
                           "echo $$ > marker.tmp && mv marker.tmp marker\n"
                           "while [ ! -e release ]; do sleep 0.05; done\n"
                           "echo done > finished.tmp && mv finished.tmp finished\n";
    fs::permissions(file, fs::perms::owner_all);
}

// The test's mark for the setup program, whole when it appears.
void releaseSetup(const fs::path& dir) {
    std::ofstream(dir / "release.tmp") << "\n";
    fs::rename(dir / "release.tmp", dir / "release");
}

// Waits for a file that another process writes (an event, not a time-out: the limit only keeps a broken
// run from hanging).
bool appears(const fs::path& file) {
    for (int i = 0; i < 2000; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, comm, state;
    if (!(stat >> pidText >> comm >> state)) return false;
    return state != "Z" && state != "X";
}

class KiolaWindow : public platform::ui::qt::testing::SuiteRenderer {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kiola_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_ = platform::process::CurrentDirectory();
        ASSERT_EQ(platform::process::ChangeCurrentDirectory(dir_.string()), 0);
    }
    void TearDown() override {
        application().DestroyForms();
        platform::process::ChangeCurrentDirectory(previous_);
        releaseSetup(dir_);
        if (fs::exists(dir_ / "marker")) appears(dir_ / "finished");
        fs::remove_all(dir_);
    }

    // Kiola's program block and message loop as its main block runs them, with `input` played once the
    // window is up; returns the loop's exit code.
    int runKiola(std::function<void()> input) {
        form_ = &CreateKiola(SUITE_DIR);
        QTimer::singleShot(0, [input = std::move(input)] { input(); });
        return renderer_->exec();
    }
    static void clickInstall() {
        auto* window = TopWindow("Form1");
        ASSERT_NE(window, nullptr);
        auto* button = window->findChild<QToolButton*>("ToolButton1");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "        Install        ");
        QTest::mouseClick(button, Qt::LeftButton);
    }

    fs::path dir_;
    std::string previous_;
    TForm1* form_ = nullptr;
};

TEST_F(KiolaWindow, ShowsTheInstallationWindow) {
    int code = runKiola([] {
        auto* window = TopWindow("Form1");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Install");
        // The version label is drawn in a bold font.
        auto* version = window->findChild<QLabel*>("Label1");
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), "Version 2.3");
        EXPECT_TRUE(version->font().bold());
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(form_->Color(), 0xFFFFFF);
    EXPECT_EQ(form_->Label1.Caption(), "Version 2.3");
    EXPECT_EQ(form_->Width(), 547);
    EXPECT_EQ(form_->Height(), 510);
    EXPECT_TRUE(fs::exists(form_->Image1.Picture())) << form_->Image1.Picture();
    EXPECT_TRUE(fs::exists(form_->ToolButton1.Glyph)) << form_->ToolButton1.Glyph;
}

// The setup program is found whatever the case of its name, starts in the current folder and keeps
// running after Kiola's loop has ended with 0; Kiola leaves no zombie behind.
// The tool bar's box beside the Install button is not empty: it holds the version label, whole.
TEST_F(KiolaWindow, TheBoxBesideTheButtonHoldsTheVersion) {
    int code = runKiola([] {
        auto* window = TopWindow("Form1");
        ASSERT_NE(window, nullptr);
        auto* bar = window->findChild<QWidget*>("ToolBar1");
        auto* button = window->findChild<QToolButton*>("ToolButton1");
        auto* separator = window->findChild<QWidget*>("ToolButton3");
        auto* version = window->findChild<QLabel*>("Label1");
        ASSERT_TRUE(bar && button && separator && version);
        const QRect box(separator->mapTo(window, QPoint(separator->width(), 0)),
                        bar->mapTo(window, QPoint(bar->width() - 1, bar->height() - 1)));
        const QRect label(version->mapTo(window, QPoint(0, 0)), version->size());
        EXPECT_TRUE(box.contains(label))
            << "label " << label.x() << "," << label.y() << " " << label.width() << "x" << label.height();
        EXPECT_GT(label.left(), button->mapTo(window, QPoint(button->width(), 0)).x());
        EXPECT_TRUE(version->isVisible());
        EXPECT_LE(version->fontMetrics().horizontalAdvance(version->text()), version->contentsRect().width());
        window->close();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(KiolaWindow, InstallStartsSetupAndEndsWhileSetupRuns) {
    for (const char* name : {"Setup.exe", "SETUP.EXE"}) {
        SCOPED_TRACE(name);
        fs::remove(dir_ / "marker");
        fs::remove(dir_ / "Setup.exe");
        writeSetupScript(dir_ / name);
        ScopedScriptedBoxes boxes;
        int code = runKiola(clickInstall);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(application().Terminated());
        EXPECT_EQ(form_->LastStartResult, 0);
        ASSERT_TRUE(appears(dir_ / "marker"));
        std::ifstream marker(dir_ / "marker");
        pid_t pid = 0;
        ASSERT_TRUE(marker >> pid);
        EXPECT_TRUE(processRuns(pid)) << "the setup program must still run after Kiola's loop ended";
        EXPECT_FALSE(fs::exists(dir_ / "finished"));
        EXPECT_TRUE(boxes->shown.empty());
        // The setup program ends on its own; nobody waits for it, and it does not stay a zombie.
        releaseSetup(dir_);
        ASSERT_TRUE(appears(dir_ / "finished"));
        for (int i = 0; i < 2000 && processRuns(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(processRuns(pid));
        fs::remove(dir_ / "release");
        fs::remove(dir_ / "finished");
        fs::remove(dir_ / "marker");
        application().DestroyForms();
        fs::remove(dir_ / name);
    }
}

TEST_F(KiolaWindow, WithoutSetupProgramTheClickEndsKiolaSilently) {
    ScopedScriptedBoxes boxes;
    int code = runKiola(clickInstall);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(application().Terminated());
    EXPECT_EQ(form_->LastStartResult, ENOENT);
    EXPECT_TRUE(boxes->shown.empty());
}

// A "Setup.exe" that is no program (not executable) is not started either, and Kiola still ends.
TEST_F(KiolaWindow, SetupThatCannotStartEndsKiolaSilently) {
    std::ofstream(dir_ / "Setup.exe") << "not a program\n";
    fs::permissions(dir_ / "Setup.exe", fs::perms::owner_read | fs::perms::owner_write);
    ScopedScriptedBoxes boxes;
    EXPECT_EQ(runKiola(clickInstall), 0);
    EXPECT_NE(form_->LastStartResult, 0);
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(KiolaWindow, ClosingWithoutClickStartsNothing) {
    writeSetupScript(dir_ / "Setup.exe");
    int code = runKiola([] {
        auto* window = TopWindow("Form1");
        ASSERT_NE(window, nullptr);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(form_->LastStartResult, -1);
    EXPECT_FALSE(fs::exists(dir_ / "marker"));
}

// Kiola's window shows all of its controls inside its client area (its bounds less frame and title bar).
TEST_F(KiolaWindow, TheWindowShowsAllOfItsControls) {
    form_ = &CreateKiola(SUITE_DIR);
    std::vector<std::string> checked;
    formfit::ExpectFormsFit(&checked);
    EXPECT_EQ(checked, std::vector<std::string>{"Form1"});
}

} // namespace
