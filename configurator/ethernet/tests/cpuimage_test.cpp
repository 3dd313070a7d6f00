// The CPU image (".cfg") and the data-block file (".s5d") on real projects with the program's CPU and module
// records: the byte tables of a fixture CPU, the limits that refuse an export before anything is written,
// the files' temporary writes, the DB1 text and the template's fields, and the module type table kept in
// step with the "DPQ20" GSD file.
#include "configurator/ethernet/tests/CpuImageFixture.h"
#include "configurator/ethernet/tests/CpuImageTool.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace cpuimage_test;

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

// A CPU module row's layout around the GSD bytes of the module page: [n + 2, position, the n bytes].
TEST(CpuModuleParameter, RowsAroundTheGsdBytesAndBack) {
    const Bytes two = {3, 1};
    auto row = CpuModuleParameter(two, 5);
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 5), (Bytes{4, 5, 3, 1, 0}));
    EXPECT_EQ(CpuModuleParameter({}, 5), (std::array<std::uint8_t, 255>{})); // no bytes: an empty row
    const Bytes many(254, 7); // 253 bytes fit the count byte; the last is cut
    row = CpuModuleParameter(many, 1);
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[254], 7);

    struct Case {
        const char* what;
        Bytes stored;
        Bytes gsd; // the first bytes of the buffer, zeros after them
    } cases[] = {
        {"empty field", {}, {}},
        {"byte 0 below 2", {1, 0, 9}, {}},
        {"a counted block without bytes", {2, 4, 9}, {}},
        {"two bytes", {4, 4, 3, 1, 9}, {3, 1}},
        {"a count beyond the field", {200, 4, 3, 1}, {3, 1}},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 255> buffer;
        buffer.fill(0xEE);
        CpuModuleParameterBytes(c.stored, buffer);
        Bytes expected(255, 0);
        std::copy(c.gsd.begin(), c.gsd.end(), expected.begin());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), expected) << c.what;
    }
    // The way back gives the page's bytes again.
    std::array<std::uint8_t, 255> buffer{};
    CpuModuleParameterBytes(CpuModuleParameter(two, 0), buffer);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{3, 1, 0}));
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
    EXPECT_EQ(label->rfind("\t;Logo= L0\r\n\t;Title= Eing\xE4nge\r\n\tE0.0  \tE0.0  \tNot-Aus\r\n", 0), 0u)
        << *label;
    EXPECT_NE(label->find("\t;FooderOp= F\r\n\t;FooderText= Fu\xDF\r\n\t;\r\n"), std::string::npos);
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
    // Parameter byte 0 below 2: no parameter bytes.
    setRow(childTable(c), 1, {{"HasPara", "true"}, {"Parameter", "01 01 05"}});
    reselect(c);
    EXPECT_EQ(ExportCpuImage(data.string(), path("u.cfg")), 5854);
    const Bytes b = ReadBytes(path("u.cfg"));
    ASSERT_EQ(b.size(), L::ImageSize);
    EXPECT_EQ(Word(b, L::TypeCode(0)), 0u);
    EXPECT_EQ(Half(b, 3, false), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Word(b, L::TypeCode(1)), 111u);
    EXPECT_EQ(Half(b, 7, true), (Bytes{1, 0, KindDigital, 0}));
    EXPECT_EQ(b[L::DigitalOutputList], 7);
    EXPECT_EQ(Word(b, L::ParameterCount(1)), 0u);
    EXPECT_EQ(b[L::ParameterBytes(1)], 0);
}

