// Windows and boxes opened from another window, by real clicks under the offscreen platform: a box opens
// over the window whose handler asks (centred on it, on top where it stays on top); a window opened from
// a stay-on-top window belongs to it (the window manager keeps it above), and one without a place of its
// own opens beside it; a window without a close box stays when the window manager asks it to close.
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace platform::ui;
using platform::ui::qt::testing::SuiteRenderer;
using platform::ui::qt::testing::TopWindow;
using platform::ui::qt::testing::WidgetIn;

namespace {

class WindowOwner : public SuiteRenderer {
protected:
    void TearDown() override { application().DestroyForms(); }

    // A stay-on-top window with one button, as the online transfer and test windows are.
    Form& transferWindow() {
        auto& main = application().CreateForm<Form>("Main");
        main.SetBounds(0, 0, 300, 60);
        main.Show();
        auto& f = application().CreateForm<Form>("Transfer");
        f.SetBounds(100, 80, 300, 200);
        f.StayOnTop = true;
        auto& b = f.add<Button>("Upload");
        b.SetCaption("Upload");
        b.SetBounds(10, 10, 80, 25);
        f.Show();
        renderer().flush();
        QWidget* w = TopWindow("Transfer");
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return f;
    }
    static void clickUpload() {
        auto* b = WidgetIn<QPushButton>("Transfer", "Upload");
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(WindowOwner, ABoxOpensOverTheStayOnTopWindowThatAsks) {
    auto& f = transferWindow();
    control<Button>(f, "Upload")->OnClick = [](Component&) {
        messageBoxes().show(
            {BoxKind::Warning, BoxButtons::Ok, "Die Busadresse 2 ist bereits belegt.", "", 0});
    };
    QWidget* owner = nullptr;
    bool onTop = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                poll.stop();
                owner = box->parentWidget();
                onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                QTest::mouseClick(ok, Qt::LeftButton);
            }
    });
    poll.start(5);
    clickUpload();
    EXPECT_EQ(owner, TopWindow("Transfer"));
    EXPECT_TRUE(onTop);
}

// While a stay-on-top window is shown every box belongs to it and stays on top: each of a row of boxes
// that one handler opens (the user answering the one before by a click), and a timer's box while the user
// works in the main window.
TEST_F(WindowOwner, EveryBoxWhileAStayOnTopWindowIsShownBelongsToIt) {
    auto& f = transferWindow();
    control<Button>(f, "Upload")->OnClick = [](Component&) {
        for (int address : {2, 3, 4})
            messageBoxes().show({BoxKind::Warning, BoxButtons::Ok,
                                 "Die Busadresse " + std::to_string(address) + " ist bereits belegt.", "",
                                 0});
    };
    struct Seen {
        std::string text;
        QWidget* owner;
        bool onTop;
    };
    std::vector<Seen> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                seen.push_back({box->text().toStdString(), box->parentWidget(),
                                bool(box->windowFlags() & Qt::WindowStaysOnTopHint)});
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                return;
            }
    });
    poll.start(5);
    clickUpload();
    QTest::mouseClick(TopWindow("Main"), Qt::LeftButton);
    QTimer::singleShot(0, [] {
        messageBoxes().show({BoxKind::Information, BoxButtons::Ok, "Zeitablauf", "", 0});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 4 && !QApplication::activeModalWidget(); }));
    for (auto& s : seen) {
        EXPECT_EQ(s.owner, TopWindow("Transfer")) << s.text;
        EXPECT_TRUE(s.onTop) << s.text;
    }
}

// The program ends when its main form closes, and only then. A box answered from the program's loop while
// no window of the program is shown (the box has no owner then) does not end it, even when the loop runs
// on before a window is shown again: with Qt's quit on the last window closed, the loop would end there
// with status 0 and the second box would never be seen. The case runs from the loop itself: a box shown
// before the loop runs (the flush that starts it) never ends the program, with or without that setting.
TEST_F(WindowOwner, ABoxAnsweredWhileNoWindowIsShownDoesNotEndTheProgram) {
    auto& main = application().CreateForm<Form>("Main");
    main.SetBounds(0, 0, 300, 60);
    main.Show();
    renderer().flush();
    std::vector<std::string> seen;
    QObject scope; // the calls queued for this case go with it
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                seen.push_back(box->text().toStdString());
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                return;
            }
    });
    poll.start(5);
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, &scope, [&] {
        if (QThread::currentThread()->loopLevel() == 0) return; // the loop does not run yet
        start.stop();
        main.Hide();
        messageBoxes().show({BoxKind::Information, BoxButtons::Ok, "Tabelle neu aufgebaut", "", 0});
        // The main form is shown again from the loop, after whatever the box's end has posted.
        QMetaObject::invokeMethod(
            &scope,
            [&] {
                main.Show();
                messageBoxes().show({BoxKind::Information, BoxButtons::Ok, "Weiter", "", 0});
                main.Close(); // the user ends the program
            },
            Qt::QueuedConnection);
    });
    start.start(0);
    EXPECT_EQ(renderer().exec(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Tabelle neu aufgebaut", "Weiter"}));
}

TEST_F(WindowOwner, AWindowOpenedFromAStayOnTopWindowBelongsToItAndOpensBesideIt) {
    auto& f = transferWindow();
    auto& ident = application().CreateForm<Form>("Ident");
    ident.SetBounds(0, 0, 200, 150); // no place of its own
    auto& placed = application().CreateForm<Form>("Placed");
    placed.SetBounds(500, 400, 100, 100);
    control<Button>(f, "Upload")->OnClick = [&](Component&) {
        ident.Show();
        placed.Show();
    };
    clickUpload();
    renderer().flush();
    QWidget* owner = TopWindow("Transfer");
    for (const char* name : {"Ident", "Placed"}) {
        QWidget* w = TopWindow(name);
        ASSERT_NE(w, nullptr) << name;
        ASSERT_NE(w->windowHandle(), nullptr) << name;
        EXPECT_EQ(w->windowHandle()->transientParent(), owner->windowHandle()) << name;
    }
    EXPECT_EQ(ident.Left(), f.Left() + f.Width());
    EXPECT_EQ(ident.Top(), f.Top());
    EXPECT_EQ(placed.Left(), 500); // a window with its own place keeps it
    EXPECT_EQ(placed.Top(), 400);
}

TEST_F(WindowOwner, AWindowWithoutACloseBoxStaysWhenAskedToClose) {
    auto& main = application().CreateForm<Form>("Main");
    main.SetBounds(0, 0, 300, 60);
    main.Show();
    auto& tree = application().CreateForm<Form>("Tree");
    tree.SetBounds(0, 90, 275, 300);
    tree.BorderIcons = biMinimize | biMaximize;
    auto& other = application().CreateForm<Form>("Other");
    other.SetBounds(300, 90, 200, 200);
    tree.Show();
    other.Show();
    renderer().flush();
    // The window manager's close request reaches the window as a close event.
    TopWindow("Tree")->close();
    TopWindow("Other")->close();
    renderer().flush();
    EXPECT_TRUE(tree.Visible());
    EXPECT_TRUE(TopWindow("Tree")->isVisible());
    EXPECT_FALSE(other.Visible());
    EXPECT_FALSE(TopWindow("Tree")->windowFlags() & Qt::WindowCloseButtonHint);
}

} // namespace
