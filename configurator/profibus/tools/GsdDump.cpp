#include "configurator/profibus/tools/GsdDump.h"

#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"

#include <algorithm>
#include <sstream>

namespace {

// The message number of a reader that failed, with the file it failed on.
int Fail(std::ostream& err, const std::filesystem::path& path, int status) {
    err << path.string() << ": message " << status << "\n";
    return 1;
}

} // namespace

int GsdDump(const std::filesystem::path& path, const std::string& module, std::ostream& result,
            std::ostream& err) {
    // Nothing is printed of a file that is refused on the way.
    std::ostringstream out;
    // Every question below is asked of the one file: it is read once.
    const TGsdReadScope oneReading;
    // A file with a fault anywhere is refused whole, by its line and why.
    if (const auto refused = TGSD::RefusalOfPath(path)) {
        err << refused->words << "\n";
        return 1;
    }
    // Another tool's file under a GSD name is refused before anything is read from it.
    std::string missing;
    if (int s = GSD.CheckGsdFile(path, missing)) return Fail(err, path, s);
    if (!missing.empty()) {
        err << path.string() << ": no GSD file, it has no " << missing << "\n";
        return 1;
    }
    if (int s = GSD.ReadSlaveKeys(path)) return Fail(err, path, s);
    out << "Ident_Number=" << GSDSlave.IdentNumber << "\n";
    std::string model, family;
    if (int s = GSD.ReadModelName(path, model)) return Fail(err, path, s);
    out << "Model_Name=" << model << "\n";
    if (int s = GSD.ReadSlaveFamily(path, family)) return Fail(err, path, s);
    out << "Family=" << family << "\n";
    std::vector<std::string> modules;
    if (int s = GSD.ReadModuleNames(path, modules)) return Fail(err, path, s);
    for (const auto& name : modules) {
        std::string ids;
        if (int s = GSD.ReadModuleIdentifier(path, name, ids)) return Fail(err, path, s);
        int inputs = 0, outputs = 0;
        try {
            GSDModul.GetIOLengths(ids, inputs, outputs);
        } catch (const TGsdError&) {
            return Fail(err, path, 5851);
        }
        out << "Module=" << name << "|" << ids << "|" << inputs << "|" << outputs << "\n";
    }
    if (!module.empty() && std::find(modules.begin(), modules.end(), module) == modules.end()) {
        err << path.string() << ": no module \"" << module << "\"\n";
        return 1;
    }
    ui::StringGrid grid(nullptr, "ParaGrid");
    grid.SetColCount(14);
    int rows = 0;
    if (int s = GSD.ReadExtUserPrmData(path, module, rows, grid)) return Fail(err, path, s);
    for (int r = 0; r < rows; ++r) {
        out << "Prm=";
        for (int c : {ParaOffset, ParaRef, ParaName, ParaType, ParaMask, ParaDefault, ParaMin, ParaMax,
                      ParaList, ParaTextRef, ParaDefaultText})
            out << grid.Cell(c, r) << (c == ParaDefaultText ? "\n" : "|");
    }
    result << out.str();
    return 0;
}
