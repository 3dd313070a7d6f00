// The CP half of the serial link: answers the PC's handshake on a serial device, hands each request to the
// CP request server as if it came over TCP, and sends the reply back in frames (an upload in blocks of
// BlockBytes data bytes, a download taken in chunks the CP names, the data of a test request asked for when
// its first exchange brings none). Faults can be injected.
#pragma once

#include "dataserver/cpserver/CpServer.h"
#include "platform/net/wait.h"
#include "platform/serial/serial.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

enum class SerialFault {
    None,
    NakOnce,   // the first request frame is answered with DLE NAK
    Silent,    // nothing is ever answered
    LongFrame, // the first reply frame is longer than any reply buffer of the PC (40000 data bytes)
};

class SerialCp {
public:
    static constexpr std::uint32_t BlockBytes = 512;

    SerialCp(cponline::CpServer& server, platform::serial::Port& port, SerialFault fault,
             std::function<void(const cponline::CpRequestHeader&)> record);
    // Serves until the waker is woken.
    void Run(platform::net::Waker& stop);
    // Requests the station answers itself (header, data -> reply header and data); false: the server's.
    std::function<bool(const cponline::CpRequestHeader&, std::span<const std::uint8_t>,
                       std::vector<std::uint8_t>&)>
        ServeOwn;
    // Told of the link's framing as the PC sends it: "connect" for a connect block, "disconnect" for the
    // disconnect byte.
    std::function<void(const char*)> OnLinkEvent;

private:
    bool Next(std::uint8_t& b);
    bool Expect(std::uint8_t b);
    void Send(std::initializer_list<std::uint8_t> bytes);
    void SendFrame(const std::vector<std::uint8_t>& frame);
    // One exchange after the PC's STX; false when the link broke off.
    bool Exchange();
    std::vector<std::uint8_t> Serve(const std::vector<std::uint8_t>& request);

    cponline::CpServer& server_;
    platform::serial::Port& port_;
    SerialFault fault_;
    std::function<void(const cponline::CpRequestHeader&)> record_;
    platform::net::Waker* stop_ = nullptr;
    bool nakDone_ = false, longDone_ = false;
    // An upload in blocks: the server's reply, and how much of its data went out.
    std::vector<std::uint8_t> pending_;
    std::size_t pendingSent_ = 0;
    // The header of a test request whose announced data the CP asked for (empty: none); the next exchange
    // repeats it and brings them.
    std::vector<std::uint8_t> awaitedHeader_;
    // A download in chunks: the header, and the data received so far.
    std::vector<std::uint8_t> download_;
    std::uint32_t downloadTotal_ = 0;
};

} // namespace sim
