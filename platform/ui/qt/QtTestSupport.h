// Test support for a program's windows on the real Qt widgets under the offscreen platform: one renderer
// for a whole test suite (made before its first case, deleted after its last), and lookups of the real
// widgets by the object names the form layer gives them. Only tests include this header.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace platform::ui::qt::testing {

// The top-level window whose object name is `name`, or null.
inline QWidget* TopWindow(const char* name) {
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == name) return top;
    return nullptr;
}

// The widget `name` of type W inside the top-level window `window`, or null.
template <class W> W* WidgetIn(const char* window, const char* name) {
    QWidget* top = TopWindow(window);
    return top ? top->findChild<W*>(name) : nullptr;
}

// A fixture base whose test suite shares one renderer (Qt allows one application object at a time).
class SuiteRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "suite-test";
        static char* argv[] = {arg0, nullptr};
        renderer_ = new Renderer(argc, argv);
    }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }
    static Renderer& renderer() { return *renderer_; }
    inline static Renderer* renderer_ = nullptr;
};

// The real Qt file dialogs and message boxes for one case of a fixture that scripts them. At the end the
// fixture's boxes come back, and the file dialogs are scripted again (with no answers).
class RealDialogs {
public:
    RealDialogs() : boxes_(setMessageBoxService(MakeMessageBoxes())) {
        application().setFileDialogs(MakeFileDialogs());
    }
    ~RealDialogs() {
        setMessageBoxService(std::move(boxes_));
        application().setFileDialogs(std::make_unique<ScriptedFileDialogs>());
    }
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;

private:
    std::unique_ptr<MessageBoxService> boxes_;
};

// The user at the program's next save dialog (the real Qt dialog, MakeFileDialogs): picks the file `path`
// (its folder and name, as a click on the file in the list does) and presses Return in the name box; a
// question that comes then is answered with the key `answer` (Qt::Key_N for No, Qt::Key_J for Ja) and its
// text kept; a dialog that opens again is left with Escape. It acts on each window once it is the active
// modal one, so it waits for the program, never for a time.
class SaveDialogUser {
public:
    SaveDialogUser(QString path, int answer) : path_(std::move(path)), answer_(answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start(10);
    }
    QString question;    // the question's text, empty when none came
    QString title;       // the question's title
    QString dialogTitle; // the file dialog's title
    QString named;       // what the name box showed when Return was pressed
    int dialogs = 0;     // file dialogs shown
    int questions = 0;   // questions shown

private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (modal == last_.data()) {
            // Return took the dialog's name synchronously: a dialog still up refused it, and is left so
            // that the case ends (and fails on what it expects).
            if (qobject_cast<QFileDialog*>(modal)) QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        last_ = modal;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (++dialogs > 1) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            dialogTitle = dialog->windowTitle();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name) return;
            dialog->selectFile(path_);
            // The dialog leaves its name box as it is while the box has the focus (given when the window
            // becomes active, which may come before or after this): the user's click puts the name there.
            name->setText(QFileInfo(path_).fileName());
            named = name->text();
            QTest::keyClick(name, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++questions;
            question = box->text();
            title = box->windowTitle();
            QTest::keyClick(box, static_cast<Qt::Key>(answer_));
        }
    }
    QString path_;
    int answer_;
    QPointer<QWidget> last_;
    QTimer timer_;
};

} // namespace platform::ui::qt::testing
