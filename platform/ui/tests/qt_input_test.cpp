// Real Qt input under the offscreen platform reaches the model through the same user-level calls the
// headless tests make: keys and the tree's keyboard selection, pop-up menus and their shortcuts, close
// requests through the close query, title-bar boxes, window placement, edit lengths, the form's answer
// to a typed text and Qt's own dialogs in the program's language.
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <fstream>

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

template <class W> W* widget(const char* name) {
    for (auto* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name)
            if (auto* w = qobject_cast<W*>(top)) return w;
        if (auto* w = top->findChild<W*>(name)) return w;
    }
    return nullptr;
}

QWidget* window(const char* name) {
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == name) return top;
    return nullptr;
}

// One renderer for the whole program, as in the programs; each case destroys its forms.
class QtInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        renderer_ = new qt::Renderer(argc, argv);
    }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }
    void TearDown() override {
        application().DestroyForms();
        setDialogLanguage("en");
    }
    qt::Renderer& renderer() { return *renderer_; }
    static qt::Renderer* renderer_;
};
qt::Renderer* QtInput::renderer_ = nullptr;

// A network-like tree: three roots, a pop-up menu with Copy (Ctrl+C) and Paste (Ctrl+V, off at first),
// and Delete deleting the selected node, as the tree window does.
struct TreeWindow : Form {
    TreeView& tree = add<TreeView>("Tree");
    platform::ui::PopupMenu& menu = add<platform::ui::PopupMenu>("TreeMenu");
    MenuItem& copy = menu.Insert(-1, "CopyNode", "Kopieren");
    MenuItem& paste = menu.Insert(-1, "PasteNode", "Einfügen");
    std::vector<std::string> log;
    bool refuse = false;

    TreeWindow() : Form("TreeWindow") {
        SetBounds(0, 86, 275, 420);
        tree.SetBounds(0, 0, 260, 380);
        for (const char* text : {"LAN A", "LAN B", "LAN C"})
            tree.AddChild(nullptr, text);
        tree.PopupMenu = &menu;
        copy.ShortCut = "Ctrl+C";
        paste.ShortCut = "Ctrl+V";
        paste.SetEnabled(false);
        copy.OnClick = [this](Component&) { log.push_back("copy " + tree.Selected()->Text()); };
        paste.OnClick = [this](Component&) { log.push_back("paste " + tree.Selected()->Text()); };
        tree.OnChanging = [this](Component&, TreeNode*, bool& allow) { allow = !refuse; };
        tree.OnChange = [this](Component&, TreeNode* n) { log.push_back("change " + n->Text()); };
        tree.OnClick = [this](Component&) { log.push_back("click"); };
        tree.OnKeyDown = [this](Component&, std::uint16_t& key, unsigned) {
            if (key == VK_DELETE && tree.Selected()) tree.Delete(tree.Selected());
        };
    }
    std::vector<std::string> roots() const {
        std::vector<std::string> out;
        for (auto& n : tree.Roots())
            out.push_back(n->Text());
        return out;
    }
};

