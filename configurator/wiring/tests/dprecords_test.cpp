// The DP master, slave, module and CPU records as the composition root wires them, on real projects with the
// installed GSD folder: defaults read back by a fresh table, the check tables, the I/O maps in the owner
// rows as modules are saved, collide and are deleted, automatic addresses, reserved ranges and DP slave
// areas, the DB1 module-parameter grid and the colours of the map window.
#include "configurator/wiring/tests/DPRecordsFixture.h"

#include "configurator/core/DataModule1.h"
#include "configurator/core/EAMapForm.h"
#include "configurator/profibus/ProfiCpu.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPHost.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiDPModul.h"
#include "configurator/profibus/ProfiDPSlave.h"
#include "configurator/reports/RepEtikett.h"
#include "platform/fs/fs.h"
#include "platform/fs/unreplaceable.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// A message of the Profibus pages: the caption the user sees for the box, then the range allowed.
std::string named(unsigned message, const char* box, const std::vector<std::string>& range) {
    const std::string caption = DBForm->FieldCaption(Need<ui::Control>(*DBForm, box));
    return FormatMessageText(LoadMessage(message), {caption, range.empty() ? std::string() : range[0],
                                                    range.size() < 2 ? std::string() : range[1],
                                                    range.size() < 3 ? std::string() : range[2]});
}

TEST_F(DPRecords, TheFormHasEveryControlTheRecordsUse) {
    start();
    const std::vector<std::string> none;
    for (auto used :
         {TDPHost::ControlsUsed(), TDPSlave::ControlsUsed(), TDPModul::ControlsUsed(), TCpu::ControlsUsed()})
        EXPECT_EQ(MissingControls(*DBForm, used), none);
}

TEST_F(DPRecords, ANewMasterHasItsDefaultsAndNeedsAnAddress) {
    newProject(2);
    ok();
    select(root());
    ui::TreeNode* node = TVForm1->AddNode(12);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(DBForm->MasterAdresse.Text(), "");
    ok();
    EXPECT_EQ(lastMessage(), LoadMessage(7008));
    DBForm->MasterAdresse.UserType("5");
    edit("DPMasterName").SetText("Master");
    ok();
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(node->Text(), "5 - Master");
    auto t = row(childTable(root()));
    EXPECT_EQ(t->fieldCount(), 35);
    EXPECT_EQ(t->fieldByName("Adressierungsart").asString(), "Linear");
    EXPECT_EQ(t->fieldByName("Fehlermeldemodus").asInteger(), 1);
    EXPECT_TRUE(t->fieldByName("Ansprechueberw").asBoolean());
    EXPECT_EQ(t->fieldByName("HostStationstyp").asString(), "Toma 7x");
    EXPECT_EQ(t->fieldByName("ResInteger1").asInteger(), 20);
    EXPECT_EQ(t->fieldByName("BusAdresse").asInteger(), 5);
    EXPECT_EQ(bytes(*t, "EMapping"), std::vector<std::uint8_t>(256, 0));
    EXPECT_EQ(bytes(*t, "AMapping"), std::vector<std::uint8_t>(256, 0));
    // The tree built anew from the tables gives the same caption.
    TVForm1->LoadTree(false, data.string());
    TVForm1->ExpandFully(root());
    EXPECT_EQ(captions(root()), std::vector<std::string>{"5 - Master"});
}

TEST_F(DPRecords, MasterChecksKeepTheLastFailure) {
    ASSERT_NE(master(), nullptr);
    struct Case {
        std::vector<std::pair<const char*, const char*>> edits;
        unsigned message; // 0: accepted; the caption of the focused box and the range follow
        const char* focus;
        std::vector<std::string> range;
    } cases[] = {
        {{{"Anlaufzeit", "19"}}, 7210, "Anlaufzeit", {"20", "1200"}},
        {{{"Anlaufzeit", ""}}, 7212, "Anlaufzeit", {"20", "1200"}},
        {{{"Anlaufzeit", "1200"}}, 0, "", {}},
        {{{"EAdrBis3", "256"}}, 7210, "EAdrBis3", {"0", "255"}},
        {{{"AAdrVon2", "300"}}, 7210, "AAdrVon2", {"0", "255"}},
        {{{"EAdrBis3", "256"}, {"AAdrVon2", "300"}, {"Anlaufzeit", "10"}}, 7210, "AAdrVon2", {"0", "255"}},
    };
    for (const auto& c : cases) {
        for (const auto& [name, text] : c.edits)
            edit(name).SetText(text);
        ok();
        EXPECT_EQ(lastMessage(), c.message ? named(c.message, c.focus, c.range) : std::string())
            << c.edits[0].first;
        if (c.message) {
            EXPECT_TRUE(edit(c.focus).Focused()) << c.focus;
            DBForm->AbbrechenBitBtn.Click();
        }
    }
}

