/*
 * Prints a block with type, identifier and addresses for each module, followed by its parameters.
 * The base form's helpers build the bands; this class supplies the layout and the caption numbers.
 */
#include "configurator/reports/RepProfibusModulDetail.h"

namespace {
const ReportCaption Captions_[] = {
    {2015, "ModulTyp"},  {2016, "Kennung"},       {2036, "EAdr"},          {2037, "AAdr"},
    {2018, "Parameter"}, {2032, "Parametertext"}, {2033, "Parameterwert"},
};
} // namespace

std::span<const ReportCaption> TReportProfibusModulDetail::Captions() const {
    return Captions_;
}

TReportProfibusModulDetail::TReportProfibusModulDetail()
    : TReportForm("ReportProfibusModulDetail", "Profibus-Report", rep::Orientation::Portrait) {
    AddTitle();
    // The element names EAdr and AAdr differ from the fields they show, I_Adress and O_Adress.
    AddFieldBlock("DetailBand",
                  {{"ModulTyp", "Modultyp", F("ModulTyp")},
                   {"Kennung", "Kennung", F("Kennung")},
                   {"EAdr", "E-Adresse", F("I_Adress")},
                   {"AAdr", "A-Adresse", F("O_Adress")}},
                  2, {}, 3)
        .line(0, 1, 185, 0);
    // Uses the name of the block above; change both together.
    AddParameterBand("DetailBand", 9);
    AddFooter();
}
