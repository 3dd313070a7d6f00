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
#include <fstream>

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
        {"WDF1 0 on the LAN",
         [&] {
             std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / "img.2bf",
                                        program.path() / "img.2bf");
             auto lan = row("LANS.DB");
             lan->edit();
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
        EXPECT_EQ(lastMessage(), LoadMessage(c.message)) << c.what;
        EXPECT_EQ(platform::fs::readFile(target()), "old image") << c.what;
        EXPECT_EQ(platform::fs::readFile(LabelFileOf(target())), "old labels") << c.what;
    }
    // A target that cannot be replaced (a folder of that name): 5603.
    auto modules = row(childTable(m->Children().front().get()));
    modules->edit();
    modules->fieldByName("I_Adress").setAsInteger(4);
    modules->post();
    std::filesystem::create_directory(target("folder.2bf"));
    EXPECT_EQ(exportMaster(m, target("folder.2bf")), 5603);
    EXPECT_EQ(lastMessage(), LoadMessage(5603));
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

} // namespace
