// Mutated KG texts under the sanitizers: the reader refuses or converts, never reads out of bounds.
#include "protocol/kg/KGFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(KGFormatFuzz, MutatedTextsNeverCrash) {
    // Valid and refused forms both serve as starting points, including an exponent far above the
    // limit of 99.
    const std::string seeds[] = {"+1000000+01", "-2500000+01", "12+3", "0012", "+5+39", "1+999999999", "-"};
    const char alphabet[] = "+-0123456789 .eE\x1A\xFE";
    std::mt19937 rng(9);
    for (int round = 0; round < 20000; ++round) {
        std::string t = seeds[rng() % std::size(seeds)];
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < edits; ++i) {
            // The minus one keeps the literal's closing NUL out of the choice.
            char c = alphabet[rng() % (sizeof(alphabet) - 1)];
            // The position may equal the length, which insert accepts as an append; erasing and
            // replacing need an existing character, hence their checks.
            std::size_t at = t.empty() ? 0 : rng() % (t.size() + 1);
            switch (rng() % 3) {
            case 0:
                t.insert(at, 1, c);
                break;
            case 1:
                if (at < t.size()) t.erase(at, 1);
                break;
            default:
                if (at < t.size()) t[at] = c;
                break;
            }
        }
        // Gives digit runs far longer than the nine exponent digits KgFromText keeps.
        if (rng() % 50 == 0) t.append(300, '9');
        std::uint32_t w = valfmt::KgFromText(t);
        (void)valfmt::KgToText(w);
        (void)valfmt::KgToText(static_cast<std::uint32_t>(rng()));
    }
}
