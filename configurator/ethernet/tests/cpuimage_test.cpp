// The CPU image (".cfg") and the data-block file (".s5d") on real projects with the program's CPU and module
// records: the byte tables of a fixture CPU, the limits that refuse an export before anything is written,
// the files' temporary writes, the DB1 text and the template's fields, and the module type table kept in
// step with the "DPQ20" GSD file.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/DataModule1.h"
#include "configurator/ethernet/CpuImage.h"
#include "configurator/ethernet/CpuImageLayout.h"
#include "configurator/ethernet/CpuModuleTypes.h"
#include "configurator/ethernet/DB1S5d.h"
#include "configurator/profibus/ProfiCpu.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "platform/fs/fs.h"

#include <fstream>
#include <map>
#include <set>

namespace {

namespace L = cpuimage;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const stdfs::path& p) {
    const auto s = platform::fs::readFile(p);
    return s ? Bytes(s->begin(), s->end()) : Bytes();
}
unsigned Word(const Bytes& b, std::size_t off) {
    return b.at(off) | (b.at(off + 1) << 8);
}
Bytes Half(const Bytes& b, int address, bool output) {
    const std::size_t off = L::Descriptors + 8 * static_cast<std::size_t>(address) + (output ? 4 : 0);
    return Bytes(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off) + 4);
}
std::string Counted(const Bytes& b, std::size_t off) {
    return std::string(b.begin() + static_cast<long>(off) + 1,
                       b.begin() + static_cast<long>(off) + 1 + b.at(off));
}

// A field value for a row: an empty text clears the field.
using Values = std::map<std::string, std::string>;

