// The DP master image built from plain values, byte for byte, and read back by the one reader that the
// import and the image walk share; the label file written and read in both of its variants.
#include "configurator/profibus/ProfiDPImage.h"
#include "configurator/profibus/ProfiDPImp.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace dpimage;

// A template whose every byte is a pattern of its offset, so a byte the build leaves shows its origin;
// record headers at 0, 4242 and 5534.
Bytes PatternTemplate() {
    Bytes t(5602);
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t r : {std::size_t{0}, Record1, FirstSlave})
        t[r] = t[r + 1] = Magic;
    return t;
}

// One master at address 2 on a "1500" LAN with one slave (address 7, three own parameter bytes) and two
// modules: A "0x13,0x23" with inputs 4..6 and no parameters, B "0x20" with one output byte at 0 and one
// parameter byte.
ImageMaster OneSlaveTwoModules() {
    ImageMaster m;
    m.busName = "Bus 1";
    m.baudRate = "1500";
    m.responseFactor = "1,25";
    m.repeater = true;
    m.ttr = 4000, m.dct = 100, m.wdf1 = 10, m.wdf2 = 20, m.deltaTdr = 0x010203, m.gap = 10, m.hsa = 126;
    m.tRdy = 11, m.tId1 = 37, m.tId2 = 60, m.pollTimeout = 10, m.minSlaveInterval = 600;
    m.tslot = 300, m.tsdrMin = 11, m.tsdrMax = 150, m.tqui = 0, m.tset = 1, m.retryLimit = 1;
    m.resInteger1 = 20, m.busAddress = 2, m.errorMode = 1, m.responseMonitoring = false;
    m.stationName = "Master";
    m.hostStationType = "Toma 7x";
    m.reservedRanges[0] = "10";
    m.reservedRanges[1] = "20";
    m.hasSlaveTable = true;
    ImageSlave s;
    s.address = 7;
    s.errorMode = 3;
    s.name = "Slave A";
    s.gsdName = "TELKAR07.gsd";
    s.responseMonitoring = true;
    s.freeze = true;
    s.ident = 0x07B2;
    s.userParams = {0xAA, 0xBB, 0xCC};
    s.hasModuleTable = true;
    ImageModule a;
    a.config = {0x13, 0x23};
    a.in = 4;
    a.inLength = 3;
    a.type = "Module A";
    a.label.Logo = "ZARO";
    a.label.Title = "Title A";
    a.label.Oper[0] = "E0.0";
    a.label.Line[0] = "Start";
    a.label.Oper[8] = "E0.7";
    a.label.Line[8] = "Footer";
    ImageModule b;
    b.config = {0x20};
    b.consistent = true;
    b.out = 0;
    b.outLength = 1;
    b.type = "Module B";
    b.params = {0x01};
    s.modules = {a, b};
    m.slaves = {s};
    return m;
}

