// The LAN list: a line per LAN, with the bus parameters of a Profibus LAN.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportFunkListe : public TReportForm {
public:
    TReportFunkListe();
    std::span<const ReportCaption> Captions() const override;
};
