#include "analyzer/QevIso.h"

#include "analyzer/QevS5.h"
#include "analyzer/QevText.h"
#include "analyzer/QevTpdu.h"

namespace qevano {

namespace {
std::uint32_t u(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

const char* eotLine(std::uint8_t b) {
    return (b & 0x80) ? "EOT: End of TSDU" : "EOT: No end of TSDU";
}
} // namespace

void ShowIsoFrame(const SlotView& slot, int fmt, DetailRows& rows, int utcOffsetMinutes) {
    ShowMacHeader(slot, rows, utcOffsetMinutes);
    const Frame f = slot.frame();
    const std::size_t length = f.size();
    const auto iso = [&](const std::string& text, std::size_t first, std::size_t last) {
        rows.add("ISO", text, LayerIsoTransport, u(first), u(last));
    };
    const auto sep = [&] { rows.blank("ISO", LayerIsoTransport); };

    rows.add("DLC", "*** Datalink Control Header ***", LayerDlc, 12, 13);
    rows.blank("DLC", LayerDlc);
    rows.add("DLC", Fmt("802.3 Length: %u", unsigned(f.be16(12))), LayerDlc, 12, 13);
    rows.blank("DLC", LayerDlc);

    rows.add("LLC", "*** Logical Link Control Header ***", LayerLlc, 14, 16);
    rows.blank("LLC", LayerLlc);
    rows.add("LLC", Fmt("DSAP: %2x", unsigned(f.u8(14))), LayerLlc, 14, 14);
    rows.add("LLC", Fmt("SSAP: %2x", unsigned(f.u8(15))), LayerLlc, 15, 15);
    rows.add("LLC", Fmt("Cntl: %2x", unsigned(f.u8(16))), LayerLlc, 16, 16);
    rows.blank("LLC", LayerLlc);

    rows.add("ISO", "*** ISO CLNP (Connectionless Network Layer Protocoll) Header ***", LayerIsoNetwork, 17,
             17);
    rows.blank("ISO", LayerIsoNetwork);
    if (f.is(17, 0)) {
        rows.add("ISO", Fmt("Network Layer Protocoll ID: %x", unsigned(f.u8(17))), LayerIsoNetwork, 17, 17);
        rows.blank("ISO", LayerIsoNetwork);
    }

    const int transportRow = rows.next();
    iso("*** ISO Transport Layer Protocol ***", TpduOffset, length - 1);
    sep();
    iso(Fmt("Header Length: %2u", unsigned(f.u8(18))), 18, 18);
    const std::uint8_t code = f.u8(19);
    const std::size_t headerEnd = 19 + f.u8(18); // where the user data begin
    const bool normal = fmt == TpduFormatNormal;
    const auto dest = [&] { iso(Fmt("Destination Ref: %u", unsigned(f.be16(20))), 20, 21); };
    const auto credit = [&] { iso(Fmt("Credit: %u", unsigned(code & 0x0F)), 19, 19); };
    const auto yrTuNr = [&](bool shortForm) {
        if (shortForm)
            iso(Fmt("YR-TU-Nr.: %u", unsigned(f.u8(22))), 22, 22);
        else
            iso(Fmt("YR-TU-Nr.: %u", f.be32(22)), 22, 25);
    };
    std::size_t dataStart = headerEnd; // the end of the last decoded header
    bool session = false;
    switch (code & 0xF0) {
    case 0x80:
        iso("Type: DR (Disconnect Request)", 19, 19);
        sep();
        dest();
        iso(Fmt("Source Ref: %u", unsigned(f.be16(22))), 22, 23);
        sep();
        iso("Reason: " + DisconnectReasonText(f.u8(24)), 24, 24);
        DecodeTpduParameters(f, 6, rows);
        break;
    case 0xC0:
        iso("Type: DC (Disconnect Confirm)", 19, 19);
        sep();
        dest();
        iso(Fmt("Source Ref: %u", unsigned(f.be16(22))), 22, 23);
        sep();
        DecodeTpduParameters(f, 5, rows);
        break;
    case 0xE0:
    case 0xD0:
        iso((code & 0xF0) == 0xE0 ? "Type: CR (Connect Request)" : "Type: CC (Connect Confirm)", 19, 19);
        sep();
        credit();
        sep();
        dest();
        iso(Fmt("Source Ref: %u", unsigned(f.be16(22))), 22, 23);
        sep();
        iso(Fmt("Class: %u", unsigned(f.u8(24) >> 4)), 24, 24);
        iso(Fmt("Option: %u", unsigned(f.u8(24) & 0x03)), 24, 24);
        sep();
        DecodeTpduParameters(f, 6, rows);
        break;
    case 0xF0:
    case 0x10:
        iso((code & 0xF0) == 0xF0 ? "Type: DT (Data)" : "Type: ED (Expedited Data)", 19, 19);
        sep();
        session = true;
        if (fmt == TpduFormatClass01) {
            iso(eotLine(f.u8(20)), 20, 20);
            sep();
            iso(Fmt("Tpdu-Nr: %u", unsigned(f.u8(20) & 0x7F)), 20, 20);
            sep();
            break;
        }
        dest();
        sep();
        iso(eotLine(f.u8(22)), 22, 22);
        sep();
        if (normal) {
            iso(Fmt("Tpdu-Nr: %u", unsigned(f.u8(22) & 0x7F)), 22, 22);
            sep();
            DecodeTpduParameters(f, 4, rows);
        } else {
            iso(Fmt("Tpdu-Nr: %u", f.be32(22) & 0x7FFFFFFFu), 22, 25);
            sep();
            DecodeTpduParameters(f, 7, rows);
            if (IsS5Header(f, headerEnd)) {
                dataStart = headerEnd + DecodeS5Header(f, headerEnd, rows);
                session = false;
            }
        }
        break;
    case 0x60:
    case 0x50: {
        // AK and RJ share their layout; the extended credit line and the variable part tell them apart.
        const bool ak = (code & 0xF0) == 0x60;
        iso(ak ? "Type: AK (Data Acknowlege)" : "Type: RJ (Reject)", 19, 19);
        sep();
        if (normal) {
            credit();
            sep();
        }
        dest();
        sep();
        yrTuNr(normal);
        sep();
        if (!normal) {
            iso(Fmt(ak ? "Credit: %u" : "Credit= %u", unsigned(f.be16(26))), 26, 27);
            sep();
        }
        if (ak) DecodeTpduParameters(f, normal ? 4 : 9, rows);
        break;
    }
    case 0x20:
        iso("Type: EA (Expedited Data Acknowledge)", 19, 19);
        sep();
        dest();
        sep();
        yrTuNr(normal);
        sep();
        DecodeTpduParameters(f, normal ? 4 : 7, rows);
        break;
    case 0x70:
        iso("Type: ER (Error)", 19, 19);
        sep();
        dest();
        sep();
        iso("Reject Cause: " + RejectCauseText(f.u8(22)), 22, 22);
        sep();
        DecodeTpduParameters(f, 4, rows);
        break;
    case 0x40:
        iso("Type: DG (Datagramm)", 19, 19);
        DecodeTpduParameters(f, 1, rows);
        break;
    default:
        iso("", 19, 19);
        break;
    }
    if (session) {
        rows.add("ISO", "*** ISO Session Layer Protocol ***", LayerIsoSession, u(headerEnd), u(length - 1));
        rows.blank("ISO", LayerIsoSession);
    }
    const std::uint8_t padLayer =
        rows.size() >= 2 ? rows.rows()[rows.size() - 2].layer : std::uint8_t(LayerIsoTransport);
    const std::string padLabel = rows.size() >= 1 ? rows.rows().back().label : "ISO";
    const long padded = static_cast<long>(length) - static_cast<long>(dataStart);
    rows.add(padLabel, Fmt("Padded with %ld Bytes", padded > 0 ? padded : 0), padLayer, u(dataStart),
             u(length - 1));
    rows.blank(padLabel, padLayer);
    rows.selected = transportRow;
}

} // namespace qevano
