// What a user types into Topaxa's parameter window reaches the project exactly as typed or is refused by
// name, and the window shows what is stored. Real keys and mouse clicks into the Qt widgets of the demo
// projects and of a new Ethernet project (offscreen); the tables read back, the images the tree's export
// button writes read back, the project closed and opened again.
#include "configurator/wiring/tests/TypedFixture.h"

#include "configurator/profibus/ProfiDPImage.h"
#include "configurator/profibus/tests/ValuesGsd.h"

#include <fstream>

namespace {

// A slave whose user parameters are of every kind an editor writes: a bit and a bit area sharing byte 0, a
// byte chosen by its text, a byte and a word typed. The bytes are 0 unless set.
constexpr const char* EveryKindGsd = R"(#Profibus_DP
GSD_Revision = 2
Vendor_Name = "Prueflabor"
Model_Name = "PRM-Test"
Ident_Number = 0x4712
Protocol_Ident = 0
Station_Type = 0
1.5M_supp = 1
MaxTsdr_1.5M = 150
Slave_Family = 3
Freeze_Mode_supp = 0
Sync_Mode_supp = 0
Min_Slave_Intervall = 1
Modular_Station = 1
Max_Module = 1
Max_Input_Len = 1
Max_Output_Len = 1
Max_Diag_Data_Len = 6
User_Prm_Data_Len = 5
Max_User_Prm_Data_Len = 5
Ext_User_Prm_Data_Const(0) = 0x00,0x00,0x00,0x00,0x00
Ext_User_Prm_Data_Ref(0) = 1
Ext_User_Prm_Data_Ref(0) = 2
Ext_User_Prm_Data_Ref(1) = 3
Ext_User_Prm_Data_Ref(2) = 4
Ext_User_Prm_Data_Ref(3) = 5
PrmText = 1
Text(0) = "slow"
Text(7) = "fast"
EndPrmText
ExtUserPrmData = 1 "Watchdog"
Bit(7) 0 0-1
EndExtUserPrmData
ExtUserPrmData = 2 "Filter"
BitArea(0-3) 0 0-15
EndExtUserPrmData
ExtUserPrmData = 3 "Speed"
Unsigned8 0 0-7
Prm_Text_Ref = 1
EndExtUserPrmData
ExtUserPrmData = 4 "Trim"
Unsigned8 0 0-200
EndExtUserPrmData
ExtUserPrmData = 5 "Period"
Unsigned16 0 0-60000
EndExtUserPrmData
Module = "1DI" 0x10
EndModule
)";

// A slave whose text rows allow less than their tables name, laid out as makers do it. Byte 0 "Speed" (its
// table names 0, 1 and 3 of 0 to 3, and stands after the one of the row behind it), byte 1 "Mode" (texts
// Off and On), bit 7 of byte 2 "Locked" and bits 0 to 2 of byte 3 "Low bits", both allowed 0 alone though
// their table names 0 and 1; byte 4 "Level", its name padded with blanks inside its quotes (shown without
// them), its range reaching below what its Unsigned8 holds.
constexpr const char* TextRowsGsd = R"(#Profibus_DP
GSD_Revision = 3
Vendor_Name = "Messwerk"
Model_Name = "Text-Rows"
Ident_Number = 0x0B18
Protocol_Ident = 0
Station_Type = 0
1.5M_supp = 1
MaxTsdr_1.5M = 150
Slave_Family = 3
Freeze_Mode_supp = 0
Sync_Mode_supp = 0
Min_Slave_Intervall = 1
Modular_Station = 1
Max_Module = 1
Max_Input_Len = 1
Max_Output_Len = 1
Max_Diag_Data_Len = 6
Max_User_Prm_Data_Len = 8
Ext_User_Prm_Data_Const(0) = 0x00,0x00,0x00,0x00,0x00
Ext_User_Prm_Data_Ref(0) = 1
Ext_User_Prm_Data_Ref(1) = 2
Ext_User_Prm_Data_Ref(2) = 3
Ext_User_Prm_Data_Ref(3) = 4
Ext_User_Prm_Data_Ref(4) = 5
PrmText = 1
Text(0) = "Off"
Text(1) = "On"
EndPrmText
PrmText = 2
Text(0) = "slow"
Text(1) = "medium"
Text(3) = "fast"
EndPrmText
ExtUserPrmData = 1 "Speed"
Unsigned8 1 0-3
Prm_Text_Ref = 2
EndExtUserPrmData
ExtUserPrmData = 2 "Mode"
Unsigned8 1 0-1
Prm_Text_Ref = 1
EndExtUserPrmData
ExtUserPrmData = 3 "Locked"
Bit(7) 0 0-0
Prm_Text_Ref = 1
EndExtUserPrmData
ExtUserPrmData = 4 "Low bits"
BitArea(0-2) 0 0-0
Prm_Text_Ref = 1
EndExtUserPrmData
ExtUserPrmData = 5 "Level           "
Unsigned8 0 -1-255
EndExtUserPrmData
Module = "1DI" 0x10
EndModule
)";

