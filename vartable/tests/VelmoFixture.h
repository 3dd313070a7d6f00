// The Velmo test fixture: a temporary program folder with the real language libraries, Wenlo and an item
// library (the real Nimbo unless a case says otherwise), the program started in it and its windows under
// the offscreen platform, with scripted boxes, dialogs, help and a fake clock.
#pragma once

#include "common/MIni.h"
#include "common/MMessage.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/net/tcp.h"
#include "platform/net/testing/TestPort.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "vartable/MDynForms.h"
#include "vartable/MForms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmo_testing {
namespace stdfs = std::filesystem;
namespace ui = platform::ui;

inline const stdfs::path Suite = SUITE_DIR;
inline const stdfs::path TestsDir = stdfs::path(SUITE_BINARY_DIR) / "tests";

inline std::string fileText(const stdfs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using platform::ui::qt::testing::TopWindow;

// Port 7778 on 127.0.0.1 (the port every table connects to) for one case at a time on this computer. A
// case stops its PLC and starts it again on that port: while it is away, another run of these cases
// (another copy, another build tree) must not take the port, or the case's tables would reach that run's
// PLC and its own PLC could not come back. A case holds the lock from before its PLC first listens until
// after it last stopped; a run waits here for the case before it.
inline platform::fs::FileLock plcPortLock() {
    return platform::net::testing::HoldFixedPort(7778);
}

using platform::net::testing::ReservedPort;

// A program folder: the language libraries, Wenlo and (unless a case says otherwise) the real Nimbo; the
// current folder is the program folder (Nimbo writes its log and image there), Nimbo's CP request server
// on a free port.
class Velmo : public platform::ui::qt::testing::SuiteRenderer {
protected:
    void SetUp() override {
        stdfs::copy(Suite / "Language", dir.path() / "Language", stdfs::copy_options::recursive);
        stdfs::copy(Suite / "icon", dir.path() / "icon", stdfs::copy_options::recursive);
        stdfs::copy_file(Suite / "wenlo.so", dir.path() / "wenlo.so");
        nimbo(Suite / "Nimbo.so");
        before = stdfs::current_path();
        stdfs::current_path(dir.path());
        ::setenv("NIMBO_CPSERVER_PORT", std::to_string(ReservedPort()).c_str(), 1);
        ::setenv("VELMO_FAKE_LOG", (dir.path() / "calls.log").c_str(), 1);
        ui::application().setClock(clock);
        ui::application().setFileDialogs(std::make_unique<ui::ScriptedFileDialogs>());
        ui::application().setHelp(std::make_unique<ui::RecordingHelp>());
        ui::application().setModal(std::make_unique<ui::ScriptedModal>());
        previousBoxes = ui::setMessageBoxService(std::make_unique<ui::ScriptedMessageBoxes>());
        ui::application().ScreenWidth = 1024;
        ui::application().ScreenHeight = 768;
    }
    void TearDown() override {
        DestroyVelmo();
        ui::setMessageBoxService(std::move(previousBoxes));
        ui::application().setClock(platform::clock::systemClock());
        ::unsetenv("NIMBO_CPSERVER_PORT");
        ::unsetenv("VELMO_FAKE_LOG");
        ::unsetenv("VELMO_FAKE_INIT");
        stdfs::current_path(before);
    }
    void nimbo(const stdfs::path& library) {
        stdfs::remove(dir.path() / "Nimbo.so");
        if (!library.empty()) stdfs::copy_file(library, dir.path() / "Nimbo.so");
    }
    void settings(const std::string& text) { std::ofstream(dir.path() / "velmo.ini") << text; }
    void start(bool show = true) {
        RunVelmo(dir.path().string(), "velmo", show);
        if (DynamicForms.StartForm) DynamicForms.StartForm->Close();
        renderer().flush();
    }
    ui::ScriptedMessageBoxes& boxes() { return static_cast<ui::ScriptedMessageBoxes&>(ui::messageBoxes()); }
    ui::ScriptedFileDialogs& files() {
        return static_cast<ui::ScriptedFileDialogs&>(ui::application().fileDialogs());
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> t;
        for (const auto& b : boxes().shown)
            t.push_back(b.text);
        return t;
    }
    void click(const char* form, const char* button) {
        renderer().flush();
        QWidget* w = TopWindow(form);
        ASSERT_NE(w, nullptr) << form;
        auto* b = w->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << form << "." << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer().flush();
    }
    void clickCell(const char* form, const char* grid, int row, int col) {
        renderer().flush();
        QWidget* w = TopWindow(form);
        ASSERT_NE(w, nullptr) << form;
        auto* view = w->findChild<QTableView*>(grid);
        ASSERT_NE(view, nullptr) << grid;
        view->scrollTo(view->model()->index(row, col));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(row, col)).center());
        renderer().flush();
    }

    // Table t shown, and its grid's real view.
    QTableView* shownGrid(TSSVForm& t) {
        t.Show();
        renderer().flush();
        QWidget* w = TopWindow(t.Name().c_str());
        return w ? w->findChild<QTableView*>("StatusVar") : nullptr;
    }
    // The cell (col, row) double-clicked in the real grid.
    void doubleClickCell(TSSVForm& t, int row, int col) {
        renderer().flush();
        QWidget* w = TopWindow(t.Name().c_str());
        ASSERT_NE(w, nullptr);
        auto* view = w->findChild<QTableView*>("StatusVar");
        ASSERT_NE(view, nullptr);
        view->scrollTo(view->model()->index(row, col));
        const QPoint at = view->visualRect(view->model()->index(row, col)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (auto* editor = QApplication::focusWidget(); editor && editor != view)
            QTest::keyClick(editor, Qt::Key_Escape); // the grid's editor opened by the double-click
        renderer().flush();
    }
    // Each character of the text as the keyboard delivers it to the widget that has the focus (in a grid
    // the first opens the current cell's editor).
    static void typeKeys(QWidget* fallback, const char* text) {
        for (const QChar ch : QString::fromUtf8(text)) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }
    // Text typed into cell (row, col) of the real grid, ended with the key `end`.
    void typeInto(QTableView* view, int row, int col, const char* text, Qt::Key end) {
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row, col));
        typeKeys(view, text);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, end);
        renderer().flush();
    }

    platform::fs::TempDir dir{"velmo"};
    stdfs::path before;
    platform::clock::FakeClock clock{1000};
    std::unique_ptr<ui::MessageBoxService> previousBoxes;
};

} // namespace velmo_testing
