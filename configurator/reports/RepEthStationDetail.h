// The Ethernet station detail report: every parameter of each station.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportEthStationDetail : public TReportForm {
public:
    TReportEthStationDetail();
    std::span<const ReportCaption> Captions() const override;
};
