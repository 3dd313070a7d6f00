// Record layouts of the CP image: byte positions as the CP reads them, and the way back.
#include "protocol/cpimage/CpRecords.h"

#include <gtest/gtest.h>

using namespace cpimage;

TEST(CpRecords, H1HeadWithFullTsapsFillsBytes0To31) {
    H1HeadRecord h;
    // TSAPs of 8 bytes are the longest allowed and fill the space before the name exactly: remote
    // length at 23, remote TSAP from 24 to 31, name length at 32.
    h.localTsap = Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    h.remoteTsap = Bytes{11, 12, 13, 14, 15, 16, 17, 18};
    h.remoteMac = {0x02, 0xA0, 0xB4, 0x00, 0x00, 0x09};
    h.name = "Transport";
    Bytes b = h.encode();
    ASSERT_EQ(b.size(), H1HeadRecord::kSize);
    const Bytes expected{0,    8,    1,    2,    3,    4,    5,  6,  7,  8, // local TSAP length and TSAP
                         12,   1,    0,    0,    0,                      // remote address length, fixed bytes
                         0x02, 0xA0, 0xB4, 0x00, 0x00, 0x09, 1,  0,      // remote MAC, fixed bytes
                         8,    11,   12,   13,   14,   15,   16, 17, 18, // remote TSAP
                         9};                                             // name length at byte 32
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 33), expected);
    EXPECT_EQ(std::string(b.begin() + 33, b.begin() + 42), "Transport");
    EXPECT_EQ(b[42], 0);

    auto back = H1HeadRecord::decode(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->localTsap, h.localTsap);
    EXPECT_EQ(back->remoteTsap, h.remoteTsap);
    EXPECT_EQ(back->remoteMac, h.remoteMac);
    EXPECT_EQ(back->name, "Transport");
}

TEST(CpRecords, H1TsapLengthIsTheFirstDecimalDigitOfItsByte) {
    H1HeadRecord h;
    h.localTsap = Bytes{'A'};
    h.remoteTsap = Bytes{'B', 'C'};
    // Shorter TSAPs close up: with 1 and 2 bytes the remote length stands at 16 and the remote
    // TSAP at 17 and 18. A cut after 17 bytes therefore loses the TSAP, one after 19 bytes just
    // keeps it.
    Bytes b = h.encode();
    // Written in decimal, 12 starts with the digit 1, which is the true length here, so the fields
    // behind the local TSAP are still found in their places.
    b[1] = 12; // imported as length 1
    auto back = H1HeadRecord::decode(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->localTsap, Bytes{'A'});
    EXPECT_EQ(back->remoteTsap, (Bytes{'B', 'C'}));
    // A head that ends inside the remote TSAP is no head.
    EXPECT_FALSE(H1HeadRecord::decode(ByteSpan(b).first(17)));
    // One that ends right behind it has no name.
    auto shortHead = H1HeadRecord::decode(ByteSpan(b).first(19));
    ASSERT_TRUE(shortHead);
    EXPECT_EQ(shortHead->name, "");
}

TEST(CpRecords, IpHeadTakesHostAndDnsOnlyFromAFullHead) {
    IpHeadRecord h;
    h.localPort = 2000;
    h.remoteIp = {192, 168, 0, 10};
    h.remotePort = 102;
    h.name = "TCP1";
    h.dnsRetry = 3;
    h.dnsCheck = true;
    Bytes b = h.encode();
    ASSERT_EQ(b.size(), IpHeadRecord::kSize);
    // Ports are little-endian: 2000 is 0x07D0, stored as D0 07.
    EXPECT_EQ(b[0], 0xD0);
    EXPECT_EQ(b[1], 0x07);
    EXPECT_EQ(b[2], 192);
    EXPECT_EQ(b[6], 102);
    // The name length stands at 8 and the text has 32 places from 9 to 40, which puts the length
    // byte of the host name at 41.
    EXPECT_EQ(b[8], 4);
    EXPECT_EQ(b[41], 0); // empty host name, zeros up to 73
    for (std::size_t i = 42; i < 74; ++i)
        ASSERT_EQ(b[i], 0);
    EXPECT_EQ(b[74], 3);
    EXPECT_EQ(b[75], 1);

    auto full = IpHeadRecord::decode(b);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->full);
    EXPECT_EQ(full->dnsRetry, 3);
    EXPECT_TRUE(full->dnsCheck);
    // At 70 bytes the record ends inside the host name field. The connection name is complete and
    // kept, while the DNS retry count falls back to 0.
    auto cut = IpHeadRecord::decode(ByteSpan(b).first(70));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->full);
    EXPECT_EQ(cut->name, "TCP1");
    EXPECT_EQ(cut->dnsRetry, 0);
    // Eight bytes hold both ports and the address but not the name length byte, so the fixed part
    // is incomplete.
    EXPECT_FALSE(IpHeadRecord::decode(ByteSpan(b).first(8)));
}

