/* DZSL: the Dazolink library. Dazolink carries I/O data between a server (the data server's framework)
 * and its clients over TCP; this header is everything a caller needs, on either side. The wire protocol
 * is written down in PROTOCOL.md beside the library.
 *
 * Results: SL_OK (0), or a negative value with bit 31 set, bit 24 set and the error code in the low 16
 * bits (SL_FAILED(code)). Error SL_ERR_BUSY (12) means "try again later": the link's send queue is full
 * and the call changed nothing.
 *
 * Events reach a callback as (hiot, code, appData, eventData). With a window given to slInit they are
 * posted to that window's thread through the host's message loop and delivered there, one at a time;
 * without one (window 0) the library's own link threads call the callback. Event data is valid during
 * the call only. The item events of the server come in batches: one call per item with event data, then
 * one call with null event data that ends the batch. */
#ifndef DZSL_H
#define DZSL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DZSL_BUILD)
#define DZSL_API __attribute__((visibility("default")))
#else
#define DZSL_API
#endif

typedef uint32_t SL_HIOT;    /* a link (0: none) */
typedef uint32_t SL_HSERVER; /* a server opened with slOpenServer */
typedef uint32_t SL_HMEM;    /* a response or request buffer (slMemInit) */
typedef int32_t SL_RESULT;

#define SL_OK 0
#define SL_FAILED(code) ((int32_t)(0x81000000u | ((uint32_t)(code)&0xFFFFu)))
#define SL_ERRCODE(result) ((int)((uint32_t)(result)&0xFFFFu))

/* Error codes (low 16 bits of a failed result). */
#define SL_ERR_NONE 0
#define SL_ERR_NOT_INITIALIZED 1
#define SL_ERR_BAD_ARGUMENT 2
#define SL_ERR_BAD_HANDLE 3
#define SL_ERR_NO_MEMORY 4
#define SL_ERR_LISTEN 5      /* the server cannot listen on its address */
#define SL_ERR_CONNECT 6     /* no connection to the server */
#define SL_ERR_CLOSED 7      /* the link is closed */
#define SL_ERR_BUFFER_FULL 8 /* a request or response buffer is full */
#define SL_ERR_NO_HOST 9     /* the host's message loop is not in this process */
#define SL_ERR_CONFIG 10     /* a port or address in DZSL.ini cannot be read (slGetSlsError names it) */
#define SL_ERR_REFUSED 11    /* the server refused the link */
#define SL_ERR_BUSY 12       /* the link's send queue is full: try again later */

/* Protocol version spoken by this library (link info bytes 1026 and 1027). */
#define SL_VERSION_MAJOR 1
#define SL_VERSION_MINOR 0

/* The link info: the client's connection-request data, 1836 bytes, carried by the link request. Texts
 * are UTF-16 (little-endian), terminated with 0 within their field. */
#define SL_LINKINFO_SIZE 1836
#define SL_LI_APPLICATION 0    /* application name of the server (257 characters with terminator) */
#define SL_LI_TOPIC 514        /* topic name (256) */
#define SL_LI_MAJOR 1026       /* protocol major version (byte) */
#define SL_LI_MINOR 1027       /* protocol minor version (byte) */
#define SL_LI_LINKTYPE 1028    /* link type (byte) */
#define SL_LI_CLIENT_NODE 1030 /* client node name (257) */
#define SL_LI_CLIENT_NAME 1544 /* client program name (16) */
#define SL_LI_CLIENT_USER 1576 /* client user name (16) */
#define SL_LI_CLIENT_INFO 1608 /* client description (114) */

