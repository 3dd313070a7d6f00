// The module list.
#pragma once

#include "configurator/reports/ReportForm.h"

// The constructor sets the layout; Captions supplies the text numbers for it.
class TReportProfibusModulListe : public TReportForm {
public:
    TReportProfibusModulListe();
    std::span<const ReportCaption> Captions() const override;
};
