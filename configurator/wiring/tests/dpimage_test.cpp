// The DP master image on real projects, as the composition root wires Topaxa: a master of a real Profibus
// project exported through the tree's selection with the installed template and GSD folder, read back by
// the image reader; the DP master interface module of a CPU occupying and freeing the addresses of the
// modules inside an image, refusing collisions and damaged images with the maps left as they were.
#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "configurator/profibus/ProfiDPExp.h"
#include "configurator/profibus/ProfiDPImage.h"
#include "configurator/profibus/ProfiDPImp.h"
#include "configurator/profibus/ProfiDPModul.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

namespace {

using namespace dpimage;

class DPImage : public DPRecords {
protected:
    void SetUp() override {
        DPRecords::SetUp();
        std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / "img.2bf", program.path() / "img.2bf");
    }
    static Bytes fileBytes(const std::filesystem::path& p) {
        const auto text = platform::fs::readFile(p);
        return text ? Bytes(text->begin(), text->end()) : Bytes();
    }
    std::string target(const std::string& name = "profi.2bf") { return (work.path() / name).string(); }
    // The LAN's results of the bus timing, as its calculation stores them.
    void busTiming() {
        auto lan = row("LANS.DB");
        lan->edit();
        for (auto [field, value] :
             {std::pair{"Ttr", 4000}, {"DCT", 100}, {"WDF1", 10}, {"WDF2", 10}, {"T_rdy", 11}})
            lan->fieldByName(field).setAsInteger(value);
        lan->post();
    }
    // Exports the master node as the tree's current node.
    int exportMaster(ui::TreeNode* node, const std::string& path) {
        select(node);
        return ProfiDPExp.ExportFile(data.string(), path);
    }
    // A slave of the sample GSD file TELKAR07 with a 16-input module at 4 and an 8-output module at 0.
    ui::TreeNode* exportedProject() {
        ui::TreeNode* m = master("2", "Master");
        ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
        module(s, "16DI DC24V", "", "4", "");
        module(s, "8DO DC24V/0.5A", "", "", "0");
        busTiming();
        boxes->shown.clear();
        return m;
    }
};

TEST_F(DPImage, AMasterWithoutSlavesIsRecordsZeroAndOne) {
    ui::TreeNode* m = master("5", "Master");
    ASSERT_NE(m, nullptr);
    busTiming();
    ASSERT_EQ(exportMaster(m, target("EXP$$$")), 0);
    const Bytes b = fileBytes(target("EXP$$$"));
    ASSERT_EQ(b.size(), 5534u);
    EXPECT_EQ(b[64], 0x15);
    EXPECT_EQ(b[65], 0x9E);
    for (std::size_t at : {HeaderStation, MasterAddress1, BusMasterAddress})
        EXPECT_EQ(b[at], 5) << at;
    EXPECT_EQ(b[Ansprechueberw], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[StationName])), "Master");
    // The label file of a name without "." is ".seq" beside it, empty.
    EXPECT_EQ(platform::fs::readFile(work.path() / ".seq"), std::string());
    EXPECT_EQ(ProfiDPExp.WritePosition, 5534);
}

TEST_F(DPImage, ExportedSlaveAndModulesReadBack) {
    ui::TreeNode* m = exportedProject();
    ASSERT_EQ(m->Count(), 1);
    ASSERT_EQ(exportMaster(m, target()), 0);
    EXPECT_TRUE(boxes->shown.empty());
    const Bytes b = fileBytes(target());
    const auto records = SlaveRecords(b);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    const std::size_t r = records->front().position;
    EXPECT_EQ(b[r + 37], 3);
    EXPECT_EQ(b[r + 68 + 22] << 8 | b[r + 68 + 23], 0x07B2);
    EXPECT_EQ(SlaveGsdName(b, r), "TELKAR07.gsd");
    const auto entries = WalkModuleEntries(b, records->front());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].type, "16DI DC24V");
    EXPECT_EQ((*entries)[1].identifier, 0x11);
    EXPECT_EQ((*entries)[1].in, 4);
    EXPECT_EQ((*entries)[0].out, 0);
    EXPECT_EQ(b[BaudRateCode], 6); // the new LAN's "1500"
    EXPECT_EQ(b[64] << 8 | b[65], static_cast<int>(b.size()));
    // One section with two modules of 13 lines each.
    TLabelFile labels;
    ASSERT_TRUE(labels.Open(LabelFileOf(target())));
    TProfiParaImp::SeekSlaveSection(labels, 0);
    EXPECT_FALSE(labels.Eof());
    ReadModuleLabel(labels);
    ReadModuleLabel(labels);
    EXPECT_TRUE(labels.Eof());
}

