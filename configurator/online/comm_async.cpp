/*
 * Runs one serial device: setters store line settings and Apply pushes them to the open device,
 * while a thread watches for input and reports it on the main thread. Open starts that thread, and
 * Close joins it before the device goes. The two threads meet in Shared, whose mutex guards
 * running and the handshake; the thread takes the handshake before it posts an event, and the
 * posted call gives it back after the handler. Posted calls hold Shared weakly, so they may
 * outlive the component.
 */
#include "configurator/online/comm_async.h"

#include "common/MIni.h"
#include "platform/ui/Application.h"

#include <chrono>

namespace {
// Indexed by TBaudRate, so the order must match the enumeration: cbr9600 is 6 and Rates[6] is
// 9600.
constexpr std::uint32_t Rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                   19200, 38400, 56000, 57600, 115200, 128000, 256000};
} // namespace

TComm::TComm() : shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

TComm::~TComm() {
    Close();
    std::lock_guard lock(shared_->m);
    shared_->owner = nullptr;
}

std::string TComm::DevicePath(int port) {
    const std::string def = "/dev/ttyS" + std::to_string(port - 1);
    return ProgramIni ? ProgramIni->ReadString("SerialPort", "COM" + std::to_string(port), def) : def;
}

void TComm::SetPort(std::uint8_t port) {
    if (connected_ || port < 1 || port > 4 || port == port_) return;
    port_ = port;
}

TBaudRate TComm::BaudRate() const {
    for (int i = 0; i < cbr256000; ++i)
        if (Rates[i] == baudRate_) return static_cast<TBaudRate>(i);
    // The loop stops short of the last rate, so 256000 ends here, and so does the 0 of a port
    // whose rate was not set.
    return cbr256000;
}

void TComm::SetBaudRate(int rate) {
    // The argument is an enumerator, not bits per second: 6 stores 9600, while 9600 itself is out
    // of range and keeps the old rate.
    if (rate >= cbr110 && rate <= cbr256000) baudRate_ = Rates[rate];
    Apply();
}

void TComm::SetByteSize(std::uint8_t size) {
    if (size < 3 || size > 8 || size == byteSize_) return;
    byteSize_ = size;
    Apply();
}

TParity TComm::Parity() const {
    return parity_;
}

void TComm::SetParity(int parity) {
    parity_ = parity >= cpODD && parity <= cpSPACE ? static_cast<TParity>(parity) : cpNONE;
    Apply();
}

TStopBits TComm::StopBits() const {
    return stopBits_;
}

void TComm::SetStopBits(int stopBits) {
    stopBits_ = stopBits == csbONE ? csbONE : stopBits == csbONE5 ? csbONE5 : csbTWO;
    Apply();
}

TFlowControl TComm::FlowControl() const {
    return flow_;
}

void TComm::SetFlowControl(int flow) {
    flow_ = flow == cfcHardware ? cfcHardware : flow == cfcXonXoff ? cfcXonXoff : cfcNone;
    Apply();
}

void TComm::SetInBufSize(std::uint32_t size) {
    if (size == 0) return;
    inBufSize_ = size;
    Apply();
}

void TComm::SetOutBufSize(std::uint32_t size) {
    if (size == 0) return;
    outBufSize_ = size;
    Apply();
}

void TComm::SetEventMask(TEventMask mask) {
    if (connected_) return;
    eventMask_ = mask;
}

void TComm::Apply() {
    if (!connected_) return;
    platform::serial::LineSettings s;
    s.baudRate = baudRate_ ? baudRate_ : 256000;
    s.byteSize = byteSize_ ? byteSize_ : 8;
    // The casts carry the numbers over unchanged, so the enumerations here and in platform::serial
    // must keep the same order.
    s.parity = static_cast<platform::serial::Parity>(parity_);
    s.parityCheck = parity_ != cpNONE;
    s.stopBits = static_cast<platform::serial::StopBits>(stopBits_);
    s.flow = static_cast<platform::serial::Flow>(flow_);
    device_.apply(s); // the driver's queue sizes are its own on this platform
}

bool TComm::Open() {
    if (connected_) return false;
    if (device_.open(DevicePath(port_)) != 0) return false;
    connected_ = true;
    Apply();
    // Drops a wake left from an earlier Close, whose thread may have ended without consuming it.
    wake_.consume();
    {
        std::lock_guard lock(shared_->m);
        // Set before the thread starts, since a thread that finds running false ends at once.
        shared_->running = true;
        shared_->handshake = true;
    }
    thread_ = std::thread([this] { EventThread(); });
    // The modem status at once, as an event with every bit set.
    DoCommEvent(0xFFFFFFFF, device_.modemStatus());
    return true;
}

