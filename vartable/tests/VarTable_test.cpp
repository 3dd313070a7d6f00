// The variable tables as a user drives them: the operand parser as a table of cases; the connection
// descriptor and item definition byte for byte; a table against a scripted item library (loaded by file
// name like the real one) that logs every IPQX call, driven by Qt clicks on the real window; value texts
// and control writes through the real wenlo.so; the .var file round trip.
#include "vartable/tests/VelmoFixture.h"

#include "vartable/SsvClient.h"
#include "vartable/SsvFormat.h"
#include "vartable/SsvParse.h"

#include <QKeyEvent>

namespace {
using namespace velmo_testing;

// ---- The operand parser -----------------------------------------------------------------------------

TEST(VarTableParse, OperandsAsTheTableReadsThem) {
    struct Case {
        const char* operand;
        const char* format;
        int status;
        const char* item;       // item address text
        const char* normalized; // column 1
        const char* shown;      // display format ("" when no entry matched)
        int area, size, bit, address;
        int blockAfter; // the block number the row leaves for the next
    };
    // Rows in order: the block context carries over from one to the next, as in one table.
    const Case cases[] = {
        {"DB10", "KH", 0, "DB10", "DB10", "", 0, 0, 255, 0, 10},
        {"DW5", "", 0, "DB10DW5", "DW5", "KH", 1, 2, 255, 5, 10},
        {"MW255", "KH", 5941, "MW255", "MW255", "KH", 2, 2, 255, 255, 10},
        {"MB255", "KF", 0, "MB255", "MB255", "KF", 2, 1, 255, 255, 10},
        {"T5", "", 0, "T5", "T5", "KT", 7, 2, 255, 5, 10},
        {"Z5", "KH", 0, "Z5", "Z5", "KH", 6, 2, 255, 5, 10},
        {"C5", "KF", 0, "C5", "C5", "KZ", 6, 2, 255, 5, 10},
        {"E1.5", "", 0, "E1.5", "E1.5", "KM", 3, 1, 5, 1, 10},
        {"S10.20", "KH", 0, "DB10S10.20", "S10.20", "KH", 1, 2, 255, 10, 10},
        {"S10.20", "", 0, "DB10S10.20", "S10.20", "KC", 1, 2, 255, 10, 10},
        {"MW10", "KG", 0, "MW10", "MW10", "KH", 2, 2, 255, 10, 10},
        {"MD10", "KG", 0, "MD10", "MD10", "KG", 2, 4, 255, 10, 10},
        {"QB5", "", 0, "QB5", "QB5", "KH", 4, 1, 255, 5, 10},
        {"OY5", "", 0, "OY5", "OY5", "KH", 17, 1, 255, 5, 10},
        {"E.5", "", 0, "E5", "E5", "KH", 3, 1, 255, 5, 10},
        {"DB256DW1", "", 5943, "DB256DW1", "DB256DW1", "KH", 1, 2, 255, 1, 256},
        {"DB1DW2048", "", 5941, "DB1DW2048", "DB1DW2048", "KH", 1, 2, 255, 2048, 1},
        {" mw 12 ", " kf ", 0, "MW12", "MW12", "KF", 2, 2, 255, 12, 1},
        {"DB010", "", 0, "DB10", "DB10", "", 0, 0, 255, 0, 10},
        {"D5.3", "kh", 0, "DB10D5.3", "D5.3", "KM", 1, 2, 3, 5, 10},
        {"M1.8", "", 5941, "M1.8", "M1.8", "KM", 2, 1, 8, 1, 10},
        {"XY5", "KH", 7140, "", "", "", 0, 0, 255, 0, 10},
        {"DX3", "", 0, "DX3", "DX3", "", 0, 0, 255, 0, 3},
        {"DW7", "KY", 0, "DX3DW7", "DW7", "KY", 10, 2, 255, 7, 3},
        {"DE4DD8", "KG", 0, "DE4DD8", "DE4DD8", "KG", 16, 4, 255, 8, 4},
        // Numbers beyond 32 bits are out of range, not wrapped.
        {"MW99999999999", "", 5941, "MW99999999999", "MW99999999999", "KH", 2, 2, 255, -1, 4},
        {"DB4294967306DW1", "", 5943, "DB4294967306DW1", "DB4294967306DW1", "KH", 1, 2, 255, 1, 0x7FFFFFFF},
        {"M1.4294967297", "", 5941, "M1.4294967297", "M1.4294967297", "KM", 2, 1, 254, 1, 0x7FFFFFFF},
    };
    BlockKind = 1;
    int block = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " " + c.format);
        ParsedOperand p;
        EXPECT_EQ(SvParse.ParseOperand(c.operand, c.format, block, p), c.status);
        EXPECT_EQ(p.itemAddress, c.item);
        EXPECT_EQ(p.normalized, c.normalized);
        EXPECT_EQ(p.format, c.shown);
        EXPECT_EQ(p.area, c.area);
        EXPECT_EQ(p.size, c.size);
        EXPECT_EQ(p.bit, c.bit);
        EXPECT_EQ(p.address, static_cast<std::uint32_t>(c.address));
        EXPECT_EQ(block, c.blockAfter);
    }
    // A string's second number is its character count, never a bit.
    ParsedOperand s;
    block = 0;
    EXPECT_EQ(SvParse.ParseOperand("S10.2048", "", block, s), 0);
    EXPECT_TRUE(s.isString);
    EXPECT_EQ(s.count, 2048u);
    EXPECT_EQ(SvParse.ParseOperand("S10.2049", "", block, s), 5941);
    BlockKind = 1;
}