class Typed : public TypedWindow {};

// A slave's parameters set on its page "Slaveparameter" reach its `Parameter` bytes on OK, the DP master
// image the export writes, and the page after the project is closed and opened again.
TEST_F(Typed, SlaveParametersReachTheTableTheImageAndTheReopenedPage) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    {
        std::ofstream gsd(program.path() / "GSD" / "Deutsch" / "PRMTEST.GSD", std::ios::binary);
        gsd << EveryKindGsd;
    }
    ASSERT_NE(slave(nodeAt(Master), "5", "I/O", "PRM-Test"), nullptr);
    const Path everyKind = {0, 0, 2};
    ASSERT_NE(module(nodeAt(everyKind), "1DI", "", "10", ""), nullptr);
    ASSERT_FALSE(TVForm1->Editing());
    (*qtBoxes)->shown.clear();

    struct Setting {
        const char* parameter;
        QString value;
        std::string shown; // what the editor shows after the project is opened again
    };
    struct Case {
        const char* what;
        Path node;
        int row; // in K0.db
        std::vector<Setting> settings;
        std::vector<std::uint8_t> bytes; // the slave's own parameter bytes
    };
    const Case cases[] = {
        // Byte 2: the constant 01, "Slots from 1" bit 0 (on by default), "Diagnosis" bit 1.
        {"Kompakt: diagnosis on", Kompakt, 0, {{"Diagnosis", "enabled", "enabled"}}, {0x00, 0x00, 0x03}},
        {"Kompakt: slots from 1 off", Kompakt, 0, {{"Slots from 1", "off", "off"}}, {0x00, 0x00, 0x02}},
        // Byte 0 the constant 80, byte 1 "Verhalten bei Störung" in bit 0.
        {"Ventilinsel: outputs kept",
         Ventilinsel,
         1,
         {{"Verhalten bei Störung", QString::fromUtf8("Ausgänge halten"), "Ausgänge halten"}},
         {0x80, 0x01}},
        // Byte 0: watchdog bit 7 and filter bits 0-3; speed by its text; trim and period typed.
        {"every kind of editor",
         everyKind,
         2,
         {{"Watchdog", "1", "1"},
          {"Filter", "9", "9"},
          {"Speed", "fast", "fast"},
          {"Trim", "200", "200"},
          {"Period", "60000", "60000"}},
         {0x89, 0x07, 0xC8, 0xEA, 0x60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nodeAt(c.node)->SetExpanded(true); // its modules in view
        reselect(c.node);
        ASSERT_GT(nodeAt(c.node)->Count(), 0);
        showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterTabSheet"));
        for (const Setting& s : c.settings)
            setParameter(s.parameter, s.value);
        const auto answers = pressOk();
        EXPECT_TRUE(answers.empty()) << answers.front();
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_EQ(stored("K0.db", c.row, "Parameter", c.bytes.size()), c.bytes);
        // The byte display shows them too.
        showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterwerteTabSheet"));
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", c.bytes[i]);
            EXPECT_EQ(DBForm->SlaveGrid.Cell(static_cast<int>(i % 8) + 1, static_cast<int>(i / 8) + 1), hex)
                << "byte " << i;
        }
    }

    // The exported image carries every slave's bytes, in the slaves' order.
    const auto image = exportMaster(Master, "master.2bf");
    ASSERT_TRUE(image);
    const auto records = dpimage::SlaveRecords(*image);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    const std::vector<std::uint8_t> own[] = {cases[1].bytes, cases[2].bytes, cases[3].bytes};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t at = (*records)[k].position + dpimage::HeaderSize + dpimage::UserParams;
        ASSERT_LE(at + own[k].size(), image->size());
        EXPECT_EQ(std::vector<std::uint8_t>(image->begin() + static_cast<std::ptrdiff_t>(at),
                                            image->begin() + static_cast<std::ptrdiff_t>(at + own[k].size())),
                  own[k])
            << "slave " << k;
    }

    // Opened again, each page shows what was set.
    ASSERT_NO_FATAL_FAILURE(reopen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reselect(c.node);
        showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterTabSheet"));
        for (const Setting& s : c.settings)
            EXPECT_EQ(shownValue(s.parameter), s.shown) << s.parameter;
    }
}

