// Qevano's symbol manager as a user drives it: the real windows under the offscreen platform on a program
// folder copy; entries typed into the grids, the buttons clicked with Qt input; the settings file and the
// address-list files read back (by python3's configparser too); the names shown by the pair grid, the
// frame list, the filter dialog and the detail rows; the ping through the real online library.
#include "QevanoFixture.h"

#include "analyzer/ToolAdr.h"
#include "analyzer/forms/MSymManager.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDetail.h"
#include "common/AddressList.h"
#include "common/IpErrorMap.h"
#include "common/MMessage.h"
#include "common/MSyntaxMessage.h"

#include <QCheckBox>
#include <QListView>

#include <cstdio>

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

class QevSymbols : public Qevano {
protected:
    TSymManagerForm& book() { return *SymManagerForm; }
    // A row of a grid as the user types it.
    void row(ui::StringGrid& grid, int r, const std::string& address, const std::string& name,
             const std::string& comment = "") {
        grid.UserEditCell(0, r, address);
        grid.UserEditCell(1, r, name);
        grid.UserEditCell(2, r, comment);
    }
    std::vector<std::string> messages() { return MessageForm->MessBox.Items(); }
    void open() {
        MForm->MMenu_Symbolik.Click();
        renderer().flush();
        ASSERT_TRUE(book().Visible());
    }
    platform::ini::IniFile settingsIni() { return platform::ini::IniFile(dir.path() / "topaxa.ini"); }
};

// The address book's grid rules and checks as a table of cases: each case types rows into one grid, clicks
// OK, and says whether the window stays, which message lines come and which list is stored.
TEST_F(QevSymbols, GridCasesOnOk) {
    struct Row {
        const char* address;
        const char* name;
    };
    struct Case {
        const char* what;
        bool mac;
        std::vector<Row> rows;
        std::vector<std::string> lines; // message lines after "Zeile NNN "
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {"MAC case duplicate keeps the first",
         true,
         {{"0800060a0b0c", "PC"}, {"0800060A0B0C", "PC2"}, {"080006010203", "PLC"}},
         {},
         {"0800060a0b0c", "080006010203"}},
        {"a name equal to another's address",
         true,
         {{"080006010203", ""}, {"0800060A0B0C", "080006010203"}},
         {"001 Symbolname doppelt, siehe Zeile 2", "002 Symbolname doppelt, siehe Zeile 1"},
         {}},
        {"names differing in case",
         true,
         {{"080006010203", "Plc"}, {"0800060A0B0C", "PLC"}},
         {"001 Symbolname doppelt, siehe Zeile 2", "002 Symbolname doppelt, siehe Zeile 1"},
         {}},
        {"a wrong digit and a wrong length",
         true,
         {{"08000601020G", "a"}, {"08000601020", "b"}},
         {"001 Ungültiges Zeichen in der MAC-Adresse", "002 Die MAC-Adresse muss 12 Hex-Ziffern haben"},
         {}},
        {"IP leading zeros dropped",
         false,
         {{"010.000.000.001", "Leitrechner"}, {"192.168.000.020", ""}},
         {},
         {"10.0.0.1", "192.168.0.20"}},
        {"a bad IP address", false, {{"10.0.0.256", "x"}}, {"001 Ungültige IP-Adresse"}, {}},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        auto& grid = c.mac ? book().MacAdrGrid : book().IpAdrGrid;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            row(grid, static_cast<int>(i) + 1, c.rows[i].address, c.rows[i].name);
        click("SymManagerForm", "BOK");
        std::vector<std::string> lines;
        for (const auto& l : messages())
            lines.push_back(l.substr(std::string("Zeile ").size()));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(book().Visible(), !c.lines.empty());
        if (c.lines.empty()) {
            const auto stored = ReadAddressList(
                settingsIni(), c.mac ? AddressListKeys{"AdressManager", "MacAdressCount", "MacAbsAdress",
                                                       "MacSymAdress", "MacKommentar"}
                                     : AddressListKeys{});
            std::vector<std::string> addresses;
            for (const auto& e : stored)
                addresses.push_back(e.Absolut);
            EXPECT_EQ(addresses, c.stored);
        } else {
            click("SymManagerForm", "BAbbruch");
            EXPECT_FALSE(book().Visible());
        }
        // Back to empty books for the next case.
        open();
        boxes().answer(6);
        click("SymManagerForm", "BMacLoeschen");
        boxes().answer(6);
        click("SymManagerForm", "BIpLoeschen");
        click("SymManagerForm", "BOK");
        ASSERT_FALSE(book().Visible());
    }
}

