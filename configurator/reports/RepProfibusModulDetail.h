// The module detail report, with the parameter bytes and lines of each module.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportProfibusModulDetail : public TReportForm {
public:
    TReportProfibusModulDetail();
    std::span<const ReportCaption> Captions() const override;
};
