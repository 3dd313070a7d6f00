// gsddump FILE [MODULE]: what Topaxa's GSD readers make of a GSD file, one key=value a line:
// Ident_Number= (decimal), Model_Name=, Family=, Module=name|identifiers|inputs|outputs per module, and
// Prm=offset|reference|name|type|mask|default|minimum|maximum|text table|default text per parameter row of
// the module (of the slave itself without MODULE). Status 0; 1 with the message number on standard error
// when a reader fails, or with a line naming the missing key when the file is no GSD file (it lacks
// Vendor_Name, Model_Name or Ident_Number).
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDpGSD2.h"

#include <iostream>

namespace {

int Fail(int status) {
    std::cerr << status << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: gsddump FILE [MODULE]\n";
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const std::string module = argc > 2 ? argv[2] : "";
    // Another tool's file under a GSD name is refused before anything is read from it.
    std::string missing;
    if (int s = GSD.CheckGsdFile(path, missing)) return Fail(s);
    if (!missing.empty()) {
        std::cerr << path.string() << ": no GSD file, it has no " << missing << "\n";
        return 1;
    }
    if (int s = GSD.ReadSlaveKeys(path)) return Fail(s);
    std::cout << "Ident_Number=" << GSDSlave.IdentNumber << "\n";
    std::string model, family;
    if (int s = GSD.ReadModelName(path, model)) return Fail(s);
    std::cout << "Model_Name=" << model << "\n";
    if (int s = GSD.ReadSlaveFamily(path, family)) return Fail(s);
    std::cout << "Family=" << family << "\n";
    std::vector<std::string> modules;
    if (int s = GSD.ReadModuleNames(path, modules)) return Fail(s);
    for (const auto& name : modules) {
        std::string ids;
        if (int s = GSD.ReadModuleIdentifier(path, name, ids)) return Fail(s);
        int in = 0, out = 0;
        try {
            GSDModul.GetIOLengths(ids, in, out);
        } catch (const TGsdError&) {
            return Fail(5851);
        }
        std::cout << "Module=" << name << "|" << ids << "|" << in << "|" << out << "\n";
    }
    ui::StringGrid grid(nullptr, "ParaGrid");
    grid.SetColCount(14);
    int rows = 0;
    if (int s = GSD.ReadExtUserPrmData(path, module, rows, grid)) return Fail(s);
    for (int r = 0; r < rows; ++r) {
        std::cout << "Prm=";
        for (int c : {ParaOffset, ParaRef, ParaName, ParaType, ParaMask, ParaDefault, ParaMin, ParaMax,
                      ParaTextRef, ParaDefaultText})
            std::cout << grid.Cell(c, r) << (c == ParaDefaultText ? "\n" : "|");
    }
    return 0;
}
