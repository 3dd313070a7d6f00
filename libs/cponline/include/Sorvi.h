/* The CP online library for IP (Sorvi): the client side of the CP online protocol on TCP port 7777, and an
 * ICMP echo. Every entry point returns a 16-bit status: 0 success, 3 time-out (the socket is then closed),
 * 6 a read answered with result 0 and no data, 18 a transport failure, 65535 no local address, otherwise
 * a Windows socket error number or the CP's non-zero result word. Calls must not overlap. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest reply a caller's buffer must hold; a reply that announces more is a transport failure. */
#define SORVI_MAX_REPLY_BYTES (1024u * 1024u)
/* The largest request data that one call sends. */
#define SORVI_MAX_REQUEST_BYTES 65535u

enum SorviStatus {
    SorviOk = 0,
    SorviTimeout = 3,
    SorviNoData = 6,
    SorviTransportError = 18,
    SorviNoAddress = 65535
};

/* mode 1 open, 2 connect to port 7777 of the IPv4 address in address[0..3] (network order), 3 disconnect;
 * any other mode does nothing. addressSize is not used. */
uint16_t CpConnectFct(uint8_t mode, uint8_t* address, int32_t addressSize);
/* A system request (group 0x40); the reply's state byte goes to *state, its result is returned. */
uint16_t CpSystemFct(uint8_t function, uint8_t* state);
/* A module request (group 0x41) with *length bytes of buffer as data. Function 1 reads the reply's data
 * into buffer and sets *length to their count; other functions leave 10 in *length. */
uint16_t CpModulFct(uint8_t function, uint8_t subFunction, uint8_t* buffer, uint32_t* length, uint8_t* state);
/* A test request (group 0x42): as CpModulFct, with the reply's data read for every function. */
uint16_t CpTestFct(uint8_t function, uint8_t subFunction, uint8_t* buffer, uint32_t* length, uint8_t* state);
/* The connected socket's local port (network order) and IPv4 address, then 8 zero bytes (14 bytes). */
uint16_t CpAdrFct(int32_t reserved, int32_t card, uint8_t* buffer, int32_t bufferSize);
/* One ICMP echo to address[0..3]; *time holds the time-out in ms on entry and the round-trip time on
 * success; the first 12 bytes of the echo reply go to reply. size is not used (the payload is 32 bytes). */
uint16_t PingFct(uint8_t* address, int32_t size, uint8_t* reply, uint32_t* time);

typedef uint16_t (*CpConnectFctType)(uint8_t, uint8_t*, int32_t);
typedef uint16_t (*CpSystemFctType)(uint8_t, uint8_t*);
typedef uint16_t (*CpModulFctType)(uint8_t, uint8_t, uint8_t*, uint32_t*, uint8_t*);
typedef uint16_t (*CpTestFctType)(uint8_t, uint8_t, uint8_t*, uint32_t*, uint8_t*);
typedef uint16_t (*CpAdrFctType)(int32_t, int32_t, uint8_t*, int32_t);
typedef uint16_t (*PingFctType)(uint8_t*, int32_t, uint8_t*, uint32_t*);

#ifdef __cplusplus
}
#endif
