#include "configurator/profibus/tools/GsdDump.h"

#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"

namespace {

int Fail(std::ostream& err, int status) {
    err << status << "\n";
    return 1;
}

} // namespace

int GsdDump(const std::filesystem::path& path, const std::string& module, std::ostream& out,
            std::ostream& err) {
    // Every question below is asked of the one file: it is read once.
    const TGsdReadScope oneReading;
    // Another tool's file under a GSD name is refused before anything is read from it.
    std::string missing;
    if (int s = GSD.CheckGsdFile(path, missing)) return Fail(err, s);
    if (!missing.empty()) {
        err << path.string() << ": no GSD file, it has no " << missing << "\n";
        return 1;
    }
    if (int s = GSD.ReadSlaveKeys(path)) return Fail(err, s);
    out << "Ident_Number=" << GSDSlave.IdentNumber << "\n";
    std::string model, family;
    if (int s = GSD.ReadModelName(path, model)) return Fail(err, s);
    out << "Model_Name=" << model << "\n";
    if (int s = GSD.ReadSlaveFamily(path, family)) return Fail(err, s);
    out << "Family=" << family << "\n";
    std::vector<std::string> modules;
    if (int s = GSD.ReadModuleNames(path, modules)) return Fail(err, s);
    for (const auto& name : modules) {
        std::string ids;
        if (int s = GSD.ReadModuleIdentifier(path, name, ids)) return Fail(err, s);
        int inputs = 0, outputs = 0;
        try {
            GSDModul.GetIOLengths(ids, inputs, outputs);
        } catch (const TGsdError&) {
            return Fail(err, 5851);
        }
        out << "Module=" << name << "|" << ids << "|" << inputs << "|" << outputs << "\n";
    }
    ui::StringGrid grid(nullptr, "ParaGrid");
    grid.SetColCount(14);
    int rows = 0;
    if (int s = GSD.ReadExtUserPrmData(path, module, rows, grid)) return Fail(err, s);
    for (int r = 0; r < rows; ++r) {
        out << "Prm=";
        for (int c : {ParaOffset, ParaRef, ParaName, ParaType, ParaMask, ParaDefault, ParaMin, ParaMax,
                      ParaTextRef, ParaDefaultText})
            out << grid.Cell(c, r) << (c == ParaDefaultText ? "\n" : "|");
    }
    return 0;
}
