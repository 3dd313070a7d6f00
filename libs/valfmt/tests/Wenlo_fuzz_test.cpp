// Mutated texts and arbitrary values under the sanitizers: the library refuses or converts, and never
// writes beyond the documented text sizes or reads beyond a text's end.
#include "libs/valfmt/include/Wenlo.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

TEST(WenloFuzz, ArbitraryValuesFitTheDocumentedBuffers) {
    std::mt19937 rng(101);
    auto display = std::make_unique<char[]>(WENLO_TEXT_SIZE);
    auto companion = std::make_unique<char[]>(WENLO_TEXT_SIZE);
    for (int round = 0; round < 50000; ++round) {
        int type = 99 + static_cast<int>(rng() % 24);
        int size = static_cast<int>(rng() % 6);
        int bit = static_cast<int>(rng() % 36) - 2;
        HexToStr(type, static_cast<std::uint32_t>(rng()), bit, size, display.get(), companion.get());
    }
}

TEST(WenloFuzz, MutatedTextsNeverCrash) {
    const std::string seeds[] = {"AB",        "-32768",   "12+3",          "+1701412+39",
                                 "0012 ABCD", "10000001", "123.2",         "018,052",
                                 "999",       "9A,255",   "01,002,03,004", "A,11111111,B,00000001"};
    const char alphabet[] = "0123456789ABCDEFabcdef+-., \xFE\x01";
    std::mt19937 rng(106);
    for (int round = 0; round < 50000; ++round) {
        std::string t = seeds[rng() % std::size(seeds)];
        for (int i = 0, edits = 1 + static_cast<int>(rng() % 4); i < edits; ++i) {
            std::size_t at = t.empty() ? 0 : rng() % (t.size() + 1);
            char c = alphabet[rng() % (sizeof(alphabet) - 1)];
            if (rng() % 2)
                t.insert(at, 1, c);
            else if (at < t.size())
                t[at] = c;
        }
        // The companion is a separate allocation of its own length, so a read past it is caught.
        std::string c = t.substr(0, rng() % (t.size() + 1));
        auto companion = std::make_unique<char[]>(c.size() + 1);
        std::copy(c.begin(), c.end(), companion.get());
        companion[c.size()] = '\0';
        std::uint32_t value = 0;
        int type = 99 + static_cast<int>(rng() % 24);
        int width = static_cast<int>(rng() % 80) - 8;
        std::int32_t r = StrToHex(width, type, t.c_str(), companion.get(), &value);
        ASSERT_TRUE(r == -1 || (r >= 0 && r <= static_cast<std::int32_t>(t.size())) || r == 10);
        (void)KG_StrToHex(t.c_str());
    }
}
