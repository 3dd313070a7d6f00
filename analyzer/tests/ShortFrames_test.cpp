// Frames that end inside a header, as a capture with a short snapshot length records them: the detail
// window shows every field the frame holds, under its section's heading, and then the line saying where
// the frame ends.
#include "GoldenFrames.h"
#include "LanguageFixture.h"

#include "analyzer/QevAnalyse.h"
#include "analyzer/QevIso.h"
#include "analyzer/QevTcpIp.h"

#include <gtest/gtest.h>

using namespace qevano;
using platform::bytes::Bytes;

namespace {

// The rows of a frame, decoded as the frame list's detail action decodes a frame of the kind `kind` (the
// kind its whole frame has; a short frame keeps its decoder).
DetailRows decode(const Bytes& frame, int kind) {
    const Bytes slot = MakeSlot(frame, 1518, {12, 0, 0, 0});
    const SlotView view(slot);
    DetailRows rows;
    if (kind == KindIsoTp)
        ShowIsoFrame(view, 2, rows, 0);
    else if ((kind >= KindTcp && kind <= KindSnapUdp) || kind == KindIcmp || kind == KindIgmp)
        ShowIpFrame(view, static_cast<std::uint8_t>(kind), rows, 0);
    else
        ShowMacHeader(view, rows, 0);
    return rows;
}

bool isHeading(const DetailRow& r) {
    return r.text.rfind("***", 0) == 0;
}

std::string endLine(std::size_t length) {
    return "*** Frame ends after " + std::to_string(length) + " bytes ***";
}

} // namespace

using ShortFrames = EnglishTexts;

// Every golden frame cut at every length: the cut frame's rows are the whole frame's rows (same text,
// same bytes) as far as their fields lie within the cut, each section's heading shown over what the
// frame holds of it; at the first field the frame does not hold whole, the end line closes the rows.
TEST_F(ShortFrames, EveryFieldTheFrameHoldsThenTheEndLine) {
    for (const auto& g : golden::all()) {
        const DetailRows whole = decode(g.frame, g.kind);
        ASSERT_FALSE(whole.cut()) << g.name;
        const std::uint32_t full = static_cast<std::uint32_t>(g.frame.size());
        for (std::uint32_t cut = 0; cut < full; ++cut) {
            SCOPED_TRACE(std::string(g.name) + " cut at " + std::to_string(cut));
            const DetailRows rows = decode(Bytes(g.frame.begin(), g.frame.begin() + cut), g.kind);
            const auto& shown = rows.rows();
            std::size_t at = 0; // rows of the cut frame are found in order
            const auto expectShown = [&](const std::string& text, std::uint32_t first, std::uint32_t last) {
                while (at < shown.size() &&
                       !(shown[at].text == text && shown[at].first == first && shown[at].last == last))
                    ++at;
                EXPECT_LT(at, shown.size())
                    << "missing: " << text << " (" << first << "-" << last << ")" << [&] {
                           std::string all;
                           for (const auto& r : shown)
                               all += "\n  " + r.label + " | " + r.text + " " + std::to_string(r.first) +
                                      "-" + std::to_string(r.last);
                           return all;
                       }();
            };
            const DetailRow* heading = nullptr; // shown once a field of its section is
            bool ended = false;
            for (const auto& r : whole.rows()) {
                if (!r.hasRange()) continue;
                if (isHeading(r)) {
                    heading = &r;
                    continue;
                }
                // User data are known as an S5 header by its first two letters; without them they are
                // data, not a header the frame ends in.
                if (r.layer == LayerS5 && heading && heading->layer == LayerS5 && cut < heading->first + 2)
                    break;
                // The data rows count what follows the headers up to the frame's end: fewer bytes, no cut.
                if (r.last == full - 1) break;
                if (r.last >= cut) {
                    ended = true;
                    break;
                }
                if (heading) expectShown(heading->text, heading->first, std::min(heading->last, cut - 1));
                heading = nullptr;
                expectShown(r.text, r.first, r.last);
            }
            for (const auto& r : shown)
                if (r.hasRange()) {
                    EXPECT_LT(r.last, cut) << r.text;
                }
            if (ended) {
                ASSERT_FALSE(shown.empty());
                EXPECT_EQ(shown.back().text, endLine(cut));
            }
        }
    }
}

