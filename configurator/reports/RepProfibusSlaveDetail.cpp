/*
 * Prints a block for each slave with its address, family, station type and monitoring settings,
 * then its parameters. Plain fields are read directly, while the monitoring flag and the error
 * mode are turned into text when the block is filled.
 */
#include "configurator/reports/RepProfibusSlaveDetail.h"

// Declared here and not through a header, so the signature must be kept equal to the definition by
// hand.
std::string ErrorModeText(TReportForm& r, bool noneAsText);

namespace {
const ReportCaption Captions_[] = {
    {2002, "ProfibusAdresse"}, {2003, "Fehlermeldemodus"}, {2012, "Ansprechueberwachung"},
    {2010, "Familie"},         {2011, "Stationstyp"},      {2021, "Slaveparameter"},
    {2032, "Parametertext"},   {2033, "Parameterwert"},
};
} // namespace

std::span<const ReportCaption> TReportProfibusSlaveDetail::Captions() const {
    return Captions_;
}

TReportProfibusSlaveDetail::TReportProfibusSlaveDetail()
    : TReportForm("ReportProfibusSlaveDetail", "Profibus-Report", rep::Orientation::Portrait) {
    AddTitle();
    // Slaveparameter has no value function: it stands as a caption for the parameters that follow.
    AddFieldBlock(
        "DetailBand",
        {{"SlaveName", "Slave", F("SlaveName")},
         {"ProfibusAdresse", "Profibus-Adresse", F("BusAdresse")},
         {"Familie", "Familie", F("SlaveFamily")},
         {"Stationstyp", "Stationstyp", F("StationTyp")},
         {"Ansprechueberwachung", "Ansprechüberwachung", [this] { return YesNo("Ansprechueberw"); }},
         {"Fehlermeldemodus", "Fehlermeldemodus", [this] { return ErrorModeText(*this, false); }},
         {"Slaveparameter", "Slaveparameter", {}}},
        2, {}, 3)
        .line(0, 1, 185, 0);
    AddParameterBand("DetailBand", 8);
    AddFooter();
}
