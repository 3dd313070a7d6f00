/*
 * Lays out one master as a two-column field block with the reserved address ranges beneath it. The
 * constructor builds the band, and its callbacks read the current row at print time. ErrorModeText
 * is also used by the slave list.
 */
#include "configurator/reports/RepProfibusStationDetail.h"

#include "common/MMessage.h"

namespace {
// Texts 2007 and 2008 appear twice because elements are found by name, and the input and output
// sides name theirs differently.
const ReportCaption Captions_[] = {
    {2002, "ProfibusAdresse"},      {2003, "Fehlermeldemodus"}, {2006, "Hoststationstyp"},
    {2012, "Ansprechueberwachung"}, {2030, "Symboldatei"},      {2039, "EingaengeLabel"},
    {2040, "AusgaengeLabel"},       {2007, "EStartadresse"},    {2008, "EEndadresse"},
    {2007, "AStartadresse"},        {2008, "AEndadresse"},
};
} // namespace

std::string ErrorModeText(TReportForm& r, bool noneAsText) {
    // Tested first because I() returns 0 for a null field, which would print as mode 0.
    if (r.Null("Fehlermeldemodus")) return {};
    switch (r.I("Fehlermeldemodus")) {
    case 0:
        return noneAsText ? LoadMessage(TextNo(2004)) : "keiner";
    case 1:
        return "QVZ";
    case 2:
        return "PEU";
    default:
        return {};
    }
}

std::span<const ReportCaption> TReportProfibusStationDetail::Captions() const {
    return Captions_;
}

TReportProfibusStationDetail::TReportProfibusStationDetail()
    : TReportForm("ReportProfibusStationDetail", "Profibus-Report", rep::Orientation::Portrait) {
    AddTitle();
    std::vector<Item> items = {
        {"StationName", "Station", F("StationName")},
        {"ProfibusAdresse", "Profibus-Adresse", F("BusAdresse")},
        {"Hoststationstyp", "Stationstyp", F("HostStationstyp")},
        {"Fehlermeldemodus", "Fehlermeldemodus", [this] { return ErrorModeText(*this, false); }},
        {"Ansprechueberwachung", "Ansprechüberwachung", [this] { return YesNo("Ansprechueberw"); }},
        {"Symboldatei", "Symboldatei", F("Symboldateiname")},
        {"Anlaufzeit", "Anlaufzeit", F("ResInteger1")},
    };
    // The field block, then the reserved ranges as a table of start and end addresses.
    auto& band = AddFieldBlock("DetailBand", std::move(items), 2, {}, 3);
    band.line(0, 1, 185, 0);
    // The height is passed by value before the table enlarges it: seven items make four rows, 3 +
    // 4 * 5 + 3 = 26, so the table starts at 26.
    AddReservedRanges(band, band.height);
    AddFooter();
}