TEST_F(QtInput, ArrowKeysMoveTheModelsSelectionSoDeleteTakesTheHighlightedNode) {
    auto& w = application().CreateForm<TreeWindow>();
    w.Show();
    w.tree.SetSelected(w.tree.Roots()[0].get());
    renderer().flush();
    w.log.clear();
    auto* view = widget<QTreeView>("Tree");
    ASSERT_NE(view, nullptr);

    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(w.tree.Selected()->Text(), "LAN B");
    EXPECT_EQ(w.log, (std::vector<std::string>{"change LAN B"})); // a key fires no OnClick
    QTest::keyClick(view, Qt::Key_Delete);
    renderer().flush();
    EXPECT_EQ(w.roots(), (std::vector<std::string>{"LAN A", "LAN C"}));

    // A refused change puts the highlight back on the model's node.
    w.tree.SetSelected(w.tree.Roots()[0].get());
    renderer().flush();
    w.refuse = true;
    QTest::keyClick(view, Qt::Key_Down);
    renderer().flush();
    EXPECT_EQ(w.tree.Selected()->Text(), "LAN A");
    EXPECT_EQ(view->currentIndex().data().toString(), "LAN A");

    // A click selects and clicks.
    w.refuse = false;
    w.log.clear();
    const QModelIndex item = view->model()->index(1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    EXPECT_EQ(w.log, (std::vector<std::string>{"change LAN C", "click"}));
}

TEST_F(QtInput, RightClickShowsThePopupMenuAndItsShortcutsWork) {
    auto& w = application().CreateForm<TreeWindow>();
    w.Show();
    w.tree.SetSelected(w.tree.Roots()[1].get());
    renderer().flush();
    auto* view = widget<QTreeView>("Tree");
    ASSERT_NE(view, nullptr);
    view->window()->activateWindow();

    // A right click on the tree, through the window system as the mouse gives it.
    const QPoint at =
        view->viewport()->mapTo(view->window(), view->visualRect(view->model()->index(1, 0)).center());
    QTest::mouseClick(view->window()->windowHandle(), Qt::RightButton, {}, at);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no pop-up menu after a right click";
    EXPECT_EQ(menu->objectName(), "TreeMenu");
    QStringList texts;
    for (auto* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Kopieren\tCtrl+C", "Einfügen\tCtrl+V"}));
    auto* copyAction = menu->findChild<QAction*>("CopyNode");
    ASSERT_NE(copyAction, nullptr);
    EXPECT_FALSE(menu->findChild<QAction*>("PasteNode")->isEnabled());
    w.log.clear();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copyAction).center());
    EXPECT_EQ(w.log, (std::vector<std::string>{"copy LAN B"}));

    // The context-menu key shows it too.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view, &key);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->close();

    // Ctrl+C and Ctrl+V on the tree click the menu's items; a disabled item takes no key.
    w.log.clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    w.paste.SetEnabled(true);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.log, (std::vector<std::string>{"copy LAN B", "paste LAN B"}));
}

TEST_F(QtInput, CloseRequestsGoThroughTheCloseQueryAndADisabledWindowStays) {
    auto& w = application().CreateForm<Form>("Main");
    w.SetBounds(0, 0, 300, 200);
    auto& other = application().CreateForm<Form>("Other");
    other.SetBounds(0, 250, 300, 200);
    bool allow = false;
    int queries = 0, closes = 0;
    other.OnCloseQuery = [&](Component&, bool& canClose) {
        ++queries;
        canClose = allow;
    };
    other.OnClose = [&](Component&, CloseAction&) { ++closes; };
    w.Show();
    other.Show();
    renderer().flush();
    auto* win = window("Other");
    ASSERT_NE(win, nullptr);

    win->close(); // the close box
    renderer().flush();
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(other.Visible());
    EXPECT_TRUE(win->isVisible());

    other.SetEnabled(false); // as in an edit state
    renderer().flush();
    win->close();
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(other.Visible());

    other.SetEnabled(true);
    allow = true;
    renderer().flush();
    win->close();
    renderer().flush();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(other.Visible());
    EXPECT_FALSE(win->isVisible());

    // The disabled main window does not end the program.
    w.SetEnabled(false);
    renderer().flush();
    window("Main")->close();
    EXPECT_FALSE(application().Terminated());
    EXPECT_TRUE(w.Visible());
}

TEST_F(QtInput, FramesSitWhereTheFormSaysAndCentredFormsAreCentred) {
    auto& main = application().CreateForm<Form>("Main");
    main.SetBounds(0, 0, 628, 86);
    auto& tree = application().CreateForm<Form>("Tree");
    tree.BorderIcons = biMinimize | biMaximize;
    tree.SetBounds(0, 86, 275, 420);
    auto& centred = application().CreateForm<Form>("Centred");
    centred.Position = FormPosition::ScreenCenter;
    centred.SetBounds(0, 0, 200, 100);
    main.Show();
    tree.Show();
    centred.Show();
    renderer().flush();

    // Each frame lies where the form's bounds say, so the tree's title bar is below the main window's
    // frame, not under it.
    auto* mainWindow = window("Main");
    auto* treeWindow = window("Tree");
    ASSERT_TRUE(mainWindow && treeWindow);
    EXPECT_EQ(mainWindow->frameGeometry(), QRect(0, 0, 628, 86));
    EXPECT_EQ(treeWindow->frameGeometry(), QRect(0, 86, 275, 420));
    EXPECT_FALSE(mainWindow->frameGeometry().intersects(treeWindow->frameGeometry()));

    // The tree window has minimise and maximise boxes but no close box.
    const auto flags = treeWindow->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(mainWindow->windowFlags() & Qt::WindowCloseButtonHint ||
                !(mainWindow->windowFlags() & Qt::CustomizeWindowHint));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window("Centred")->frameGeometry().center(),
              QRect(screen.topLeft(), QSize(200, 100))
                  .translated((screen.width() - 200) / 2, (screen.height() - 100) / 2)
                  .center());
    EXPECT_EQ(centred.Left(), (screen.width() - 200) / 2);
}

