// A host of Nimbo.so in a process of its own, the peer of the tests that need the library's passive side
// in a second process, as a second host program on the same machine has it:
//   nimbo_peer FOLDER PORT OTHERPORT PERIOD
// In FOLDER (its ring log and image) it loads Nimbo.so from the program folder, opens the passive
// connection "SRV" on PORT with the item DB10DW0 and the passive connection "OTHER" on OTHERPORT with an
// 'L' item DB20DW0 and a plain item DB21DW0, both with the poll period PERIOD ms, prints "ready" and
// then answers each line of its standard input:
//   read    the two data bytes of DB10DW0 as "value XXXX" (hex), or "error N" with IPQXReadItem's status
// At the end of its input it calls IPQXExit, unloads the library and exits with 0; with 1 when the start
// fails (the reason on standard error).
#include "libs/itemio/tests/NimboRecords.h"
#include "platform/dynlib/dynlib.h"
#include "platform/process/process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace nimbo::test;

namespace {

int fail(const std::string& why) {
    std::cerr << "nimbo_peer: " << why << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) return fail("usage: nimbo_peer FOLDER PORT OTHERPORT PERIOD");
    // The library makes its files in the current folder when it is loaded.
    if (platform::process::ChangeCurrentDirectory(argv[1]) != 0) return fail("cannot enter the folder");
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    const auto otherPort = static_cast<std::uint16_t>(std::atoi(argv[3]));
    const std::int32_t period = std::atoi(argv[4]);
    int status = 0;
    {
        auto lib = platform::dynlib::Library::load(SUITE_DIR, "Nimbo.dll");
        if (!lib.loaded()) return fail(lib.error());
        auto init = lib.bind<IPQXInitType>("IPQXInit");
        auto newVC = lib.bind<IPQXNewVCType>("IPQXNewVC");
        auto newLogDev = lib.bind<IPQXNewLogDevType>("IPQXNewLogDev");
        auto newItem = lib.bind<IPQXNewItemType>("IPQXNewItem");
        auto readItem = lib.bind<IPQXReadItemType>("IPQXReadItem");
        auto exit = lib.bind<IPQXExitType>("IPQXExit");
        if (!init || !newVC || !newLogDev || !newItem || !readItem || !exit)
            return fail("entry points missing");
        if (init() != 0) return fail("IPQXInit");
        if (newVC(Vc(1, "SRV", port, 'P', period).data()) != 0) return fail("IPQXNewVC SRV");
        if (newVC(Vc(2, "OTHER", otherPort, 'P', period).data()) != 0) return fail("IPQXNewVC OTHER");
        const std::uint32_t dev = newLogDev("SRV", 80), otherDev = newLogDev("OTHER", 80);
        const std::uint32_t item = dev ? newItem(dev, ItemDef("DB10DW0").data()) : 0;
        if (!item || !otherDev || !newItem(otherDev, ItemDef("DB20DW0", 0, 'L').data()) ||
            !newItem(otherDev, ItemDef("DB21DW0").data()))
            return fail("logical devices or items refused");
        std::cout << "ready" << std::endl;

        std::string line;
        while (std::getline(std::cin, line)) {
            if (line != "read") {
                std::cout << "unknown" << std::endl;
                continue;
            }
            std::uint8_t buf[NIMBO_STAMP_BYTES + 2] = {};
            std::int32_t count = 2, update = 0;
            if (int e = readItem(dev, item, buf, &count, &update)) {
                std::cout << "error " << e << std::endl;
                continue;
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X%02X", buf[NIMBO_STAMP_BYTES], buf[NIMBO_STAMP_BYTES + 1]);
            std::cout << "value " << hex << std::endl;
        }
        status = exit();
    }
    return status == 0 ? 0 : fail("IPQXExit gave " + std::to_string(status));
}
