// The transfer window and the protocol window in a Topaxa on a real project, with the real online library
// Sorvi.so and the real converter tpx32.so in its program folder, against the simulated CP on
// 127.0.0.1:7777 (the data server's CP request server): connect, state, stop, a station downloaded from the
// tree and read back by a raw client of no code of ours, uploaded into a new station that equals the
// downloaded one field by field, deleted, flashed, pinged; requests refused while disconnected; the
// protocol window's texts, INI keys and card change.
#include "configurator/ethernet/tests/ImageRoundTrip.h"
#include "configurator/profibus/tests/TreeFixture.h"

#include "common/MPath.h"
#include "configurator/online/AddressTexts.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/OnlineFct.h"
#include "configurator/online/Ping.h"
#include "platform/net/wsaerror.h"
#include "platform/serial/tests/PtyPair.h"
#include "sim/cpstation/CpStation.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

constexpr long Lime = 0x00FF00, Red = 0x0000FF, White = 0xFFFFFF;

class Transfer : public Tree {
protected:
    std::unique_ptr<sim::CpStation> cp;

    void SetUp() override {
        Tree::SetUp();
        testRecords = false;
        for (const char* lib : {"Sorvi.so", "tpx32.so"})
            ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / lib, program.path() / lib));
    }
    void TearDown() override {
        if (CPModulForm && CPModulForm->Visible()) CPModulForm->Close();
        Tree::TearDown();
        cp.reset();
        OnlineProtocol = 1;
        OnlineOpened = 0;
    }
    // Port 7777 is fixed (the online library knows no other); another test run may hold it a moment.
    void startCp(int jobs = -1) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            sim::CpStationOptions o;
            o.jobs = jobs;
            cp = std::make_unique<sim::CpStation>(o);
            const int e = cp->Start();
            if (e == 0) return;
            ASSERT_EQ(e, platform::net::WSAEADDRINUSE);
            cp.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "port 7777 stays taken";
    }
    void type(const char* control, const std::string& text) {
        Need<ui::Edit>(*DBForm, control).UserSetText(text);
    }
    // An Ethernet project with one station at 127.0.0.1 and one TCP connection.
    ui::TreeNode* stationProject() {
        newProject(1);
        select(root());
        ui::TreeNode* station = TVForm1->AddNode(11);
        if (!station) return nullptr;
        DBForm->StationIPAdresse.UserType("127.000.000.001");
        DBForm->OKBitBtn.Click();
        ui::TreeNode* tcp = TVForm1->AddNode(2);
        if (!tcp) return nullptr;
        type("TcpAuftragsnummer0", "1");
        type("TcpVerbindungsname", "Kessel");
        DBForm->OKBitBtn.Click();
        select(station);
        return station;
    }
    TCPModulForm& window() { return *CPModulForm; }
    void click(ui::Button& b) { b.Click(); }
    std::string text(unsigned n) { return LoadMessage(n); }
    // Every row of a project table as "field=value" texts, by our table layer.
    std::vector<std::vector<std::string>> tableRows(const std::string& name) { return TableRows(data, name); }
    // The station uploaded from the CP against the station downloaded to it, field by field, as the image
    // carries them back: the header's fixed-width texts (name in 19 characters, version in 8, date cut to
    // 8) with their blank padding, MAC and TSAP hex in small digits, the link naming the new connection
    // table; ports as the converter's five-digit texts; a field the image does not carry for a TCP
    // connection holds the converter's default of a new row.
    void expectUploadedEqualsDownloaded(ui::TreeNode* station, ui::TreeNode* uploaded) {
        const std::string stationTable = TTVForm1::Info(root())->ChildTable;
        const std::string sentConnections = TTVForm1::Info(station)->ChildTable;
        const std::string backConnections = TTVForm1::Info(uploaded)->ChildTable;
        ASSERT_NE(sentConnections, backConnections);
        EXPECT_EQ(uploaded->Text(), ImagePadded(station->Text(), 19));
        const auto stations = tableRows(stationTable);
        ASSERT_EQ(stations.size(), 2u);
        ASSERT_EQ(stations[1].size(), stations[0].size());
        const auto expected = StationRowAfterImage(stations[0], backConnections);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(stations[1][i], expected[i]);
        const std::map<std::string, std::string> notCarried = {{"LokalerTsapAsc", "001"},
                                                               {"FremderTsapAsc", "001"},
                                                               {"LokalerTsapHex", "202021"},
                                                               {"FremderTsapHex", "202021"},
                                                               {"LokalerTsapLaenge", "8"},
                                                               {"FremderTsapLaenge", "8"},
                                                               {"AdresseFremd", "02A0B4000000"},
                                                               {"Kacheloffset2", "0"},
                                                               {"Kacheloffset3", "0"},
                                                               {"Auftragsnummer2", ""},
                                                               {"Auftragsnummer3", ""},
                                                               {"Prioritaet2", "0"},
                                                               {"Prioritaet3", "0"},
                                                               {"Auftragsart2", "1"},
                                                               {"Auftragsart3", "1"}};
        const auto sent = tableRows(sentConnections), back = tableRows(backConnections);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(back.size(), 1u);
        ASSERT_EQ(back[0].size(), sent[0].size());
        for (std::size_t i = 0; i < sent[0].size(); ++i) {
            const std::string& field = sent[0][i];
            const std::string name = field.substr(0, field.find('='));
            std::string value = field.substr(field.find('=') + 1);
            if (auto d = notCarried.find(name); d != notCarried.end())
                value = d->second;
            else
                value = ConnectionValueAfterImage(name, value);
            EXPECT_EQ(back[0][i], name + "=" + value);
        }
    }
    std::vector<std::uint8_t> bytesOf(const stdfs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(Transfer, EveryRequestWaitsForAConnection) {
    startCp(2);
    newProject(1);
    MForm->MMenu_Transfer_Cp.Click();
    ASSERT_TRUE(window().Visible());
    EXPECT_EQ(MForm->OnlineFormOpen, 1);
    EXPECT_FALSE(MForm->BBCpTrans.Enabled());
    dialogs->asked.clear();
    auto& w = window();
    for (ui::Button* b : {&w.BState, &w.BStop, &w.BRun, &w.BUpload, &w.BDownload, &w.BFlash, &w.BDelete}) {
        SCOPED_TRACE(b->Name());
        w.CPState.SetText("");
        w.CPData.SetText("");
        click(*b);
        ui::Edit& field = (b == &w.BState || b == &w.BStop || b == &w.BRun) ? w.CPState : w.CPData;
        EXPECT_EQ(field.Text(), text(5337));
        EXPECT_EQ(field.Color(), Red);
    }
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_TRUE(cp->Requests().empty());
    w.Close();
    EXPECT_EQ(MForm->OnlineFormOpen, 0);
    EXPECT_TRUE(MForm->BBCpTrans.Enabled());
}

TEST_F(Transfer, TreeDownloadReadsBackUploadsIntoANewStationDeletesAndFlashes) {
    startCp();
    ui::TreeNode* station = stationProject();
    ASSERT_NE(station, nullptr);
    ASSERT_EQ(station->Count(), 1);
    TVForm1->BBCpTrans.Click();
    auto& w = window();
    ASSERT_TRUE(w.Visible());
    EXPECT_EQ(OnlineProtocol, 1);
    EXPECT_EQ(w.CpAdress.Text(), "127.000.000.001");
    click(w.BConnectH1TCP);
    EXPECT_EQ(w.CPInfo.Text(), text(5122));
    EXPECT_EQ(w.CPInfo.Color(), Lime);
    EXPECT_EQ(w.BConnectH1TCP.Caption(), text(609));
    EXPECT_FALSE(w.BInit.Enabled());
    click(w.BState);
    EXPECT_EQ(w.CPState.Text(), text(604)); // no valid image yet
    click(w.BStop);
    EXPECT_EQ(w.CPState.Text(), text(606));

    // Download of the selected station: exported into EXP$$$ and sent.
    click(w.BDownload);
    const stdfs::path exp = program.path() / "EXP$$$";
    ASSERT_TRUE(stdfs::exists(exp));
    const auto image = bytesOf(exp);
    EXPECT_EQ(w.CPData.Text(), text(613) + " " + std::to_string(image.size()) + " Bytes");

    // Run starts the CP on the new image and drops the connection (the library stays for the next connect);
    // a raw client then reads the image back as the CP holds it.
    click(w.BRun);
    EXPECT_EQ(w.CPState.Text(), text(610));
    EXPECT_EQ(w.ConnectMode, 1);
    EXPECT_TRUE(w.BInit.Enabled());
    EXPECT_EQ(w.BConnectH1TCP.Caption(), text(608));
    const stdfs::path back = work.path() / "back.bin";
    const std::string script = "import socket,struct,sys\n"
                               "s=socket.create_connection(('127.0.0.1',7777))\n"
                               "s.sendall(bytes([0x41,1,1,0,0,0,0,0,0,0]))\n"
                               "def rd(n):\n"
                               "  b=b''\n"
                               "  while len(b)<n:\n"
                               "    c=s.recv(n-len(b))\n"
                               "    if not c: sys.exit(3)\n"
                               "    b+=c\n"
                               "  return b\n"
                               "h=rd(10)\n"
                               "if struct.unpack('<h',h[4:6])[0]!=0: sys.exit(4)\n"
                               "open(sys.argv[1],'wb').write(rd(struct.unpack('<I',h[6:10])[0]))\n";
    const stdfs::path py = work.path() / "readback.py";
    std::ofstream(py) << script;
    ASSERT_EQ(std::system(("python3 " + py.string() + " " + back.string()).c_str()), 0);
    EXPECT_EQ(std::system(("cmp -s '" + exp.string() + "' '" + back.string() + "'").c_str()), 0);

    // Upload into a new station beside the selected one: the same connection comes back.
    click(w.BConnectH1TCP);
    ASSERT_EQ(w.ConnectMode, 0);
    click(w.BState);
    EXPECT_EQ(w.CPState.Text(), text(605));
    click(w.BUpload);
    EXPECT_EQ(w.CPData.Text(), text(612) + " " + std::to_string(image.size()) + " Bytes");
    EXPECT_EQ(bytesOf(program.path() / "IMP$$$"), image);
    ASSERT_EQ(root()->Count(), 2);
    ui::TreeNode* uploaded = root()->Item(1);
    ASSERT_EQ(uploaded->Count(), 1);
    EXPECT_EQ(uploaded->Item(0)->Text(), "Kessel");
    EXPECT_EQ(TTVForm1::NodeType(uploaded->Item(0)), NodeTcp);
    EXPECT_FALSE(TVForm1->Editing());
    expectUploadedEqualsDownloaded(station, uploaded);

    // Delete, then an upload finds no image: its text, not red, the connection kept and no node added.
    select(station);
    click(w.BStop);
    boxes->answer(ui::mrYes);
    click(w.BDelete);
    EXPECT_EQ(w.CPData.Text(), text(615));
    w.CPData.SetColor(White);
    click(w.BUpload);
    EXPECT_EQ(w.CPData.Text(), text(5201));
    EXPECT_EQ(w.CPData.Color(), White);
    EXPECT_EQ(w.ConnectMode, 0);
    EXPECT_EQ(root()->Count(), 2);

    // Flash: the CP's answer, then the wait, then the text of the end.
    std::vector<int> waits;
    w.Wait = [&](int ms) {
        waits.push_back(ms);
        EXPECT_EQ(w.CPData.Text(), text(614));
    };
    click(w.BFlash);
    EXPECT_EQ(waits, std::vector<int>{11000});
    EXPECT_EQ(w.CPData.Text(), text(616));

    // A download from the LAN node asks for a station.
    select(root());
    click(w.BDownload);
    EXPECT_EQ(w.CPData.Text(), text(743));

    const auto requests = cp->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().group, 0x40);
}

