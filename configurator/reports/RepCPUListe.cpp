/*
 * Prints the CPU list by giving the report two detail bands, of which the one whose CpuTyp range
 * fits accepts the row. The IEC band comes from AddList with nine columns and the iec test; the S5
 * band is built by hand with three. A row whose type is null or outside both ranges is accepted by
 * neither.
 */
#include "configurator/reports/RepCPUListe.h"

#include "configurator/reports/RepCPUDetail.h"

namespace {
const ReportCaption Captions_[] = {{2064, "CpuTypTitel"}};
} // namespace

std::span<const ReportCaption> TReportCPUListe::Captions() const {
    return Captions_;
}

TReportCPUListe::TReportCPUListe()
    : TReportForm("ReportCPUListe", "CPU-Report", rep::Orientation::Landscape) {
    AddTitle();
    auto typeText = [this] {
        return Null("CpuTyp") ? std::string() : ReportParts().cpuTypeText(I("CpuTyp"));
    };
    auto iec = [this] { return !Null("CpuTyp") && I("CpuTyp") >= 100 && I("CpuTyp") <= 112; };
    auto s5 = [this] { return !Null("CpuTyp") && I("CpuTyp") >= 1 && I("CpuTyp") <= 16; };
    AddList("CpuListe", "CPU Liste",
            {{"CpuName", "CPU", 0, F("CpuName")},
             {"CpuTypTitel", "CPU-Typ", 45, typeText},
             {"Zykluszeit", "Zykluszeit", 95, F("Zykluszeit")},
             {"ZykOverride", "Überwachung", 120, F("ZykOverride")},
             {"Anlaufverzoegerung", "Anlaufverz.", 145, F("Anlaufverzoegerung")},
             {"Zeitraster", "Zeitraster", 170, F("Zeitraster")},
             {"Anlaufart", "Anlaufart", 192, [this] { return CpuStartModeText(*this); }},
             {"StartNetzEin", "Netz ein", 225, [this] { return YesNo("StartNetzEin"); }},
             {"SperrePAAPAE", "Sperre", 248, [this] { return YesNo("SperrePAAPAE"); }}},
            "IecCpuBand", iec);
    // The x positions 0, 45 and 95 repeat those of the first three list columns, so S5 values
    // stand under the same headings; move both together.
    auto& band = Report.addBand(rep::BandKind::Detail, "S5CpuBand", 5);
    band.field("VCpuName", 0, 0.5, 0, ValuePt);
    band.field("VCpuTypTitel", 45, 0.5, 0, ValuePt);
    band.field("VZykluszeit", 95, 0.5, 0, ValuePt);
    band.beforePrint = [this, typeText, s5](rep::Band& b) {
        if (!s5()) return false;
        b.setText("VCpuName", S("CpuName"));
        b.setText("VCpuTypTitel", typeText());
        b.setText("VZykluszeit", S("Zykluszeit"));
        return true;
    };
    AddFooter();
}
