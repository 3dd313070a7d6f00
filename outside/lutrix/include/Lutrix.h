/* Stand-in for the Profibus interface library Lutrix (not part of the suite): four entry points, named
 * here after the ordinals by which the class-2 master library imports them. It talks to the simulated DP
 * master dpsim (sim/dpsim) through the device socket "dpsim" in the runtime folder; a request waits for
 * dpsim's answer, so its confirmation is there at the next poll.
 *
 * A message is an 8-byte header (bytes 2 service layer, 3 service code, 4 primitive: 1 confirmation,
 * 2 indication, 0 in requests; 6-7 result, little-endian) and its data. The data length of a request
 * follows from its service: layer 5 code 27: 46 bytes; layer 11 code 193: 40; code 194: 4; every other
 * layer-11 request: 6 + the 16-bit little-endian count in its bytes 0-1 (at most 240 in all). */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUTRIX_HEADER_BYTES 8
#define LUTRIX_DATA_MAX 240

/* Ordinal 1: starts the interface (the caller passes 0xD0000000, 576, 0). 0 when started. */
int32_t LutrixStart(uint32_t mode, uint32_t size, uint32_t reserved);
/* Ordinal 3: ends it. 0 when ended. */
int32_t LutrixEnd(void);
/* Ordinal 12: 0 nothing arrived, 1 a message is in header and data (*size in: the data buffer's size, out:
 * the bytes delivered), any other value an error code. */
int32_t LutrixPoll(uint8_t* header, uint8_t* data, uint32_t* size);
/* Ordinal 20: sends a request; 0 when accepted, and the header's result field then tells whether the
 * master took it (0) or refused it (1). */
int32_t LutrixSend(uint8_t* header, const uint8_t* data, uint32_t reserved);

typedef int32_t (*LutrixStartType)(uint32_t, uint32_t, uint32_t);
typedef int32_t (*LutrixEndType)(void);
typedef int32_t (*LutrixPollType)(uint8_t*, uint8_t*, uint32_t*);
typedef int32_t (*LutrixSendType)(uint8_t*, const uint8_t*, uint32_t);

#ifdef __cplusplus
}
#endif
