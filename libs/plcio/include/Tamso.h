// The port I/O library "Tamso": byte-wide reads and writes of the ports of a PLC interface card through
// the port driver Morvik, in the device access call shape of the suite.
//
// Call DriverOpen once, then any number of DriverEntry, IoRead and IoWrite calls (from several threads at
// a time if need be), then DriverClose. Opening and closing must not overlap other calls.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Statuses.
#define TAMSO_DONE 0
#define TAMSO_NOT_OPEN                                                                                       \
    3                    // the device is not open (DriverOpen: it is open already; DriverEntry also: the
                         // driver accepted the request but it failed)
#define TAMSO_IO_ERROR 4 // the device cannot be opened, the driver refused a request, or the open failed
#define TAMSO_NO_EVENT 6 // no completion event could be created for the call

// Control codes of the card.
#define TAMSO_OPEN 2000
#define TAMSO_CLOSE 2008
#define TAMSO_READ_PORT 2600
#define TAMSO_WRITE_PORT 2608

// Request block of DriverEntry: a 32-bit little-endian byte count n, then n data bytes that go to the
// driver and receive its answer; after a successful call the count holds the number of bytes returned.
#define TAMSO_COUNT_SIZE 4
// Port block, the data of TAMSO_READ_PORT and TAMSO_WRITE_PORT (count 10): 16-bit 1, 16-bit port number,
// 16-bit 1, the value byte (written, or read), three unused bytes.
#define TAMSO_PORT_BLOCK_SIZE 10
#define TAMSO_PORT_NUMBER 2
#define TAMSO_PORT_VALUE 6
// Largest n that the driver takes; a larger request is refused (4).
#define TAMSO_MAX_DATA 60000

uint16_t DriverOpen(void);
uint16_t DriverClose(void);
// Card is taken for the call shape and not used: one device serves the process.
uint16_t DriverEntry(uint32_t Function, uint32_t Card, unsigned char* pBuffer);
// The byte of port nIdx (its low 16 bits); 0 when the read failed.
uint8_t IoRead(uint32_t nIdx);
void IoWrite(uint32_t nIdx, uint8_t Value);

typedef uint16_t (*DriverOpenFn)(void);
typedef uint16_t (*DriverCloseFn)(void);
typedef uint16_t (*DriverEntryFn)(uint32_t, uint32_t, unsigned char*);
typedef uint8_t (*IoReadFn)(uint32_t);
typedef void (*IoWriteFn)(uint32_t, uint8_t);

#ifdef __cplusplus
}
#endif