/* Events at the server (16-bit codes). */
#define SL_EVT_CONN_LINK 0x8001
#define SL_EVT_DISCONN_LINK 0x8002
#define SL_EVT_CONFIG_IO 0x8003
#define SL_EVT_DECONFIG_IO 0x8004
#define SL_EVT_START_SCAN 0x8005
#define SL_EVT_STOP_SCAN 0x8006
#define SL_EVT_VERIFY_IO 0x8007
#define SL_EVT_READ_DATA 0x800A
#define SL_EVT_WRITE_DATA 0x800B
#define SL_EVT_START_SCAN_BLOCK 0x800E
#define SL_EVT_STOP_SCAN_BLOCK 0x800F
#define SL_EVT_CONFIG_IO_SCAN 0x8010
/* Events on both sides. */
#define SL_EVT_ERROR 0x000C
#define SL_EVT_SLS_WRITE_ERROR 0x1002
#define SL_EVT_SLS_READ_ERROR 0x1003
#define SL_EVT_MEMORY_ERROR 0x1006
#define SL_EVT_CORRUPT_PACKET 0x1007
#define SL_EVT_CLOSE 0x1009
#define SL_EVT_SERVER_CLOSE 0x100A
#define SL_EVT_NO_HEARTBEAT 0x100E
#define SL_EVT_BUFFER_WARNING 0x1010
#define SL_EVT_BUFFER_LOWATER 0x1011
#define SL_EVT_HEARTBEAT 0x4022
/* Events at the client: answers of the server. Item answers come in batches like the server's events. */
#define SL_EVT_CONN_LINK_RESP 0x2001   /* data: SL_LINK_ANSWER */
#define SL_EVT_CONFIG_IO_RESP 0x2003   /* data: SL_ID_RESULT per item */
#define SL_EVT_DECONFIG_IO_RESP 0x2004 /* data: SL_ID_RESULT per item */
#define SL_EVT_START_SCAN_RESP 0x2005  /* data: uint32_t status */
#define SL_EVT_STOP_SCAN_RESP 0x2006   /* data: uint32_t status */
#define SL_EVT_VERIFY_IO_RESP 0x2007   /* data: SL_VERIFY_RESULT per item */
#define SL_EVT_READ_DATA_RESP 0x200A   /* data: SL_VALUE per item */
#define SL_EVT_WRITE_DATA_RESP 0x200B  /* data: SL_WRITE_RESULT per item */
#define SL_EVT_UPD_EXCEPT_DATA 0x200C  /* data: SL_VALUE per item */

/* Point types of values. */
#define SL_TYPE_NONE 0
#define SL_TYPE_DISCRETE 1
#define SL_TYPE_INTEGER 2
#define SL_TYPE_REAL 3
#define SL_TYPE_STRING 4

/* Longest text of an item address or a string value, in UTF-16 units without the terminator; longer
 * texts are cut. */
#define SL_MAX_TEXT 255

/* A value: answers of reads, updates of scanned items, and the value of a write. */
typedef struct SL_VALUE {
    uint32_t id;
    uint64_t time; /* FILETIME: 100 ns units since 1601-01-01 UTC */
    uint16_t quality;
    uint16_t type; /* SL_TYPE_... */
    union {
        uint32_t u;          /* discrete (0 or 1 in the low byte), integer */
        float f;             /* real */
        const uint16_t* str; /* string: terminated UTF-16 text (never null for a string) */
    } value;
} SL_VALUE;

/* Event data of SL_EVT_CONFIG_IO and SL_EVT_CONFIG_IO_SCAN. */
typedef struct SL_CONFIG_ITEM {
    uint32_t id;
    uint16_t address[SL_MAX_TEXT + 1]; /* "TOPIC!ITEM", terminated */
} SL_CONFIG_ITEM;

/* Event data of SL_EVT_START_SCAN_BLOCK and SL_EVT_STOP_SCAN_BLOCK: a count, then that many ids. */
typedef struct SL_ID_BLOCK {
    uint32_t count;
    uint32_t ids[1]; /* count entries */
} SL_ID_BLOCK;

/* Event data of SL_EVT_ERROR, SL_EVT_SLS_WRITE_ERROR and SL_EVT_SLS_READ_ERROR. */
typedef struct SL_ERROR_INFO {
    int32_t code;
    int32_t subcode;
    uint16_t text[200]; /* terminated */
} SL_ERROR_INFO;

