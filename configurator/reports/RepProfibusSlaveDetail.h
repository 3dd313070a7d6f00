// The DP slave detail report, with the parameter bytes and lines of each slave.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportProfibusSlaveDetail : public TReportForm {
public:
    TReportProfibusSlaveDetail();
    std::span<const ReportCaption> Captions() const override;
};
