// Stand-in for the framework's logger library DZDEBUG.DLL, which is not among the deliverables: every
// line goes to the system log (syslog), where a daemon's lines belong.
#include <syslog.h>

extern "C" __attribute__((visibility("default"))) void DZDebugLine(const char* source, const char* text) {
    if (!text) return;
    syslog(LOG_DEBUG, "%s: %s", source ? source : "", text);
}
