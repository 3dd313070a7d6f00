/* tpx32, the CP image converter: one entry point, `Konvert`, that converts an Ethernet or serial CP
 * station of a project (its row in the station table and its connection table) to a CP image file and
 * back. Callers load the library by its file name ("tpx32.dll", that is tpx32.so in the program folder)
 * and bind `Konvert` by name; this header gives them its type. */
#ifndef TPX32_H
#define TPX32_H

#include "platform/export/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called by the imports after each row they wrote: kind 11 (Ethernet station) or 15 (serial station)
 * with the station name from the image header, 0 to 4 (the connection's `Verbindung`: transport,
 * datagram, TCP, UDP, ICP) or 16 (serial connection) with the connection name stored in the row. Names
 * are zero-terminated UTF-8. 0 lets the import go on; any other value ends it and becomes the result of
 * Konvert. */
typedef int32_t (*KonvertCallback)(int32_t kind, const char* name);

/* Conversion types. */
#define KONVERT_IMPORT_ETHERNET 1
#define KONVERT_EXPORT_ETHERNET 2
#define KONVERT_IMPORT_SERIAL 3
#define KONVERT_EXPORT_SERIAL 4

/* file: the image to write (export) or read (import); databaseDir: the project's table folder;
 * stationTable: the station table there; recordIndex: the station's row, counted from 0;
 * connectionTable: the station's connection table (export) or the name of the one to create (import),
 * empty for none; type: one of the four above (any other converts nothing and gives 0).
 *
 * Results: 0 done; 5 the image file cannot be created or written; 252 no memory; 250 the image file
 * cannot be opened; -2 an image shorter than 1024 or longer than 65535 bytes; -4 a short read; 254 the
 * validity word is wrong; 253 no system block with the station record; 10 a table that cannot be opened,
 * read or written, a station row past the end of its table, more connections than an image holds, or a
 * damaged block in the image; or the non-zero result of the callback. A failed import writes nothing
 * after the failure; rows posted before a callback stopped it stay. */
typedef int32_t (*KonvertFct)(const char* file, const char* databaseDir, const char* stationTable,
                              int32_t recordIndex, const char* connectionTable, int32_t type,
                              KonvertCallback callback);

SUITE_EXPORT int32_t Konvert(const char* file, const char* databaseDir,
                                                       const char* stationTable, int32_t recordIndex,
                                                       const char* connectionTable, int32_t type,
                                                       KonvertCallback callback);

#ifdef __cplusplus
}
#endif

#endif
