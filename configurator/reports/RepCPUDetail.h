// The CPU detail report: each CPU on a new page with its reserved ranges, and the parameters of its
// family (IEC CPUs 100 to 112, S5 CPUs 1 to 16 with their DB1 lines).
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportCPUDetail : public TReportForm {
public:
    TReportCPUDetail();
    std::span<const ReportCaption> Captions() const override;
};

// The texts of the CPU reports, for the current row of a CPU table.
std::string CpuStartModeText(TReportForm& r);
std::string CpuFlashText(TReportForm& r);
// The DB1 lines of the current CPU row: each CPU grid row up to the first whose column 1 is empty, its 17
// cells each followed by a blank; at most 17 lines.
std::vector<std::string> Db1Lines(TReportForm& r);
