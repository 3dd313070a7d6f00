// The Qt renderer shows the model as real widgets under the offscreen platform: model changes reach the
// widgets, the user's clicks reach the model's events, a scroll box scrolls to what lies beyond its
// edges, and a form renders into a PNG.
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace platform::ui;

namespace {

struct Window : Form {
    Window() : Form("Window") {
        SetBounds(10, 10, 300, 120);
        Menu = &add<MainMenu>("MainMenu");
        auto& file = Menu->add<MenuItem>("Datei");
        file.SetCaption("&Datei");
        file.add<MenuItem>("Neu").SetCaption("&Neu");
        auto& ok = add<Button>("OK");
        ok.SetCaption("OK");
        ok.SetBounds(10, 10, 80, 25);
        add<CheckBox>("Aktiv").SetBounds(10, 40, 120, 20);
        add<Edit>("Name").SetBounds(10, 70, 120, 22);
    }
};

template <class W> W* widget(const char* name) {
    for (auto* top : QApplication::topLevelWidgets())
        if (auto* w = top->findChild<W*>(name)) return w;
    return nullptr;
}

// A renderer of its own for each case; the case's forms go before it does.
class QtRenderer : public ::testing::Test {
protected:
    void TearDown() override { application().DestroyForms(); }
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    qt::Renderer renderer{argc, argv};
};

TEST_F(QtRenderer, ModelAndWidgetsStayInStepBothWays) {
    auto& w = application().CreateForm<Window>();
    w.Show();
    renderer.flush();

    int clicks = 0;
    control<Button>(w, "OK")->OnClick = [&](Component&) { ++clicks; };
    auto* button = widget<QPushButton>("OK");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(clicks, 1);

    widget<QCheckBox>("Aktiv")->click();
    EXPECT_TRUE(control<CheckBox>(w, "Aktiv")->Checked());

    control<Edit>(w, "Name")->SetText("Anlage");
    control<Button>(w, "OK")->SetEnabled(false);
    w.Menu->findChild<MenuItem>("Neu")->SetCaption("&New");
    renderer.flush();
    EXPECT_EQ(widget<QLineEdit>("Name")->text(), "Anlage");
    EXPECT_FALSE(button->isEnabled());
    auto* neu = widget<QAction>("Neu");
    ASSERT_NE(neu, nullptr);
    EXPECT_EQ(neu->text(), "&New");

    int menuClicks = 0;
    w.Menu->findChild<MenuItem>("Neu")->OnClick = [&](Component&) { ++menuClicks; };
    neu->trigger();
    EXPECT_EQ(menuClicks, 1);

    platform::fs::TempDir dir;
    auto png = dir.path() / "window.png";
    ASSERT_TRUE(renderer.grabToPng(w, png));
    QImage image(QString::fromStdString(png.string()));
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);
}

// A text that the program puts into an edit too narrow for it reads from its start (the edit shows the
// part around its cursor).
TEST_F(QtRenderer, AnEditShowsTheStartOfALongTextTheProgramPutsIntoIt) {
    auto& w = application().CreateForm<Window>();
    w.Show();
    auto& name = *control<Edit>(w, "Name");
    name.SetText("Diag:wire break channel 0 (AI 1), upper limit");
    renderer.flush();
    auto* edit = widget<QLineEdit>("Name");
    ASSERT_NE(edit, nullptr);
    ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
    EXPECT_EQ(edit->cursorPosition(), 0);
}

} // namespace

namespace {

TEST_F(QtRenderer, ModalRunEndsWithTheUsersButtonAndHelpShowsTheContext) {
    auto& dialog = application().CreateForm<Form>("Dialog");
    dialog.SetBounds(0, 0, 200, 80);
    auto& ok = dialog.add<Button>("DialogOK");
    ok.SetCaption("OK");
    ok.ModalResult = mrOk;
    ok.SetBounds(10, 10, 80, 25);
    // The user presses OK once the dialog is up.
    QTimer::singleShot(50, [] {
        if (auto* b = widget<QPushButton>("DialogOK")) b->click();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.Visible());

    application().HelpFile = "/nirgends/Help/topaxa_d.HLP";
    application().HelpContext(17);
    QWidget* helpWindow = nullptr;
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == "HelpWindow" && top->isVisible()) helpWindow = top;
    ASSERT_NE(helpWindow, nullptr);
    auto* text = helpWindow->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("#17"));
    EXPECT_TRUE(text->text().contains("topaxa_d.HLP"));
    helpWindow->close();