// OK with a bad MAC row writes the display and sort settings but no entries and keeps the window; a
// double click on the message line selects the row; Ctrl+Del and Ctrl+Ins move the rows.
TEST_F(QevSymbols, BadMacRowKeepsTheWindowAndTheMessageLineSelectsIt) {
    start();
    open();
    row(book().MacAdrGrid, 1, "080006010203", "PLC");
    row(book().MacAdrGrid, 2, "0800060A0B0C", "PC");
    row(book().MacAdrGrid, 3, "12345", "kurz");
    row(book().IpAdrGrid, 1, "192.168.0.10", "Leitrechner");
    auto* sym = WidgetIn<QCheckBox>("SymManagerForm", "SymAnzeige");
    ASSERT_NE(sym, nullptr);
    QTest::mouseClick(sym, Qt::LeftButton, Qt::NoModifier, QPoint(8, sym->height() / 2));
    book().MacSort.UserSelect(2);
    click("SymManagerForm", "BOK");
    EXPECT_TRUE(book().Visible());
    auto ini = settingsIni();
    EXPECT_TRUE(ini.ReadBool("AdressManager", "SymAnzeige", false));
    EXPECT_EQ(ini.ReadInteger("AdressManager", "MacSort", 0), 2);
    EXPECT_EQ(ini.ReadString("AdressManager", "MacAdressCount", "none"), "none");
    EXPECT_EQ(ini.ReadString("AdressManager", "IpAdressCount", "none"), "none");
    // Sorted by name: kurz, PC, PLC (plain byte order: upper case first).
    EXPECT_EQ(book().MacAdrGrid.Cell(1, 1), "PC");
    EXPECT_EQ(book().MacAdrGrid.Cell(1, 3), "kurz");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Zeile 003 Die MAC-Adresse muss 12 Hex-Ziffern haben");
    ASSERT_TRUE(MessageForm->Visible());
    renderer().flush();
    auto* list = WidgetIn<QListView>("MessageForm", "MessBox");
    ASSERT_NE(list, nullptr);
    const QRect item = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    renderer().flush();
    EXPECT_EQ(book().MacAdrGrid.Row(), 3);
    EXPECT_EQ(book().MacGridPos.Caption(), "3 : 1");
    EXPECT_EQ(book().MacAdrGrid.TopRow(), 1); // row 3 is in sight
    book().ShowMessageRow(0, 40);             // a row beyond the top row and the eight below it
    EXPECT_EQ(book().MacAdrGrid.TopRow(), 40);
    // Ctrl+Del on row 1 moves the rows up; Ctrl+Ins puts an empty row back.
    std::uint16_t key = ui::VK_DELETE;
    book().MacAdrGrid.SetSelection(0, 1);
    book().AdrGridKeyDown(book().MacAdrGrid, key, ui::ShiftCtrl);
    EXPECT_EQ(book().MacAdrGrid.Cell(1, 1), "PLC");
    EXPECT_EQ(book().MacAdrGrid.Cell(1, 2), "kurz");
    key = ui::VK_INSERT;
    book().AdrGridKeyDown(book().MacAdrGrid, key, ui::ShiftCtrl);
    EXPECT_EQ(book().MacAdrGrid.Cell(1, 1), "");
    EXPECT_EQ(book().MacAdrGrid.Cell(1, 2), "PLC");
    // Help is 43; Cancel reads the books back (none stored).
    click("SymManagerForm", "BHilfe");
    auto& help = static_cast<ui::RecordingHelp&>(ui::application().help());
    EXPECT_EQ(help.requests.back().second, 43);
    click("SymManagerForm", "BAbbruch");
    EXPECT_FALSE(book().Visible());
    EXPECT_FALSE(MessageForm->Visible());
    EXPECT_TRUE(book().MacList.empty());
}