TEST_F(DPImage, AFailedExportLeavesTheFilesThatWereThere) {
    ui::TreeNode* m = exportedProject();
    std::ofstream(target(), std::ios::binary) << "old image";
    std::ofstream(LabelFileOf(target()), std::ios::binary) << "old labels";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        unsigned message;
    } cases[] = {
        {"no template", [&] { std::filesystem::remove(program.path() / "img.2bf"); }, 5851},
        // A new LAN's bus timing (0 until calculated): the message names the page and the button that
        // calculate it, as the window shows them.
        {"a new LAN's Ttr 0",
         [&] {
             std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / "img.2bf",
                                        program.path() / "img.2bf");
             auto lan = row("LANS.DB");
             lan->edit();
             lan->fieldByName("Ttr").setAsInteger(0);
             lan->post();
         },
         5642},
        {"WDF1 0 on the LAN",
         [&] {
             auto lan = row("LANS.DB");
             lan->edit();
             lan->fieldByName("Ttr").setAsInteger(4000);
             lan->fieldByName("WDF1").setAsInteger(0);
             lan->post();
         },
         5644},
        {"input address past 255",
         [&] {
             auto lan = row("LANS.DB");
             lan->edit();
             lan->fieldByName("WDF1").setAsInteger(10);
             lan->post();
             auto modules = row(childTable(m->Children().front().get()));
             modules->edit();
             modules->fieldByName("I_Adress").setAsInteger(255);
             modules->post();
         },
         5646},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(exportMaster(m, target()), static_cast<int>(c.message)) << c.what;
        EXPECT_EQ(lastMessage(), FormatMessageText(LoadMessage(c.message), {"Busparameter", "Berechnen"}))
            << c.what;
        EXPECT_EQ(platform::fs::readFile(target()), "old image") << c.what;
        EXPECT_EQ(platform::fs::readFile(LabelFileOf(target())), "old labels") << c.what;
    }
    // A target that cannot be replaced (a folder of that name): named with why.
    auto modules = row(childTable(m->Children().front().get()));
    modules->edit();
    modules->fieldByName("I_Adress").setAsInteger(4);
    modules->post();
    std::filesystem::create_directory(target("folder.2bf"));
    EXPECT_EQ(exportMaster(m, target("folder.2bf")), 5607);
    EXPECT_EQ(lastMessage(), FormatMessageText(LoadMessage(5607), {target("folder.2bf"), LoadMessage(5614)}));
}

// An export into a folder that is not there says so in the program's language, never in the system's
// English words.
TEST_F(DPImage, AnExportIntoAMissingFolderSaysSoInTheProgramsLanguage) {
    ui::TreeNode* m = exportedProject();
    const std::string file = target("missing/profi.2bf");
    for (ui::MenuItem* language : {&MForm->MMenu_Deutsch, &MForm->MMenu_Englisch}) {
        SCOPED_TRACE(language->Caption());
        language->Click();
        EXPECT_EQ(exportMaster(m, file), 5607);
        const std::string said = lastMessage();
        EXPECT_EQ(said, FormatMessageText(LoadMessage(5607), {LabelFileOf(file), LoadMessage(5612)}));
        EXPECT_EQ(said.find(std::strerror(ENOENT)), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(work.path() / "missing"));
}

// Every field of the rows of a table, one text a row.
std::vector<std::string> RowTexts(const std::filesystem::path& dir, const std::string& table,
                                  const std::vector<std::string>& skip) {
    Table t;
    t.setDatabaseName(dir);
    t.setTableName(table);
    t.open();
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next()) {
        std::string row;
        for (int i = 0; i < t.fieldCount(); ++i) {
            const std::string name = t.field(i).name();
            if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
            row += name + "=" + (t.field(i).isNull() ? "<null>" : t.field(i).asString()) + ";";
        }
        out.push_back(row);
    }
    return out;
}

// Export a master of one LAN, import it through the tree's import button under a new master of a second
// LAN, export that: the same bytes but the minimum slave interval (not read back), the same rows and labels.
TEST_F(DPImage, RoundTripThroughTheTreesImport) {
    ui::TreeNode* a = exportedProject();
    // Labels on the first module, a reserved input range on the master.
    ui::TreeNode* first = a->Children().front()->Children().front().get();
    select(first);
    edit("TitleModulEtikett").SetText("Eingänge");
    edit("LogoModulEtikett").SetText("ZARO");
    DBForm->GridEtikett.SetCell(0, 0, "E4.0");
    DBForm->GridEtikett.SetCell(1, 0, "Start");
    ok();
    select(a);
    edit("EAdrVon2").SetText("100");
    edit("EAdrBis2").SetText("110");
    ok();
    ASSERT_EQ(lastMessage(), "");
    // The second module consistent (the flag has no control on the page; a project may hold it).
    {
        auto consistent = row(childTable(a->Children().front().get()), 1);
        consistent->edit();
        consistent->fieldByName("Konsistenz").setAsBoolean(true);
        consistent->post();
    }
    ASSERT_EQ(exportMaster(a, target("a.2bf")), 0);

    // A second LAN, a new master through the import button.
    select(root());
    ASSERT_NE(TVForm1->AddNode(10), nullptr);
    ok();
    ui::TreeNode* lan2 = root(1);
    select(lan2);
    TVForm1->TreeView1Click();
    dialogs->answer(target("a.2bf"));
    TVForm1->BBImportClick();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_FALSE(TVForm1->Editing());
    ASSERT_EQ(lan2->Count(), 1);
    ui::TreeNode* b = lan2->Children().front().get();
    EXPECT_EQ(b->Text(), "2 - Master");
    ASSERT_EQ(b->Count(), 1);
    EXPECT_EQ(b->Children().front()->Text(), "3 - DP Slave ...");
    EXPECT_EQ(captions(b->Children().front().get()),
              (std::vector<std::string>{"16DI DC24V", "8DO DC24V/0.5A"}));
    ASSERT_EQ(exportMaster(b, target("b.2bf")), 0);

    Bytes ba = fileBytes(target("a.2bf")), bb = fileBytes(target("b.2bf"));
    ASSERT_EQ(ba.size(), bb.size());
    for (std::size_t at : {MinSlaveIntervall, MinSlaveIntervall + 1})
        ba[at] = bb[at] = 0;
    EXPECT_EQ(ba, bb);
    EXPECT_EQ(platform::fs::readFile(work.path() / "a.seq"), platform::fs::readFile(work.path() / "b.seq"));
    // The rows: master, slave, modules, field for field but their indexes and child-table links.
    const std::vector<std::string> links = {"DBSlave",    "DBModule",  "HostIndex", "SlaveIndex",
                                            "ModulIndex", "ModulName", "EMapping",  "AMapping"};
    EXPECT_EQ(RowTexts(data, childTable(root(0)), links), RowTexts(data, childTable(lan2), links));
    EXPECT_EQ(RowTexts(data, childTable(a), links), RowTexts(data, childTable(b), links));
    EXPECT_EQ(RowTexts(data, childTable(a->Children().front().get()), links),
              RowTexts(data, childTable(b->Children().front().get()), links));
    // The maps of the new master hold its modules and its reserved range.
    auto host = row(childTable(lan2));
    const Bytes in = bytes(*host, "EMapping"), out = bytes(*host, "AMapping");
    EXPECT_EQ(in[4], MapDP);
    EXPECT_EQ(in[5], MapDP);
    EXPECT_EQ(in[100], MapX);
    EXPECT_EQ(out[0], MapDP);
    auto labelRow = row(childTable(b->Children().front().get()));
    EXPECT_EQ(labelRow->fieldByName("EtikettTitle").asString(), "Eingänge");
    EXPECT_EQ(labelRow->fieldByName("Oper1").asString(), "E4.0");
    EXPECT_EQ(labelRow->fieldByName("EtikettLine1").asString(), "Start");
    EXPECT_FALSE(labelRow->fieldByName("Konsistenz").asBoolean());
    labelRow->next();
    EXPECT_TRUE(labelRow->fieldByName("Konsistenz").asBoolean());
}