TEST_F(DPRecords, ModulesOccupyTheMastersMapsAndCollisionsStoreNoAddresses) {
    ui::TreeNode* m = master();
    ASSERT_NE(m, nullptr);
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(s->Text(), "3 - DP Slave ...");
    // Two input bytes at 4 and 5, one output byte at 0, a module with both.
    ui::TreeNode* a = module(s, "16DI DC24V", "", "4", "");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(a->Text(), "16DI DC24V");
    auto modules = row(childTable(s));
    EXPECT_EQ(modules->fieldByName("I_Adress").asInteger(), 4);
    EXPECT_EQ(modules->fieldByName("I_Adress_Img").asInteger(), 4);
    EXPECT_EQ(modules->fieldByName("I_Adress_Len").asInteger(), 2);
    auto host = row(childTable(root()));
    auto in = bytes(*host, "EMapping");
    EXPECT_EQ(in[3], MapFree);
    EXPECT_EQ(in[4], MapDP);
    EXPECT_EQ(in[5], MapDP);
    EXPECT_EQ(in[6], MapFree);
    // A module whose inputs meet 5: 7011, stored without addresses, nothing of it in the maps.
    ui::TreeNode* b = module(s, "8DI/8DO DC24V", "", "5", "0");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(lastMessage(), LoadMessage(7011));
    auto second = row(childTable(s), 1);
    EXPECT_TRUE(second->fieldByName("I_Adress").isNull());
    EXPECT_TRUE(second->fieldByName("O_Adress").isNull());
    host = row(childTable(root()));
    EXPECT_EQ(bytes(*host, "AMapping"), std::vector<std::uint8_t>(256, 0)) << "no phantom output range";
    // Deleting the first module frees its cells in the master row. Adding the second one read the slave's
    // modules afresh from its table: the first module is the slave's first child now, not `a`.
    ASSERT_EQ(s->Count(), 2);
    EXPECT_EQ(s->Item(0)->Text(), "16DI DC24V");
    select(s->Item(0));
    boxes->answer(6);
    TVForm1->BBTrash.Click();
    host = row(childTable(root()));
    EXPECT_EQ(bytes(*host, "EMapping"), std::vector<std::uint8_t>(256, 0));
}

// One OK on a module writes the module table once: the row and the renumbered slot numbers of the slave's
// modules together, or, when the write fails, neither.
TEST_F(DPRecords, OneOkWritesTheModuleRowAndTheSlotNumbersTogetherOrNeither) {
    ui::TreeNode* s = slave(master(), "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(module(s, "8DI DC24V", "", "0", ""), nullptr);
    ui::TreeNode* second = module(s, "8DI DC24V", "", "1", "");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lastMessage(), "");
    const std::string table = childTable(s);
    const auto file = platform::fs::findCaseInsensitive(data, table);
    ASSERT_TRUE(file);
    // The slot byte of the first module as renumbering writes it, then spoilt on disk by another writer.
    auto first = row(table);
    ASSERT_FALSE(first->fieldByName("SlotPos").isNull());
    const auto slotAt = static_cast<std::size_t>(first->fieldByName("SlotPos").asInteger());
    const auto parameter = bytes(*first, "Parameter");
    ASSERT_LT(slotAt, parameter.size());
    const std::uint8_t slot = parameter[slotAt];
    auto spoil = [&] {
        auto spoilt = parameter;
        spoilt[slotAt] = static_cast<std::uint8_t>(slot + 7);
        first = row(table);
        first->edit();
        first->fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(spoilt.data(), spoilt.size()));
        first->post();
    };
    auto slotOnDisk = [&] { return bytes(*row(table), "Parameter")[slotAt]; };
    auto addressOnDisk = [&] { return row(table, 1)->fieldByName("I_Adress").asInteger(); };

    // A write that fails: neither the second module's new address nor the first one's slot number.
    spoil();
    select(second);
    DBForm->ModulEAdr.UserType("5");
    {
        platform::fs::Unreplaceable locked(*file);
        if (!locked.set)
            GTEST_SKIP() << "the immutable attribute cannot be set here (needs root on ext4 or alike)";
        ok();
        EXPECT_EQ(lastMessage(), LoadMessage(5302)) << "the file error, not an internal error";
    }
    EXPECT_EQ(addressOnDisk(), 1);
    EXPECT_EQ(slotOnDisk(), slot + 7);

    // The same OK on a writable table: both, and nothing of it on disk while the slots are renumbered.
    select(second);
    DBForm->ModulEAdr.UserType("6");
    auto& modules = DataModule1().DPModulTable1;
    const auto wiredAfterEdit = modules.afterEdit;
    std::vector<int> duringEdits;
    modules.afterEdit = [&](Table& t) {
        if (wiredAfterEdit) wiredAfterEdit(t);
        duringEdits.push_back(static_cast<int>(addressOnDisk()));
    };
    ok();
    modules.afterEdit = wiredAfterEdit;
    EXPECT_GE(duringEdits.size(), 2u) << "the slot renumbering of both modules";
    EXPECT_EQ(duringEdits, std::vector<int>(duringEdits.size(), 1))
        << "written before the OK was done (" << duringEdits.size() << " edits)";
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(addressOnDisk(), 6);
    EXPECT_EQ(slotOnDisk(), slot);
}

