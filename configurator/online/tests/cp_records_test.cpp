// The records and text tables of the CP diagnosis windows: request functions by connection kind, the job
// table's list and record stores, the identification reply, the connection records with their TSAP rules,
// and the meaning, job kind, job state, error and connection state tables.
#include "configurator/online/CpJobTable.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Expected wordings are loaded by number as well, so the cases below pin which message is chosen
// and not how it reads.
std::string Text(unsigned n) {
    return LoadMessage(n);
}

// Builds one job status record: the seven arguments as 16-bit words in bytes 0 to 13, then fill in
// all the bytes up to JobStatusRecordSize. The fill therefore stands for the job data, whatever
// length announces.
std::vector<std::uint8_t> Record(std::uint16_t marker, std::uint16_t conn, std::uint16_t value,
                                 std::uint16_t kind, std::uint16_t state, std::uint16_t error,
                                 std::uint16_t length, std::uint8_t fill = 0x41) {
    std::vector<std::uint8_t> r(JobStatusRecordSize, fill);
    const std::uint16_t words[] = {marker, conn, value, kind, state, error, length};
    for (int i = 0; i < 7; ++i) {
        // Low byte first, whatever the byte order of the host: conn 0x1101 puts 0x01 in byte 2 and
        // 0x11 in byte 3.
        r[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(words[i]);
        r[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    return r;
}

TEST(CpRecords, EachKindAsksWithItsOwnFunctions) {
    struct Case {
        std::uint8_t kind, list, select, selectOne;
    };
    // TCP lists and selects with the same number 3, and datagram does so with 2, so the three
    // columns can't be told apart by value alone. Kinds outside the known ones (0, 6, 255) must
    // give 0 for all three.
    const Case cases[] = {{KindTransport, 1, 2, 4},
                          {KindTcp, 3, 3, 5},
                          {KindDatagram, 2, 2, 4},
                          {KindUdp, 4, 3, 5},
                          {KindIpc, 5, 6, 7},
                          {0, 0, 0, 0},
                          {6, 0, 0, 0},
                          {255, 0, 0, 0}};
    for (const auto& c : cases) {
        // The cast makes a failure print the kind as a number; a std::uint8_t would be streamed as
        // a character.
        EXPECT_EQ(ListFunction(c.kind), c.list) << int(c.kind);
        EXPECT_EQ(SelectFunction(c.kind), c.select) << int(c.kind);
        EXPECT_EQ(SelectOneFunction(c.kind), c.selectOne) << int(c.kind);
    }
}

TEST(CpRecords, AJobListTakesAtMostTwoHundredIdsAndAnEmptyOneLeavesNoEntries) {
    JobTable t;
    // Each id is two bytes, ssnr before anr, so these six bytes are three jobs and the last is
    // ssnr 1, anr 7. Positions count from 1 while the entries are indexed from 0.
    t.TakeList(std::vector<std::uint8_t>{0, 1, 0, 2, 1, 7});
    ASSERT_EQ(t.count, 3);
    EXPECT_EQ(t.entries[0].position, 1);
    EXPECT_EQ(t.entries[2].position, 3);
    EXPECT_EQ(t.entries[2].id.ssnr, 1);
    EXPECT_EQ(t.entries[2].id.anr, 7);
    // Taking a list replaces the previous one, so the three entries from above must not remain
    // addressable.
    t.TakeList({});
    EXPECT_EQ(t.count, 0);
    EXPECT_TRUE(t.Ids(t.Addressed(true)).empty());
    // An odd byte is no id; ids beyond the 200th are not taken.
    t.TakeList(std::vector<std::uint8_t>(5, 9));
    EXPECT_EQ(t.count, 2);
    // 250 ids offered, 50 more than fit. The byte values wrap after 255, which does no harm
    // because only the count and the positions are checked.
    std::vector<std::uint8_t> many(2 * 250);
    std::iota(many.begin(), many.end(), 0);
    t.TakeList(many);
    EXPECT_EQ(t.count, MaxJobs);
    EXPECT_EQ(t.entries[199].position, 200);
}

TEST(CpRecords, RecordsGoToTheAddressedEntriesAndNoFurther) {
    JobTable t;
    // Ten zero bytes are five equal ids. Duplicates stay separate entries, which is why the
    // records below are matched by order and not by id.
    t.TakeList(std::vector<std::uint8_t>(10, 0)); // five jobs
    ASSERT_EQ(t.Addressed(false).size(), 5u);     // none marked: all
    t.entries[1].selected = 1;
    t.entries[3].selected = 1;
    // Addressed gives entry indices in ascending order. That order ties request and reply
    // together: Ids writes two bytes for each index, and StoreRecords puts the n-th record into
    // the n-th addressed entry.
    const auto marked = t.Addressed(false);
    ASSERT_EQ(marked, (std::vector<int>{1, 3}));
    EXPECT_EQ(t.Addressed(true).size(), 5u);
    EXPECT_EQ(t.Ids(marked).size(), 4u);
    // Three records for two marked entries: two stored; half a record: none.
    std::vector<std::uint8_t> reply;
    for (std::uint16_t v : {11, 12, 13}) {
        auto r = Record(1, 0, v, 129, 0, 0, 0);
        reply.insert(reply.end(), r.begin(), r.end());
    }
    // The third record, value 13, has no addressed entry left and is dropped; entry 4 still
    // reading 0 shows that it did not spill over into an unmarked job.
    EXPECT_EQ(t.StoreRecords(marked, reply), 2);
    EXPECT_EQ(t.entries[1].status.Value(), 11);
    EXPECT_EQ(t.entries[3].status.Value(), 12);
    EXPECT_EQ(t.entries[4].status.Value(), 0);
    // One whole record and 20 bytes of the next. Entry 0 takes value 11, while entry 1 keeps the
    // 11 from the store before; had the partial record been stored, it would read 12.
    EXPECT_EQ(t.StoreRecords(t.Addressed(true), std::span(reply).first(JobStatusRecordSize + 20)), 1);
    EXPECT_EQ(t.entries[0].status.Value(), 11);
    EXPECT_EQ(t.entries[1].status.Value(), 11);
    t.ClearSelection();
    EXPECT_FALSE(t.AnySelected());
}

TEST(CpRecords, AStatusRecordShowsAtMostThirtyOneDataBytes) {
    // The record announces 40 data bytes. DataLength reports that number unchanged, and only the
    // shown data is limited to 31, so code that walks the data must go by ShownData.
    auto bytes = Record(0, 0x1101, 300, 147, 0x40, 2, 40, 0xAB);
    const auto r = JobStatusRecord::From(bytes);
    EXPECT_EQ(r.ConnState(), 0x1101);
    EXPECT_EQ(r.Value(), 300);
    EXPECT_EQ(r.DataLength(), 40);
    EXPECT_EQ(r.ShownData().size(), 31u);
    std::string hex;
    for (int i = 0; i < 31; ++i)
        hex += "AB ";
    EXPECT_EQ(DataHex(r), hex);
    const auto shortData = JobStatusRecord::From(Record(0, 0, 0, 0, 0, 0, 3, 'x'));
    EXPECT_EQ(DataChars(shortData), "x x x ");
    // A record cut short reads zeros where it ends.
    const auto cut = JobStatusRecord::From(std::span(bytes).first(5));
    EXPECT_EQ(cut.ConnState(), 0x1101);
    // Five bytes hold the marker, the connection state and the low byte of the value. 300 is
    // 0x012C, so with the high byte read as zero the value is 0x2C, or 44.
    EXPECT_EQ(cut.Value(), 300 & 0xFF);
    EXPECT_EQ(cut.DataLength(), 0);
    EXPECT_EQ(Hex4(0x3F00), "3F00");
    EXPECT_EQ(Hex4(0xab), "00AB");
}

TEST(CpRecords, TheIdentificationReplyAsTheWindowShowsIt) {
    std::vector<std::uint8_t> reply(IdentReplySize, 0);
    const std::string station = "KESSELHAUS";
    std::copy(station.begin(), station.end(), reply.begin());
    // Exactly 16 characters, filling bytes 32 to 47 with no terminating zero. The address follows
    // at once in byte 48, so the reader has to stop at the width of the field.
    const std::string firmware = "v1.0  (Build 10)";
    std::copy(firmware.begin(), firmware.end(), reply.begin() + 32);
    const std::uint8_t mac[] = {0x08, 0x00, 0x06, 0x01, 0x02, 0xAF};
    std::copy(std::begin(mac), std::end(mac), reply.begin() + 48);
    const std::uint8_t ip[] = {192, 168, 1, 10, 255, 255, 255, 0};
    std::copy(std::begin(ip), std::end(ip), reply.begin() + 54);
    // The serial number is shown from the last byte to the first: 12 34 56 becomes 563412.
    reply[62] = 0x12;
    reply[63] = 0x34;
    reply[64] = 0x56;
    const IdentTexts t = ReadIdent(reply);
    EXPECT_EQ(t.station, station);
    EXPECT_EQ(t.firmware, firmware);
    EXPECT_EQ(t.ethernet, "0800060102AF");
    EXPECT_EQ(t.ip, "192.168.001.010");
    EXPECT_EQ(t.subnet, "255.255.255.000");
    EXPECT_EQ(t.serial, "SNR-563412");
    // A reply that ends early shows zeros for what it lacks.
    const IdentTexts cut = ReadIdent(std::span(reply).first(40));
    EXPECT_EQ(cut.station, station);
    EXPECT_EQ(cut.ethernet, "000000000000");
    EXPECT_EQ(cut.serial, "SNR-000000");
}

TEST(CpRecords, TransportTsapsStayWithinTheirBlockAndShortOnesShowBlanks) {
    struct Case {
        const char* what;
        std::uint8_t localLength, remoteLength;
        int shownLocal, shownRemote;
        const char* localAsc;
    };
    // Local and remote TSAP share 16 bytes, and the local one is served first. A local length of
    // 200 is cut to 16 and leaves 0 for the remote; a remote length of 255 after 8 local bytes is
    // cut to 8. The text form is 8 characters wide in every case, cut or padded with blanks.
    const Case cases[] = {
        {"eight and eight", 8, 8, 8, 8, "TSAPLOCA"},
        {"a short local TSAP", 3, 8, 3, 8, "TSA     "},
        {"a local length past the block", 200, 8, 16, 0, "TSAPLOCA"},
        {"a remote length past the block", 8, 255, 8, 8, "TSAPLOCA"},
        {"no TSAP", 0, 0, 0, 0, "        "},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> rec(127, 0);
        rec[1] = c.localLength;
        const std::string local = "TSAPLOCAL-EXTRA-BYTES";
        // The fields after the local TSAP move with its length, so the test applies the same limit
        // of 16 to put them where the reader will look for them.
        const std::size_t n = std::min<std::size_t>(c.localLength, 16);
        std::copy_n(local.begin(), std::min(n, local.size()), rec.begin() + 2);
        const std::uint8_t remoteMac[] = {0x08, 0x00, 0x06, 0xAA, 0xBB, 0xCC};
        std::copy(std::begin(remoteMac), std::end(remoteMac), rec.begin() + static_cast<long>(n + 7));
        // The remote length sits 15 bytes after n and its TSAP starts one byte later. With n at 16
        // the length is in byte 31, the last of the block, and no remote byte fits.
        if (n + 15 < rec.size()) rec[n + 15] = c.remoteLength;
        const std::string name = "Kessel";
        std::copy(name.begin(), name.end(), rec.begin() + 33);
        rec[65] = 3;
        rec[66] = 17;
        rec[69] = 2;
        const auto v = ViewConnection(KindTransport, ConnectionRecord::From(KindTransport, rec));
        EXPECT_EQ(v.localTsapLength, c.shownLocal) << c.what;
        EXPECT_EQ(v.remoteTsapLength, c.shownRemote) << c.what;
        EXPECT_EQ(v.localTsapHex.size(), 2u * static_cast<std::size_t>(c.shownLocal)) << c.what;
        EXPECT_EQ(v.localTsapAsc, c.localAsc) << c.what;
        EXPECT_EQ(v.remoteTsapAsc.size(), 8u) << c.what;
        // Both TSAPs lie within bytes 1 to 31.
        EXPECT_LE(2 + v.localTsapLength, 32) << c.what;
        EXPECT_LE(v.localTsapLength + 16 + v.remoteTsapLength, 32) << c.what;
        EXPECT_EQ(v.remoteAddress, "080006AABBCC") << c.what;
        EXPECT_EQ(v.name, name) << c.what;
        EXPECT_EQ(v.ssnrOffset, 3) << c.what;
        EXPECT_EQ(v.anr, 17) << c.what;
        EXPECT_EQ(v.prio, 2) << c.what;
    }
}

TEST(CpRecords, IpRecordsGivePortsAddressAndName) {
    for (std::uint8_t kind : {KindTcp, KindUdp, KindIpc}) {
        // The filler is not zero, so a field read from a wrong offset shows up, and the name needs
        // its own terminating zero below.
        std::vector<std::uint8_t> rec(120, 0xEE); // longer than any kind keeps
        rec[0] = 0xD0;
        rec[1] = 0x07; // 2000
        const std::uint8_t ip[] = {10, 1, 2, 3};
        std::copy(std::begin(ip), std::end(ip), rec.begin() + 2);
        rec[6] = 102;
        rec[7] = 0;
        const std::string name = "Pumpe 7";
        std::copy(name.begin(), name.end(), rec.begin() + 9);
        rec[9 + name.size()] = 0;
        rec[41] = 1;
        rec[42] = 44;
        rec[45] = 3;
        const auto record = ConnectionRecord::From(kind, rec);
        // The length kept depends on the kind: 106 bytes for IPC and 103 for TCP and UDP, with the
        // rest of the 120 cut off.
        EXPECT_EQ(record.bytes.size(), kind == KindIpc ? 106u : 103u);
        const auto v = ViewConnection(kind, record);
        EXPECT_EQ(v.localPort, 2000);
        EXPECT_EQ(v.remotePort, 102);
        EXPECT_EQ(v.remoteIp, "010.001.002.003");
        EXPECT_EQ(v.name, name);
        EXPECT_EQ(v.ssnrOffset, 1);
        EXPECT_EQ(v.anr, 44);
        EXPECT_EQ(v.prio, 3);
    }
    EXPECT_EQ(KindName(KindIpc), "IPC");
    EXPECT_EQ(KindName(KindDatagram), "Datagramm");
}

TEST(CpRecords, MeaningsOfTheStatusBytes) {
    struct Case {
        std::uint8_t status;
        unsigned text;
    };
    // The expected values are message numbers, not wordings. Status 0x00 and unknown bytes share
    // number 9.
    const Case cases[] = {
        {0x00, 9},
        {0x02, 626},
        {0x04, 624},
        {0x05, 625},
        {0x08, 622},
        {0x09, 623},
        {0x18, 627},
        {0x38, 629},
        {0xA8, 636},
        {0xF8, 641},
        {0xAA, 621},
        {0xEA, 673},
        {0xFA, 620},
        // Not in the table: text 9, never the meaning of the cell selected before.
        {0x01, 9},
        {0x77, 9},
        {0xFF, 9},
        {0x0A, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusByteText(c.status), c.text) << std::hex << int(c.status);
}

TEST(CpRecords, JobStatesErrorsAndConnectionStates) {
    struct Number {
        std::uint16_t value;
        unsigned text;
    };
    // 0x61 and 0x01 lie right beside known states and still give 9, so the lookup must match
    // exactly and not by range.
    for (const auto& c : std::initializer_list<Number>{
             {0x00, 651}, {0x24, 656}, {0x4A, 659}, {0x60, 664}, {0x61, 9}, {0x01, 9}})
        EXPECT_EQ(JobStateText(c.value), c.text) << c.value;
    // The numbers checked from 1 to 15 follow 626 plus the error, as 15 gives 641. Error 0 breaks
    // that rule with 716, and 16 is past the end.
    for (const auto& c : std::initializer_list<Number>{{0, 716}, {1, 627}, {2, 628}, {15, 641}, {16, 9}})
        EXPECT_EQ(ErrorNumberText(c.value), c.text) << c.value;
    struct Conn {
        std::uint16_t value;
        std::string text;
    };
    // The state text and the suffix are looked up separately, each with text 9 as its fallback:
    // 0x3F00 has a known state but no known suffix, 0x0123 the reverse.
    for (const auto& c : std::initializer_list<Conn>{
             {0x1101, Text(668) + " (active)"},
             {0x3F00, Text(636) + Text(9)},
             {0x0000, Text(666) + " (passive)"},
             {0x2501, Text(671) + " (dynamic)"},
             {0x0123, Text(9) + " (passive)"},
         })
        EXPECT_EQ(ConnStateText(c.value), c.text) << std::hex << c.value;
}

TEST(CpRecords, JobKindTextsOfTheOverallListAndTheSingleWindow) {
    struct Case {
        std::uint16_t kind;
        std::string overall, single;
    };
    // The two windows differ on purpose in these rows: 131 and 161 are known to the overall list
    // only, and 132 is worded differently in each. Merging the tables would break them.
    const Case cases[] = {
        {129, "Send", "Send"},
        {131, "Fetch " + Text(318), Text(9)},
        {132, "Fetch " + Text(317), "Fetch passiv"},
        {147, "Write " + Text(318), "Write " + Text(318)},
        {161, "IPK Read " + Text(318), Text(9)},
        {162, "IPK Read " + Text(317), "IPK Read " + Text(317)},
        {200, "undefind", Text(9)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverallJobKindText(c.kind), c.overall) << c.kind;
        EXPECT_EQ(SingleJobKindText(c.kind), c.single) << c.kind;
    }
}

} // namespace
