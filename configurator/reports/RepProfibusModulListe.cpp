/*
 * Prints the modules as a four-column list under one title, which the base form's AddList builds
 * from the table of columns.
 */
#include "configurator/reports/RepProfibusModulListe.h"

namespace {
const ReportCaption Captions_[] = {
    {2038, "Titel"}, {2015, "ModulTyp"}, {2016, "Kennung"}, {2036, "EAdr"}, {2037, "AAdr"},
};
} // namespace

std::span<const ReportCaption> TReportProfibusModulListe::Captions() const {
    return Captions_;
}

TReportProfibusModulListe::TReportProfibusModulListe()
    : TReportForm("ReportProfibusModulListe", "Profibus-Report", rep::Orientation::Portrait) {
    AddTitle();
    // Each entry gives element name, caption, left edge and value; the element names must match
    // those in Captions_.
    AddList("Titel", "Modulliste",
            {{"ModulTyp", "Modultyp", 0, F("ModulTyp")},
             {"Kennung", "Kennung", 70, F("Kennung")},
             {"EAdr", "E-Adresse", 120, F("I_Adress")},
             {"AAdr", "A-Adresse", 150, F("O_Adress")}});
    AddFooter();
}