// The lengths a real capture cut its frames at, and a field each still shows.
TEST_F(ShortFrames, RealCutLengthsKeepTheirHeaderFields) {
    struct Case {
        const char* what;
        Bytes frame;
        int kind;
        std::uint32_t from, to;            // cut lengths
        std::vector<std::string> fields;   // rows that must be there
        std::vector<std::string> sections; // headings that must be there
    };
    const Case cases[] = {
        {"ARP", golden::arpReply(), KindArp, 22, 41, {"Opcode : 2 ARP Reply"}, {"*** ARP/RARP Frame ***"}},
        {"IP",
         golden::udpDatagram(),
         KindUdp,
         30,
         33,
         {"Source: 192.168.0.10", "Time to Live : 64 "},
         {"*** Internet Protocol Header ***"}},
        {"TCP",
         golden::tcpWithS5(),
         KindTcp,
         50,
         53,
         {"Source Port : 1025 ", "Destination Port : 2000 ", "Flags : PSH/ACK/ "},
         {"*** Internet Protocol Header ***", "*** Transport Control Protocol ***"}},
        {"UDP",
         golden::udpDatagram(),
         KindUdp,
         38,
         41,
         {"Source Port : 4000 ", "Destination Port : 4001 "},
         {"*** User Datagramm Protocol ***"}},
    };
    for (const auto& c : cases)
        for (std::uint32_t cut = c.from; cut <= c.to; ++cut) {
            SCOPED_TRACE(std::string(c.what) + " cut at " + std::to_string(cut));
            const DetailRows rows = decode(Bytes(c.frame.begin(), c.frame.begin() + cut), c.kind);
            const auto has = [&](const std::string& text) {
                for (const auto& r : rows.rows())
                    if (r.text == text) return true;
                return false;
            };
            for (const auto& f : c.fields)
                EXPECT_TRUE(has(f)) << f;
            for (const auto& s : c.sections)
                EXPECT_TRUE(has(s)) << s;
            ASSERT_TRUE(rows.cut());
            EXPECT_EQ(rows.rows().back().text, endLine(cut));
        }

    // Frames of 0 to 11 bytes: the MAC block's heading, time stamp and frame length, the addresses the
    // frame holds whole, then the end line.
    const Bytes frame = golden::tcpWithS5();
    for (std::uint32_t cut = 0; cut < 12; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const DetailRows rows = decode(Bytes(frame.begin(), frame.begin() + cut), KindTcp);
        std::vector<std::string> expected = {"*** MAC Header ***", "", "Time Stamp: 12:00:00.000",
                                             "Frame Length: " + std::to_string(cut)};
        if (cut >= 6) expected.push_back("Destination: 080006010203");
        expected.push_back(endLine(cut));
        std::vector<std::string> texts;
        for (const auto& r : rows.rows())
            texts.push_back(r.text);
        EXPECT_EQ(texts, expected);
        // (a range of byte 0 alone is no range in the window's highlight map)
        EXPECT_EQ(rows.rows()[0].hasRange(), cut > 1);
        if (cut > 1) {
            EXPECT_EQ(rows.rows()[0].last, cut - 1);
        }
    }
}