// Another program changes the module table while Topaxa holds it: an OK on another module keeps that change
// (Topaxa's rows read before it were written back whole over it).
TEST_F(DPRecords, AnOkKeepsWhatAnotherWriterChangedInTheSameTable) {
    ui::TreeNode* s = slave(master(), "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(module(s, "8DI DC24V", "", "0", ""), nullptr);
    ui::TreeNode* second = module(s, "8DI DC24V", "", "1", "");
    ASSERT_NE(second, nullptr);
    const std::string table = childTable(s);
    {
        auto first = row(table);
        first->edit();
        first->fieldByName("EtikettTitle").setAsString("von außen");
        first->post();
    }
    select(second);
    DBForm->ModulEAdr.UserType("6");
    ok();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(row(table, 1)->fieldByName("I_Adress").asInteger(), 6);
    EXPECT_EQ(row(table)->fieldByName("EtikettTitle").asString(), "von außen");
}

TEST_F(DPRecords, ModuleChecks) {
    ui::TreeNode* m = master();
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    struct Case {
        const char *type, *identifier, *in, *out;
        unsigned message;
        const char* focus;
        std::vector<std::string> range;
    } cases[] = {
        {"eigenes Modul", "", "1", "", 7015, "", {}},
        {"eigenes Modul", "0x17", "65528", "", 0, "", {}}, // 8 input bytes below a slave
        {"eigenes Modul", "0x17", "65529", "", 7210, "ModulEAdr", {"0", "65528"}},
        {"eigenes Modul", "0x17,0x27", "", "", 7230, "ModulAAdr", {}}, // both empty: the output's wins
        {"eigenes Modul", "0x27", "", "70000", 7210, "ModulAAdr", {"0", "65528"}},
        // No type: the type box is named, not the identifier asked for, with or without one.
        {"", "", "1", "", 7230, "ModulTyp", {}},
        {"   ", "", "1", "", 7230, "ModulTyp", {}},
        {"", "0x17", "1", "", 7230, "ModulTyp", {}},
    };
    for (const auto& c : cases) {
        select(s);
        ASSERT_NE(TVForm1->AddNode(14), nullptr);
        DBForm->ModulTyp.UserType(c.type);
        DBForm->ModulKennung.SetText(c.identifier);
        int in = 0, out = 0;
        if (*c.identifier) GSDModul.GetIOLengths(c.identifier, in, out);
        DBForm->ModulEAdr.SetEnabled(in > 0);
        DBForm->ModulAAdr.SetEnabled(out > 0);
        DBForm->ModulEAdr.SetText(c.in);
        DBForm->ModulAAdr.SetText(c.out);
        ok();
        EXPECT_EQ(lastMessage(), !c.message ? std::string()
                                 : *c.focus ? named(c.message, c.focus, c.range)
                                            : LoadMessage(c.message))
            << c.identifier << c.in;
        if (*c.focus) {
            EXPECT_TRUE(Need<ui::ComboBox>(*DBForm, c.focus).Focused()) << c.focus;
        }
        if (TVForm1->Editing()) DBForm->AbbrechenBitBtn.Click();
    }
}

TEST_F(DPRecords, AutomaticAddresses) {
    ui::TreeNode* m = master();
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    select(s);
    ASSERT_NE(TVForm1->AddNode(14), nullptr);
    struct Case {
        const char* type;
        const char* identifier; // 0x13: 4 input bytes, 0x17: 8
        std::vector<std::pair<int, int>> occupied;
        const char* expected;
        unsigned message;
    } cases[] = {
        {"eigen", "0x13", {{2, 2}}, "3", 0},
        {"2AI U/I", "0x13", {}, "128", 0},
        {"2AO U/I", "0x13", {{128, 128}}, "129", 0},
        {"eigen", "0x17", {{0, 249}}, "", 7009}, // 250..257 reaches past 255: never offered
        {"eigen", "0x13", {{0, 251}}, "252", 0},
        {"eigen", "", {}, "", 7015},
    };
    for (const auto& c : cases) {
        RangeEA.ClearMaps();
        for (auto [first, last] : c.occupied)
            RangeEA.SetRange(first, last, MapDP, InputMap);
        DBForm->ModulTyp.SetText(c.type);
        DBForm->ModulKennung.SetText(c.identifier);
        DBForm->ModulEAdr.SetEnabled(true);
        DBForm->ModulAAdr.SetEnabled(false);
        DBForm->ModulEAdr.SetText("77");
        Need<ui::Button>(*DBForm, "BAutoAdr").Click();
        EXPECT_EQ(lastMessage(), c.message ? LoadMessage(c.message) : std::string()) << c.identifier;
        if (c.message != 7015) {
            EXPECT_EQ(DBForm->ModulEAdr.Text(), c.expected) << c.type;
        }
    }
}

// A module pasted where its addresses are taken takes free ones and gets the label lines of its new
// addresses; pasted below a slave of another master, where its addresses are free, it keeps them and the
// label lines it was copied with.
TEST_F(DPRecords, APastedModuleThatMovesGetsTheLabelLinesOfItsNewAddresses) {
    // The shipped label catalogue, which makes "8DI DC24V" a module of eight digital inputs.
    std::filesystem::copy_file(std::filesystem::path(SUITE_DIR) / LabelCatalogueFile,
                               program.path() / LabelCatalogueFile);
    Etikett().SetCatalogue({});
    ui::TreeNode* m = master("2", "Master");
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(module(s, "8DI DC24V", "", "5", ""), nullptr);
    // The proposal of the label page for the typed address (what leaving the box makes), confirmed.
    select(s->Item(0));
    DBFormParts().buildLabels();
    TVForm1->BeginEdit();
    ok();
    auto opers = [&](ui::TreeNode* owner, int index) {
        auto t = row(childTable(owner), index);
        std::vector<std::string> out;
        for (int i = 1; i <= 8; ++i)
            out.push_back(t->fieldByName("Oper" + std::to_string(i)).asString());
        return out;
    };
    auto lines = [](int byte) {
        std::vector<std::string> out;
        for (int bit = 0; bit < 8; ++bit)
            out.push_back(LoadMessage(990) + std::to_string(byte) + "." + std::to_string(bit));
        return out;
    };
    ASSERT_EQ(opers(s, 0), lines(5));

    // Below the same slave: input 5 is taken, the copy takes 0 (the lowest free byte) and lines for it.
    select(s->Item(0));
    TVForm1->CopyNode.Click();
    select(s);
    TVForm1->PasteNode.Click();
    EXPECT_EQ(lastMessage(), "");
    ASSERT_EQ(s->Count(), 2);
    EXPECT_EQ(row(childTable(s), 1)->fieldByName("I_Adress").asInteger(), 0);
    EXPECT_EQ(row(childTable(s), 1)->fieldByName("I_Adress_Img").asInteger(), 0);
    EXPECT_EQ(opers(s, 1), lines(0));
    EXPECT_EQ(opers(s, 0), lines(5));

    // Below a slave of a second master, whose maps have input 5 free: address and lines stay.
    select(root());
    ui::TreeNode* m2 = TVForm1->AddNode(12);
    ASSERT_NE(m2, nullptr);
    DBForm->MasterAdresse.UserType("7");
    edit("DPMasterName").SetText("Zweiter");
    ok();
    ui::TreeNode* s2 = slave(m2, "8", "I/O", "DPQ20");
    ASSERT_NE(s2, nullptr);
    // The first master's nodes as the tree holds them now (adding a master read the LAN's children anew).
    TVForm1->ExpandFully(root());
    ASSERT_EQ(root()->Count(), 2);
    s = root()->Item(0)->Item(0);
    ASSERT_EQ(s->Count(), 2);
    s2 = root()->Item(1)->Item(0);
    select(s->Item(0));
    TVForm1->CopyNode.Click();
    select(s2);
    TVForm1->PasteNode.Click();
    EXPECT_EQ(lastMessage(), "");
    ASSERT_EQ(s2->Count(), 1);
    EXPECT_EQ(row(childTable(s2))->fieldByName("I_Adress").asInteger(), 5);
    EXPECT_EQ(opers(s2, 0), lines(5));
    // The second master's map holds the pasted module's byte.
    EXPECT_EQ(bytes(*row(childTable(root()), 1), "EMapping")[5], MapDP);
}

TEST_F(DPRecords, ReservedRangesAreMarkedFreedAndRefused) {
    ui::TreeNode* m = master();
    ASSERT_NE(m, nullptr);
    auto inMap = [&] { return bytes(*row(childTable(root())), "EMapping"); };
    // 10..20 marked; saved again it is freed and marked again.
    edit("EAdrVon1").SetText("10");
    edit("EAdrBis1").SetText("20");
    ok();
    EXPECT_EQ(inMap()[10], MapX);
    EXPECT_EQ(inMap()[20], MapX);
    select(root());
    select(m); // the page was not entered since: the stored row's ranges are this master's own
    edit("DPMasterName").SetText("Other name");
    ok();
    EXPECT_EQ(edit("EAdrVon1").Text(), "10");
    EXPECT_EQ(inMap()[15], MapX);
    // A range moved frees its old cells.
    edit("EAdrVon2").SetText("18");
    edit("EAdrBis2").SetText("30");
    edit("EAdrVon1").SetText("40");
    edit("EAdrBis1").SetText("41");
    ok();
    EXPECT_EQ(edit("EAdrVon2").Text(), "18");
    EXPECT_EQ(inMap()[10], MapFree);
    EXPECT_EQ(inMap()[18], MapX);
    EXPECT_EQ(inMap()[40], MapX);
    // A range over another is refused by name; Abbrechen shows the stored page again.
    edit("EAdrVon3").SetText("25");
    edit("EAdrBis3").SetText("35");
    ok();
    EXPECT_EQ(lastMessage(), named(7235, "EAdrVon3", {"25", "35", "25-30"}));
    DBForm->AbbrechenBitBtn.Click();
    EXPECT_EQ(edit("EAdrVon3").Text(), "");
    EXPECT_EQ(edit("EAdrBis3").Text(), "");
    EXPECT_EQ(inMap()[33], MapFree);
    auto t = row(childTable(root()));
    EXPECT_TRUE(t->fieldByName("ResInput3Von").isNull());
    // A module's cell inside a range: the range is refused when it is marked again.
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(module(s, "8DI DC24V", "", "50", ""), nullptr);
    select(m);
    edit("EAdrVon4").SetText("45");
    edit("EAdrBis4").SetText("55");
    ok();
    EXPECT_EQ(lastMessage(), named(7235, "EAdrVon4", {"45", "55", "50"}));
    DBForm->AbbrechenBitBtn.Click();
    EXPECT_EQ(edit("EAdrVon4").Text(), "");
    EXPECT_EQ(inMap()[50], MapDP);
    EXPECT_EQ(inMap()[45], MapFree);
}

TEST_F(DPRecords, ANewCpuPassesItsCheckAndTheProcessImageFailsLast) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(lastMessage(), "");
    EXPECT_FALSE(TVForm1->Editing());
    auto t = row(childTable(root()));
    EXPECT_EQ(t->fieldCount(), 48);
    EXPECT_EQ(t->fieldByName("StationTyp").asString(), "DPQ20");
    EXPECT_EQ(t->fieldByName("Zykluszeit").asInteger(), 500);
    EXPECT_EQ(t->fieldByName("OBNr").asInteger(), 13);
    EXPECT_EQ(t->fieldByName("Zeitraster").asInteger(), 10);
    EXPECT_EQ(t->fieldByName("CpuTyp").asInteger(), 1);
    EXPECT_EQ(c->Text(), "CPU");
    struct Case {
        std::vector<std::pair<const char*, const char*>> edits;
        unsigned message;
        const char* focus;
        std::vector<std::string> range;
    } cases[] = {
        {{{"SlaveEStart", "191"}, {"SlaveELen", "64"}}, 0, "", {}},
        {{{"SlaveEStart", "192"}, {"SlaveELen", "64"}}, 7210, "SlaveELen", {"0", "63"}},
        {{{"SlaveAStart", ""}, {"SlaveALen", "4"}}, 7230, "SlaveAStart", {}}, // a length without its start
        {{{"CpuEAdrVon1", "256"}, {"CpuAAdrBis2", "300"}}, 7210, "CpuAAdrBis2", {"0", "255"}},
        {{{"S5Zykluszeit", "0"}}, 7210, "S5Zykluszeit", {"1", "2550"}},
        {{{"ObNummer", ""}}, 7212, "ObNummer", {"10", "13"}},
        // The save could not mark 240 to 263: refused by name, not emptied.
        {{{"SlavePRM", "240"}}, 7210, "SlavePRM", {"0", "232"}},
    };
    for (const auto& k : cases) {
        for (const auto& [name, text] : k.edits)
            edit(name).SetText(text);
        ok();
        EXPECT_EQ(lastMessage(), k.message ? named(k.message, k.focus, k.range) : std::string())
            << k.edits[0].first;
        if (k.message) {
            EXPECT_TRUE(edit(k.focus).Focused()) << k.focus;
            DBForm->AbbrechenBitBtn.Click();
        }
    }
    EXPECT_EQ(edit("SlavePRM").Text(), "");
    // 232 is marked up to 255.
    edit("SlaveEStart").SetText("");
    edit("SlaveELen").SetText("");
    edit("SlavePRM").SetText("232");
    ok();
    EXPECT_EQ(edit("SlavePRM").Text(), "232");
    t = row(childTable(root()));
    EXPECT_EQ(bytes(*t, "EMapping")[255], MapIP);
    EXPECT_EQ(bytes(*t, "EMapping")[231], MapFree);
}