std::uint16_t Le(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(DPImageLayout, AMasterWithoutSlaveTableIsRecordsZeroAndOne) {
    const Bytes t = PatternTemplate();
    ImageMaster m = OneSlaveTwoModules();
    m.hasSlaveTable = false;
    const BuiltImage built = BuildMasterImage(t, m);
    ASSERT_EQ(built.result, 0);
    ASSERT_EQ(built.image.size(), 5534u);
    EXPECT_EQ(built.image[64], 0x15);
    EXPECT_EQ(built.image[65], 0x9E);
    EXPECT_EQ(built.labels, "");
}

TEST(DPImageLayout, FixedFieldsOfRecordsZeroAndOne) {
    const Bytes t = PatternTemplate();
    const BuiltImage built = BuildMasterImage(t, OneSlaveTwoModules());
    ASSERT_EQ(built.result, 0);
    const Bytes& b = built.image;
    struct Case {
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {37, {2}},
        {4279, {2}},
        {4312, {2}},
        {4313, {6}},
        {4897, {6}},
        {4314, {0x2C, 0x01}},
        {4316, {11, 0}},
        {4318, {150, 0}},
        {4320, {0, 1}},
        {4322, {0xA0, 0x0F, 0, 0}},
        {4326, {10, 126, 1, 0}},
        {4330, {0x58, 0x02, 10, 0, 100, 0}},
        {4410, {11, 0, 37, 0, 60, 0}},
        {4416, {3, 2, 1}},
        {4424, {20, 0}},
        {4438, {0, 1}},
        {4466, {2}},
        {4480, {1}},
        {4496, {1}},
        {4899, {1}},
        {4901, {125}},
        {4902, {1}},
        {4975, {1}},
        {5240, {1}},
        {5242, {0}},
        {5244, {0}},
        {5246, {1}},
        {5250, {0}},
        {5258, {0}},
        {5060, {'P', '1', '0', 0, 0, 0}},
        {5066, {'P', '2', '0', 0, 0, 0}},
        {5072, {'P', 0, 0, 0, 0, 0}},
        {4854, {'B', 'u', 's', ' ', '1', 0}},
        {4910, {'M', 'a', 's', 't', 'e', 'r', 0}},
        {5158, {'M', 'a', 's', 't', 'e', 'r', 0}},
        {4976, {'T', 'o', 'm', 'a', ' ', '7', 'x', 0}},
        {4377, {'D', 'P', 'M', ' ', '2', '0', 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Bytes(b.begin() + static_cast<long>(c.at), b.begin() + static_cast<long>(c.at + c.bytes.size())),
            c.bytes)
            << c.at;
    EXPECT_EQ(std::string(b.begin() + 4344, b.begin() + 4368), ClassTwoMasterName);
    EXPECT_EQ(b[4368], 0);
    // Bytes no field names keep the template's values.
    for (std::size_t at : {std::size_t{6}, std::size_t{10}, std::size_t{4310}, std::size_t{4336},
                           std::size_t{4342}, std::size_t{5222}, std::size_t{5228}, std::size_t{5460}})
        EXPECT_EQ(b[at], t[at]) << at;
    EXPECT_EQ(b[64] << 8 | b[65], static_cast<int>(b.size()));
}

TEST(DPImageLayout, OneSlaveWithTwoModules) {
    const Bytes t = PatternTemplate();
    const BuiltImage built = BuildMasterImage(t, OneSlaveTwoModules());
    ASSERT_EQ(built.result, 0);
    const Bytes& b = built.image;
    // Positions: S 5602, user bytes 5627..5630, pad 5631, C 5632, pad 5637, A 5638, U 5668, pad 5699,
    // 02 00 02 00 at 5700, B 5704, module entries 5786 and 5877, trailer 5968, end 6042.
    ASSERT_EQ(b.size(), 6042u);
    EXPECT_EQ(b[5534], Magic);
    EXPECT_EQ(b[5534 + 6], 2);
    EXPECT_EQ(b[5534 + 37], 7);
    EXPECT_EQ(Le(b, 5534 + 10), 6042 - 5534);
    EXPECT_EQ(b[5534 + 20], t[5534 + 20]); // the header model's own bytes
    const std::size_t s = 5602;
    EXPECT_EQ(Le(b, s), 5968 - s);
    EXPECT_EQ(b[s + 2], 0x80);
    EXPECT_EQ(Le(b, s + 16), 4 + 9);
    EXPECT_EQ(b[s + 18], StatusResponse | StatusFreeze);
    EXPECT_EQ(Bytes(b.begin() + s + 19, b.begin() + s + 30),
              (Bytes{10, 20, 11, 0x07, 0xB2, 0, 0xAA, 0xBB, 0xCC, 0x01, 0xFF}));
    EXPECT_EQ(Bytes(b.begin() + 5632, b.begin() + 5638), (Bytes{5, 0, 19, 35, 0x20, 0xFF}));
    EXPECT_EQ(Bytes(b.begin() + 5638, b.begin() + 5668),
              (Bytes{30, 0, 8,    0, 4,    0x40, 5,    0x40, 6, 0xC0, 4,    0, 0, 0xC0, 8,
                     0,  0, 0xC0, 0, 0x40, 0,    0x40, 4,    0, 0,    0xC0, 2, 0, 2,    0}));
    EXPECT_EQ(Bytes(b.begin() + 5668, b.begin() + 5704),
              (Bytes{31,   0,    62,   61,   60, 59, 58,   57, 56, 55, 53, 0xFF, 0xFF, 0x07, 0xB2, 0, 0, 0,
                     0x20, 0x10, 0x10, 0x20, 0,  3,  0x22, 1,  2,  0,  0,  0,    0,    0xFF, 2,    0, 2, 0}));
    EXPECT_EQ(Le(b, 5704), 5968 - 5704 - 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[5706])), "Slave A");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[5765])), "TELKAR07.gsd");
    EXPECT_EQ(Bytes(b.begin() + 5778, b.begin() + 5786), (Bytes{1, 0, 1, 0, 0, 0, 2, 0}));
    // Module A: identifier 19, inputs at 4 with their marker, no output marker; module B: consistent,
    // output 0 with its marker, its last byte the record's final 0xFF.
    const std::size_t a = 5786, m = 5877;
    EXPECT_EQ(Bytes(b.begin() + a, b.begin() + a + 5), (Bytes{19, 0, 1, 0, ' '}));
    EXPECT_EQ(Bytes(b.begin() + a + 25, b.begin() + a + 33), (Bytes{4, 0, 'L', 'P', 0, 0, 0, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[a + 51])), "Module A");
    EXPECT_EQ(Bytes(b.begin() + a + 82, b.begin() + a + 91), (Bytes{1, 1, 3, 0, 3, 0, 10, 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + m, b.begin() + m + 2), (Bytes{0x20, 1}));
    EXPECT_EQ(Bytes(b.begin() + m + 25, b.begin() + m + 33), (Bytes{0, 0, 0, 0, 0, 0, 'L', 'P'}));
    EXPECT_EQ(b[5967], 0xFF);
    // Trailer: the model without its first two bytes, six zeros.
    EXPECT_EQ(b[5968], 0);
    EXPECT_EQ(b[5969], 0);
    for (std::size_t i = 2; i < 68; ++i)
        EXPECT_EQ(b[5968 + i], t[5460 + i]) << i;
    EXPECT_EQ(Bytes(b.begin() + 6036, b.end()), Bytes(6, 0));

    // The reader finds the same parts, the walk the two modules, last first.
    const auto parts = ParseSlave(b, s);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->config, 5632u);
    EXPECT_EQ(parts->addressTable, 5638u);
    EXPECT_EQ(parts->userData, 5668u);
    EXPECT_EQ(parts->description, 5704u);
    EXPECT_EQ(parts->firstModule, 5786u);
    const auto records = SlaveRecords(b);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(SlaveGsdName(b, 5534), "TELKAR07.gsd");
    const auto entries = WalkModuleEntries(b, records->front());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].type, "Module B");
    EXPECT_FALSE((*entries)[0].in);
    EXPECT_EQ((*entries)[0].out, 0);
    EXPECT_EQ((*entries)[1].identifier, 19);
    EXPECT_EQ((*entries)[1].in, 4);
}

