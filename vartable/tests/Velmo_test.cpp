// Velmo as a user meets it: start-ups on a temporary program folder with the real language libraries,
// Wenlo and Nimbo loaded by file name (and item libraries of our own for the failures), the windows as
// the form layer holds them and as Qt shows them offscreen, driven by Qt input where a user clicks; the
// real ping over loopback; and the real program started as a process.
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MStart.h"
#include "common/MSyntaxMessage.h"
#include "common/tests/FormFit.h"
#include "platform/fs/fs.h"
#include "platform/net/tcp.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "vartable/CpPing.h"
#include "vartable/MDynForms.h"
#include "vartable/MForms.h"
#include "vartable/MMessage.h"
#include "vartable/MUtil.h"
#include "vartable/SsvClient.h"
#include "vartable/SsvFormat.h"
#include "vartable/SsvOption.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace stdfs = std::filesystem;
namespace ui = platform::ui;

#include "vartable/tests/VelmoFixture.h"

namespace {
using namespace velmo_testing;

// The start-ups as a table: what the folder holds, what the settings say, and what comes of it. The main
// bar and the eight tables exist every time.
TEST_F(Velmo, StartUps) {
    const std::string fake = (TestsDir / "velmo_fake_nimbo_full" / "Nimbo.so").string();
    const std::string nodel = (TestsDir / "velmo_fake_nimbo_nodel" / "Nimbo.so").string();
    struct Case {
        const char* name;
        std::string ini;
        std::vector<const char*> markers;
        bool wenlo;
        std::string nimbo; // "" none, "real", or a fixture's path
        const char* init;  // VELMO_FAKE_INIT or nullptr
        const char* language;
        std::vector<unsigned> messages; // boxes by number, in order
        bool languageBox;
        std::string calls; // the fixture's log
    };
    const std::vector<Case> cases = {
        {"no marker, no key", "", {}, true, "real", nullptr, "Deutsch.Dll", {}, false, ""},
        {"english beats german",
         "[Parameter]\nLanguage=German\n",
         {"english.ini", "german.ini"},
         true,
         "real",
         nullptr,
         "Englisch.Dll",
         {},
         false,
         ""},
        {"no wenlo", "", {}, false, fake, nullptr, "Deutsch.Dll", {5952}, false, ""},
        {"no Nimbo", "", {}, true, "", nullptr, "Deutsch.Dll", {5953}, false, ""},
        {"no IPQXDelItem", "", {}, true, nodel, nullptr, "Deutsch.Dll", {5333}, false, ""},
        {"IPQXInit fails", "", {}, true, fake, "5907", "Deutsch.Dll", {5907}, false, "IPQXInit\n"},
        // Last: the application is told to end and stays so for the cases after it.
        {"unknown value",
         "[Parameter]\nLanguage=english\n",
         {},
         true,
         "real",
         nullptr,
         "Englisch.Dll",
         {},
         true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings(c.ini);
        for (auto* m : c.markers)
            std::ofstream(dir.path() / m) << "";
        stdfs::remove(dir.path() / "wenlo.so");
        if (c.wenlo) stdfs::copy_file(Suite / "wenlo.so", dir.path() / "wenlo.so");
        nimbo(c.nimbo == "real" ? Suite / "Nimbo.so" : stdfs::path(c.nimbo));
        stdfs::remove(dir.path() / "calls.log");
        if (c.init)
            ::setenv("VELMO_FAKE_INIT", c.init, 1);
        else
            ::unsetenv("VELMO_FAKE_INIT");
        boxes().shown.clear();
        start();
        ASSERT_NE(vlmForm, nullptr);
        for (int n = 1; n <= 8; ++n)
            ASSERT_NE(DynamicForms.Table(n), nullptr);
        EXPECT_EQ(DynamicForms.Table(8)->StatusVar.RowCount(), 65);
        if (c.languageBox) {
            EXPECT_TRUE(ui::application().Terminated());
        }
        std::vector<std::string> expected;
        if (c.languageBox) expected.push_back("Sprach-DLL nicht gefunden / Language-DLL not found");
        for (unsigned n : c.messages)
            expected.push_back(LoadMessage(n));
        EXPECT_EQ(boxTexts(), expected);
        if (c.languageBox && !boxes().shown.empty()) {
            EXPECT_EQ(boxes().shown.front().caption, "Hinweis");
        }
        EXPECT_EQ(MGlobalRecord.LanguageLibrary, c.language);
        if (!c.markers.empty()) {
            EXPECT_FALSE(stdfs::exists(dir.path() / "english.ini"));
            EXPECT_FALSE(stdfs::exists(dir.path() / "german.ini")) << "left to turn the next start German";
            EXPECT_EQ(vlmForm->Caption(), "Operate & Monitor");
            EXPECT_TRUE(vlmForm->Englisch.Checked());
        } else if (!c.languageBox) {
            EXPECT_EQ(vlmForm->Caption(), "Bedienen & Beobachten");
            EXPECT_TRUE(vlmForm->Deutsch.Checked());
            EXPECT_EQ(DynamicForms.Table(1)->StatusVar.Cell(1, 0), "Operand");
            EXPECT_EQ(DynamicForms.Table(1)->StatusVar.Cell(3, 0), "Statuswert");
        }
        EXPECT_EQ(SvClient.Module.loaded(), c.nimbo != "" && c.wenlo) << "Nimbo is tried only after Wenlo";
        if (c.nimbo == nodel) {
            EXPECT_NE(SvClient.IPQXNewItem, nullptr);
            EXPECT_EQ(SvClient.IPQXDelItem, nullptr);
            EXPECT_EQ(SvClient.IPQXReadItem, nullptr);
            EXPECT_EQ(fileText(dir.path() / "calls.log"), "") << "IPQXInit is not called";
        }
        if (c.init) {
            EXPECT_EQ(fileText(dir.path() / "calls.log"), c.calls);
        }
        DestroyVelmo();
        for (auto* m : {"english.ini", "german.ini"})
            stdfs::remove(dir.path() / m);
    }
}

// The first activation starts the tables whose AutoStart is set, in ascending order, once; the shut-down
// tells the item library to exit and writes the language.
TEST_F(Velmo, AutoStartAscendingOnceAndShutDown) {
    nimbo(TestsDir / "velmo_fake_nimbo_full" / "Nimbo.so");
    settings("[AOptions]\nAutoStart5=1\nAutoStart2=true\n[Parameter]\nLanguage=English\n");
    start(false);
    std::vector<long> shown;
    for (int n = 1; n <= 8; ++n)
        DynamicForms.Table(n)->OnShow = [&shown](ui::Component& f) { shown.push_back(f.Tag); };
    vlmForm->Show();
    vlmForm->Activate();
    EXPECT_EQ(shown, (std::vector<long>{2, 5}));
    EXPECT_TRUE(vlmForm->VarButton[2]->Down());
    EXPECT_TRUE(vlmForm->CP[5]->Checked());
    EXPECT_FALSE(vlmForm->VarButton[3]->Down());
    // Closing a table releases its button and menu item.
    DynamicForms.Table(5)->Close();
    EXPECT_FALSE(vlmForm->VarButton[5]->Down());
    EXPECT_FALSE(vlmForm->CP[5]->Checked());
    ASSERT_TRUE(ProgramIni->WriteString("Parameter", "Language", "German"));
    vlmForm->Close();
    EXPECT_EQ(fileText(dir.path() / "calls.log"), "IPQXInit\nIPQXExit\n");
    EXPECT_EQ(platform::ini::IniFile(dir.path() / "velmo.ini").ReadString("Parameter", "Language", ""),
              "English");
    EXPECT_FALSE(SvClient.Module.loaded());
}

// Without an item library the shut-down calls nothing and still writes the language; a table's call
// answers 5330 instead of reaching an unbound entry point.
TEST_F(Velmo, WithoutNimboTablesAnswer5330AndShutDownWritesTheLanguage) {
    nimbo({});
    start();
    EXPECT_EQ(SvClient.NewVC(nullptr), 5330);
    EXPECT_EQ(SvClient.NewLogDev("Nimbo1", 80), 0u);
    vlmForm->EnglischClick();
    EXPECT_EQ(DynamicForms.Table(1)->StatusVar.Cell(1, 0), "Operand");
    EXPECT_EQ(DynamicForms.Table(1)->StatusVar.Cell(5, 0), "Seq");
    EXPECT_EQ(DynamicForms.Table(1)->StatusVar.Cell(3, 0), "Status value");
    EXPECT_EQ(DynamicForms.Table(1)->Connect.Hint(), "Connect to or disconnect from the CP");
    vlmForm->BeendenClick();
    EXPECT_EQ(platform::ini::IniFile(dir.path() / "velmo.ini").ReadString("Parameter", "Language", ""),
              "English");
}

TEST(VelmoTables, FormatLettersAndWidths) {
    struct Case {
        const char* format;
        char show, parse;
        int width; // element size 2, text length 3
    };
    const Case cases[] = {{"KF", 'f', 'f', 16}, {"KC", 'e', 'e', 24}, {"KS", 'e', 'e', 24},
                          {"KM", 'i', 'i', 3},  {"KY", 'k', 'k', 24}, {"KZ", 'l', 'l', 3},
                          {"KT", 'j', 'j', 3},  {"KG", 'g', 'g', 3},  {"KH", 'h', 'h', 12},
                          {"kf", 'f', 'f', 16}, {"XX", 'h', 'h', 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(TS5Format::FormatLetter(c.format), c.show);
        EXPECT_EQ(TS5Format::ParseLetter(c.format), c.parse);
        EXPECT_EQ(TS5Format::ParseWidth(c.format, 2, 3), c.width);
    }
    // Without the library: result 1; the text as passed comes back (KC: all of it, unchanged).
    TS5Format none;
    std::string text, normalized;
    std::uint32_t value = 0;
    EXPECT_EQ(none.FormatValue("KH", 0x12, -1, 1, text), 1);
    EXPECT_EQ(none.ParseValue(2, 3, "KC", "abc", normalized, value), 1);
    EXPECT_EQ(normalized, "abc");
    // With the real Wenlo.
    TS5Format wenlo;
    wenlo.Module = platform::dynlib::Library::load(Suite, "wenlo.dll");
    ASSERT_TRUE(wenlo.Module.loaded()) << wenlo.Module.error();
    EXPECT_EQ(wenlo.FormatValue("KF", 0xFFFF, -1, 2, text), 0);
    EXPECT_EQ(text, "-1");
    EXPECT_EQ(wenlo.ParseValue(2, 4, "KH", " 1a2b", normalized, value), -1);
    EXPECT_EQ(normalized, "1A2B");
    EXPECT_EQ(value, 0x1A2Bu);
}

TEST(VelmoTables, ParseIpAddress) {
    VelmoAddressList = {{"10.1.2.3", "Press", ""}};
    struct Case {
        const char* text;
        int status;
        std::array<std::uint8_t, 4> bytes;
    };
    const Case cases[] = {{"192.168.0.1", 0, {192, 168, 0, 1}},
                          {" 192.168.0.1 ", 0, {192, 168, 0, 1}},
                          {"press", 0, {10, 1, 2, 3}},
                          {"192.168.0", 101, {}},
                          {"192.168.0.1.5", 101, {}},
                          {"256.1.1.1", 101, {}},
                          {"1.x.1.1", 101, {}},
                          {"", 101, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint8_t b[5] = {0, 0, 0, 0, 0xEE};
        EXPECT_EQ(TUtils::ParseIpAddress(c.text, b), c.status);
        if (c.status == 0) {
            EXPECT_EQ((std::array<std::uint8_t, 4>{b[0], b[1], b[2], b[3]}), c.bytes);
        }
        EXPECT_EQ(b[4], 0xEE);
    }
    VelmoAddressList.clear();
    std::uint8_t buf[81];
    TUtils::StrToBuffer(std::string(100, 'x'), buf, 80);
    EXPECT_EQ(buf[80], 0);
    std::uint8_t r[4] = {1, 2, 3, 4};
    TUtils::ReverseBytes(r, 3);
    EXPECT_EQ((std::array<std::uint8_t, 4>{r[0], r[1], r[2], r[3]}),
              (std::array<std::uint8_t, 4>{3, 2, 1, 4}));
}

// The code-to-message map and the boxes by range, with the real German library and one of our own.
TEST(VelmoMessages, ErrorMapAndBoxesByRange) {
    SetProgramDir(Suite.string());
    MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
    SetLanguageFolder(VelmoLanguageFolder);
    ui::ScopedScriptedBoxes boxes;
    LoadLanguageDll();
    ASSERT_NE(LanguageTextFunction(), nullptr);
    const std::pair<long, unsigned> mapped[] = {{0, 5122},     {3, 5123},     {6, 5120},     {18, 5121},
                                                {19, 5124},    {10061, 5136}, {11004, 5166}, {65535, 5200},
                                                {65529, 5206}, {5820, 5820},  {5330, 5330},  {5333, 5333}};
    for (auto [code, number] : mapped)
        EXPECT_EQ(TMess::ErrorToMessageNr(code), LoadMessage(number)) << code;
    EXPECT_EQ(TMess::ErrorToMessageNr(-1), "Unbekannter Fehler (Code -1).");
    EXPECT_EQ(TMess::ErrorToMessageNr(4711), "Unbekannter Fehler (Code 4711).");
    // Our own library: 42 has a text, 43 none, 6000 is a question.
    SetProgramDir(VELMO_TEST_LANGUAGE_DIR);
    SetLanguageFolder("");
    LoadLanguageDll();
    ASSERT_NE(LanguageTextFunction(), nullptr);
    EXPECT_EQ(TMess::ShowMessageNr(43), 0);
    EXPECT_TRUE(boxes->shown.empty());
    TMess::ShowMessageNr(42);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "Interner Fehler");
    EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Error);
    boxes->answer(ui::IdYes);
    EXPECT_EQ(TMess::ShowMessageNr(6000), ui::IdYes);
    EXPECT_EQ(boxes->shown[1].buttons, ui::BoxButtons::YesNo);
    UnloadLanguageDll();
    SetLanguageFolder("Language");
}

// The address book as a user keeps it: typed rows become one entry per address at the next click into
// the grid, sorting is textual, duplicate names are listed and refused, a save keeps the file's other
// keys, and a symbolic name in a table's address box resolves.
TEST_F(Velmo, AddressBook) {
    start();
    vlmForm->AdressbuchClick();
    auto& book = *DynamicForms.SymManager;
    auto& grid = book.IpAdrGrid;
    renderer().flush();
    grid.UserEditCell(1, 1, "192.168.000.010");
    grid.UserEditCell(2, 1, "PLC");
    grid.UserEditCell(1, 2, "192.168.0.10");
    grid.UserEditCell(2, 2, "other");
    grid.UserEditCell(2, 3, "nameless");
    grid.UserEditCell(1, 4, "9.0.0.1");
    grid.UserEditCell(2, 4, "plc");
    grid.UserEditCell(1, 5, "10.0.0.2");
    grid.UserEditCell(2, 5, "Press");
    clickCell("SymManagerForm", "IpAdrGrid", 1, 1);
    EXPECT_EQ(grid.Cell(1, 1), "192.168.0.10");
    EXPECT_EQ(grid.Cell(1, 2), "9.0.0.1");
    EXPECT_EQ(grid.Cell(1, 3), "10.0.0.2");
    EXPECT_EQ(grid.Cell(1, 4), "");
    book.IpSort.UserSelect(1);
    EXPECT_EQ(grid.Cell(1, 1), "10.0.0.2");
    EXPECT_EQ(grid.Cell(1, 3), "9.0.0.1");
    // PLC (row 2) and plc (row 3) clash: OK refuses and lists both.
    click("SymManagerForm", "BOK");
    EXPECT_TRUE(book.Visible());
    ASSERT_NE(MessageForm, nullptr);
    const std::string twice = LoadMessage(406);
    EXPECT_EQ(MessageForm->MessBox.Items(),
              (std::vector<std::string>{"ADR 002 " + twice + " 3", "ADR 003 " + twice + " 2"}));
    EXPECT_TRUE(MessageForm->Visible());
    EXPECT_EQ(ProgramIni->ReadInteger("AdressManager", "IpAdressCount", -1), -1);
    // Save refuses too: no file is asked for.
    click("SymManagerForm", "Save");
    EXPECT_TRUE(files().asked.empty());
    // The message list's double-click selects the row in the grid.
    MessageForm->MessBox.UserSelect(1);
    MessageForm->MessBox.DblClick();
    EXPECT_EQ(grid.Row(), 3);
    grid.UserEditCell(2, 3, "Furnace");
    // Save into an address-list file with MAC keys and another section: both stay.
    const auto adr = dir.path() / "plant.adr";
    std::ofstream(adr) << "[AdressManager]\nMacAdressCount=1\nMacAbsAdress0=080006010203\n[Other]\nKey=1\n";
    files().answer(adr.string());
    boxes().answer(6); // replace plant.adr
    click("SymManagerForm", "Save");
    ASSERT_EQ(files().asked.size(), 1u);
    const std::string script = "import configparser,sys\nc=configparser.ConfigParser()\nc.optionxform=str\n"
                               "c.read(sys.argv[1])\na=c['AdressManager']\nprint(a['MacAbsAdress0'],"
                               "a['IpAdressCount'],a['IpAbsAdress0'],a['IpSymAdress2'],c['Other']['Key'])\n";
    std::ofstream(dir.path() / "read.py") << script;
    FILE* p = ::popen(("python3 " + (dir.path() / "read.py").string() + " " + adr.string()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buf), "080006010203 3 10.0.0.2 Furnace 1\n");
    // OK stores the book, closes it and refills the tables' boxes; a symbolic name resolves.
    click("SymManagerForm", "BOK");
    EXPECT_FALSE(book.Visible());
    EXPECT_EQ(ProgramIni->ReadInteger("AdressManager", "IpAdressCount", -1), 3);
    EXPECT_EQ(DynamicForms.Table(1)->IpAdresse.Items().size(), 3u);
    std::uint8_t bytes[4] = {};
    EXPECT_EQ(TUtils::ParseIpAddress("furnace", bytes), 0);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(book.AbsToSymbol("10.0.0.2"), "Press");
    // Loading a file replaces the grid as stored.
    std::ofstream(dir.path() / "small.adr") << "[AdressManager]\nIpAdressCount=1\nIpAbsAdress0=1.1.1.1\n";
    files().answer((dir.path() / "small.adr").string());
    book.Show();
    click("SymManagerForm", "Open");
    EXPECT_EQ(grid.Cell(1, 1), "1.1.1.1");
    EXPECT_EQ(grid.Cell(1, 2), "");
}

// The ping: the real Nimbo pings loopback; a bad address, no library and a library without PingFct say
// why on red.
TEST_F(Velmo, Ping) {
    start();
    auto& book = *DynamicForms.SymManager;
    book.Show();
    book.IpAdrGrid.UserEditCell(1, 1, "127.0.0.1");
    book.IpAdrGrid.UserEditCell(1, 2, "127.0.0.300");
    clickCell("SymManagerForm", "IpAdrGrid", 2, 1);
    click("SymManagerForm", "PingAdr");
    EXPECT_EQ(book.PingMessage.Text(), LoadMessage(5820));
    EXPECT_EQ(book.PingMessage.Color(), 0x0000FF);
    clickCell("SymManagerForm", "IpAdrGrid", 1, 1);
    click("SymManagerForm", "PingAdr");
    std::string result;
    const int status = CpPing::PingAddress("127.0.0.1", result);
    if (status == 10013) {
        GTEST_SKIP() << "ICMP echo is not allowed here: " << result;
    }
    EXPECT_EQ(status, 0) << result;
    const std::string shown = book.PingMessage.Text();
    EXPECT_EQ(shown.rfind(LoadMessage(742) + " ", 0), 0u) << shown;
    EXPECT_GE(std::stoi(shown.substr(LoadMessage(742).size() + 1)), 1);
    EXPECT_EQ(book.PingMessage.Color(), 0xFFFFFF);
}

TEST_F(Velmo, PingWithoutLibraryOrEntryPoint) {
    for (const stdfs::path& lib : {stdfs::path(), TestsDir / "velmo_fake_nimbo_full" / "Nimbo.so"}) {
        nimbo(lib);
        start();
        auto& book = *DynamicForms.SymManager;
        book.IpAdrGrid.UserEditCell(1, 1, "127.0.0.1");
        book.IpAdrGrid.SetSelection(1, 1);
        book.PingAdr.Click();
        EXPECT_EQ(book.PingMessage.Text(), LoadMessage(lib.empty() ? 5330 : 5333));
        EXPECT_EQ(book.PingMessage.Color(), 0x0000FF);
        DestroyVelmo();
    }
}

// The message list's double-click: a VAR line selects the row of the table the list is tagged with;
// without a selection nothing happens.
TEST_F(Velmo, MessageListDoubleClick) {
    start();
    auto& list = *DynamicForms.MessageForm;
    list.MessBox.SetItems({"VAR 012 bad operand", "ADR 004 bad address"});
    list.Tag = 3;
    list.MessBox.DblClick();
    EXPECT_EQ(DynamicForms.Table(3)->StatusVar.Row(), 1);
    list.MessBox.UserSelect(0);
    list.MessBox.DblClick();
    EXPECT_EQ(DynamicForms.Table(3)->StatusVar.Row(), 12);
    EXPECT_EQ(DynamicForms.Table(3)->StatusVar.Selection(), (ui::StringGrid::Rect{1, 12, 2, 12}));
    list.MessBox.UserSelect(1);
    list.MessBox.DblClick();
    EXPECT_EQ(DynamicForms.SymManager->IpAdrGrid.Row(), 4);
}

// The info window of the start-up closes by itself once its time is up, and not a moment before.
TEST_F(Velmo, InfoWindowOfTheStartUpClosesByItself) {
    RunVelmo(dir.path().string(), "velmo", true);
    renderer().flush();
    TStartForm* info = DynamicForms.StartForm;
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->Visible());
    ASSERT_NE(TopWindow("StartForm"), nullptr);
    EXPECT_TRUE(TopWindow("StartForm")->isVisible());
    clock.advance(TStartForm::StartUpShowTime - 1);
    ui::application().ProcessTimers();
    EXPECT_TRUE(info->Visible());
    clock.advance(1);
    ui::application().ProcessTimers();
    renderer().flush();
    EXPECT_FALSE(info->Visible());
    EXPECT_FALSE(TopWindow("StartForm") && TopWindow("StartForm")->isVisible());
}

// The info window's time runs from when the message loop takes it up: a start-up that takes longer than
// that time to reach the loop (a busy machine, a slow item library) does not close the window before it
// was ever on the screen.
TEST_F(Velmo, InfoWindowOfASlowStartUpStaysItsWholeTime) {
    RunVelmo(dir.path().string(), "velmo", true);
    TStartForm* info = DynamicForms.StartForm;
    ASSERT_NE(info, nullptr);
    clock.advance(2 * TStartForm::StartUpShowTime);
    ui::application().ProcessTimers();
    EXPECT_TRUE(info->Visible()) << "closed before the loop ran";
    renderer().flush(); // the loop runs
    clock.advance(TStartForm::StartUpShowTime - 1);
    ui::application().ProcessTimers();
    EXPECT_TRUE(info->Visible());
    clock.advance(1);
    ui::application().ProcessTimers();
    EXPECT_FALSE(info->Visible());
}

// The recording viewer's two tool buttons show their pictures.
TEST_F(Velmo, RecordingViewerButtonsShowTheirPictures) {
    start();
    TViewForm& viewer = *DynamicForms.Viewer();
    viewer.Show();
    renderer().flush();
    for (const char* name : {"Print", "Hilfe"}) {
        SCOPED_TRACE(name);
        auto* b = TopWindow("ViewForm")->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_FALSE(b->icon().pixmap(16, 16).isNull());
        EXPECT_FALSE(b->toolTip().isEmpty());
    }
}

// The docking rules on the model: only dockable windows while DockbareFenster is checked; the drop
// rectangles; the bottom panel opens to a third and closes with its last visible client; a drop into the
// centre makes "VLM-Controll", into a band a side-by-side host that hides with its last but one client.
TEST_F(Velmo, DockingRules) {
    start();
    auto& dock = *vlmForm->Docking;
    auto& t1 = *DynamicForms.Table(1);
    auto& t2 = *DynamicForms.Table(2);
    auto& t3 = *DynamicForms.Table(3);
    auto& t4 = *DynamicForms.Table(4);
    EXPECT_FALSE(dock.GetSiteInfo(&t1));
    EXPECT_EQ(dock.DropOnForm(t1, t2, 300, 150), nullptr);
    vlmForm->DockbareFenster.Click();
    EXPECT_TRUE(dock.GetSiteInfo(&t1));
    EXPECT_TRUE(dock.GetSiteInfo(DynamicForms.MessageForm));
    EXPECT_FALSE(dock.GetSiteInfo(DynamicForms.SymManager));
    DockRect r;
    vlmForm->SetBounds(10, 20, 628, 84);
    EXPECT_FALSE(dock.DockOver(vlmForm->LeftDockPanel, DynamicForms.SymManager, r));
    ASSERT_TRUE(dock.DockOver(vlmForm->LeftDockPanel, &t1, r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 10 + 628 / 3);
    ASSERT_TRUE(dock.DockOver(vlmForm->BottomDockPanel, &t1, r));
    EXPECT_EQ(r.top, 20 + vlmForm->BottomDockPanel.Top() - 84 / 3);
    // Bottom panel: two clients, closing one leaves it open, closing the last closes it.
    dock.DropOnPanel(vlmForm->BottomDockPanel, t3);
    EXPECT_EQ(vlmForm->BottomDockPanel.Height(), 84 / 3);
    dock.DropOnPanel(vlmForm->BottomDockPanel, t4);
    vlmForm->SteuVarFktClick(3);
    vlmForm->SteuVarFktClick(4);
    t3.Close();
    EXPECT_EQ(vlmForm->BottomDockPanel.Height(), 84 / 3);
    t4.Close();
    EXPECT_EQ(vlmForm->BottomDockPanel.Height(), 0);
    // Showing a table of a closed panel opens the panel.
    vlmForm->CP1Click(*vlmForm->CP[4]);
    EXPECT_EQ(vlmForm->BottomDockPanel.Height(), 84 / 3);
    EXPECT_TRUE(t4.Visible());
    // Centre drop: the tabbed host.
    ui::Control* site = dock.DropOnForm(t1, t2, t1.Width() / 2, t1.Height() / 2);
    ASSERT_NE(site, nullptr);
    auto* tab = dock.TabHostOf(t2);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Caption(), "VLM-Controll");
    EXPECT_EQ(dock.TabHostOf(t1), tab);
    EXPECT_EQ(tab->Pages.Pages().size(), 2u);
    tab->Hide();
    vlmForm->SteuVarFktClick(1);
    EXPECT_TRUE(tab->Visible());
    // Band drop: a side-by-side host titled by its clients; it hides when one is left.
    auto& t5 = *DynamicForms.Table(5);
    auto& t6 = *DynamicForms.Table(6);
    t5.Show();
    ASSERT_NE(dock.DropOnForm(t5, t6, 2, t5.Height() / 2), nullptr);
    auto* side = dock.SideHostOf(t6);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->Caption(), "VAR CP 6 VAR CP 5");
    t6.Close();
    EXPECT_FALSE(side->Visible());
    vlmForm->SteuVarFktClick(6);
    EXPECT_TRUE(side->Visible());
}