TEST_F(QtInput, AnEditTakesNoMoreThanItsMaximumLength) {
    auto& w = application().CreateForm<Form>("EditWindow");
    w.SetBounds(0, 0, 300, 100);
    auto& edit = w.add<Edit>("LanName");
    edit.SetBounds(10, 10, 200, 22);
    edit.MaxLength = 19;
    w.Show();
    renderer().flush();
    auto* line = widget<QLineEdit>("LanName");
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, QString(78, 'x'));
    EXPECT_EQ(edit.Text(), std::string(19, 'x'));
    edit.MaxLength = 0;
    edit.SetText("");
    renderer().flush();
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(line->maxLength(), 32767);
}

// The form answers what the user types before it goes in: a refused text leaves the edit, the editable
// combo box and the grid cell as they were, and the widgets show that again.
TEST_F(QtInput, TheFormRefusesATypedTextAndTheBoxesShowTheirOwnAgain) {
    auto& w = application().CreateForm<Form>("TypedWindow");
    w.SetBounds(0, 0, 300, 200);
    auto& edit = w.add<Edit>("Name");
    edit.SetBounds(10, 10, 200, 22);
    auto& combo = w.add<ComboBox>("Kind");
    combo.SetBounds(10, 40, 200, 22);
    auto& grid = w.add<StringGrid>("Lines");
    grid.SetBounds(10, 70, 200, 100);
    grid.Editing = true;
    std::vector<std::string> asked;
    w.OnUserText = [&](Control& c, const std::string& text, int col, int row) {
        asked.push_back(c.Name() +
                        (col >= 0 ? "[" + std::to_string(col) + "," + std::to_string(row) + "]" : "") + " " +
                        text);
        return text.find('x') == std::string::npos;
    };
    w.Show();
    renderer().flush();
    auto* line = widget<QLineEdit>("Name");
    auto* box = widget<QComboBox>("Kind");
    ASSERT_TRUE(line && box && box->lineEdit());
    QTest::keyClicks(line, "ax");
    QTest::keyClicks(box->lineEdit(), "bx");
    renderer().flush();
    EXPECT_EQ(edit.Text(), "a");
    EXPECT_EQ(line->text(), "a");
    EXPECT_EQ(combo.Text(), "b");
    EXPECT_EQ(box->currentText(), "b");
    grid.UserEditCell(1, 1, "cx");
    EXPECT_EQ(grid.Cell(1, 1), "");
    EXPECT_EQ(asked, (std::vector<std::string>{"Name a", "Name ax", "Kind b", "Kind bx", "Lines[1,1] cx"}));
}

// Leaving an editable combo box whose text is one of its items (set by the program, no item chosen): Qt
// picks that item, which changes nothing for the program.
TEST_F(QtInput, LeavingAComboBoxThatShowsAnItemsTextChangesNothing) {
    auto& w = application().CreateForm<Form>("ComboWindow");
    w.SetBounds(0, 0, 300, 100);
    auto& combo = w.add<ComboBox>("Family");
    combo.SetBounds(10, 10, 200, 22);
    auto& next = w.add<Edit>("Next");
    next.SetBounds(10, 40, 200, 22);
    combo.SetItems({"I/O", "VENTILE"});
    combo.SetText("VENTILE");
    int changes = 0;
    combo.OnChange = [&](Component&) { ++changes; };
    w.Show();
    renderer().flush();
    auto* box = widget<QComboBox>("Family");
    ASSERT_TRUE(box && box->lineEdit());
    box->lineEdit()->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
    renderer().flush();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(combo.Text(), "VENTILE");
    EXPECT_EQ(combo.ItemIndex(), 1);
    // Choosing the other item is a change.
    combo.UserSelect(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo.Text(), "I/O");
}

