// The online function interface: every online window of Topaxa reaches a CP through here. Under the
// protocols H1 (0) and IP (1) it calls the entry points of the online library the window has loaded,
// binding each by name on every call; under the serial protocols (2, 3) it hands the request to the serial
// CP link. It also turns the 16-bit results into message texts. Main thread only.
#pragma once

#include "platform/dynlib/dynlib.h"

#include <cstdint>
#include <string>

// The online library of a window: none (nullptr) or a loaded library.
using OnlineLibrary = const platform::dynlib::Library*;

// The online protocol that the protocol window holds: 0 H1, 1 IP, 2 serial, 3 serial with connect block.
// Every operation reads it at the moment of the call.
extern std::uint8_t OnlineProtocol;
// Set by a successful open of the connect sequence, cleared by the close; one for the program.
extern std::uint8_t OnlineOpened;
// The request-in-progress mark of the overall status window, set for the duration of CallCpTest.
extern bool CpRequestMark;
// The result a diagnosis window left for the next result display of the test or transfer window; 0 none.
extern std::uint16_t PendingOnlineError;
// Whether the test window holds an open connection (a ping is then refused).
extern bool TestFormConnected;

// The serial CP link, as the online interface hands requests to it under protocols 2 and 3.
class SerialCpLink {
public:
    virtual ~SerialCpLink() = default;
    virtual std::uint16_t SystemFunction(std::uint8_t function, std::uint8_t* state) = 0;
    virtual std::uint16_t ModulFunction(std::uint8_t function, std::uint8_t subFunction, std::uint8_t* buffer,
                                        std::uint32_t* length, std::uint8_t* state) = 0;
    virtual std::uint16_t TestFunction(std::uint8_t function, std::uint8_t subFunction, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint8_t* state) = 0;
};
// The link the serial protocols use; without one their requests give 5338 (the port cannot be opened).
void SetSerialCpLink(SerialCpLink* link);

// 5770 for a station address of all zeros under the protocol in force (000.000.000.000 under IP,
// 000000000000 under H1, also as a symbolic name): the unset address, which names no station; else 0 (a
// text that is no address is refused by the connect itself).
std::uint16_t CheckStationAddress(const std::string& address);
// Connect (mode 1) or disconnect (any other mode): the first non-zero result, or 0. A station address of
// all zeros is refused (5770) before the library is asked.
std::uint16_t OnlineConnect(OnlineLibrary lib, const std::string& address, int mode);
// function 1 state, 2 stop, 3 run.
std::uint16_t CallCpSystem(OnlineLibrary lib, std::uint8_t function, std::uint8_t* state);
// function 1 read, 2 write, 3 delete, 4 copy to flash; *length bytes of buffer go out, a read comes back
// into buffer with its count in *length. A download passes the caller's buffer (a mapped file) uncopied.
std::uint16_t CallCpModul(OnlineLibrary lib, std::uint8_t function, std::uint8_t subFunction,
                          std::uint8_t* buffer, std::uint32_t* length, std::uint8_t* state);
// As CallCpModul in the test group. The reply lands in a buffer of the library's largest reply and at
// most `capacity` bytes of it are copied back into the caller's buffer, so no window buffer overruns.
std::uint16_t CallCpTest(OnlineLibrary lib, std::uint8_t function, std::uint8_t subFunction,
                         std::uint8_t* buffer, std::uint32_t* length, std::uint8_t* state,
                         std::uint32_t capacity);
// Always the library (there is no serial form).
std::uint16_t CallCpAdr(OnlineLibrary lib, std::int32_t function, std::int32_t card, std::uint8_t* buffer,
                        std::int32_t size);

std::string H1ErrorText(std::uint16_t result);
std::string IpErrorText(std::uint16_t result);
// The text of a result as the windows show it: IpErrorText under IP, H1ErrorText otherwise.
std::string OnlineErrorText(std::uint16_t result);
std::string CpStateText(std::uint8_t state);

// The message numbers behind the two error texts (0 for IpErrorText's formatted 5334, 9 for text 9).
unsigned H1ErrorNumber(std::uint16_t result);
unsigned IpErrorNumber(std::uint16_t result);
