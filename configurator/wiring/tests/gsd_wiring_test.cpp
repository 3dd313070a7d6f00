// The GSD data, the address pool and the bus timing as the composition root wires them, on a real project
// folder with the installed GSD files: the bus timing from the LAN page on real slave and module tables,
// the module limit of a slave, slot numbering and the stored pool; the reports' parameter lines from the GSD
// files.
#include "configurator/wiring/tests/DPFixture.h"

#include "configurator/core/DispatchHost.h"
#include "configurator/profibus/ProfiCalcPara.h"
#include "configurator/reports/ReportForm.h"

namespace {

void Calculate() {
    Need<ui::Button>(*DBForm, "CalculateBus").Click();
}

TEST_F(DPProject, TheFormHasEveryControlTheGsdPartsFill) {
    start();
    const std::vector<std::string> none;
    EXPECT_EQ(MissingControls(*DBForm, GsdControlsUsed()), none);
    EXPECT_EQ(MissingControls(*DBForm, TBUSCALC::ControlsUsed()), none);
}

TEST_F(DPProject, BusTimingOfALanWithAMasterAndAnEmptySlaveTable) {
    ui::TreeNode* masterNode = masterOfNewProject();
    ASSERT_NE(masterNode, nullptr);
    ASSERT_NE(addSlave(masterNode, "VENTILE", "VI-16 Ventilinsel"), nullptr);
    // The slave table stays, without rows.
    Table t;
    t.setDatabaseName(data);
    t.setTableName(childTable(masterNode));
    t.open();
    while (t.recordCount() > 0) {
        t.first();
        t.deleteRecord();
    }
    t.close();
    DataTable.CloseAllTables();
    select(root());
    Calculate();
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
    const std::pair<const char*, const char*> expected[] = {
        {"TTR", "10414"}, {"WDF1", "4"},    {"WDF2", "1"},   {"Ansprech", "50"},         {"DCT", "24"},
        {"T_id1", "37"},  {"T_id2", "150"}, {"T_rdy", "11"}, {"MinSlaveIntervall", "1"}, {"Tslot", "300"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(edit(name), value) << name;
    ok();
    EXPECT_EQ(rows(LanTableName, "Ttr"), std::vector<std::string>{"10414"});
    EXPECT_EQ(rows(LanTableName, "MinSlaveIntervall"), std::vector<std::string>{"1"});
}

TEST_F(DPProject, ASlavesGsdFileRaisesTsdrMaxAndKeepsTheGap) {
    ui::TreeNode* masterNode = masterOfNewProject();
    ASSERT_NE(addSlave(masterNode, "VENTILE", "VI-16 Ventilinsel"), nullptr);
    EXPECT_EQ(rows(childTable(masterNode), "GSD_Name"), std::vector<std::string>{"BRVI16.GSD"});
    select(root());
    Calculate();
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(edit("TsdrMax"), "300");
    EXPECT_EQ(edit("Tslot"), "450");
    EXPECT_EQ(edit("MinSlaveIntervall"), "20");
}

TEST_F(DPProject, ASlaveWithoutGsdFileStopsTheTimingWith5851) {
    ui::TreeNode* masterNode = masterOfNewProject();
    ASSERT_NE(addSlave(masterNode, "", ""), nullptr);
    select(root());
    const std::string ttr = edit("TTR");
    Calculate();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, LoadMessage(5851));
    EXPECT_EQ(edit("TTR"), ttr);
}

TEST_F(DPProject, ALanWithoutMasterSays5620) {
    newProject(2);
    ok();
    Calculate();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, LoadMessage(5620));
}

TEST_F(DPProject, ASlaveTakesNoMoreModulesThanItsGsdFileAllows) {
    ui::TreeNode* masterNode = masterOfNewProject();
    ui::TreeNode* slaveNode = addSlave(masterNode, "VENTILE", "VI-16 Ventilinsel"); // Max_Module = 4
    ASSERT_NE(slaveNode, nullptr);
    for (int i = 0; i < 4; ++i) {
        select(i == 0 ? slaveNode : slaveNode->Children().back().get());
        ASSERT_NE(add(14), nullptr) << i;
    }
    select(slaveNode->Children().back().get());
    EXPECT_EQ(TVForm1->AddNode(14), nullptr);
    EXPECT_EQ(slaveNode->Count(), 4);
}

TEST_F(DPProject, SlotsOfTheMakersSlaveCountFromOneWhenItsParameterSaysSo) {
    ui::TreeNode* masterNode = masterOfNewProject();
    ui::TreeNode* slaveNode = addSlave(masterNode, "I/O", "DPQ20");
    ASSERT_NE(slaveNode, nullptr);
    // "Slots from 1" is on by default: bit 0 of parameter byte 2.
    DBFormParts().parameterBytes(NodeDPSlave);
    EXPECT_EQ(ParamBuffer[2], 1);
    select(slaveNode);
    ok();
    for (const char* type : {"8DI DC24V", "2AI U/I", "8DO DC24V/0.5A"}) {
        select(slaveNode->Count() == 0 ? slaveNode : slaveNode->Children().back().get());
        TVForm1->AddNode(14);
        DBForm->ModulTyp.UserType(type);
        ok();
    }
    ASSERT_EQ(slaveNode->Count(), 3);
    select(slaveNode->Children().back().get());
    DBFormParts().parameterBytes(NodeModul);
    Table t;
    t.setDatabaseName(data);
    t.setTableName(childTable(slaveNode));
    t.open();
    std::vector<int> slots;
    for (t.first(); !t.eof(); t.next())
        slots.push_back(t.fieldByName("Parameter").asBytes().at(0));
    EXPECT_EQ(slots, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(TVForm1->Editing());
}

TEST_F(DPProject, ThePoolIsStoredInTheLanRecordAndFreedThroughTheDispatch) {
    ui::TreeNode* masterNode = masterOfNewProject();
    select(masterNode);
    DBForm->MasterAdresseEnter(&DBForm->MasterAdresse);
    EXPECT_EQ(DBForm->MasterAdresse.Items().size(), 126u);
    DBForm->MasterAdresse.SetText("5");
    DBForm->MasterAdresseExit(&DBForm->MasterAdresse);
    EXPECT_FALSE(ProfiAdress.IsFree(5));
    DispatchHost().SavePool(NodeDPHost);
    Table lan;
    lan.setDatabaseName(data);
    lan.setTableName(LanTableName);
    lan.open();
    const auto stored = lan.fieldByName("AdressPool").asBytes();
    ASSERT_GE(stored.size(), 126u);
    EXPECT_EQ(stored[4], 0);
    EXPECT_EQ(stored[5], 6);
    lan.close();
    ProfiAdress.ResetPool();
    ProfiAdress.LoadPool(NodeDPHost);
    EXPECT_FALSE(ProfiAdress.IsFree(5));
    DispatchHost().ReleaseBusAddress(5);
    EXPECT_TRUE(ProfiAdress.IsFree(5));
    // Taking a taken address warns with 6010 and the address.
    DBForm->MasterAdresse.SetText("7");
    DBForm->MasterAdresseExit(&DBForm->MasterAdresse);
    ProfiAdress.UseAddress("7");
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(6010), "7"));
}

