// A serial port on termios: opened by device path (the programs map COM1..COM4 to devices through their
// settings), line settings applied with termios2 so that any baud rate can be set, non-blocking reads of
// what is there, writes bounded by a time-out, waits that a Waker ends at once. What termios lacks is
// approximated: 1.5 stop bits are sent as 2, and bytes of 3 or 4 bits as 5 bits (no UART driver of the
// platform offers less).
#pragma once

#include "platform/net/wait.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform::serial {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };
enum class Flow { None, Hardware, XonXoff };

struct LineSettings {
    std::uint32_t baudRate = 9600;
    int byteSize = 8; // 5..8; 3 and 4 are sent as 5
    Parity parity = Parity::None;
    bool parityCheck = false; // received bytes with a parity error are marked
    StopBits stopBits = StopBits::One;
    Flow flow = Flow::None;
    char xonChar = 0x11, xoffChar = 0x13;
};

// Modem status bits, numbered as the Windows platform numbers them.
enum ModemStatus : std::uint32_t { ModemCts = 0x10, ModemDsr = 0x20, ModemRing = 0x40, ModemRlsd = 0x80 };

class Port {
public:
    Port() = default;
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens the device for reading and writing, exclusively; 0 or the errno.
    int open(const std::string& device);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // 0 or the errno of the driver.
    int apply(const LineSettings& settings);
    // What is waiting now, at most out.size() bytes; 0 when nothing waits or the port is closed.
    std::size_t read(std::span<std::uint8_t> out);
    // Writes all of data, waiting at most timeoutMs for room; the bytes written.
    std::size_t write(std::span<const std::uint8_t> data, int timeoutMs);
    // Bytes waiting to be read.
    std::size_t inputCount() const;
    // True when bytes wait to be read within timeoutMs (negative: no end); false on time-out or when the
    // waker was woken.
    bool waitReadable(int timeoutMs, const platform::net::Waker* waker = nullptr) const;
    std::uint32_t modemStatus() const;
    // Drops DTR and RTS and throws away what waits in both directions.
    void hangUp();

private:
    int fd_ = -1;
};

} // namespace platform::serial
