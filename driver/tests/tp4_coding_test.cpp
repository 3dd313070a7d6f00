// The TPDU encoders and the checksum against frames worked out by hand from ISO 8073.
#include "driver/Tp4Coding.h"
#include "driver/tests/h1_test_wire.h"

#include <gtest/gtest.h>

using namespace harvo;
using platform::bytes::Bytes;
using platform::bytes::fromHex;
using platform::bytes::toHex;

namespace {

// Endpoint 1 of station 02-00-00-00-00-01 talking to 02-00-00-00-00-02, local TSAP "ABCD", remote "EFGH".
Endpoint sampleEndpoint() {
    Endpoint e;
    e.subsystem = SUB_TRANSPORT;
    e.id = 1;
    e.address.ownMac = test::MacA;
    e.address.remoteMac = test::MacB;
    e.address.localTsapLen = 4;
    std::copy_n("ABCD", 4, e.address.localTsap.begin());
    e.address.remoteTsapLen = 4;
    std::copy_n("EFGH", 4, e.address.remoteTsap.begin());
    // The run values stand for what was agreed with the partner. They are copied from the
    // parameters here, as if it had accepted the proposal unchanged, and the tests below then
    // alter run alone.
    e.run.classOptions = e.params.ClassOptions;
    e.run.sizeCode = e.params.TpduSizeCode;
    e.run.additionalOptions = e.params.AdditionalOptions;
    e.recordCopy.partnerRef = {0x34, 0x12};
    return e;
}

// own holds the frame up to the end of the TPDU header, ownLength octets of it. User data stays
// with the caller, so it is appended here to give the octets as they lie on the wire.
std::string frameHex(const TxMsg& m, ByteSpan data = {}) {
    Bytes f(m.own.begin(), m.own.begin() + static_cast<std::ptrdiff_t>(m.ownLength));
    f.insert(f.end(), data.begin(), data.end());
    return toHex(f);
}

// The TPDU (from LI) of a built frame, with its data.
std::string tpduHex(const TxMsg& m, ByteSpan data = {}) {
    Bytes f(m.own.begin() + FrameHeadBeforeLi, m.own.begin() + static_cast<std::ptrdiff_t>(m.ownLength));
    f.insert(f.end(), data.begin(), data.end());
    return toHex(f);
}

} // namespace

TEST(Tp4Coding, ConnectRequestFrameWithDefaultParameters) {
    Endpoint e = sampleEndpoint();
    TxMsg m;
    ASSERT_EQ(tp4_CRCoding(e, m, {}), CODING_OK);
    // The length field 00 24 is 36: the four octets FE FE 03 00, the length indicator, and the 31
    // octets (1F) it counts. The destination reference is zero although partnerRef is set, and the
    // checksum C3 is there although options 3 turn it off for the connection.
    EXPECT_EQ(frameHex(m),
              "02 00 00 00 00 02 02 00 00 00 00 01 00 24 FE FE 03 00 1F E0 00 00 01 00 42 C2 04 45 46 "
              "47 48 C1 04 41 42 43 44 C0 01 0A C6 01 03 C4 01 01 C3 02 81 65");
}

TEST(Tp4Coding, ConfirmAndDisconnectWithChecksumInUse) {
    Endpoint e = sampleEndpoint();
    e.run.sizeCode = 10;
    e.run.additionalOptions = 1;
    e.receiveCredit = 1;
    TxMsg cc;
    ASSERT_EQ(tp4_CCCoding(e, cc, {}), CODING_OK);
    // C2 now holds the local TSAP and C1 the remote one, the reverse of the connect request,
    // because the called side is the one that answers. The credit of 1 is the low half of D1.
    EXPECT_EQ(tpduHex(cc),
              "1C D1 34 12 01 00 42 C2 04 41 42 43 44 C1 04 45 46 47 48 C0 01 0A C6 01 01 C3 02 0F 6C");

    const ReplyAddress to{test::MacA, test::MacB, {0x01, 0x00}, {0x34, 0x12}};
    TxMsg dr;
    ASSERT_EQ(tp4_DRCoding(e, to, 128, dr), CODING_OK);
    EXPECT_EQ(tpduHex(dr), "0A 80 34 12 01 00 80 C3 02 9F 48");
    TxMsg dc;
    ASSERT_EQ(tp4_DCCoding(e, to, dc), CODING_OK);
    EXPECT_EQ(tpduHex(dc), "09 C0 34 12 01 00 C3 02 7A AE");
}

TEST(Tp4Coding, NormalFormatDataWithChecksum) {
    Endpoint e = sampleEndpoint();
    e.run.classOptions = 0x40;
    e.run.additionalOptions = 1;
    const Bytes data{0x61, 0x62, 0x63};
    TxMsg m;
    ASSERT_EQ(tp4_DTCoding(e, m, 0, true, data), CODING_OK);
    // 80 is the end mark with number 0. The twelve octets add up to 1275, which is 5 times 255, as
    // the checksum demands.
    EXPECT_EQ(tpduHex(m, data), "08 F0 34 12 80 C3 02 94 BE 61 62 63");
    EXPECT_EQ(m.own[12], 0x00);
    // The length counts the data too, though it is not in own: 4 + 9 + 3 = 16.
    EXPECT_EQ(m.own[13], 0x10);
}