// An image of one master at address 9 with one slave "DPQ20" (address 3, TELKAR07.gsd, three own parameter
// bytes) and its modules "16DI DC24V" (inputs at 4) and "8DO DC24V/0.5A" (output at 0).
ImageMaster ImportedMaster() {
    ImageMaster m;
    m.busName = "  Feldbus  ";
    m.baudRate = "1500";
    m.responseFactor = "1,25";
    m.ttr = 4000, m.dct = 100, m.wdf1 = 10, m.wdf2 = 10, m.tRdy = 11, m.tId1 = 37, m.tId2 = 60;
    m.busAddress = 9;
    m.stationName = "Importiert";
    m.responseMonitoring = true;
    m.hasSlaveTable = true;
    ImageSlave s;
    s.address = 3;
    s.name = "Ventile";
    s.gsdName = "TELKAR07.gsd";
    s.ident = 0x07B2;
    s.userParams = {0, 0, 0};
    s.hasModuleTable = true;
    ImageModule a;
    a.config = {0x11};
    a.in = 4;
    a.inLength = 2;
    a.type = "16DI DC24V";
    a.params = {1, 2};
    ImageModule b;
    b.config = {0x20};
    b.out = 0;
    b.outLength = 1;
    b.type = "8DO DC24V/0.5A";
    b.params = {3};
    s.modules = {a, b};
    m.slaves = {s};
    return m;
}

Bytes Built(const ImageMaster& m) {
    const auto tmpl = platform::fs::readFile(std::filesystem::path(SUITE_DIR) / "img.2bf");
    const BuiltImage built =
        BuildMasterImage(ByteSpan(reinterpret_cast<const std::uint8_t*>(tmpl->data()), tmpl->size()), m);
    EXPECT_EQ(built.result, 0);
    return built.image;
}

