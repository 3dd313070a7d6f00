// A Topaxa with the LAN record and small station and connection records, on a real project folder.
#pragma once

#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/NodeCopy.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/tests/TopaxaFixture.h"
#include "configurator/profibus/Lans.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "configurator/wiring/TopaxaWiring.h"
#include "platform/table/table.h"

namespace ui = platform::ui;
using platform::table::Table;

// Station and connection records as their own classes will keep them, reduced to what the tree needs: the
// name field, the link to the child table, a check that can refuse, and the children read from a table.
class TTestRecord : public TFamilyRecord {
public:
    TTestRecord(int kind, std::string link, std::string nameField)
        : TFamilyRecord(kind, link), nameField_(std::move(nameField)) {}
    void SetDefaults(int, int, const std::string& caption) override {
        FamilyTable().edit();
        FamilyTable().field(0).setAsInteger(0);
        FamilyTable().fieldByName(nameField_).setAsString(caption);
    }
    bool SaveRecord(int) override {
        FamilyTable().edit();
        FamilyTable().post();
        TVForm1->SetSelectedCaption(FamilyTable().fieldByName(nameField_).asString());
        return true;
    }
    bool AppendRecord(int kind, int position, const std::string& caption) override {
        FamilyTable().append();
        SetDefaults(kind, position, caption);
        return true;
    }
    bool InsertRecord(int kind, int position, const std::string& caption) override {
        FamilyTable().insert();
        SetDefaults(kind, position, caption);
        return true;
    }
    void CancelEdit(int) override {
        TVForm1->EndEdit(1);
        FamilyTable().cancel();
        DBForm->ShowFields(kind_);
    }
    void LoadRecord(int, int position) override {
        MoveToRecord(position);
        DBForm->ShowFields(kind_);
    }
    void ShowPage(int kind) override { DBForm->ShowOnly(*DBForm->PageOfKind(kind)); }
    int CheckRecord(int) override {
        return FamilyTable().fieldByName(nameField_).asString() == "bad" ? MsgNo(5565) : 0;
    }
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override {
        // The rows of a child table are of the kind the table holds; connections keep theirs in a field.
        platform::table::Table t;
        t.setDatabaseName(dir);
        t.setTableName(table);
        t.open();
        auto* node = static_cast<ui::TreeNode*>(const_cast<void*>(parent));
        for (t.first(); !t.eof(); t.next()) {
            const int kind =
                kind_ == NodeTransport ? NodeKindOfCode(t.fieldByName("Verbindung").asInteger()) : kind_;
            TVForm1->AddTableNode(node, t.fieldByName(nameField_).asString(), kind,
                                  linkField_.empty() ? std::string() : t.fieldByName(linkField_).asString());
        }
    }

private:
    std::string nameField_;
};

class Tree : public Topaxa {
protected:
    TTestRecord station{NodeStation, "DBVerbindungen", "Stationsname"};
    TTestRecord connection{NodeTransport, "", "Verbindungsname"};
    bool testRecords = true;
    stdfs::path data;

    void SetUp() override {
        Topaxa::SetUp();
        // The shipped wiring, then the small station and connection records in place of the program's
        // (unless a test wants the program's own).
        wiring = [this] {
            WireTopaxa();
            if (!testRecords) return;
            RegisterRecordClass(NodeStation, &station);
            for (int k = NodeTransport; k <= NodeUdp; ++k)
                RegisterRecordClass(k, &connection);
        };
        RegisterRecordClass(NodeLan, &Lan);
    }
    void TearDown() override {
        Topaxa::TearDown();
        DataTable.CloseAllTables();
        for (int k = NodeStation; k <= NodeUdp; ++k)
            RegisterRecordClass(k, nullptr);
    }

    // A new project of the bus type (0 CPU, 1 Ethernet, 2 Profibus), opened through the main window.
    void newProject(int bus) {
        start();
        modal->script([bus](ui::Form&) {
            OpenForForm->BusTyp.SetItemIndex(bus);
            OpenForForm->OK.Click();
        });
        dialogs->answer((work.path() / "anlage.kpj").string());
        MForm->BBOpen.Click();
        data = work.path() / "anlage";
    }

    ui::TreeNode* root(int i = 0) { return TVForm1->TreeView1.Roots().at(static_cast<std::size_t>(i)).get(); }
    void select(ui::TreeNode* node) { TVForm1->TreeView1.UserSelect(node); }
    void ok() { DBForm->OKBitBtn.Click(); }

    // The rows of a project table, one text of the field per row.
    std::vector<std::string> rows(const std::string& table, const std::string& field) {
        Table t;
        t.setDatabaseName(data);
        t.setTableName(table);
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.fieldByName(field).asString());
        return out;
    }
    std::vector<std::string> captions(ui::TreeNode* parent) {
        std::vector<std::string> out;
        for (auto& c : parent->Children())
            out.push_back(c->Text());
        return out;
    }
    std::string childTable(ui::TreeNode* node) { return TTVForm1::Info(node)->ChildTable; }
    // Adds a node with the button of the node code and confirms its record with OK.
    ui::TreeNode* add(int code, const std::string& name = {}) {
        ui::TreeNode* node = TVForm1->AddNode(code);
        if (!node) return nullptr;
        if (code >= 0 && code <= 4) {
            // The connection's kind goes with its record.
            auto& t = DataModule1().VerbindungTable1;
            t.edit();
            t.fieldByName("Verbindung").setAsInteger(code);
        }
        if (!name.empty())
            ui::control<ui::Edit>(*DBForm, code == 11 ? "StationStationsname" : "TransVerbindungsname")
                ->SetText(name);
        ok();
        return node;
    }
};
