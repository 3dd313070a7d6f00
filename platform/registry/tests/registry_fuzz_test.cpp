// WIN.INI and registry.ini are edited by hand: mutated files must read as values or defaults, never
// crash or overflow (built with AddressSanitizer and UndefinedBehaviorSanitizer).
#include "platform/registry/registry.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace platform::registry;

namespace {

// No result is compared: the test passes when all rounds of reading run through without a crash,
// an exception or a sanitizer report.
TEST(RegistryFuzz, MutatedFilesReadAsValuesOrDefaults) {
    // CheckSendFreq has more digits than 64 bits hold, so even an unchanged line drives
    // GetProfileInt to its limit.
    const std::string seed = "[HKEY_LOCAL_MACHINE\\Software\\Dazovuride\\Brisko]\n"
                             "EnableDazolink=dword:00000001\n"
                             "Name=sz:text\n"
                             "[Brisko]\n"
                             "StatTimer=495\n"
                             "CheckSendFreq=-99999999999999999999\n"
                             "[intl]\nsDecimal=,\n";
    // Mostly characters that mean something to the INI format or to a typed value. The last two
    // bytes are negative where char is signed, which the character tests must cope with.
    const char alphabet[] = "[]=\\:;\n\r\t -+0123456789abcdefxXdwordsz\xff\x80";
    // The fixed seed makes the same build produce the same files on each run, so a failing round
    // can be repeated.
    std::mt19937 rng(12);
    platform::fs::TempDir dir;
    for (int round = 0; round < 500; ++round) {
        std::string text = seed;
        int edits = 1 + static_cast<int>(rng() % 8);
        // Erasing can leave the text empty, and the remainder by a size of 0 on the next line
        // would be undefined.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            auto pos = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                // The subtraction leaves out the terminating null of the array.
                text[pos] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.insert(pos, 1 + rng() % 30, alphabet[rng() % (sizeof alphabet - 1)]);
                break;
            default:
                text.erase(pos, 1 + rng() % 10);
                break;
            }
        }
        // Written plainly: the test needs no durability, and fsync would make it slow.
        for (const char* name : {"registry.ini", "WIN.INI"}) {
            // The stream closes at the end of each pass, so both files are complete before the
            // objects below read them.
            std::ofstream out(dir.path() / name, std::ios::binary | std::ios::trunc);
            out << text;
        }
        Registry reg(dir.path());
        WinIni ini(dir.path());
        for (const char* value : {"EnableDazolink", "Name", "StatTimer"}) {
            reg.ReadDword(Root::LocalMachine, "Software\\Dazovuride\\Brisko", value, 7);
            reg.QueryString(Root::LocalMachine, "Software\\Dazovuride\\Brisko", value);
        }
        for (const char* key : {"StatTimer", "CheckSendFreq", "EnableDazolink"})
            ini.GetProfileInt("Brisko", key, 5);
        ini.GetProfileString("intl", "sDecimal", ".");
    }
}

} // namespace