class CpuImageProject : public Tree {
protected:
    void SetUp() override {
        Tree::SetUp();
        stdfs::copy(stdfs::path(SUITE_DIR) / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
        RangeEA.ClearMaps();
        GSDSlave = TGSDSlave{};
    }

    // Sets fields of row `index` of a project table and posts it.
    void setRow(const std::string& table, int index, const Values& values) {
        DataTable.CloseAllTables();
        Table t;
        t.setDatabaseName(data);
        t.setTableName(table);
        t.open();
        t.first();
        t.moveBy(index);
        t.edit();
        for (const auto& [name, value] : values) {
            auto& f = t.fieldByName(name);
            if (value.empty())
                f.clear();
            else if (name == "Parameter")
                f.setAsBytes(*platform::bytes::fromHex(value));
            else if (value == "true" || value == "false")
                f.setAsBoolean(value == "true");
            else if (name == "ModulTyp" || name == "Kennung" || name == "CpuName" || name == "DBModule" ||
                     name == "Symboldateiname" || name == "Datum" || name == "Uhrzeit" ||
                     name.rfind("Oper", 0) == 0 || name.rfind("Etikett", 0) == 0 || name == "Logo")
                f.setAsString(value);
            else
                f.setAsInteger(std::stoi(value));
        }
        t.post();
    }
    // A CPU-bus project with one CPU of the type code.
    ui::TreeNode* cpu(int type = 101, const std::string& name = "CPU 1") {
        newProject(0);
        ok();
        select(root());
        ui::TreeNode* node = TVForm1->AddNode(17);
        if (!node) return nullptr;
        ui::control<ui::Edit>(*DBForm, "CPUName")->SetText(name);
        ok();
        setRow(childTable(root()), node->Index(), {{"CpuTyp", std::to_string(type)}});
        return node;
    }
    // A module of the type below the CPU, its row then given the values.
    ui::TreeNode* module(ui::TreeNode* owner, const std::string& type, const Values& values) {
        select(owner);
        ui::TreeNode* node = TVForm1->AddNode(14);
        if (!node) return nullptr;
        DBForm->ModulTyp.UserType(type);
        // The addresses as the user types them (the form's check wants them); the row then gets the values.
        for (auto [field, box] :
             {std::pair{"I_Adress", &DBForm->ModulEAdr}, {"O_Adress", &DBForm->ModulAAdr}}) {
            const auto v = values.find(field);
            const bool typed = v != values.end() && !v->second.empty() && std::stoi(v->second) < 256;
            if (box->Enabled()) box->UserType(typed ? v->second : "");
        }
        ok();
        for (auto& m : boxes->shown)
            refused.push_back(type + ": " + m.text);
        boxes->shown.clear();
        Values all = values;
        all["ModulTyp"] = type;
        setRow(childTable(owner), node->Index(), all);
        return node;
    }
    // The fixture CPU: two digital modules, an analog one with parameter bytes, a counter and a DP master
    // interface module; DP slave areas and a reserved input range.
    ui::TreeNode* fixtureCpu() {
        ui::TreeNode* c = cpu();
        if (!c) return nullptr;
        module(c, "8DI DC24V", {{"I_Adress", "0"}, {"I_Adress_Len", "1"}, {"O_Adress", ""}, {"Logo", "L0"}});
        module(c, "8DI/8DO DC24V",
               {{"I_Adress", "1"}, {"I_Adress_Len", "1"}, {"O_Adress", "0"}, {"O_Adress_Len", "1"}});
        module(c, "2AI U/I", {{"I_Adress", "128"}, {"I_Adress_Len", "4"}, {"O_Adress", ""}});
        module(c, "2CNT 24V/100kHz",
               {{"I_Adress", "10"}, {"I_Adress_Len", "10"}, {"O_Adress", "30"}, {"O_Adress_Len", "10"}});
        module(c, DPMasterInterfaceModule,
               {{"I_Adress", "64"},
                {"I_Adress_Len", "4"},
                {"O_Adress", ""},
                {"Kennung", "/projekte/anlage/profi.2bf"}});
        // Parameter bytes as a CPU module keeps them: byte 0 their number + 2, byte 1 unused.
        for (int k = 0; k < 5; ++k)
            setRow(childTable(c), k, {{"HasPara", k == 2 ? "true" : "false"}});
        setRow(childTable(c), 2, {{"Parameter", "08 02 01 02 00 64 FF 9C"}});
        setRow(childTable(root()), c->Index(),
               {{"CpuSlaveEStart", "250"},
                {"CpuSlaveELen", "10"},
                {"CpuSlaveAStart", "20"},
                {"CpuSlaveALen", "2"},
                {"CpuSlavePRM", "232"},
                {"CpuSlaveDIAG", "250"},
                {"CpuSlaveSTATE", "254"},
                {"ResInput1Von", "60"},
                {"ResInput1Bis", "69"},
                {"Datum", " 01.02.2026 "},
                {"IOCheck", "true"},
                {"Symboldateiname", "anlage.seq"}});
        reselect(c);
        return c;
    }
    // The CPU's row read afresh into the form and the CPU table.
    void reselect(ui::TreeNode* c) {
        DataTable.CloseAllTables();
        select(root());
        select(c);
    }
    std::string path(const std::string& name) { return (work.path() / name).string(); }
    // What the module form refused while the modules were made.
    std::vector<std::string> refused;
};

TEST(CpuModuleTypes, TheTableListsFortyTwoModulesOfTheDpq20GsdFile) {
    const auto table = ModuleTypeTable();
    ASSERT_EQ(table.size(), 42u);
    EXPECT_EQ(DigitalModuleTypes().size(), 18u);
    EXPECT_EQ(AnalogModuleTypes().size(), 9u);
    EXPECT_EQ(CounterModuleTypes().size(), 2u);
    // The GSD file's modules, each with its parameter length.
    const auto gsd = stdfs::path(SUITE_SOURCE_DIR) / "data" / "gsd" / "TELKAR07.gsd";
    std::vector<std::string> names;
    ASSERT_EQ(GSD.ReadModuleNames(gsd, names), 0);
    std::set<std::string> codes;
    for (const auto& row : table) {
        EXPECT_EQ(std::count(names.begin(), names.end(), row.type), 1) << row.type;
        EXPECT_EQ(FindModuleType(row.type), &row);
        EXPECT_TRUE(codes.insert(std::to_string(row.code)).second) << row.type;
        EXPECT_TRUE(row.channel == 1 || row.channel == 2) << row.type;
        // No type is the beginning of another: the GSD reader finds a module by its name's beginning.
        for (const auto& other : names)
            if (other != row.type) {
                EXPECT_NE(other.rfind(row.type, 0), 0u) << row.type << " / " << other;
            }
        int length = -1;
        EXPECT_EQ(GSD.ReadModuleParamLength(gsd, row.type, length), 0);
        EXPECT_LE(length, L::MaxParameterBytes) << row.type;
    }
    for (auto list : {DigitalModuleTypes(), AnalogModuleTypes(), CounterModuleTypes()})
        for (const char* type : list)
            EXPECT_NE(FindModuleType(type), nullptr) << type;
    EXPECT_NE(FindModuleType(DPMasterInterfaceModule), nullptr);
    EXPECT_EQ(FindModuleType("8di dc24v"), nullptr); // with case
    EXPECT_EQ(FindModuleType("8DI"), nullptr);       // the whole text
}

TEST_F(CpuImageProject, TheFixtureCpuGivesItsByteTables) {
    ASSERT_NE(fixtureCpu(), nullptr);
    EXPECT_EQ(refused, std::vector<std::string>());
    ASSERT_EQ(ExportCpuImage(data.string(), path("cpu.cfg")), 0) << boxes->shown.size();
    const Bytes b = ReadBytes(path("cpu.cfg"));
    ASSERT_EQ(b.size(), L::ImageSize);
    EXPECT_EQ(Word(b, L::MarkWord), 220u);
    EXPECT_EQ(Word(b, L::IOCheck), 1u);
    // Counts, address lists and the analog word.
    EXPECT_EQ(Bytes(b.begin() + 4740, b.begin() + 4744), (Bytes{5, 1, 2, 1}));
    EXPECT_EQ(Bytes(b.begin() + 4808, b.begin() + 4811), (Bytes{0, 1, 0}));
    EXPECT_EQ(Bytes(b.begin() + 4744, b.begin() + 4746), (Bytes{0, 0}));
    EXPECT_EQ(Word(b, L::HasAnalog), 1u);
    // Module words: addresses, type codes, parameter bytes.
    const unsigned in[] = {0, 1, 128, 10, 64}, out[] = {0xFFFF, 0, 0xFFFF, 30, 0xFFFF},
                   codes[] = {101, 122, 201, 301, 401};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Word(b, L::IAdress(k)), in[k]) << k;
        EXPECT_EQ(Word(b, L::OAdress(k)), out[k]) << k;
        EXPECT_EQ(Word(b, L::TypeCode(k)), codes[k]) << k;
        EXPECT_EQ(Word(b, L::ParameterCount(k)), k == 2 ? 6u : 0u) << k;
    }
    EXPECT_EQ(Word(b, L::IAdress(5)), 0u); // beyond the modules: zero
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[L::ModulTyp(1)])), "8DI/8DO DC24V");
    EXPECT_EQ(Bytes(b.begin() + L::ParameterBytes(2), b.begin() + L::ParameterBytes(2) + 7),
              (Bytes{1, 2, 0, 0x64, 0xFF, 0x9C, 0}));
    EXPECT_EQ(Counted(b, L::Kennung), "/projekte/anlage/profi.2bf");
    EXPECT_EQ(Half(b, 67, false), (Bytes{4, 3, KindInterface, 0}));
    // Descriptors: digital [k, (i div c)·c, e, i mod c]; analog in channels of 2; counter channels.
    EXPECT_EQ(Half(b, 0, false), (Bytes{0, 0, KindDigital, 0}));
    EXPECT_EQ(Half(b, 1, false), (Bytes{1, 0, KindDigital, 0}));
    EXPECT_EQ(Half(b, 0, true), (Bytes{1, 0, KindDigital, 0}));
    EXPECT_EQ(Half(b, 1, true), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    const Bytes analog[] = {
        {2, 0, KindAnalog, 0}, {2, 0, KindAnalog, 1}, {2, 2, KindAnalog, 0}, {2, 2, KindAnalog, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Half(b, 128 + i, false), analog[i]) << i;
    const std::uint8_t channels[] = {2, 2, 0, 0, 6, 6, 4, 4, 8, 8};
    for (int d = 0; d < 10; ++d) {
        const Bytes expected = {3, channels[d], static_cast<std::uint8_t>(d < 8 ? KindCounter : 2),
                                static_cast<std::uint8_t>(d % 2)};
        EXPECT_EQ(Half(b, 10 + d, false), expected) << d;
        EXPECT_EQ(Half(b, 30 + d, true), expected) << d;
    }
    // Slave areas: the input area from 250 stops at 255; PRM 232, DIAG 250, STATE 254 write nothing.
    for (int a = 250; a < 256; ++a)
        EXPECT_EQ(Half(b, a, false), (Bytes{0, static_cast<std::uint8_t>(a - 250), 251, 0})) << a;
    EXPECT_EQ(Half(b, 20, true), (Bytes{0, 0, 251, 0}));
    EXPECT_EQ(Half(b, 21, true), (Bytes{0, 1, 251, 0}));
    EXPECT_EQ(Half(b, 232, false), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Half(b, 250, true), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(b.begin() + 4978, b.begin() + 4985), (Bytes{250, 10, 20, 2, 232, 250, 254}));
    // CPU fields: counted and plain texts, reserved range, empty encodings.
    EXPECT_EQ(Counted(b, L::CpuName), "CPU 1");
    EXPECT_EQ(Counted(b, L::Symboldateiname), "anlage.seq");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[L::Datum]), 10), "01.02.2026");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[L::CpuTypText])), "Toma 52");
    EXPECT_EQ(Word(b, L::ResInputVon), 60u);
    EXPECT_EQ(Word(b, L::ResInputBis), 69u);
    EXPECT_EQ(Word(b, L::ResInputVon + 2), 0xFFFFu);
    EXPECT_EQ(Word(b, L::ResOutputBis + 6), 0xFFFFu);
    EXPECT_EQ(Word(b, L::CpuTyp), 101u);
    EXPECT_EQ(Word(b, L::Zykluszeit), 500u);
    EXPECT_EQ(Word(b, L::StartNetzEin), 1u);
    // The label file: 13 lines for each module, CR LF.
    const auto label = platform::fs::readFile(work.path() / "cpu.seq");
    ASSERT_TRUE(label);
    EXPECT_EQ(std::count(label->begin(), label->end(), '\n'), 5 * 13);
    EXPECT_EQ(label->rfind("\t;Logo= L0\r\n\t;Title= \r\n\t  \t  \t\r\n", 0), 0u) << *label;
}

