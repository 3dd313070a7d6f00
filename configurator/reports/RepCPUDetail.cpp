/*
 * Lays out the CPU detail report and works out the texts that depend on the current CPU row. The
 * constructor adds the bands once; the lambdas stored in them read the table later, when the
 * report runs. A general block and the reserved ranges come first, then an IEC and an S5 block,
 * each with its own test of CpuTyp. The S5 block is extended by hand with 17 fields for the text
 * from Db1Lines. CpuStartModeText takes the form as a parameter, so the CPU list can share it.
 */
#include "configurator/reports/RepCPUDetail.h"

#include "common/MMessage.h"

namespace {
const ReportCaption Captions_[] = {
    {2100, "DatumLabel"},
    {2101, "UhrzeitLabel"},
    {2007, "EStartadresse"},
    {2008, "EEndadresse"},
    {2007, "AStartadresse"},
    {2008, "AEndadresse"},
    {2030, "Symboldatei"},
    {2050, "CpuNrLabel"},
    {2052, "MaxZykueberLabel"},
    {2053, "AnlaufverzLabel"},
    {2054, "ZeitrasterLabel"},
    {2058, "StartNetzLabel"},
    {2059, "AusgabesperreLabel"},
    {2060, "InternesFlashLabel"},
    {2066, "StartE"},
    {2067, "LaengeE"},
    {2068, "StartA"},
    {2069, "LaengeA"},
    {2070, "Status"},
    {2071, "Diagnose"},
    {2072, "EingaengeLabel"},
    {2073, "AusgaengeLabel"},
    {2074, "OBNummer"},
    {2075, "OBIntervall"},
};
// The null test comes first, so a row without a CpuTyp belongs to neither family. Both ends count:
// 100 and 112 are accepted, while 50 fails here and in s5.
bool iec(TReportForm& r) {
    return !r.Null("CpuTyp") && r.I("CpuTyp") >= 100 && r.I("CpuTyp") <= 112;
}
bool s5(TReportForm& r) {
    return !r.Null("CpuTyp") && r.I("CpuTyp") >= 1 && r.I("CpuTyp") <= 16;
}
} // namespace

std::string CpuStartModeText(TReportForm& r) {
    if (r.Null("Anlaufart")) return {};
    return LoadMessage(r.I("Anlaufart") == 0 ? TextNo(2056) : TextNo(2057));
}

std::string CpuFlashText(TReportForm& r) {
    if (r.Null("Flashsicherung")) return {};
    // Values other than these three, 0 included, leave the field blank. 65535 is matched as a
    // positive number, so -1 would end in the default.
    switch (r.I("Flashsicherung")) {
    case 1:
        return LoadMessage(TextNo(2061));
    case 3:
        return LoadMessage(TextNo(2062));
    case 65535:
        return LoadMessage(TextNo(2063));
    default:
        return {};
    }
}

std::vector<std::string> Db1Lines(TReportForm& r) {
    std::vector<std::string> lines;
    for (auto& row : ReportParts().cpuGrid(r.Table)) {
        // The size test guards row[1]. The first gap ends the list, so filled rows after it are
        // not printed; the count ends it at 17 lines, one for each DB1 field of the S5 band.
        if (row.size() < 2 || row[1].empty() || lines.size() == 17) break;
        std::string line;
        // A short row is padded: with three cells a, b and c the line is "a b c " and 14 more
        // blanks.
        for (std::size_t c = 0; c < 17; ++c)
            line += (c < row.size() ? row[c] : std::string()) + " ";
        lines.push_back(line);
    }
    return lines;
}

std::span<const ReportCaption> TReportCPUDetail::Captions() const {
    return Captions_;
}

