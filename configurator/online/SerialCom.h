// The serial CP link (TSerialCom): under the serial protocols the online function interface hands system,
// module and test requests to it. It carries the CP request header and data over the transfer window's
// serial port inside a character handshake (STX, DLE, ETX, EOT, ACK, NAK, SYN, DLE doubled); under
// protocol 3 system and module requests are framed by a connect block naming the remote station's MAC
// address and a one-byte disconnect. Each operation has one deadline on the link's clock; the link waits
// on the port between passes that read nothing. Main thread only.
#pragma once

#include "configurator/online/OnlineFct.h"
#include "platform/clock/clock.h"

#include <array>
#include <cstdint>
#include <vector>

// The port the link reads and writes.
class SerialLinkPort {
public:
    virtual ~SerialLinkPort() = default;
    // What waits now, at most count bytes; 0 when nothing waits.
    virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) = 0;
    virtual std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count) = 0;
    // Waits at most ms for a byte (a fake port moves the fake clock instead).
    virtual bool WaitReadable(int ms) = 0;
};

// Data sent or received with one module or test operation, at most.
inline constexpr std::uint32_t SerialMaxData = 32768;

class TSerialCom : public SerialCpLink {
public:
    TSerialCom(SerialLinkPort& port, platform::clock::Clock& clock);

    std::uint16_t SystemFunction(std::uint8_t function, std::uint8_t* state) override;
    std::uint16_t ModulFunction(std::uint8_t function, std::uint8_t subFunction, std::uint8_t* buffer,
                                std::uint32_t* length, std::uint8_t* state) override;
    std::uint16_t TestFunction(std::uint8_t function, std::uint8_t subFunction, std::uint8_t* buffer,
                               std::uint32_t* length, std::uint8_t* state) override;
    // Protocol 3: the connect block to the station of the protocol window's remote MAC box.
    std::uint16_t Connect();
    void Disconnect();

    // The clock of the deadlines and of the disconnect's wait (the program's; tests set their own).
    void SetClock(platform::clock::Clock& clock) { clock_ = &clock; }
    // The 43-byte connect block as it goes out (bytes 17-22 the remote MAC address).
    std::array<std::uint8_t, 43> ConnectBlock{};

private:
    enum Kind { KindRequest = 2, KindConnect = 3 };
    void StartRequest();
    void RunSerialLink(const std::uint8_t* data, std::uint32_t length, Kind kind);
    // One exchange: 0, 5824 on time-out, or 5825 for a reply the buffer does not hold; `stopAtAck` ends it
    // once the request is acknowledged (a run request).
    std::uint16_t RunExchange(const std::uint8_t* data, std::uint32_t length, Kind kind,
                              bool stopAtAck = false);
    std::uint16_t ReadReplyHeader();
    void SetTimeout(bool start, std::uint32_t ms);
    bool TimedOut() const;
    void WriteByte(std::uint8_t b);
    void WriteStuffed(const std::uint8_t* data, std::uint32_t length);

    SerialLinkPort& port_;
    platform::clock::Clock* clock_;
    std::uint32_t deadline_ = 0;
    bool timerRunning_ = false;

    std::vector<std::uint8_t> reply_; // the reply buffer of one operation
    std::uint32_t received_ = 0;
    bool overflow_ = false;
    std::array<std::uint8_t, 10> header_{};

    // Link state, one set for the program.
    int linkState_ = 7, phase_ = 1, requestState_ = 2, escape_ = 1;
    // The last reply header read.
    std::uint8_t blockFlag_ = 0, replyState_ = 0;
    std::uint16_t replyResult_ = 0;
    std::uint32_t replyLength_ = 0;
};
