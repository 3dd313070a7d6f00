// The CPU report form TReportCPUListe: the shell that start-up creates; its bands are built with the reports.
#pragma once

#include "platform/ui/Form.h"

class TReportCPUListe : public platform::ui::Form {
public:
    TReportCPUListe() : platform::ui::Form("ReportCPUListe") {}
};
