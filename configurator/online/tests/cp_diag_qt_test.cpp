// The test window and its status windows as a new user meets them, through the real Qt widgets under the
// offscreen platform: Online -> Test, Init with the protocol window's OK, connect to the simulated CP on
// 127.0.0.1:7777, the TCP button's overall status, a job marked by a click on its cell, Detail and Trace,
// each by a mouse click; the windows rendered to build/tests/cp_test_window.png, cp_overall_status.png,
// cp_single_status.png and cp_trace.png.
#include "CpStationQtFixture.h"

#include "configurator/online/CPInitForm.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/CpTestForm.h"
#include "configurator/online/OnlineFct.h"

namespace {

class DiagQt : public CpStationQt {
protected:
    int Jobs() const override { return 6; }
    void CloseWindows() override {
        if (CpTestForm && CpTestForm->Visible()) CpTestForm->Close();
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
