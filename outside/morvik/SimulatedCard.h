// The simulated PLC interface card of the Morvik stand-in: 65536 port bytes behind the device socket.
// Code 2000 prepares the card for the handle, 2008 ends that; 2600 returns a port's byte in byte 6 of the
// port block, 2608 stores byte 6 into the port. Other codes are refused; port requests on a card that is
// not prepared, or with a block too short for the value, fail.
#pragma once

#include "platform/ipc/ipc.h"
#include "protocol/morvik/Morvik.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace morvik {

class SimulatedCard {
public:
    explicit SimulatedCard(std::filesystem::path socketPath = devicePath());
    ~SimulatedCard();
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    // Creates the device socket; false when it cannot (another driver serves it, or the folder is missing).
    bool listen();
    // Serves handles until stop() or until stopFd (when given) becomes readable.
    void run(int stopFd = -1);
    // listen() and run() on a thread of its own, for tests.
    bool start();
    void stop();

    std::uint8_t port(std::uint16_t n) const;
    void setPort(std::uint16_t n, std::uint8_t value);
    // Every request served, in order: its code and its byte count.
    struct Seen {
        std::uint32_t code;
        std::size_t count;
    };
    std::vector<Seen> seen() const;

private:
    Message serve(const Message& request);

    std::filesystem::path path_;
    // Made by listen(), closed by run() when it ends; stop() shuts it down to end run() from another thread.
    platform::ipc::Listener listener_;
    std::thread thread_;
    bool prepared_ = false; // only touched by the serving thread

    mutable std::mutex mutex_; // guards ports_ and seen_, read by tests while the card serves
    std::array<std::uint8_t, 65536> ports_{};
    std::vector<Seen> seen_;
};

} // namespace morvik
