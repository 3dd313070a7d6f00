/*
 * Checks the header functions against byte arrays written out in full and through round trips,
 * with no socket involved. One test covers requests, the other acknowledgements, including frames
 * that must be refused.
 */
#include "protocol/s5/S5FetchWriteHeader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dataserver;

TEST(S5FetchWriteHeader, RequestsCarryTheirFieldsBigEndian) {
    struct Case {
        S5FetchWriteHeader h;
        S5HeaderBytes bytes;
    } cases[] = {
        // Data block 10, data words 4 to 9.
        {{OpFetch, 1, 10, 4, 6, 0}, {'S', '5', 16, 1, 3, 5, 3, 8, 1, 10, 0, 4, 0, 6, 0xFF, 2}},
        // Flag bytes 100 to 109.
        {{OpFetch, 2, 0, 100, 10, 0}, {'S', '5', 16, 1, 3, 5, 3, 8, 2, 0, 0, 100, 0, 10, 0xFF, 2}},
        {{OpWrite, 1, 3, 0x1234, 0x0102, 0},
         {'S', '5', 16, 1, 3, 3, 3, 8, 1, 3, 0x12, 0x34, 0x01, 0x02, 0xFF, 2}},
        {{OpIpkStop, 0, 0, 0, 0, 0}, {'S', '5', 16, 1, 3, 21, 3, 8, 0, 0, 0, 0, 0, 0, 0xFF, 2}},
        // Opcodes without an ORG block leave bytes 6-15 empty.
        {{OpFetchAck, 1, 1, 1, 1, 0}, {'S', '5', 16, 1, 3, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildS5Request(c.h), c.bytes);
        // Only the opcode is compared after the round trip: in the last case the area, DB, start
        // and length of 1 are not written, so they come back as 0.
        auto back = ParseS5Request(c.bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->opcode, c.h.opcode);
    }
}

TEST(S5FetchWriteHeader, AcknowledgementsAreReadOnlyWhenFramed) {
    S5HeaderBytes ack = BuildS5Ack({OpIpkData, 1, 7, 0x0102, 3, 0});
    auto h = ParseS5Ack(ack);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->opcode, OpIpkData);
    EXPECT_EQ(h->area, 1);
    EXPECT_EQ(h->db, 7);
    EXPECT_EQ(h->start, 0x0102);
    EXPECT_EQ(h->length, 3);

    S5HeaderBytes err = BuildS5Ack({OpFetchAck, 0, 0, 0, 0, 5});
    EXPECT_EQ(ParseS5Ack(err)->error, 5);

    // Each refusal below starts from the valid header and spoils one thing: the signature, the
    // length byte or the size.
    S5HeaderBytes bad = err;
    bad[1] = '7';
    EXPECT_FALSE(ParseS5Ack(bad));
    bad = err;
    bad[2] = 15;
    EXPECT_FALSE(ParseS5Ack(bad));
    EXPECT_FALSE(ParseS5Ack(std::span(err.data(), 15)));
}
