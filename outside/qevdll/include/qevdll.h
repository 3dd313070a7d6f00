/* The capture library qevdll: the analyzer's frame capture, in the device access call shape. Three entry
 * points, each returning a 16-bit status (0 done). The request block of qev_DriverEntry begins with an
 * unsigned 32-bit little-endian byte count of the bytes that follow it.
 *
 * Commands: 2000 open (qev_DriverOpen), 2008 close (qev_DriverClose); through qev_DriverEntry 2400 the
 * hardware filter block, 2424 start delivery, 2600 poll, 2416 stop delivery, 2408 (accepted, no effect).
 *
 * Poll block (2600): 0-3 byte count (F x S + 40), 4-7 frames wanted F / delivered d, 16-19 frames received
 * since open (live: those the system dropped because they were not fetched in time included), 44 on d frame
 * slots of S bytes: 4-7 frame length (at most S - 32), 22-29 hour, minute, second, millisecond of reception
 * (UTC), 32 on the frame from its destination address.
 *
 * Filter block (2400, 140 bytes): 0-3 byte count 136, 4-7 direction bits (bit 0 A to B, bit 1 B to A),
 * 8-11 ring capacity, 12-15 slot size S, 16-17 A count, 18-77 ten A addresses, 78-79 B count, 80-139 ten
 * B addresses; a count of 1 with an all-zero address means any station.
 *
 * Where the frames come from is a setting: the file named by the environment variable QEVDLL_INI, else
 * "qevdll.ini" beside the library, section [Capture]: ReplayFile = a pcap file replayed frame by frame,
 * else Interface = the network interface captured live (default: the first interface that is up and
 * is no loopback). A replay file of another link type than Ethernet is refused (status 8).
 */
#ifndef QEVDLL_H
#define QEVDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QEV_OPEN = 2000,
    QEV_CLOSE = 2008,
    QEV_FILTER = 2400,
    QEV_RESERVED = 2408,
    QEV_STOP = 2416,
    QEV_START = 2424,
    QEV_POLL = 2600,
};

/* Statuses besides 0. */
enum {
    QEV_NO_SOURCE = 1,     /* no interface or replay file is set, or it cannot be opened */
    QEV_NOT_PERMITTED = 2, /* live capture refused (needs CAP_NET_RAW) */
    QEV_NOT_OPEN = 3,      /* a command before open or after close */
    QEV_IO_ERROR = 4,      /* capture failed while running */
    QEV_NOT_STARTED = 5,   /* a poll before the filter block and the start */
    QEV_BAD_BLOCK = 7,     /* a block too small for its command, or a slot size without room */
    QEV_NOT_ETHERNET = 8,  /* the replay file holds frames of another link type than Ethernet */
};

typedef uint16_t (*QevDriverOpenFn)(void);
typedef uint16_t (*QevDriverCloseFn)(void);
typedef uint16_t (*QevDriverEntryFn)(uint16_t code, uint16_t card, void* block);

uint16_t qev_DriverOpen(void);
uint16_t qev_DriverClose(void);
uint16_t qev_DriverEntry(uint16_t code, uint16_t card, void* block);

#ifdef __cplusplus
}
#endif

#endif