TEST_F(Transfer, SerialLinkConnectsTransfersAndSaysWhenThePortDoesNotOpen) {
    PtyPair pair;
    ASSERT_TRUE(pair.ready()) << pair.why();
    sim::CpStationOptions o;
    o.serial = pair.b();
    sim::CpStation station(o);
    ASSERT_EQ(station.Start(), 0);
    newProject(1);
    ASSERT_TRUE(ProgramIni->WriteString("SerialPort", "COM2", pair.a()));
    ASSERT_TRUE(ProgramIni->WriteString("SerialPort", "COM4", (work.path() / "no-such-tty").string()));
    MForm->MMenu_Transfer_Cp.Click();
    auto& w = window();
    w.SerialLink.SetClock(platform::clock::systemClock()); // the CP answers in real time
    CPInitForm->Protokoll.UserSelect(2);
    CPInitForm->BOK.Click();
    ASSERT_TRUE(w.BConnectSerial.Visible());
    EXPECT_EQ(w.SSComboBox.Text(), "COM2");
    click(w.BConnectSerial);
    EXPECT_EQ(w.CPInfo.Text(), text(669));
    EXPECT_EQ(w.CPInfo.Color(), Lime);
    EXPECT_FALSE(w.SSComboBox.Enabled());
    click(w.BState);
    EXPECT_EQ(w.CPState.Text(), text(604));
    click(w.BStop);
    EXPECT_EQ(w.CPState.Text(), text(606));
    // A download from a file, started, then uploaded into another file: the same bytes.
    std::vector<std::uint8_t> img(1500);
    for (std::size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0x10 : i);
    for (int i = 0; i < 4; ++i)
        img[192 + i] = 0xA5;
    img[197] = 1500 & 0xFF;
    img[198] = 1500 >> 8;
    const auto file = work.path() / "cp.tpx", back = work.path() / "back.tpx";
    ASSERT_TRUE(platform::fs::atomicReplace(file, std::string(img.begin(), img.end())));
    dialogs->answer(file.string());
    click(w.BDownload);
    EXPECT_EQ(w.CPData.Text(), text(613) + " 1500 Bytes");
    click(w.BRun);
    EXPECT_EQ(w.ConnectMode, 1);
    click(w.BConnectSerial); // the port is still open
    EXPECT_EQ(w.CPInfo.Text(), text(669));
    dialogs->answer(back.string());
    click(w.BUpload);
    EXPECT_EQ(w.CPData.Text(), text(612) + " 1500 Bytes");
    EXPECT_EQ(bytesOf(back), img);
    // Disconnect closes the port; a port that does not open leaves the window disconnected with 5338.
    click(w.BConnectSerial);
    EXPECT_EQ(w.ConnectMode, 1);
    w.SSComboBox.UserType("COM4");
    w.SSComboBoxExit();
    click(w.BConnectSerial);
    EXPECT_EQ(w.CPInfo.Text(), text(5338));
    EXPECT_EQ(w.CPInfo.Color(), Red);
    EXPECT_EQ(w.ConnectMode, 1);
    click(w.BState);
    EXPECT_EQ(w.CPState.Text(), text(5337));
    station.Stop();
}

