// An outside check of the classification and the decoders: the golden frames go into a pcap file, and
// what tshark reports for each frame (protocols, addresses, ports, flags, TPDU type and references, S5
// op-code, area, data block, address and length) must agree with what the analyzer decodes.
#include "GoldenFrames.h"
#include "LanguageFixture.h"
#include "PcapFile.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevIso.h"
#include "analyzer/QevTcpIp.h"
#include "analyzer/QevTpdu.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>

using namespace qevano;
using platform::bytes::Bytes;

namespace {

// The order matters: these names are passed to tshark as its columns, and its output is split by
// the same list. They are also the keys of each row, so a field has to stand here before the test
// can ask for it.
const char* const Fields[] = {"frame.len",   "frame.protocols", "eth.dst",      "eth.src",     "ip.src",
                              "ip.dst",      "tcp.srcport",     "tcp.dstport",  "tcp.flags",   "udp.srcport",
                              "udp.dstport", "cotp.type",       "cotp.destref", "cotp.srcref", "h1.opcode",
                              "h1.org",      "h1.dbnr",         "h1.dwnr",      "h1.dlen",     "arp.opcode"};

bool haveTshark() {
    return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

// Gives one map per output line, in the order of the frames in the file. Each map holds every key
// of Fields, with an empty text where tshark has no value. If the command cannot be started the
// result is empty, which the caller notices by the number of rows.
std::vector<std::map<std::string, std::string>> runTshark(const std::filesystem::path& pcap) {
    // With occurrence=f tshark prints only the first value of a field that occurs several times in
    // a frame, so a column holds a single value. "/t" is tshark's own notation for the tab.
    std::string command = "tshark -r '" + pcap.string() + "' -T fields -E separator=/t -E occurrence=f";
    for (const char* f : Fields)
        command += std::string(" -e ") + f;
    command += " 2>/dev/null";
    std::vector<std::map<std::string, std::string>> rows;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return rows;
    char buf[4096];
    // Each read counts as one frame, so a line has to fit into the buffer.
    while (std::fgets(buf, sizeof buf, out)) {
        std::string line(buf);
        // The newline would otherwise become part of the last column.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::map<std::string, std::string> row;
        std::size_t at = 0;
        for (const char* f : Fields) {
            const std::size_t tab = line.find('\t', at);
            row[f] = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
            // Without a further tab the position moves to the end of the line, where substr still
            // gives an empty text. The remaining fields become empty that way instead of throwing.
            at = tab == std::string::npos ? line.size() : tab + 1;
        }
        rows.push_back(std::move(row));
    }
    pclose(out);
    return rows;
}

long number(const std::string& text) {
    // Base 0 takes decimal as well as hex with 0x, so "1025" and "0x0e" both work. The -1 for an
    // empty column equals what the searches in the analyzer's texts give when nothing is found, so
    // a value absent on both sides compares as equal.
    return text.empty() ? -1 : std::stol(text, nullptr, 0);
}
// "00:0e:8c" becomes "000E8C", the form of the analyzer's address cells. The cast is needed
// because toupper is undefined for negative values.
std::string macOf(std::string tshark) {
    std::string out;
    for (char c : tshark)
        if (c != ':') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
// The number that follows `key` in a text ("SP= 1025" -> 1025), or -1.
long after(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return -1;
    // stol skips leading blanks and stops at the first character that is no digit, so more text
    // may follow the number. A key without a number behind it throws.
    return std::stol(text.substr(at + key.size()));
}
// The number of the first detail row that begins with `key`, or -1.
long rowNumber(const DetailRows& rows, const std::string& key) {
    for (const auto& r : rows.rows())
        if (r.text.rfind(key, 0) == 0) return after(r.text, key);
    return -1;
}
bool hasProtocol(const std::string& protocols, const std::string& p) {
    // The colons around both texts make only whole names match: "ip" is not found in "eth:ipx".
    return (":" + protocols + ":").find(":" + p + ":") != std::string::npos;
}

// The values are the high nibble of the TPDU code, as tshark reports it: CR with code 0xE0 is
// 0x0e. A type that is not listed makes at() throw, so a golden frame of a new type needs an
// entry.
const std::map<std::string, long> CotpTypes = {{"CR", 0x0e}, {"CC", 0x0d}, {"DR", 0x08}, {"DC", 0x0c},
                                               {"DT", 0x0f}, {"ED", 0x01}, {"AK", 0x06}, {"EA", 0x02},
                                               {"RJ", 0x05}, {"ER", 0x07}};

} // namespace

using Tshark = EnglishTexts;

TEST_F(Tshark, AgreesWithTheAnalyzerOnEveryGoldenFrame) {
    if (!haveTshark()) GTEST_SKIP() << "tshark is not installed; the outside check cannot run";
    platform::fs::TempDir dir;
    const auto frames = golden::all();
    std::vector<Bytes> bytes;
    for (const auto& g : frames)
        bytes.push_back(g.frame);
    ASSERT_TRUE(WritePcap(dir.path() / "golden.pcap", bytes));
    const auto reported = runTshark(dir.path() / "golden.pcap");
    // The loop pairs frames and rows by index, which holds only if tshark reported every frame.
    ASSERT_EQ(reported.size(), frames.size());

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& g = frames[i];
        const auto& t = reported[i];
        SCOPED_TRACE(g.name);
        const Bytes slot = MakeSlot(g.frame, 1518, {10, 0, 0, 0});
        const SlotView view(slot);
        const std::uint8_t kind = FrameProtocolKind(view);
        // The same frame is listed twice, as the default settings put MAC addresses into cells 1
        // and 2 and addressDisplay 1 puts IP addresses there.
        FrameListSettings ethernet, ip;
        ip.addressDisplay = 1;
        const auto macLine = MakeFrameLine(view, 0, ethernet);
        const auto ipLine = MakeFrameLine(view, 0, ip);
        ASSERT_TRUE(macLine && ipLine);

        EXPECT_EQ(macLine->cells[4], t.at("frame.len"));
        EXPECT_EQ(macLine->cells[1], macOf(t.at("eth.src")));
        EXPECT_EQ(macLine->cells[2], macOf(t.at("eth.dst")));

        // Every protocol listed for a kind must occur. "ethertype" and "llc" tell TCP over
        // Ethernet II (3) from TCP over SNAP (7). A kind without an entry throws.
        static const std::map<int, std::vector<std::string>> protocolOfKind = {
            {0, {"cotp"}}, {1, {"ipx"}},        {3, {"ethertype", "tcp"}}, {4, {"ethertype", "udp"}},
            {5, {"arp"}},  {7, {"llc", "tcp"}}, {11, {"netbios"}},         {12, {"icmp"}}};
        for (const auto& p : protocolOfKind.at(kind))
            EXPECT_TRUE(hasProtocol(t.at("frame.protocols"), p)) << t.at("frame.protocols") << " lacks " << p;

        if (kind == KindTcp || kind == KindUdp || kind == KindSnapTcp || kind == KindIcmp) {
            EXPECT_EQ(ipLine->cells[1], t.at("ip.src"));
            EXPECT_EQ(ipLine->cells[2], t.at("ip.dst"));
        }
        const std::string& ports = macLine->cells[6];
        if (kind == KindTcp || kind == KindSnapTcp) {
            EXPECT_EQ(after(ports, "SP= "), number(t.at("tcp.srcport")));
            EXPECT_EQ(after(ports, "DP= "), number(t.at("tcp.dstport")));
            // The flags stand behind the first double blank of the cell. The mask keeps the six
            // flags from FIN to URG and drops the higher bits that tshark also reports, so 0x18
            // stays PSH and ACK.
            EXPECT_EQ(ports.substr(ports.find("  ") + 2),
                      TcpFlagText(static_cast<std::uint8_t>(number(t.at("tcp.flags")) & 0x3F)));
        }
        if (kind == KindUdp) {
            EXPECT_EQ(after(ports, "SP= "), number(t.at("udp.srcport")));
            EXPECT_EQ(after(ports, "DP= "), number(t.at("udp.dstport")));
        }
        DetailRows rows;
        if (kind == KindIsoTp) {
            const auto summary = TpduSummary(view.frame(), TpduFormatExtended);
            EXPECT_EQ(CotpTypes.at(summary.type), number(t.at("cotp.type")));
            EXPECT_EQ(after(summary.parameters, "D= "), number(t.at("cotp.destref")));
            // The source reference is compared for CR only, the destination reference for each
            // type.
            if (summary.type == "CR") {
                EXPECT_EQ(after(summary.parameters, "S= "), number(t.at("cotp.srcref")));
            }
            ShowIsoFrame(view, TpduFormatExtended, rows, 0);
        } else if (kind != KindNetware && kind != KindNetbios) {
            ShowIpFrame(view, kind, rows, 0);
        }
        // the S5 header: op-code always, the request fields where tshark shows them
        EXPECT_EQ(rowNumber(rows, "Op-Code: "), number(t.at("h1.opcode")));
        // tshark fills these columns only for some S5 headers, so the data block number decides
        // whether the request fields are compared.
        if (!t.at("h1.dbnr").empty()) {
            EXPECT_EQ(rowNumber(rows, "ORG-Label: "), number(t.at("h1.org")));
            EXPECT_EQ(rowNumber(rows, "Datenbaustein DB: "), number(t.at("h1.dbnr")));
            EXPECT_EQ(rowNumber(rows, "DB-Startadress: "), number(t.at("h1.dwnr")));
            EXPECT_EQ(rowNumber(rows, "DB-Length: "), number(t.at("h1.dlen")));
        }
        // This runs for every frame: where there is no ARP, both sides must be -1.
        EXPECT_EQ(rowNumber(rows, "Opcode : "), number(t.at("arp.opcode")));
    }
    // the outside check saw what it was meant to see: TPDUs, S5 headers over H1 and TCP, ARP
    int s5 = 0, cotp = 0;
    // Without these counts, values missing on both sides would pass unnoticed. The totals belong
    // to the present golden frames and change when S5 or TPDU frames are added.
    for (const auto& t : reported)
        s5 += !t.at("h1.opcode").empty(), cotp += !t.at("cotp.type").empty();
    EXPECT_EQ(s5, 3);
    EXPECT_EQ(cotp, 4);
}
