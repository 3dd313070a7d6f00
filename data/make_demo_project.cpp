// Creates the demo projects in the program folder: "Demo/Demo.kpj" with its data directory holding the
// root table "LANS.DB" (one CPU-bus LAN with an IEC CPU and an S5 CPU and their central modules), the make
// file "Demo/Demo.mak" with which scripts/run.sh starts Topaxa on it, and "Demo/Profibus.kpj" (a Profibus LAN
// at "1500", a DP master at address 2 with a reserved input range, two slaves of the sample GSD files with
// their modules, the maps matching). An existing demo project is left as the user changed it.
#include "platform/ini/ini.h"
#include "platform/table/schemas/schemas.h"
#include "platform/table/table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace stdfs = std::filesystem;
namespace schemas = platform::table::schemas;
using platform::table::Table;

namespace {

// Map entries: 1 a module of a DP slave, 2 a reserved range, 4 a module of a CPU.
using Map = std::array<std::uint8_t, 256>;

void create(Table& t, const stdfs::path& dir, const std::string& name, schemas::Family family) {
    t.setDatabaseName(dir);
    t.setTableName(name);
    t.fieldDefs() = schemas::fieldsOf(family);
    t.createTable();
    t.open();
}

void setMaps(Table& t, const Map& in, const Map& out) {
    t.fieldByName("EMapping").setAsBytes(platform::bytes::ByteSpan(in.data(), in.size()));
    t.fieldByName("AMapping").setAsBytes(platform::bytes::ByteSpan(out.data(), out.size()));
}

// The reserved fields of a master or slave row as a new record has them.
void reserved(Table& t) {
    t.fieldByName("StringRes1").setAsString("");
    t.fieldByName("StringRes2").setAsString("");
    t.fieldByName("BoolRes1").setAsBoolean(false);
    t.fieldByName("BoolRes2").setAsBoolean(false);
}

struct Module {
    const char *type, *identifier;
    int in, out; // addresses, -1 for none
    int inLen, outLen;
    // The parameter bytes as the row keeps them, as an OK on the module's page stores them with every value
    // at its default (a CPU module's behind their number + 2 and the module's position); empty for a module
    // without parameters.
    std::vector<std::uint8_t> parameter = {};
    // Where the slot number stands in the bytes and the lowest slot number; -1 for a module without one.
    int slotPos = -1, slotMin = -1;
};

void modules(const stdfs::path& dir, const std::string& name, const std::string& stationType,
             std::initializer_list<Module> rows) {
    Table t;
    create(t, dir, name, schemas::Family::DPModul);
    for (const Module& m : rows) {
        t.append();
        t.fieldByName("ModulIndex").setAsInteger(0);
        t.fieldByName("ModulName").setAsString(m.type);
        t.fieldByName("ModulTyp").setAsString(m.type);
        t.fieldByName("Kennung").setAsString(m.identifier);
        for (const auto& [field, value] : {std::pair{"I_Adress", m.in}, std::pair{"I_Adress_Img", m.in},
                                           std::pair{"O_Adress", m.out}, std::pair{"O_Adress_Img", m.out}})
            if (value >= 0) t.fieldByName(field).setAsInteger(value);
        t.fieldByName("I_Adress_Len").setAsInteger(m.inLen);
        t.fieldByName("O_Adress_Len").setAsInteger(m.outLen);
        std::array<std::uint8_t, 255> parameter{};
        std::copy(m.parameter.begin(), m.parameter.end(), parameter.begin());
        t.fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(parameter.data(), parameter.size()));
        t.fieldByName("StationTyp").setAsString(stationType);
        t.fieldByName("HasPara").setAsBoolean(!m.parameter.empty());
        if (m.slotPos >= 0) t.fieldByName("SlotPos").setAsInteger(m.slotPos);
        if (m.slotMin >= 0) t.fieldByName("SlotMin").setAsInteger(m.slotMin);
        t.fieldByName("Konsistenz").setAsBoolean(false);
        t.fieldByName("Logo").setAsString("ZARO");
        t.fieldByName("ResInteger1").setAsInteger(0);
        t.fieldByName("ResInteger2").setAsInteger(0);
        t.fieldByName("BoolRes1").setAsBoolean(false);
        t.fieldByName("BoolRes2").setAsBoolean(false);
        t.post();
    }
}