// The CPU number is kept in a word of the CPU image: a number within it reaches C0.db and the image the
// export writes; one stored beyond it (by an older version) is refused by the export naming the CPU image.
TEST_F(Typed, CpuNumberReachesTheTableAndTheCpuImage) {
    const bool opened = openDemo("Demo.kpj", [](const stdfs::path& tables) {
        auto cpus = open(tables, "C0.db");
        cpus->first();
        cpus->next();
        cpus->edit();
        cpus->fieldByName("CpuTyp").setAsInteger(101);
        cpus->fieldByName("CpuNr").setAsInteger(99999999);
        cpus->post();
    });
    if (!opened) GTEST_SKIP() << "the build made no demo project";
    const Path iecCpu = {0, 0}, oldCpu = {0, 1};
    for (const char* typed : {"65535", "0", "4711"}) {
        SCOPED_TRACE(typed);
        reselect(iecCpu);
        showSheetOf("CpuNr");
        typeKeys("CpuNr", typed);
        EXPECT_EQ(lineEditOf("CpuNr")->text().toStdString(), typed);
        const auto answers = pressOk();
        EXPECT_TRUE(answers.empty()) << answers.front();
        auto c0 = open(data, "C0.db");
        c0->first();
        EXPECT_EQ(c0->fieldByName("CpuNr").asInteger(), std::stoi(typed));
        select(nodeAt(iecCpu));
        const std::size_t from = (*qtBoxes)->shown.size();
        const std::string file = std::string("cpu") + typed + ".cfg";
        dialogs->answer((work.path() / file).string());
        click("TVForm1", "BBExport");
        EXPECT_EQ(shownSince(from), std::vector<std::string>());
        const auto image = platform::fs::readFile(work.path() / file);
        ASSERT_TRUE(image && image->size() == 6524u);
        const auto word =
            static_cast<std::uint8_t>((*image)[4892]) | static_cast<std::uint8_t>((*image)[4893]) << 8;
        EXPECT_EQ(word, std::stoi(typed));
    }

    select(nodeAt(oldCpu));
    const std::size_t from = (*qtBoxes)->shown.size();
    dialogs->answer((work.path() / "old.cfg").string());
    click("TVForm1", "BBExport");
    EXPECT_EQ(shownSince(from),
              std::vector<std::string>{text(5647, {"99999999", caption("CpuNr"), "0", "65535"})});
    EXPECT_NE(LoadMessage(MsgNo(5647)).find("CPU-Image"), std::string::npos);
    EXPECT_FALSE(stdfs::exists(work.path() / "old.cfg"));
}