// Values that do not fit their fields refuse the export before anything is written, naming the value as the
// user knows it (the caption of its box, with its module), the value and the largest value its field takes.
TEST_F(CpuImageProject, ValuesBeyondTheirFieldsGive5647AndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(ui::TreeNode*)> make;
        // The name: the caption of the box, or the catalogue's text; of module 1 of that type.
        const char* box;
        unsigned text;
        const char* module;
        long long value, max;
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
         },
         nullptr, 7291, nullptr, 33, 32},
        {"17 parameter bytes",
         [&](ui::TreeNode* c) {
             module(c, "2AI U/I", {{"HasPara", "true"}, {"Parameter", "13 00"}});
         },
         nullptr, 7292, "2AI U/I", 17, 16},
        {"input address 256",
         [&](ui::TreeNode* c) {
             module(c, "8DI DC24V", {{"I_Adress", "256"}});
         },
         "ModulEAdr", 0, "8DI DC24V", 256, 255},
        {"Anlaufverzoegerung 100000",
         [&](ui::TreeNode* c) {
             setRow(childTable(root()), c->Index(), {{"Anlaufverzoegerung", "100000"}});
         },
         "Anlaufverzoegerung", 0, nullptr, 100000, 65535},
        {"slave input start 300",
         [&](ui::TreeNode* c) {
             setRow(childTable(root()), c->Index(), {{"CpuSlaveEStart", "300"}});
         },
         "SlaveEStart", 0, nullptr, 300, 255},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ui::TreeNode* c = cpu();
        ASSERT_NE(c, nullptr);
        k.make(c);
        reselect(c);
        CpuImageUnfit unfit;
        EXPECT_EQ(ExportCpuImage(data.string(), path("x.cfg"), &unfit), 5647);
        std::string name =
            k.box ? DBForm->FieldCaption(Need<ui::Control>(*DBForm, k.box)) : LoadMessage(k.text);
        if (k.module) name = FormatMessageText(LoadMessage(7290), {name, "1", k.module});
        EXPECT_EQ(unfit.name, name);
        EXPECT_EQ(unfit.value, k.value);
        EXPECT_EQ(unfit.max, k.max);
        EXPECT_FALSE(stdfs::exists(path("x.cfg")));
        EXPECT_FALSE(stdfs::exists(path("x.seq")));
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
    // A folder as target: nothing, no label file, no temporary file; the file is named with why.
    const auto notWritten = [](const std::string& file) {
        return FormatMessageText(LoadMessage(5607), {file, LoadMessage(5614)});
    };
    boxes->shown.clear();
    stdfs::create_directory(path("dir.cfg"));
    EXPECT_EQ(ExportCpuImage(data.string(), path("dir.cfg")), -1);
    EXPECT_FALSE(stdfs::exists(path("dir.seq")));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, notWritten(path("dir.cfg")));
    // A label file that cannot be written leaves the image as it was.
    std::ofstream(path("y.cfg")) << "old";
    stdfs::create_directory(path("y.seq"));
    EXPECT_EQ(ExportCpuImage(data.string(), path("y.cfg")), -1);
    EXPECT_EQ(platform::fs::readFile(path("y.cfg")), std::string("old"));
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[1].text, notWritten(path("y.seq")));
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

// --- the import
// ---------------------------------------------------------------------------------------------

// The fields a module row takes from an image, and the CPU fields.
const char* const ModuleFields[] = {"ModulTyp",     "I_Adress",     "O_Adress",     "I_Adress_Img",
                                    "O_Adress_Img", "I_Adress_Len", "O_Adress_Len", "Kennung",
                                    "HasPara",      "Parameter",    "Logo",         "EtikettTitle",
                                    "Oper1",        "Oper9",        "EtikettLine1", "EtikettLine9"};
const char* const CpuFields[] = {"CpuName",        "CpuTyp",          "IOCheck",        "ResInput1Von",
                                 "ResInput1Bis",   "ResInput2Von",    "CpuSlaveEStart", "CpuSlaveELen",
                                 "CpuSlaveAStart", "CpuSlaveALen",    "CpuSlavePRM",    "CpuSlaveDIAG",
                                 "CpuSlaveSTATE",  "Symboldateiname", "Datum",          "Uhrzeit",
                                 "Zykluszeit",     "StartNetzEin",    "SlaveFamily",    "StationTyp"};

class CpuImport : public CpuImageProject {
protected:
    // The rows of a table as texts of the fields (bytes as hex).
    std::vector<std::vector<std::string>> rowTexts(const std::string& table,
                                                   std::span<const char* const> fields) {
        DataTable.CloseAllTables();
        Table t;
        t.setDatabaseName(data);
        t.setTableName(table);
        t.open();
        std::vector<std::vector<std::string>> out;
        for (t.first(); !t.eof(); t.next()) {
            std::vector<std::string> row;
            for (const char* f : fields) {
                auto& field = t.fieldByName(f);
                row.push_back(field.isNull()                  ? "<null>"
                              : std::string(f) == "Parameter" ? platform::bytes::toHex(field.asBytes())
                                                              : field.asString());
            }
            out.push_back(std::move(row));
        }
        return out;
    }
};

