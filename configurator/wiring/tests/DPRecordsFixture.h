// The DP records as the composition root wires them, on a real project with the installed GSD folder: a
// master, slaves, modules and a CPU added as the user adds them (tree buttons, typed boxes, OK).
#pragma once

#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/DataModule1.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPMap.h"

#include <filesystem>
#include <memory>

class DPRecords : public Tree {
protected:
    void SetUp() override {
        Tree::SetUp();
        std::filesystem::copy(std::filesystem::path(SUITE_DIR) / "GSD", program.path() / "GSD",
                              std::filesystem::copy_options::recursive);
        GSDSlave = TGSDSlave{};
        GSDModul.ClearParameterBuffer();
        ProfiAdress.ResetPool();
        RangeEA.ClearMaps();
    }

    ui::Edit& edit(const std::string& name) { return Need<ui::Edit>(*DBForm, name); }
    // The text of the last message shown, empty without one; the list is emptied.
    std::string lastMessage() {
        std::string text = boxes->shown.empty() ? std::string() : boxes->shown.back().text;
        boxes->shown.clear();
        return text;
    }
    // A fresh table on a project file: row `index`.
    std::unique_ptr<Table> row(const std::string& table, int index = 0) {
        auto t = std::make_unique<Table>();
        t->setDatabaseName(data);
        t->setTableName(table);
        t->open();
        t->first();
        t->moveBy(index);
        return t;
    }
    static std::vector<std::uint8_t> bytes(Table& t, const char* field) {
        const auto b = t.fieldByName(field).asBytes();
        return {b.begin(), b.end()};
    }
    // A Profibus project with its LAN confirmed and a master at `address`.
    ui::TreeNode* master(const std::string& address = "2", const std::string& name = "Master") {
        newProject(2);
        ok();
        select(root());
        ui::TreeNode* node = TVForm1->AddNode(12);
        if (!node) return nullptr;
        DBForm->MasterAdresse.UserType(address);
        edit("DPMasterName").SetText(name);
        ok();
        return node;
    }
    // A slave of the station type below the master, at the bus address.
    ui::TreeNode* slave(ui::TreeNode* masterNode, const std::string& address, const std::string& family,
                        const std::string& type) {
        select(masterNode);
        ui::TreeNode* node = TVForm1->AddNode(13);
        if (!node) return nullptr;
        DBForm->SlaveFamilie.UserType(family);
        DBForm->Stationstyp.UserType(type);
        DBForm->SlaveAdresse.UserType(address);
        ok();
        return node;
    }
    // A module below a slave or CPU: the catalogue's type, or a type of one's own with its identifier; the
    // addresses typed into the boxes (an empty text leaves a box alone).
    ui::TreeNode* module(ui::TreeNode* owner, const std::string& type, const std::string& identifier,
                         const std::string& in, const std::string& out) {
        select(owner);
        ui::TreeNode* node = TVForm1->AddNode(14);
        if (!node) return nullptr;
        DBForm->ModulTyp.UserType(type);
        if (!identifier.empty()) {
            // A type of one's own: the identifier typed, the boxes of its directions enabled.
            DBForm->ModulKennung.SetText(identifier);
            int inputs = 0, outputs = 0;
            GSDModul.GetIOLengths(identifier, inputs, outputs);
            DBForm->ModulEAdr.SetEnabled(inputs > 0);
            DBForm->ModulAAdr.SetEnabled(outputs > 0);
        }
        if (!in.empty()) DBForm->ModulEAdr.UserType(in);
        if (!out.empty()) DBForm->ModulAAdr.UserType(out);
        ok();
        return node;
    }
    // A CPU-bus project with a CPU.
    ui::TreeNode* cpu(const std::string& name = "CPU") {
        newProject(0);
        ok();
        select(root());
        ui::TreeNode* node = TVForm1->AddNode(17);
        if (!node) return nullptr;
        edit("CPUName").SetText(name);
        ok();
        return node;
    }
};

// The Profibus demo made in the work folder (where the test tools find it beside their program) and opened
// as the user opens it, the tree expanded; closed again at the end, which lets go of the project.
class OpenDemo : public DPRecords {
protected:
    std::filesystem::path demo;

    void SetUp() override {
        DPRecords::SetUp();
        ASSERT_EQ(std::system((std::string(SUITE_BINARY_DIR) + "/tools/make_demo_project " +
                               work.path().string() + " >/dev/null")
                                  .c_str()),
                  0);
        demo = work.path() / "Demo";
        data = demo / "Profibus";
        start();
        openDemo();
    }
    void TearDown() override {
        if (MForm && MGlobalRecord.ProjectOpen == 1) CloseProject();
        DPRecords::TearDown();
    }
    void openDemo() {
        SetProjectPath(demo.string(), "Profibus.kpj");
        OpenProject(false);
        if (MGlobalRecord.ProjectOpen == 1) TVForm1->ExpandFully(root());
    }
    std::string project() const { return (demo / "Profibus.kpj").string(); }
};
