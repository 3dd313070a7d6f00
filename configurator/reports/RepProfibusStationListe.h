// The DP master list.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportProfibusStationListe : public TReportForm {
public:
    TReportProfibusStationListe();
    // Headings without a row here keep the text the constructor gave them.
    std::span<const ReportCaption> Captions() const override;
};