TEST_F(CpuImport, ExportImportExportGivesTheSameFilesRowsAndCaptions) {
    ui::TreeNode* c = fixtureCpu();
    ASSERT_NE(c, nullptr);
    // Slave areas that pass the CPU's check; the interface module's lengths are not in the image.
    setRow(childTable(root()), 0,
           {{"CpuSlaveEStart", "200"},
            {"CpuSlaveELen", "10"},
            {"CpuSlaveSTATE", "150"},
            {"Datum", "01.02.2026"}});
    setRow(childTable(c), 4, {{"I_Adress_Len", ""}, {"O_Adress_Len", ""}});
    reselect(c);
    ASSERT_EQ(ExportCpuImage(data.string(), path("a.cfg")), 0);
    ui::TreeNode* imported = importImage(path("a.cfg"));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(shownNumbers(), std::vector<unsigned>());
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(imported->Text(), "CPU 1");
    // (The tree may have made its nodes anew.)
    c = root()->Item(0);
    c->SetExpanded(true);
    imported->SetExpanded(true);
    EXPECT_EQ(captions(imported), captions(c));
    EXPECT_EQ(captions(imported).size(), 5u);
    // The rows as the image carries them.
    const std::string cpuTable = childTable(root());
    const auto cpus = rowTexts(cpuTable, CpuFields);
    ASSERT_EQ(cpus.size(), 2u);
    EXPECT_EQ(cpus[1], cpus[0]);
    EXPECT_EQ(rowTexts(childTable(imported), ModuleFields), rowTexts(childTable(c), ModuleFields));
    // The new CPU's maps: its modules (central periphery) and its DP slave input area.
    {
        Table t;
        t.setDatabaseName(data);
        t.setTableName(cpuTable);
        t.open();
        t.first();
        t.next();
        const auto in = t.fieldByName("EMapping").asBytes(), out = t.fieldByName("AMapping").asBytes();
        ASSERT_EQ(in.size(), 256u);
        EXPECT_EQ(in[0], MapP);
        EXPECT_EQ(in[131], MapP);
        EXPECT_EQ(in[19], MapP);
        EXPECT_EQ(in[20], MapFree);
        EXPECT_EQ(in[60], MapX);
        EXPECT_EQ(out[39], MapP);
        EXPECT_EQ(out[20], MapIP);
        EXPECT_EQ(in[209], MapIP);
        EXPECT_EQ(in[151], MapIP);
    }
    // Exported again: the same bytes and labels.
    reselect(imported);
    ASSERT_EQ(ExportCpuImage(data.string(), path("b.cfg")), 0);
    EXPECT_EQ(ReadBytes(path("b.cfg")), ReadBytes(path("a.cfg")));
    EXPECT_EQ(platform::fs::readFile(work.path() / "b.seq"), platform::fs::readFile(work.path() / "a.seq"));
}

// The first CPU of a new project may come from an image (here one module, written by hand).
TEST_F(CpuImport, AnImageBecomesTheFirstCpuOfANewProject) {
    platform::bytes::Writer w(Bytes(L::ImageSize, 0));
    w.putLe16(L::MarkWord, L::Mark);
    w.putU8(L::ModuleCount, 1);
    const std::string type = "8DI DC24V";
    for (std::size_t i = 0; i < type.size(); ++i)
        w.putU8(L::ModulTyp(0) + i, static_cast<std::uint8_t>(type[i]));
    w.putLe16(L::IAdress(0), 5);
    w.putLe16(L::OAdress(0), L::NoAddress);
    for (std::size_t off = L::ResInputVon; off < L::ResOutputBis + 8; off += 2)
        w.putLe16(off, L::NoAddress);
    for (std::size_t i : {0, 2, 4, 5, 6})
        w.putU8(L::SlaveAreas + i, 0xFF);
    w.putLe16(L::CpuTyp, 101);
    w.putU8(L::CpuName, 5);
    for (std::size_t i = 0; i < 5; ++i)
        w.putU8(L::CpuName + 1 + i, static_cast<std::uint8_t>("Erste"[i]));
    ASSERT_TRUE(platform::fs::atomicReplace(
        path("first.cfg"), std::string_view(reinterpret_cast<const char*>(w.bytes().data()), L::ImageSize)));
    newProject(0);
    ok();
    ASSERT_EQ(root()->Count(), 0);
    ui::TreeNode* imported = importImage(path("first.cfg"));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(shownNumbers(), std::vector<unsigned>());
    EXPECT_EQ(imported->Text(), "Erste");
    EXPECT_EQ(rows(childTable(root()), "CpuName"), std::vector<std::string>{"Erste"});
    EXPECT_EQ(rows(childTable(imported), "I_Adress"), std::vector<std::string>{"5"});
}

