// The LAN detail report: each LAN on a new page, with its bus parameters when it is a Profibus LAN.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportFunkDetail : public TReportForm {
public:
    TReportFunkDetail();
    std::span<const ReportCaption> Captions() const override;
};