// The TSAP boxes of the transport and datagram pages: each key typed into one box shows its twin what the
// record now holds (hex of the ASCII text, the characters of the hex digits); OK stores both as shown, and
// the page shows them again.
TEST_F(Typed, TsapBoxesFollowEachOtherKeyByKey) {
    ASSERT_NO_FATAL_FAILURE(ethernetProject({"BBTrans", "BBData"}));
    (*qtBoxes)->shown.clear();
    struct Case {
        Path node;
        const char *box, *twin;
        QString keys;
        std::vector<std::string> twinAfterEachKey;
        const char *field, *twinField;
    };
    const Case cases[] = {
        {{0, 0, 0},
         "TransFremderTsapAsc",
         "TransFremderTsapHex",
         "ABC",
         {"41", "4142", "414243"},
         "FremderTsapAsc",
         "FremderTsapHex"},
        {{0, 0, 0},
         "TransLokalTsapHex",
         "TransLokalTsapAsc",
         "4a4B",
         {"", "J", "J", "JK"},
         "LokalerTsapHex",
         "LokalerTsapAsc"},
        {{0, 0, 1},
         "DataLokalTsapAsc",
         "DataLokalTsapHex",
         "xy",
         {"78", "7879"},
         "LokalerTsapAsc",
         "LokalerTsapHex"},
        {{0, 0, 1},
         "DataFremdTsapHex",
         "DataFremdTsapAsc",
         "3132",
         {"", "1", "1", "12"},
         "FremderTsapHex",
         "FremderTsapAsc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        reselect(c.node);
        showSheetOf(c.box);
        QLineEdit* edit = lineEditOf(c.box);
        QLineEdit* twin = lineEditOf(c.twin);
        ASSERT_TRUE(edit && twin);
        edit->setFocus();
        edit->selectAll();
        for (int k = 0; k < c.keys.size(); ++k) {
            QTest::keyClick(edit, c.keys[k].toLatin1());
            renderer->flush();
            EXPECT_EQ(twin->text().toStdString(), c.twinAfterEachKey.at(static_cast<std::size_t>(k)))
                << "after " << c.keys.left(k + 1).toStdString();
        }
        const std::string typed = edit->text().toStdString(), shownTwin = twin->text().toStdString();
        const auto answers = pressOk();
        EXPECT_TRUE(answers.empty()) << answers.front();
        auto t = open(data, childTable(nodeAt({0, 0})));
        t->first();
        t->moveBy(c.node.back());
        EXPECT_EQ(t->fieldByName(c.field).asString(), typed);
        EXPECT_EQ(t->fieldByName(c.twinField).asString(), shownTwin);
        reselect(c.node);
        EXPECT_EQ(lineEditOf(c.box)->text().toStdString(), typed);
        EXPECT_EQ(lineEditOf(c.twin)->text().toStdString(), shownTwin);
    }
}

// A reserved range over addresses in use is refused naming those of its addresses that are taken.
TEST_F(Typed, AReservedRangeNamesTheAddressesTaken) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    // The message says which addresses are taken.
    ASSERT_NE(text(7235, {"E", "0", "5", "1"}), text(7235, {"E", "0", "5", "2"}));
    struct Case {
        const char *from, *to, *taken;
    };
    // The 8DI module holds input 0, the first range 100 to 103.
    for (const Case& c :
         {Case{"0", "5", "0"}, Case{"90", "101", "100-101"}, Case{"0", "255", "0, 100-103"}}) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        reselect(Master);
        typeKeys("EAdrVon2", c.from);
        typeKeys("EAdrBis2", c.to);
        EXPECT_EQ(pressOk(),
                  std::vector<std::string>{text(7235, {caption("EAdrVon2"), c.from, c.to, c.taken})});
        clickButton("AbbrechenBitBtn");
    }
}

