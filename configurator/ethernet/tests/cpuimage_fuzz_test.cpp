// Mutated CPU images through the real import under AddressSanitizer and UndefinedBehaviorSanitizer: the
// image check and the readers (built into this test with the sanitizers) never read outside the file,
// and each image is imported or refused with one message.
#include "configurator/ethernet/tests/CpuImageFixture.h"

#include <random>

namespace {

using namespace cpuimage_test;

TEST_F(CpuImageProject, MutatedImagesAreImportedOrRefusedWithoutFault) {
    ui::TreeNode* c = fixtureCpu();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(ExportCpuImage(data.string(), path("seed.cfg")), 0);
    const Bytes seed = ReadBytes(path("seed.cfg"));
    // The fields the reader walks by, and anywhere.
    const std::size_t hot[] = {
        L::MarkWord,          L::ModuleCount,        L::CpuName,     L::Symboldateiname,   L::Kennung,
        L::ParameterCount(0), L::ParameterCount(31), L::ModulTyp(0), L::ModulTyp(31) + 63, L::IAdress(0),
        L::OAdress(4),        L::SlaveAreas,         L::CpuTyp,      L::ImageSize - 1};
    std::mt19937 rng(29);
    int imported = 0, refused = 0;
    for (int round = 0; round < 80; ++round) {
        Bytes b = seed;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % 2 || b.empty() ? hot[rng() % std::size(hot)] : rng() % b.size();
            switch (rng() % 5) {
            case 0:
                if (at < b.size()) b[at] = static_cast<std::uint8_t>(rng());
                break;
            case 1:
                if (at < b.size()) b[at] = static_cast<std::uint8_t>(rng() % 40);
                break;
            case 2:
                b.resize(std::min(b.size(), at));
                break;
            case 3: {
                // A run of bytes overwritten with one value (a block of the file zeroed or erased).
                const std::size_t length = 1 + rng() % 64;
                const std::uint8_t fill = rng() % 3 == 0   ? 0xFF
                                          : rng() % 3 == 1 ? 0
                                                           : static_cast<std::uint8_t>(rng());
                for (std::size_t i = at; i < b.size() && i < at + length; ++i)
                    b[i] = fill;
                break;
            }
            default:
                b.insert(b.begin() + static_cast<long>(std::min(at, b.size())),
                         static_cast<std::uint8_t>(rng()));
            }
        }
        ASSERT_TRUE(platform::fs::atomicReplace(
            path("m.cfg"), std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
        const int cpus = root()->Count();
        ui::TreeNode* node = importImage(path("m.cfg"));
        const auto shown = shownNumbers();
        ASSERT_LE(shown.size(), 1u) << round;
        (shown.empty() ? imported : refused)++;
        if (!node) {
            // Refused after it had begun: the project is as it was, the new CPU gone.
            EXPECT_EQ(shown, std::vector<unsigned>{5604}) << round;
            EXPECT_EQ(root()->Count(), cpus) << round;
            EXPECT_FALSE(TVForm1->Editing()) << round;
            continue;
        }
        EXPECT_FALSE(TVForm1->Editing()) << round;
        EXPECT_LE(node->Count(), L::MaxModules) << round;
        // The next round starts from the fixture CPU alone.
        select(node);
        TVForm1->DeleteSelectedNode();
        boxes->shown.clear();
    }
    EXPECT_GT(imported, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
