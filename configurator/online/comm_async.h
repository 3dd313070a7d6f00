// TComm: one serial port COM1..COM4 as a component: line settings as properties, reads and writes of what
// is there, and a thread that waits for the port's events (characters received, line errors) and hands
// them to the main thread through the form layer's posted calls, one at a time. COMn is the device named by
// key "COMn" of section "SerialPort" of the program INI file (default /dev/ttyS<n-1>).
#pragma once

#include "platform/net/wait.h"
#include "platform/serial/serial.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum TBaudRate {
    cbr110,
    cbr300,
    cbr600,
    cbr1200,
    cbr2400,
    cbr4800,
    cbr9600,
    cbr14400,
    cbr19200,
    cbr38400,
    cbr56000,
    cbr57600,
    cbr115200,
    cbr128000,
    cbr256000
};
enum TParity { cpNONE, cpODD, cpEVEN, cpMARK, cpSPACE };
enum TStopBits { csbONE, csbONE5, csbTWO };
enum TFlowControl { cfcNone, cfcHardware, cfcXonXoff };
// The members of an event mask.
enum TEventMaskBit : std::uint32_t {
    cevBREAK = 0x40,
    cevCTS = 0x08,
    cevDSR = 0x10,
    cevERR = 0x80,
    cevRING = 0x100,
    cevRLSD = 0x20,
    cevRXCHAR = 0x01,
    cevRXFLAG = 0x02,
    cevTXEMPTY = 0x04
};
using TEventMask = std::uint32_t;

using TOnCommEvent = std::function<void(void* sender, std::uint32_t events, std::uint32_t state)>;
using TOnCharReceived = std::function<void(void* sender, std::uint32_t inQueue)>;
using TOnCommError = std::function<void(void* sender, std::uint32_t errorCode)>;

class TComm {
public:
    TComm();
    virtual ~TComm();
    TComm(const TComm&) = delete;
    TComm& operator=(const TComm&) = delete;

    // Taken only while closed, only 1..4 and only when different.
    std::uint8_t Port() const { return port_; }
    void SetPort(std::uint8_t port);
    TBaudRate BaudRate() const;
    void SetBaudRate(int rate); // a value outside the enumeration changes nothing but still applies
    std::uint8_t ByteSize() const { return byteSize_; }
    void SetByteSize(std::uint8_t size); // only 3..8 and only when different
    TParity Parity() const;
    void SetParity(int parity);
    TStopBits StopBits() const;
    void SetStopBits(int stopBits);
    TFlowControl FlowControl() const;
    void SetFlowControl(int flow);
    std::uint32_t InBufSize() const { return inBufSize_; }
    std::uint32_t OutBufSize() const { return outBufSize_; }
    void SetInBufSize(std::uint32_t size); // non-zero only
    void SetOutBufSize(std::uint32_t size);
    TEventMask EventMask() const { return eventMask_; }
    void SetEventMask(TEventMask mask); // ignored while open
    bool Connected() const { return connected_; }

    TOnCommEvent OnCommEvent;
    TOnCharReceived OnCharReceived;
    TOnCommError OnCommError;

    // False when open already or the device does not open.
    bool Open();
    void Close();
    // At most count bytes of what waits now; 0 when closed.
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count);
    // The bytes written within 1000 ms; 0 when closed.
    std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count);
    // Waits at most ms for a byte to read (the serial link's wait between empty passes).
    bool WaitReadable(int ms) const;

    // The device of COMn.
    static std::string DevicePath(int port);

protected:
    virtual void DoCommEvent(std::uint32_t events, std::uint32_t state);
    virtual void DoCharReceived(std::uint32_t inQueue);
    virtual void DoCommError(std::uint32_t errors);

private:
    void Apply();
    void EventThread();
    // Waits until the last posted event was handled; false when the port closes meanwhile.
    bool AwaitHandshake();
    void Post(std::function<void()> dispatch);

    std::uint8_t port_ = 0;
    std::uint32_t baudRate_ = 0; // 0 reads as cbr256000, as a new component's
    std::uint8_t byteSize_ = 0;
    TParity parity_ = cpNONE;
    TStopBits stopBits_ = csbONE;
    TFlowControl flow_ = cfcNone;
    std::uint32_t inBufSize_ = 0, outBufSize_ = 0;
    TEventMask eventMask_ = 0;

    platform::serial::Port device_;
    platform::net::Waker wake_; // Close ends the event thread's wait
    std::thread thread_;
    bool connected_ = false; // the main thread's view
    // Shared with the event thread and the posted calls (which may run after Close or the destructor).
    struct Shared {
        std::mutex m; // guards running, handshake
        std::condition_variable changed;
        bool running = false;
        bool handshake = true;  // set: the last posted event was handled
        TComm* owner = nullptr; // cleared when the component goes; posted calls then do nothing
    };
    std::shared_ptr<Shared> shared_;
};
