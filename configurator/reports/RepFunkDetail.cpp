/*
 * Prints a heading with the name of each LAN and, when LanTyp is 2, a block with its bus
 * parameters. Most values are fields of the LAN's row; the last six are looked up in the
 * bus-parameter table by baud rate. The constructor only sets up callbacks, which read the row
 * when the report runs.
 */
#include "configurator/reports/RepFunkDetail.h"

#include "common/MMessage.h"
#include "configurator/profibus/ProfiBusPara.h"

namespace {
// The names are those of the heading and of block entries below; entries not listed, such as HSA,
// have only the caption given there.
const ReportCaption Captions_[] = {
    {1006, "Titel"},    {1666, "Busbezeichnung"},    {1667, "Baudrate"},
    {1668, "Repeater"}, {1669, "AnsprechueberwTtr"}, {1670, "Ansprech"},
};
} // namespace

std::span<const ReportCaption> TReportFunkDetail::Captions() const {
    return Captions_;
}

TReportFunkDetail::TReportFunkDetail()
    : TReportForm("ReportFunkDetail", "Lan-Report", rep::Orientation::Portrait) {
    AddTitle();
    auto& lan = Report.addBand(rep::BandKind::Detail, "QRBand3", 12);
    lan.forceNewPage = true;
    lan.text("Titel", 0, 2, "LAN ", HeadPt, true);
    lan.field("VLanName", 40, 2, 0, HeadPt);
    lan.beforePrint = [this](rep::Band& b) {
        b.setText("VLanName", S("LanName"));
        return true;
    };
    // The defaults of the LAN's baud rate (rows of the bus-parameter table).
    auto byRate = [this](int row) {
        // Captures the row number by value, as the callback runs long after the constructor. The
        // baud rate is read at that time, so each LAN gets the defaults of its own rate.
        return [this, row] {
            // A rate without a column gives a negative index, and the value is left empty.
            const int column = TBUSPARA::ColumnOf(S("Baudrate"));
            return column < 0 ? std::string() : std::to_string(TBUSPARA::Default(row, column));
        };
    };
    // The byRate numbers are rows of the bus-parameter table and do not follow the printing order:
    // Tqui takes row 6, Tslot row 2. They must change with that table.
    AddFieldBlock("DetailBandBuspara",
                  {{"Busbezeichnung", "Busbezeichnung", F("Busbezeichnung")},
                   {"Baudrate", "Baudrate (kBit/s)", F("Baudrate")},
                   {"Repeater", "Repeater", [this] { return YesNo("Repeater"); }},
                   {"HSA", "HSA", F("HSA")},
                   {"GapFaktor", "Gap-Faktor", F("GapFaktor")},
                   {"PollTimeout", "Poll-Timeout", F("PollTimeout")},
                   {"AnsprechueberwTtr", "Ansprechüberwachung / TTR", F("AnsprechueberwTtr")},
                   {"DeltaTdr", "Delta Tdr", F("DeltaTdr")},
                   {"Ttr", "Ttr", F("Ttr")},
                   {"T_rdy", "T_rdy", F("T_rdy")},
                   {"WDF1", "WDF1", F("WDF1")},
                   {"T_id2", "T_id2", F("T_id2")},
                   {"WDF2", "WDF2", F("WDF2")},
                   {"T_id1", "T_id1", F("T_id1")},
                   {"Ansprech", "Ansprechüberwachung", F("Ansprech")},
                   {"DCT", "DCT", F("DCT")},
                   {"Tqui", "Tqui", byRate(6)},
                   {"TsdrMin", "min. Tsdr", byRate(3)},
                   {"Tset", "Tset", byRate(5)},
                   {"TsdrMax", "max. Tsdr", byRate(4)},
                   {"Tslot", "Tslot", byRate(2)},
                   {"RetryLimit", "Retry-Limit", byRate(9)}},
                  2, [this] { return I("LanTyp") == 2; });
    AddFooter();
}
