// The DP slave list.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportProfibusSlaveListe : public TReportForm {
public:
    TReportProfibusSlaveListe();
    // Each row's element name must match a title or caption given to AddList.
    std::span<const ReportCaption> Captions() const override;
};