TEST(DPImageLayout, FieldTextsAndRefusals) {
    const Bytes t = PatternTemplate();
    struct Case {
        const char* what;
        void (*change)(ImageMaster&);
        int result;
        std::size_t at;
        int byte;
    } cases[] = {
        {"2,5 gives 25", [](ImageMaster& m) { m.responseFactor = "2,5"; }, 0, 4901, 25},
        {"unknown rate gives 0", [](ImageMaster& m) { m.baudRate = ""; }, 0, 4313, 0},
        {"12000 gives 9", [](ImageMaster& m) { m.baudRate = "12000"; }, 0, 4897, 9},
        {"no Ttr", [](ImageMaster& m) { m.ttr.reset(); }, 5642, 0, 0},
        {"DCT 0", [](ImageMaster& m) { m.dct = 0; }, 5643, 0, 0},
        {"WDF1 1001", [](ImageMaster& m) { m.wdf1 = 1001; }, 5644, 0, 0},
        {"WDF2 empty", [](ImageMaster& m) { m.wdf2.reset(); }, 5645, 0, 0},
        {"Ttr checked before WDF2", [](ImageMaster& m) { m.ttr = 0, m.wdf2.reset(); }, 5642, 0, 0},
        {"inputs past 255", [](ImageMaster& m) { m.slaves[0].modules[0].in = 254; }, 5646, 0, 0},
        {"HSA 300", [](ImageMaster& m) { m.hsa = 300; }, 5646, 0, 0},
        {"WDF1 above a byte", [](ImageMaster& m) { m.wdf1 = 300; }, 5646, 0, 0},
        {"response factor 9,99", [](ImageMaster& m) { m.responseFactor = "9,99"; }, 5646, 0, 0},
        {"slave address 256", [](ImageMaster& m) { m.slaves[0].address = 256; }, 5646, 0, 0},
        {"baud rate not in the GSD", [](ImageMaster& m) { m.slaves[0].baudRateSupported = false; }, 5641, 0,
         0},
    };
    for (const Case& c : cases) {
        ImageMaster m = OneSlaveTwoModules();
        c.change(m);
        const BuiltImage built = BuildMasterImage(t, m);
        EXPECT_EQ(built.result, c.result) << c.what;
        if (c.result == 0) {
            ASSERT_GT(built.image.size(), c.at) << c.what;
            EXPECT_EQ(built.image[c.at], c.byte) << c.what;
        } else {
            EXPECT_TRUE(built.image.empty()) << c.what;
        }
        if (c.result == 5641) {
            EXPECT_EQ(built.failedSlave, 7);
        }
    }
    // A slave without module table is a whole record without modules, and the next slave follows.
    ImageMaster m = OneSlaveTwoModules();
    m.slaves.push_back(m.slaves[0]);
    m.slaves[0].hasModuleTable = false;
    m.slaves[0].modules.clear();
    m.slaves[1].address = 8;
    const BuiltImage two = BuildMasterImage(t, m);
    ASSERT_EQ(two.result, 0);
    const auto records = SlaveRecords(two.image);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(two.image[(*records)[1].position + 6], 3);
    EXPECT_EQ(two.image[(*records)[1].position + 37], 8);
    EXPECT_EQ(WalkModuleEntries(two.image, (*records)[0])->size(), 0u);
    EXPECT_EQ(WalkModuleEntries(two.image, (*records)[1])->size(), 2u);
    // Its label section is the second slave's, numbered by its position.
    EXPECT_EQ(two.labels.find(";[Slave0]"), std::string::npos);
    EXPECT_EQ(two.labels.rfind(";[Slave1]\r\n", 0), 0u);
}

