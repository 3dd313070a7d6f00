/*
 * Builds the portrait list of masters in the constructor; its F() cells read the current row as
 * each detail band prints.
 */
#include "configurator/reports/RepProfibusStationListe.h"

namespace {
// Elements are matched by exact name, so "Coloum" must stay spelled as in AddList. The other
// headings keep their texts from there.
const ReportCaption Captions_[] = {{2043, "Titel"}, {2031, "Coloum"}};
} // namespace

std::span<const ReportCaption> TReportProfibusStationListe::Captions() const {
    return Captions_;
}

TReportProfibusStationListe::TReportProfibusStationListe()
    : TReportForm("ReportProfibusStationListe", "Profibus-Report", rep::Orientation::Portrait) {
    AddTitle();
    AddList("Titel", "Profibus Host/Master Liste",
            {{"Coloum", "Stationsname", 0, F("StationName")},
             {"BusAdresse", "Adresse", 60, F("BusAdresse")},
             {"Fehlermeldemodus", "Fehlermeldemodus", 85, F("Fehlermeldemodus")},
             {"HostStationstyp", "Stationstyp", 125, F("HostStationstyp")}});
    AddFooter();
}