TEST(CpRecords, JobRecordOffsetsAndLengthsAreBigEndian) {
    EthJobRecord j;
    j.tileOffset = 2;
    j.jobNumber = 5;
    j.jobType = 1;
    j.direction = kDirectionFetch;
    j.priority = 2;
    j.mode = 0xFF;
    j.qzOperand = qzOperandCode("db");
    j.qzDb = 10;
    j.qzOffset = 0x1234;
    j.qzLength = 0x0102;
    j.awOperand = awOperandCode("MW");
    j.awDb = 0;
    j.awOffset = 7;
    j.timeoutIpk = -1;
    j.pduSizeIpk = 512;
    Bytes b = j.encode();
    // Two byte orders meet in one record: offset 0x1234 is stored as 12 34, while the last two
    // fields are little-endian, -1 as FF FF and 512 (0x0200) as 00 02.
    EXPECT_EQ(b,
              (Bytes{2, 5, 1, 0x83, 2, 0xFF, 0, 1, 10, 0x12, 0x34, 0x01, 0x02, 1, 0, 7, 0xFF, 0xFF, 0, 2}));
    // Without the IP part bytes 16 to 19 are dropped. `b` was encoded before this change and still
    // has all 20 bytes for the decoding below.
    j.ipPart = false;
    EXPECT_EQ(j.encode().size(), EthJobRecord::kH1Size);
    auto back = EthJobRecord::decode(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->qzOffset, 0x1234);
    EXPECT_EQ(back->timeoutIpk, -1);
    EXPECT_FALSE(EthJobRecord::decode(ByteSpan(b).first(15)));
}

TEST(CpRecords, OperandNamesAndJobModes) {
    EXPECT_EQ(qzOperandCode("MB"), 2);
    EXPECT_EQ(qzOperandCode("mb"), 2);
    EXPECT_EQ(qzOperandCode("QB"), 12);
    EXPECT_EQ(qzOperandCode("XX"), 0);
    EXPECT_EQ(awOperandCode("dx"), 3);
    // No operand is 0xFF for AW but 0 for QZ, so the two codes must not be tested alike.
    EXPECT_EQ(awOperandCode(""), 0xFF);
    EXPECT_EQ(qzOperandName(11), "DE");
    EXPECT_FALSE(qzOperandName(13));
    EXPECT_EQ(awOperandName(1), "MW");
    EXPECT_FALSE(awOperandName(0xFF));

    // The mode separates values that share a direction: 0 and 3 both give 0x81, 1 and 5 both 0x82.
    // Value 2 is known only with the full set; refused values give direction 0.
    struct Case {
        long art;
        bool fullSet;
        std::uint8_t direction, mode;
    } cases[] = {{0, true, 0x81, 0},    {1, true, 0x82, 0},    {2, true, 0x83, 0xFF},
                 {3, true, 0x81, 0xFF}, {4, true, 0x84, 0xFF}, {5, true, 0x82, 0xFF},
                 {6, true, 0, 0},       {2, false, 0, 0},      {1, false, 0x82, 0}};
    for (const Case& c : cases) {
        JobMode m = jobModeOf(c.art, c.fullSet);
        EXPECT_EQ(m.direction, c.direction) << c.art;
        EXPECT_EQ(m.mode, c.mode) << c.art;
        // Direction 0 marks a refused value, which has no way back.
        if (c.direction != 0) {
            EXPECT_EQ(auftragsartOf(m.direction, m.mode), c.art);
        }
    }
    EXPECT_FALSE(auftragsartOf(0x85, 0));
}

TEST(CpRecords, HexTextsCountBadDigitsAndMissingPositionsAsZero) {
    EXPECT_EQ(hexTextToMac("02a0B4000001"), (Mac{0x02, 0xA0, 0xB4, 0x00, 0x00, 0x01}));
    // Ten characters cover five bytes; the missing sixth becomes 0.
    EXPECT_EQ(hexTextToMac("02A0B40000"), (Mac{0x02, 0xA0, 0xB4, 0x00, 0x00, 0x00}));
    // Only the bad digit counts as 0, not the whole byte: 2G gives 0x20.
    EXPECT_EQ(hexTextToBytes("2G2021", 3), (Bytes{0x20, 0x20, 0x21}));
    EXPECT_EQ(bytesToHexText(Bytes{0xAB, 0x01}), "ab01");
}

