// The CPU list: a line per CPU of either family.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportCPUListe : public TReportForm {
public:
    TReportCPUListe();
    std::span<const ReportCaption> Captions() const override;
};