void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Images imported under a new master of a Profibus project: what each makes of the LAN, the master, the
// slave and its modules, and the images refused before any record changes.
TEST_F(DPImage, ImportCases) {
    ui::TreeNode* lan = nullptr;
    {
        master("2", "Erster");
        lan = root();
    }
    const std::size_t s = FirstSlave + HeaderSize; // the slave parameter set of the first slave record
    struct Case {
        const char* what;
        std::function<void(ImageMaster&)> values;
        std::function<void(Bytes&)> bytes;
        unsigned message; // shown and returned; 0 none
        std::function<void(ui::TreeNode* node)> check;
    };
    auto lanText = [&](const char* field) { return row("LANS.DB")->fieldByName(field).asString(); };
    auto slaveText = [&](ui::TreeNode* node, const char* field) {
        return row(childTable(node))->fieldByName(field).asString();
    };
    auto moduleRow = [&](ui::TreeNode* node, int i) { return row(childTable(node->Item(0)), i); };
    const Case cases[] = {
        {"records 0 and 1 only", [](ImageMaster& m) { m.hasSlaveTable = false; }, nullptr, 0,
         [&](ui::TreeNode* node) {
             EXPECT_EQ(node->Count(), 0);
             EXPECT_EQ(node->Text(), "9 - Importiert"); // the first case
             EXPECT_EQ(lanText("Busbezeichnung"), "Feldbus");
             EXPECT_EQ(lanText("AnsprechueberwTtr"), "1,25");
             EXPECT_EQ(lanText("Ttr"), "4000");
             auto host = row(childTable(lan), node->Index());
             EXPECT_EQ(host->fieldByName("BusAdresse").asInteger(), 9);
             EXPECT_EQ(host->fieldByName("StationName").asString(), "Importiert");
         }},
        {"factor byte 5", nullptr, [](Bytes& b) { b[ResponseFactor] = 5; }, 0,
         [&](ui::TreeNode*) { EXPECT_EQ(lanText("AnsprechueberwTtr"), "5,"); }},
        {"rate code 5", nullptr, [](Bytes& b) { b[BaudRateCode] = 5; }, 0,
         [&](ui::TreeNode*) { EXPECT_EQ(lanText("Baudrate"), "1500"); }},
        {"rate code 10", nullptr, [](Bytes& b) { b[BaudRateCode] = 10; }, 0,
         [&](ui::TreeNode*) { EXPECT_EQ(lanText("Baudrate"), "1500"); }},
        {"rate code 9", nullptr, [](Bytes& b) { b[BaudRateCode] = 9; }, 0,
         [&](ui::TreeNode*) { EXPECT_EQ(lanText("Baudrate"), "12000"); }},
        {"watchdog factors 10 and 10 at 1,25", nullptr, nullptr, 0,
         [&](ui::TreeNode* node) {
             EXPECT_EQ(lanText("Ansprech"), "1250");
             EXPECT_EQ(lanText("WDF1"), "10");
             ASSERT_EQ(node->Count(), 1);
             EXPECT_EQ(node->Item(0)->Text().substr(2), " - Ventile");
             EXPECT_EQ(slaveText(node, "GSD_Name"), "TELKAR07.gsd");
             EXPECT_EQ(slaveText(node, "StationTyp"), "DPQ20");
             auto a = moduleRow(node, 0);
             EXPECT_EQ(a->fieldByName("Kennung").asString(), "0x11");
             EXPECT_EQ(a->fieldByName("I_Adress").asInteger(), 4);
             EXPECT_TRUE(a->fieldByName("HasPara").asBoolean());
             EXPECT_EQ(a->fieldByName("Parameter").asBytes()[1], 2);
             auto b = moduleRow(node, 1);
             EXPECT_EQ(b->fieldByName("Parameter").asBytes()[0], 3);
             // Only the output marker: an output address and no input address.
             EXPECT_TRUE(b->fieldByName("I_Adress").isNull());
             EXPECT_EQ(b->fieldByName("O_Adress").asInteger(), 0);
         }},
        {"TELKAR06.GSD", [](ImageMaster& m) { m.slaves[0].gsdName = "TELKAR06.GSD"; }, nullptr, 0,
         [&](ui::TreeNode* node) { EXPECT_EQ(slaveText(node, "GSD_Name"), "TELKAR07.gsd"); }},
        {"a GSD name without file, found by ident", [](ImageMaster& m) { m.slaves[0].gsdName = "GONE.GSD"; },
         nullptr, 0, [&](ui::TreeNode* node) { EXPECT_EQ(slaveText(node, "GSD_Name"), "TELKAR07.gsd"); }},
        {"a GSD found neither way", [](ImageMaster& m) { m.slaves[0].gsdName = "GONE.GSD"; },
         [&](Bytes& b) { b[s + IdentNumber] = 0x12; }, 5851,
         [&](ui::TreeNode* node) {
             ASSERT_EQ(node->Count(), 1); // the slave row as read so far, no modules
             EXPECT_EQ(node->Item(0)->Count(), 0);
             EXPECT_GE(row(childTable(node))->fieldByName("BusAdresse").asInteger(), 30);
         }},
        {"a record length past the end", nullptr, [](Bytes& b) { b[FirstSlave + HeaderLength + 1] = 0x7F; },
         5604,
         [&](ui::TreeNode* node) {
             EXPECT_EQ(node->Count(), 0);
             EXPECT_EQ(lanText("Busbezeichnung"), "PROFIBUS-DP"); // the LAN as it was
         }},
        {"a module count past the record", nullptr, [&](Bytes& b) { b[b.size() - 74 - 2 * 91 - 2] = 40; },
         5604, [&](ui::TreeNode* node) { EXPECT_EQ(node->Count(), 0); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The LAN as the user left it before each import.
        {
            auto l = row("LANS.DB");
            l->edit();
            l->fieldByName("Busbezeichnung").setAsString("PROFIBUS-DP");
            l->post();
        }
        // Bus addresses of their own for each import.
        ImageMaster m = ImportedMaster();
        m.busAddress = 9 + n;
        m.slaves[0].address = 30 + n;
        if (c.values) c.values(m);
        Bytes b = Built(m);
        if (c.bytes) c.bytes(b);
        const std::string path = target("import" + std::to_string(n++) + ".2bf");
        WriteBytes(path, b);
        boxes->shown.clear();
        select(lan);
        ui::TreeNode* node = TVForm1->AddNode(12);
        ASSERT_NE(node, nullptr) << c.what;
        TVForm1->NewNodePending = 0;
        EXPECT_EQ(ProfiDPImp.ImportFile(node, data.string(), path), static_cast<int>(c.message)) << c.what;
        // A refused image is named in its message.
        const std::string expected = c.message == 5604 ? LoadMessage(5604) + " " + path
                                     : c.message       ? LoadMessage(c.message)
                                                       : std::string();
        EXPECT_EQ(lastMessage(), expected) << c.what;
        c.check(node);
        // The next import goes under a LAN without this master.
        if (TVForm1->Editing()) DBForm->AbbrechenBitBtn.Click();
        select(node);
        TVForm1->DeleteSelectedNode();
    }
}

// Through the tree's import button, a file that is no image is refused before a master is made for it:
// the message names the file, the tree leaves no edit state behind, and every file of the project stays
// byte for byte as it was (also when the project is opened again).
TEST_F(DPImage, TheImportButtonRefusesAFileThatIsNoImageAndChangesNothing) {
    ui::TreeNode* lan = master("2", "Erster") ? root() : nullptr;
    ASSERT_NE(lan, nullptr);
    auto folderBytes = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(work.path()))
            if (e.is_regular_file() && e.path().extension() != ".2bf")
                out[e.path().string()] = *platform::fs::readFile(e.path());
        return out;
    };
    ImageMaster m = ImportedMaster();
    Bytes unmarked = Built(m);
    unmarked[Record1] = 0;
    std::mt19937 rng(5);
    Bytes random(6000);
    for (auto& b : random)
        b = static_cast<std::uint8_t>(rng());
    random[0] = 0;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {{"empty", {}}, {"random bytes", random}, {"no mark at the master record", unmarked}};
    for (const auto& c : cases) {
        const std::string path = target(std::string("refused-") + std::to_string(&c - cases) + ".2bf");
        WriteBytes(path, c.bytes);
        select(lan);
        TVForm1->TreeView1Click();
        const auto before = folderBytes();
        boxes->shown.clear();
        dialogs->answer(path);
        TVForm1->BBImportClick();
        ASSERT_EQ(boxes->shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes->shown[0].text, LoadMessage(5604) + " " + path) << c.what;
        boxes->shown.clear();
        EXPECT_EQ(lan->Count(), 1) << c.what;
        EXPECT_FALSE(TVForm1->Editing()) << c.what;
        EXPECT_TRUE(MForm->Enabled()) << c.what;
        const auto after = folderBytes();
        std::vector<std::string> changed;
        for (const auto& [name, content] : after)
            if (!before.contains(name) || before.at(name) != content) changed.push_back(name);
        EXPECT_EQ(after.size(), before.size()) << c.what; // none came or went
        EXPECT_EQ(changed, std::vector<std::string>{}) << c.what;
    }
    // Opened again, the project holds its one master.
    restart({});
    SetProjectPath(work.path().string(), "anlage.kpj");
    OpenProject(false);
    TVForm1->ExpandFully(root());
    EXPECT_EQ(root()->Count(), 1);
}