TEST_F(CpuImageProject, SlaveAreasBelowTheirLimitsAndEmptyFields) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    setRow(childTable(root()), 0,
           {{"CpuSlaveEStart", ""},
            {"CpuSlaveELen", ""},
            {"CpuSlaveAStart", "5"},
            {"CpuSlaveALen", ""},
            {"CpuSlavePRM", "100"},
            {"CpuSlaveDIAG", "200"},
            {"CpuSlaveSTATE", "40"}});
    reselect(c);
    ASSERT_EQ(ExportCpuImage(data.string(), path("a.b.cfg")), 0);
    const Bytes b = ReadBytes(path("a.b.cfg"));
    EXPECT_EQ(Bytes(b.begin() + 4978, b.begin() + 4985), (Bytes{0xFF, 0, 5, 0, 100, 200, 40}));
    EXPECT_EQ(Half(b, 100, false), (Bytes{0, 0, 252, 0}));
    EXPECT_EQ(Half(b, 123, false), (Bytes{0, 23, 252, 0}));
    EXPECT_EQ(Half(b, 205, true), (Bytes{0, 5, 253, 0}));
    EXPECT_EQ(Half(b, 206, true), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Half(b, 41, false), (Bytes{0, 1, 254, 0}));
    EXPECT_EQ(Half(b, 5, true), (Bytes{0xFF, 0xFF, 0xFF, 0xFF})); // an output start without length
    // No module table: no modules, an empty label file named by the first dot.
    EXPECT_EQ(b[L::ModuleCount], 0);
    EXPECT_EQ(platform::fs::readFile(work.path() / "a.seq"), std::string());
}

