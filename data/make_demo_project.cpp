// Creates the demo project in the program folder: "Demo/Demo.kpj" with its data directory holding the
// root table "LANS.DB" (one CPU-bus LAN), and the make file "Demo/Demo.mak" with which scripts/run.sh
// starts Topaxa on it. An existing demo project is left as the user changed it.
#include "platform/ini/ini.h"
#include "platform/table/schemas/schemas.h"
#include "platform/table/table.h"

#include <cstdio>
#include <filesystem>

namespace stdfs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_project <program folder>\n");
        return 2;
    }
    const stdfs::path folder = stdfs::path(argv[1]) / "Demo";
    const stdfs::path dataDir = folder / "Demo";
    if (stdfs::exists(folder / "Demo.kpj") && stdfs::exists(dataDir / "LANS.DB")) return 0;
    try {
        stdfs::create_directories(dataDir);
        platform::ini::IniFile project(folder / "Demo.kpj");
        if (!project.WriteString("PARAM", "Version", "Topaxa-Version 2.43") ||
            !project.WriteString("PARAM", "TOPOLOGIE", "CPULan"))
            throw std::runtime_error("cannot write Demo.kpj");

        platform::table::Table lans;
        lans.setDatabaseName(dataDir);
        lans.setTableName("LANS.DB");
        lans.fieldDefs() = platform::table::schemas::fieldsOf(platform::table::schemas::Family::Lan);
        lans.createTable();
        lans.open();
        lans.append();
        lans.fieldByName("LanIndex").setAsInteger(0);
        lans.fieldByName("LanName").setAsString("Demo");
        lans.fieldByName("LanTyp").setAsInteger(4);
        lans.post();
        lans.close();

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