TEST_F(DPRecords, TheCpuGridShowsSlaveAreasModulesAndParameters) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(module(c, "eigen", "0x13", "4", ""), nullptr);
    ASSERT_NE(module(c, "eigen", "0x23", "", "8"), nullptr);
    EXPECT_EQ(lastMessage(), "");
    // The second module carries parameters: byte 0 (its length) 5, so bytes 2 to 4 are shown.
    {
        auto m = row(childTable(c), 1);
        m->edit();
        m->fieldByName("HasPara").setAsBoolean(true);
        const std::uint8_t p[] = {5, 0, 0x0A, 0xFF, 3};
        m->fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(p, sizeof p));
        m->post();
    }
    select(c);
    edit("SlaveEStart").SetText("0");
    edit("SlaveELen").SetText("2");
    edit("SlaveAStart").SetText("0");
    edit("SlaveALen").SetText("2");
    ok();
    DataModule1().DPModulTable1.close();
    Cpu.FillCpuGrid();
    const ui::StringGrid& g = DBForm->CpuGrid;
    const std::vector<std::string> dps = {"DPS:", "0", "2", "0", "2", "255", "255", "255"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g.Cell(i, 0), dps[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(g.Cell(0, 1), "UAT:");
    EXPECT_EQ(g.Cell(1, 1), "0");
    EXPECT_EQ(g.Cell(2, 1), "4");
    EXPECT_EQ(g.Cell(3, 1), "0");
    EXPECT_EQ(g.Cell(4, 1), "8");
    EXPECT_EQ(g.Cell(0, 2), "P02:");
    EXPECT_EQ(g.Cell(1, 2), "A");
    EXPECT_EQ(g.Cell(2, 2), "FF");
    EXPECT_EQ(g.Cell(3, 2), "3");
    EXPECT_EQ(g.Cell(4, 2), "");
    // Another CPU shows nothing of this one.
    select(root());
    ASSERT_NE(TVForm1->AddNode(17), nullptr);
    ok();
    Cpu.FillCpuGrid();
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 17; ++col)
            EXPECT_EQ(g.Cell(col, r), "") << col << "," << r;
}

