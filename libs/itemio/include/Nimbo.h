/* The item library (Nimbo): reads and writes PLC variables over S5 fetch/write on TCP through virtual
 * connections, logical devices and items; serves its own CP image's connections and the configurator's
 * online requests on TCP port 7777 (NIMBO_CPSERVER_PORT in the environment overrides the port; one that
 * cannot be read is named on standard error and in the ring log, and that server stays closed). It starts
 * when it is loaded (ring log "dravolog.log" and image "Keltrix.tpx" in the current folder) and stops when
 * it is unloaded; hosts call IPQXExit first. All entry points run on the caller's thread, show nothing
 * and never throw. Handles are 32-bit ids; 0 means none. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum NimboStatus {
    NimboOk = 0,
    NimboBadArgument = 5900, /* null handle or pointer, unknown or invalid id, byte count too small,
                                connection not created, stale handle */
    NimboNoBuffer = 5903,    /* the item has no value buffer (its connection's worker has ended) */
    NimboNotRemoved = 5906,  /* the logical device is not bound to a connection */
    NimboBusy = 5907,        /* the logical device's semaphore was not free within 500 ms */
    NimboNoValue = 5908      /* the item has no value yet */
};

/* VcRecord, the connection descriptor read by IPQXNewVC (byte offsets; integers little-endian). */
#define NIMBO_VC_ID 0        /* int32: ConnTable slot as flat index, not 0 */
#define NIMBO_VC_NAME 4      /* char[81], zero-terminated */
#define NIMBO_VC_PERIOD 85   /* int32: poll period in ms */
#define NIMBO_VC_MODE 89     /* char: 'A' active, 'P' passive */
#define NIMBO_VC_IPK 93      /* int32: non-zero change-driven (IPK) */
#define NIMBO_VC_ADDRFORM 97 /* int32: 1 four bytes at 105, 2 dotted text at 105 */
#define NIMBO_VC_PORT 101    /* int16: remote port ('A') or local port ('P') */
#define NIMBO_VC_ADDRESS 105 /* 4 bytes in network order, or dotted text (zero-terminated) */
#define NIMBO_VC_SIZE 186    /* bytes a caller provides (the dotted text may use up to 81) */
#define NIMBO_NAME_MAX 81

/* ItemDefinition, the item descriptor read by IPQXNewItem (586 bytes; the first 584 are kept). */
#define NIMBO_ITEM_NAME 0        /* char[81], not read */
#define NIMBO_ITEM_ACCESS 81     /* int32: 76 ('L') only the item's own connection serves its block */
#define NIMBO_ITEM_BLOCKMODE 166 /* int32: 0 own block, non-zero joins a block of the same area and DB */
#define NIMBO_ITEM_CONNNAME 170  /* char[81], not read */
#define NIMBO_ITEM_ADDRESS 251   /* char[81]: item address text (DB10DW4, MB0, DB10D4.3 ...) */
#define NIMBO_ITEM_SIZE 586
#define NIMBO_ITEM_KEPT 584

/* The read buffer of IPQXReadItem: 16 bytes of time stamp (year, month, day of week, day, hour, minute,
 * second, millisecond; 16 bits each, little-endian), then the item's data. */
#define NIMBO_STAMP_BYTES 16
/* Items larger than this are refused by IPQXNewItem. */
#define NIMBO_ITEM_DATA_MAX 4096

int32_t IPQXInit(void);
int32_t IPQXExit(void);
int32_t IPQXNewVC(const uint8_t* descriptor);
int32_t IPQXDelVC(int32_t id);
int32_t IPQXInfoVC(int32_t id, int32_t* state);
uint32_t IPQXNewLogDev(const char* name, int32_t nameSize);
int32_t IPQXDelLogDev(uint32_t device);
uint32_t IPQXNewItem(uint32_t device, const uint8_t* definition);
int32_t IPQXDelItem(uint32_t device, uint32_t item);
/* buffer: 16 bytes of time stamp, then *count data bytes (*count in: the capacity for data, out: the
 * item's size); update may be null. */