// A module entry whose output collides with an earlier module's is refused by the address check (7012) and
// stored without addresses, as a module save stores it; the import goes on and ends with 0.
TEST_F(DPImage, AnImportedModuleThatCollidesIsStoredWithoutAddresses) {
    master("2", "Erster");
    ImageMaster m = ImportedMaster();
    m.slaves[0].modules.push_back(m.slaves[0].modules[1]); // a second "8DO DC24V/0.5A" at output 0
    const std::string path = target("collide.2bf");
    WriteBytes(path, Built(m));
    boxes->shown.clear();
    select(root());
    ui::TreeNode* node = TVForm1->AddNode(12);
    ASSERT_NE(node, nullptr);
    TVForm1->NewNodePending = 0;
    EXPECT_EQ(ProfiDPImp.ImportFile(node, data.string(), path), 0);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(lastMessage(), LoadMessage(7012));
    ASSERT_EQ(node->Count(), 1);
    EXPECT_EQ(captions(node->Item(0)),
              (std::vector<std::string>{"16DI DC24V", "8DO DC24V/0.5A", "8DO DC24V/0.5A"}));
    const std::string modules = childTable(node->Item(0));
    auto first = row(modules, 1), refused = row(modules, 2);
    EXPECT_EQ(first->fieldByName("O_Adress").asInteger(), 0);
    EXPECT_EQ(refused->fieldByName("ModulTyp").asString(), "8DO DC24V/0.5A");
    EXPECT_EQ(refused->fieldByName("Kennung").asString(), first->fieldByName("Kennung").asString());
    EXPECT_EQ(refused->fieldByName("O_Adress_Len").asInteger(), 1);
    EXPECT_TRUE(refused->fieldByName("O_Adress").isNull());
    EXPECT_TRUE(refused->fieldByName("I_Adress").isNull());
    EXPECT_EQ(refused->fieldByName("Parameter").asBytes()[0], 3);
}