// Lookups: names resolve case-exactly, addresses find their names without regard to case.
TEST_F(QevSymbols, LookupsResolveNamesExactlyAndAddressesInAnyCase) {
    settingsFile("[AdressManager]\nMacAdressCount=2\nMacAbsAdress0=080006010203\nMacSymAdress0=PLC\n"
                 "MacAbsAdress1=0800060A0B0C\nMacSymAdress1=\nIpAdressCount=1\nIpAbsAdress0=192.168.0.10\n"
                 "IpSymAdress0=Leitrechner\n");
    start();
    struct Case {
        std::string in, resolvedMac, macName;
    };
    const Case cases[] = {
        {"PLC", "080006010203", ""},
        {"plc", "plc", ""},
        {"080006010203", "080006010203", "PLC"},
        {"080006010203", "080006010203", "PLC"},
        {"0800060a0b0c", "0800060a0b0c", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qevano::Symbols().ResolveMacSymbol(c.in), c.resolvedMac) << c.in;
        EXPECT_EQ(qevano::Symbols().MacName(c.in), c.macName) << c.in;
    }
    EXPECT_EQ(qevano::Symbols().MacName("080006010203"), "PLC");
    EXPECT_EQ(qevano::Symbols().MacName("080006010203"), qevano::Symbols().MacName("080006010203"));
    EXPECT_EQ(book().MacAddressToSymbol("0800060a0b0c"), "0800060a0b0c");
    EXPECT_EQ(qevano::Symbols().ResolveIpSymbol("Leitrechner"), "192.168.0.10");
    std::uint8_t b[4];
    EXPECT_EQ(qevano::ParseIpAddress("Leitrechner", b), 0);
    EXPECT_EQ(b[3], 10);
    EXPECT_EQ(qevano::CheckMacAddress("PLC"), 0);
}

