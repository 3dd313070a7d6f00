// Topaxa's symbol manager in a whole Topaxa on a temporary program folder (real language libraries, real
// topaxa.ini, scripted dialogs and boxes): tables read back, both checks with their message lines and rows,
// OK with a sound MAC and a faulty IP table, Load, Save and Cancel with real .adr files, the lists loaded
// at start-up, the row buttons, the message window's double-click and a real ping over loopback through the
// real Sorvi.so.
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/MSyntaxMessage.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/MSymManager.h"
#include "configurator/online/OnlineFct.h"
#include "configurator/online/Ping.h"

#include <sys/stat.h>

#include <fstream>

namespace {

class SymManager : public Tree {
protected:
    stdfs::path ini() const { return program.path() / "topaxa.ini"; }
    TSymManagerForm& form() { return *SymManagerForm; }
    // Types the three cells of a row as the user does.
    void type(ui::StringGrid& grid, int row, const std::string& abs, const std::string& sym = {},
              const std::string& comment = {}) {
        grid.UserEditCell(0, row, abs);
        grid.UserEditCell(1, row, sym);
        grid.UserEditCell(2, row, comment);
    }
    std::vector<std::string> column(ui::StringGrid& grid, int col, int rows) {
        std::vector<std::string> out;
        for (int r = 1; r <= rows; ++r)
            out.push_back(grid.Cell(col, r));
        return out;
    }
    std::string line(int row, unsigned text, int other = 0) {
        char buf[300];
        std::snprintf(buf, sizeof buf, "%s %03d %s", LoadMessage(403).c_str(), row,
                      LoadMessage(text).c_str());
        return other ? std::string(buf) + " " + std::to_string(other) : std::string(buf);
    }
    std::vector<std::string> messages() { return MessageForm->MessBox.Items(); }
    void SetUp() override {
        Tree::SetUp();
        testRecords = false;
    }
    void TearDown() override {
        TestFormConnected = false;
        Tree::TearDown();
        MacAddressList.clear();
        IpAddressList.clear();
        SymAnzeige = false;
    }
};

TEST_F(SymManager, StartUpLoadsTheListsAndTheMenuFillsTheTables) {
    std::ofstream(ini()) << "[AdressManager]\r\nSymAnzeige=1\r\nMacSort=2\r\nIpSort=1\r\nMacAdressCount=1\r\n"
                            "MacAbsAdress0=080006010203\r\nMacSymAdress0=Presse\r\nMacKommentar0=Halle\r\n"
                            "IpAdressCount=1\r\nIpAbsAdress0=192.168.000.010\r\nIpSymAdress0=PLC1\r\n";
    newProject(1);
    ASSERT_NE(SymManagerForm, nullptr);
    ASSERT_EQ(MacAddressList.size(), 1u);
    EXPECT_EQ(MacAddressList[0].Symbol, "Presse");
    ASSERT_EQ(IpAddressList.size(), 1u);
    EXPECT_TRUE(SymAnzeige);
    EXPECT_TRUE(form().SymAnzeige.Checked());
    EXPECT_EQ(form().MacSort.ItemIndex(), 2);
    EXPECT_EQ(form().IpSort.ItemIndex(), 1);
    // The column titles are texts by number.
    EXPECT_EQ(form().MacAdrGrid.Cell(0, 0), LoadMessage(399));
    EXPECT_EQ(form().IpAdrGrid.Cell(1, 0), LoadMessage(398));
    MForm->BBSymbolik.Click();
    EXPECT_TRUE(form().Visible());
    EXPECT_EQ(form().MacAdrGrid.Cell(0, 1), "080006010203");
    EXPECT_EQ(form().IpAdrGrid.Cell(1, 1), "PLC1");
    EXPECT_EQ(form().MacGridPos.Caption(), "001 : 1");
}

TEST_F(SymManager, GridToListStoresCompactsSortsAndDropsRepeatedAddresses) {
    start();
    auto& mac = form().MacAdrGrid;
    type(mac, 1, "02000000AB01", "oben");
    type(mac, 3, "02000000ab01", "unten"); // the same address in other case: dropped without a message
    type(mac, 4, "", "nur Name", "ohne Adresse");
    type(mac, 6, " 080006010203 ", " Presse ", " Halle ");
    form().GridToList(mac);
    ASSERT_EQ(MacAddressList.size(), 2u);
    EXPECT_EQ(MacAddressList[0].Symbol, "oben");
    EXPECT_EQ(MacAddressList[1].Absolut, "080006010203"); // trimmed
    EXPECT_EQ(MacAddressList[1].Kommentar, "Halle");
    EXPECT_EQ(column(mac, 0, 3), (std::vector<std::string>{"02000000AB01", "080006010203", ""}));

    // IP: stored zero-padded, so "&Abs" sorts numerically; a name in the address cell resolves against
    // the rows above.
    auto& ip = form().IpAdrGrid;
    type(ip, 1, "10.0.0.1", "zehn");
    type(ip, 2, "9.0.0.1", "neun");
    type(ip, 3, "zehn", "wieder zehn");
    form().IpSort.UserSelect(1); // a change of the sort choice reads the table back at once
    EXPECT_EQ(column(ip, 0, 3), (std::vector<std::string>{"009.000.000.001", "010.000.000.001", ""}));
    form().IpSort.UserSelect(2);
    EXPECT_EQ(column(ip, 1, 2), (std::vector<std::string>{"neun", "zehn"}));
}

TEST_F(SymManager, ChecksListFaultyRowsWithTheirTextsAndRows) {
    start();
    auto& mac = form().MacAdrGrid;
    type(mac, 1, "0800060102XY");
    type(mac, 2, "08000601");
    type(mac, 3, "080006010203", "02000000AB01"); // a name that is another line's address
    type(mac, 4, "02000000AB01");
    type(mac, 5, "080006010205", "Presse");
    type(mac, 6, "080006010206", "presse"); // the same name twice passes in the MAC table
    EXPECT_TRUE(form().CheckMacGrid());
    EXPECT_EQ(messages(), (std::vector<std::string>{line(1, 404), line(2, 405), line(4, 406, 3)}));
    EXPECT_EQ(MessageForm->Tag, 0);
    EXPECT_TRUE(MessageForm->Visible());

    auto& ip = form().IpAdrGrid;
    type(ip, 1, "1.2.3.400");
    type(ip, 2, "1.2.3.4", "Linie");
    type(ip, 3, "1.2.3.5", "LINIE");
    type(ip, 4, "1.2.3.6");
    EXPECT_TRUE(form().CheckIpGrid());
    EXPECT_EQ(messages(), (std::vector<std::string>{line(1, 408), line(2, 406, 3), line(3, 406, 2)}));
    EXPECT_EQ(MessageForm->Tag, 1);
    // A line without a name takes its address as its name.
    EXPECT_EQ(IpAddressList[3].Symbol, "001.002.003.006");

    // The double-click takes the row stored with the line, whatever the length of its prefix.
    MessageForm->SetLines({"Eintrag 004 x", "Zeile 003 y"}, {12, 3});
    MessageForm->MessBox.UserSelect(0);
    MessageForm->MessBox.DblClick();
    EXPECT_EQ(ip.Row(), 12);
    EXPECT_EQ(ip.Col(), 0);
    EXPECT_EQ(form().IpGridPos.Caption(), "12 : 1");
    // Lines that came without rows are read at characters 7 to 9.
    MessageForm->MessBox.SetItems({"Zeile 230 Ungueltig"});
    MessageForm->MessBox.UserSelect(0);
    MessageForm->MessBox.DblClick();
    EXPECT_EQ(ip.Row(), 230);
    EXPECT_EQ(ip.TopRow(), 230); // not among the rows shown: scrolled to the top
    MessageForm->MessBox.SetItems({"Zeile 233 Ungueltig"});
    MessageForm->MessBox.UserSelect(0);
    MessageForm->MessBox.DblClick();
    EXPECT_EQ(ip.TopRow(), 230); // within eight rows below the top: no scrolling
}

TEST_F(SymManager, OkWithASoundMacAndAFaultyIpTableStoresTheMacHalfAndStaysOpen) {
    newProject(1);
    MForm->BBSymbolik.Click();
    type(form().MacAdrGrid, 1, "080006010203", "Presse", "Halle 1");
    type(form().MacAdrGrid, 2, "080006010204");
    type(form().IpAdrGrid, 1, "10.0.0.300", "kaputt");
    form().SymAnzeige.Click();
    form().MacSort.UserSelect(1);
    form().BOK.Click();
    EXPECT_TRUE(form().Visible());
    EXPECT_EQ(messages(), (std::vector<std::string>{line(1, 408)}));
    platform::ini::IniFile file(ini());
    EXPECT_EQ(file.ReadString("AdressManager", "SymAnzeige", ""), "1");
    EXPECT_EQ(file.ReadString("AdressManager", "MacSort", ""), "1");
    EXPECT_EQ(file.ReadString("AdressManager", "MacAdressCount", ""), "2");
    EXPECT_EQ(file.ReadString("AdressManager", "MacSymAdress1", ""), "080006010204");
    EXPECT_FALSE(file.ValueExists("AdressManager", "IpAdressCount"));
    // The protocol window shows the MAC list at once, by name (symbolic display on).
    ASSERT_NE(CPInitForm, nullptr);
    EXPECT_EQ(CPInitForm->MacAdr.Items(), (std::vector<std::string>{"Presse", "080006010204"}));

    // Mended, OK stores the IP half, closes both windows; the keys stand in their order.
    form().IpAdrGrid.UserEditCell(0, 1, "10.0.0.30");
    const auto before = [&] {
        struct stat st {};
        ::stat(ini().c_str(), &st);
        return st.st_ino;
    }();
    form().BOK.Click();
    EXPECT_FALSE(form().Visible());
    EXPECT_FALSE(MessageForm->Visible());
    struct stat st {};
    ::stat(ini().c_str(), &st);
    EXPECT_NE(st.st_ino, before); // one atomic replace
    const auto keys = file.ReadSection("AdressManager");
    const std::vector<std::string> ipKeys(keys.end() - 4, keys.end());
    EXPECT_EQ(ipKeys,
              (std::vector<std::string>{"IpAdressCount", "IpAbsAdress0", "IpSymAdress0", "IpKommentar0"}));
    EXPECT_EQ(file.ReadString("AdressManager", "IpAbsAdress0", ""), "010.000.000.030");
    EXPECT_EQ(IpAddressList.at(0).Symbol, "kaputt");
}

TEST_F(SymManager, LoadThenCancelDiscardsTheFileAndLoadThenOkStoresIt) {
    newProject(1);
    const auto file = work.path() / "anlage.adr";
    std::ofstream(file) << "[AdressManager]\nIpAdressCount=3\nIpAbsAdress0=1.2.3.4\nIpSymAdress0=a\n"
                           "IpAbsAdress1=5.6.7.8\nIpAbsAdress2=9.9.9.9\nIpAbsAdress3=7.7.7.7\n";
    MForm->BBSymbolik.Click();
    dialogs->answer(file.string());
    form().BLoad.Click();
    EXPECT_EQ(dialogs->asked.back().title, "Adressliste laden");
    EXPECT_EQ(column(form().IpAdrGrid, 0, 4),
              (std::vector<std::string>{"1.2.3.4", "5.6.7.8", "9.9.9.9", ""}));
    EXPECT_TRUE(MacAddressList.empty()); // an IPv4-only file: an empty MAC half
    form().BAbbruch.Click();
    EXPECT_FALSE(form().Visible());
    EXPECT_TRUE(IpAddressList.empty());
    EXPECT_FALSE(platform::ini::IniFile(ini()).ValueExists("AdressManager", "IpAdressCount"));

    MForm->BBSymbolik.Click();
    EXPECT_EQ(form().IpAdrGrid.Cell(0, 1), ""); // filled from the list again
    dialogs->answer(file.string());
    form().BLoad.Click();
    form().BOK.Click();
    EXPECT_FALSE(form().Visible());
    EXPECT_EQ(ReadAddressBook(platform::ini::IniFile(ini())).Ip.size(), 3u);
}

TEST_F(SymManager, SaveWritesBothHalvesOnlyWhenBothTablesPass) {
    newProject(1);
    MForm->BBSymbolik.Click();
    type(form().MacAdrGrid, 1, "080006010203", "Presse");
    type(form().IpAdrGrid, 1, "1.2.3", "kurz");
    const auto out = work.path() / "liste.adr";
    const std::size_t asked = dialogs->asked.size();
    form().BSave.Click();
    EXPECT_EQ(dialogs->asked.size(), asked); // faults: no dialog, nothing saved
    EXPECT_TRUE(MessageForm->Visible());
    EXPECT_FALSE(stdfs::exists(out));
    form().IpAdrGrid.UserEditCell(0, 1, "1.2.3.4");
    dialogs->answer(out.string());
    form().BSave.Click();
    EXPECT_FALSE(MessageForm->Visible());
    EXPECT_EQ(dialogs->asked.back().initialDir, MGlobalRecord.ProjectDir);
    const AddressBook book = LoadAddressFile(out);
    ASSERT_EQ(book.Mac.size(), 1u);
    ASSERT_EQ(book.Ip.size(), 1u);
    EXPECT_EQ(book.Ip[0].Absolut, "001.002.003.004");
    EXPECT_FALSE(platform::ini::IniFile(out).ValueExists("AdressManager", "SymAnzeige"));
}

TEST_F(SymManager, RowButtonsMoveRowsUpAndClearOnlyAfterYes) {
    start();
    auto& mac = form().MacAdrGrid;
    for (int r = 1; r <= 3; ++r)
        type(mac, r, "08000601020" + std::to_string(r));
    type(mac, 499, "080006010299");
    mac.UserSelectCell(1, 2);
    form().BMacLoeschenZeile.Click();
    EXPECT_EQ(column(mac, 0, 3), (std::vector<std::string>{"080006010201", "080006010203", ""}));
    EXPECT_EQ(mac.Cell(0, 498), "080006010299");
    EXPECT_EQ(mac.Cell(0, 499), "");
    boxes->answer(7); // No
    form().BMacLoeschen.Click();
    EXPECT_EQ(mac.Cell(0, 1), "080006010201");
    boxes->answer(6); // Yes
    form().BMacLoeschen.Click();
    EXPECT_EQ(column(mac, 0, 2), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(shownMessages({6006}), (std::vector<unsigned>{6006, 6006}));
    EXPECT_TRUE(MacAddressList.empty()); // the list changes only when the table is read back
}

TEST_F(SymManager, PingOfARowAnswersOverLoopbackThroughTheOnlineLibrary) {
    ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Sorvi.so", program.path() / "Sorvi.so"));
    start();
    auto& ip = form().IpAdrGrid;
    type(ip, 1, "127.0.0.1", "lokal");
    ip.UserSelectCell(1, 1);
    PingTimeoutMs = 2000;
    form().BPing.Click();
    const std::string answer = form().DomainMessage.Text();
    EXPECT_EQ(answer.rfind(LoadMessage(742), 0), 0u) << answer;
    EXPECT_EQ(form().DomainMessage.Color(), 0x00FF00);
    // An empty row is not an address.
    ip.UserSelectCell(1, 2);
    form().BPing.Click();
    EXPECT_EQ(form().DomainMessage.Text(), IpErrorText(MsgNo(5820)));
    PingTimeoutMs = 5000;
}

} // namespace