TEST_F(QtInput, KeyHandlersTakeKeysAsOnWindows) {
    auto& w = application().CreateForm<Form>("KeyWindow");
    w.SetBounds(0, 0, 300, 100);
    auto& edit = w.add<Edit>("Hex");
    edit.SetBounds(10, 10, 200, 22);
    std::vector<std::string> log;
    edit.OnKeyDown = [&](Component&, std::uint16_t& key, unsigned) {
        log.push_back("down " + std::to_string(key));
    };
    edit.OnKeyPress = [&](Component&, char& key) {
        if (key == 'x') key = 0; // refused character
    };
    edit.OnKeyUp = [&](Component&, std::uint16_t& key, unsigned) {
        log.push_back("up " + std::to_string(key));
    };
    w.Show();
    renderer().flush();
    auto* line = widget<QLineEdit>("Hex");
    QTest::keyClicks(line, "a1x");
    EXPECT_EQ(edit.Text(), "a1");
    EXPECT_EQ(log, (std::vector<std::string>{"down 65", "up 65", "down 49", "up 49", "down 88", "up 88"}));
}

// Plays the user on the next dialog Qt shows: `step` runs once the dialog is up. The timer that waits for
// it ends itself then; a case whose dialog may never come deletes it before its own variables go.
QPointer<QTimer> onNextDialog(std::function<void(QWidget*)> step) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            step(modal);
        }
    });
    timer->start(10);
    return timer;
}

TEST_F(QtInput, QtsOwnDialogsSpeakTheProgramsLanguage) {
    setDialogLanguage("de");
    QStringList texts;
    onNextDialog([&](QWidget* box) {
        for (auto* b : box->findChildren<QPushButton*>())
            texts << b->text();
        static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    BoxRequest question;
    question.kind = BoxKind::Question;
    question.buttons = BoxButtons::YesNo;
    question.text = "Knoten löschen?";
    EXPECT_EQ(messageBoxes().show(question), IdNo);
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"&Ja", "&Nein"}));

    setDialogLanguage("en");
    texts.clear();
    onNextDialog([&](QWidget* box) {
        for (auto* b : box->findChildren<QPushButton*>())
            texts << b->text();
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(messageBoxes().show(question), IdYes);
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"&No", "&Yes"}));
}

// The save dialog shows the program's filter as given; an existing file's name brings one question, the
// service's (Qt's own is off), under the dialog's title.
TEST_F(QtInput, FileDialogShowsTheFilterAsGivenAndAsksOnceBeforeReplacing) {
    platform::fs::TempDir dir;
    const auto existing = dir.path() / "alt.kpj";
    std::ofstream(existing) << "[LAN]\n";
    setDialogLanguage("de");
    QStringList filters, questions, titles;
    QString acceptText, shownName;
    QPointer<QTimer> question;
    onNextDialog([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo"))
            for (int i = 0; i < combo->count(); ++i)
                filters << combo->itemText(i);
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            if (auto* b = box->button(QDialogButtonBox::Save)) acceptText = b->text();
        // Every question that follows is noted and answered Yes.
        question = new QTimer;
        QObject::connect(question, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool()) return;
            box->setProperty("answered", true);
            questions << box->text();
            titles << box->windowTitle();
            box->button(QMessageBox::Yes)->click();
        });
        question->start(10);
        // The name comes with the request, as the programs give it: Qt fills the name edit only while
        // that has no focus, so a name chosen once the dialog is shown could leave the edit empty and
        // Return would only enter the folder. An empty edit ends the dialog instead of waiting forever.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        shownName = name->text();
        if (shownName.isEmpty()) {
            dialog->reject();
            return;
        }
        QTest::keyClick(name, Qt::Key_Return);
    });
    FileDialogRequest r;
    r.save = true;
    r.title = "Projekt";
    r.filter = " Projekt Datei  (*.kpj )|*.kpj";
    r.defaultExt = "kpj";
    r.initialDir = dir.path().string();
    r.fileName = existing.string();
    auto chosen = application().fileDialogs().run(r);
    EXPECT_EQ(shownName, "alt.kpj");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(std::filesystem::path(*chosen), existing);
    EXPECT_EQ(questions, QStringList{"Die Datei alt.kpj existiert bereits. Soll sie ersetzt werden?"});
    EXPECT_EQ(titles, QStringList{"Projekt"});
    EXPECT_EQ(filters, (QStringList{"Projekt Datei (*.kpj )"}));
    EXPECT_EQ(acceptText, "S&peichern");
    delete question;
}

} // namespace