// Save writes both books to an .adr file whose keys python3's configparser reads in the order of an
// address list (each book's count, then address, name and comment of every entry); a file written as
// the configurator and the variable table program write theirs loads; 600 entries load whole, one grid
// row each.
TEST_F(QevSymbols, AddressListFiles) {
    start();
    open();
    row(book().MacAdrGrid, 1, "080006010203", "PLC", "Presse 1");
    row(book().MacAdrGrid, 2, "0800060A0B0C", "PC", "");
    row(book().IpAdrGrid, 1, "192.168.000.010", "Leitrechner", "Halle 2");
    const stdfs::path adr = TestsDir / "qevano_symbols.adr";
    stdfs::remove(adr);
    files().answer(adr.string());
    click("SymManagerForm", "BSave");
    ASSERT_TRUE(stdfs::exists(adr));
    EXPECT_EQ(files().asked.back().title, "Adressliste sichern");
    const std::string keys = run("python3 -c \"import configparser,sys; c=configparser.ConfigParser(); "
                                 "c.optionxform=str; c.read(sys.argv[1]); "
                                 "print(' '.join(k+'='+v for k,v in c['AdressManager'].items()))\" '" +
                                 adr.string() + "'");
    EXPECT_EQ(keys, "MacAdressCount=2 MacAbsAdress0=080006010203 MacSymAdress0=PLC MacKommentar0=Presse 1 "
                    "MacAbsAdress1=0800060A0B0C MacSymAdress1=PC MacKommentar1= IpAdressCount=1 "
                    "IpAbsAdress0=192.168.0.10 IpSymAdress0=Leitrechner IpKommentar0=Halle 2\n");
    // The configurator's reader (the shared one) reads our file.
    const platform::ini::IniFile ours(adr);
    EXPECT_EQ(ReadAddressList(ours).size(), 1u);

    // Another program's file: 600 MAC entries and an IP book, keys of another section kept aside.
    const stdfs::path other = dir.path() / "anlage.adr";
    {
        platform::ini::IniFile f(other);
        ASSERT_TRUE(f.WriteString("Fremd", "Schluessel", "bleibt"));
        AddressEntries macs, ips;
        for (int i = 0; i < 600; ++i) {
            char mac[13];
            std::snprintf(mac, sizeof mac, "08000600%04X", i);
            macs.push_back({mac, "Station " + std::to_string(i), ""});
        }
        ips.push_back({"10.0.0.1", "Router", "Tor"});
        ASSERT_TRUE(WriteAddressList(
            f, macs, {"AdressManager", "MacAdressCount", "MacAbsAdress", "MacSymAdress", "MacKommentar"}));
        ASSERT_TRUE(WriteAddressList(f, ips));
    }
    files().answer(other.string());
    click("SymManagerForm", "BLoad");
    EXPECT_EQ(book().MacList.size(), 600u);
    EXPECT_EQ(book().MacAdrGrid.RowCount(), 601);
    EXPECT_EQ(book().MacAdrGrid.Cell(1, 600), "Station 599");
    EXPECT_EQ(book().IpAdrGrid.Cell(1, 1), "Router");
    EXPECT_EQ(book().IpAdrGrid.Cell(0, 2), "");
    click("SymManagerForm", "BOK");
    EXPECT_FALSE(book().Visible());
    EXPECT_EQ(settingsIni().ReadInteger("AdressManager", "MacAdressCount", 0), 600);
    EXPECT_EQ(settingsIni().ReadString("AdressManager", "MacSymAdress599", ""), "Station 599");
}

