/* The dialog library of the data server's framework: its revision check and the extension of the
 * driver name under which the framework keeps its registry settings. */
#pragma once

#include "platform/export/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's dialog revision. */
#define DURED32A_REVISION 3

/* 1 when the library serves `driverName` at `revision` (any revision up to its own), 0 otherwise. */
SUITE_EXPORT int DZVerifyComDlgRev(const char* driverName, int revision);

/* Copies the driver-name extension (at most 80 characters; none when not set) into `buffer` of `size`
 * bytes, cut to size - 1 and terminated; returns its length. The extension is the setting
 * DriverNameExtension of section [DURED32A] in "DURED32A.ini" beside the library. */
SUITE_EXPORT int DZGetDriverNameExtension(char* buffer, int size);

#ifdef __cplusplus
}
#endif