TEST(DPImageLayout, LabelFileNamesAndLines) {
    EXPECT_EQ(LabelFileOf("/p/EXP$$$"), "/p/.seq");
    EXPECT_EQ(LabelFileOf("/p/a.b/profi.2bf"), "/p/a.b/profi.seq");
    EXPECT_EQ(LabelFileOf("/p/x.y.2bf"), "/p/x.seq");
    const BuiltImage built = BuildMasterImage(PatternTemplate(), OneSlaveTwoModules());
    const std::string moduleA = ";Logo= ZARO\r\n;Title= Title A\r\n\tE0.0  \tE0.0  \tStart\r\n" +
                                std::string("\t  \t  \t\r\n") + "\t  \t  \t\r\n" + "\t  \t  \t\r\n" +
                                "\t  \t  \t\r\n" + "\t  \t  \t\r\n" + "\t  \t  \t\r\n" + "\t  \t  \t\r\n" +
                                ";FooderOp= E0.7\r\n;FooderText= Footer\r\n\r\n";
    EXPECT_EQ(built.labels.substr(0, 11 + moduleA.size()), ";[Slave0]\r\n" + moduleA);
}

// Both label variants read into the same values: the DP master's (section lines, empty line after each
// module) and the CPU image's (TAB before the keys, TAB ";" after each module).
TEST(DPImageLayout, ReadModuleLabelReadsBothVariants) {
    platform::fs::TempDir dir("dpimage-labels");
    const std::string dp =
        ";[Slave0]\r\n;Logo= ZARO\r\n;Title= Titel\r\n\tE 0.0  \tE 0.0  \t Start \r\n"
        "\tE0.1  \tE0.1  \tStop\r\n\t  \t  \t\r\n\t  \t  \t\r\n\t  \t  \t\r\n\t  \t  \t\r\n"
        "\t  \t  \t\r\n\t  \t  \t\r\n;FooderOp= A4.0\r\n;FooderText= Fuß\r\n\r\n"
        ";Logo= L2\r\n";
    const std::string cpu =
        "\t;Logo= ZARO\n\t;Title= Titel\n\tE 0.0  \tE 0.0  \t Start \n\tE0.1  \tE0.1  \tStop\n"
        "\t  \t  \t\n\t  \t  \t\n\t  \t  \t\n\t  \t  \t\n\t  \t  \t\n\t  \t  \t\n"
        "\t;FooderOp= A4.0\n\t;FooderText= Fu\xDF\n\t;\n\t;Logo= L2\n";
    std::ofstream(dir.path() / "dp.seq", std::ios::binary) << dp;
    std::ofstream(dir.path() / "cpu.seq", std::ios::binary) << cpu;
    for (const char* name : {"dp.seq", "cpu.seq"}) {
        TLabelFile file;
        ASSERT_TRUE(file.Open((dir.path() / name).string()));
        if (std::string(name) == "dp.seq") TProfiParaImp::SeekSlaveSection(file, 0);
        const ModuleLabel l = ReadModuleLabel(file);
        EXPECT_EQ(l.Logo, "ZARO") << name;
        EXPECT_EQ(l.Title, "Titel") << name;
        EXPECT_EQ(l.Oper[0], "E0.0") << name;
        EXPECT_EQ(l.Line[0], "Start") << name;
        EXPECT_EQ(l.Oper[1], "E0.1") << name;
        EXPECT_EQ(l.Line[1], "Stop") << name;
        EXPECT_EQ(l.Oper[2], "") << name;
        EXPECT_EQ(l.Oper[8], "A4.0") << name;
        EXPECT_EQ(l.Line[8], "Fuß") << name;
        // The next module follows at once; past the end every line reads empty.
        EXPECT_EQ(ReadModuleLabel(file).Logo, "L2") << name;
        EXPECT_EQ(ReadModuleLabel(file).Logo, "") << name;
    }
    // A missing section reads to the end: the labels are empty.
    TLabelFile file;
    ASSERT_TRUE(file.Open((dir.path() / "dp.seq").string()));
    TProfiParaImp::SeekSlaveSection(file, 5);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(ReadModuleLabel(file).Title, "");
    EXPECT_FALSE(file.Open((dir.path() / "none.seq").string()));
}