// After a switch of language the job kind box shows its chosen kind in the new language at once, closed
// as it is, and an OK after it keeps the stored kind.
TEST_F(Typed, TheJobKindShowsTheNewLanguageAtOnce) {
    ASSERT_NO_FATAL_FAILURE(ethernetProject({"BBTrans"}));
    reselect({0, 0, 0});
    auto* box = formWidget<QComboBox>("TransAuftragsartCBox");
    ASSERT_NE(box, nullptr);
    choose(box, "Write passiv");
    auto answers = pressOk();
    EXPECT_TRUE(answers.empty()) << answers.front();
    for (const auto& [english, shown] :
         {std::pair{true, "Write passive"}, std::pair{false, "Write passiv"}}) {
        SCOPED_TRACE(shown);
        (english ? MForm->MMenu_Englisch : MForm->MMenu_Deutsch).Click();
        renderer->flush();
        EXPECT_EQ(box->currentText().toStdString(), shown);
        EXPECT_EQ(Need<ui::ComboBox>(*DBForm, "TransAuftragsartCBox").Text(), shown);
        // Another box of the page changed and confirmed: the job kind stays as it was.
        typeKeys("TransVerbindungsname", english ? "Connection" : "Verbindung");
        answers = pressOk();
        EXPECT_TRUE(answers.empty()) << answers.front();
        auto t = open(data, childTable(nodeAt({0, 0})));
        t->first();
        EXPECT_EQ(t->fieldByName("Auftragsart0").asInteger(), 5);
        EXPECT_EQ(box->currentText().toStdString(), shown);
    }
}

// A LAN shows a bus name, a baud rate and a repeater, like its bus parameters, only when it is a Profibus
// LAN: the Ethernet and CPU LANs of a project show their name alone.
TEST_F(Typed, OnlyAProfibusLanShowsItsBus) {
    newProject(1);
    ok();
    activate();
    for (ui::MenuItem* bus : {&MForm->Profi, &MForm->CPU}) {
        bus->Click();
        select(root());
        click("TVForm1", "BBLan");
        clickButton("OKBitBtn");
        ASSERT_FALSE(TVForm1->Editing());
    }
    const auto types = rows("LANS.DB", "LanTyp");
    ASSERT_EQ(types.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const bool profibus = types[static_cast<std::size_t>(i)] == "2";
        SCOPED_TRACE(types[static_cast<std::size_t>(i)]);
        select(root((i + 1) % 3)); // the LAN shown anew, after another one
        select(root(i));
        renderer->flush();
        showSheet(DBForm->LanPageControl, Need<ui::TabSheet>(*DBForm, "LanTabSheet1"));
        QWidget* form = window("DBForm");
        for (const char* box :
             {"LabelBusbezeichnung", "Busbezeichnung", "LabelBaudrate", "Baudrate", "BusRepeater"}) {
            auto* w = formWidget<QWidget>(box);
            ASSERT_NE(w, nullptr) << box;
            EXPECT_EQ(w->isVisibleTo(form), profibus) << box;
        }
        EXPECT_TRUE(formWidget<QWidget>("LanName")->isVisibleTo(form));
        EXPECT_EQ(Need<ui::TabSheet>(*DBForm, "BusparameterSheet").TabVisible(), profibus);
    }
}

