// Topaxa under the real Qt widgets of the offscreen platform against the simulated CP on 127.0.0.1:7777 with
// the real Sorvi.so in the program folder: a window of a form by name, a mouse click on one of its buttons or
// grid cells, and the text an edit box or a cell shows.
#pragma once

#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/online/OnlineFct.h"

#include "platform/net/wsaerror.h"
#include "platform/ui/qt/QtRenderer.h"
#include "sim/cpstation/CpStation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

class CpStationQt : public Tree {
protected:
    // The jobs the simulated CP reports; the online windows the test leaves open are closed before the tree.
    virtual int Jobs() const { return 2; }
    // false: no CP on port 7777 (the test brings its own peer or needs none).
    virtual bool TcpCp() const { return true; }
    virtual void CloseWindows() {}
    int argc = 1;
    char arg0[8] = "topaxa";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<platform::ui::qt::Renderer> renderer;
    std::unique_ptr<platform::ui::ScopedScriptedBoxes> qtBoxes;
    std::unique_ptr<sim::CpStation> cp;

    void SetUp() override {
        Tree::SetUp();
        testRecords = false;
        ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Sorvi.so", program.path() / "Sorvi.so"));
        renderer = std::make_unique<platform::ui::qt::Renderer>(argc, argv);
        auto& app = platform::ui::application();
        qtBoxes = std::make_unique<platform::ui::ScopedScriptedBoxes>();
        auto d = std::make_unique<platform::ui::ScriptedFileDialogs>();
        dialogs = d.get();
        app.setFileDialogs(std::move(d));
        auto m = std::make_unique<platform::ui::ScriptedModal>();
        modal = m.get();
        app.setModal(std::move(m));
        if (!TcpCp()) return;
        for (int attempt = 0; attempt < 100; ++attempt) {
            sim::CpStationOptions o;
            o.jobs = Jobs();
            cp = std::make_unique<sim::CpStation>(o);
            const int e = cp->Start();
            if (e == 0) return;
            ASSERT_EQ(e, platform::net::WSAEADDRINUSE);
            cp.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "port 7777 stays taken";
    }
    void TearDown() override {
        CloseWindows();
        Tree::TearDown();
        qtBoxes.reset();
        renderer.reset();
        cp.reset();
        OnlineOpened = 0;
    }
    QWidget* window(const char* form) {
        renderer->flush();
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == form && top->isVisible()) return top;
        return nullptr;
    }
    void click(const char* form, const char* button) {
        QWidget* w = window(form);
        ASSERT_NE(w, nullptr) << form;
        auto* b = w->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer->flush();
    }
    void clickCell(const char* form, const char* grid, int col, int row) {
        QWidget* w = window(form);
        ASSERT_NE(w, nullptr) << form;
        auto* view = w->findChild<QTableView*>(grid);
        ASSERT_NE(view, nullptr) << grid;
        const QRect r = view->visualRect(view->model()->index(row, col));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        renderer->flush();
    }
    QString cell(const char* form, const char* grid, int col, int row) {
        QWidget* w = window(form);
        auto* view = w ? w->findChild<QTableView*>(grid) : nullptr;
        return view ? view->model()->index(row, col).data().toString() : QString("<none>");
    }
    QString shown(const char* form, const char* edit) {
        QWidget* w = window(form);
        auto* e = w ? w->findChild<QLineEdit*>(edit) : nullptr;
        return e ? e->text() : QString("<none>");
    }
};