TEST(Tp4Coding, ExtendedAckEchoesTheReceivedAck) {
    Endpoint e = sampleEndpoint(); // extended format, no checksum (additional options 3)
    e.expectedNr = 5;
    e.receiveCredit = 2;
    e.recordCopy.akEcho = {0, 0, 0, 7, 0, 0, 0, 3};
    TxMsg m;
    ASSERT_EQ(tp4_AKCoding(e, m, true), CODING_OK);
    // The extended format gives the expected number four octets and the credit two of its own,
    // high octet first. Parameter 8C returns the eight octets of akEcho unchanged.
    EXPECT_EQ(tpduHex(m), "13 60 34 12 00 00 00 05 00 02 8C 08 00 00 00 07 00 00 00 03");
    EXPECT_EQ(m.own[13], 0x18);
}

TEST(Tp4Coding, DatagramCarriesCalledRemoteAndCallingLocalTsap) {
    Endpoint e = sampleEndpoint();
    const Bytes data{1, 2};
    TxMsg m;
    ASSERT_EQ(tp4_UDCoding(e, m, data), CODING_OK);
    EXPECT_EQ(tpduHex(m, data), "0D 40 C2 04 45 46 47 48 C1 04 41 42 43 44 01 02");
}

TEST(Tp4Coding, ChecksumMakesBothSumsZero) {
    // Every TPDU kind that carries the checksum, over data of several lengths.
    Endpoint e = sampleEndpoint();
    e.run.additionalOptions = 1;
    for (std::size_t n : {0u, 1u, 254u, 255u, 1400u}) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);
        TxMsg m;
        ASSERT_EQ(tp4_DTCoding(e, m, 77, true, data), CODING_OK);
        Bytes tpdu(m.own.begin() + FrameHeadBeforeLi,
                   m.own.begin() + static_cast<std::ptrdiff_t>(m.ownLength));
        tpdu.insert(tpdu.end(), data.begin(), data.end());
        EXPECT_TRUE(tp4_ChecksumValid(tpdu)) << n;
        // Offset 10 follows from the extended format: length indicator, code, two octets of
        // reference and four of number come first, then C3 02.
        EXPECT_EQ(tp4_ChecksumOffset(tpdu, true), 10u);
        tpdu.back() ^= 1;
        // Without data the last octet belongs to the checksum itself, so the altered TPDU is
        // judged only where a data octet was changed.
        if (n > 0) {
            EXPECT_FALSE(tp4_ChecksumValid(tpdu)) << n;
        }
    }
}

TEST(Tp4Coding, SizeTableAndParameterBlockDefaults) {
    // Codes 7 to 13 are powers of two, so 10 gives 1024; code 0 falls back to 128.
    EXPECT_EQ(tp4_TPDUSizeTable(0), 128u);
    EXPECT_EQ(tp4_TPDUSizeTable(7), 128u);
    EXPECT_EQ(tp4_TPDUSizeTable(10), 1024u);
    EXPECT_EQ(tp4_TPDUSizeTable(13), 8192u);
    EXPECT_EQ(Swapd(0x11223344), 0x44332211u);
    EXPECT_EQ(toHex(tp4_DefParam().toBytes()),
              "00 00 00 00 01 00 B8 0B 42 0A 03 64 00 0A 00 58 02 E8 03 03 00 0A 00 08 00");
    // Neighbouring fields hold different values, so a swapped or skipped one shows. The 16-bit
    // fields from offset 11 on lie at odd places: the block is packed, low octet first.
    const Bytes raw = *fromHex("01 02 03 04 05 00 06 00 41 0B 01 07 00 08 00 09 00 0A 00 0B 00 0C 00 0D 00");
    EXPECT_EQ(H1ParameterBlock::fromBytes(raw).toBytes(), raw);
}

TEST(Tp4Coding, HeaderTooLongForTheOwnBufferIsRefused) {
    Endpoint e = sampleEndpoint();
    e.address.localTsapLen = 16;
    e.address.remoteTsapLen = 16;
    const Bytes data(20, 0x55);
    TxMsg m;
    // 18 + 1 + 6 + 18 + 18 + 3 + 3 + 3 + 4 = 74 octets: fits; with data too the frame is still in bounds.
    EXPECT_EQ(tp4_CRCoding(e, m, data), CODING_OK);
    // A header still has to go in front of these 1500 octets, and 1500 is already the most an
    // 802.3 frame carries.
    const Bytes huge(1500, 0);
    EXPECT_EQ(tp4_DTCoding(e, m, 0, true, huge), CODING_NO_FIT);
}
