/*
 * Lists the stations one line each and shades the lines in turn. AddList builds the band; the
 * constructor then wraps its beforePrint handler and adds an afterPrint handler, and both share
 * one flag with the report's own beforePrint. Three stations print white, yellow, white.
 */
#include "configurator/reports/RepEthStationListe.h"

#include <memory>

namespace {
const ReportCaption Captions_[] = {{1030, "Stationsliste"}, {1031, "Coloum"}};
} // namespace

std::span<const ReportCaption> TReportEthStationListe::Captions() const {
    return Captions_;
}

TReportEthStationListe::TReportEthStationListe()
    : TReportForm("ReportEthStationListe", "Ethernet-Report", rep::Orientation::Portrait) {
    AddTitle();
    auto& band = AddList("Stationsliste", "H1/TCPIP Stationsliste",
                         {{"Coloum", "Stationsname", 0, F("Stationsname")},
                          {"KachelBasisadresse", "Kachelbasis", 50, F("KachelBasisadresse")},
                          {"Kachelanzahl", "Kacheln", 80, F("Kachelanzahl")},
                          {"Stationsadresse", "Stationsadresse", 100, F("Stationsadresse")},
                          {"IPAdresse", "IP-Adresse", 140, [this] {
                               return S("IPAdresse0") + "." + S("IPAdresse1") + "." + S("IPAdresse2") + "." +
                                      S("IPAdresse3");
                           }}});
    // White and yellow alternate, changing after every band printed.
    auto yellow = std::make_shared<bool>(false);
    // The list's own handler is kept, since the replacement sets just the shade and leaves the
    // values and the result to it.
    auto fill = band.beforePrint;
    band.beforePrint = [fill, yellow](rep::Band& b) {
        b.shade = *yellow ? rep::Yellow : rep::White;
        return fill(b);
    };
    band.afterPrint = [yellow](rep::Band&) { *yellow = !*yellow; };
    // Without this reset a second run after an odd number of stations would begin in yellow.
    Report.beforePrint = [yellow](rep::Report&) { *yellow = false; };
    AddFooter();
}