TEST_F(DPRecords, TheOldGsdFileOfASlaveIsReplacedOnLoadEvenWhenTheUserCancels) {
    ui::TreeNode* m = master();
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* stored;
        const char *gsd, *stationType; // after the load and a cancel
    } cases[] = {{"TELKAR06.GSD", "TELKAR07.gsd", "DPQ20"}, {"telkar06.gsd", "telkar06.gsd", "OLD"}};
    for (const auto& c : cases) {
        DataTable.CloseAllTables();
        {
            auto t = row(childTable(m));
            t->edit();
            t->fieldByName("GSD_Name").setAsString(c.stored);
            t->fieldByName("StationTyp").setAsString("OLD");
            t->post();
        }
        select(m);
        select(s);
        edit("DPSlaveName").SetText("changed");
        DBForm->AbbrechenBitBtn.Click();
        auto t = row(childTable(m));
        EXPECT_EQ(t->fieldByName("GSD_Name").asString(), c.gsd) << c.stored;
        EXPECT_EQ(t->fieldByName("StationTyp").asString(), c.stationType) << c.stored;
        EXPECT_EQ(t->fieldByName("SlaveName").asString(), "DP Slave ...");
    }
}

TEST_F(DPRecords, AStationTypeWithTrailingBlanksPassesTheSlaveCheck) {
    ui::TreeNode* m = master();
    ui::TreeNode* s = slave(m, "3", "I/O", "DPQ20");
    ASSERT_NE(s, nullptr);
    DBForm->Stationstyp.SetText("DPQ20  ");
    edit("DPSlaveName").SetText("Kompakt");
    ok();
    EXPECT_EQ(lastMessage(), "");
    DBForm->Stationstyp.SetText("DPQ2");
    edit("DPSlaveName").SetText("Kompakt 2");
    ok();
    EXPECT_EQ(lastMessage(), LoadMessage(5853));
}