TEST_F(CpuImageProject, AnUnknownModuleTypeGives5854AndTheImageIsWritten) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    module(c, "eigen", {{"I_Adress", "3"}, {"I_Adress_Len", "1"}});
    module(c, "8DO DC24V/0.5A", {{"O_Adress", "7"}, {"O_Adress_Len", "1"}, {"I_Adress", ""}});
    reselect(c);
    EXPECT_EQ(ExportCpuImage(data.string(), path("u.cfg")), 5854);
    const Bytes b = ReadBytes(path("u.cfg"));
    ASSERT_EQ(b.size(), L::ImageSize);
    EXPECT_EQ(Word(b, L::TypeCode(0)), 0u);
    EXPECT_EQ(Half(b, 3, false), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Word(b, L::TypeCode(1)), 111u);
    EXPECT_EQ(Half(b, 7, true), (Bytes{1, 0, KindDigital, 0}));
    EXPECT_EQ(b[L::DigitalOutputList], 7);
}

// Values that do not fit their fields refuse the export before anything is written.
TEST_F(CpuImageProject, ValuesBeyondTheirFieldsGive5646AndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(ui::TreeNode*)> make;
    } cases[] = {
        {"33 modules",
         [&](ui::TreeNode* c) {
             // The tree takes 32; the 33rd row comes from elsewhere.
             for (int i = 0; i < 32; ++i)
                 module(c, "Slot Cover", {});
             DataTable.CloseAllTables();
             Table t;
             t.setDatabaseName(data);
             t.setTableName(childTable(c));
             t.open();
             t.append();
             t.fieldByName("ModulTyp").setAsString("Slot Cover");
             t.post();
         }},
        {"17 parameter bytes",
         [&](ui::TreeNode* c) {
             module(c, "2AI U/I", {{"HasPara", "true"}, {"Parameter", "13 00"}});
         }},
        {"input address 256",
         [&](ui::TreeNode* c) {
             module(c, "8DI DC24V", {{"I_Adress", "256"}});
         }},
        {"Anlaufverzoegerung 100000",
         [&](ui::TreeNode* c) {
             setRow(childTable(root()), c->Index(), {{"Anlaufverzoegerung", "100000"}});
         }},
        {"slave input start 300",
         [&](ui::TreeNode* c) {
             setRow(childTable(root()), c->Index(), {{"CpuSlaveEStart", "300"}});
         }},
    };
    for (const auto& k : cases) {
        ui::TreeNode* c = cpu();
        ASSERT_NE(c, nullptr);
        k.make(c);
        reselect(c);
        EXPECT_EQ(ExportCpuImage(data.string(), path("x.cfg")), 5646) << k.what;
        EXPECT_FALSE(stdfs::exists(path("x.cfg"))) << k.what;
        EXPECT_FALSE(stdfs::exists(path("x.seq"))) << k.what;
        stdfs::remove(path("x.cfg"));
        stdfs::remove(path("x.seq"));
        MForm->Close();
    }
}