// The label file beside the image: the slave's section read into its modules; without the section the
// labels stay empty; a label file that cannot be read refuses the import.
TEST_F(DPImage, ImportReadsTheLabelFile) {
    master("2", "Erster");
    ImageMaster m = ImportedMaster();
    m.slaves[0].modules[0].label.Title = "Eingänge";
    m.slaves[0].modules[0].label.Oper[0] = "E4.0";
    m.slaves[0].modules[1].label.Line[8] = "Fuß";
    const auto tmpl = platform::fs::readFile(std::filesystem::path(SUITE_DIR) / "img.2bf");
    const BuiltImage built =
        BuildMasterImage(ByteSpan(reinterpret_cast<const std::uint8_t*>(tmpl->data()), tmpl->size()), m);
    ASSERT_EQ(built.result, 0);
    struct Case {
        const char* what;
        std::string labels; // empty: the label file is a folder
        unsigned message;
        const char* title;
        const char* footer;
    } cases[] = {
        {"labels", built.labels, 0, "Eingänge", "Fuß"},
        {"no section of the slave", ";[Slave7]\r\n;Logo= X\r\n", 0, "", ""},
        {"unreadable", "", 5606, nullptr, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = target("labels" + std::to_string(n) + ".2bf");
        Bytes image = built.image;
        image[FirstSlave + HeaderStation] = static_cast<std::uint8_t>(40 + n++); // a free bus address
        WriteBytes(path, image);
        if (c.labels.empty())
            std::filesystem::create_directory(LabelFileOf(path));
        else
            std::ofstream(LabelFileOf(path), std::ios::binary) << c.labels;
        boxes->shown.clear();
        select(root());
        ui::TreeNode* node = TVForm1->AddNode(12);
        ASSERT_NE(node, nullptr);
        TVForm1->NewNodePending = 0; // as the tree's import button leaves it
        EXPECT_EQ(ProfiDPImp.ImportFile(node, data.string(), path), static_cast<int>(c.message)) << c.what;
        // A refused image is named in its message.
        const std::string expected = c.message == 5604 ? LoadMessage(5604) + " " + path
                                     : c.message       ? LoadMessage(c.message)
                                                       : std::string();
        EXPECT_EQ(lastMessage(), expected) << c.what;
        if (c.title) {
            ASSERT_EQ(node->Count(), 1) << c.what;
            auto modules = row(childTable(node->Item(0)));
            EXPECT_EQ(modules->fieldByName("EtikettTitle").asString(), c.title) << c.what;
            modules->next();
            EXPECT_EQ(modules->fieldByName("EtikettLine9").asString(), c.footer) << c.what;
        } else {
            EXPECT_EQ(node->Count(), 0) << c.what;
        }
        if (TVForm1->Editing()) DBForm->AbbrechenBitBtn.Click();
        select(node);
        TVForm1->DeleteSelectedNode();
    }
}

// A master deleted through the tree gives its slaves' bus addresses back, also when the slaves have module
// tables (their table goes as a whole): the LAN's stored pool is as before the master, and the same image
// imports again without a warning. Imported, and made in the form.
TEST_F(DPImage, DeletingAMasterFreesItsSlavesBusAddresses) {
    master("2", "Erster");
    ImageMaster m = ImportedMaster();
    ImageSlave second = m.slaves[0];
    second.address = 4;
    second.name = "Zweiter";
    second.modules[0].in = 10;
    second.modules[1].out = 10;
    m.slaves.push_back(second);
    const std::string path = target("again.2bf");
    WriteBytes(path, Built(m));
    auto pool = [&] { return bytes(*row("LANS.DB"), "AdressPool"); };
    const Bytes before = pool();
    struct Case {
        const char* what;
        std::function<ui::TreeNode*()> make;
    } cases[] = {
        {"imported",
         [&]() -> ui::TreeNode* {
             select(root());
             ui::TreeNode* node = TVForm1->AddNode(12);
             if (!node) return nullptr;
             TVForm1->NewNodePending = 0;
             EXPECT_EQ(ProfiDPImp.ImportFile(node, data.string(), path), 0);
             return node;
         }},
        {"imported again", nullptr},
        {"made in the form",
         [&]() -> ui::TreeNode* {
             select(root());
             ui::TreeNode* node = TVForm1->AddNode(12);
             if (!node) return nullptr;
             // The address boxes entered, typed into and left, as the user takes an address.
             DBForm->MasterAdresse.SetFocus();
             DBForm->MasterAdresse.UserType("9");
             edit("DPMasterName").SetFocus();
             ok();
             for (const char* address : {"3", "4"}) {
                 select(node);
                 ui::TreeNode* s = TVForm1->AddNode(13);
                 if (!s) return nullptr;
                 DBForm->SlaveFamilie.UserType("I/O");
                 DBForm->Stationstyp.UserType("DPQ20");
                 DBForm->SlaveAdresse.SetFocus();
                 DBForm->SlaveAdresse.UserType(address);
                 DBForm->Stationstyp.SetFocus();
                 ok();
                 module(s, "16DI DC24V", "", address == std::string("3") ? "4" : "10", "");
             }
             return node;
         }},
    };
    cases[1].make = cases[0].make;
    for (const Case& c : cases) {
        boxes->shown.clear();
        ui::TreeNode* node = c.make();
        ASSERT_NE(node, nullptr) << c.what;
        EXPECT_EQ(lastMessage(), "") << c.what;
        ASSERT_EQ(node->Count(), 2) << c.what;
        ASSERT_EQ(node->Item(1)->Count(), 2 - (c.what[0] == 'm')) << c.what;
        const Bytes taken = pool();
        for (std::size_t address : {3, 4})
            EXPECT_EQ(taken[address - 1], 0) << c.what << " " << address;
        if (TVForm1->Editing()) DBForm->AbbrechenBitBtn.Click();
        select(node);
        TVForm1->DeleteSelectedNode();
        EXPECT_EQ(lastMessage(), "") << c.what;
        EXPECT_EQ(pool(), before) << c.what;
    }
}

// A DP master image of one slave without GSD file (its modules' identifier bytes count): a module of two
// input bytes at `in` and one of one output byte at `out`.
void WriteImage(const std::filesystem::path& path, int in, int out, bool lastSlaveWithoutModule = false) {
    const auto tmpl = platform::fs::readFile(std::filesystem::path(SUITE_DIR) / "img.2bf");
    ASSERT_TRUE(tmpl);
    ImageMaster m;
    m.baudRate = "1500";
    m.ttr = 4000, m.dct = 100, m.wdf1 = 10, m.wdf2 = 10;
    m.busAddress = 2;
    m.hasSlaveTable = true;
    ImageSlave s;
    s.address = 3;
    s.gsdName = "NOGSD.gsd";
    s.hasModuleTable = true;
    ImageModule a;
    a.config = {0x11};
    a.in = in;
    a.inLength = 2;
    a.type = "2 bytes in";
    ImageModule b;
    b.config = {0x20};
    b.out = out;
    b.outLength = 1;
    b.type = "1 byte out";
    s.modules = {a, b};
    m.slaves = {s};
    if (lastSlaveWithoutModule) {
        ImageSlave empty = s;
        empty.modules.clear();
        m.slaves.push_back(empty);
    }
    const BuiltImage built =
        BuildMasterImage(ByteSpan(reinterpret_cast<const std::uint8_t*>(tmpl->data()), tmpl->size()), m);
    ASSERT_EQ(built.result, 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.image.data()),
               static_cast<std::streamsize>(built.image.size()));
}

