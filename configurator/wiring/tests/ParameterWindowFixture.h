// The parameter window on the real Qt widgets (offscreen), driven as a user drives it: a shipped demo
// project or a new one opened through the main window, nodes picked by their place in the tree, values
// typed by real keys, the buttons clicked with the mouse. The program's own station and connection records
// are used. `projectFiles` reads every file of the project's data folder, for comparing byte for byte.
#pragma once

#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

// A node of the tree by its place: the LAN's index, then the child's index on each level (the tree is
// built anew when records change, so a test keeps places, not nodes).
using Path = std::vector<int>;

class ParameterWindow : public QtDesktop<DPRecords> {
protected:
    ParameterWindow() { testRecords = false; } // the program's own station and connection records

    ui::TreeNode* nodeAt(const Path& path) {
        ui::TreeNode* node = root(path.at(0));
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (node->Count() <= path[i])
                TVForm1->ExpandFully(node); // a tree built anew shows no children yet
            node = node->Item(path[i]);
        }
        return node;
    }

    // A shipped demo project made in the work folder; `prepare` may change its tables first.
    bool openDemo(const char* project, const std::function<void(const stdfs::path&)>& prepare = {}) {
        const std::string maker =
            std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " + work.path().string();
        if (std::system(maker.c_str()) != 0) return false;
        data = work.path() / "Demo" / stdfs::path(project).stem();
        if (prepare) prepare(data);
        start();
        SetProjectPath((work.path() / "Demo").string(), project);
        OpenProject(false);
        for (auto& lan : TVForm1->TreeView1.Roots())
            TVForm1->ExpandFully(lan.get());
        activate();
        return true;
    }
    // The parameter window is the active one, as the window a user types into is.
    void activate() {
        DBForm->Show();
        QWidget* top = window("DBForm");
        if (!top) return;
        top->activateWindow();
        for (int round = 0; round < 50 && QApplication::activeWindow() != top; ++round)
            QCoreApplication::processEvents();
    }
    static std::unique_ptr<Table> open(const stdfs::path& dir, const std::string& name) {
        auto t = std::make_unique<Table>();
        t->setDatabaseName(dir);
        t->setTableName(name);
        t->open();
        return t;
    }
    // Every file of the project's data folder with its bytes.
    std::map<std::string, std::string> projectFiles() const {
        std::map<std::string, std::string> out;
        for (const auto& e : stdfs::directory_iterator(data))
            if (e.is_regular_file())
                out[e.path().filename().string()] = platform::fs::readFile(e.path()).value_or("<unreadable>");
        return out;
    }
    void clickButton(const char* name) {
        auto* b = formWidget<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer->flush();
    }
    void showSheet(ui::PageControl& page, const ui::TabSheet& sheet) {
        auto* tabs = formWidget<QTabWidget>(page.Name().c_str());
        ASSERT_NE(tabs, nullptr) << page.Name();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->objectName().toStdString() == sheet.Name() && tabs->currentIndex() != i)
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
        renderer->flush();
    }
    // The sheet of the node's page that holds the box, in front.
    void showSheetOf(const std::string& box) {
        const ui::Control* c = ui::control<ui::Control>(*DBForm, box);
        while (c && !dynamic_cast<const ui::TabSheet*>(c))
            c = c->Parent();
        if (!c) return;
        if (auto* page = dynamic_cast<ui::PageControl*>(c->Parent()))
            showSheet(*page, static_cast<const ui::TabSheet&>(*c));
    }
    // The line edit a user types a box's text into: the edit itself or the combo box's.
    QLineEdit* lineEditOf(const std::string& box) {
        QWidget* widget = formWidget<QWidget>(box.c_str());
        if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->lineEdit();
        return qobject_cast<QLineEdit*>(widget);
    }
    // Types a value by real keys: the box's text selected and deleted, then the keys (a long value is
    // pasted, as a user brings 300 characters).
    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (text.size() > 40) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            for (const QChar c : text)
                if (c.unicode() < 0x80) {
                    QTest::keyClick(edit, c.toLatin1());
                } else {
                    QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
                    QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
                }
        }
        renderer->flush();
    }
    // A new Ethernet project made with the tree's buttons: its LAN, a station, and below it a connection for
    // each button ("BBTrans", "BBData", "BBTCP", "BBICP", "BBUdp"), given the jobs 1, 2, ... in turn.
    void ethernetProject(std::initializer_list<std::string> connectionButtons) {
        newProject(1);
        ok();
        activate();
        select(root());
        click("TVForm1", "BBStation");
        click("DBForm", "OKBitBtn");
        ASSERT_EQ(root()->Count(), 1);
        const std::map<std::string, std::string> prefix = {
            {"BBTrans", "Trans"}, {"BBData", "Data"}, {"BBTCP", "Tcp"}, {"BBICP", "Icp"}, {"BBUdp", "Udp"}};
        int job = 1;
        for (const std::string& button : connectionButtons) {
            select(root()->Item(0));
            click("TVForm1", button.c_str());
            type((prefix.at(button) + "Auftragsnummer0").c_str(), QString::number(job++));
            click("DBForm", "OKBitBtn");
            ASSERT_FALSE(TVForm1->Editing()) << button;
        }
    }

    // The node's record shown anew, as selecting it after another node shows it.
    ui::TreeNode* reselect(const Path& path) {
        Path other = path;
        if (path.size() > 1)
            other.pop_back();
        else
            other.push_back(0);
        select(nodeAt(other));
        ui::TreeNode* node = nodeAt(path);
        select(node);
        renderer->flush();
        return node;
    }
};