TEST_F(CpuImageProject, TheFilesAreWrittenWholeOrNotAtAll) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    module(c, "8DI DC24V", {{"I_Adress", "0"}, {"I_Adress_Len", "1"}});
    reselect(c);
    // A target that is its own label file.
    EXPECT_EQ(ExportCpuImage(data.string(), path("x.seq")), 5606);
    EXPECT_FALSE(stdfs::exists(path("x.seq")));
    // A folder as target: nothing, no label file, no temporary file.
    stdfs::create_directory(path("dir.cfg"));
    EXPECT_EQ(ExportCpuImage(data.string(), path("dir.cfg")), 5603);
    EXPECT_FALSE(stdfs::exists(path("dir.seq")));
    // A label file that cannot be written leaves the image as it was.
    std::ofstream(path("y.cfg")) << "old";
    stdfs::create_directory(path("y.seq"));
    EXPECT_EQ(ExportCpuImage(data.string(), path("y.cfg")), 5603);
    EXPECT_EQ(platform::fs::readFile(path("y.cfg")), std::string("old"));
    std::set<std::string> left;
    for (const auto& e : stdfs::directory_iterator(work.path()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"anlage", "anlage.kpj", "dir.cfg", "y.cfg", "y.seq"}));
}

// The tree's export button: an IEC CPU gives the image, an S5 CPU the data-block file; a failure is shown
// once.
TEST_F(CpuImageProject, TheTreeExportsTheCpuOfItsFamily) {
    ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "img@@@st", program.path() / "img@@@st"));
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    module(c, "8DI DC24V", {{"I_Adress", "4"}, {"I_Adress_Len", "1"}, {"HasPara", "false"}});
    reselect(c);
    dialogs->answer(path("tree.cfg"));
    TVForm1->BBExport.Click();
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(ReadBytes(path("tree.cfg")).size(), L::ImageSize);
    EXPECT_TRUE(stdfs::exists(path("tree.seq")));
    // An S5 CPU: the data-block file; its grid refreshed from the module.
    setRow(childTable(root()), 0, {{"CpuTyp", "3"}});
    reselect(c);
    dialogs->answer(path("s5.s5d"));
    TVForm1->BBExport.Click();
    EXPECT_TRUE(boxes->shown.empty());
    const Bytes b = ReadBytes(path("s5.s5d"));
    ASSERT_EQ(b.size(), 3200u);
    const std::string text(b.begin() + 522, b.begin() + 522 + 50);
    EXPECT_NE(text.find("UAT: 0 4 ; END ;"), std::string::npos) << text;
    EXPECT_TRUE(stdfs::exists(path("s5z0.seq")));
    // A failure: one message, from the tree.
    dialogs->answer(path("abcdefz0.seq"));
    TVForm1->BBExport.Click();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, LoadMessage(5606));
}

