// The CPU report form TReportCPUDetail: the shell that start-up creates; its bands are built with the
// reports.
#pragma once

#include "platform/ui/Form.h"

class TReportCPUDetail : public platform::ui::Form {
public:
    TReportCPUDetail() : platform::ui::Form("ReportCPUDetail") {}
};
