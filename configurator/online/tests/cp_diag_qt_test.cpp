// The test window and its status windows as a new user meets them, through the real Qt widgets under the
// offscreen platform: Online -> Test, Init with the protocol window's OK, connect to the simulated CP on
// 127.0.0.1:7777, the TCP button's overall status, a job marked by a click on its cell, Detail and Trace,
// each by a mouse click; the windows rendered to build/tests/cp_test_window.png, cp_overall_status.png,
// cp_single_status.png and cp_trace.png. Over the serial line (a pseudo-terminal pair to the simulated CP)
// every status button pressed twice under both serial protocols, and a line that stays silent.
#include "CpStationQtFixture.h"

#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/CpEStatusForm.h"
#include "configurator/online/CpGStatusForm.h"
#include "configurator/online/CpTStatusForm.h"
#include "configurator/online/CpTestForm.h"
#include "configurator/online/OnlineFct.h"
#include "platform/serial/tests/PtyPair.h"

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

// The link's clock: the real ticks, or ticks that jump 10 s at every look (a silent CP's deadline passes at
// once); the wait before the disconnect byte takes no time.
struct LinkClock : platform::clock::Clock {
    bool jumping = false;
    mutable std::uint32_t jumped = 0;
    std::uint32_t tickCount() const override {
        return jumping ? jumped += 10000 : platform::clock::systemClock().tickCount();
    }
    platform::clock::WallTime now() const override { return platform::clock::systemClock().now(); }
    void sleep(std::uint32_t) override {}
};

// The test window over the serial line (protocol 2, or 3 with the connect block) to the simulated CP on a
// pseudo-terminal pair, every button pressed by a mouse click; a window that opens is closed by its own
// close button.
class SerialStatusQt : public CpStationQt {
protected:
    bool TcpCp() const override { return false; }
    PtyPair pair;
    std::unique_ptr<sim::CpStation> station;
    LinkClock linkClock;