// The main bar and two tables in "VLM-Controll", drawn offscreen, German and English.
TEST_F(Velmo, MainBarAndTabbedTablesAsPictures) {
    start();
    vlmForm->DockbareFensterClick();
    auto& t1 = *DynamicForms.Table(1);
    auto& t2 = *DynamicForms.Table(2);
    t1.Show();
    vlmForm->Docking->DropOnForm(t1, t2, t1.Width() / 2, t1.Height() / 2);
    auto* tab = vlmForm->Docking->TabHostOf(t1);
    ASSERT_NE(tab, nullptr);
    renderer().flush();
    for (const char* language : {"de", "en"}) {
        if (std::string(language) == "en") vlmForm->EnglischClick();
        renderer().flush();
        const auto bar = TestsDir / ("velmo_mainbar_" + std::string(language) + ".png");
        const auto host = TestsDir / ("velmo_vlm_controll_" + std::string(language) + ".png");
        EXPECT_TRUE(renderer().grabToPng(*vlmForm, bar));
        EXPECT_TRUE(renderer().grabToPng(*tab, host));
        EXPECT_GT(stdfs::file_size(host), 1000u);
    }
    EXPECT_EQ(t1.StatusVar.Cell(1, 0), "Operand");
    EXPECT_EQ(vlmForm->Caption(), "Operate & Monitor");
}