TEST_F(CpuImport, TwoInterfaceModulesBothGetTheSecondPath) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    module(c, DPMasterInterfaceModule, {{"Kennung", "/a/first.2bf"}, {"I_Adress", ""}});
    module(c, DPMasterInterfaceModule, {{"Kennung", "/a/second.2bf"}, {"I_Adress", ""}});
    reselect(c);
    ASSERT_EQ(ExportCpuImage(data.string(), path("two.cfg")), 0);
    EXPECT_EQ(ReadBytes(path("two.cfg"))[L::InterfaceCount], 2);
    ui::TreeNode* imported = importImage(path("two.cfg"));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(rows(childTable(imported), "Kennung"),
              (std::vector<std::string>{"/a/second.2bf", "/a/second.2bf"}));
}

TEST_F(CpuImport, WithoutTheDpq20GsdFileTheRowIsPostedWithoutModules) {
    ui::TreeNode* c = fixtureCpu();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(ExportCpuImage(data.string(), path("a.cfg")), 0);
    for (const auto& e : stdfs::recursive_directory_iterator(program.path() / "GSD"))
        if (platform::fs::iequals(e.path().filename().string(), "TELKAR07.gsd")) stdfs::remove(e.path());
    ui::TreeNode* imported = importImage(path("a.cfg"));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(shownNumbers(), std::vector<unsigned>{5851});
    EXPECT_EQ(imported->Count(), 0);
    EXPECT_FALSE(TVForm1->Editing());
    const auto stationTypes = rows(childTable(root()), "StationTyp");
    ASSERT_EQ(stationTypes.size(), 2u);
    EXPECT_EQ(stationTypes[1], "DPQ20");
}