TEST(VarTableParse, TableOrderAndHelpers) {
    ASSERT_EQ(OperandTable.size(), 47u);
    EXPECT_STREQ(OperandTable[0].name, "DB");
    EXPECT_STREQ(OperandTable[3].name, "DW");
    EXPECT_STREQ(OperandTable[46].name, "S");
    // The second QB and QW (extended periphery) stand behind the output ones.
    EXPECT_EQ(OperandTable[22].area, 4);
    EXPECT_STREQ(OperandTable[32].name, "QB");
    EXPECT_EQ(OperandTable[32].area, 17);
    EXPECT_EQ(TsvParse::DigitRun("DB10DW5", 3), "10");
    EXPECT_EQ(TsvParse::DigitRun("DB10DW5", 5), "5");
    EXPECT_EQ(TsvParse::DigitRun("MW", 1), "");
    EXPECT_EQ(NormalizeText(" d\tb 1\x7f"
                            "0 "),
              "DB10");
    std::string number, bit;
    EXPECT_FALSE(TsvParse::MatchOperand("D", "MW10", number, bit));
    EXPECT_FALSE(TsvParse::MatchOperand("E", "T5", number, bit));    // no point: only T, Z, C
    EXPECT_FALSE(TsvParse::MatchOperand("E", "EB1.5", number, bit)); // B stands before the point
    EXPECT_TRUE(TsvParse::MatchOperand("M", "m 3.7", number, bit));
    EXPECT_EQ(number, "3");
    EXPECT_EQ(bit, "7");
}

// ---- The table against a scripted item library ------------------------------------------------------

class VarTable : public Velmo {
protected:
    void SetUp() override {
        Velmo::SetUp();
        nimbo(TestsDir / "velmo_scripted_nimbo" / "Nimbo.so");
        ::setenv("VELMO_SCRIPT", (dir.path() / "script.txt").c_str(), 1);
        ::setenv("VELMO_SCRIPT_LOG", (dir.path() / "script.log").c_str(), 1);
        script("");
    }
    void TearDown() override {
        Velmo::TearDown();
        ::unsetenv("VELMO_SCRIPT");
        ::unsetenv("VELMO_SCRIPT_LOG");
    }
    void script(const std::string& text) { std::ofstream(dir.path() / "script.txt") << text; }
    // The fake clock moves on and the due timers fire.
    void tick(std::uint32_t ms) {
        clock.advance(ms);
        ui::application().ProcessTimers();
        renderer().flush();
    }
    // The calls logged since the last look (the watch's IPQXInfoVC only when asked for).
    std::vector<std::string> calls(bool watch = false) {
        std::vector<std::string> lines;
        std::ifstream in(dir.path() / "script.log");
        for (std::string l; std::getline(in, l);)
            if (l != "Init" && (watch || l.rfind("InfoVC", 0) != 0)) lines.push_back(l);
        stdfs::remove(dir.path() / "script.log");
        return lines;
    }
    TSSVForm& table(int n = 1) { return *DynamicForms.Table(n); }
    void rows(TSSVForm& t, const std::vector<std::pair<std::string, std::string>>& r) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            t.StatusVar.SetCell(1, static_cast<int>(i) + 1, r[i].first);
            t.StatusVar.SetCell(2, static_cast<int>(i) + 1, r[i].second);
        }
    }
    // Shows table n, connects it with a Qt click and lets the watch see the connection.
    void connectShown(int n, const std::string& address = "127.0.0.1") {
        TSSVForm& t = table(n);
        t.IpAdresse.SetText(address);
        t.Show();
        click(t.Name().c_str(), "Connect");
        tick(1000);
        renderer().flush();
    }
    std::vector<unsigned> boxNumbersOf(const std::vector<std::string>& texts) {
        std::vector<unsigned> n;
        for (const auto& t : texts)
            for (unsigned m : {5820u, 5902u, 5903u, 5907u, 5900u, 5600u})
                if (t == LoadMessage(m)) n.push_back(m);
        return n;
    }
};

TEST_F(VarTable, DescriptorAndItemDefinitionByteForByte) {
    start();
    TSSVForm& t = table(3);
    ASSERT_EQ(t.FillVcRecord(" 192.168.0.1 ", 7778), 0);
    std::vector<std::uint8_t> vc(NIMBO_VC_SIZE, 0);
    vc[0] = 3;                                // 0: connection id = table number
    std::memcpy(vc.data() + 4, "Nimbo3", 6);  // 4: name, zero-terminated in 81 bytes
    vc[89] = 'A';                             // 89: active; 85 stays 0
    vc[93] = vc[94] = vc[95] = vc[96] = 0xFF; // 93: -1, change-driven
    vc[97] = 1;                               // 97: four binary bytes
    vc[101] = 7778 & 0xFF;                    // 101: port 7778
    vc[102] = 7778 >> 8;
    vc[105] = 192, vc[106] = 168, vc[107] = 0, vc[108] = 1; // 105: first dotted number first
    EXPECT_EQ(t.VcRecord, vc);
    // An address that does not parse: 5820, and no IPQXNewVC.
    EXPECT_EQ(t.ConnectVc(true, "192.168.0"), 5820);
    EXPECT_TRUE(calls().empty());

    t.LogDev = 9;
    ASSERT_EQ(t.DefineItem(12, "DB10DW5"), 0);
    std::vector<std::uint8_t> def(NIMBO_ITEM_SIZE, 0);
    std::memcpy(def.data(), "Item12", 6);        // 0: item name
    def[81] = 76;                                // 81: 'L'
    std::memcpy(def.data() + 170, "Nimbo3", 6);  // 170: the connection's name; 85 and 166 zero
    std::memcpy(def.data() + 251, "DB10DW5", 7); // 251: item address text; 332.. zero
    EXPECT_EQ(t.Items[12].Definition, def);
    EXPECT_EQ(calls(), (std::vector<std::string>{"NewItem 9 DB10DW5 -> 1"}));
    script("NewItemFail=2\n");
    EXPECT_EQ(t.DefineItem(13, "MW10"), 5902);
    EXPECT_EQ(t.Items[13].Handle, 0u);
    t.LogDev = 0;
}

