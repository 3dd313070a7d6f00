/*
 * Lists the LANs in two layouts, chosen by LanTyp: 2 gives baud rate and bus parameters, anything
 * else only the name. Each layout has a header band and a detail band, and their conditions
 * exclude each other, so a LAN gets one line.
 */
#include "configurator/reports/RepFunkListe.h"

#include "common/MMessage.h"

namespace {
// The numbers 1006 and 1008 occur twice because each of the two headers has its own title and name
// element.
const ReportCaption Captions_[] = {
    {1006, "Lanname"},   {1006, "LannameTitel"},  {1008, "Lanliste"},
    {1008, "Lanliste2"}, {1667, "BaudrateTitel"}, {1670, "AnsprechTitel"},
};
// The left edge of bus-parameter column i (Ttr .. DCT): the response-monitoring column is wider, its
// caption being the longest.
double ParaColumn(int i) {
    // Column 3 starts at 151 and column 4 at 85 + 88 + 16 = 189, which leaves column 3 a width of
    // 38 instead of 22.
    return 85 + i * 22 + (i > 3 ? 16 : 0);
}
// Both field names and print order: after Baudrate the order must equal that of the titles below,
// or values land under the wrong caption.
const char* const ParaFields[] = {"Baudrate", "Ttr",   "WDF1",  "WDF2", "Ansprech",
                                  "T_rdy",    "T_id2", "T_id1", "DCT"};
} // namespace

std::span<const ReportCaption> TReportFunkListe::Captions() const {
    return Captions_;
}

TReportFunkListe::TReportFunkListe()
    : TReportForm("ReportFunkListe", "Lan-Report", rep::Orientation::Landscape) {
    AddTitle();
    // The header of a page follows the LAN that comes next: the bus-parameter columns for a Profibus LAN.
    auto& t1 = Report.addBand(rep::BandKind::ColumnHeader, "Titel1Band", 14);
    t1.text("Lanliste", 0, 0, "LAN List", HeadPt, true);
    t1.text("LannameTitel", 0, 7, "Lanname", CaptionPt, true);
    t1.text("BaudrateTitel", 45, 7, "Baudrate", CaptionPt, true);
    const char* titles[] = {"Ttr", "WDF1", "WDF2", "Ansprech", "T_rdy", "T_id2", "T_id1", "DCT"};
    for (int i = 0; i < 8; ++i)
        t1.text(i == 3 ? "AnsprechTitel" : titles[i], ParaColumn(i), 7, titles[i], CaptionPt, true);
    // The table is checked before LanTyp is read, as there may be no next row.
    t1.beforePrint = [this](rep::Band&) { return Table.active() && !Table.eof() && I("LanTyp") == 2; };
    auto& t2 = Report.addBand(rep::BandKind::ColumnHeader, "Titel2Band", 14);
    t2.text("Lanliste2", 0, 0, "LAN List", HeadPt, true);
    t2.text("Lanname", 0, 7, "Lanname", CaptionPt, true);
    // The exact opposite of the test above; a closed or finished table therefore gets this short
    // header.
    t2.beforePrint = [this](rep::Band&) { return !(Table.active() && !Table.eof() && I("LanTyp") == 2); };

    auto& p1 = Report.addBand(rep::BandKind::Detail, "ParaBand1", 5);
    p1.field("VLanName", 0, 0.5, 0, ValuePt);
    for (int i = 0; i < 9; ++i)
        p1.field(std::string("V") + ParaFields[i], i == 0 ? 45 : ParaColumn(i - 1), 0.5, 0, ValuePt);
    p1.beforePrint = [this](rep::Band& b) {
        // Must stay the opposite of the test in ParaBand2, or a LAN is printed twice or not at
        // all.
        if (I("LanTyp") != 2) return false;
        b.setText("VLanName", S("LanName"));
        for (const char* f : ParaFields)
            b.setText(std::string("V") + f, S(f));
        return true;
    };
    auto& p2 = Report.addBand(rep::BandKind::Detail, "ParaBand2", 5);
    p2.field("VLanName", 0, 0.5, 0, ValuePt);
    p2.beforePrint = [this](rep::Band& b) {
        if (I("LanTyp") == 2) return false;
        b.setText("VLanName", S("LanName"));
        return true;
    };
    AddFooter();
}
