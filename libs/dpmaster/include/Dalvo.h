/* The class-2 master library (Dalvo): reads a DP master's state, switches it between STOP, CLEAR and
 * OPERATE, reads data from it and downloads and uploads its configuration image in segments, over the
 * Profibus interface library Lutrix. One master connection per process; every call comes from the
 * caller's one thread (the configurator's transfer window on its 1 ms timer). */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 4-byte marker of segment 0 of a download and of an upload (shared with the configurator). */
#define DALVO_TRANSFER_MARKER_0 0x44 /* 'D' */
#define DALVO_TRANSFER_MARKER_1 0x50 /* 'P' */
#define DALVO_TRANSFER_MARKER_2 0x32 /* '2' */
#define DALVO_TRANSFER_MARKER_3 0x42 /* 'B' */
/* The same marker as the 32-bit parameter that the configurator passes with every download (service 8),
 * its first byte lowest. */
#define DALVO_DOWNLOAD_MARKER                                                                                \
    ((uint32_t)DALVO_TRANSFER_MARKER_0 | ((uint32_t)DALVO_TRANSFER_MARKER_1 << 8) |                          \
     ((uint32_t)DALVO_TRANSFER_MARKER_2 << 16) | ((uint32_t)DALVO_TRANSFER_MARKER_3 << 24))
/* Payload bytes of one segment. */
#define DALVO_SEGMENT_BYTES 230

/* Results of execute_master_class2. */
enum DalvoResult {
    DalvoDone = 0,
    DalvoIdle = 1,
    DalvoBusy = 3,      /* a segmented transfer is in progress: call again */
    DalvoError = 4,     /* refused, failed, unexpected, no confirmation within 2000 polls, does not fit */
    DalvoEvent1 = 5,    /* the master reported event 1 */
    DalvoEvent2Or4 = 6, /* the master reported event 2 or 4 */
    DalvoLutrixCode = 7 /* the interface returned 7, 10, 15, 19, 20 or 25 when polled */
};

/* Services: 0 idle, 1 read with the selector in *state, 2 read selector 126, 3 read the master's state
 * (selector 127; its mode 0, 0x40 STOP, 0x80 CLEAR or 0xC0 OPERATE also to *state), 4 read selector 128,
 * 5 STOP, 6 CLEAR, 7 OPERATE, 8 download buffer[0..*length), 9 upload into buffer (capacity *length; the
 * bytes uploaded to *length). */

/* Reads the bus-parameter image (a DP master image, "Trans<baud-rate code>.2bf") and starts the master
 * connection: 0 ready, 4 failed. */
uint8_t open_master_class2(const char* path);
uint8_t execute_master_class2(uint8_t service, uint8_t remote, uint32_t parameter, uint8_t* buffer,
                              uint32_t* length, uint8_t* state);
/* 0, or 4 when the interface refuses to end. */
uint8_t close_master_class2(void);

typedef uint8_t (*open_master_class2_type)(const char*);
typedef uint8_t (*execute_master_class2_type)(uint8_t, uint8_t, uint32_t, uint8_t*, uint32_t*, uint8_t*);
typedef uint8_t (*close_master_class2_type)(void);

#ifdef __cplusplus
}
#endif