class InterfaceModule : public DPImage {
protected:
    // A DP master interface module below the CPU, naming the image.
    ui::TreeNode* interfaceModule(ui::TreeNode* owner, const std::string& image) {
        select(owner);
        ui::TreeNode* node = TVForm1->AddNode(14);
        if (!node) return nullptr;
        DBForm->ModulTyp.UserType(DPMasterInterfaceModule);
        DBForm->ModulEAdr.SetEnabled(false);
        DBForm->ModulAAdr.SetEnabled(false);
        DBForm->ModulKennungDP.SetText(image);
        ok();
        return node;
    }
    Bytes maps(const char* field) {
        auto cpuRow = row(childTable(root()));
        return bytes(*cpuRow, field);
    }
};

TEST_F(InterfaceModule, OccupiesTheImagesModulesAndReleasesThemOnTypeChange) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    const std::string image = (work.path() / "dp.2bf").string();
    WriteImage(image, 4, 0);
    const Bytes inBefore = maps("EMapping"), outBefore = maps("AMapping");
    ui::TreeNode* node = interfaceModule(c, image);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(lastMessage(), "");
    EXPECT_FALSE(TVForm1->Editing());
    Bytes in = maps("EMapping"), out = maps("AMapping");
    EXPECT_EQ(in[3], MapFree);
    EXPECT_EQ(in[4], MapDP);
    EXPECT_EQ(in[5], MapDP);
    EXPECT_EQ(in[6], MapFree);
    EXPECT_EQ(out[0], MapDP);
    EXPECT_EQ(DPModul.MasterImage, image);
    // The boxes end empty and disabled; the row names the image and holds no addresses.
    EXPECT_FALSE(DBForm->ModulEAdr.Enabled());
    EXPECT_EQ(DBForm->ModulEAdr.Text(), "");
    auto moduleRow = row(childTable(c));
    EXPECT_EQ(moduleRow->fieldByName("Kennung").asString(), image);
    EXPECT_TRUE(moduleRow->fieldByName("I_Adress").isNull());
    // Another type frees the image's addresses; saved, the maps are as before the module.
    select(node);
    DBForm->ModulTyp.UserType("8DI DC24V");
    EXPECT_EQ(RangeEA.InputMapEntries[4], MapFree);
    EXPECT_EQ(RangeEA.OutputMapEntries[0], MapFree);
    // Cancelled, the maps hold the image again, and the next change of type frees it again.
    DBForm->AbbrechenBitBtn.Click();
    EXPECT_EQ(RangeEA.InputMapEntries[4], MapDP);
    DBForm->ModulTyp.UserType("8DI DC24V");
    EXPECT_EQ(RangeEA.InputMapEntries[4], MapFree);
    EXPECT_EQ(RangeEA.OutputMapEntries[0], MapFree);
    DBForm->ModulKennung.SetText("0x10");
    DBForm->ModulEAdr.SetEnabled(true);
    DBForm->ModulEAdr.UserType("100");
    ok();
    in = maps("EMapping");
    out = maps("AMapping");
    EXPECT_EQ(in[4], MapFree);
    EXPECT_EQ(out[0], MapFree);
    EXPECT_EQ(in[100], MapP);
    in[100] = MapFree;
    EXPECT_EQ(in, inBefore);
    EXPECT_EQ(out, outBefore);
}

