// Stand-in for the framework's logger library DZDEBUG.DLL, which is not among the deliverables: every
// line goes to the system log (syslog), where a daemon's lines belong.
#include "platform/export/export.h"

#include <syslog.h>

SUITE_C_EXPORT void DZDebugLine(const char* source, const char* text) {
    if (!text) return;
    syslog(LOG_DEBUG, "%s: %s", source ? source : "", text);
}