    // A tool window docks into a panel of another form and floats again.
    auto& main = application().CreateForm<Form>("Main");
    main.SetBounds(0, 0, 400, 300);
    auto& site = main.add<Panel>("DockSite");
    site.SetBounds(0, 100, 400, 200);
    auto& tool = application().CreateForm<Form>("Tool");
    tool.SetBounds(50, 50, 150, 100);
    main.Show();
    tool.Show();
    tool.ManualDock(&site);
    renderer.flush();
    auto* toolWindow = [] {
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == "Tool" && w->isWindow() == false) return w;
        return static_cast<QWidget*>(nullptr);
    }();
    ASSERT_NE(toolWindow, nullptr);
    EXPECT_EQ(toolWindow->parentWidget()->objectName(), "DockSite");
    tool.ManualFloat();
    renderer.flush();
    EXPECT_TRUE(toolWindow->isWindow());
    application().DestroyForms();
}

} // namespace

namespace {

// The hourglass is Qt's override cursor while the guard lives, and none is left after it, also when the
// work fails; nested guards and a cursor set twice push only one override cursor. A message box over the
// work shows the arrow.
TEST_F(QtRenderer, HourGlassIsTheOverrideCursorWhileTheWorkRuns) {
    auto& w = application().CreateForm<Window>();
    w.Show();
    renderer.flush();
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

    std::optional<Qt::CursorShape> inside, overBox, afterBox;
    control<Button>(w, "OK")->OnClick = [&](Component&) {
        HourGlassCursor busy;
        {
            HourGlassCursor nested;
            screen().SetCursor(crHourGlass);
        }
        if (auto* c = QGuiApplication::overrideCursor()) inside = c->shape();
        // A box that asks the user shows the arrow; the hourglass comes back when it is answered.
        QTimer::singleShot(0, [&] {
            if (auto* c = QGuiApplication::overrideCursor()) overBox = c->shape();
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
        });
        BoxRequest question;
        question.text = "5603";
        messageBoxes().show(question);
        if (auto* c = QGuiApplication::overrideCursor()) afterBox = c->shape();
        throw std::runtime_error("the work failed");
    };
    bool handled = false;
    application().OnException = [&](std::exception_ptr) { handled = true; };
    widget<QPushButton>("OK")->click();
    EXPECT_TRUE(handled);
    EXPECT_EQ(inside, Qt::WaitCursor);
    EXPECT_EQ(overBox, Qt::ArrowCursor);
    EXPECT_EQ(afterBox, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A cursor set from code shows at once, and goes at once.
    screen().SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    screen().SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    application().OnException = nullptr;
    application().DestroyForms();
}

} // namespace

namespace {

// Captions as the Windows controls draw them: "&X" marks the accelerator, shown as X underlined and never
// as "&" ("&&" shows one "&"), on labels and on panels; a panel shows its caption in its middle. What the
// renderer paints is read back and compared with Qt's own drawing of the same text as a mnemonic (a label
// with a buddy, in the same place).
TEST_F(QtRenderer, LabelsAndPanelsDrawTheirCaptionsWithTheAccelerator) {
    auto& f = application().CreateForm<Form>("Captions");
    f.SetBounds(10, 10, 440, 200);
    struct Row {
        const char* name;
        bool panel;
        const char* caption;
    } rows[] = {{"LLokal", false, "&Lokale Adr.:"},
                {"LFisch", false, "Fisch && Chips"},
                {"LDatenbasis", true, "Datenbasis"},
                {"PRemote", true, "&Remote Einstellung"}};
    int top = 8;
    for (const auto& r : rows) {
        Control& c = r.panel ? static_cast<Control&>(f.add<Panel>(r.name)) : f.add<Label>(r.name);
        c.SetCaption(r.caption);
        c.SetBounds(8, top, 404, r.panel ? 30 : 20);
        top += 40;
    }
    control<Panel>(f, "LDatenbasis")->SetColor(0xB6B505);
    f.add<Edit>("Lokal").SetBounds(8, 170, 100, 22);
    f.Show();
    renderer.flush();
    auto* buddy = widget<QLineEdit>("Lokal");
    ASSERT_NE(buddy, nullptr);

    for (const auto& r : rows) {
        auto* shown = widget<QLabel>(r.name);
        ASSERT_NE(shown, nullptr) << r.name;
        EXPECT_EQ(shown->text().toStdString(), r.caption);
        QLabel reference(shown->parentWidget());
        reference.setGeometry(shown->geometry());
        reference.setFrameStyle(shown->frameStyle());
        reference.setAlignment(shown->alignment());
        reference.setPalette(shown->palette());
        reference.setAutoFillBackground(shown->autoFillBackground());
        reference.setTextFormat(Qt::PlainText);
        reference.show();
        const QImage blank = reference.grab().toImage();
        reference.setText(shown->text());
        const QImage literal = reference.grab().toImage(); // "&" as a character
        reference.setBuddy(buddy);
        const QImage mnemonic = reference.grab().toImage();
        const QImage drawn = shown->grab().toImage();
        EXPECT_EQ(drawn, mnemonic) << r.name;
        EXPECT_NE(drawn, blank) << r.name << ": the caption is drawn";
        if (std::string_view(r.caption).find('&') != std::string_view::npos) {
            EXPECT_NE(drawn, literal) << r.name << ": no raw &";
        }
    }
    // A caption set from code reaches the panel.
    control<Panel>(f, "LDatenbasis")->SetCaption("Daten&basis");
    renderer.flush();
    EXPECT_EQ(widget<QLabel>("LDatenbasis")->text(), "Daten&basis");
    application().DestroyForms();
}

// A scroll box whose controls reach past its edges lets the user reach them: its scroll bar covers the
// rest, Tab goes through them in the order they were made and scrolls the one it reaches into view, and
// controls hidden again give the room back. The controls are added while the form is shown, as a form adds
// editors for what the user chose.
TEST_F(QtRenderer, AScrollBoxLetsTheUserReachControlsBeyondItsEdges) {
    auto& f = application().CreateForm<Form>("Parameters");
    f.SetBounds(10, 10, 260, 180);
    auto& box = f.add<ScrollBox>("ParaBox");
    box.SetBounds(0, 0, 240, 120);
    f.Show();
    renderer.flush();

    std::vector<Edit*> edits;
    for (int k = 0; k < 12; ++k) {
        auto& e = box.add<Edit>("Value" + std::to_string(k));
        e.SetBounds(8, 22 * k, 180, 22);
        e.SetText(std::to_string(k));
        edits.push_back(&e);
    }
    renderer.flush();
    auto* area = widget<QScrollArea>("ParaBox");
    ASSERT_NE(area, nullptr);
    auto* first = widget<QLineEdit>("Value0");
    auto* last = widget<QLineEdit>("Value11");
    ASSERT_TRUE(first && last);
    ASSERT_TRUE(area->isAncestorOf(last));
    QScrollBar* bar = area->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 12 * 22 - area->viewport()->height());
    const auto inView = [&](QWidget* w) {
        const QRect at(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(at);
    };
    EXPECT_FALSE(inView(last));

    first->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first->window()));
    first->setFocus();
    for (int k = 1; k < 12; ++k) { // in the order the controls were made
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), widget<QLineEdit>(("Value" + std::to_string(k)).c_str()));
    }
    EXPECT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(inView(last)) << "scrolled to " << bar->value() << " of " << bar->maximum();

    // Hidden again (the editors of another choice are fewer): nothing left to scroll.
    for (int k = 3; k < 12; ++k)
        edits[k]->SetVisible(false);
    renderer.flush();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_TRUE(inView(first));
}

} // namespace
