// Damaged request and completion messages under the sanitizers: decoding refuses what does not add up.
#include "protocol/morvik/Morvik.h"

#include <gtest/gtest.h>

#include <random>

TEST(MorvikFuzz, DamagedMessagesDecodeOrAreRefused) {
    std::mt19937 rng(2600);
    for (int round = 0; round < 20000; ++round) {
        platform::bytes::Bytes data(rng() % 24);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        auto msg = morvik::encode({static_cast<std::uint32_t>(rng()), morvik::kReadPort, data});
        if (rng() % 2) msg.resize(rng() % (msg.size() + 1));
        if (rng() % 3 == 0 && !msg.empty()) msg[rng() % msg.size()] = static_cast<std::uint8_t>(rng());
        auto m = morvik::decode(msg);
        if (m) {
            ASSERT_EQ(msg.size(), morvik::kHeaderSize + m->data.size());
        }
    }
}