// Images the import refuses before anything changes: the new CPU keeps its defaults, one message.
TEST_F(CpuImport, HostileImagesAreRefusedWith5604) {
    ui::TreeNode* c = fixtureCpu();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(ExportCpuImage(data.string(), path("a.cfg")), 0);
    const Bytes good = ReadBytes(path("a.cfg"));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"0 bytes", [](Bytes& b) { b.clear(); }},
        {"4 bytes", [](Bytes& b) { b.resize(4); }},
        {"6523 bytes", [](Bytes& b) { b.resize(6523); }},
        {"mark 221", [](Bytes& b) { b[0] = 221; }},
        {"33 modules", [](Bytes& b) { b[L::ModuleCount] = 33; }},
        {"255 modules", [](Bytes& b) { b[L::ModuleCount] = 255; }},
        {"17 parameter bytes", [](Bytes& b) { b[L::ParameterCount(4)] = 17; }},
        {"40000 parameter bytes",
         [](Bytes& b) {
             b[L::ParameterCount(0)] = 40000 & 0xFF;
             b[L::ParameterCount(0) + 1] = 40000 >> 8;
         }},
        {"CPU name of 64", [](Bytes& b) { b[L::CpuName] = 64; }},
        {"symbol file name of 200", [](Bytes& b) { b[L::Symboldateiname] = 200; }},
        {"interface path of 128", [](Bytes& b) { b[L::Kennung] = 128; }},
    };
    for (const auto& k : cases) {
        Bytes b = good;
        k.change(b);
        const std::string file = path("bad.cfg");
        ASSERT_TRUE(platform::fs::atomicReplace(
            file, std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
        const int before = root()->Count();
        ui::TreeNode* imported = importImage(file);
        ASSERT_NE(imported, nullptr) << k.what;
        EXPECT_EQ(shownNumbers(), std::vector<unsigned>{5604}) << k.what;
        EXPECT_EQ(imported->Count(), 0) << k.what;
        EXPECT_FALSE(TVForm1->Editing()) << k.what;
        const auto names = rows(childTable(root()), "CpuName");
        ASSERT_EQ(static_cast<int>(names.size()), before + 1) << k.what;
        EXPECT_EQ(names.back(), imported->Text()) << k.what; // the defaults of a new CPU
        EXPECT_NE(names.back(), "CPU 1") << k.what;
        EXPECT_EQ(rows(childTable(root()), "DBModule").back(), "") << k.what;
    }
    // Bytes after the image's 6524 are not read: such a file imports.
    Bytes longer = good;
    longer.resize(7000, 0xAB);
    ASSERT_TRUE(platform::fs::atomicReplace(
        path("long.cfg"), std::string_view(reinterpret_cast<const char*>(longer.data()), longer.size())));
    ui::TreeNode* imported = importImage(path("long.cfg"));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(shownNumbers(), std::vector<unsigned>());
    EXPECT_EQ(imported->Count(), 5);
}

// The test tool on a demo made afresh: the IEC CPU exported, imported as a third CPU, the S5 CPU exported;
// its failures as status 1 and the message's text and number.
TEST(CpuImageTool, ExportsAndImportsThroughTheTreeButtons) {
    platform::fs::TempDir work("cpuimage-tool");
    const std::string bin = SUITE_BINARY_DIR;
    ASSERT_EQ(std::system((bin + "/tools/make_demo_project " + work.path().string()).c_str()), 0);
    const std::string kpj = (work.path() / "Demo" / "Demo.kpj").string();
    auto run = RunCpuImageTool;
    const std::string image = (work.path() / "cpu1.cfg").string();
    std::string out;
    EXPECT_EQ(run("export " + kpj + " 0 " + image, out), 0) << out;
    EXPECT_EQ(stdfs::file_size(image), L::ImageSize);
    EXPECT_EQ(run("import " + kpj + " " + image, out), 0) << out;
    EXPECT_EQ(out, "cpu=2\n");
    EXPECT_EQ(run("export " + kpj + " 2 " + (work.path() / "again.cfg").string(), out), 0) << out;
    EXPECT_EQ(ReadBytes(work.path() / "again.cfg"), ReadBytes(image));
    EXPECT_EQ(run("export " + kpj + " 1 " + (work.path() / "db1@@@st.s5d").string(), out), 0) << out;
    EXPECT_EQ(stdfs::file_size(work.path() / "db1@@@st.s5d"), 3200u);
    EXPECT_EQ(run("export " + kpj + " 0 " + (work.path() / "x.seq").string(), out), 1);
    EXPECT_TRUE(out.starts_with("message: ") && out.ends_with("\nmessage=5606\n")) << out;
    EXPECT_EQ(run("import " + kpj + " " + (work.path() / "none.cfg").string(), out), 1);
    EXPECT_TRUE(out.starts_with("message: ") && out.ends_with("\nmessage=5302\n")) << out;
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
    EXPECT_EQ(DB1S5d.BuildDB1(block, "big.s5d", label, table, grid, data.string()), 5648);
    DBForm->CpuGrid.SetCell(0, 0, "A");
    DBForm->CpuGrid.SetCell(1, 0, std::string(1998, 'x'));
    EXPECT_EQ(DB1S5d.Export(path("big.s5d")), 5648);
    EXPECT_FALSE(stdfs::exists(path("big.s5d")));
    EXPECT_FALSE(stdfs::exists(path("bigz0.seq")));
    Cpu.FillCpuGrid();
    // Its own label file; a folder as target.
    EXPECT_EQ(DB1S5d.Export(path("abcdefz0.seq")), 5606);
    stdfs::create_directory(path("dir.s5d"));
    EXPECT_EQ(DB1S5d.Export(path("dir.s5d")), -1);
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