TEST_F(Transfer, PingSaysWhatItFound) {
    newProject(1);
    MForm->MMenu_Transfer_Cp.Click();
    auto& w = window();
    PingTimeoutMs = 2000;
    // Not an address: 5820, red.
    w.CpAdress.SetText("kein.host");
    click(w.BPing);
    EXPECT_EQ(w.CPState.Text(), text(5820));
    EXPECT_EQ(w.CPState.Color(), Red);
    if (geteuid() == 0) {
        w.CpAdress.SetText("127.000.000.001");
        click(w.BPing);
        EXPECT_EQ(w.CPState.Text().rfind(text(742) + " ", 0), 0u) << w.CPState.Text();
        EXPECT_EQ(w.CPState.Color(), Lime);
    }
    // A library without PingFct (the converter), then no library at all.
    ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "tpx32.so", program.path() / "Sorvi.so"));
    click(w.BPing);
    EXPECT_EQ(w.CPState.Text(), text(5333));
    stdfs::remove(program.path() / "Sorvi.so");
    click(w.BPing);
    EXPECT_EQ(w.CPState.Text(), text(5330));
    EXPECT_EQ(w.CPState.Color(), Red);
    // The connect says the same.
    click(w.BConnectH1TCP);
    EXPECT_EQ(w.CPInfo.Text(), text(5330));
    EXPECT_EQ(w.CPInfo.Color(), Red);
    EXPECT_EQ(w.ConnectMode, 1);
    // The IP error text of an unknown code carries the code.
    EXPECT_NE(IpErrorText(12345).find("12345"), std::string::npos);
    EXPECT_EQ(H1ErrorText(16), text(9));
}

