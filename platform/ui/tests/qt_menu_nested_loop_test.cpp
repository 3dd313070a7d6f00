// A menu command whose handler changes its own menu and then opens a box: the user picks the command from
// the real menu with the mouse, answers the box with the mouse, and the menu goes on working. The menu's
// widgets change in place; nothing that the command's mouse release still uses is deleted under it. The
// test also runs under valgrind memcheck, which sees writes into freed memory inside Qt.
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform::ui;
using platform::ui::qt::testing::SuiteRenderer;

namespace {

// The main window of a program: "Datei" with a command, a close command and a list of recent projects
// at its end, as the configurator keeps them; a pop-up menu on the form as the tree has one.
struct MainWindow : Form {
    MenuItem* file;
    MenuItem* neu;
    MenuItem* schliessen;
    platform::ui::PopupMenu* popup;
    MenuItem* kopieren;
    MainWindow() : Form("Main") {
        SetBounds(20, 20, 360, 160);
        Menu = &add<MainMenu>("MainMenu");
        file = &Menu->add<MenuItem>("Datei");
        file->SetCaption("&Datei");
        neu = &file->add<MenuItem>("Neu");
        neu->SetCaption("&Neu");
        schliessen = &file->add<MenuItem>("Schliessen");
        schliessen->SetCaption("&Schließen");
        file->add<MenuItem>("Trenner").SetCaption("-");
        file->add<MenuItem>("Recent0").SetCaption("1 /projekte/alt.kpj");
        popup = &add<platform::ui::PopupMenu>("NetzwerkMenu");
        kopieren = &popup->add<MenuItem>("Kopieren");
        kopieren->SetCaption("Kopieren");
        PopupMenu = popup;
    }
};

class MenuNestedLoop : public SuiteRenderer {
protected:
    void TearDown() override { application().DestroyForms(); }

    // Presses the OK button of the message box with the mouse once it is up and its loop has gone round
    // a few times (as a user takes a moment to read it: whatever the box's loop does runs first);
    // `whileUp` looks at the windows while the box shows.
    void answerBoxWhenUp(std::function<void(QMessageBox&)> whileUp) {
        auto* poll = new QTimer;
        auto rounds = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, whileUp, rounds] {
            for (auto* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || !box->isVisible() || ++*rounds < 4) continue;
                poll->stop();
                poll->deleteLater();
                whileUp(*box);
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                return;
            }
        });
        poll->start(5);
    }

    // Runs `steps` inside an event loop, as the program runs its commands inside the application's loop
    // (a box's loop is then a nested one).
    static void inLoop(const std::function<void()>& steps) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            steps();
            loop.quit();
        });
        loop.exec();
    }

    // Opens "Datei" in the window's menu bar and clicks the entry `name` with the mouse.
    static void pickFromMenu(const char* name) {
        QWidget* top = platform::ui::qt::testing::TopWindow("Main");
        ASSERT_NE(top, nullptr);
        auto* bar = top->findChild<QMenuBar*>();
        auto* menu = top->findChild<QMenu*>("Datei");
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
        QAction* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
};

TEST_F(MenuNestedLoop, ACommandThatChangesItsMenuAndShowsABoxLeavesTheMenuWhole) {
    auto& w = application().CreateForm<MainWindow>();
    w.Show();
    renderer().flush();
    QWidget* top = platform::ui::qt::testing::TopWindow("Main");
    ASSERT_NE(top, nullptr);
    const QPointer<QMenu> fileMenu = top->findChild<QMenu*>("Datei");
    ASSERT_FALSE(fileMenu.isNull());

    // The command closes the project (its menu changes: the close command is disabled, the command's own
    // text changes, the recent list loses an entry and gains one) and then reports with a box.
    int clicks = 0;
    w.neu->OnClick = [&](Component&) {
        ++clicks;
        w.schliessen->SetEnabled(false);
        w.neu->SetCaption("&Neu ...");
        w.file->Delete(3); // the recent project below the separator
        w.file->Insert(-1, "Recent" + std::to_string(clicks),
                       "1 /projekte/neu" + std::to_string(clicks) + ".kpj");
        messageBoxes().show({BoxKind::Information, BoxButtons::Ok, "Tabelle neu aufgebaut", "Hinweis", 0});
    };
    bool closeDisabledWhileBoxUp = false;
    QString boxText;
    answerBoxWhenUp([&](QMessageBox& box) {
        boxText = box.text();
        auto* close = top->findChild<QAction*>("Schliessen");
        closeDisabledWhileBoxUp = close && !close->isEnabled();
    });
    inLoop([] { pickFromMenu("Neu"); });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(boxText, "Tabelle neu aufgebaut");
    // The box showed the menu as the command had left it.
    EXPECT_TRUE(closeDisabledWhileBoxUp);

    // Back in the loop: the same menu widget, changed in place, the removed entry gone from it.
    renderer().flush();
    for (int i = 0; i < 3; ++i)
        renderer().pumpTimers();
    ASSERT_FALSE(fileMenu.isNull());
    EXPECT_EQ(top->findChild<QMenu*>("Datei"), fileMenu.data());
    QStringList texts;
    for (auto* a : fileMenu->actions())
        if (a->isVisible() && !a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts.join('|').toStdString(), "&Neu ...|&Schließen|1 /projekte/neu1.kpj");

    // The menu goes on working: the same command once more, by the mouse.
    answerBoxWhenUp([](QMessageBox&) {});
    inLoop([] { pickFromMenu("Neu"); });
    EXPECT_EQ(clicks, 2);
    renderer().flush();
    texts.clear();
    for (auto* a : fileMenu->actions())
        if (a->isVisible() && !a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts.join('|').toStdString(), "&Neu ...|&Schließen|1 /projekte/neu2.kpj");
}

TEST_F(MenuNestedLoop, APopupCommandThatShowsABoxLeavesThePopupToTheLoop) {
    auto& w = application().CreateForm<MainWindow>();
    w.Show();
    renderer().flush();
    QWidget* top = platform::ui::qt::testing::TopWindow("Main");
    ASSERT_NE(top, nullptr);
    int clicks = 0;
    w.kopieren->OnClick = [&](Component&) {
        ++clicks;
        w.kopieren->SetEnabled(false);
        messageBoxes().show({BoxKind::Warning, BoxButtons::Ok, "Nichts gewählt", "Hinweis", 0});
    };
    answerBoxWhenUp([](QMessageBox&) {});
    // The context-menu key on the window opens the pop-up menu; the user clicks its entry.
    QWidget* client = top->findChild<QWidget*>("MainClient");
    ASSERT_NE(client, nullptr);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(30, 30), client->mapToGlobal(QPoint(30, 30)));
    QApplication::sendEvent(client, &event);
    QPointer<QMenu> menu;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* t : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(t);
                    m && m->isVisible() && m->objectName() == "NetzwerkMenu")
                    menu = m;
            return menu != nullptr;
        },
        5000));
    QAction* action = menu->findChild<QAction*>("Kopieren");
    ASSERT_NE(action, nullptr);
    inLoop([&] { QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center()); });
    EXPECT_EQ(clicks, 1);
    renderer().flush();
    for (int i = 0; i < 3; ++i)
        renderer().pumpTimers();
    EXPECT_FALSE(menu && menu->isVisible());
}

} // namespace