int32_t IPQXReadItem(uint32_t device, uint32_t item, uint8_t* buffer, int32_t* count, int32_t* update);
int32_t IPQXWriteItem(uint32_t device, uint32_t item, const uint8_t* data, int32_t count);
/* As IPQXWriteItem, but only the item's first count bytes are the caller's (count at least 1; from the
 * item's size on, the whole item is): the item's other bytes go as the PLC holds them when the write is
 * sent, so the write waits until the item's block has been read on the connection. For a string of odd
 * length in a word area: the last word's other byte stays the PLC's. 0, 5900 (as IPQXWriteItem, or count
 * below 1), 5903 or 5907. */
int32_t IPQXWriteItemPart(uint32_t device, uint32_t item, const uint8_t* data, int32_t count);

/* What became of an item's last write. A write waits until the item's block has been read on the
 * connection (a bit, a byte of a word, the bytes a part write leaves go as the PLC holds them) and is
 * sent again on the next connection when its telegram did not complete (send error, peer closed, no
 * acknowledgement); after NIMBO_WRITE_CONNECTIONS such connections it is given up (ring log line). */
enum NimboWriteState {
    NimboWriteNone = 0,    /* no write since the item was made */
    NimboWriteWaiting = 1, /* not yet sent, or sent and not yet acknowledged */
    NimboWriteDone = 2,    /* acknowledged by the PLC without an error */
    NimboWriteRefused = 3, /* acknowledged with an error number */
    NimboWriteGivenUp = 4  /* given up, not written */
};
#define NIMBO_WRITE_CONNECTIONS 3
/* *state receives a NimboWriteState; stamp (16 bytes as in a read, may be null) the time the write was
 * acknowledged or given up. 0, 5900 (unknown handle, null state) or 5907 (device busy). */
int32_t IPQXWriteState(uint32_t device, uint32_t item, int32_t* state, uint8_t* stamp);

/* Whether the CP request server serves: *port receives the port it was to serve (0 when its port setting
 * cannot be read), *error 0 while it serves, the Windows socket error of its listen (10048: another
 * program holds the port), or NimboCpServerSettings when a setting that cannot be read keeps it closed.
 * 0, or 5900 for a null pointer. A host tells its user, since the library shows nothing. */
#define NimboCpServerSettings (-1)
int32_t IPQXCpServerState(int32_t* port, int32_t* error);

/* One ICMP echo to address[0..3] with the payload "+++ Nimbo in automation +++"; *time holds the time-out
 * in ms on entry and the round-trip time on success; the first 12 bytes of the reply go to reply. */
uint16_t PingFct(uint8_t* address, int32_t size, uint8_t* reply, uint32_t* time);

typedef int32_t (*IPQXInitType)(void);
typedef int32_t (*IPQXExitType)(void);
typedef int32_t (*IPQXNewVCType)(const uint8_t*);
typedef int32_t (*IPQXDelVCType)(int32_t);
typedef int32_t (*IPQXInfoVCType)(int32_t, int32_t*);
typedef uint32_t (*IPQXNewLogDevType)(const char*, int32_t);
typedef int32_t (*IPQXDelLogDevType)(uint32_t);
typedef uint32_t (*IPQXNewItemType)(uint32_t, const uint8_t*);
typedef int32_t (*IPQXDelItemType)(uint32_t, uint32_t);
typedef int32_t (*IPQXReadItemType)(uint32_t, uint32_t, uint8_t*, int32_t*, int32_t*);
typedef int32_t (*IPQXWriteItemType)(uint32_t, uint32_t, const uint8_t*, int32_t);
typedef int32_t (*IPQXWriteItemPartType)(uint32_t, uint32_t, const uint8_t*, int32_t);
typedef int32_t (*IPQXWriteStateType)(uint32_t, uint32_t, int32_t*, uint8_t*);
typedef int32_t (*IPQXCpServerStateType)(int32_t*, int32_t*);
typedef uint16_t (*NimboPingFctType)(uint8_t*, int32_t, uint8_t*, uint32_t*);

#ifdef __cplusplus
}
#endif