// Lengths that lead outside the image are refused by the reader, never followed.
TEST(DPImageLayout, TheReaderRefusesLengthsOutsideTheImage) {
    const BuiltImage built = BuildMasterImage(PatternTemplate(), OneSlaveTwoModules());
    ASSERT_EQ(built.result, 0);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint16_t value;
        bool records, walk;
    } cases[] = {
        {"record length 0", 5534 + 10, 0, false, false},
        {"record length past the end", 5534 + 10, 9000, false, false},
        {"set length past the record", 5602, 2000, true, false},
        {"parameter length past the end", 5602 + 16, 60000, true, false},
        {"configuration length 0", 5632, 0, true, false},
    };
    for (const Case& c : cases) {
        Bytes b = built.image;
        b[c.at] = static_cast<std::uint8_t>(c.value);
        b[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
        const auto records = SlaveRecords(b);
        EXPECT_EQ(records.has_value(), c.records) << c.what;
        if (!records) continue;
        EXPECT_EQ(WalkModuleEntries(b, records->front()).has_value(), c.walk) << c.what;
    }
}

// A file is an image only with the record marks of records 0 and 1 at their places.
TEST(DPImageLayout, ReadableImagesBeginWithTheirRecordMarks) {
    const BuiltImage built = BuildMasterImage(PatternTemplate(), OneSlaveTwoModules());
    ASSERT_EQ(built.result, 0);
    EXPECT_TRUE(ImageReadable(built.image));
    EXPECT_FALSE(ImageReadable(Bytes{}));
    EXPECT_FALSE(ImageReadable(Bytes(built.image.begin(), built.image.begin() + FirstSlave - 1)));
    for (std::size_t mark : {std::size_t{0}, std::size_t{1}, Record1, Record1 + 1}) {
        Bytes b = built.image;
        b[mark] = 0;
        EXPECT_FALSE(ImageReadable(b)) << mark;
    }
    // Records 0 and 1 alone, as a bus-parameter image is, are an image without slaves.
    EXPECT_TRUE(ImageReadable(Bytes(built.image.begin(), built.image.begin() + FirstSlave)));
}