TEST_F(VarTable, StartDefinesTheParsedRowsAndStopConnectCloseDeleteInOrder) {
    start();
    TSSVForm& t = table(1);
    rows(t, {{"XY5", "KF"}, {"DB10", ""}, {"MW255", "KH"}, {"", ""}, {"MW10", "KG"}});
    t.StatusVar.SetCell(3, 1, "old");
    t.StatusVar.SetCell(7, 2, "comment stays");
    connectShown(1);
    EXPECT_EQ(calls(true), (std::vector<std::string>{"NewVC 1 Nimbo1 127.0.0.1:7778", "InfoVC 1"}));
    EXPECT_EQ(t.IpAdresse.Color(), 0xB6B505);
    ASSERT_TRUE(t.StatVar.Enabled());

    // XY5 is no operand and MW255 is out of range: a line each in the message list, tagged with the
    // table; the start is released.
    click("SSVForm1", "StatVar");
    EXPECT_FALSE(t.StatVar.Down());
    EXPECT_TRUE(t.Optionen.Enabled());
    EXPECT_FALSE(t.SteuVar.Enabled());
    ASSERT_NE(DynamicForms.MessageForm, nullptr);
    const std::string notStarted = FormatMessageText(LoadMessage(7615), "1");
    EXPECT_EQ(DynamicForms.MessageForm->MessBox.Items(),
              (std::vector<std::string>{notStarted, "VAR 001 " + LoadMessage(7140),
                                        "VAR 003 " + LoadMessage(5941)}));
    EXPECT_EQ(DynamicForms.MessageForm->Tag, 1);
    EXPECT_TRUE(DynamicForms.MessageForm->Visible());
    EXPECT_EQ(calls(), (std::vector<std::string>{"NewLogDev Nimbo1 80 -> 7"}));
    // XY5 keeps its texts for the user to mend, but no value of before as if it were read; DB10 keeps its
    // text and stays inactive.
    EXPECT_EQ(t.StatusVar.Cell(1, 1), "XY5");
    EXPECT_EQ(t.StatusVar.Cell(2, 1), "KF");
    EXPECT_EQ(t.StatusVar.Cell(3, 1), "");
    EXPECT_FALSE(t.Items[1].Active);
    EXPECT_EQ(t.StatusVar.Cell(1, 2), "DB10");
    EXPECT_FALSE(t.Items[2].Active);

    // The next start first deletes the logical device the failed one left open.
    t.StatusVar.SetCell(1, 1, "");
    t.StatusVar.SetCell(1, 3, "dw5");
    click("SSVForm1", "StatVar");
    EXPECT_TRUE(t.StatVar.Down());
    EXPECT_TRUE(t.ReadItem.Enabled());
    EXPECT_FALSE(t.Optionen.Enabled());
    EXPECT_TRUE(t.SteuVar.Enabled());
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"DelLogDev 7", "NewLogDev Nimbo1 80 -> 7", "NewItem 7 DB10DW5 -> 1",
                                        "NewItem 7 MW10 -> 2", "ReadItem 7 1 2", "ReadItem 7 2 2"}));
    EXPECT_EQ(t.StatusVar.Cell(1, 3), "DW5");
    EXPECT_EQ(t.StatusVar.Cell(2, 3), "KH");
    EXPECT_EQ(t.StatusVar.Cell(2, 5), "KH"); // KG is no word format
    EXPECT_EQ(t.ReadItem.Interval(), 100u);
    // The read timer reads on; stop deletes items, then the device.
    tick(100);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ReadItem 7 1 2", "ReadItem 7 2 2"}));
    click("SSVForm1", "StatVar");
    EXPECT_FALSE(t.ReadItem.Enabled());
    EXPECT_TRUE(t.WatchConnect.Enabled()) << "the watch runs on while connected";
    EXPECT_FALSE(t.SteuVar.Enabled());
    EXPECT_TRUE(t.Optionen.Enabled());
    EXPECT_EQ(calls(), (std::vector<std::string>{"DelItem 7 1", "DelItem 7 2", "DelLogDev 7"}));

    // Disconnecting while reading: items, device, then the connection; nothing reads afterwards.
    click("SSVForm1", "Connect");
    click("SSVForm1", "Connect");
    tick(1000);
    click("SSVForm1", "StatVar");
    calls();
    click("SSVForm1", "Connect");
    EXPECT_EQ(calls(), (std::vector<std::string>{"DelItem 7 3", "DelItem 7 4", "DelLogDev 7", "DelVC 1"}));
    EXPECT_FALSE(t.StatVar.Down());
    EXPECT_FALSE(t.StatVar.Enabled());
    EXPECT_EQ(t.IpAdresse.Color(), 0xFFFFFF);
    tick(2000);
    EXPECT_TRUE(calls().empty());

    // Closing a started table: the same order, and the main bar's button comes up.
    connectShown(1);
    click("SSVForm1", "StatVar");
    calls();
    t.Close();
    EXPECT_EQ(calls(), (std::vector<std::string>{"DelItem 7 5", "DelItem 7 6", "DelLogDev 7", "DelVC 1"}));
    EXPECT_FALSE(t.Connect.Down());
    EXPECT_TRUE(boxTexts().empty());
}

// Auto-start: the first activation of the table connects and starts it back to back (before the watch
// has seen the connection), once.
TEST_F(VarTable, AutoStartConnectsAndStartsOnTheFirstActivation) {
    std::ofstream(dir.path() / "t2.var") << "[Varlist]\nOperand1=MW0\nFormat1=KF\n";
    settings("[AOptions]\nAutoStart2=1\n[OnlineAdressen]\nIpAdresse2=127.0.0.1\n[VarFile]\nVarList2=" +
             (dir.path() / "t2.var").string() + "\n");
    start();
    TSSVForm& t = table(2);
    EXPECT_TRUE(t.Visible());
    EXPECT_TRUE(t.AutoStartDone);
    EXPECT_TRUE(t.Connect.Down());
    EXPECT_TRUE(t.StatVar.Down());
    EXPECT_TRUE(t.ReadItem.Enabled());
    EXPECT_EQ(calls(), (std::vector<std::string>{"NewVC 2 Nimbo2 127.0.0.1:7778", "NewLogDev Nimbo2 80 -> 7",
                                                 "NewItem 7 MW0 -> 1", "ReadItem 7 1 2"}));
    t.FormActivate();
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(table(1).Connect.Down());
}

