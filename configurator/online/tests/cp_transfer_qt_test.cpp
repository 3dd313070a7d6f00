// The transfer window as a new user meets it, through the real Qt widgets under the offscreen platform:
// Online -> Transfer from the main window's menu, Init with the protocol window's OK, connect to the
// simulated CP on 127.0.0.1:7777 and "CP Status", each by a mouse click; the connected window rendered to
// build/tests/cp_transfer_window.png.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/OnlineFct.h"
#include "platform/net/wsaerror.h"
#include "platform/ui/qt/QtRenderer.h"
#include "sim/cpstation/CpStation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

class TransferQt : public Tree {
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
            o.jobs = 2;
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
        if (CPModulForm && CPModulForm->Visible()) CPModulForm->Close();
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
    QString shown(const char* form, const char* edit) {
        QWidget* w = window(form);
        auto* e = w ? w->findChild<QLineEdit*>(edit) : nullptr;
        return e ? e->text() : QString("<none>");
    }
};

TEST_F(TransferQt, NewUserConnectsAndAsksTheCpState) {
    newProject(1);
    ok();
    MForm->MMenu_Transfer_Cp.Click(); // the menu command, as Online -> Transfer runs it
    ASSERT_NE(window("CPModulForm"), nullptr);
    // Init: the protocol window with the CP's address, confirmed with OK.
    modal->script([](ui::Form& f) {
        ASSERT_EQ(f.Name(), "CPInitForm");
        CPInitForm->Protokoll.UserSelect(1);
        CPInitForm->IpAdr.UserType("127.0.0.1");
        CPInitForm->BOK.Click();
    });
    click("CPModulForm", "BInit");
    EXPECT_EQ(shown("CPModulForm", "CpAdress"), "127.000.000.001");
    click("CPModulForm", "BConnectH1TCP");
    EXPECT_EQ(shown("CPModulForm", "CPInfo").toStdString(), LoadMessage(5122));
    click("CPModulForm", "BState");
    EXPECT_EQ(shown("CPModulForm", "CPState").toStdString(), LoadMessage(604));
    auto* connect = window("CPModulForm")->findChild<QAbstractButton*>("BConnectH1TCP");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->text().toStdString(), LoadMessage(609));
    ASSERT_TRUE(renderer->grabToPng(*CPModulForm,
                                    stdfs::path(SUITE_BINARY_DIR) / "tests" / "cp_transfer_window.png"));
    ASSERT_EQ(cp->Requests().size(), 1u);
    EXPECT_EQ(cp->Requests()[0].group, 0x40);
}

} // namespace