// A maker's slave and module whose parameter lines carry signs, hex numbers, lists with and without texts,
// a bit, a bit area and one block at four offsets (ValuesGsd.h), added with the tree's buttons: the first
// OK stores the maker's defaults; a value typed is stored as typed or refused naming the parameter and what
// it takes, nothing stored; the bytes reach the tables, the exported image and the pages opened again.
TEST_F(Typed, GsdValuesAreStoredAsTypedOrRefusedByName) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    {
        std::ofstream gsd(program.path() / "GSD" / "Deutsch" / "VALUES.GSD", std::ios::binary);
        gsd << ValuesGsd;
    }
    using Bytes = std::vector<std::uint8_t>;
    const Path values = {0, 0, 2}, module = {0, 0, 2, 0};
    const auto slaveBytes = [&] { return stored("K0.db", 2, "Parameter", 8); };
    const auto moduleBytes = [&] { return stored(childTable(nodeAt(values)), 0, "Parameter", 12); };

    // The slave and its module as a user adds them, confirmed with the maker's defaults.
    select(nodeAt(Master));
    click("TVForm1", "BBSlave");
    choose(formWidget<QComboBox>("SlaveFamilie"), "I/O");
    choose(formWidget<QComboBox>("Stationstyp"), "AI-Signed");
    typeKeys("SlaveAdresse", "5");
    auto answers = pressOk();
    ASSERT_TRUE(answers.empty()) << answers.front();
    // Wire break 0 and smoothing 2 (bits 4-6), mode "Voltage" 1, offset -50, setup 0x4802, filter 0x10, trim
    // -1.
    EXPECT_EQ(slaveBytes(), (Bytes{0x20, 0x01, 0xFF, 0xCE, 0x48, 0x02, 0x10, 0xFF}));
    select(nodeAt(values));
    click("TVForm1", "BBModul");
    choose(formWidget<QComboBox>("ModulTyp"), "4AI U/I");
    typeKeys("ModulEAdr", "200");
    answers = pressOk();
    ASSERT_TRUE(answers.empty()) << answers.front();
    // The constants, gain 0, the limit value -6912 (E5 00) of each of the four channels.
    EXPECT_EQ(moduleBytes(), (Bytes{0x68, 0x8E, 0x00, 0x00, 0xE5, 0x00, 0xE5, 0x00, 0xE5, 0x00, 0xE5, 0x00}));

    // The editor of a row by the parameter's offset (the channels share a name).
    const auto editorAt = [&](const std::string& offset) {
        for (int r = 0; r < DBForm->ParaGrid.RowCount(); ++r)
            if (DBForm->ParaGrid.Cell(ParaOffset, r) == offset && !DBForm->ParaGrid.Cell(ParaRef, r).empty())
                return "edValue_" + std::to_string(r);
        return std::string();
    };
    const auto showParameters = [&](const Path& node) {
        reselect(node);
        if (node == values)
            showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterTabSheet"));
        else
            showSheet(DBForm->DPModulPageControl, Need<ui::TabSheet>(*DBForm, "DPModulparameterTabSheet"));
    };

    // Values the rows do not take: refused by the parameter's name, with its range (cut to its data type)
    // or its list; the row keeps its bytes.
    struct Refused {
        Path node;
        std::string editor; // the parameter's name, or its offset
        QString typed;
        std::string message;
    };
    const Refused refused[] = {
        {values, "Wire break", "2", text(7213, {"Wire break", "0, 1"})},
        {values, "Smoothing", "8", text(7236, {"Smoothing", "0", "7"})},
        {values, "Temperature offset", "-101", text(7236, {"Temperature offset", "-100", "100"})},
        {values, "Channel setup", "65536", text(7236, {"Channel setup", "0", "65535"})},
        {values, "Channel setup", "0x4802", text(7236, {"Channel setup", "0", "65535"})},
        {values, "Filter", "17", text(7213, {"Filter", "0, 16, 32"})},
        {values, "Trim", "128", text(7236, {"Trim", "-128", "127"})},
        {module, "2", "32768", text(7236, {"Gain", "-32768", "32767"})},
        {module, "10", "32512", text(7236, {"Limit value", "-32512", "32511"})},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.editor + " " + c.typed.toStdString());
        showParameters(c.node);
        const std::string editor = c.node == values ? editorOf(c.editor) : editorAt(c.editor);
        ASSERT_FALSE(editor.empty());
        const Bytes before = c.node == values ? slaveBytes() : moduleBytes();
        typeKeys(editor, c.typed);
        EXPECT_EQ(pressOk(), std::vector<std::string>{c.message});
        EXPECT_TRUE(TVForm1->Editing());
        clickButton("AbbrechenBitBtn");
        EXPECT_EQ(c.node == values ? slaveBytes() : moduleBytes(), before);
    }

    // Values the rows take: stored as typed.
    struct Taken {
        std::string editor;
        QString typed;
        std::string shown; // after the project is opened again
    };
    const Taken slaveTaken[] = {{"Wire break", "1", "1"},
                                {"Smoothing", "7", "7"},
                                {"Mode", "Current", "Current"},
                                {"Temperature offset", "-100", "-100"},
                                {"Channel setup", "65535", "65535"},
                                {"Filter", "32", "32"},
                                {"Trim", "-128", "-128"}};
    const Taken moduleTaken[] = {{"2", "-32768", "-32768"},
                                 {"4", "-32512", "-32512"},
                                 {"6", "", "-6912"},
                                 {"8", "", "-6912"},
                                 {"10", "32511", "32511"}};
    showParameters(values);
    for (const Taken& t : slaveTaken)
        setParameter(t.editor, t.typed);
    answers = pressOk();
    EXPECT_TRUE(answers.empty()) << answers.front();
    const Bytes slave = {0x71, 0x03, 0xFF, 0x9C, 0xFF, 0xFF, 0x20, 0x80};
    EXPECT_EQ(slaveBytes(), slave);
    showParameters(module);
    for (const Taken& t : moduleTaken)
        if (!t.typed.isEmpty()) typeKeys(editorAt(t.editor), t.typed);
    answers = pressOk();
    EXPECT_TRUE(answers.empty()) << answers.front();
    const Bytes modul = {0x68, 0x8E, 0x80, 0x00, 0x81, 0x00, 0xE5, 0x00, 0xE5, 0x00, 0x7E, 0xFF};
    EXPECT_EQ(moduleBytes(), modul);

    // The exported image carries the slave's bytes and its module's behind them, as the device reads them.
    const auto image = exportMaster(Master, "values.2bf");
    ASSERT_TRUE(image);
    const auto records = dpimage::SlaveRecords(*image);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    Bytes both = slave;
    both.insert(both.end(), modul.begin(), modul.end());
    const std::size_t at = (*records)[2].position + dpimage::HeaderSize + dpimage::UserParams;
    ASSERT_LE(at + both.size(), image->size());
    EXPECT_EQ(Bytes(image->begin() + static_cast<std::ptrdiff_t>(at),
                    image->begin() + static_cast<std::ptrdiff_t>(at + both.size())),
              both);

    // Opened again, the pages show the values as typed.
    ASSERT_NO_FATAL_FAILURE(reopen());
    showParameters(values);
    for (const Taken& t : slaveTaken)
        EXPECT_EQ(shownValue(t.editor), t.shown) << t.editor;
    showParameters(module);
    for (const Taken& t : moduleTaken) {
        auto* box = formWidget<QComboBox>(editorAt(t.editor).c_str());
        ASSERT_NE(box, nullptr) << t.editor;
        EXPECT_EQ(box->currentText().toStdString(), t.shown) << t.editor;
    }
}