    void CloseWindows() override {
        if (CpTestForm && CpTestForm->Visible()) CpTestForm->Close();
        if (station) station->Stop();
        if (CPModulForm) CPModulForm->SerialLink.SetClock(ui::application().clock());
    }
    // The CP with three TCP jobs (and no other kind) on the far end of the pair; Online -> Test, Init with
    // the protocol and the remote station's MAC address, and the serial connect.
    void connectSerial(int protocol, const std::string& fault = {}) {
        ASSERT_TRUE(pair.ready()) << pair.why();
        sim::CpStationOptions o;
        o.serial = pair.b();
        o.jobs = 3;
        o.fault = fault;
        linkClock.jumping = fault == "silent";
        station = std::make_unique<sim::CpStation>(o);
        ASSERT_EQ(station->Start(), 0);
        newProject(1);
        ok();
        ASSERT_TRUE(ProgramIni->WriteString("SerialPort", "COM2", pair.a()));
        CPModulForm->SerialLink.SetClock(linkClock);
        MForm->MMenu_Test_Cp.Click();
        modal->script([protocol](ui::Form& f) {
            ASSERT_EQ(f.Name(), "CPInitForm");
            CPInitForm->Protokoll.UserSelect(protocol);
            CPInitForm->MacAdr.UserType("080006010203");
            CPInitForm->BOK.Click();
        });
        click("CpTestForm", "BInit");
        ASSERT_EQ(OnlineProtocol, protocol);
        click("CpTestForm", "BConnectSerial");
        ASSERT_EQ(shown("CpTestForm", "CPInfo"), "Verbindung hergestellt");
        modal->shown.clear();
    }
    // Closes the next modal window with its close button.
    void closeNextWindow() {
        modal->script([this](ui::Form& f) {
            click(f.Name().c_str(), f.Name() == "CpIdentForm" ? "BSchliessen" : "BAbbruch");
        });
    }
    // The station's link events once it has seen `count` connect blocks and as many disconnect bytes.
    std::vector<std::string> framedEvents(std::size_t count) {
        auto tally = [](const std::vector<std::string>& events, const char* what) {
            return static_cast<std::size_t>(std::count(events.begin(), events.end(), what));
        };
        for (int i = 0; i < 500; ++i) {
            const auto events = station->LinkEvents();
            if (tally(events, "connect") >= count && tally(events, "disconnect") >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return station->LinkEvents();
    }
};

class SerialStatusButtons : public SerialStatusQt, public ::testing::WithParamInterface<int> {};

// Each status button, pressed twice, shows what the CP answered: the TCP jobs, the identification and the
// status words open their windows and leave the result field empty; a kind the CP has no jobs of shows the
// refusal of an empty status load (5106) in red and keeps the connection. Under protocol 3 every connect
// block is closed by the disconnect byte, also when no window opens.
TEST_P(SerialStatusButtons, ShowWhatTheCpAnsweredOnEveryPress) {
    connectSerial(GetParam());
    const struct {
        const char* button;
        const char* window; // nullptr: none opens
        unsigned result;
    } cases[] = {
        {"BTcpStatus", "CpGStatusForm", 0},   {"BIdentStatus", "CpIdentForm", 0},
        {"BAnzwStatus", "CpDumpAnzwForm", 0}, {"BH1Status", nullptr, 5106},
        {"BDgStatus", nullptr, 5106},         {"BUdpStatus", nullptr, 5106},
        {"BIPCStatus", nullptr, 5106},
    };
    std::size_t frames = 0;
    for (const auto& c : cases)
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE(std::string(c.button) + " press " + std::to_string(press));
            modal->shown.clear();
            if (c.window) closeNextWindow();
            click("CpTestForm", c.button);
            EXPECT_EQ(modal->shown,
                      c.window ? std::vector<std::string>{c.window} : std::vector<std::string>{});
            EXPECT_EQ(shown("CpTestForm", "CPData").toStdString(), c.result ? H1ErrorText(c.result) : "");
            EXPECT_EQ(CpTestForm->CPData.Color(), c.result ? 0x0000FF : 0xFFFFFF);
            EXPECT_EQ(CpTestForm->ConnectMode, 0);
            EXPECT_EQ(shown("CpTestForm", "CPInfo"), "Verbindung hergestellt");
            ++frames;
        }
    if (GetParam() == 3) {
        const auto events = framedEvents(frames);
        std::string open;
        for (const auto& e : events) {
            if (e == "connect") {
                EXPECT_EQ(open, "") << "a connect block while the last one is still open";
                open = e;
            } else if (e == "disconnect") {
                EXPECT_EQ(open, "connect") << "a disconnect byte without a connect block";
                open.clear();
            }
        }
        EXPECT_EQ(std::count(events.begin(), events.end(), "connect"), static_cast<long>(frames));
        EXPECT_EQ(open, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, SerialStatusButtons, ::testing::Values(2, 3));

// A fault of the serial line shows the link's own text, not an interface code: a CP that never answers
// (a cable pulled) ends the identification with the link's time-out, in red, and drops the connection.
TEST_F(SerialStatusQt, ASilentLineShowsTheSerialLinksTimeOut) {
    connectSerial(2, "silent");
    click("CpTestForm", "BIdentStatus");
    EXPECT_TRUE(modal->shown.empty());
    EXPECT_EQ(shown("CpTestForm", "CPData").toStdString(), LoadMessage(5824));
    EXPECT_EQ(CpTestForm->CPData.Color(), 0x0000FF);
    EXPECT_EQ(CpTestForm->ConnectMode, 1);
}

// The texts the test, protocol and transfer windows show at run time follow a language switch: the CP's
// state, a result, the connect text of the transfer window and the protocol window's library failure are
// shown again from their numbers in the other language; a literal text stays as it is.
TEST_F(SerialStatusQt, RunTimeTextsFollowALanguageSwitch) {
    connectSerial(2);
    // H1 chosen in the protocol window reads the H1 library's local addresses, which is not there; Cancel
    // keeps the serial protocol.
    click("CpTestForm", "BConnectSerial");
    modal->script([this](ui::Form&) {
        CPInitForm->Protokoll.UserSelect(0);
        click("CPInitForm", "BAbbruch");
    });
    click("CpTestForm", "BInit");
    ASSERT_EQ(OnlineProtocol, 2);
    ASSERT_EQ(CPInitForm->MacAdrLokal.Text(), "Die benötigte Bibliothek kann nicht geladen werden.");
    click("CpTestForm", "BConnectSerial");
    click("CpTestForm", "BState");
    click("CpTestForm", "BH1Status");
    ASSERT_EQ(shown("CpTestForm", "CPState").toStdString(), "Keine gültige Datenbasis");
    ASSERT_EQ(shown("CpTestForm", "CPData").toStdString(), "Fehler der H1-Schnittstelle (Code 6).");

    MForm->MMenu_Englisch.Click();
    renderer->flush();
    EXPECT_EQ(shown("CpTestForm", "CPState").toStdString(), "No valid database");
    EXPECT_EQ(shown("CpTestForm", "CPData").toStdString(), "Error of the H1 interface (code 6).");
    EXPECT_EQ(shown("CpTestForm", "CPInfo"), "Verbindung hergestellt"); // the window's literal text
    EXPECT_EQ(CPInitForm->MacAdrLokal.Text(), "The required library cannot be loaded.");

    click("CpTestForm", "BSchliessen");
    MForm->MMenu_Transfer_Cp.Click();
    click("CPModulForm", "BConnectSerial");
    click("CPModulForm", "BState");
    ASSERT_EQ(shown("CPModulForm", "CPInfo").toStdString(), "Connection established");
    MForm->MMenu_Deutsch.Click();
    renderer->flush();
    EXPECT_EQ(shown("CPModulForm", "CPInfo").toStdString(), "Verbindung aufgebaut");
    EXPECT_EQ(shown("CPModulForm", "CPState").toStdString(), "Keine gültige Datenbasis");
    click("CPModulForm", "BConnectSerial");
    CPModulForm->Close();
}

} // namespace
