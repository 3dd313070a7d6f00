// A Profibus project on the real tree and parameter form, with the installed GSD folder and stand-ins for
// the DP master, slave and module records that keep only what the GSD parts need (names, child links, and
// for the slave the GSD data: file, station type, family, parameter bytes), without the records' own checks
// and maps, so that the GSD parts are tested on their own.
#pragma once

#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/tests/TreeFixture.h"

#include <filesystem>

class TDPTestRecord : public TTestRecord {
public:
    using TTestRecord::TTestRecord;
    void ShowPage(int kind) override {
        TTestRecord::ShowPage(kind);
        if (kind == NodeDPSlave)
            GSDSlave.RefreshSlaveLists(*DBForm, FamilyTable().fieldByName("StationTyp").asString());
        if (kind == NodeModul) {
            DBForm->ModulTyp.SetItems({});
            GSDModul.FillModuleTypes(DBForm->ModulTyp);
        }
    }
    bool SaveRecord(int kind) override {
        if (kind == NodeDPSlave) {
            auto& t = FamilyTable();
            GSDModul.GridToParameterBytes(DBForm->SlaveParaBox, DBForm->ParaGrid, DBForm->SlaveGrid);
            t.edit();
            t.fieldByName("GSD_Name").setAsString(GSDSlave.GsdFileName);
            t.fieldByName("StationTyp").setAsString(DBForm->Stationstyp.Text());
            t.fieldByName("SlaveFamily").setAsString(DBForm->SlaveFamilie.Text());
            t.fieldByName("Parameter")
                .setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
            const std::string address = DBForm->SlaveAdresse.Text();
            if (!address.empty()) t.fieldByName("BusAdresse").setAsInteger(std::stoi(address));
        }
        if (kind == NodeModul) {
            auto& t = FamilyTable();
            GSDModul.GridToParameterBytes(DBForm->ModulParaBox, DBForm->ParaGrid, DBForm->ModulGrid);
            t.edit();
            t.fieldByName("ModulTyp").setAsString(DBForm->ModulTyp.Text());
            t.fieldByName("Parameter")
                .setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
            t.fieldByName("HasPara").setAsBoolean(GSDModul.ParamRowCount > 0);
            if (!GSDModul.SlotOffset.empty())
                t.fieldByName("SlotPos").setAsInteger(std::stoi(GSDModul.SlotOffset));
            if (!GSDModul.SlotMinimum.empty())
                t.fieldByName("SlotMin").setAsInteger(std::stoi(GSDModul.SlotMinimum));
        }
        return TTestRecord::SaveRecord(kind);
    }
};

class DPProject : public Tree {
protected:
    TDPTestRecord master{NodeDPHost, "DBSlave", "StationName"};
    TDPTestRecord slave{NodeDPSlave, "DBModule", "SlaveName"};
    TDPTestRecord modul{NodeModul, "", "ModulName"};

    void SetUp() override {
        Tree::SetUp();
        std::filesystem::copy(std::filesystem::path(SUITE_DIR) / "GSD", program.path() / "GSD",
                              std::filesystem::copy_options::recursive);
        // The stand-ins take the place of the program's records once the shipped wiring has run.
        wiring = [this, shipped = wiring] {
            shipped();
            RegisterRecordClass(NodeDPHost, &master);
            RegisterRecordClass(NodeDPSlave, &slave);
            RegisterRecordClass(NodeModul, &modul);
        };
        RegisterRecordClass(NodeDPHost, &master);
        RegisterRecordClass(NodeDPSlave, &slave);
        RegisterRecordClass(NodeModul, &modul);
        GSDSlave = TGSDSlave{};
        GSDModul.ClearParameterBuffer();
        GSDModul.ParamRowCount = 0;
        ProfiAdress.ResetPool();
    }
    void TearDown() override {
        Tree::TearDown();
        for (int k : {NodeDPHost, NodeDPSlave, NodeModul})
            RegisterRecordClass(k, nullptr);
    }

    // A Profibus project with its LAN confirmed and a DP master below it.
    ui::TreeNode* masterOfNewProject() {
        newProject(2);
        ok();
        select(root());
        ui::TreeNode* node = add(12);
        return node;
    }
    // A slave below the master with the station type's GSD file chosen as the user chooses it.
    ui::TreeNode* addSlave(ui::TreeNode* masterNode, const std::string& family, const std::string& type) {
        select(masterNode);
        ui::TreeNode* node = TVForm1->AddNode(13);
        if (!node) return nullptr;
        DBForm->SlaveFamilie.UserType(family);
        DBForm->Stationstyp.UserType(type);
        ok();
        return node;
    }
    std::string edit(const char* name) { return ui::control<ui::Edit>(*DBForm, name)->Text(); }
};