TEST_F(DPRecords, AnOldCpuStationTypeIsReplacedOnLoad) {
    ui::TreeNode* c = cpu();
    ASSERT_NE(c, nullptr);
    DataTable.CloseAllTables();
    {
        auto t = row(childTable(root()));
        t->edit();
        t->fieldByName("StationTyp").setAsString("ETQ20");
        t->post();
    }
    select(root());
    select(c);
    edit("CPUName").SetText("changed");
    DBForm->AbbrechenBitBtn.Click();
    auto t = row(childTable(root()));
    EXPECT_EQ(t->fieldByName("StationTyp").asString(), "DPQ20");
    EXPECT_EQ(t->fieldByName("CpuName").asString(), "CPU");
}

// The shipped Profibus demo opened in Topaxa: the master, its two slaves and their modules in the tree; its
// H, K and M tables read back by a reader linked only to pxlib.
TEST_F(DPRecords, TheProfibusDemoOpensWithItsMasterSlavesAndModules) {
    const stdfs::path demo = stdfs::path(SUITE_DIR) / "Demo";
    if (!stdfs::exists(demo / "Profibus.kpj")) GTEST_SKIP() << "the build made no Profibus demo";
    stdfs::create_directories(work.path() / "Demo");
    stdfs::copy_file(demo / "Profibus.kpj", work.path() / "Demo" / "Profibus.kpj");
    stdfs::copy(demo / "Profibus", work.path() / "Demo" / "Profibus", stdfs::copy_options::recursive);
    start();
    SetProjectPath((work.path() / "Demo").string(), "Profibus.kpj");
    OpenProject(false);
    ASSERT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    root()->SetExpanded(true);
    EXPECT_EQ(root()->Text(), "Profibus");
    ASSERT_EQ(captions(root()), std::vector<std::string>{"2 - Master"});
    ui::TreeNode* m = root()->Item(0);
    EXPECT_EQ(TTVForm1::NodeType(m), NodeDPHost);
    m->SetExpanded(true);
    ASSERT_EQ(m->Count(), 2);
    const std::vector<std::vector<std::string>> modules = {{"8DI DC24V", "8DO DC24V/0.5A"}, {"Ventile 1-8"}};
    for (int i = 0; i < 2; ++i) {
        ui::TreeNode* s = m->Item(i);
        EXPECT_EQ(TTVForm1::NodeType(s), NodeDPSlave) << i;
        EXPECT_EQ(s->Text().substr(0, 4), i == 0 ? "3 - " : "4 - ") << s->Text();
        s->SetExpanded(true);
        EXPECT_EQ(captions(s), modules[static_cast<std::size_t>(i)]) << i;
        for (int k = 0; k < s->Count(); ++k)
            EXPECT_EQ(TTVForm1::NodeType(s->Item(k)), NodeModul);
    }
    // Selecting a module shows its record in the form.
    select(m->Item(0)->Item(0));
    EXPECT_EQ(DBForm->ModulTyp.Text(), "8DI DC24V");
    EXPECT_EQ(DBForm->ModulEAdr.Text(), "0");

#ifdef DPRECORDS_PXDUMP
    // Each table as pxlib alone reads it: the header with the field names, then the rows.
    auto dump = [](const stdfs::path& db) {
        std::vector<std::map<std::string, std::string>> out;
        FILE* p = popen((std::string(DPRECORDS_PXDUMP) + " '" + db.string() + "'").c_str(), "r");
        if (!p) return out;
        std::vector<std::string> lines(1);
        for (int c; (c = std::fgetc(p)) != EOF;)
            if (c == '\n')
                lines.emplace_back();
            else
                lines.back().push_back(static_cast<char>(c));
        if (pclose(p) != 0) return out;
        auto split = [](const std::string& line) {
            std::vector<std::string> v(1);
            for (char c : line)
                if (c == '|')
                    v.emplace_back();
                else
                    v.back().push_back(c);
            return v;
        };
        const auto header = split(lines.at(0));
        for (std::size_t r = 1; r < lines.size(); ++r) {
            if (lines[r].empty()) continue;
            const auto values = split(lines[r]);
            std::map<std::string, std::string> row;
            for (std::size_t i = 0; i < header.size() && i < values.size(); ++i)
                row[header[i].substr(0, header[i].find(':'))] = values[i];
            out.push_back(row);
        }
        return out;
    };
    const stdfs::path tables = work.path() / "Demo" / "Profibus";
    const auto hosts = dump(tables / "H0.db");
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].at("StationName"), "Master");
    EXPECT_EQ(hosts[0].at("BusAdresse"), "2");
    EXPECT_EQ(hosts[0].at("ResInput1Von"), "100");
    EXPECT_EQ(hosts[0].at("ResInput1Bis"), "103");
    EXPECT_EQ(hosts[0].at("DBSlave"), "K0.db");
    const auto slaves = dump(tables / "K0.db");
    ASSERT_EQ(slaves.size(), 2u);
    EXPECT_EQ(slaves[0].at("BusAdresse"), "3");
    EXPECT_EQ(slaves[0].at("StationTyp"), "DPQ20");
    EXPECT_EQ(slaves[0].at("DBModule"), "M0.db");
    EXPECT_EQ(slaves[1].at("BusAdresse"), "4");
    EXPECT_EQ(slaves[1].at("DBModule"), "M1.db");
    const auto m0 = dump(tables / "M0.db");
    ASSERT_EQ(m0.size(), 2u);
    EXPECT_EQ(m0[0].at("ModulTyp"), "8DI DC24V");
    EXPECT_EQ(m0[0].at("I_Adress_Len"), "1");
    EXPECT_EQ(m0[1].at("ModulTyp"), "8DO DC24V/0.5A");
    EXPECT_EQ(m0[1].at("O_Adress_Len"), "1");
    const auto m1 = dump(tables / "M1.db");
    ASSERT_EQ(m1.size(), 1u);
    EXPECT_EQ(m1[0].at("ModulTyp"), "Ventile 1-8");
