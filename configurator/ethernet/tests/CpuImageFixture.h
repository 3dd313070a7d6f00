// A CPU-bus project on the real tree with the program's CPU and module records and the installed GSD
// folder: CPUs and modules made as the user makes them, their rows then given the values a case needs, and
// the fixture CPU whose image the byte tables, the round trip and the fuzzing start from.
#pragma once

#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/DataModule1.h"
#include "configurator/ethernet/CPUImp.h"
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
#include <span>

namespace cpuimage_test {

namespace L = cpuimage;
using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadBytes(const stdfs::path& p) {
    const auto s = platform::fs::readFile(p);
    return s ? Bytes(s->begin(), s->end()) : Bytes();
}
inline unsigned Word(const Bytes& b, std::size_t off) {
    return b.at(off) | (b.at(off + 1) << 8);
}
inline Bytes Half(const Bytes& b, int address, bool output) {
    const std::size_t off = L::Descriptors + 8 * static_cast<std::size_t>(address) + (output ? 4 : 0);
    return Bytes(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off) + 4);
}
inline std::string Counted(const Bytes& b, std::size_t off) {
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
        module(c, "8DI DC24V", {{"I_Adress", "0"}, {"I_Adress_Len", "1"}, {"O_Adress", ""}});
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
        // Parameter bytes as a CPU module keeps them: byte 0 their number + 2, byte 1 the module's position.
        for (int k = 0; k < 5; ++k)
            setRow(childTable(c), k, {{"HasPara", "true"}, {"Parameter", "02 0" + std::to_string(k)}});
        setRow(childTable(c), 2, {{"Parameter", "08 02 01 02 00 64 FF 9C"}});
        // Labels of the first module.
        setRow(childTable(c), 0,
               {{"Logo", "L0"},
                {"EtikettTitle", "Eingänge"},
                {"Oper1", "E0.0"},
                {"EtikettLine1", "Not-Aus"},
                {"Oper9", "F"},
                {"EtikettLine9", "Fuß"}});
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
    // The image imported through the tree's import button under the LAN: the new CPU node.
    ui::TreeNode* importImage(const std::string& image) {
        select(root());
        const int before = root()->Count();
        dialogs->answer(image);
        TVForm1->BBImport.Click();
        return root()->Count() > before ? root()->Item(root()->Count() - 1) : nullptr;
    }
    std::vector<unsigned> shownNumbers() {
        std::vector<unsigned> n;
        for (const auto& m : boxes->shown)
            for (unsigned k : {5604u, 5606u, 5851u, 5647u, 5854u, 5000u})
                if (m.text == LoadMessage(k)) n.push_back(k);
        boxes->shown.clear();
        return n;
    }
    // What the module form refused while the modules were made.
    std::vector<std::string> refused;
};

} // namespace cpuimage_test
