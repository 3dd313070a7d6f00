/*
 * Exports one C function whose result the dynlib tests can check.
 */
#include "platform/export/export.h"

SUITE_C_EXPORT int ProbeAdd(int a, int b) {
    return a + b;
}