TEST_F(VarTable, FailuresAreShownOnceAndLeakNothing) {
    start();
    TSSVForm& t = table(2);
    rows(t, {{"MW0", ""}, {"MW2", ""}, {"MW4", ""}});
    // A connection the library refuses: its number, Connect released.
    script("NewVC=5900\n");
    connectShown(2);
    EXPECT_FALSE(t.Connect.Down());
    EXPECT_EQ(boxNumbersOf(boxTexts()), (std::vector<unsigned>{5900}));
    // A watch that fails is shown once until it answers again; state 0 turns the box red.
    boxes().shown.clear();
    script("InfoVC=5900\n");
    connectShown(2);
    tick(1000);
    tick(1000);
    EXPECT_EQ(boxNumbersOf(boxTexts()), (std::vector<unsigned>{5900}));
    script("InfoState=0\n");
    tick(1000);
    EXPECT_EQ(t.IpAdresse.Color(), 0x0000FF);
    script("");
    tick(1000);
    boxes().shown.clear();
    // No logical device: 5907, Start released.
    script("NewLogDev=0\n");
    click("SSVForm2", "StatVar");
    EXPECT_FALSE(t.StatVar.Down());
    EXPECT_EQ(boxNumbersOf(boxTexts()), (std::vector<unsigned>{5907}));
    // The second item fails: 5902, the third is not defined, Start stays down without reading; the next
    // start deletes what the failed one made.
    boxes().shown.clear();
    script("NewItemFail=2\n");
    calls();
    click("SSVForm2", "StatVar");
    EXPECT_TRUE(t.StatVar.Down());
    EXPECT_FALSE(t.ReadItem.Enabled());
    EXPECT_EQ(boxNumbersOf(boxTexts()), (std::vector<unsigned>{5902}));
    auto made = calls();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2].substr(0, 16), "NewItem 7 MW2 ->");
    script("");
    t.StatVar.SetDown(true);
    t.StatVarClick();
    made = calls();
    ASSERT_GE(made.size(), 3u);
    EXPECT_EQ(made[0].substr(0, 10), "DelItem 7 ");
    EXPECT_EQ(made[1], "DelLogDev 7");
    EXPECT_EQ(made[2], "NewLogDev Nimbo2 80 -> 7");
}

TEST_F(VarTable, ReadTicksShowValuesCountChangesAndStopOnErrors) {
    start();
    TSSVForm& t = table(1);
    rows(t, {{"MW10", "KF"}, {"DB10", ""}, {"D4.3", ""}, {"MB0", "KH"}});
    connectShown(1);
    // Handles: MW10 1, D4.3 2, MB0 3 (DB10 defines no item).
    script("Data1=FFFE\nUpdate1=4\nData2=0100\nUpdate2=2\nData3=7F\nUpdate3=9\n");
    click("SSVForm1", "StatVar");
    EXPECT_EQ(t.StatusVar.Cell(3, 1), "-2");
    EXPECT_EQ(t.StatusVar.Cell(5, 1), "4");
    EXPECT_EQ(t.StatusVar.Cell(6, 1), "12:34:56.789");
    EXPECT_EQ(t.StatusVar.Cell(3, 3), "TRUE");
    EXPECT_EQ(t.StatusVar.Cell(2, 3), "KM");
    EXPECT_EQ(t.StatusVar.Cell(3, 4), "7F");
    EXPECT_EQ(t.ChangeCounter, 3);
    // Unchanged counters leave the cells; a changed one counts.
    t.StatusVar.SetCell(3, 4, "seen");
    script("Data1=0005\nUpdate1=5\nData2=0000\nUpdate2=2\nData3=80\nUpdate3=9\n");
    tick(100);
    EXPECT_EQ(t.StatusVar.Cell(3, 1), "5");
    EXPECT_EQ(t.StatusVar.Cell(5, 1), "5");
    EXPECT_EQ(t.StatusVar.Cell(3, 3), "TRUE");
    EXPECT_EQ(t.StatusVar.Cell(3, 4), "seen");
    EXPECT_EQ(t.ChangeCounter, 4);
    // No value yet: silent, reading goes on.
    script("Read1=5908\n");
    tick(100);
    EXPECT_TRUE(t.ReadItem.Enabled());
    EXPECT_TRUE(boxTexts().empty());
    // Another status stops the timer at the failing row, with one message.
    script("Read2=5903\n");
    calls();
    tick(100);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ReadItem 7 1 2", "ReadItem 7 2 2"}));
    EXPECT_FALSE(t.ReadItem.Enabled());
    tick(300);
    EXPECT_EQ(boxNumbersOf(boxTexts()), (std::vector<unsigned>{5903}));
}