TEST_F(Transfer, ProtocolWindowDerivesStoresAndRestores) {
    start();
    auto& p = *CPInitForm;
    // The four items in order: H1, IP, serial, serial with connect block.
    EXPECT_EQ(p.Protokoll.Items(), (std::vector<std::string>{text(450), text(453), text(451), text(452)}));
    p.Protokoll.UserSelect(3);
    EXPECT_EQ(OnlineProtocol, 3);
    p.Protokoll.UserSelect(1);
    EXPECT_EQ(OnlineProtocol, 1);
    EXPECT_EQ(p.Protokoll.Text(), text(453));

    // OK stores the boxes, the IP text three digits a part; the online windows switch to the serial port.
    p.Protokoll.UserSelect(2);
    p.IpAdr.UserType("10.1.2.3");
    p.MacAdr.UserType("020000001234");
    p.MacAdrLokal.SetText("080006010203");
    p.BOK.Click();
    EXPECT_EQ(p.IpAdr.Text(), "010.001.002.003");
    const auto ini = program.path() / "topaxa.ini";
    EXPECT_EQ(read(ini, "OnlineAdressen", "IpAdresse"), "010.001.002.003");
    EXPECT_EQ(read(ini, "OnlineAdressen", "MacAdresse"), "020000001234");
    EXPECT_EQ(read(ini, "OnlineAdressen", "Protokoll"), text(451));
    EXPECT_EQ(read(ini, "OnlineAdressen", "StationsAdr0"), "080006010203");
    EXPECT_FALSE(CPModulForm->CpAdress.Visible());
    EXPECT_TRUE(CPModulForm->SSComboBox.Visible());
    EXPECT_EQ(CPModulForm->LAdress.Caption(), "Port");

    // Cancel puts the stored text back, and the protocol follows it.
    p.Protokoll.UserSelect(0);
    EXPECT_EQ(OnlineProtocol, 0);
    p.BAbbruch.Click();
    EXPECT_EQ(p.Protokoll.Text(), text(451));
    EXPECT_EQ(OnlineProtocol, 2);

    // A card change keeps the shown station address for the card left and shows the new card's.
    ASSERT_TRUE(ProgramIni->WriteString("OnlineAdressen", "StationsAdr2", "0800060000AA"));
    p.MacAdrLokal.SetText("080006000011");
    p.SpinKartenNr.UserSetValue(2);
    EXPECT_EQ(read(ini, "OnlineAdressen", "StationsAdr0"), "080006000011");
    EXPECT_EQ(p.MacAdrLokal.Text(), "0800060000AA");
    EXPECT_EQ(TCPInitForm::LastCard, 2);
    p.SpinKartenNr.UserSetValue(0);

    // A protocol text of another language gives IP and shows the IP text.
    ASSERT_TRUE(ProgramIni->WriteString("OnlineAdressen", "Protokoll", "Serial protocol (foreign)"));
    p.BAbbruch.Click();
    EXPECT_EQ(OnlineProtocol, 1);
    EXPECT_EQ(p.Protokoll.Text(), text(453));
}

