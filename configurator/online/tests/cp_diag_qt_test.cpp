// The test window and its status windows as a new user meets them, through the real Qt widgets under the
// offscreen platform: Online -> Test, Init with the protocol window's OK, connect to the simulated CP on
// 127.0.0.1:7777, the TCP button's overall status, a job marked by a click on its cell, Detail and Trace,
// each by a mouse click; the windows rendered to build/tests/cp_test_window.png, cp_overall_status.png,
// cp_single_status.png and cp_trace.png.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/CpTestForm.h"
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
#include <thread>

namespace {

class DiagQt : public Tree {
protected:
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
        for (int attempt = 0; attempt < 100; ++attempt) {
            sim::CpStationOptions o;
            o.jobs = 6;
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
        if (CpTestForm && CpTestForm->Visible()) CpTestForm->Close();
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
    void tick() {
        clock.advance(static_cast<std::uint32_t>(OnlinePollInterval));
        ui::application().ProcessTimers();
        renderer->flush();
    }
    stdfs::path png(const char* name) { return stdfs::path(SUITE_BINARY_DIR) / "tests" / name; }
};

TEST_F(DiagQt, NewUserConnectsListsTheTcpJobsAndOpensDetailAndTrace) {
    newProject(1);
    ok();
    MForm->MMenu_Test_Cp.Click(); // the menu command, as Online -> Test runs it
    ASSERT_NE(window("CpTestForm"), nullptr);
    modal->script([](ui::Form& f) {
        ASSERT_EQ(f.Name(), "CPInitForm");
        CPInitForm->Protokoll.UserSelect(1);
        CPInitForm->IpAdr.UserType("127.0.0.1");
        CPInitForm->BOK.Click();
    });
    click("CpTestForm", "BInit");
    EXPECT_EQ(shown("CpTestForm", "CpAdress"), "127.000.000.001");
    click("CpTestForm", "BConnectH1TCP");
    EXPECT_EQ(shown("CpTestForm", "CPInfo").toStdString(), LoadMessage(5122));
    click("CpTestForm", "BState");
    EXPECT_EQ(shown("CpTestForm", "CPState").toStdString(), LoadMessage(604));
    ASSERT_TRUE(renderer->grabToPng(*CpTestForm, png("cp_test_window.png")));

    modal->script([&](ui::Form& f) {
        ASSERT_EQ(f.Name(), "CpGStatusForm");
        ASSERT_NE(window("CpGStatusForm"), nullptr);
        EXPECT_EQ(cell("CpGStatusForm", "GStatusGrid", 3, 6), "5");
        EXPECT_EQ(cell("CpGStatusForm", "GStatusGrid", 4, 1), "1300");
        // A click on the first column marks the job of row 2.
        clickCell("CpGStatusForm", "GStatusGrid", 0, 2);
        EXPECT_EQ(cell("CpGStatusForm", "GStatusGrid", 0, 2), ">");
        EXPECT_EQ(CpGStatusForm->Jobs.entries[1].selected, 1);
        ASSERT_TRUE(renderer->grabToPng(*CpGStatusForm, png("cp_overall_status.png")));

        clickCell("CpGStatusForm", "GStatusGrid", 3, 3);
        modal->script([&](ui::Form& single) {
            ASSERT_EQ(single.Name(), "CpEStatusForm");
            tick();
            EXPECT_EQ(cell("CpEStatusForm", "EStatusGrid", 2, 3), "1300");
            EXPECT_EQ(cell("CpEStatusForm", "EStatusGrid", 3, 3).toStdString(), ConnStateText(0x1300));
            EXPECT_EQ(shown("CpEStatusForm", "FremderPort"), "102");
            ASSERT_TRUE(renderer->grabToPng(*CpEStatusForm, png("cp_single_status.png")));
            click("CpEStatusForm", "BAbbruch");
        });
        click("CpGStatusForm", "BDetail");
        EXPECT_EQ(window("CpEStatusForm"), nullptr);

        modal->script([&](ui::Form& trace) {
            ASSERT_EQ(trace.Name(), "CpTStatusForm");
            for (int i = 0; i < 5; ++i)
                tick();
            EXPECT_EQ(cell("CpTStatusForm", "TStatusGrid", 0, 5), "5");
            ASSERT_TRUE(renderer->grabToPng(*CpTStatusForm, png("cp_trace.png")));
            click("CpTStatusForm", "BAbbruch");
        });
        click("CpGStatusForm", "BTrace");
        click("CpGStatusForm", "BAbbruch");
    });
    click("CpTestForm", "BTcpStatus");
    EXPECT_EQ(modal->shown, (std::vector<std::string>{"OpenForForm", "CPInitForm", "CpGStatusForm",
                                                      "CpEStatusForm", "CpTStatusForm"}));
    EXPECT_EQ(shown("CpTestForm", "CPData"), "");
}

} // namespace
