// The additional option selection of a connect request (parameter C6): each bit's line says what the bit
// means, and the checksum line agrees with what the connection's data and acknowledgements carry, as
// tshark decodes them.
#include "GoldenFrames.h"
#include "LanguageFixture.h"
#include "PcapFile.h"

#include "analyzer/QevIso.h"
#include "analyzer/QevTpdu.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qevano;
using platform::bytes::Bytes;

namespace {

// A class 4 CR from reference 0x0001 with the calling TSAP 01 02 and the options byte.
Bytes connectRequest(std::uint8_t options) {
    return golden::h1Frame(
        golden::PlcMac, golden::PcMac,
        {13, 0xE0, 0x00, 0x00, 0x00, 0x01, 0x40, 0xC1, 0x02, 0x01, 0x02, 0xC6, 0x01, options});
}

// The lines of the C6 parameter in the CR's detail rows.
std::vector<std::string> optionLines(std::uint8_t options) {
    const Bytes slot = MakeSlot(connectRequest(options), 1518, {12, 0, 0, 0});
    DetailRows rows;
    ShowIsoFrame(SlotView(slot), TpduFormatNormal, rows, 0);
    std::vector<std::string> lines;
    bool in = false;
    for (const auto& r : rows.rows()) {
        if (r.text == "Variable : Additional Option Selection") in = true;
        if (in && r.text.empty()) break;
        if (in) lines.push_back(r.text);
    }
    return lines;
}

bool haveTshark() {
    return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

// tshark's checksum field of each frame ("" where the frame has none).
std::vector<std::string> tsharkChecksums(const std::filesystem::path& pcap) {
    std::vector<std::string> out;
    const std::string command =
        "tshark -r '" + pcap.string() + "' -T fields -e cotp.type -e cotp.checksum 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const auto tab = line.find('\t');
        out.push_back(tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    pclose(p);
    return out;
}

} // namespace

using IsoOptions = EnglishTexts;

TEST_F(IsoOptions, EachBitIsShownByWhatItMeans) {
    struct Case {
        std::uint8_t options;
        std::vector<std::string> lines;
    } cases[] = {
        {0x00,
         {"Variable : Additional Option Selection", "Length : 1", "Options : 0", "Checksum used",
          "No receipt confirmation", "Network expedited data not used", "Explicit flow control (class 2)"}},
        // Bit 2 set: no checksum (with bit 1, transport expedited data, which has no line of its own)
        {0x03,
         {"Variable : Additional Option Selection", "Length : 1", "Options : 3", "Checksum not used",
          "No receipt confirmation", "Network expedited data not used", "Explicit flow control (class 2)"}},
        {0x0C,
         {"Variable : Additional Option Selection", "Length : 1", "Options : 12", "Checksum used",
          "Receipt confirmation (class 1)", "Network expedited data used (class 1)",
          "Explicit flow control (class 2)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optionLines(c.options), c.lines) << int(c.options);
}

// Two class 4 connections, each a CR, a DT and an AK: the first asks for the checksum (options 01) and
// its DT and AK carry one; the second does without (options 03) and they carry none. tshark finds the
// checksums where the CR's line says they are used.
TEST_F(IsoOptions, ChecksumLineAgreesWithTheConnectionsFramesAsTsharkDecodesThem) {
    if (!haveTshark()) GTEST_SKIP() << "tshark is not installed; the outside check cannot run";
    // DT in the normal format: destination reference, EOT and number, then (LI 8) a checksum parameter.
    const Bytes dtChecked = golden::h1Frame(golden::PcMac, golden::PlcMac,
                                            {8, 0xF0, 0x00, 0x01, 0x80, 0xC3, 0x02, 0x12, 0x34, 'a', 'b'});
    const Bytes dtPlain =
        golden::h1Frame(golden::PcMac, golden::PlcMac, {4, 0xF0, 0x00, 0x01, 0x80, 'a', 'b'});
    // AK in the normal format: credit, destination reference, next expected number, then the checksum.
    const Bytes akChecked =
        golden::h1Frame(golden::PlcMac, golden::PcMac, {8, 0x61, 0x00, 0x01, 0x01, 0xC3, 0x02, 0x56, 0x78});
    const Bytes akPlain = golden::h1Frame(golden::PlcMac, golden::PcMac, {4, 0x61, 0x00, 0x01, 0x01});
    struct Session {
        std::uint8_t options;
        Bytes dt, ak;
    } sessions[] = {{0x01, dtChecked, akChecked}, {0x03, dtPlain, akPlain}};
    std::vector<Bytes> frames;
    for (const auto& s : sessions) {
        frames.push_back(connectRequest(s.options));
        frames.push_back(s.dt);
        frames.push_back(s.ak);
    }
    platform::fs::TempDir dir;
    ASSERT_TRUE(WritePcap(dir.path() / "class4.pcap", frames));
    const auto checksums = tsharkChecksums(dir.path() / "class4.pcap");
    ASSERT_EQ(checksums.size(), frames.size());
    for (std::size_t k = 0; k < std::size(sessions); ++k) {
        const bool carried = !checksums[3 * k + 1].empty() && !checksums[3 * k + 2].empty();
        const bool none = checksums[3 * k + 1].empty() && checksums[3 * k + 2].empty();
        ASSERT_TRUE(carried || none) << "the DT and AK of one connection differ";
        const auto lines = optionLines(sessions[k].options);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[3], carried ? "Checksum used" : "Checksum not used") << int(sessions[k].options);
    }
}