// The tick feeds the recording of the marked rows: a header at the start, no line for the first tick
// (every item is new), then one line per tick with a change; a bit row records what it shows.
TEST_F(VarTable, MarkedRowsAreRecordedByTheTick) {
    const std::string file = (dir.path() / "rec1.dat").string();
    settings("[AOptions]\nDatei1=" + file + "\nAufzeich1=1\n");
    start();
    TSSVForm& t = table(1);
    rows(t, {{"MW10", "KF"}, {"MW12", ""}, {"DB0D4.3", ""}});
    t.RecordMark[1] = t.RecordMark[3] = true;
    connectShown(1);
    script("Data1=0004\nUpdate1=1\nData3=0100\nUpdate3=1\n");
    click("SSVForm1", "StatVar");
    script("Data1=0005\nUpdate1=2\nData3=0100\nUpdate3=1\n");
    tick(100);
    tick(100); // nothing changed: no line
    EXPECT_EQ(fileText(file),
              file + "\r\n\r\n\tMW10\tDB0D4.3\tTimestamp\r\n\r\n1    \t5\tTRUE\t12:34:56.789\r\n");
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(VarTable, CyclicModeStampsEveryTickWithTheComputersTime) {
    settings("[AOptions]\nAufzeich1=0\nIntervall1=250\n");
    start();
    TSSVForm& t = table(1);
    EXPECT_EQ(t.Rec.Options.Aufzeich, 0);
    EXPECT_EQ(t.Rec.Options.Intervall, 250);
    rows(t, {{"MW10", "KH"}});
    connectShown(1);
    std::tm at{};
    at.tm_year = 126, at.tm_mon = 11, at.tm_mday = 15, at.tm_hour = 21, at.tm_min = 5, at.tm_sec = 9;
    at.tm_isdst = -1;
    clock.setNow(std::chrono::system_clock::from_time_t(std::mktime(&at)) + std::chrono::milliseconds(42));
    script("Data1=1234\nUpdate1=1\n");
    click("SSVForm1", "StatVar");
    EXPECT_EQ(t.ReadItem.Interval(), 250u);
    EXPECT_EQ(t.StatusVar.Cell(3, 1), "1234");
    EXPECT_EQ(t.StatusVar.Cell(6, 1), "21:05:09.042");
    EXPECT_EQ(t.StatusVar.Cell(5, 1), ""); // cyclic: no counter
}

// ---- Value texts and control writes through the real wenlo.so ---------------------------------------

TEST_F(VarTable, ValueTextsAsTheFormatShowsThem) {
    start();
    struct Case {
        ItemShape shape; // size, count, bit, string, one byte of a word
        const char* format;
        std::vector<std::uint8_t> data; // the item's data, PLC order
        const char* text;
        std::uint32_t raw;
    };
    const Case cases[] = {
        {{1, 1, 255}, "KH", {0x12}, "12", 0x12},           // a byte is never reversed
        {{2, 1, 255}, "KH", {0x12, 0x34}, "1234", 0x1234}, // a word is
        {{2, 1, 255}, "KF", {0xFF, 0xFE}, "-2", 0xFFFE},
        {{4, 1, 255}, "KH", {0x01, 0x02, 0x03, 0x04}, "0102 0304", 0x01020304},
        {{2, 1, 3}, "KM", {0x01, 0x00}, "", 0x0100}, // a bit row forms no text
        {{2, 6, 255, true}, "KC", {'A', 'B', 'C', 'D', 'E', 'F'}, "ABCDEF", 'F'},
        {{2, 3, 255, true}, "KS", {'A', 'B', 'C', 0}, "ABC", 'C'}, // n characters, not the word's rest
        {{2, 4, 255, true}, "KH", {'A', 'B', 'C', 'D'}, "4142,4344,", 0x4344},
        {{2, 3, 255, true}, "KH", {'A', 'B', 'C', 'D'}, "4142,4344,", 0x4344}, // the words that hold them
        {{2, 1, 255}, "KC", {'A', 0xE4}, "Aä", 0x41E4}, // each Windows-1252 character as itself
        {{4, 1, 255}, "KS", {'~', 0x80, 0xFE, 0xA0}, "~€þ\u00A0", 0x7E80FEA0},
        // A byte that is no character (a control, DEL, undefined, the soft hyphen) as the placeholder.
        {{2, 4, 255, true}, "KC", {0x00, 0x7F, 0x81, 0xAD}, "\uFFFD\uFFFD\uFFFD\uFFFD", 0xAD},
        {{1, 1, 255, false, true}, "KC", {0x00, 'Z'}, "Z", 'Z'}, // DR: the word's second byte
        {{1, 1, 255, false, true}, "KF", {0x00, 0xFF}, "-1", 0xFF},
    };
    TSSVForm& t = table(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text);
        std::uint8_t buffer[ItemReadBufferSize] = {};
        std::copy(c.data.begin(), c.data.end(), buffer + 16);
        t.Items[1].Shape = c.shape;
        t.Items[1].Format = c.format;
        std::uint32_t raw = 0;
        EXPECT_EQ(t.ValueText(1, buffer, raw), c.text);
        EXPECT_EQ(raw, c.raw);
    }
}

TEST_F(VarTable, ControlWritesGoInPlcOrderAndRefuseWhatDoesNotFit) {
    start();
    TSSVForm& t = table(1);
    struct Case {
        const char* operand;
        const char* format;
        const char* control;
        const char* written; // the bytes IPQXWriteItem got, or "" for a refusal (5945)
        const char* shown;   // column 4 afterwards
    };
    const Case cases[] = {
        {"MW10", "KF", "-2", "FFFE", "-2"},
        {"MW12", "KH", "1234", "1234", "1234"},
        {"MB0", "KH", "1234", "", "1234"}, // too wide for a byte: refused, not cut
        {"MB1", "KH", "3f", "3F", "3F"},
        {"DB0D4.3", "KM", "1", "0100", "1"},        // a bit is not reversed: the library merges byte 0
        {"MB2", "KC", "AB", "", "AB"},              // two characters do not fit one byte
        {"MW14", "KC", "ABC", "", "ABC"},           // nor three a word
        {"DB0S20.4", "KH", "4142", "", "4142"},     // a string takes characters
        {"DB0S24.4", "KC", "xy", "78790000", "xy"}, // padded with zeros to its four characters
        {"MW16", "KF", "99999", "", "99999"},       // beyond the word
        {"MW18", "KH", "12G4", "", "12G4"},
        {"MW20", "KC", "ÄÖ", "C4D6", "ÄÖ"}, // characters as their Windows-1252 bytes
        {"MD22", "KC", "ABCD", "41424344", "ABCD"},
    };
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& c : cases)
        r.push_back({c.operand, c.format});
    rows(t, r);
    connectShown(1);
    click("SSVForm1", "StatVar");
    calls();
    int row = 1;
    for (const auto& c : cases) {
        t.StatusVar.SetCell(4, row, c.control);
        t.ControlMark[row++] = true;
    }
    click("SSVForm1", "SteuVar");
    std::vector<std::string> writes;
    for (const auto& l : calls())
        if (l.rfind("WriteItem", 0) == 0) writes.push_back(l.substr(l.rfind(' ') + 1));
    std::vector<std::string> expectedWrites;
    std::size_t refusals = 0;
    row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " " + c.control);
        EXPECT_EQ(t.StatusVar.Cell(4, row), c.shown);
        EXPECT_EQ(t.ControlMark[row], std::string(c.written) != "") << "a refused row loses its mark";
        if (*c.written)
            expectedWrites.push_back(c.written);
        else
            ++refusals;
        ++row;
    }
    EXPECT_EQ(writes, expectedWrites);
    // Each refusal is one error box with OK, the number of the refused position in its text.
    ASSERT_EQ(boxes().shown.size(), refusals);
    for (const auto& b : boxes().shown) {
        EXPECT_EQ(b.buttons, ui::BoxButtons::Ok);
        EXPECT_EQ(b.kind, ui::BoxKind::Error);
        EXPECT_EQ(b.text.find("%d"), std::string::npos);
    }
    // Each names its row, operand and format and what the format allows; a value too wide for its
    // operand as well.
    const std::vector<std::string> refused = {
        "Zeile 3 (MB0, Format KH): Der Steuerwert \"1234\" ist ungültig. Erlaubt: 1 bis 2 hexadezimale "
        "Ziffern (0 bis FF).",
        "Zeile 6 (MB2, Format KC): Der Steuerwert \"AB\" ist ungültig. Erlaubt: höchstens 1 Zeichen.",
        "Zeile 7 (MW14, Format KC): Der Steuerwert \"ABC\" ist ungültig. Erlaubt: höchstens 2 Zeichen.",
        "Zeile 8 (DB0S20.4, Format KH): Der Steuerwert \"4142\" ist ungültig. Erlaubt: höchstens 4 Zeichen "
        "im "
        "Format KC oder KS.",
        "Zeile 10 (MW16, Format KF): Der Steuerwert \"99999\" ist ungültig. Erlaubt: eine ganze Zahl von "
        "-32768 bis 32767.",
        "Zeile 11 (MW18, Format KH): Der Steuerwert \"12G4\" ist ungültig. Erlaubt: 1 bis 4 hexadezimale "
        "Ziffern (0 bis FFFF).",
    };
    EXPECT_EQ(boxTexts(), refused);
    // A refused cell is selected last: the last refused row.
    EXPECT_EQ(t.StatusVar.Row(), 11);
    EXPECT_EQ(t.StatusVar.Col(), 4);

    // A write error is shown for its row; the next row is still written.
    boxes().shown.clear();
    script("WriteItem=5900\n");
    t.ControlMark[1] = t.ControlMark[2] = true;
    click("SSVForm1", "SteuVar");
    std::size_t n = 0;
    for (const auto& l : calls())
        n += l.rfind("WriteItem", 0) == 0;
    EXPECT_EQ(n, expectedWrites.size());
    // Each names its row.
    ASSERT_EQ(boxTexts().size(), expectedWrites.size());
    EXPECT_EQ(boxTexts()[0], "Zeile 1 (MW10, Format KF): Der Steuerwert \"-2\" wurde nicht geschrieben: " +
                                 LoadMessage(5900));
}

