// The DP master detail report.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportProfibusStationDetail : public TReportForm {
public:
    TReportProfibusStationDetail();
    std::span<const ReportCaption> Captions() const override;
};