// The Profibus demo: LAN, master 2 (reserved inputs 100 to 103), slave 3 "DPQ20" with a digital input and
// a digital output module, slave 4 "VI-16 Ventilinsel" with its valve module. Every field a new record of
// its kind gets has its value, so that each page shows and the bus timing calculates as they are.
void profibusDemo(const stdfs::path& folder) {
    const stdfs::path dataDir = folder / "Profibus";
    if (stdfs::exists(folder / "Profibus.kpj") && stdfs::exists(dataDir / "LANS.DB")) return;
    stdfs::create_directories(dataDir);
    platform::ini::IniFile project(folder / "Profibus.kpj");
    if (!project.WriteString("PARAM", "Version", "Topaxa-Version 2.43") ||
        !project.WriteString("PARAM", "TOPOLOGIE", "ProfibusLan"))
        throw std::runtime_error("cannot write Profibus.kpj");

    Table lans;
    create(lans, dataDir, "LANS.DB", schemas::Family::Lan);
    lans.append();
    lans.fieldByName("LanIndex").setAsInteger(0);
    lans.fieldByName("LanName").setAsString("Profibus");
    lans.fieldByName("DBStationen").setAsString("H0.db");
    lans.fieldByName("Busbezeichnung").setAsString("PROFIBUS");
    lans.fieldByName("Baudrate").setAsString("1500");
    lans.fieldByName("Repeater").setAsBoolean(false);
    lans.fieldByName("DeltaTdr").setAsInteger(0);
    lans.fieldByName("LanTyp").setAsInteger(2);
    lans.fieldByName("HSA").setAsInteger(126);
    lans.fieldByName("GapFaktor").setAsInteger(10);
    lans.fieldByName("AnsprechueberwTtr").setAsString("1,25");
    lans.fieldByName("PollTimeout").setAsInteger(500);
    lans.fieldByName("MasterClass2Adr").setAsInteger(120);
    // The results of the bus timing at 1500 kbit/s for the two slaves, so that the master exports as it is.
    for (auto [field, value] : {std::pair{"Ttr", 3000},
                                {"DCT", 150},
                                {"WDF1", 10},
                                {"WDF2", 10},
                                {"Ansprech", 1250},
                                {"T_rdy", 11},
                                {"T_id1", 37},
                                {"T_id2", 150},
                                {"MinSlaveIntervall", 1}})
        lans.fieldByName(field).setAsInteger(value);
    // The pool: entry n-1 holds n while address n is free; 2, 3 and 4 are taken.
    std::array<std::uint8_t, 255> pool{};
    for (int a = 1; a <= 126; ++a)
        pool[static_cast<std::size_t>(a - 1)] = a == 2 || a == 3 || a == 4 ? 0 : static_cast<std::uint8_t>(a);
    lans.fieldByName("AdressPool").setAsBytes(platform::bytes::ByteSpan(pool.data(), pool.size()));
    lans.post();

    Map in{}, out{};
    for (int a = 100; a <= 103; ++a)
        in[static_cast<std::size_t>(a)] = 2;
    in[0] = 1;
    out[0] = 1;
    out[1] = 1;
    Table hosts;
    create(hosts, dataDir, "H0.db", schemas::Family::DPHost);
    hosts.append();
    hosts.fieldByName("HostIndex").setAsInteger(0);
    hosts.fieldByName("StationName").setAsString("Master");
    hosts.fieldByName("BusAdresse").setAsInteger(2);
    hosts.fieldByName("MasterStationstyp").setAsInteger(0);
    hosts.fieldByName("Adressierungsart").setAsString("Linear");
    hosts.fieldByName("Fehlermeldemodus").setAsInteger(1);
    hosts.fieldByName("Ansprechueberw").setAsBoolean(true);
    hosts.fieldByName("HostStationstyp").setAsString("Toma 7x");
    hosts.fieldByName("ResInput1Von").setAsInteger(100);
    hosts.fieldByName("ResInput1Bis").setAsInteger(103);
    setMaps(hosts, in, out);
    hosts.fieldByName("DBSlave").setAsString("K0.db");
    hosts.fieldByName("Symboldateiname").setAsString("");
    hosts.fieldByName("SymboldateiAktiv").setAsBoolean(false);
    hosts.fieldByName("ResInteger1").setAsInteger(20);
    hosts.fieldByName("ResInteger2").setAsInteger(0);
    reserved(hosts);
    hosts.post();

    Table slaves;
    create(slaves, dataDir, "K0.db", schemas::Family::DPSlave);
    // Each slave as its page stores it with every value at its GSD file's default: FREEZE and SYNC as the
    // file supports them, the user parameter bytes with the file's constants ("Kompakt": slots from 1, no
    // diagnosis; "Ventilinsel": outputs cleared on a fault).
    const struct {
        const char *name, *family, *type, *gsd, *modules;
        int address;
        bool freeze, sync;
        std::vector<std::uint8_t> parameter;
    } rows[] = {
        {"Kompakt", "I/O", "DPQ20", "TELKAR07.gsd", "M0.db", 3, true, true, {0x00, 0x00, 0x01}},
        {"Ventilinsel", "VENTILE", "VI-16 Ventilinsel", "BRVI16.GSD", "M1.db", 4, false, true, {0x80, 0x00}}};
    for (const auto& r : rows) {
        slaves.append();
        slaves.fieldByName("SlaveIndex").setAsInteger(0);
        slaves.fieldByName("SlaveName").setAsString(r.name);
        slaves.fieldByName("SlaveFamily").setAsString(r.family);
        slaves.fieldByName("StationTyp").setAsString(r.type);
        slaves.fieldByName("BusAdresse").setAsInteger(r.address);
        slaves.fieldByName("Freezfaehig").setAsBoolean(r.freeze);
        slaves.fieldByName("Syncfaehig").setAsBoolean(r.sync);
        slaves.fieldByName("Ansprechueberw").setAsBoolean(true);
        slaves.fieldByName("Fehlermeldemodus").setAsInteger(1);
        std::array<std::uint8_t, 255> parameter{};
        std::copy(r.parameter.begin(), r.parameter.end(), parameter.begin());
        slaves.fieldByName("Parameter")
            .setAsBytes(platform::bytes::ByteSpan(parameter.data(), parameter.size()));
        slaves.fieldByName("DBModule").setAsString(r.modules);
        slaves.fieldByName("GSD_Name").setAsString(r.gsd);
        slaves.fieldByName("ResInteger1").setAsInteger(0);
        slaves.fieldByName("ResInteger2").setAsInteger(0);
        reserved(slaves);
        slaves.post();
    }
    // "Kompakt" counts its slots from 1: the input module's slot number 1 and input delay 3 (bits 2 to 5),
    // the output module's slot number 2.
    modules(dataDir, "M0.db", "DPQ20",
            {{"8DI DC24V", "0x10", 0, -1, 1, 0, {0x01, 0x0C}, 0, 0},
             {"8DO DC24V/0.5A", "0x20", -1, 0, 0, 1, {0x02}, 0, 0}});
    modules(dataDir, "M1.db", "VI-16 Ventilinsel", {{"Ventile 1-8", "0x20", -1, 1, 0, 1}});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_project <program folder>\n");
        return 2;
    }
    const stdfs::path folder = stdfs::path(argv[1]) / "Demo";
    const stdfs::path dataDir = folder / "Demo";
    try {
        profibusDemo(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_project: %s\n", e.what());
        return 1;
    }
    if (stdfs::exists(folder / "Demo.kpj") && stdfs::exists(dataDir / "LANS.DB")) return 0;
    try {
        stdfs::create_directories(dataDir);
        platform::ini::IniFile project(folder / "Demo.kpj");
        if (!project.WriteString("PARAM", "Version", "Topaxa-Version 2.43") ||
            !project.WriteString("PARAM", "TOPOLOGIE", "CPULan"))
            throw std::runtime_error("cannot write Demo.kpj");

        Table lans;
        create(lans, dataDir, "LANS.DB", schemas::Family::Lan);
        lans.append();
        lans.fieldByName("LanIndex").setAsInteger(0);
        lans.fieldByName("LanName").setAsString("Demo");
        lans.fieldByName("LanTyp").setAsInteger(4);
        lans.fieldByName("DBStationen").setAsString("C0.db");
        lans.post();
        lans.close();
        // CPU 1 of the IEC family with a DP slave input area (inputs 100 to 107) and three central modules
        // (a digital input at 0, a digital output at 0, an analog input with parameter bytes at 128 to 131);
        // CPU 2 of the S5 family with two central modules at input 0 and output 0 to 1.
        struct Cpu {
            const char *name, *modules;
            int type;
            Map in, out;
        };
        Cpu rows[2] = {{"CPU 1", "M0.db", 101, {}, {}}, {"CPU 2", "M1.db", 1, {}, {}}};
        rows[0].in[0] = rows[0].out[0] = 4;
        for (int a = 128; a < 132; ++a)
            rows[0].in[static_cast<std::size_t>(a)] = 4;
        for (int a = 100; a < 108; ++a)
            rows[0].in[static_cast<std::size_t>(a)] = 3;
        rows[1].in[0] = rows[1].in[1] = rows[1].out[0] = rows[1].out[1] = 4;
        Table cpus;
        create(cpus, dataDir, "C0.db", schemas::Family::Cpu);
        for (const Cpu& row : rows) {
            cpus.append();
            cpus.fieldByName("CPUIndex").setAsInteger(0);
            cpus.fieldByName("CpuName").setAsString(row.name);
            cpus.fieldByName("SlaveFamily").setAsString("I/O");
            cpus.fieldByName("StationTyp").setAsString("DPQ20");
            setMaps(cpus, row.in, row.out);
            cpus.fieldByName("DBModule").setAsString(row.modules);
            cpus.fieldByName("Symboldateiname").setAsString("");
            cpus.fieldByName("SymboldateiAktiv").setAsBoolean(false);
            for (const auto& [field, value] :
                 {std::pair{"CpuNr", 1}, std::pair{"Zykluszeit", 500}, std::pair{"ZykOverride", 0},
                  std::pair{"Anlaufverzoegerung", 0}, std::pair{"Zeitraster", 10}, std::pair{"Anlaufart", 0},
                  std::pair{"Flashsicherung", 1}, std::pair{"CpuTyp", row.type}, std::pair{"OBNr", 13},
                  std::pair{"ERTMbOffs", 0}})
                cpus.fieldByName(field).setAsInteger(value);
            for (const auto& [field, value] :
                 {std::pair{"Softwareschutz", false}, std::pair{"SperrePAAPAE", false},
                  std::pair{"StartNetzEin", true}, std::pair{"IOCheck", false}})
                cpus.fieldByName(field).setAsBoolean(value);
            if (row.type == 101) {
                cpus.fieldByName("CpuSlaveEStart").setAsInteger(100);
                cpus.fieldByName("CpuSlaveELen").setAsInteger(8);
            }
            cpus.fieldByName("Datum").setAsString("01.01.2026");
            cpus.fieldByName("Uhrzeit").setAsString("12:00:00");
            cpus.post();
        }
        cpus.close();
        // A CPU counts its modules' slots from 0; the slot number stands behind the count and the position.
        modules(dataDir, "M0.db", "DPQ20",
                {{"8DI DC24V", "0x10", 0, -1, 1, 0, {4, 0, 0, 0x0C}, 2, 0},
                 {"8DO DC24V/0.5A", "0x20", -1, 0, 0, 1, {3, 1, 1}, 2, 0},
                 {"2AI U/I", "0x51", 128, -1, 4, 0, {8, 2, 2, 1, 0, 100, 0, 0}, 2, 0}});
        modules(dataDir, "M1.db", "DPQ20",
                {{"16DI DC24V", "0x11", 0, -1, 2, 0, {4, 0, 0, 0x0C}, 2, 0},
                 {"16DO DC24V/0.5A", "0x21", -1, 0, 0, 2, {3, 1, 1}, 2, 0}});

        platform::ini::IniFile make(folder / "Demo.mak");
        if (!make.WriteString("ZARO", "KonfigDBName", "Demo.kpj") ||
            !make.WriteString("INFORMATION", "HARDWARE", "db1.cfg"))
            throw std::runtime_error("cannot write Demo.mak");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_project: %s\n", e.what());
        return 1;
    }
    return 0;
}