// The symbolic display: names in the pair grid, the frame list (MAC and IP names), the filter dialog and
// the detail rows; off again, the addresses come back.
TEST_F(QevSymbols, SymbolicDisplayShowsNamesEverywhere) {
    std::vector<Bytes> frames;
    for (const auto& g : golden::all()) {
        const std::string name = g.name;
        if (name == "H1 DT with an S5 write request" || name == "TCP with an S5 header")
            frames.push_back(g.frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    captureAndAnalyse(frames, "[QevParameter]\nFramegroesse=1518\nAdressanzeige=1\n");
    ASSERT_EQ(AnalyseForm->List.lines().size(), 2u);

    open();
    row(book().MacAdrGrid, 1, "080006010203", "Presse");
    row(book().IpAdrGrid, 1, "192.168.0.10", "Leitrechner");
    auto* sym = WidgetIn<QCheckBox>("SymManagerForm", "SymAnzeige");
    ASSERT_NE(sym, nullptr);
    QTest::mouseClick(sym, Qt::LeftButton, Qt::NoModifier, QPoint(8, sym->height() / 2));
    click("SymManagerForm", "BOK");
    ASSERT_FALSE(book().Visible());

    // The pair grid and the frame list (the ISO line shows MAC names, the TCP line IP names; the PLC
    // receives the ISO line's frame).
    EXPECT_EQ(AufzeichnungForm->AufzeichnungGrid.Cell(1, 1), "Presse");
    EXPECT_EQ(AnalyseForm->AnalyseGrid.Cell(2, 1), "Presse");
    EXPECT_EQ(AnalyseForm->AnalyseGrid.Cell(1, 2), "Leitrechner");
    AnalyseForm->Show();
    renderer().flush();
    png(*AnalyseForm, "qevano_list_symbols.png");
    auto* list = WidgetIn<QTableView>("AnalyseForm", "AnalyseGrid");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->data(list->model()->index(1, 2)).toString().toStdString(), "Presse");
    // The filter dialog: its station list offers the names and its address boxes turn into names.
    AnzeigeFilterForm->MacSource.SetText("080006010203");
    AnzeigeFilterForm->TcpIpDest.SetText("192.168.0.10");
    AnzeigeFilterForm->Show();
    renderer().flush();
    EXPECT_EQ(AnzeigeFilterForm->MacSource.Text(), "Presse");
    EXPECT_EQ(AnzeigeFilterForm->TcpIpDest.Text(), "Leitrechner");
    EXPECT_EQ(Need<ui::ComboBox>(*AnzeigeFilterForm, "NewStat").Items(), std::vector<std::string>{"Presse"});
    AnzeigeFilterForm->Close();
    // The detail rows name the stations.
    clickCell("AnalyseForm", "AnalyseGrid", 1, 1);
    click("AnalyseForm", "BDetail");
    bool named = false;
    for (const auto& r : DetailForm->Rows.rows())
        named = named || r.text == "Destination: 080006010203 - Presse";
    EXPECT_TRUE(named);

    // Display off: the addresses again, also in the filter dialog.
    open();
    QTest::mouseClick(sym, Qt::LeftButton, Qt::NoModifier, QPoint(8, sym->height() / 2));
    click("SymManagerForm", "BOK");
    EXPECT_EQ(AnalyseForm->AnalyseGrid.Cell(1, 2), "192.168.0.10");
    AnzeigeFilterForm->MacSource.SetText("Presse");
    AnzeigeFilterForm->TcpIpDest.SetText("Leitrechner");
    AnzeigeFilterForm->Show();
    renderer().flush();
    EXPECT_EQ(AnzeigeFilterForm->MacSource.Text(), "080006010203");
    EXPECT_EQ(AnzeigeFilterForm->TcpIpDest.Text(), "192.168.0.10");
}

// The ping: without the online library 5330; an empty cell gives the address error 5820; 127.0.0.1
// through the real Sorvi.so answers in lime with text 742 where this machine lets us send ICMP echoes.
TEST_F(QevSymbols, PingThroughTheOnlineLibrary) {
    start();
    open();
    click("SymManagerForm", "BPing");
    EXPECT_EQ(book().DomainMessage.Text(), LoadMessage(5330));
    EXPECT_EQ(book().DomainMessage.Color(), 0x0000FF);
    ASSERT_TRUE(platform::fs::copyFile(Suite / "Sorvi.so", dir.path() / "Sorvi.so"));
    book().IpAdrGrid.SetSelection(0, 1);
    click("SymManagerForm", "BPing");
    EXPECT_EQ(book().DomainMessage.Text(), LoadMessage(5820));
    EXPECT_EQ(book().DomainMessage.Color(), 0x0000FF);
    row(book().IpAdrGrid, 2, "127.0.0.1", "hier");
    clickCell("SymManagerForm", "IpAdrGrid", 2, 0);
    EXPECT_EQ(book().IpGridPos.Caption(), "002 : 1");
    click("SymManagerForm", "BPing");
    if (book().DomainMessage.Color() != 0x00FF00 &&
        book().DomainMessage.Text() == PingErrorText(10013)) // WSAEACCES: no ICMP socket allowed here
        GTEST_SKIP() << "this machine bars ICMP echo sockets: " << book().DomainMessage.Text();
    EXPECT_EQ(book().DomainMessage.Color(), 0x00FF00) << book().DomainMessage.Text();
    EXPECT_EQ(book().DomainMessage.Text().rfind(LoadMessage(742) + " ", 0), 0u)
        << book().DomainMessage.Text();
    EXPECT_NE(book().DomainMessage.Text().find(" ms"), std::string::npos);
}

TEST(PingErrorText, MapsSocketAndLibraryStatusesToTheirMessages) {
    // Without a language library the texts are the catalogue's missing-text markers; compare numbers by
    // the shared map instead.
    EXPECT_EQ(IpErrorMessageNumber(10061), 5136u);
    EXPECT_EQ(IpErrorMessageNumber(65535), 5200u);
    EXPECT_EQ(IpErrorMessageNumber(12345), 0u);
}

} // namespace