// The modules that brought parameter bytes into a slave's image: those whose counts make up the bytes
// after the slave's own, the earliest first; where none do, each in turn while enough are left.
TEST(DPImageLayout, ModuleParameterBytesGoToTheModulesThatWroteThem) {
    struct Case {
        const char* what;
        std::vector<std::size_t> counts;
        std::size_t available;
        std::vector<bool> has;
    } cases[] = {
        {"none written (no module had HasPara)", {2, 1}, 0, {false, false}},
        {"all written", {2, 1}, 3, {true, true}},
        {"the first only", {2, 1}, 2, {true, false}},
        {"the second only", {2, 1}, 1, {false, true}},
        {"a later module makes up what an earlier one cannot", {2, 3}, 3, {false, true}},
        {"the earliest of two that fit", {1, 1, 1}, 2, {true, true, false}},
        {"modules without parameters take none", {0, 2, 0, 2}, 2, {false, true, false, false}},
        {"more bytes than all modules have: each takes its own", {2, 1}, 7, {true, true}},
        {"no choice fits: each while enough are left", {2, 2}, 3, {true, false}},
        {"no modules", {}, 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModulesWithParameters(c.counts, c.available), c.has) << c.what;
}

// The user parameter bytes of a slave parameter set, by its parameter data length.
TEST(DPImageLayout, UserParameterBytesFollowTheParameterDataLength) {
    const BuiltImage built = BuildMasterImage(PatternTemplate(), OneSlaveTwoModules());
    ASSERT_EQ(built.result, 0);
    const std::size_t s = FirstSlave + HeaderSize;
    EXPECT_EQ(UserParameterBytes(built.image, s), 4u); // three of the slave's own, one of module B
    Bytes b = built.image;
    b[s + ParamLength] = 9;
    b[s + ParamLength + 1] = 0;
    EXPECT_EQ(UserParameterBytes(b, s), 0u);
    b[s + ParamLength] = 3;
    EXPECT_EQ(UserParameterBytes(b, s), 0u);
    EXPECT_EQ(UserParameterBytes(Bytes(s + 10), s), 0u);
}

} // namespace