TEST_F(InterfaceModule, CollisionsAndDamagedImagesAreRefusedWithTheMapsUnchanged) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    // A central module holds input 5.
    module(c, "own", "0x10", "5", "");
    ASSERT_EQ(lastMessage(), "");
    const Bytes inBefore = maps("EMapping"), outBefore = maps("AMapping");
    struct Case {
        const char* what;
        int in, out;
        bool lastWithoutModule;
        std::size_t damage; // offset set to 0xFFFF (0: none)
        unsigned message;
        const char* first; // the message shown before it (the colliding entry), empty for none
    } cases[] = {
        {"input collides with the CPU's module", 4, 0, false, 0, 5555, "7011"},
        {"the last slave has no module", 8, 0, true, 0, 5555, ""},
        {"record length past the end", 8, 0, false, 5534 + 10, 5604, ""},
        {"set length past its record", 8, 0, false, 5534 + 68, 5604, ""},
    };
    for (const Case& k : cases) {
        const std::string image = (work.path() / "bad.2bf").string();
        WriteImage(image, k.in, k.out, k.lastWithoutModule);
        if (k.damage) {
            std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(static_cast<std::streamoff>(k.damage));
            f.write("\xFF\xFF", 2);
        }
        boxes->shown.clear();
        select(c);
        ASSERT_NE(TVForm1->AddNode(14), nullptr);
        DBForm->ModulTyp.UserType(DPMasterInterfaceModule);
        DBForm->ModulEAdr.SetEnabled(false);
        DBForm->ModulAAdr.SetEnabled(false);
        DBForm->ModulKennungDP.SetText(image);
        ok();
        // The save is refused with its number shown; the row stays in edit; the maps are as they were.
        ASSERT_FALSE(boxes->shown.empty()) << k.what;
        EXPECT_EQ(boxes->shown.back().text, LoadMessage(k.message)) << k.what;
        if (*k.first) {
            EXPECT_EQ(boxes->shown.front().text, LoadMessage(static_cast<unsigned>(std::stoi(k.first))))
                << k.what;
        }
        EXPECT_TRUE(TVForm1->Editing()) << k.what;
        EXPECT_EQ(std::vector<std::uint8_t>(RangeEA.InputMapEntries.begin(), RangeEA.InputMapEntries.end()),
                  inBefore)
            << k.what;
        EXPECT_EQ(std::vector<std::uint8_t>(RangeEA.OutputMapEntries.begin(), RangeEA.OutputMapEntries.end()),
                  outBefore)
            << k.what;
        DBForm->AbbrechenBitBtn.Click();
        EXPECT_EQ(maps("EMapping"), inBefore) << k.what;
    }
    // Two modules of one image that overlap each other: refused although each alone is free.
    const std::string image = (work.path() / "overlap.2bf").string();
    WriteImage(image, 8, 0);
    {
        // The second module's output entry moved onto the inputs' addresses as an input: 8 and 9 twice.
        Bytes b = fileBytes(image);
        const auto records = SlaveRecords(b);
        ASSERT_TRUE(records);
        const std::size_t last = records->front().position + records->front().length - 74 - 91;
        b[last + EntryIdentifier] = 0x11;
        b[last + EntryInput] = 9;
        b[last + EntryInputMarker] = 'L';
        b[last + EntryInputMarker + 1] = 'P';
        std::ofstream(image, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    boxes->shown.clear();
    select(c);
    ASSERT_NE(TVForm1->AddNode(14), nullptr);
    DBForm->ModulTyp.UserType(DPMasterInterfaceModule);
    DBForm->ModulEAdr.SetEnabled(false);
    DBForm->ModulAAdr.SetEnabled(false);
    DBForm->ModulKennungDP.SetText(image);
    ok();
    ASSERT_FALSE(boxes->shown.empty());
    EXPECT_EQ(boxes->shown.back().text, LoadMessage(5555));
    EXPECT_EQ(std::vector<std::uint8_t>(RangeEA.InputMapEntries.begin(), RangeEA.InputMapEntries.end()),
              inBefore);
}

// Mutated images through the walk of the program: each occupation gives 0, 5555 or 5604; a refused one
// leaves the maps as they were, and a release after an occupation restores them.
TEST_F(InterfaceModule, MutatedImagesOccupyAllOrNothingAndReleaseRestores) {
    ASSERT_NE(cpu(), nullptr);
    const std::string seedPath = (work.path() / "seed.2bf").string();
    WriteImage(seedPath, 4, 0);
    const Bytes seed = fileBytes(seedPath);
    RangeEA.ClearMaps();
    RangeEA.OccupyRange(6, 6, MapP, InputMap); // a central module's input byte
    const auto in = RangeEA.InputMapEntries, out = RangeEA.OutputMapEntries;
    std::mt19937 rng(26);
    std::map<int, int> results;
    const std::string path = (work.path() / "mutated.2bf").string();
    for (int round = 0; round < 400; ++round) {
        Bytes b = seed;
        for (int e = 1 + static_cast<int>(rng() % 3); e > 0; --e) {
            const std::size_t at = FirstSlave + rng() % (b.size() - FirstSlave);
            if (rng() % 4 == 0)
                b.resize(at);
            else
                b[at] = static_cast<std::uint8_t>(rng() % 2 ? rng() : rng() % 16);
        }
        WriteBytes(path, b);
        const int r = RangeEA.OccupyMasterImage(path);
        ++results[r];
        ASSERT_TRUE(r == 0 || r == 5555 || r == 5604) << r;
        if (r == 0) {
            EXPECT_EQ(RangeEA.ReleaseMasterImage(path), 0);
        }
        ASSERT_EQ(RangeEA.InputMapEntries, in) << round;
        ASSERT_EQ(RangeEA.OutputMapEntries, out) << round;
    }
    EXPECT_GT(results[0], 0);
    EXPECT_GT(results[5555] + results[5604], 0);
}

} // namespace
