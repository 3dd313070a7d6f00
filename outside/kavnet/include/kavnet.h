/* Kavnet: the library through which the data server passes jobs to a CP in the same computer (a stand-in:
 * the suite does not deliver it). Its CP is a process behind a device socket: the environment variable
 * KAVNET_DEVICE names it, else "Kavnet.sock" in the runtime folder (the simulated PLC `s5plc --ipc` serves
 * one).
 *
 * Every call returns a 16-bit result: 0 = done (for ipc_DriverEntry: the job ran and its status word is
 * valid); KAVNET_NOT_OPEN = the library is not open; KAVNET_NO_CP = the CP cannot be reached;
 * KAVNET_BAD_CARD = a card other than 0; KAVNET_BAD_JOB = a job code other than fetch and write, or a job
 * block whose byte count is not KAVNET_JOB_COUNT. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KAVNET_OK 0
#define KAVNET_NOT_OPEN 16
#define KAVNET_NO_CP 17
#define KAVNET_BAD_CARD 18
#define KAVNET_BAD_JOB 19

/* Job codes. */
#define KAVNET_JOB_FETCH 2400 /* the area range of the block into its data field */
#define KAVNET_JOB_WRITE 2408 /* the data field into the area range */

/* The job block, little-endian except the data (PLC byte order). */
#define KAVNET_JOB_COUNT 8218u /* offset 0, u32: the bytes after the count field */
#define KAVNET_JOB_SIZE (4u + KAVNET_JOB_COUNT)
#define KAVNET_OFF_AREA 4    /* u16: area code, two letters, high byte first ("DB" = 0x4442) */
#define KAVNET_OFF_DB 6      /* u16: data block number */
#define KAVNET_OFF_START 8   /* u16: start in the area's unit */
#define KAVNET_OFF_LENGTH 10 /* u16: length in the area's unit */
#define KAVNET_OFF_NN 12     /* u16: 0x4E4E */
#define KAVNET_OFF_TILE 20   /* u16: fetch: the connection's tile offset; write: 0 */
#define KAVNET_OFF_STATUS 24 /* u16 out: the job's status, 0 done */
#define KAVNET_OFF_DATA 26   /* the data */
#define KAVNET_DATA_MAX (KAVNET_JOB_SIZE - KAVNET_OFF_DATA)

/* What the library and its CP say to each other over the device socket, one message each way:
 * request = u16 job code, u16 card, the job block; answer = u16 result, the job block as the CP left it. */
#define KAVNET_MSG_HEAD 4u

/* Opens the CP device. 0 = open. */
uint16_t ipc_DriverOpen(void);
/* Closes the CP device. */
uint16_t ipc_DriverClose(void);
/* Runs one job on the card and waits for it; the CP writes status and data into the caller's block. */
uint16_t ipc_DriverEntry(uint16_t code, uint16_t card, uint8_t* jobBlock);

#ifdef __cplusplus
}
#endif