/* The answer to a link request (slConnLinkResp), and its event data at the client. */
typedef struct SL_LINK_ANSWER {
    uint32_t accept;   /* 1 accept, 0 refuse */
    uint16_t words[6]; /* the server sends 1 and 3, then zeros */
} SL_LINK_ANSWER;

typedef struct SL_ID_RESULT {
    uint32_t id;
    uint32_t success;
} SL_ID_RESULT;

typedef struct SL_VERIFY_RESULT {
    uint32_t success;
    uint16_t type;
} SL_VERIFY_RESULT;

typedef struct SL_WRITE_RESULT {
    uint32_t id;
    uint32_t success;
    uint32_t status; /* 0 written, 3 refused by the server, 4 not convertible */
} SL_WRITE_RESULT;

/* Counters of a link (slGetDiags). */
typedef struct SL_DIAGS {
    uint64_t framesSent;
    uint64_t framesReceived;
    uint64_t bytesSent;
    uint64_t bytesReceived;
    uint32_t queuedBytes;    /* waiting in the send queue now */
    uint32_t bufferWarnings; /* times the queue went above its high-water mark */
} SL_DIAGS;

typedef void (*SL_EVENT_CALLBACK)(SL_HIOT hiot, uint16_t code, void* appData, const void* eventData);

/* ---- both sides */
/* Starts the library. `window`: the host window whose thread receives the events (0: the library's
 * threads deliver them); `version`: the caller's interface version, 14. A link setting of DZSL.ini that
 * cannot be read is named on standard error and its default used. */
DZSL_API SL_RESULT slInit(uint32_t window, uint32_t version);
/* Closes every link and server; the library stays initialised. */
DZSL_API SL_RESULT slShutdown(void);
/* Closes everything and ends the library. */
DZSL_API SL_RESULT slTerm(void);
/* Closes a link at once, without a word to the peer; `reason` is kept for diagnostics. No SL_EVT_CLOSE
 * follows for a link closed by its own side. */
DZSL_API SL_RESULT slTerminateLink(SL_HIOT hiot, uint32_t reason);
DZSL_API SL_RESULT slStartHeartbeat(SL_HIOT hiot);
DZSL_API SL_RESULT slStopHeartbeat(SL_HIOT hiot);
/* Sends an error report to the peer (its SL_EVT_ERROR). */
DZSL_API SL_RESULT slError(SL_HIOT hiot, int32_t code, int32_t subcode, const uint16_t* text);
DZSL_API SL_RESULT slMemInit(SL_HMEM* mem, uint32_t size);
DZSL_API SL_RESULT slMemClear(SL_HMEM mem);
DZSL_API SL_RESULT slMemFree(SL_HMEM mem);
/* The last stream-layer error: its code and text (terminated, cut to `size` units). */
DZSL_API SL_RESULT slGetSlsError(int32_t* code, uint16_t* text, uint32_t size);
/* The application data given back with every event of the link. */
DZSL_API SL_RESULT slChangeAppData(SL_HIOT hiot, void* appData);
DZSL_API SL_RESULT slGetDiags(SL_HIOT hiot, SL_DIAGS* diags);
/* A FILETIME as "YYYY-MM-DD hh:mm:ss.mmm" (UTC), cut to `size` units with terminator. */
DZSL_API SL_RESULT slConvertFiletimeToString(uint64_t time, uint16_t* text, uint32_t size);

/* ---- server half */
/* Serves the application `name` (UTF-16) on the address and port DZSL.ini gives for it (default
 * 127.0.0.1, port 3551); SL_ERR_CONFIG, opening nothing, when either cannot be read. */
DZSL_API SL_RESULT slOpenServer(const uint16_t* name, SL_EVENT_CALLBACK callback, uint32_t flags,
                                SL_HSERVER* server);
