/*
 * Prints a landscape list with up to four lines for each connection row, one for each of the job
 * numbers 0 to 3. The constructor builds a header band and four detail bands from one column
 * table, so captions and values line up. Nothing is read from the table while it does so: the
 * callbacks it leaves on the bands decide for the current row whether a line appears and fill in
 * its texts.
 */
#include "configurator/reports/RepEthVerbListe.h"

#include "common/MMessage.h"
#include "configurator/reports/RepEthVerbDetail.h"

#include <memory>

namespace {

// The names match elements of the header band. A column without an entry here, such as SSNR, has
// only the caption given in Columns.
const ReportCaption Captions_[] = {
    {1059, "Verbindungsliste"}, {1060, "Verbindungsname"}, {1061, "Auftragsart"}, {1062, "Auftragstyp"},
    {1063, "FremdeAdresse"},    {1064, "LokalerPort"},     {1065, "FremderPort"},
};

// The columns of the list (mm from the left margin).
struct Column {
    // Names the caption element; with a "V" in front it names the value field in the detail bands.
    const char* name;
    const char* caption;
    double left;
};
const Column Columns[] = {
    {"Verbindungsname", "Verbindungsname ", 0},
    {"SSNR", "SSNR", 52},
    {"ANR", "ANR", 64},
    {"Prio", "Prio", 76},
    {"Auftragsart", "Auftragsart", 88},
    {"Auftragstyp", "Auftragstyp", 118},
    {"LTsap", "L.Tsap-Asc", 145},
    {"FTsap", "F.Tsap-Asc", 168},
    {"FremdeAdresse", "Fremde Adresse", 192},
    {"LokalerPort", "L. Port", 230},
    {"FremderPort", "F. Port", 250},
};

} // namespace

std::span<const ReportCaption> TReportEthVerbListe::Captions() const {
    return Captions_;
}

TReportEthVerbListe::TReportEthVerbListe()
    : TReportForm("ReportEthVerbListe", "Ethernet-Report", rep::Orientation::Landscape) {
    AddTitle();
    auto& header = Report.addBand(rep::BandKind::ColumnHeader, "ColumnHeader", 14);
    header.text("Verbindungsliste", 0, 0, "H1/TCPIP Verbindungsliste", HeadPt, true);
    for (auto& c : Columns)
        header.text(c.name, c.left, 7, c.caption, CaptionPt, true);

    // A job exists when its number field, such as Auftragsnummer2 for job 2, is neither null nor
    // 0.
    auto jobSet = [this](int job) {
        const std::string f = "Auftragsnummer" + std::to_string(job);
        return !Null(f.c_str()) && I(f.c_str()) != 0;
    };
    // One band per job; each keeps its own alternation of white and yellow.
    const char* bandNames[] = {"DetailBandTrans", "DetailBandData", "DetailBandTcp", "DetailBandUdp"};
    std::vector<std::shared_ptr<bool>> shades;
    for (int job = 0; job < 4; ++job) {
        auto& b = Report.addBand(rep::BandKind::Detail, bandNames[job], 5);
        for (auto& c : Columns)
            b.field(std::string("V") + c.name, c.left, 0.5, 0, ValuePt);
        // Shared by the band's two callbacks and the reset at the start of a run, all of which
        // outlive this constructor; a plain bool copied into each would not carry the change over.
        auto yellow = std::make_shared<bool>(false);
        shades.push_back(yellow);
        b.beforePrint = [this, job, jobSet, yellow](rep::Band& band) {
            // Returning false leaves the line out for a job that is not set.
            if (!jobSet(job)) return false;
            const std::string n = std::to_string(job);
            band.shade = *yellow ? rep::Yellow : rep::White;
            // Emptied first because the branches below set only some of the cells, and the band is
            // used again for the next row.
            for (auto& c : Columns)
                band.setText(std::string("V") + c.name, "");
            if (job == 0) band.setText("VVerbindungsname", S("Verbindungsname"));
            band.setText("VSSNR", S(("Kacheloffset" + n).c_str()));
            band.setText("VANR", S(("Auftragsnummer" + n).c_str()));
            band.setText("VPrio", S(("Prioritaet" + n).c_str()));
            const std::string kind = "Auftragsart" + n;
            band.setText("VAuftragsart", Null(kind.c_str()) ? "" : JobKindText(I(kind.c_str()), job == 0));
            // Jobs 1 to 3 show only their numbers, priority and kind; name, type and addresses
            // appear on the line of job 0.
            if (job != 0) return true;
            const long type = I("Auftragstyp");
            auto ip = [this] {
                return S("FremdeIPAdresse0") + "." + S("FremdeIPAdresse1") + "." + S("FremdeIPAdresse2") +
                       "." + S("FremdeIPAdresse3");
            };
            switch (I("Verbindung")) {
            case 1:
                // Types 0 to 2 take the texts 1066 to 1068, so type 2 loads 1068; null or any
                // other type leaves the cell empty.
                if (!Null("Auftragstyp") && type >= 0 && type <= 2)
                    band.setText("VAuftragstyp", LoadMessage(TextNo(1066 + type)));
                [[fallthrough]];
            case 0:
                band.setText("VLTsap", S("LokalerTsapAsc"));
                band.setText("VFTsap", S("FremderTsapAsc"));
                band.setText("VFremdeAdresse", S("AdresseFremd"));
                break;
            // Differs from 2 only in the type text; both show the dotted address and the ports.
            case 3:
                if (!Null("Auftragstyp"))
                    band.setText("VAuftragstyp", type == 0 ? "Multicast" : type == 1 ? "Broadcast" : "");
                [[fallthrough]];
            case 2:
                band.setText("VFremdeAdresse", ip());
                band.setText("VLokalerPort", S("LokalerPort"));
                band.setText("VFremderPort", S("FremderPort"));
                break;
            default:
                break;
            }
            return true;
        };
        b.afterPrint = [yellow](rep::Band&) { *yellow = !*yellow; };
    }
    // A new run starts white.
    Report.beforePrint = [shades](rep::Report&) {
        for (auto& s : shades)
            *s = false;
    };
    AddFooter();
}
