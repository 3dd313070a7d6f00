// Mutations of item addresses and of acknowledgements from a peer: the parsers must neither crash nor
// read outside their input, and what they accept must stay within the bounds the channel relies on.
#include "protocol/s5/ItemAddress.h"
#include "dataserver/ItemConvert.h"
#include "protocol/s5/S5FetchWriteHeader.h"
#include "dataserver/S5Item.h"
#include "dataserver/S5Zugr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace dataserver;

// Accepted addresses go on through block allocation, reading and writing, because a wrong length
// or start would only show once the buffer is used.
TEST(ParsersFuzz, MutatedItemAddressesParseWithinBounds) {
    const std::string seeds[] = {"DB10DW4", "MW100KF",   "E0.0",    "T5",    "DB5S10.20",
                                 "MD10KG",  "DX1DR2BCD", "AS32767", "M10.3", "db255d255.15"};
    // The last two characters are a control byte and 0xFF, which is negative where char is signed.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.#0123456789abz-+ \x01\xff";
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string s = seeds[rng() % std::size(seeds)];
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which is valid for an insert at the end; erasing
            // and replacing skip it.
            std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
            char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
            case 0:
                s.insert(s.begin() + static_cast<long>(pos), c);
                break;
            case 1:
                if (pos < s.size()) s.erase(pos, 1);
                break;
            default:
                if (pos < s.size()) s[pos] = c;
                break;
            }
        }
        // Up to 29 extra digits overflow 64-bit integers, so number parsing must cope with that.
        if (rng() % 50 == 0) s += std::string(rng() % 30, '9');
        ItemAddress a;
        int r = ParseItemAddress(s, a);
        ASSERT_GE(r, -4) << s;
        ASSERT_LE(r, 0) << s;
        if (r != 0) continue;
        // A valid item is read from a block that covers it without leaving the block's buffer.
        S5Item item;
        item.address = a;
        item.type = static_cast<PointType>(a.type);
        S5Zugr block = MakeAccessBlock(a);
        // Strings too long for one block get no buffer and cannot be converted.
        if (AllocBlockBuffer(block) == nullptr) continue;
        ReadConvert(ChannelForm::Tcp, item, block);
        std::vector<std::uint8_t> out;
        PointValue v;
        // Integer and text are both set, so one value serves numeric and string items.
        v.integer = static_cast<std::int32_t>(rng());
        v.hasText = true;
        v.text = "xyz";
        if (WriteConvert(item, v, out) == 0) {
            // The size follows the area, not the element: a single data block bit is sent as two
            // bytes.
            ASSERT_EQ(out.size(), AreaBytes(a.area, a.length)) << s;
        }
    }
}

TEST(ParsersFuzz, MutatedAcknowledgementsAreReadOrRefused) {
    std::mt19937 rng(11);
    // Both acknowledgements and a request are mutated, so each parser starts from nearly valid
    // input.
    const S5HeaderBytes seeds[] = {BuildS5Ack({OpFetchAck, 0, 0, 0, 0, 0}),
                                   BuildS5Ack({OpIpkData, 1, 2, 3, 4, 0}),
                                   BuildS5Request({OpFetch, 1, 10, 4, 6, 0})};
    for (int i = 0; i < 20000; ++i) {
        const S5HeaderBytes& seed = seeds[rng() % 3];
        std::vector<std::uint8_t> b(seed.begin(), seed.end());
        for (int e = 0; e < 3; ++e)
            b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        // Resizing comes last because the modulo above needs a non-empty vector. Lengths from 0 to
        // 19 cut the header short or add zero bytes.
        b.resize(rng() % 20);
        auto ack = ParseS5Ack(b);
        auto req = ParseS5Request(b);
        if (ack || req) {
            ASSERT_GE(b.size(), kS5HeaderSize);
        }
    }
}