// The slave and module reports of a real project take the parameter lines and the slave's user parameter
// length from the GSD file of each row, with the row's own parameter bytes; the form's bytes stay.
TEST_F(DPProject, SlaveAndModuleReportsShowTheParameterLinesOfTheirGsdFiles) {
    ui::TreeNode* masterNode = masterOfNewProject();
    ui::TreeNode* slaveNode = addSlave(masterNode, "I/O", "DPQ20");
    ASSERT_NE(slaveNode, nullptr);
    DBFormParts().parameterBytes(NodeDPSlave);
    select(slaveNode);
    ok();
    TVForm1->AddNode(14);
    DBForm->ModulTyp.UserType("2AI U/I");
    ok();
    ASSERT_EQ(slaveNode->Count(), 1);
    // The module's slot number set to 3, its range to its third value and its filter time to 250 in the stored row; the station
    // type is stored as the program's module record stores it (the stand-in record keeps none).
    {
        Table t;
        t.setDatabaseName(data);
        t.setTableName(childTable(slaveNode));
        t.open();
        auto bytes = t.fieldByName("Parameter").asBytes();
        ASSERT_GE(bytes.size(), 6u);
        bytes[0] = 3;
        bytes[1] = 2;
        bytes[2] = 0;
        bytes[3] = 250;
        t.edit();
        t.fieldByName("Parameter").setAsBytes(bytes);
        t.fieldByName("StationTyp").setAsString("DPQ20");
        t.post();
    }
    DataTable.CloseAllTables();
    ParamBuffer.fill(0x55);
    const std::string shownFile = GSDSlave.GsdFileName;

    auto run = [&](const char* formName, const std::string& table) {
        auto* form = dynamic_cast<TReportForm*>(ui::application().FindForm(formName));
        EXPECT_NE(form, nullptr) << formName;
        std::vector<std::string> out;
        if (!form) return out;
        form->Table.close();
        form->Table.setDatabaseName(data);
        form->Table.setTableName(table);
        form->Table.open();
        const auto d = form->Run();
        form->Table.close();
        for (auto* r : d.texts("ParameterBand"))
            out.push_back(r->text);
        return out;
    };
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    const auto modul = run("ReportProfibusModulDetail", childTable(slaveNode));
    for (const char* text : {"Range", " = -10 to 10 V", "Filter time", " = 250", "[SlotNumber]", " = 3"})
        EXPECT_TRUE(has(modul, text)) << text << ": " << ::testing::PrintToString(modul);
    // The slave's three bytes of its GSD file's user parameter length, not the whole stored field.
    const auto slave = run("ReportProfibusSlaveDetail", childTable(masterNode));
    EXPECT_TRUE(has(slave, "00 00 01 ")) << ::testing::PrintToString(slave);
    for (const char* text : {"Slots from 1", " = on", "Diagnosis", " = disabled"})
        EXPECT_TRUE(has(slave, text)) << text << ": " << ::testing::PrintToString(slave);
    EXPECT_EQ(ParamBuffer[0], 0x55);
    EXPECT_EQ(GSDSlave.GsdFileName, shownFile);
}

} // namespace
