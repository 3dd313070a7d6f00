/*
 * Builds a landscape table of slaves in the constructor: title, column headings over one detail
 * band, footer. The cell functions passed to AddList run later, as each row's detail band prints.
 * The caption table replaces the heading texts written here once SetCaptions runs.
 */
#include "configurator/reports/RepProfibusSlaveListe.h"

// Defined in RepProfibusStationDetail.cpp and declared by hand here, so a signature change has to
// be made in both places.
std::string ErrorModeText(TReportForm& r, bool noneAsText);

namespace {
const ReportCaption Captions_[] = {
    {2034, "Titel"},
    {2035, "Slavename"},
    {2002, "ProfibusAdresse"},
    {2003, "Fehlermeldemodus"},
    {2012, "Ansprechueberwachung"},
    {2010, "Familie"},
    {2011, "Stationstyp"},
};
} // namespace

std::span<const ReportCaption> TReportProfibusSlaveListe::Captions() const {
    return Captions_;
}

TReportProfibusSlaveListe::TReportProfibusSlaveListe()
    : TReportForm("ReportProfibusSlaveListe", "Profibus Report", rep::Orientation::Landscape) {
    AddTitle();
    AddList("Titel", "Profibus Slaveliste",
            {{"Slavename", "Slavename", 0, F("SlaveName")},
             {"ProfibusAdresse", "Adresse", 55, F("BusAdresse")},
             {"Familie", "Familie", 92, F("SlaveFamily")},
             {"Stationstyp", "Stationstyp", 140, F("StationTyp")},
             {"Ansprechueberwachung", "Ansprechüberwachung", 192, [this] { return YesNo("Ansprechueberw"); }},
             {"Fehlermeldemodus", "Fehlermeldemodus", 236, [this] { return ErrorModeText(*this, true); }}},
            "QRBand3");
    AddFooter();
}
