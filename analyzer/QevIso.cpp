#include "analyzer/QevIso.h"

#include "analyzer/QevS5.h"
#include "analyzer/QevText.h"
#include "analyzer/QevTpdu.h"

#include <algorithm>

namespace qevano {

namespace {
std::uint32_t u(std::size_t v) {
    return static_cast<std::uint32_t>(v);
}

// Where the TPDU ends: at the end of the LLC data whose length the 802.3 length field gives, or at the
// frame's end when that is no length (shorter than the LLC header). The bytes behind it are the Ethernet
// padding of a short frame; a frame cut short ends before its TPDU does.
std::size_t tpduEnd(const Frame& f) {
    const std::size_t length = f.has(12, 2) ? f.be16(12) : 0;
    return length < 3 ? f.size() : 14 + length;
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

    rows.heading("DLC", "*** Datalink Control Header ***", LayerDlc, 12, 13);
    rows.blank("DLC", LayerDlc);
    rows.add("DLC", Fmt("802.3 Length: %u", unsigned(f.be16(12))), LayerDlc, 12, 13);
    rows.blank("DLC", LayerDlc);

    rows.heading("LLC", "*** Logical Link Control Header ***", LayerLlc, 14, 16);
    rows.blank("LLC", LayerLlc);
    rows.add("LLC", Fmt("DSAP: %2x", unsigned(f.u8(14))), LayerLlc, 14, 14);
    rows.add("LLC", Fmt("SSAP: %2x", unsigned(f.u8(15))), LayerLlc, 15, 15);
    rows.add("LLC", Fmt("Cntl: %2x", unsigned(f.u8(16))), LayerLlc, 16, 16);
    rows.blank("LLC", LayerLlc);

    rows.heading("ISO", "*** ISO CLNP (Connectionless Network Layer Protocoll) Header ***", LayerIsoNetwork,
                 17, 17);
    rows.blank("ISO", LayerIsoNetwork);
    if (f.is(17, 0)) {
        rows.add("ISO", Fmt("Network Layer Protocoll ID: %x", unsigned(f.u8(17))), LayerIsoNetwork, 17, 17);
        rows.blank("ISO", LayerIsoNetwork);
    }

    using namespace tpdu;
    const int transportRow = rows.next();
    rows.heading("ISO", "*** ISO Transport Layer Protocol ***", LayerIsoTransport, u(TpduOffset),
                 u(length - 1));
    sep();
    iso(Fmt("Header Length: %2u", Li.read(f)), Li.first(), Li.last());
    // A row of one field: its value in the format, its bytes as the range.
    const auto field = [&](const char* format, const Field& fld) {
        iso(Fmt(format, fld.read(f)), fld.first(), fld.last());
    };
    const auto eotRow = [&](const Field& flag) {
        iso(flag.read(f) ? "EOT: End of TSDU" : "EOT: No end of TSDU", flag.first(), flag.last());
    };
    const TpduType* type = FindTpduType(f.u8(19));
    const std::size_t headerEnd = 19 + Li.read(f); // where the user data begin
    const bool normal = fmt == TpduFormatNormal;
    const int fixedPart = type ? (normal ? type->fixedNormal : type->fixedExtended) : -1;
    iso(type ? type->detail : "", Code.first(), Code.last());
    std::size_t dataStart = headerEnd; // the end of the last decoded header
    bool session = false;
    switch (type ? type->code : 0) {
    case 0x80:
        sep();
        field("Destination Ref: %u", DstRef);
        field("Source Ref: %u", SrcRef);
        sep();
        iso("Reason: " + DisconnectReasonText(static_cast<std::uint8_t>(Reason.read(f))), Reason.first(),
            Reason.last());
        break;
    case 0xC0:
        sep();
        field("Destination Ref: %u", DstRef);
        field("Source Ref: %u", SrcRef);
        sep();
        break;
    case 0xE0:
    case 0xD0:
        sep();
        field("Credit: %u", Credit);
        sep();
        field("Destination Ref: %u", DstRef);
        field("Source Ref: %u", SrcRef);
        sep();
        field("Class: %u", Class);
        field("Option: %u", Options);
        sep();
        break;
    case 0xF0:
    case 0x10:
        sep();
        session = true;
        if (fmt == TpduFormatClass01) {
            eotRow(EotClass01);
            sep();
            field("Tpdu-Nr: %u", NrClass01);
            sep();
            break;
        }
        field("Destination Ref: %u", DstRef);
        sep();
        eotRow(Eot);
        sep();
        field("Tpdu-Nr: %u", normal ? NrNormal : NrExtended);
        sep();
        break;
    case 0x60:
    case 0x50:
        // AK and RJ share their layout; the extended credit line and the variable part tell them apart.
        sep();
        if (normal) {
            field("Credit: %u", Credit);
            sep();
        }
        field("Destination Ref: %u", DstRef);
        sep();
        field("YR-TU-Nr.: %u", normal ? YrTuNrNormal : YrTuNrExtended);
        sep();
        if (!normal) {
            field(type->code == 0x60 ? "Credit: %u" : "Credit= %u", CreditExtended);
            sep();
        }
        break;
    case 0x20:
        sep();
        field("Destination Ref: %u", DstRef);
        sep();
        field("YR-TU-Nr.: %u", normal ? YrTuNrNormal : YrTuNrExtended);
        sep();
        break;
    case 0x70:
        sep();
        field("Destination Ref: %u", DstRef);
        sep();
        iso("Reject Cause: " + RejectCauseText(static_cast<std::uint8_t>(RejectCause.read(f))),
            RejectCause.first(), RejectCause.last());
        sep();
        break;
    default: // DG, and a code of no known type
        break;
    }
    // The variable part, by the fixed part of the type in this format (DT of classes 0 and 1 has none).
    const bool dtClass01 = session && fmt == TpduFormatClass01;
    if (fixedPart >= 0 && !dtClass01) DecodeTpduParameters(f, fixedPart, rows);
    // An S5 header lies whole inside the TPDU's user data; data that only begin with "S5" are data.
    if (session && !dtClass01 && !normal && IsS5Header(f, headerEnd, tpduEnd(f))) {
        dataStart = headerEnd + DecodeS5Header(f, headerEnd, rows);
        session = false;
    }
    if (session) {
        rows.heading("ISO", "*** ISO Session Layer Protocol ***", LayerIsoSession, u(headerEnd),
                     u(length - 1));
        rows.blank("ISO", LayerIsoSession);
    }
    const std::uint8_t padLayer =
        rows.size() >= 2 ? rows.rows()[rows.size() - 2].layer : std::uint8_t(LayerIsoTransport);
    const std::string padLabel = rows.size() >= 1 ? rows.rows().back().label : "ISO";
    const long held = std::max(0L, static_cast<long>(length) - static_cast<long>(dataStart));
    // The bytes behind the last header are the data and the padding of a short frame, unless the frame
    // ends before its TPDU does (a slot smaller than the frame): then they are data, cut short.
    const std::size_t end = tpduEnd(f);
    if (end > length) {
        rows.markCutShort();
        const long had = static_cast<long>(end) - static_cast<long>(std::min(dataStart, end));
        rows.add(padLabel, Fmt("Cut short after %ld of %ld Bytes", held, had), padLayer, u(dataStart),
                 u(length - 1));
    } else {
        rows.add(padLabel, Fmt("Padded with %ld Bytes", held), padLayer, u(dataStart), u(length - 1));
    }
    rows.blank(padLabel, padLayer);
    rows.selected = transportRow;
}

} // namespace qevano
