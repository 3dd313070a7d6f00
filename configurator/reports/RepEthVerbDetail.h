// The connection detail report: a block per connection, laid out by its kind (transport, datagram,
// TCP or ICP, UDP).
#pragma once

#include "configurator/reports/ReportForm.h"

class TReportEthVerbDetail : public TReportForm {
public:
    TReportEthVerbDetail();
    std::span<const ReportCaption> Captions() const override;
};

// The job-kind text of job 0 (six kinds) or of a further job (Send, Receive).
std::string JobKindText(long kind, bool firstJob);