// ---- Marks, rows and the table file -----------------------------------------------------------------

TEST_F(VarTable, MarksRowsAndTheTableFile) {
    settings("[VarFile]\nVarList2=" + (dir.path() / "missing.var").string() + "\n");
    start();
    TSSVForm& t = table(2);
    rows(t, {{"MW0", "KH"}, {"MW2", "KF"}, {"MW4", "KH"}});
    t.StatusVar.SetCell(7, 2, "Füllstand");
    t.Show();
    // Double-clicks in the real grid: column 4 the control mark, column 1 the recording mark, painted.
    doubleClickCell(t, 2, 4);
    doubleClickCell(t, 1, 1);
    EXPECT_TRUE(t.ControlMark[2]);
    EXPECT_TRUE(t.RecordMark[1]);
    EXPECT_EQ(t.StatusVar.CellColor(4, 2), 0xE3A819);
    EXPECT_EQ(t.StatusVar.CellColor(1, 1), 0xE3A819);
    EXPECT_EQ(t.StatusVar.CellColor(1, 2), -1);
    doubleClickCell(t, 1, 1);
    EXPECT_FALSE(t.RecordMark[1]);
    doubleClickCell(t, 3, 1);

    // Ctrl+Ins on row 2 (typed into the real grid) inserts an empty row; Ctrl+Del on row 1 deletes it.
    QWidget* w = TopWindow("SSVForm2");
    auto* view = w->findChild<QTableView*>("StatusVar");
    t.StatusVar.SetSelection(1, 2);
    renderer().flush();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Insert, Qt::ControlModifier);
    renderer().flush();
    EXPECT_EQ(t.StatusVar.Cell(1, 2), "");
    EXPECT_EQ(t.StatusVar.Cell(1, 3), "MW2");
    EXPECT_EQ(t.StatusVar.Cell(7, 3), "Füllstand");
    EXPECT_TRUE(t.ControlMark[3]);
    EXPECT_FALSE(t.ControlMark[2]);
    EXPECT_TRUE(t.RecordMark[4]);
    t.StatusVar.SetSelection(1, 1);
    renderer().flush();
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    renderer().flush();
    EXPECT_EQ(t.StatusVar.Cell(1, 1), "");
    EXPECT_EQ(t.StatusVar.Cell(1, 2), "MW2");
    EXPECT_EQ(t.StatusVar.Cell(1, 3), "MW4");
    EXPECT_TRUE(t.RecordMark[3]);
    EXPECT_EQ(t.StatusVar.Cell(1, 64), "");
    // Row 64 is left alone.
    t.StatusVar.SetCell(1, 64, "MW64");
    t.StatusVar.SetSelection(1, 64);
    for (std::uint16_t key : {ui::VK_DELETE, ui::VK_INSERT})
        t.StatusVarKeyDown(key, ui::ShiftCtrl);
    EXPECT_EQ(t.StatusVar.Cell(1, 64), "MW64");

    // Save writes the rows and VarList2; Load reads a file without touching VarList2.
    const std::string saved = (dir.path() / "tab2.var").string();
    files().answer(saved);
    click("SSVForm2", "Save");
    platform::ini::IniFile var(saved);
    EXPECT_EQ(var.ReadString("Varlist", "Operand2", "?"), "MW2");
    EXPECT_EQ(var.ReadString("Varlist", "Format2", "?"), "KF");
    EXPECT_EQ(var.ReadString("Varlist", "Kommentar2", "?"), "Füllstand");
    EXPECT_EQ(var.ReadString("Varlist", "StatMarked3", "?"), "1");
    EXPECT_EQ(var.ReadString("Varlist", "StatMarked2", "?"), "0");
    EXPECT_EQ(var.ReadString("Varlist", "Operand64", "?"), "MW64");
    platform::ini::IniFile ini(dir.path() / "velmo.ini");
    EXPECT_EQ(ini.ReadString("VarFile", "VarList2", ""), saved);

    std::ofstream(dir.path() / "other.var") << "[Varlist]\nOperand1=T5\nFormat1=KT\nStatMarked1=1\n";
    files().answer((dir.path() / "other.var").string());
    click("SSVForm2", "Load");
    EXPECT_EQ(t.StatusVar.Cell(1, 1), "T5");
    EXPECT_EQ(t.StatusVar.Cell(1, 2), "");
    EXPECT_TRUE(t.RecordMark[1]);
    EXPECT_FALSE(t.RecordMark[3]);
    EXPECT_EQ(platform::ini::IniFile(dir.path() / "velmo.ini").ReadString("VarFile", "VarList2", ""), saved);

    // The next run loads the saved table.
    vlmForm->BeendenClick();
    DestroyVelmo();
    start();
    EXPECT_EQ(table(2).StatusVar.Cell(1, 2), "MW2");
    EXPECT_EQ(table(2).StatusVar.Cell(7, 2), "Füllstand");
    EXPECT_TRUE(table(2).RecordMark[3]);

    // While started, the recording mark stays; the control mark toggles.
    TSSVForm& u = table(2);
    u.Show();
    connectShown(2);
    click("SSVForm2", "StatVar");
    ASSERT_TRUE(u.StatVar.Down());
    doubleClickCell(u, 3, 1);
    doubleClickCell(u, 3, 4);
    EXPECT_TRUE(u.RecordMark[3]);
    EXPECT_TRUE(u.ControlMark[3]);
}

} // namespace