// The frame list's line of a frame cut inside its TPDU header shows the fields the frame holds and none
// from beyond its end; the detail window's status row says the frame is cut short.
TEST_F(ShortFrames, ListLineAndFrameStatusOfACutFrame) {
    const FrameListSettings settings{};
    const auto lineOf = [&](const Bytes& frame) {
        const Bytes slot = MakeSlot(frame, 1518, {12, 0, 0, 0});
        return MakeFrameLine(SlotView(slot), 0, settings);
    };
    const auto statusOf = [](const DetailRows& rows) {
        for (const auto& r : rows.rows())
            if (r.text.rfind("Frame Status: ", 0) == 0) return r.text;
        return std::string("(none)");
    };

    // A connect request cut after its code byte (20 bytes): the credit, nothing after it.
    const Bytes cr = golden::h1ConnectRequest();
    const auto cut = lineOf(Bytes(cr.begin(), cr.begin() + 20));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->cells[5], "ISO TP CR");
    EXPECT_EQ(cut->cells[6], "CDT= 0");
    EXPECT_EQ(statusOf(decode(Bytes(cr.begin(), cr.begin() + 20), KindIsoTp)), "Frame Status: Cut short");
    EXPECT_EQ(statusOf(decode(cr, KindIsoTp)), "Frame Status: OK");

    // Every ISO golden frame in every TPDU format, cut at every length: the cut line's parameters are the
    // whole line's parameters up to the last field the frame holds.
    for (const auto& g : golden::all()) {
        if (g.kind != KindIsoTp) continue;
        for (int format = 0; format <= 2; ++format) {
            const FrameListSettings s{.tpduFormat = format};
            const Bytes slot = MakeSlot(g.frame, 1518, {12, 0, 0, 0});
            const std::string whole = MakeFrameLine(SlotView(slot), 0, s)->cells[6];
            for (std::size_t n = 20; n < g.frame.size(); ++n) {
                SCOPED_TRACE(std::string(g.name) + " format " + std::to_string(format) + " cut at " +
                             std::to_string(n));
                const Bytes cutSlot =
                    MakeSlot(Bytes(g.frame.begin(), g.frame.begin() + n), 1518, {12, 0, 0, 0});
                const std::string part = MakeFrameLine(SlotView(cutSlot), 0, s)->cells[6];
                EXPECT_EQ(whole.compare(0, part.size(), part), 0) << part << " / " << whole;
            }
        }
    }

    // A slot that holds fewer bytes than its frame length says is cut short even where its headers fit.
    Bytes small = MakeSlot(cr, 32 + 40, {12, 0, 0, 0});
    small[SlotLengthOffset] = static_cast<std::uint8_t>(cr.size());
    DetailRows rows;
    ShowMacHeader(SlotView(small), rows, 0);
    EXPECT_EQ(statusOf(rows), "Frame Status: Cut short");
}

// A TCP segment without data in a frame padded to 60 bytes: the padding is no S5 header, even when it
// begins with "S5", and the data count ends where the IP datagram does.
TEST_F(ShortFrames, PaddingBehindAnEmptyTcpSegmentIsNoS5Header) {
    Bytes f = golden::tcpWithS5();
    f.resize(54);
    f[16] = 0;
    f[17] = 40; // the IP datagram: its header and the TCP header alone
    f.insert(f.end(), {'S', '5', 0x10, 0x01, 0x03, 0x05});
    const DetailRows rows = decode(f, KindTcp);
    for (const auto& r : rows.rows())
        EXPECT_NE(r.label, "API") << r.text;
    bool counted = false;
    for (const auto& r : rows.rows())
        if (r.text == "(0 bytes of data)") counted = true;
    EXPECT_TRUE(counted);
    EXPECT_FALSE(rows.cut());
    EXPECT_EQ(rows.rows().back().text, "Normal End-of-Frame");

    // The same segment carrying the header: decoded as before.
    const DetailRows s5 = decode(golden::tcpWithS5(), KindTcp);
    bool heading = false;
    for (const auto& r : s5.rows())
        if (r.text == "*** Simatic-S5 Header ***") heading = true;
    EXPECT_TRUE(heading);
}

