// The transfer window as a new user meets it, through the real Qt widgets under the offscreen platform:
// Online -> Transfer from the main window's menu, Init with the protocol window's OK, connect to the
// simulated CP on 127.0.0.1:7777 and "CP Status", each by a mouse click; the connected window rendered to
// build/tests/cp_transfer_window.png.
#include "CpStationQtFixture.h"

#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/OnlineFct.h"

namespace {

class TransferQt : public CpStationQt {
protected:
    void CloseWindows() override {
        if (CPModulForm && CPModulForm->Visible()) CPModulForm->Close();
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
