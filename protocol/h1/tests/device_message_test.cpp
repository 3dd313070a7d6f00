// The messages between the H1 library and the daemon: round trips, and malformed messages refused
// (under the sanitizers, so nothing reads past a message).
#include "protocol/h1/HarvoDevice.h"

#include <gtest/gtest.h>

#include <random>

using namespace harvo::device;

// The two tags, codes and payloads differ, so a field swapped or dropped on either side shows up
// as a mismatch.
TEST(HarvoDeviceMessages, RequestsAndAnswersRoundTrip) {
    const std::vector<std::uint8_t> buffer{1, 2, 3, 4, 5};
    const auto request = decodeRequest(encodeRequest(7, 0x858, buffer));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->tag, 7u);
    EXPECT_EQ(request->code, 0x858u);
    EXPECT_EQ(request->buffer, buffer);

    Answer a;
    a.tag = 9;
    a.kind = ANSWER_ID_NOTICE;
    a.status = 0x103;
    a.bytes = {9, 8, 7};
    const auto back = decodeAnswer(encodeAnswer(a));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tag, 9u);
    EXPECT_EQ(back->kind, ANSWER_ID_NOTICE);
    EXPECT_EQ(back->status, 0x103u);
    EXPECT_EQ(back->bytes, a.bytes);
}

TEST(HarvoDeviceMessages, MalformedMessagesAreRefused) {
    EXPECT_FALSE(decodeRequest(std::vector<std::uint8_t>(7, 0)));
    // One byte over the limit, so this fails on the upper bound, while the 7-byte message above
    // fails on the head size.
    EXPECT_FALSE(decodeRequest(std::vector<std::uint8_t>(RequestHead + MaxBuffer + 1, 0)));
    // One byte short of the 16-byte answer head.
    EXPECT_FALSE(decodeAnswer(std::vector<std::uint8_t>(15, 0)));
    Answer a;
    a.bytes = {1, 2, 3};
    auto wire = encodeAnswer(a);
    wire.pop_back(); // the count no longer fits
    EXPECT_FALSE(decodeAnswer(wire));
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Lengths 0 to 39 fall on both sides of the two heads. About two thirds of the bytes stay
        // zero, which keeps some counts small enough to match and lets decodeAnswer reach its copy
        // as well.
        std::vector<std::uint8_t> m(rng() % 40);
        for (auto& b : m)
            b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : 0);
        (void)decodeRequest(m);
        (void)decodeAnswer(m);
    }
}
