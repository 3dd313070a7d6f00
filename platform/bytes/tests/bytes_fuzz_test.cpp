// Random offsets and lengths against short buffers: no read may leave the span.
#include "platform/bytes/bytes.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform::bytes;

// No values are compared: a read outside the span would show only as a crash or under a memory
// checker.
TEST(BytesFuzz, RandomReadsNeverLeaveTheSpan) {
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    std::mt19937 rng(42);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 15 but start positions to 19, so some readers begin empty or
        // already past the end.
        Bytes b(rng() % 16);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(rng());
        Reader r(b, rng() % 20);
        for (int step = 0; step < 8; ++step) {
            switch (rng() % 6) {
            case 0:
                r.u8();
                break;
            case 1:
                r.le16();
                break;
            case 2:
                r.be32();
                break;
            case 3:
                r.take(rng() % 20);
                break;
            case 4:
                r.fixedString(rng() % 20);
                break;
            default:
                r.seek(rng() % 20);
                break;
            }
        }
        (void)le32At(b, rng() % 20);
        (void)be16At(b, SIZE_MAX - rng() % 3);
    }
    SUCCEED();
}