namespace {
// The Qt warnings written while a case runs.
struct QtWarnings {
    QtWarnings() {
        seen().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg || type == QtCriticalMsg) seen().push_back(text.toStdString());
        });
    }
    ~QtWarnings() { qInstallMessageHandler(previous); }
    static std::vector<std::string>& seen() {
        static std::vector<std::string> lines;
        return lines;
    }
    QtMessageHandler previous;
};
} // namespace

// Typing into the grid as a user types: each value goes into the cell it was typed in, Enter and Tab
// finish it, and the grid's fixed row and column (views of their own over the same cells) hear of no
// editor that is not theirs.
TEST_F(VarTable, TypedValuesLandInTheirCellsWithoutWarnings) {
    start();
    TSSVForm& t = table(1);
    QTableView* view = shownGrid(t);
    ASSERT_NE(view, nullptr);
    QtWarnings warnings;
    const auto type = [&](int row, int col, const char* text, Qt::Key end) {
        typeInto(view, row, col, text, end);
    };
    type(1, 1, "DB10DW9999", Qt::Key_Return);
    type(1, 2, "KF", Qt::Key_Tab);
    type(2, 1, "MW4", Qt::Key_Return);
    type(3, 7, "Füllstand", Qt::Key_Return);
    EXPECT_EQ(t.StatusVar.Cell(1, 1), "DB10DW9999");
    EXPECT_EQ(t.StatusVar.Cell(2, 1), "KF");
    EXPECT_EQ(t.StatusVar.Cell(1, 2), "MW4");
    EXPECT_EQ(t.StatusVar.Cell(7, 3), "Füllstand");
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 7; ++c)
            if (!((r == 1 && (c == 1 || c == 2)) || (r == 2 && c == 1) || (r == 3 && c == 7))) {
                EXPECT_EQ(t.StatusVar.Cell(c, r), "") << "row " << r << " column " << c;
            }
    for (const auto& w : QtWarnings::seen())
        ADD_FAILURE() << w;
}

// The operand column holds the longest operands whole (10 and 11 characters) in the grid's font.
TEST_F(VarTable, OperandColumnHoldsLongOperandsWhole) {
    start();
    TSSVForm& t = table(1);
    QTableView* view = shownGrid(t);
    ASSERT_NE(view, nullptr);
    const QFontMetrics metrics(view->font());
    for (const char* operand : {"DB10DW9999", "DB255DW2047", "DX255DD2046", "DE255DW2047"}) {
        // The cell's text starts 2 pixels in and the grid line takes the last pixel.
        EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(operand)) + 3, view->columnWidth(1))
            << operand;
    }
    // The grid still fits the window.
    int total = 0;
    for (int c = 0; c < 8; ++c)
        total += view->columnWidth(c);
    EXPECT_LE(total, t.StatusVar.Width());
}

// The message list is wide enough for its lines: a table start that fails on a row shows the whole line.
TEST_F(VarTable, MessageListShowsItsLinesWhole) {
    for (const char* language : {"German", "English"}) {
        SCOPED_TRACE(language);
        settings(std::string("[Parameter]\nLanguage=") + language + "\n");
        start();
        TSSVForm& t = table(1);
        rows(t, {{"DW5", ""}, {"MW255", "KH"}, {"DB256DW1", ""}, {"MW12\u0663", ""}});
        connectShown(1);
        click("SSVForm1", "StatVar");
        auto& list = *DynamicForms.MessageForm;
        ASSERT_TRUE(list.Visible());
        ASSERT_EQ(list.MessBox.Items().size(), 5u); // "not started" and a line for each row
        QWidget* w = TopWindow("MessageForm");
        ASSERT_NE(w, nullptr);
        auto* box = w->findChild<QAbstractItemView*>("MessBox");
        ASSERT_NE(box, nullptr);
        const QFontMetrics metrics(box->font());
        // The start's lines, and those of control writes that wait for the PLC (a long operand and value).
        std::vector<std::string> lines = list.MessBox.Items();
        lines.push_back("VAR 064 " + LoadMessage(7140));
        for (unsigned n = 7141; n <= 7145; ++n) {
            std::string text = LoadMessage(n);
            for (const char* arg : {"DB255DW2047", "-32768", "12:59:59"})
                if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
            lines.push_back("VAR 064 " + text);
        }
        for (const auto& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(line)) + 8, box->viewport()->width())
                << line;
        EXPECT_LE(list.Width(), ui::application().ScreenWidth);
        vlmForm->BeendenClick();
        DestroyVelmo();
    }
}