TReportCPUDetail::TReportCPUDetail()
    : TReportForm("ReportCPUDetail", "CPU-Report", rep::Orientation::Portrait) {
    AddTitle();
    auto typeText = [this] {
        return Null("CpuTyp") ? std::string() : ReportParts().cpuTypeText(I("CpuTyp"));
    };
    // The inner lambda keeps the pointer f, not the text, so pass a string literal or text that
    // outlives the form.
    auto yesNo = [this](const char* f) { return [this, f] { return YesNo(f); }; };
    auto& cpu = AddFieldBlock("CpuBand", {{"CpuName", "CPU", F("CpuName")},
                                          {"CpuTypText", "CPU-Typ", typeText},
                                          {"DatumLabel", "Datum", F("Datum")},
                                          {"UhrzeitLabel", "Uhrzeit", F("Uhrzeit")}});
    cpu.forceNewPage = true;
    AddReservedRanges(Report.addBand(rep::BandKind::Detail, "ImageBand", 0), 0);
    AddFieldBlock("IECBand",
                  {{"IecTyp", "CPU-Typ", typeText},
                   {"CpuNrLabel", "CPU-Nr.", F("CpuNr")},
                   {"Zykluszeit", "Zykluszeit", F("Zykluszeit")},
                   {"MaxZykueberLabel", "Zykluszeitüberwachung", F("ZykOverride")},
                   {"AnlaufverzLabel", "Anlaufverzögerung", F("Anlaufverzoegerung")},
                   {"ZeitrasterLabel", "Zeitraster", F("Zeitraster")},
                   {"Anlaufart", "Anlaufart", [this] { return CpuStartModeText(*this); }},
                   {"StartNetzLabel", "Start bei Netz ein", yesNo("StartNetzEin")},
                   {"AusgabesperreLabel", "Ausgabesperre", yesNo("SperrePAAPAE")},
                   {"InternesFlashLabel", "Internes Flash", [this] { return CpuFlashText(*this); }},
                   {"StartE", "Start E", F("CpuSlaveEStart")},
                   {"LaengeE", "Länge E", F("CpuSlaveELen")},
                   {"StartA", "Start A", F("CpuSlaveAStart")},
                   {"LaengeA", "Länge A", F("CpuSlaveALen")},
                   {"Parameter", "Parameter", F("CpuSlavePRM")},
                   {"Status", "Status", F("CpuSlaveSTATE")},
                   {"Diagnose", "Diagnose", F("CpuSlaveDIAG")}},
                  2, [this] { return iec(*this); });
    auto& s5band = AddFieldBlock("S5Band",
                                 {{"S5Typ", "CPU-Typ", typeText},
                                  {"Symboldatei", "Symboldatei", F("Symboldateiname")},
                                  {"OBNummer", "OB-Nummer", F("OBNr")},
                                  {"OBIntervall", "OB-Intervall", F("Zeitraster")},
                                  {"S5Zykluszeit", "Zykluszeit", F("Zykluszeit")}},
                                 2, [this] { return s5(*this); });
    // The DB1 lines below the S5 block, computed for each CPU from its own row.
    const double top = s5band.height;
    s5band.text("DB1", 0, top, "DB1", CaptionPt, true);
    for (int i = 0; i < 17; ++i)
        s5band.field("DB1Zeile" + std::to_string(i), 12, top + i * 4.5, 0, ValuePt).font.family =
            "Liberation Mono";
    // Room for 17 rows and a margin of 3, so 76.5 + 3 = 79.5 below top, also for CPUs with fewer
    // lines.
    s5band.height = top + 17 * 4.5 + 3;
    // Copied before the handler is replaced, because the block's own handler still has to run for
    // the fields and for the S5 test.
    auto fill = s5band.beforePrint;
    s5band.beforePrint = [this, fill](rep::Band& b) {
        if (!fill(b)) return false;
        const auto lines = Db1Lines(*this);
        // Fields beyond the last line are set to empty, so the text of a previous CPU cannot
        // remain in the band.
        for (std::size_t i = 0; i < 17; ++i)
            b.setText("DB1Zeile" + std::to_string(i), i < lines.size() ? lines[i] : "");
        return true;
    };
    AddFooter();
}