#else
    GTEST_SKIP() << "pxlib is not installed: the tables were not read back independently";
#endif
}

TEST(MapCellColor, OneFunctionOfKindAddressAndModule) {
    constexpr long White = 0xFFFFFF, Red = 0x0000FF, Yellow = 0x00FFFF, Aqua = 0xFFFF00, PaleAqua = 0xFFFFC8,
                   Lime = 0x00FF00, PaleLime = 0xC8FFC8;
    struct Case {
        int kind, address, ownFirst, ownCount;
        bool interfaceModule;
        long colour;
    } cases[] = {
        {MapFree, 5, -1, 0, false, White}, {MapX, 5, -1, 0, false, Red},
        {MapIP, 5, 4, 2, false, Yellow},   {MapDP, 5, 4, 2, false, Aqua},
        {MapDP, 6, 4, 2, false, PaleAqua}, {MapDP, 5, -1, 0, false, PaleAqua},
        {MapDP, 5, -1, 0, true, Aqua},     {MapP, 4, 4, 1, false, Lime},
        {MapP, 5, 4, 1, false, PaleLime},  {MapP, 5, -1, 0, true, PaleLime},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapCellColor(c.kind, c.address, c.ownFirst, c.ownCount, c.interfaceModule), c.colour)
            << c.kind << " " << c.address;
}

} // namespace