TEST(CpRecords, SystemRecordsHaveTheirSizesAndFixedBytes) {
    TransportRecord t;
    t.persistenceCount = 1;
    t.abortTimeout = 6000;
    t.tpduSize = 10;
    Bytes tb = t.encode();
    ASSERT_EQ(tb.size(), TransportRecord::kSize);
    EXPECT_EQ(tb[0], 0x11);
    EXPECT_EQ(tb[1], 0x0B);
    // Bytes 8 and 10 belong to no field. The fields fill 21 of the 25 bytes and `encode` supplies
    // the other four.
    EXPECT_EQ(tb[8], 0x42);
    EXPECT_EQ(tb[10], 3);
    EXPECT_EQ(TransportRecord::decode(tb)->abortTimeout, 6000);
    EXPECT_EQ(TcpSizesRecord{}.encode().size(), TcpSizesRecord::kSize);
    EXPECT_EQ(Rk512Record{}.encode().size(), Rk512Record::kSize);
    EXPECT_EQ(NamesRecord{}.encode().size(), NamesRecord::kSize);
    EXPECT_EQ(ClockRecord{}.encode().size(), ClockRecord::kSize);
    EXPECT_FALSE(ClockRecord::decode(Bytes(11, 0)));

    SwitchesRecord s;
    s.ssnpActive = 1;
    s.ipPduSize = 512;
    s.dnsActive = 1;
    Bytes sb = s.encode();
    ASSERT_EQ(sb.size(), SwitchesRecord::kSize);
    // Byte 5 is inside these 6 bytes and holds the 1 of `dnsActive`, yet it reads back as 0,
    // because bytes 5 to 8 count only in a record of all 9.
    auto shortSwitches = SwitchesRecord::decode(ByteSpan(sb).first(6));
    ASSERT_TRUE(shortSwitches);
    EXPECT_FALSE(shortSwitches->full);
    EXPECT_EQ(shortSwitches->dnsActive, 0);
    EXPECT_EQ(shortSwitches->ipPduSize, 512);
}

TEST(CpRecords, SerialJobsCarryProtocolFieldsOnlyForAsciiAndStxEtx) {
    // All fields are filled on purpose, so that the protocol given to `encode` alone decides which
    // of them reach the record.
    SerialJobRecord j;
    j.tileOffset = 1;
    j.jobNumber = 4;
    j.direction = kDirectionSend;
    j.bufferCount = 2;
    j.bufferSize = 100;
    j.asciiTime = 0x01020304;
    j.startCount = 12;
    j.startChars = "ABCDEFGHIJKLMN";
    j.endCount = 1;
    j.endChars = "";
    Bytes rk = j.encode(kProtocolRk512);
    EXPECT_EQ(rk, [] {
        Bytes b(50, 0);
        b[0] = 1;
        b[1] = 4;
        b[2] = 0x81;
        return b;
    }());
    Bytes ascii = j.encode(kProtocolAscii);
    EXPECT_EQ(ascii[14], 2);
    EXPECT_EQ(ascii[16], 100);
    // The character time is little-endian from byte 18: 0x01020304 puts 4 at 18 and 1 at 21.
    EXPECT_EQ(ascii[18], 4);
    EXPECT_EQ(ascii[21], 1);
    Bytes stx = j.encode(kProtocolStxEtx);
    // For STX/ETX byte 18 holds the start count instead of the character time. The count keeps its
    // 12 although only 10 characters are stored, so it can exceed the text.
    EXPECT_EQ(stx[18], 12);
    EXPECT_EQ(std::string(stx.begin() + 20, stx.begin() + 30), "ABCDEFGHIJ"); // at most 10 characters
    EXPECT_EQ(stx[30], 1);
    EXPECT_EQ(stx[32], 0); // past the end of the text
    // The protocol must be the one used for encoding: the job record does not carry it, and the
    // same bytes mean different fields.
    auto back = SerialJobRecord::decode(stx, kProtocolStxEtx);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->startChars, "ABCDEFGHIJ");
    EXPECT_EQ(back->endCount, 1);
    // The end count of 1 decides how much is read, so the zero byte at 32 comes back as one
    // character and not as the empty text that was encoded.
    EXPECT_EQ(back->endChars, std::string(1, '\0'));
    // For RK512 only bytes 0 to 2 are read, so 3 bytes are enough to decode.
    auto rkBack = SerialJobRecord::decode(ByteSpan(rk).first(3), kProtocolRk512);
    ASSERT_TRUE(rkBack);
    EXPECT_EQ(rkBack->jobNumber, 4);
}
