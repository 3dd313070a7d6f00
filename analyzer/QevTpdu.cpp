/*
 * Turns the transport header of a captured frame into text at two depths: one line of type and
 * parameters, and detail rows for the variable part. The summary picks its fields by the type that
 * the code's high nibble names and stops at the first field the frame does not hold. The parameter
 * walk reads a code, a length and a value, gathers the lines of that parameter, and adds them as
 * rows once it knows whether the parameter fits both the variable part and the frame. The two
 * reason functions map a code to a message number and fall back to a general message.
 */
#include "analyzer/QevTpdu.h"

#include "analyzer/QevText.h"
#include "common/MMessage.h"
#include "common/ToolKonv.h"

#include <algorithm>
#include <vector>

namespace qevano {

namespace {

// A line of a parameter with the frame bytes it shows (no range when first > last).
struct ParamLine {
    std::string text;
    std::uint32_t first = 1;
    std::uint32_t last = 0;
};

// A line cut to 80 characters without splitting a character of more than one byte.
std::string cut80(std::string s) {
    if (s.size() <= 80) return s;
    std::size_t n = 80;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a byte that
    // starts one. If a two-byte character fills bytes 79 and 80, s[80] is a continuation and s[79]
    // a start: n becomes 79 and both bytes are dropped.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

} // namespace

const TpduType* FindTpduType(std::uint8_t code) {
    // The mask drops the low nibble, where CR, CC and the normal AK and RJ carry the credit: 0xE5
    // finds the entry 0xE0. The pointer leads into a constant table and stays valid for the whole
    // run.
    for (const auto& t : TpduTypes)
        if (t.code == (code & 0xF0)) return &t;
    return nullptr;
}

namespace {
// The parameter text of the frame list, built field by field: a field the frame does not hold whole ends
// the text there, so a frame cut short shows the fields it carries and none read from beyond its end.
class SummaryText {
public:
    // The frame is held by reference, so it must outlive this object.
    explicit SummaryText(const Frame& f) : f_(f) {}
    void field(const char* format, const Field& fld) {
        // Once cleared, whole_ stays false: a later field is left out even if its own bytes are
        // there, and so is later literal text. The format is not checked against the value by the
        // compiler; it needs %u here and %s in flag().
        if (whole_ && !f_.has(fld.offset, fld.length)) whole_ = false;
        if (whole_) text_ += Fmt(format, fld.read(f_));
    }
    void flag(const char* format, const Field& fld, const char* set, const char* clear) {
        if (whole_ && !f_.has(fld.offset, fld.length)) whole_ = false;
        if (whole_) text_ += Fmt(format, fld.read(f_) ? set : clear);
    }
    void literal(const char* text) {
        if (whole_) text_ += text;
    }
    // Moves the text out, so this is the last call on the object.
    std::string take() { return std::move(text_); }

private:
    const Frame& f_;
    std::string text_;
    bool whole_ = true;
};
} // namespace

TpduSummaryText TpduSummary(const Frame& f, int fmt) {
    using namespace tpdu;
    // A frame that ends before byte 19 has no code to look up and is reported like an unknown
    // code.
    const TpduType* type = f.has(19) ? FindTpduType(f.u8(19)) : nullptr;
    if (!type) return {"UNDEF", "UNDEF"};
    const bool normal = fmt == TpduFormatNormal;
    SummaryText p(f);
    const auto eot = [&](const char* format, const Field& flag) {
        p.flag(format, flag, "End Of TSDU", "No end of TSDU");
    };
    switch (type->code) {
    case 0xE0:
    case 0xD0:
        p.field("CDT= %u", Credit);
        p.field(" D= %u", DstRef);
        p.field("  S= %u", SrcRef);
        p.field(" Class= %u", Class);
        p.field(" Opt= %u", Options);
        break;
    case 0x80:
        p.field("D= %u", DstRef);
        p.field("  S= %u", SrcRef);
        p.field(" Reason= %u", Reason);
        break;
    case 0xC0:
        p.field("D= %u", DstRef);
        p.field("  S= %u", SrcRef);
        break;
    case 0xF0:
    case 0x10:
        // Only DT has the format of classes 0 and 1; ED takes the extended layout in it.
        if (type->code == 0xF0 && fmt == TpduFormatClass01) {
            p.literal("DT");
            eot("  EOT= %s", EotClass01);
            p.field("  TpduNr= %u", NrClass01);
        } else {
            p.field("D= %u", DstRef);
            eot("  EOT= %s", Eot);
            p.field("  TpduNr= %u", normal ? NrNormal : NrExtended);
        }
        break;
    case 0x60:
    case 0x50:
        // The normal format has the credit in the code's low nibble, so it is printed first. The
        // extended format has it in bytes 26 and 27, behind the four-byte number, and prints it
        // last: in a cut frame the first missing field ends the text, so a field further back must
        // not come before one that is still there.
        if (normal) {
            p.field("CDT= %u", Credit);
            p.field("  D= %u", DstRef);
            p.field("  YR-TU-Nr= %u", YrTuNrNormal);
            if (type->code == 0x50) p.literal("  ");
        } else {
            p.field("D= %u", DstRef);
            p.field("  YR-TU-Nr= %u", YrTuNrExtended);
            p.field("  CDT= %u", CreditExtended);
        }
        break;
    case 0x20:
        p.field("D= %u", DstRef);
        // Acknowledged numbers take one full byte at offset 22 in the normal format and four bytes
        // from the same offset in the extended one; no EOT bit is masked off.
        p.field("  YR-TU-Nr= %u", normal ? YrTuNrNormal : YrTuNrExtended);
        break;
    case 0x70:
        p.field("D= %u", DstRef);
        p.field("  Reason= %u", RejectCause);
        break;
    default: // DG: no parameters
        break;
    }
    return {type->name, p.take()};
}

std::string DisconnectReasonText(std::uint8_t reason) {
    struct Entry {
        std::uint8_t reason;
        std::uint16_t text;
    };
    static const Entry table[] = {
        {0, TextNo(885)},   {1, TextNo(886)},   {2, TextNo(887)},   {3, TextNo(888)},   {128, TextNo(875)},
        {129, TextNo(876)}, {130, TextNo(877)}, {131, TextNo(878)}, {132, TextNo(879)}, {133, TextNo(880)},
        {135, TextNo(882)}, {136, TextNo(883)}, {138, TextNo(884)}};
    // The codes have gaps, so the table is searched and not indexed: 134 and 137, for example,
    // have no entry and get message 889.
    for (const auto& e : table)
        if (e.reason == reason) return LoadMessage(e.text);
    return LoadMessage(889);
}

std::string RejectCauseText(std::uint8_t cause) {
    static const std::uint16_t table[] = {TextNo(885), TextNo(890), TextNo(891), TextNo(892)};
    // Causes 0 to 3 index the table directly; the comparison keeps larger values out of it and
    // gives them message 893.
    return LoadMessage(cause < 4 ? table[cause] : TextNo(893));
}

// LI counts the header bytes after itself, and fixedPart is the share of them in front of the
// variable part. For a CR with LI 20 and a fixed part of 6, the walk starts at byte 25 and covers
// 14 bytes. fixedPart must be a real length: the -1 in the type table means that there is nothing
// to decode here.
std::size_t DecodeTpduParameters(const Frame& f, int fixedPart, DetailRows& rows) {
    const int li = f.u8(TpduOffset);
    const std::size_t v = 19 + static_cast<std::size_t>(fixedPart);
    // Zero or negative when LI covers no more than the fixed part; the loop is then skipped and
    // just the return value counts.
    const int end = li - fixedPart; // length of the variable part
    int i = 0;
    while (i < end) {
        const std::size_t at = v + static_cast<std::size_t>(i);
        if (!f.has(at)) {
            // The header goes on beyond the frame's end: the cut row says so.
            rows.add("ISO", "", LayerIsoTransport, static_cast<std::uint32_t>(at),
                     static_cast<std::uint32_t>(at));
            break;
        }
        const std::uint8_t code = f.u8(at);
        const unsigned len = f.u8(at + 1);
        const std::uint32_t val = static_cast<std::uint32_t>(at + 2);
        std::vector<ParamLine> lines;
        // Code byte, length byte and value: a length of 1 moves the walk on by 3. Cases with a
        // fixed layout replace this below.
        int advance = static_cast<int>(len) + 2;
        // The default range 1 to 0 marks a line without frame bytes of its own, which matters for
        // a parameter cut by the frame's end.
        auto line = [&](std::string text, std::uint32_t first = 1, std::uint32_t last = 0) {
            lines.push_back({cut80(std::move(text)), first, last});
        };
        auto title = [&](const char* t) {
            line(t, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at));
            line(Fmt("Length : %u", len), static_cast<std::uint32_t>(at + 1),
                 static_cast<std::uint32_t>(at + 1));
        };
        switch (code) {
        case 0xC0: {
            const unsigned size = f.u8(val);
            title("Variable : TPDU-Size");
            // The value is an exponent: 10 gives 1 << 10 = 1024 bytes. Shifting a 64-bit number by
            // 64 or more is undefined, so such sizes show 0.
            line(Fmt("Size : %u = %llu Bytes", size, size < 64 ? 1ull << size : 0ull), val, val);
            break;
        }
        case 0xC1:
        case 0xC2: {
            title(code == 0xC1 ? "Variable : ID of Calling TSAP" : "Variable : ID of Called TSAP");
            std::string hex, chars;
            for (unsigned k = 0; k < len && f.has(val + k); ++k) {
                hex += ByteToHex(f.u8(val + k));
                chars += f.u8(val + k) < 32 ? std::string(".") : ByteToChar(f.u8(val + k));
            }
            // The range spans the stated length even where the loop stopped at the frame's end, so
            // the cut branch below leaves out a half-read ID. A length of 0 puts the last byte
            // before the first, which means no range.
            line("TSAP ID : " + hex + "  (Hex)    <" + chars + ">  (Asc)", val, val + len - 1);
            break;
        }
        case 0xC3:
            title("Variable : Checksum");
            line(Fmt("Checksum : %u", unsigned(f.be16(val))), val, val + 1);
            break;
        case 0xC4:
            title("Variable : Version Number");
            line(Fmt("Version : %u", unsigned(f.u8(val))), val, val);
            break;
        case 0xC6: {
            const std::uint8_t o = f.u8(val);
            title("Variable : Additional Option Selection");
            line(Fmt("Options : %u", unsigned(o)), val, val);
            // Bit 2 set: the class 4 connection does without the checksum.
            line(LoadMessage((o & 0x02) ? TextNo(895) : TextNo(896)), val, val);
            // From here on a set bit picks the higher number of its message pair, the reverse of
            // the line for 0x02.
            line(LoadMessage((o & 0x04) ? TextNo(898) : TextNo(897)), val, val);
            line(LoadMessage((o & 0x08) ? TextNo(900) : TextNo(899)), val, val);
            line(LoadMessage((o & 0x10) ? TextNo(902) : TextNo(901)), val, val);
            break;
        }
        case 0xC7:
            // Every alternative class gets its line; the rows of the window bound how many are shown.
            title("Variable : Alternative Protocoll Class");
            for (unsigned k = 0; k < len; ++k)
                line(Fmt("Protocoll Class: %u Alternativ %u", k + 1, unsigned(f.u8(val + k))), val, val + k);
            break;
        case 0x85:
            title("Variable : Acknowledge Time");
            line(Fmt("Time (ms) : %u", unsigned(f.be16(val))), val, val + 1);
            break;
        case 0x86:
            title("Variable : Residual ErrorRate");
            line(LoadMessage(911) + Fmt(" %u", unsigned(f.u8(val))));
            line(LoadMessage(912) + Fmt(" %u", unsigned(f.u8(val + 1))));
            line(LoadMessage(913) + Fmt(" %u", unsigned(f.u8(val + 2))));
            // Three one-byte values follow the code and length bytes, so the step is 5 whatever
            // the length byte says.
            advance = 5;
            break;
        case 0x87:
            title("Variable : Priority");
            line(Fmt("Priority : %u", unsigned(f.be16(val))), val, val + 1);
            break;
        case 0x88: {
            static const std::uint16_t texts[] = {TextNo(914), TextNo(915), TextNo(916), TextNo(917)};
            title("Variable : Transit Delay");
            for (unsigned k = 0; k < 4; ++k)
                line(LoadMessage(texts[k]) + Fmt(" %u", unsigned(f.be16(val + 2 * k))));
            // Two bytes of code and length plus four two-byte values make 10.
            advance = 10;
            break;
        }
        case 0x89: {
            static const std::uint16_t texts[] = {TextNo(907), TextNo(908), TextNo(909), TextNo(910)};
            title("Variable : Throughput");
            line(LoadMessage(905), val, val + 11);
            for (unsigned k = 0; k < 4; ++k)
                line(LoadMessage(texts[k]) + Fmt(" %u", f.be24(val + 3 * k)));
            // Code and length plus four three-byte values make 14. A length above 12 announces a
            // second group of four, read from val + 12, and the step becomes 2 + 24 = 26.
            advance = 14;
            if (len > 12) {
                line("");
                line(LoadMessage(906));
                for (unsigned k = 0; k < 4; ++k)
                    line(LoadMessage(texts[k]) + Fmt(" %u", f.be24(val + 12 + 3 * k)));
                advance = 26;
            }
            break;
        }
        case 0x8A:
            title("Variable : Sub-Sequence Number");
            line(Fmt("Sub-Sequence Number: %u", unsigned(f.be16(val))), val, val + 1);
            break;
        case 0x8B:
            title("Variable : Reassignment Time");
            line(Fmt("Time (Sec) : %u", unsigned(f.be16(val))), val, val + 1);
            break;
        case 0x8C:
            title("Variable : Flow Control Confirmation");
            line(Fmt("Window: %u", f.be32(val)), val, val + 3);
            line(Fmt("Sub-Sequence: %u", unsigned(f.be16(val + 4))), val + 4, val + 5);
            line(Fmt("Credit: %u", unsigned(f.be16(val + 6))), val + 6, val + 7);
            // The window takes four bytes, the sub-sequence and the credit two each; with code and
            // length that makes 10.
            advance = 10;
            break;
        case 0xE0:
            title("Variable : Additional Info");
            break;
        default:
            advance = 1; // an unknown code: the next byte is read as a code
            break;
        }
        // The step comes before the tests because they need the parameter's end. With 6 bytes of
        // variable part, a parameter at 4 with length 2 moves i to 8 and is dropped; one ending at
        // exactly 6 is kept. An unknown code has left no lines and just moves on by one byte.
        i += advance;
        if (lines.empty()) continue;
        if (i > end) break; // the parameter ends beyond the variable part: dropped, the walk ends
        // v + i is the offset just past the parameter, so equality still fits: with v 25 and i 10
        // the last byte is 34, which a frame of 35 bytes holds.
        if (v + static_cast<std::size_t>(i) > f.size()) {
            // The parameter runs past the frame's end: its lines whose bytes the frame holds, up to the
            // first that it does not hold or that names no bytes of its own (its value may lie beyond),
            // then the row saying where the frame ends.
            for (const auto& l : lines) {
                if (l.first > l.last || l.last >= f.size()) break;
                rows.add("ISO", l.text, LayerIsoTransport, l.first, l.last);
            }
            rows.add("ISO", "", LayerIsoTransport, static_cast<std::uint32_t>(at),
                     static_cast<std::uint32_t>(v + i - 1));
            break;
        }
        for (const auto& l : lines)
            rows.add("ISO", l.text, LayerIsoTransport, l.first, l.last);
        rows.blank("ISO");
    }
    // Rests on LI alone, even if the walk ended early, so in a cut frame the offset can lie beyond
    // the last byte.
    return 19 + static_cast<std::size_t>(li);
}

} // namespace qevano