// The real program in a copy of the program folder: it stays up, takes "english.ini" and maps wenlo.so
// and Nimbo.so.
TEST(VelmoProgram, StartsInACopyOfTheProgramFolder) {
    platform::fs::TempDir program("velmo-copy"), runtime("velmo-runtime");
    ASSERT_TRUE(stdfs::exists(Suite / "velmo"));
    for (const char* f : {"velmo", "wenlo.so", "Nimbo.so"})
        stdfs::copy_file(Suite / f, program.path() / f);
    stdfs::copy(Suite / "Language", program.path() / "Language", stdfs::copy_options::recursive);
    std::ofstream(program.path() / "english.ini") << "";
    const std::string port = "NIMBO_CPSERVER_PORT=" + std::to_string(ReservedPort());
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                          "HOME=" + runtime.path().string(), port};
    const std::string exe = (program.path() / "velmo").string();
    const std::string errors = (runtime.path() / "velmo.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, program.path().c_str());
    std::vector<char*> a{const_cast<char*>(exe.c_str()), nullptr}, e;
    for (auto& s : env)
        e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, a.data(), e.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    } reap{pid};
    auto eventually = [](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    const auto maps = "/proc/" + std::to_string(pid) + "/maps";
    ASSERT_TRUE(eventually([&] {
        const std::string m = fileText(maps);
        return !stdfs::exists(program.path() / "english.ini") && m.find("/wenlo.so") != std::string::npos &&
               m.find("/Nimbo.so") != std::string::npos;
    })) << fileText(errors);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "velmo ended: " << fileText(errors);
    EXPECT_EQ(platform::ini::IniFile(program.path() / "velmo.ini").ReadString("Parameter", "Language", ""),
              "English");
}

// Every window of Velmo shows all of its controls inside its client area (its bounds less frame, title
// bar and menu bar).
TEST_F(Velmo, EveryWindowShowsAllOfItsControls) {
    start();
    std::vector<std::string> checked;
    formfit::ExpectFormsFit(&checked);
    EXPECT_GE(checked.size(), 8u);
}

} // namespace