// An S5 header lies whole inside the IP datagram: TCP data that only begin with "S5" are data, however
// the padding behind a short datagram reads. A frame cut short inside a datagram that holds the whole
// header is still decoded as the header and said to be cut short. The list line is that of any TCP
// segment from the PC.
TEST_F(ShortFrames, AnS5HeaderLiesWholeInsideTheDatagram) {
    // A TCP segment from the PC to the PLC carrying `data`, with `padding` behind the datagram.
    const auto segment = [](const Bytes& data, const Bytes& padding) {
        Bytes f = golden::PlcMac;
        golden::append(f, golden::PcMac);
        golden::append(f, {0x08, 0x00});
        golden::append(f, golden::ipv4Header(6, 20 + data.size(), golden::PcIp, golden::PlcIp));
        golden::append(f, golden::tcpHeader(1025, 2000, 0x18));
        golden::append(f, data);
        golden::append(f, padding);
        return f;
    };
    const Bytes header = golden::s5ReadRequest(1, 10, 0, 4);
    const Bytes whole = golden::tcpWithS5();
    struct Case {
        const char* what;
        Bytes frame;
        bool s5;             // the S5 header block is shown
        std::string dataRow; // the data count row ("" when the frame ends first) and its bytes
        std::uint32_t first, last;
        bool cut;
    };
    const Case cases[] = {
        {"the letters alone, padding that reads as a header", golden::tcpWithS5LettersOnly(), false,
         "(2 bytes of data)", 54, 55, false},
        {"15 bytes of a header", segment(Bytes(header.begin(), header.begin() + 15), {}), false,
         "(15 bytes of data)", 54, 68, false},
        {"the whole header", whole, true, "(0 bytes of data)", 0, 0, false},
        {"the whole header in a frame cut after its letters", Bytes(whole.begin(), whole.begin() + 56), true,
         "", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DetailRows rows = decode(c.frame, KindTcp);
        const auto find = [&](const std::string& text) -> const DetailRow* {
            for (const auto& r : rows.rows())
                if (r.text == text) return &r;
            return nullptr;
        };
        EXPECT_EQ(find("*** Simatic-S5 Header ***") != nullptr, c.s5);
        bool api = false;
        for (const auto& r : rows.rows())
            api = api || r.label == "API";
        EXPECT_EQ(api, c.s5);
        if (!c.dataRow.empty()) {
            const DetailRow* data = find(c.dataRow);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->label, c.s5 ? "API" : "TCP");
            EXPECT_EQ(data->first, c.first);
            EXPECT_EQ(data->last, c.last);
        }
        EXPECT_EQ(rows.cut(), c.cut);
        EXPECT_NE(find(c.cut ? "Frame Status: Cut short" : "Frame Status: OK"), nullptr);
        EXPECT_EQ(rows.rows().back().text, c.cut ? endLine(c.frame.size()) : "Normal End-of-Frame");

        const Bytes slot = MakeSlot(c.frame, 1518, {12, 0, 0, 0});
        const auto line = MakeFrameLine(SlotView(slot), 0, FrameListSettings{});
        ASSERT_TRUE(line);
        EXPECT_EQ(line->cells[1], "0800060A0B0C");
        EXPECT_EQ(line->cells[2], "080006010203");
        EXPECT_EQ(line->cells[5], "TCP");
        EXPECT_EQ(line->cells[6], "SP= 1025 DP= 2000  PSH/ACK/");
    }
}