// --- the data-block file ----------------------------------------------------------------------------------

TEST(DB1Text, SystemLineGridLinesEndAndEvenLength) {
    // The 40-character case: 32 characters, "; END ;" and one blank.
    const std::string empty = DB1Text(1, 10, 100, {});
    EXPECT_EQ(empty, "DB1 TFB: OB1 10 ; SDP: WD 100 ; ; END ; ");
    EXPECT_EQ(empty.size(), 40u);
    std::vector<std::vector<std::string>> grid(4, std::vector<std::string>(17));
    grid[0] = {"DPS:", "0", "2", "0", "2", "255", "255", "255", "", "", "", "", "", "", "", "", ""};
    grid[1][0] = "UAT:";
    grid[1][1] = "0";
    grid[1][2] = "4";
    grid[3][1] = "9"; // after a row whose column 1 is empty: not written
    EXPECT_EQ(DB1Text(13, 10, 500, grid),
              "DB1 TFB: OB13 10 ; SDP: WD 500 ; DPS: 0 2 0 2 255 255 255 ; UAT: 0 4 ; END ;");
}

class DataBlockFile : public CpuImageProject {
protected:
    Bytes templateBytes;
    void SetUp() override {
        CpuImageProject::SetUp();
        // A template whose every byte is its offset's low byte, so that untouched bytes can be told.
        templateBytes.resize(3300);
        for (std::size_t i = 0; i < templateBytes.size(); ++i)
            templateBytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        writeTemplate(templateBytes);
    }
    void writeTemplate(const Bytes& b) {
        ASSERT_TRUE(
            platform::fs::atomicReplace(program.path() / "img@@@st",
                                        std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
    }
    ui::TreeNode* s5Cpu() {
        ui::TreeNode* c = cpu(1);
        if (!c) return nullptr;
        setRow(childTable(root()), 0, {{"OBNr", "1"}, {"Zeitraster", "10"}, {"Zykluszeit", "100"}});
        reselect(c);
        Cpu.FillCpuGrid();
        return c;
    }
};

TEST_F(DataBlockFile, TheFieldsOfTheTemplateAreWrittenAndTheRestKept) {
    ASSERT_TRUE(stdfs::exists(stdfs::path(SUITE_DIR) / "img@@@st"));
    EXPECT_EQ(stdfs::file_size(stdfs::path(SUITE_DIR) / "img@@@st"), 3200u);
    ui::TreeNode* c = s5Cpu();
    ASSERT_NE(c, nullptr);
    module(c, "8DI DC24V", {{"I_Adress", "0"}, {"I_Adress_Len", "1"}, {"Logo", "X"}, {"HasPara", "false"}});
    reselect(c);
    Cpu.FillCpuGrid();
    ASSERT_EQ(DB1S5d.Export(path("x.s5d")), 0);
    const Bytes b = ReadBytes(path("x.s5d"));
    ASSERT_EQ(b.size(), 3200u); // a 3300-byte template gives its first 3200 bytes
    std::set<std::size_t> written;
    for (std::size_t off : db1file::NameOffsets) {
        EXPECT_EQ(std::string(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off) + 5),
                  "x.s5d");
        for (std::size_t i = 0; i < 5; ++i)
            written.insert(off + i);
    }
    // The grid (refreshed from the module) gives the "UAT:" line.
    const std::string text = "DB1 TFB: OB1 10 ; SDP: WD 100 ; UAT: 0 0 ; END ;";
    EXPECT_EQ(std::string(b.begin() + 522, b.begin() + 522 + static_cast<long>(text.size())), text);
    EXPECT_EQ(b[333] | (b[334] << 8), static_cast<int>(text.size() + 10));
    EXPECT_EQ((b[520] << 8) | b[521], static_cast<int>(text.size() / 2 + 5));
    EXPECT_EQ((b[2830] << 8) | b[2831], static_cast<int>(text.size() / 2));
    for (std::size_t i = 0; i < text.size(); ++i)
        written.insert(522 + i);
    for (std::size_t off : {333, 334, 520, 521, 2830, 2831})
        written.insert(off);
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!written.count(i)) {
            ASSERT_EQ(b[i], templateBytes[i]) << i;
        }
    const auto label = platform::fs::readFile(work.path() / "xz0.seq");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->rfind("\t;Logo= X\r\n", 0), 0u);
}

