// Mutated GSD files: the supported-rate lookup reads any bytes without fault and answers only "1" as yes.
#include "common/MPath.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

TEST(GsdFuzz, MutatedFilesNeverFaultTheBaudRateLookup) {
    // The lookup is given only the bare name "f.gsd", so its folder has to come from the program
    // directory and GsdDir set here. Both are globals and must be set before the first lookup.
    platform::fs::TempDir program("gsd-fuzz");
    SetProgramDir(program.path().string());
    MGlobalRecord.GsdDir = "\\GSD\\Deutsch";
    const auto dir = program.path() / "GSD" / "Deutsch";
    std::filesystem::create_directories(dir);
    // The seed mixes the spellings a line can have: blanks around '=' or none, a trailing comment,
    // a value of 0, and a key that holds a rate without being a _supp line.
    const std::string seed = "#Profibus_DP\nGSD_Revision = 1\n9.6_supp = 1\n19.2_supp=0\n1.5M_supp = 1 ; c\n"
                             "12M_supp = 1\nMaxTsdr_1.5M = 150\n";
    // A fixed seed gives the same 3000 files on every run, so a failing round can be repeated. One
    // more or one fewer rng() call changes every file after it.
    std::mt19937 rng(5);
    int yes = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = seed;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The + 1 lets an insertion land behind the last byte. Overwriting and erasing need an
            // existing byte, hence their own check of at.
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
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the lookup opens the file.
        std::ofstream(dir / "f.gsd", std::ios::binary | std::ios::trunc) << bytes;
        for (const char* rate : TBUSPARA::BaudRates)
            yes += BUSPARA.GsdSupportsBaudRate(rate, "f.gsd") ? 1 : 0;
    }
    // Without this, a lookup that never found the file and answered no each time would pass.
    EXPECT_GT(yes, 0);
}

} // namespace

// Mutated GSD files through every reader: each answers 0 or 5851 and never faults; the identifier decoder
// fails only with its own error.
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"

namespace {

TEST(GsdFuzz, MutatedFilesThroughEveryReader) {
    const auto seed = [] {
        std::ifstream in(std::filesystem::path(SUITE_SOURCE_DIR) / "data" / "gsd" / "TELKAR07.gsd",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // A sample that cannot be opened reads as an empty string, and the rounds would then mutate
    // next to nothing.
    ASSERT_FALSE(seed.empty());
    platform::fs::TempDir dir("gsd-fuzz-readers");
    const auto path = dir.path() / "m.gsd";
    std::mt19937 rng(11);
    // Pieces of syntax that random single bytes would rarely form: blocks and quotes opened
    // without their end, a number too big for 32 bits, 0x100 as one more than a byte holds, and
    // bytes outside ASCII.
    const char* const tokens[] = {"\\",
                                  ";",
                                  "\"",
                                  "(",
                                  ")",
                                  "-",
                                  "0x",
                                  "=",
                                  ",",
                                  "\n",
                                  "EndModule",
                                  "Module = \"",
                                  "ExtUserPrmData = 1 \"",
                                  "BitArea(",
                                  "Bit(",
                                  "PrmText = 1",
                                  "Text(",
                                  "EndPrmText",
                                  "99999999999",
                                  "0x100",
                                  "\xC4\xFF"};
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = seed;
        const int edits = 1 + static_cast<int>(rng() % 12);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % (bytes.size() + 1);
            switch (rng() % 4) {
            case 0:
                if (at < bytes.size()) bytes[at] = static_cast<char>(rng());
                break;
            case 1:
                bytes.insert(at, tokens[rng() % std::size(tokens)]);
                break;
            case 2:
                // Up to 40 bytes go at once, which can take a line end along and join two lines;
                // erase stops at the end of the string.
                if (at < bytes.size()) bytes.erase(at, 1 + rng() % 40);
                break;
            default:
                bytes.insert(at, 1, static_cast<char>(rng()));
            }
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::vector<unsigned> statuses;
        std::string text;
        statuses.push_back(GSD.ReadSlaveFamily(path, text));
        statuses.push_back(GSD.ReadModelName(path, text));
        statuses.push_back(GSD.ReadSlaveKeys(path));
        statuses.push_back(GSD.ReadMaxTsdr(path, "1500"));
        // Answers yes or no rather than a status, so the call only has to return.
        GSD.HasIdentNumber(path, 0x07B2);
        std::vector<std::string> modules;
        statuses.push_back(GSD.ReadModuleNames(path, modules));
        // The empty name asks for the slave's own parameter rows, so the loop runs at least once
        // even when no module name was read.
        modules.push_back("");
        for (const auto& m : modules) {
            std::string ids;
            statuses.push_back(GSD.ReadModuleIdentifier(path, m, ids));
            int in = 0, out = 0, length = 0;
            // Any other exception type leaves the test body and fails the test. The identifier
            // text is decoded whatever status its reader gave.
            try {
                GSDModul.GetIOLengths(ids, in, out);
            } catch (const TGsdError&) {
                ++failures;
            }
            statuses.push_back(GSD.ReadModuleParamLength(path, m, length));
            ui::StringGrid grid(nullptr, "ParaGrid"), bytesGrid(nullptr, "ModulGrid");
            grid.SetColCount(14);
            int count = 0;
            // Each read starts from the same buffer content, not from what the previous module or
            // round left there.
            ParamBuffer.fill(0xFF);
            statuses.push_back(GSD.ReadExtUserPrmData(path, m, count, grid, &bytesGrid));
            // The status is not looked at first, so a refused read must also leave a count that
            // fits the rows of the grid.
            for (int r = 0; r < count; ++r) {
                std::vector<std::string> texts;
                statuses.push_back(GSD.ReadPrmTexts(path, texts, grid, r));
                statuses.push_back(GSD.FindPrmTextValue(path, grid.Cell(10, r), "on", text));
            }
        }
        // Checked once the round's readers have all run, so one refusal does not keep the later
        // readers from seeing the same file.
        for (unsigned s : statuses) {
            EXPECT_TRUE(s == 0 || s == 5851) << s;
            failures += s == 5851;
        }
    }
    EXPECT_GT(failures, 0); // the mutations reach the failure paths too
}

} // namespace
