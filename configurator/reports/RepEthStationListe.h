// The Ethernet station list, shaded alternately.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportEthStationListe : public TReportForm {
public:
    TReportEthStationListe();
    std::span<const ReportCaption> Captions() const override;
};
