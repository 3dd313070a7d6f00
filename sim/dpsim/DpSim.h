// A simulated DP master (class 1) behind the device socket "dpsim": it answers the Lutrix stand-in's
// requests with confirmations of the same service code, holds a mode (STOP, CLEAR, OPERATE) and a stored
// configuration image moved in 230-byte segments, and records what it was sent. Tests steer it through
// the same socket (dplink commands) or through its methods.
#pragma once

#include "platform/ipc/ipc.h"
#include "protocol/dplink/DpLink.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace dpsim {

class DpSim {
public:
    explicit DpSim(std::filesystem::path socketPath);
    ~DpSim();
    DpSim(const DpSim&) = delete;
    DpSim& operator=(const DpSim&) = delete;

    bool listen();
    // Serves every client until stop() or until stopFd (when given) becomes readable.
    void run(int stopFd = -1);
    bool start(); // listen() and run() on a thread of its own
    void stop();

    // How often a client ended the interface (LutrixEnd): a master closed, not just a link dropped.
    int Ends();

    // One message from a client and its answer (public for the fuzz test).
    std::vector<std::uint8_t> Serve(std::span<const std::uint8_t> message);

private:
    struct Queued {
        std::uint8_t header[dplink::kHeaderBytes];
        std::vector<std::uint8_t> data;
    };
    void Confirm(std::uint8_t layer, std::uint8_t code, std::vector<std::uint8_t> data = {});
    std::vector<std::uint8_t> Request(std::span<const std::uint8_t> header,
                                      std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> Control(std::span<const std::uint8_t> args);
    static std::vector<std::uint8_t> Answer(std::uint8_t code, std::uint16_t result = 0);
    static std::vector<std::uint8_t> Data(std::span<const std::uint8_t> bytes);

    std::filesystem::path path_;
    platform::ipc::Listener listener_;
    std::thread thread_;

    std::mutex mutex_; // guards everything below (the serving thread and the test's calls)
    std::deque<Queued> queue_;
    std::uint8_t mode_ = 0x40;
    bool silent_ = false;
    int refuseSends_ = 0;
    int negatives_ = 0;
    int pollCode_ = 0;
    bool holdStart_ = false;
    bool startHeld_ = false;
    std::uint16_t announce_ = 0;
    std::vector<std::uint8_t> image_;    // the stored image
    std::vector<std::uint8_t> incoming_; // a download in progress
    std::uint16_t incomingSegments_ = 0;
    std::uint16_t uploadNext_ = 0;
    std::vector<std::uint8_t> parameters_;
    std::vector<std::uint8_t> log_;
    int ends_ = 0;
};

} // namespace dpsim