TEST_F(Transfer, EveryCaptionRowNamesAControlOfItsWindow) {
    start();
    const std::vector<std::string> none;
    EXPECT_EQ(MissingCaptionTargets(*CPInitForm, TCPInitForm::CaptionRows()), none);
    EXPECT_EQ(MissingCaptionTargets(*CPProtZeitForm, TCPProtZeitForm::CaptionRows()), none);
    EXPECT_EQ(MissingCaptionTargets(*CPModulForm, TCPModulForm::CaptionRows()), none);
    // The poll interval: positions up to 10 leave it.
    CPProtZeitForm->ProtSpeed.UserSetPosition(10);
    EXPECT_EQ(OnlinePollInterval, 100);
    CPProtZeitForm->ProtSpeed.UserSetPosition(250);
    EXPECT_EQ(OnlinePollInterval, 250);
    CPProtZeitForm->ProtSpeed.UserSetPosition(100);
}

TEST_F(Transfer, AddressBoxesOfTheOnlineWindowsFollowTheIni) {
    start();
    ASSERT_TRUE(ProgramIni->WriteString("OnlineAdressen", "IpAdresse", "192.168.000.010"));
    ASSERT_TRUE(ProgramIni->WriteString("OnlineAdressen", "MacAdresse", "080006AABBCC"));
    IpAddressList = {{"192.168.000.010", "Kessel", ""}};
    SymAnzeige = true;
    // 1: the transfer window's address box, by the protocol (IP, then H1).
    CPInitForm->Protokoll.UserSelect(1);
    FillAddressCombos(1);
    EXPECT_EQ(CPModulForm->CpAdress.Text(), "Kessel");
    CPInitForm->Protokoll.UserSelect(0);
    FillAddressCombos(1);
    EXPECT_EQ(CPModulForm->CpAdress.Text(), "080006AABBCC");
    // 3: the protocol window's lists and boxes, and the online windows' boxes with them.
    CPModulForm->CpAdress.SetText("");
    FillAddressCombos(3);
    EXPECT_EQ(CPInitForm->IpAdr.Text(), "Kessel");
    EXPECT_EQ(CPInitForm->IpAdr.Items(), std::vector<std::string>{"Kessel"});
    EXPECT_EQ(CPInitForm->MacAdr.Text(), "080006AABBCC");
    EXPECT_EQ(CPModulForm->CpAdress.Text(), "080006AABBCC");
    // 2: the test window is not built; nothing else changes.
    CPModulForm->CpAdress.SetText("x");
    FillAddressCombos(2);
    EXPECT_EQ(CPModulForm->CpAdress.Text(), "x");
    IpAddressList.clear();
    SymAnzeige = false;
}

} // namespace
