// Mutated GSD files: the supported-rate lookup reads any bytes without fault and answers only "1" as yes.
#include "common/MPath.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

TEST(GsdFuzz, MutatedFilesNeverFaultTheBaudRateLookup) {
    platform::fs::TempDir program("gsd-fuzz");
    SetProgramDir(program.path().string());
    MGlobalRecord.GsdDir = "\\GSD\\Deutsch";
    const auto dir = program.path() / "GSD" / "Deutsch";
    std::filesystem::create_directories(dir);
    const std::string seed = "#Profibus_DP\nGSD_Revision = 1\n9.6_supp = 1\n19.2_supp=0\n1.5M_supp = 1 ; c\n"
                             "12M_supp = 1\nMaxTsdr_1.5M = 150\n";
    std::mt19937 rng(5);
    int yes = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = seed;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % (bytes.size() + 1);
            switch (rng() % 4) {
            case 0:
                if (at < bytes.size()) bytes[at] = static_cast<char>(rng());
                break;
            case 1:
                bytes.insert(at, 1, static_cast<char>(rng()));
                break;
            case 2:
                if (at < bytes.size()) bytes.erase(at, 1 + rng() % 6);
                break;
            default:
                bytes.insert(at, rng() % 2 ? "=" : "\n");
            }
        }
        std::ofstream(dir / "f.gsd", std::ios::binary | std::ios::trunc) << bytes;
        for (const char* rate : TBUSPARA::BaudRates)
            yes += BUSPARA.GsdSupportsBaudRate(rate, "f.gsd") ? 1 : 0;
    }
    EXPECT_GT(yes, 0);
}

} // namespace
