// The connection list: a line per job of each connection, shaded alternately.
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportEthVerbListe : public TReportForm {
public:
    TReportEthVerbListe();
    std::span<const ReportCaption> Captions() const override;
};