// An S5 header lies whole inside the TPDU, which ends where the 802.3 length says: user data that only
// begin with "S5" are data shown under the session block, however the padding behind a short frame reads,
// and a frame that ends with its TPDU is whole. A frame cut short inside a TPDU that holds the whole
// header is still decoded as the header and said to be cut short. The list line is that of any DT.
TEST_F(ShortFrames, AnS5HeaderLiesWholeInsideTheTpdu) {
    const Bytes header = golden::s5ReadRequest(1, 10, 0, 4);
    const Bytes whole = golden::h1DataWithS5Write();
    // A DT carrying `data` in a frame that ends with the TPDU (no padding, as the sending station's own
    // capture records it).
    const auto unpadded = [](const Bytes& data) {
        Bytes f = golden::h1DataExtended(data);
        f.resize(26 + data.size());
        return f;
    };
    struct Case {
        const char* what;
        Bytes frame;
        bool s5;             // the S5 header block is shown (else the session block)
        std::string padding; // the padding row ("" when the frame ends first) and its bytes
        std::uint32_t first, last;
        bool cut;
    };
    const Case cases[] = {
        {"the letters alone, padding that reads as a header", golden::h1DataWithS5LettersOnly(), false,
         "Padded with 34 Bytes", 26, 59, false},
        {"the letters alone, the frame ends with them", unpadded({'S', '5'}), false, "Padded with 2 Bytes",
         26, 27, false},
        {"15 bytes of a header, the frame ends with them",
         unpadded(Bytes(header.begin(), header.begin() + 15)), false, "Padded with 15 Bytes", 26, 40, false},
        {"the whole header", whole, true, "Padded with 18 Bytes", 42, 59, false},
        {"the whole header in a frame cut after its letters", Bytes(whole.begin(), whole.begin() + 28), true,
         "", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DetailRows rows = decode(c.frame, KindIsoTp);
        const auto find = [&](const std::string& text) -> const DetailRow* {
            for (const auto& r : rows.rows())
                if (r.text == text) return &r;
            return nullptr;
        };
        EXPECT_EQ(find("*** Simatic-S5 Header ***") != nullptr, c.s5);
        EXPECT_EQ(find("*** ISO Session Layer Protocol ***") != nullptr, !c.s5);
        bool api = false;
        for (const auto& r : rows.rows())
            api = api || r.label == "API";
        EXPECT_EQ(api, c.s5);
        if (!c.padding.empty()) {
            const DetailRow* padding = find(c.padding);
            EXPECT_NE(padding, nullptr);
            if (padding) {
                EXPECT_EQ(padding->first, c.first);
                EXPECT_EQ(padding->last, c.last);
            }
        }
        EXPECT_EQ(rows.cut(), c.cut);
        EXPECT_NE(find(c.cut ? "Frame Status: Cut short" : "Frame Status: OK"), nullptr);
        if (c.cut) {
            EXPECT_EQ(rows.rows().back().text, endLine(c.frame.size()));
        }

        const Bytes slot = MakeSlot(c.frame, 1518, {12, 0, 0, 0});
        const auto line = MakeFrameLine(SlotView(slot), 0, FrameListSettings{});
        ASSERT_TRUE(line);
        EXPECT_EQ(FrameProtocolKind(SlotView(slot).frame()), KindIsoTp);
        EXPECT_EQ(line->cells[1], "0800060A0B0C");
        EXPECT_EQ(line->cells[2], "080006010203");
        EXPECT_EQ(line->cells[5], "ISO TP DT");
        EXPECT_EQ(line->cells[6], "D= 258  EOT= End Of TSDU  TpduNr= 3");
    }
}

namespace {
// The last row with a text, and the MAC block's status row.
std::string lastText(const DetailRows& rows) {
    for (auto r = rows.rows().rbegin(); r != rows.rows().rend(); ++r)
        if (!r->text.empty()) return r->text;
    return {};
}
std::string status(const DetailRows& rows) {
    for (const auto& r : rows.rows())
        if (r.text.rfind("Frame Status:", 0) == 0) return r.text;
    return {};
}
} // namespace

// A DT whose user data the slot cuts (the 802.3 length says more than the frame holds) shows its data as
// cut short, with the frame's status, never as padding; a whole frame and a short padded one keep the
// padding row, which counts every byte behind the header.
TEST_F(ShortFrames, CutUserDataAreCalledCutNotPadded) {
    const Bytes long1000 = golden::h1DataExtended(Bytes(960, 0x55)); // 14 + 4 + 8 + 960 = 986 bytes
    struct Case {
        const char* what;
        Bytes frame;
        std::size_t slot;
        const char* last;
        const char* status;
    };
    const Case cases[] = {
        // Slot 256: 224 frame bytes, the data from byte 26 on: 198 of 960.
        {"DT cut by a 256-byte slot", long1000, 256, "Cut short after 198 of 960 Bytes",
         "Frame Status: Cut short"},
        {"DT whole", long1000, 1518, "Padded with 960 Bytes", "Frame Status: OK"},
        // Two data bytes in a frame padded to 60: the data and the padding behind the header.
        {"DT padded to 60 bytes", golden::h1DataExtended({0x01, 0x02}), 1518, "Padded with 34 Bytes",
         "Frame Status: OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes slot = MakeSlot(c.frame, c.slot, {12, 0, 0, 0});
        DetailRows rows;
        ShowIsoFrame(SlotView(slot), 2, rows, 0);
        EXPECT_EQ(lastText(rows), c.last);
        EXPECT_EQ(status(rows), c.status);
    }
}