// A table file in the Windows code page is written back in it; an empty file or one that is no table is
// refused with a message and the table stays as it was.
TEST_F(VarTable, TableFilesKeepTheirCodePageAndNoTableKeepsTheRows) {
    const stdfs::path ansi = dir.path() / "ansi.var";
    std::ofstream(ansi) << "[Varlist]\r\nOperand1=MW0\r\nFormat1=KH\r\nKommentar1=F\xFCllstand\r\n";
    start();
    TSSVForm& t = table(2);
    t.Show();
    files().answer(ansi.string());
    click("SSVForm2", "Load");
    EXPECT_EQ(t.StatusVar.Cell(7, 1), "Füllstand");
    EXPECT_TRUE(t.TableFileIsCp1252());
    files().answer(ansi.string());
    click("SSVForm2", "Save");
    const std::string written = fileText(ansi);
    EXPECT_NE(written.find("Kommentar1=F\xFCllstand"), std::string::npos) << written;
    EXPECT_EQ(written.find("F\xC3\xBC"), std::string::npos) << written;
    // Saved under another name, it keeps the code page too.
    const stdfs::path copy = dir.path() / "copy.var";
    files().answer(copy.string());
    click("SSVForm2", "Save");
    EXPECT_NE(fileText(copy).find("Kommentar1=F\xFCllstand"), std::string::npos);

    // A UTF-8 table stays UTF-8.
    const stdfs::path utf8 = dir.path() / "utf8.var";
    std::ofstream(utf8) << "[Varlist]\nOperand1=MW2\nKommentar1=Füllstand\n";
    files().answer(utf8.string());
    click("SSVForm2", "Load");
    EXPECT_FALSE(t.TableFileIsCp1252());
    files().answer(utf8.string());
    click("SSVForm2", "Save");
    EXPECT_NE(fileText(utf8).find("Kommentar1=Füllstand"), std::string::npos);

    // An empty file, a file of another kind and a missing one: a message each, the rows stay.
    std::ofstream(dir.path() / "empty.var") << "";
    std::ofstream(dir.path() / "other.var") << "[Something]\nKey=1\n";
    struct Case {
        const char* file;
        unsigned reason;
    } cases[] = {{"empty.var", 7608}, {"other.var", 7608}, {"missing.var", 7600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        boxes().shown.clear();
        files().answer((dir.path() / c.file).string());
        click("SSVForm2", "Load");
        ASSERT_EQ(boxTexts().size(), 1u);
        EXPECT_EQ(boxTexts()[0], FormatMessageText(LoadMessage(5755),
                                                   {(dir.path() / c.file).string(), LoadMessage(c.reason)}));
        EXPECT_EQ(t.StatusVar.Cell(1, 1), "MW2");
        EXPECT_EQ(t.StatusVar.Cell(7, 1), "Füllstand");
    }
}

// A character typed into a table of the Windows code page that the code page cannot hold: the save asks
// first (6014); No leaves the file as it was, Yes keeps the code page with "?" for that character alone,
// and the grid shows what the file holds.
TEST_F(VarTable, ACharacterTheCodePageCannotHoldIsSavedAsAQuestionMarkWhenTheUserSaysSo) {
    const stdfs::path ansi = dir.path() / "ansi.var";
    const std::string original = "[Varlist]\r\nOperand1=MW0\r\nKommentar1=F\xFCllstand\r\n";
    std::ofstream(ansi, std::ios::binary) << original;
    start();
    TSSVForm& t = table(2);
    QTableView* view = shownGrid(t);
    ASSERT_NE(view, nullptr);
    files().answer(ansi.string());
    click("SSVForm2", "Load");
    ASSERT_TRUE(t.TableFileIsCp1252());
    typeInto(view, 2, 7, "x\u03A9y", Qt::Key_Return);
    ASSERT_EQ(t.StatusVar.Cell(7, 2), "x\u03A9y");

    const std::string replace = ui::ReplaceFileQuestion(ansi.string());
    boxes().answer(6); // replace ansi.var
    boxes().answer(7); // No
    files().answer(ansi.string());
    click("SSVForm2", "Save");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{replace, LoadMessage(6014)}));
    EXPECT_EQ(fileText(ansi), original);
    EXPECT_EQ(t.StatusVar.Cell(7, 2), "x\u03A9y");

    boxes().answer(6); // replace ansi.var
    boxes().answer(6); // Yes
    files().answer(ansi.string());
    click("SSVForm2", "Save");
    const std::string written = fileText(ansi);
    EXPECT_NE(written.find("Kommentar1=F\xFCllstand"), std::string::npos) << written;
    EXPECT_NE(written.find("Kommentar2=x?y"), std::string::npos) << written;
    EXPECT_EQ(written.find('\xC3'), std::string::npos) << "no UTF-8 in the file";
    EXPECT_EQ(t.StatusVar.Cell(7, 2), "x?y");
    EXPECT_EQ(boxTexts().size(), 4u);
}

// What became of a control write made while the PLC answers: a write that went is not mentioned; one the
// PLC refused, or one the item library gave up after three broken connections, is named in the message
// list with its time.
TEST_F(VarTable, RefusedAndGivenUpControlWritesAreNamedInTheMessageList) {
    start();
    TSSVForm& t = table(1);
    rows(t, {{"MW10", "KH"}, {"MW12", "KH"}, {"MW14", "KH"}});
    connectShown(1);
    click("SSVForm1", "StatVar");
    ASSERT_TRUE(t.StatVar.Down());
    script("WriteState1=1\nWriteState2=1\nWriteState3=1\n"); // all three wait at first
    for (int r = 1; r <= 3; ++r) {
        t.StatusVar.SetCell(4, r, "12");
        t.ControlMark[r] = true;
    }
    click("SSVForm1", "SteuVar");
    tick(100);
    auto& list = *DynamicForms.MessageForm;
    EXPECT_TRUE(list.MessBox.Items().empty());
    script("WriteState1=2\nWriteState2=3\nWriteState3=4\n");
    tick(100);
    EXPECT_EQ(
        list.MessBox.Items(),
        (std::vector<std::string>{"VAR 002 MW12: Steuerwert 12 um 12:34:56 von der SPS abgewiesen.",
                                  "VAR 003 MW14: Steuerwert 12 nach drei Verbindungsabbrüchen aufgegeben "
                                  "(12:34:56)."}));
    EXPECT_TRUE(list.Visible());
    tick(1000);
    EXPECT_EQ(list.MessBox.Items().size(), 2u) << "each is named once";
    EXPECT_TRUE(boxTexts().empty());
}
