// The operand parser and the value decoding under AddressSanitizer and UndefinedBehaviorSanitizer: the
// table's operand and format texts are whatever the user typed or a .var file holds; a read of the
// longest string (S0.2048: 2048 characters, 1024 data words) through the real wenlo.so stays inside the
// read buffer.
#include "libs/itemio/include/Nimbo.h"
#include "vartable/SsvFormat.h"
#include "vartable/SsvParse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <vector>

namespace {

// The text as an operand reads it: blanks out, capitals, each number without its leading zeros, a point
// right after a letter dropped (E.5 is E5).
std::string canonical(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (c == ' ' || c == '\t') continue;
        const bool digit = c >= '0' && c <= '9';
        const bool runStart = out.empty() || !(out.back() >= '0' && out.back() <= '9');
        if (c == '.' && !out.empty() && std::isalpha(static_cast<unsigned char>(out.back()))) continue;
        // A leading zero goes unless it is the run's last digit.
        if (digit && c == '0' && runStart) {
            std::size_t j = i + 1;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
                ++j;
            if (j < text.size() && text[j] >= '0' && text[j] <= '9') continue;
        }
        out.push_back(c);
    }
    return out;
}

TEST(VarTableParseFuzz, MutatedOperandsNeverFault) {
    const std::string seeds[] = {"DB10DW5", "S10.20",        "E1.5",    "M255.7", "DB256DW1", "T5", "DX3DD8",
                                 "E.5",     "MW99999999999", "S0.2048", ".",      "D.",       "DB", "Z"};
    const char alphabet[] = "DBXEWMFSTZCAQIPOYLR0123456789. \t\x01\xFF";
    std::mt19937 rng(33);
    int block = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = seeds[i % std::size(seeds)];
        for (int m = rng() % 6; m > 0; --m) {
            const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            switch (rng() % 3) {
            case 0:
                text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                if (at < text.size()) text[at] = alphabet[rng() % (sizeof alphabet - 1)];
            }
        }
        ParsedOperand p;
        const int status = SvParse.ParseOperand(text, text.substr(0, 3), block, p);
        ASSERT_TRUE(status == 0 || status == 5941 || status == 5943 || status == 7140 ||
                    status == OperandCharacterRefused)
            << text;
        // An operand taken is the whole text: without its blanks, in capitals, its numbers without leading
        // zeros (and E.5 as E5), it is the operand shown. Nothing typed is left out.
        if (status != 7140 && status != OperandCharacterRefused) {
            ASSERT_EQ(canonical(text), p.normalized) << text;
        }
        if (status == 0 && p.area != 0) {
            ASSERT_TRUE(p.size == 1 || p.size == 2 || p.size == 4) << text;
            ASSERT_LE(p.count, 2048u) << text;
        }
    }
    BlockKind = 1;
}

TEST(VarTableParseFuzz, TheLongestStringReadsInsideTheBuffer) {
    S5Format.Module = platform::dynlib::Library::load(SUITE_DIR, "wenlo.dll");
    if (!S5Format.Module.loaded()) GTEST_SKIP() << "wenlo.so is not built in " << SUITE_DIR;
    int block = 0;
    ParsedOperand p;
    ASSERT_EQ(SvParse.ParseOperand("S0.2048", "KC", block, p), 0);
    ASSERT_EQ(p.count, 2048u);
    // Exactly the buffer the tick hands to the item library, on the heap so that a read past it shows.
    std::vector<std::uint8_t> buffer(16 + NIMBO_ITEM_DATA_MAX + 1);
    for (std::size_t i = 16; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>('A' + i % 26);
    std::uint32_t raw = 0;
    const ItemShape shape = ShapeOf(p);
    EXPECT_EQ(shape.bytes(), 2048);
    const std::string text = ItemValueText(shape, "KC", buffer.data(), buffer.size(), raw);
    EXPECT_EQ(text.size(), 2048u);
    EXPECT_EQ(text.substr(0, 4), "QRST");
    const std::string hex = ItemValueText(shape, "KH", buffer.data(), buffer.size(), raw);
    EXPECT_EQ(hex.size(), 1024u * 5);
    // A shape wider than the buffer stops at its end.
    ItemShape wide = shape;
    wide.count = 2 * NIMBO_ITEM_DATA_MAX;
    EXPECT_EQ(ItemValueText(wide, "KC", buffer.data(), buffer.size(), raw).size(), NIMBO_ITEM_DATA_MAX + 1u);
    S5Format.Module.unload();
}

} // namespace