void TComm::Close() {
    if (!connected_) return;
    connected_ = false;
    {
        // Changed under the mutex, so a waiter cannot test its condition and then miss the notify
        // below.
        std::lock_guard lock(shared_->m);
        shared_->running = false;
    }
    // Ends the thread's wait for the port and for the handshake of an event nobody handled.
    shared_->changed.notify_all();
    wake_.wake();
    // The thread uses the device until it is joined, so hanging up and closing come after.
    if (thread_.joinable()) thread_.join();
    device_.hangUp();
    device_.close();
}

std::uint32_t TComm::Read(std::uint8_t* buffer, std::uint32_t count) {
    if (!connected_) return 0;
    return static_cast<std::uint32_t>(device_.read({buffer, count}));
}

std::uint32_t TComm::Write(const std::uint8_t* buffer, std::uint32_t count) {
    if (!connected_) return 0;
    return static_cast<std::uint32_t>(device_.write({buffer, count}, 1000));
}

bool TComm::WaitReadable(int ms) const {
    return connected_ && device_.waitReadable(ms);
}

void TComm::DoCommEvent(std::uint32_t events, std::uint32_t state) {
    if (OnCommEvent) OnCommEvent(this, events, state);
}
void TComm::DoCharReceived(std::uint32_t inQueue) {
    if (OnCharReceived) OnCharReceived(this, inQueue);
}
void TComm::DoCommError(std::uint32_t errors) {
    if (OnCommError) OnCommError(this, errors);
}

bool TComm::AwaitHandshake() {
    std::unique_lock lock(shared_->m);
    shared_->changed.wait(lock, [&] { return shared_->handshake || !shared_->running; });
    if (!shared_->running) return false;
    // Takes the handshake for the event about to be posted; the posted call sets it again.
    shared_->handshake = false;
    return true;
}

void TComm::Post(std::function<void()> dispatch) {
    // The call runs on the main thread; it does nothing once the component is gone, and sets the
    // handshake after its handler, so that at most one event is in flight.
    std::weak_ptr<Shared> weak = shared_;
    platform::ui::application().PostCall([weak, dispatch = std::move(dispatch)] {
        auto shared = weak.lock();
        if (!shared) return;
        {
            std::lock_guard lock(shared->m);
            if (!shared->owner) return;
        }
        // The destructor runs even when the handler throws, so the event thread is not left
        // waiting.
        struct Handshake {
            Shared& s;
            ~Handshake() {
                {
                    std::lock_guard lock(s.m);
                    s.handshake = true;
                }
                s.changed.notify_all();
            }
        } handshake{*shared};
        // The mutex is free while the handler runs, because a handler may call Close, which locks
        // it too.
        dispatch();
    });
}

void TComm::EventThread() {
    // Characters are reported while cevRXCHAR is in the mask; with it missing (Topaxa's port, which the
    // serial link reads itself) the thread only waits for the close. A handler that leaves the bytes unread
    // is not called again until more arrive.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t stalledAt = none;
    for (;;) {
        {
            std::unique_lock lock(shared_->m);
            if (!shared_->running) break;
            if (!(eventMask_ & cevRXCHAR)) {
                shared_->changed.wait(lock, [&] { return !shared_->running; });
                break;
            }
        }
        if (!device_.waitReadable(-1, &wake_)) {
            wake_.consume();
            continue;
        }
        const std::size_t count = device_.inputCount();
        // Unread bytes keep the port readable, so waitReadable would return at once and the loop
        // would spin; the 10 ms wait prevents that and still ends early on Close.
        if (count == stalledAt) {
            std::unique_lock lock(shared_->m);
            shared_->changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return !shared_->running; });
            continue;
        }
        if (!AwaitHandshake()) break;
        const auto inQueue = static_cast<std::uint32_t>(count);
        Post([this, inQueue] { DoCharReceived(inQueue); });
        {
            std::unique_lock lock(shared_->m);
            shared_->changed.wait(lock, [&] { return shared_->handshake || !shared_->running; });
            if (!shared_->running) break;
        }
        // If nothing arrives meanwhile and 10 bytes were reported, a handler that takes 4 leaves 6
        // and gets a new event at once; one that takes none leaves 10, and the thread stays quiet
        // until the count is no longer 10.
        const std::size_t left = device_.inputCount();
        stalledAt = left >= count ? left : none;
    }
}