DZSL_API SL_RESULT slCloseServer(SL_HSERVER server, uint32_t flags);
DZSL_API SL_RESULT slConnLinkResp(SL_HIOT hiot, const SL_LINK_ANSWER* answer);
DZSL_API SL_RESULT slConfigIoResp(SL_HIOT hiot, SL_HMEM mem);
DZSL_API SL_RESULT slDeconfigIoResp(SL_HIOT hiot, SL_HMEM mem);
DZSL_API SL_RESULT slStartScanResp(SL_HIOT hiot, uint32_t status);
DZSL_API SL_RESULT slStopScanResp(SL_HIOT hiot, uint32_t status);
DZSL_API SL_RESULT slVerifyIoResp(SL_HIOT hiot, SL_HMEM mem);
/* One value into the link's batch of updates; null sends the batch. */
DZSL_API SL_RESULT slUpdExceptData(SL_HIOT hiot, const SL_VALUE* value);
/* One value into the link's batch of read answers; null sends the batch. */
DZSL_API SL_RESULT slReadDataResp(SL_HIOT hiot, const SL_VALUE* value);
DZSL_API SL_RESULT slWriteDataResp(SL_HIOT hiot, SL_HMEM mem);
DZSL_API SL_RESULT slBuildIdResp(SL_HMEM mem, uint32_t id, uint32_t success);
DZSL_API SL_RESULT slBuildVerifyIoResp(SL_HMEM mem, uint32_t success, uint16_t type);
DZSL_API SL_RESULT slBuildWriteDataResp(SL_HMEM mem, uint32_t id, uint32_t success, uint32_t status);

/* ---- client half */
/* Connects to the server of `application` on `node` (a dotted IPv4 address; null: the
 * address DZSL.ini gives for the application, by default 127.0.0.1) at the port DZSL.ini gives for the
 * application, and sends the link request (`linkInfo`, SL_LINKINFO_SIZE bytes). The answer arrives as
 * SL_EVT_CONN_LINK_RESP. SL_ERR_CONFIG, connecting nowhere, when that port or address cannot be read. */
DZSL_API SL_RESULT slConnLink(const char* node, const uint16_t* application, const uint8_t* linkInfo,
                              SL_EVENT_CALLBACK callback, void* appData, SL_HIOT* hiot);
/* Connects the link again and repeats its link request (after a refusal or a lost connection). */
DZSL_API SL_RESULT slConnLinkRetry(SL_HIOT hiot);
/* Gives up a link whose request was not accepted: it is closed and its handle freed. */
DZSL_API SL_RESULT slConnLinkFail(SL_HIOT hiot);
/* Says goodbye to the server (its SL_EVT_DISCONN_LINK), closes the link and frees its handle. */
DZSL_API SL_RESULT slDisconnLink(SL_HIOT hiot);
/* The requests: each sends the items collected in `mem` with the builders below. */
DZSL_API SL_RESULT slConfigIo(SL_HIOT hiot, SL_HMEM mem, uint32_t startScan);
DZSL_API SL_RESULT slDeconfigIo(SL_HIOT hiot, SL_HMEM mem);
/* Scan start or stop of the ids in `mem` (slBuildIds); `block` sends them as one block. */
DZSL_API SL_RESULT slStartScan(SL_HIOT hiot, SL_HMEM mem, uint32_t block);
DZSL_API SL_RESULT slStopScan(SL_HIOT hiot, SL_HMEM mem, uint32_t block);
DZSL_API SL_RESULT slVerifyIo(SL_HIOT hiot, SL_HMEM mem);
DZSL_API SL_RESULT slReadData(SL_HIOT hiot, SL_HMEM mem);
DZSL_API SL_RESULT slWriteData(SL_HIOT hiot, SL_HMEM mem);
/* Sends the client's time (FILETIME) to the server, which takes note of it. */
DZSL_API SL_RESULT slSyncTime(SL_HIOT hiot, uint64_t time);
DZSL_API SL_RESULT slBuildConfigIo(SL_HMEM mem, uint32_t id, const uint16_t* address);
DZSL_API SL_RESULT slBuildIds(SL_HMEM mem, uint32_t id);
DZSL_API SL_RESULT slBuildVerifyIo(SL_HMEM mem, const uint16_t* address);
DZSL_API SL_RESULT slBuildWriteData(SL_HMEM mem, const SL_VALUE* value);

#ifdef __cplusplus
}
#endif

#endif
