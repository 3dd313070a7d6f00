// Topaxa's online windows on the unset address, through the real Qt widgets under the offscreen platform
// with the simulated CP on 127.0.0.1:7777: every window that connects to a CP (the test window with its
// status windows, and the transfer window) and every ping (theirs and the symbol manager's) is given the
// address of all zeros in each of its forms (the unset default 000.000.000.000, 0.0.0.0 typed into the
// protocol window, a symbolic name that stands for it, the MAC address 000000000000 under H1). Each refuses
// it by name (5770) and reaches nothing: on Linux a connect or an echo to 0.0.0.0 reaches this computer, here
// the simulated CP, whose Stop would have stopped it.
#include "CpStationQtFixture.h"

#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/CpTestForm.h"
#include "configurator/online/MSymManager.h"
#include "configurator/online/Ping.h"

#include <QLineEdit>

#include <fstream>

namespace {

constexpr long Red = 0x0000FF, Lime = 0x00FF00;

class UnsetAddressQt : public CpStationQt {
protected:
    void CloseWindows() override {
        if (CpTestForm && CpTestForm->Visible()) CpTestForm->Close();
        if (CPModulForm && CPModulForm->Visible()) CPModulForm->Close();
    }
    void TearDown() override {
        CpStationQt::TearDown();
        MacAddressList.clear();
        IpAddressList.clear();
        SymAnzeige = false;
        PingTimeoutMs = 5000;
    }
    // Online -> Test or Online -> Transfer.
    void open(const std::string& form) {
        if (form == "CpTestForm")
            MForm->MMenu_Test_Cp.Click();
        else
            MForm->MMenu_Transfer_Cp.Click();
        ASSERT_NE(window(form.c_str()), nullptr) << form;
    }
    void close(const std::string& form) {
        if (form == "CpTestForm")
            CpTestForm->Close();
        else
            CPModulForm->Close();
        renderer->flush();
    }
    // The window's Init: the protocol window with the protocol and the station's address typed, OK.
    void init(const std::string& form, int protocol, const std::string& address) {
        modal->script([protocol, address](ui::Form& f) {
            ASSERT_EQ(f.Name(), "CPInitForm");
            CPInitForm->Protokoll.UserSelect(protocol);
            (protocol == 0 ? CPInitForm->MacAdr : CPInitForm->IpAdr).UserType(address);
            CPInitForm->BOK.Click();
        });
        click(form.c_str(), "BInit");
    }
    static CpConnection& connection(const std::string& form) {
        if (form == "CpTestForm") return *CpTestForm;
        return *CPModulForm;
    }
    // Connect, Stop and Ping on the window's address: the refusal by name each time, nothing connected.
    void expectRefused(const std::string& form) {
        const std::string refused = LoadMessage(5770);
        CpConnection& c = connection(form);
        click(form.c_str(), "BConnectH1TCP");
        EXPECT_EQ(shown(form.c_str(), "CPInfo").toStdString(), refused);
        EXPECT_EQ(c.CPInfo.Color(), Red);
        EXPECT_EQ(c.BConnectH1TCP.Caption(), LoadMessage(608)); // still "connect": nothing was connected
        click(form.c_str(), "BStop");
        EXPECT_EQ(shown(form.c_str(), "CPState").toStdString(), LoadMessage(5337));
        // The test window's status windows ask the CP only over the connection there is not.
        if (form == "CpTestForm")
            for (const char* status : {"BH1Status", "BTcpStatus", "BDgStatus", "BUdpStatus", "BIPCStatus",
                                       "BIdentStatus", "BAnzwStatus"}) {
                SCOPED_TRACE(status);
                click(form.c_str(), status);
                EXPECT_EQ(shown(form.c_str(), "CPData").toStdString(), LoadMessage(5337));
            }
        if (OnlineProtocol == 1) {
            click(form.c_str(), "BPing");
            EXPECT_EQ(shown(form.c_str(), "CPState").toStdString(), refused);
            EXPECT_EQ(c.CPState.Color(), Red);
        }
    }
};

TEST_F(UnsetAddressQt, EveryOnlineWindowAndPingRefusesTheAddressOfAllZeros) {
    ASSERT_TRUE(platform::fs::copyFile(ONLINE_STANDIN, program.path() / "Sorvnt.so"));
    // Symbolic names for the unset addresses (the symbolic display off).
    std::ofstream(program.path() / "topaxa.ini")
        << "[AdressManager]\nSymAnzeige=0\nIpAdressCount=1\nIpAbsAdress0=000.000.000.000\n"
           "IpSymAdress0=Niemand\nIpKommentar0=\nMacAdressCount=1\nMacAbsAdress0=000000000000\n"
           "MacSymAdress0=Keiner\nMacKommentar0=\n";
    newProject(1);
    ok();
    PingTimeoutMs = 2000;
    // The stand-in H1 library held open here, so that its record of calls outlives the window's use of it.
    auto h1 = platform::dynlib::Library::load(program.path().string(), "Sorvnt.dll");
    ASSERT_TRUE(h1.loaded());
    auto calls = h1.bind<const char* (*)()>("StandInCalls");
    ASSERT_NE(calls, nullptr);

    struct Case {
        const char* what;
        int protocol;        // -1: the window as it opens, with nothing set
        std::string address; // typed into the protocol window
        std::string shows;   // what the window's address box shows then
    };
    const Case cases[] = {
        {"unset", -1, "", "000.000.000.000"},
        {"0.0.0.0 typed", 1, "0.0.0.0", "000.000.000.000"},
        {"000.000.000.000 typed", 1, "000.000.000.000", "000.000.000.000"},
        {"its name typed", 1, "Niemand", "000.000.000.000"},
        {"the MAC address under H1", 0, "000000000000", "000000000000"},
        {"the MAC address's name under H1", 0, "Keiner", "000000000000"},
    };
    for (const Case& c : cases) {
        for (const char* form : {"CpTestForm", "CPModulForm"}) {
            SCOPED_TRACE(std::string(form) + ": " + c.what);
            open(form);
            if (c.protocol >= 0) init(form, c.protocol, c.address);
            EXPECT_EQ(shown(form, "CpAdress").toStdString(), c.shows);
            expectRefused(form);
            close(form);
        }
    }
    EXPECT_TRUE(cp->Requests().empty())
        << cp->Requests().size() << " requests reached the CP on this computer";
    // (the protocol window opens the H1 library for the card's own address; a station is connected by 2)
    EXPECT_EQ(std::string(calls()).find("connect 2"), std::string::npos) << calls();

    // The symbol manager's ping of a row holding the address.
    MForm->MMenu_Symbolik.Click();
    ASSERT_NE(window("SymManagerForm"), nullptr);
    auto& grid = SymManagerForm->IpAdrGrid;
    clickCell("SymManagerForm", "IpAdrGrid", 0, 1);
    ASSERT_EQ(grid.Cell(0, grid.Row()), "000.000.000.000");
    click("SymManagerForm", "BPing");
    EXPECT_EQ(shown("SymManagerForm", "DomainMessage").toStdString(), LoadMessage(5770));
    click("SymManagerForm", "BAbbruch");

    // A station address is taken as it stands: the simulated CP by its address connects and answers.
    open("CpTestForm");
    init("CpTestForm", 1, "127.0.0.1");
    click("CpTestForm", "BConnectH1TCP");
    EXPECT_EQ(shown("CpTestForm", "CPInfo").toStdString(), LoadMessage(5122));
    EXPECT_EQ(CpTestForm->CpAdress.Color(), Lime);
    click("CpTestForm", "BState");
    EXPECT_FALSE(cp->Requests().empty());
}

} // namespace