TEST_F(DataBlockFile, NamesTextLimitsAndFailures) {
    ui::TreeNode* c = s5Cpu();
    ASSERT_NE(c, nullptr);
    // The 40-character text: words 50, 25 and 20; the default name and its label file.
    ASSERT_EQ(DB1S5d.Export(path("db1@@@st.s5d")), 0);
    Bytes b = ReadBytes(path("db1@@@st.s5d"));
    EXPECT_EQ(b[333] | (b[334] << 8), 50);
    EXPECT_EQ((b[520] << 8) | b[521], 25);
    EXPECT_EQ((b[2830] << 8) | b[2831], 20);
    EXPECT_EQ(std::string(b.begin() + 2944, b.begin() + 2952), "db1@@@st");
    EXPECT_EQ(platform::fs::readFile(work.path() / "db1@@@z0.seq"), std::string()); // no module table
    // A text of 2038 bytes fits; 2040 does not, and nothing is written.
    std::vector<std::vector<std::string>> grid = {{"A", std::string(1996, 'x')}};
    EXPECT_EQ(DB1Text(1, 10, 100, grid).size(), 2038u);
    auto& table = DataModule1().CPUTable1;
    Bytes block(templateBytes.begin(), templateBytes.begin() + 3200);
    std::string label;
    EXPECT_EQ(DB1S5d.BuildDB1(block, "big.s5d", label, table, grid, data.string()), 0);
    grid[0][1] += "xx";
    EXPECT_EQ(DB1S5d.BuildDB1(block, "big.s5d", label, table, grid, data.string()), 5646);
    DBForm->CpuGrid.SetCell(0, 0, "A");
    DBForm->CpuGrid.SetCell(1, 0, std::string(1998, 'x'));
    EXPECT_EQ(DB1S5d.Export(path("big.s5d")), 5646);
    EXPECT_FALSE(stdfs::exists(path("big.s5d")));
    EXPECT_FALSE(stdfs::exists(path("bigz0.seq")));
    Cpu.FillCpuGrid();
    // Its own label file; a folder as target.
    EXPECT_EQ(DB1S5d.Export(path("abcdefz0.seq")), 5606);
    stdfs::create_directory(path("dir.s5d"));
    EXPECT_EQ(DB1S5d.Export(path("dir.s5d")), 5603);
    EXPECT_FALSE(stdfs::exists(path("dirz0.seq")));
    // A template under 3200 bytes, or none.
    writeTemplate(Bytes(3199, 0));
    EXPECT_EQ(DB1S5d.Export(path("t.s5d")), 5012);
    stdfs::remove(program.path() / "img@@@st");
    EXPECT_EQ(DB1S5d.Export(path("t.s5d")), 5012);
    EXPECT_FALSE(stdfs::exists(path("t.s5d")));
    EXPECT_FALSE(stdfs::exists(path("tz0.seq")));
}

} // namespace
