// A CP on 127.0.0.1 for trying the transfer and test windows: the CP request server of the data server,
// serving a stored image (a file) or a scripted connection table of N TCP jobs, over TCP or as the CP half
// of the serial link. Every request it serves is recorded (group, sub-function, function, length).
#pragma once

#include "protocol/cprequest/CpRequestHeader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct CpStationOptions {
    std::string image;         // the stored image file (created empty when absent); or
    int jobs = -1;             // a scripted table of this many TCP connections, the image kept in memory
    std::uint16_t port = 7777; // TCP port on 127.0.0.1 (0: the system picks one)
    std::string serial;        // serve the serial link on this device instead of TCP
    std::string fault;         // on the serial link: "nak" (the first request), "silent", "long" (a reply)
    std::string record;        // append each request as a line "group sub function length" to this file
};

class CpStation {
public:
    explicit CpStation(CpStationOptions options);
    ~CpStation();
    CpStation(const CpStation&) = delete;
    CpStation& operator=(const CpStation&) = delete;

    // 0, or the socket error of a failing listen (or the errno of a serial device that does not open).
    int Start();
    // Why Start failed, naming what failed: the image, the serial device or the listening port.
    const std::string& Problem() const;
    void Stop();
    std::uint16_t Port() const;

    // The requests served so far, in order.
    std::vector<cponline::CpRequestHeader> Requests() const;
    // On the serial link: "connect", "disconnect" and "request GROUP SUB FUNCTION" in the order the PC sent
    // them.
    std::vector<std::string> LinkEvents() const;
    // The stored image area (64 KiB).
    std::vector<std::uint8_t> Image() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace sim
