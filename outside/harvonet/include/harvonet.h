/* Harvonet: the user-mode H1 library over the H1 transport engine Harvo. It opens the device (the
 * daemon's socket, named by the environment variable HARVONET_DEVICE or else "Harvo.sock" in the runtime
 * folder) and maps its calls onto the device control requests. Blocks are those of the device interface:
 * the 82-byte connect block and the 14-byte transfer header followed by its data area.
 *
 * Every call returns a 16-bit result: 0 = the request was passed to the driver and will complete;
 * H1_NOT_OPEN (10) = the driver is not open; H1_NO_DRIVER (13) = the request could not reach the driver.
 * A call that returned 0 completes later: the library writes the answer into the caller's block (which
 * must stay valid until then) and calls the completion's signal function on its own thread. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define H1_OK 0
#define H1_NOT_OPEN 10
#define H1_NO_DRIVER 13

typedef struct H1Completion {
    void (*signal)(void* context); /* called once when the request has completed */
    void* context;
} H1Completion;

/* Opens the device and initialises the transport. 0 = open. */
uint16_t H1DriverOpen(void);
/* Shuts the transport down (every held request completes) and closes the device. */
uint16_t H1DriverClose(void);
/* Opens an endpoint with the 82-byte connect block (kind 1 active, 0x81 passive, 2/4/8 datagram). For a
 * transport connection the connection id stands at offset 76 when the call returns; the result follows at
 * offset 80 when it completes. */
uint16_t H1Connect(uint8_t* connectBlock, H1Completion* completion);
/* Closes the endpoint with that id; the close completes inside the library. */
uint16_t H1Disconnect(uint32_t id);
/* Sends the data after the transfer header; the result at offset 12 when it completes. */
uint16_t H1Send(uint8_t* transferHeader, H1Completion* completion);
/* Receives into the area after the transfer header; count at offset 10, result at 12 when it completes. */
uint16_t H1Receive(uint8_t* transferHeader, H1Completion* completion);

#ifdef __cplusplus
}
#endif