// A slave whose text rows allow less than their tables name (TextRowsGsd), added and set as a user does:
// its first OK takes every default; a stored value without a text (as a device's image may hold) leaves
// the rows behind it their texts, wherever their tables stand; a text whose value the row's range forbids
// is neither offered nor taken, -1 is no Unsigned8 whatever the range says, and each refusal names the
// parameter as its editor reads, without the maker's padding; nothing refused reaches the table or the
// exported image, what the rows take does.
TEST_F(Typed, GsdTextRowsTakeOnlyTheValuesOfTheirRange) {
    if (!openDemo("Profibus.kpj")) GTEST_SKIP() << "the build made no demo project";
    {
        std::ofstream gsd(program.path() / "GSD" / "Deutsch" / "TEXTROWS.GSD", std::ios::binary);
        gsd << TextRowsGsd;
    }
    using Bytes = std::vector<std::uint8_t>;
    const Path node = {0, 0, 2};
    const auto bytes = [&] { return stored("K0.db", 2, "Parameter", 5); };

    select(nodeAt(Master));
    click("TVForm1", "BBSlave");
    choose(formWidget<QComboBox>("SlaveFamilie"), "I/O");
    choose(formWidget<QComboBox>("Stationstyp"), "Text-Rows");
    typeKeys("SlaveAdresse", "5");
    auto answers = pressOk();
    ASSERT_EQ(answers, std::vector<std::string>{});
    EXPECT_EQ(bytes(), (Bytes{0x01, 0x01, 0x00, 0x00, 0x00}));

    // Speed 2, which its table names no text for, stored while the project is closed (as an image of the
    // device may bring it), and the project opened again.
    QWidget* main = window("MForm");
    ASSERT_NE(main, nullptr);
    QTest::mouseClick(main->findChild<QToolButton*>("BBClose"), Qt::LeftButton);
    renderer->flush();
    ASSERT_TRUE(TVForm1->TreeView1.Roots().empty());
    {
        auto t = open(data, "K0.db");
        t->first();
        t->moveBy(2);
        t->edit();
        const Bytes two = {0x02, 0x01, 0x00, 0x00, 0x00};
        t->fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(two.data(), two.size()));
        t->post();
    }
    SetProjectPath((work.path() / "Demo").string(), project);
    OpenProject(false);
    TVForm1->ExpandFully(root());
    activate();
    reselect(node);
    showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterTabSheet"));
    EXPECT_EQ(shownValue("Speed"), "2");
    EXPECT_EQ(shownValue("Mode"), "On");
    setParameter("Speed", "medium");
    answers = pressOk();
    ASSERT_EQ(answers, std::vector<std::string>{});
    EXPECT_EQ(bytes(), (Bytes{0x01, 0x01, 0x00, 0x00, 0x00}));
    // The texts each editor offers.
    const auto offered = [&](const std::string& parameter) {
        auto* box = formWidget<QComboBox>(editorOf(parameter).c_str());
        std::vector<std::string> texts;
        if (!box) return texts;
        box->lineEdit()->setFocus();
        renderer->flush();
        for (int i = 0; i < box->count(); ++i)
            texts.push_back(box->itemText(i).toStdString());
        return texts;
    };
    EXPECT_EQ(offered("Locked"), std::vector<std::string>{"Off"});
    EXPECT_EQ(offered("Low bits"), std::vector<std::string>{"Off"});
    EXPECT_EQ(offered("Mode"), (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(offered("Speed"), (std::vector<std::string>{"slow", "medium", "fast"}));

    struct Refused {
        const char* parameter;
        QString typed;
        std::string message;
    };
    const Refused refused[] = {
        {"Locked", "On", text(7213, {"Locked", "Off"})},
        {"Low bits", "On", text(7213, {"Low bits", "Off"})},
        {"Speed", "2", text(7213, {"Speed", "slow, medium, fast"})},
        {"Level", "-1", text(7236, {"Level", "0", "255"})},
        {"Level", "256", text(7236, {"Level", "0", "255"})},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(std::string(c.parameter) + " " + c.typed.toStdString());
        reselect(node);
        showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterTabSheet"));
        const Bytes before = bytes();
        setParameter(c.parameter, c.typed);
        EXPECT_EQ(pressOk(), std::vector<std::string>{c.message});
        EXPECT_TRUE(TVForm1->Editing());
        clickButton("AbbrechenBitBtn");
        EXPECT_EQ(bytes(), before);
    }

    reselect(node);
    showSheet(DBForm->DPSlavePageControl, Need<ui::TabSheet>(*DBForm, "DPSlaveparameterTabSheet"));
    setParameter("Speed", "fast");
    setParameter("Mode", "Off");
    setParameter("Locked", "Off");
    setParameter("Level", "255");
    answers = pressOk();
    ASSERT_EQ(answers, std::vector<std::string>{});
    const Bytes taken = {0x03, 0x00, 0x00, 0x00, 0xFF};
    EXPECT_EQ(bytes(), taken);

    const auto image = exportMaster(Master, "textrows.2bf");
    ASSERT_TRUE(image);
    const auto records = dpimage::SlaveRecords(*image);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    const std::size_t at = (*records)[2].position + dpimage::HeaderSize + dpimage::UserParams;
    ASSERT_LE(at + taken.size(), image->size());
    EXPECT_EQ(Bytes(image->begin() + static_cast<std::ptrdiff_t>(at),
                    image->begin() + static_cast<std::ptrdiff_t>(at + taken.size())),
              taken);
}

} // namespace
