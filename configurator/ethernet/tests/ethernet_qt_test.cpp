// The Ethernet pages as a new user meets them, through the real Qt widgets under the offscreen platform:
// a station and a TCP connection added with the tree's buttons, the remote port typed as 7777, OK refused
// naming the remote port; the station page and the TCP page rendered to PNG files.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

class EthernetQt : public QtDesktop<Tree> {
protected:
    EthernetQt() { testRecords = false; } // the program's own station and connection records

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& b : (*qtBoxes)->shown)
            out.push_back(b.text);
        return out;
    }
};

TEST_F(EthernetQt, NewUserAddsStationAndTcpConnectionAndPort7777IsRefused) {
    newProject(1);
    ok();
    select(root());
    click("TVForm1", "BBStation");
    ASSERT_EQ(root()->Count(), 1);
    EXPECT_TRUE(DBForm->StationPageControl.Visible());
    ASSERT_TRUE(
        renderer->grabToPng(*DBForm, stdfs::path(SUITE_BINARY_DIR) / "tests" / "ethernet_station_page.png"));
    click("DBForm", "OKBitBtn");
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(rows("S0.db", "Stationsname"), std::vector<std::string>{"H1/TCPIP ..."});

    click("TVForm1", "BBTCP");
    ui::TreeNode* station = root()->Item(0);
    ASSERT_EQ(station->Count(), 1);
    EXPECT_TRUE(DBForm->TcpPageControl.Visible());
    type("TcpAuftragsnummer0", "1");
    type("TcpFremderPort", "7777");
    ASSERT_TRUE(
        renderer->grabToPng(*DBForm, stdfs::path(SUITE_BINARY_DIR) / "tests" / "ethernet_tcp_page.png"));
    click("DBForm", "OKBitBtn");
    // The message names the box as the page shows it.
    EXPECT_EQ(texts(), std::vector<std::string>{FormatMessageText(LoadMessage(5482), "Fremder Port")});
    EXPECT_TRUE(TVForm1->Editing()); // the page stays for a new port
    type("TcpFremderPort", "2000");
    (*qtBoxes)->shown.clear();
    click("DBForm", "OKBitBtn");
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(rows("V0.db", "FremderPort"), std::vector<std::string>{"2000"});
    EXPECT_EQ(rows("V0.db", "Verbindung"), std::vector<std::string>{"2"});
}

} // namespace
