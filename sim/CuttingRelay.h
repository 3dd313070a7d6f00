// A relay on 127.0.0.1 between a client and a PLC's fetch/write port, as a broken line would stand between
// them: it passes every byte both ways, and while cuts are asked for it passes only the first 10 bytes of a
// write request, then closes both sides. It notes the header of every write request that begins through it
// and counts the connections it relays. It can be closed (it then refuses connects) and opened again on the
// same port.
#pragma once

#include "protocol/s5/S5FetchWriteHeader.h"

#include "platform/net/tcp.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class CuttingRelay {
public:
    static constexpr std::size_t kCutAfter = 10; // bytes of a cut write request that pass

    // Relays to the PLC at 127.0.0.1:plcPort and listens on `port` at once (0: the system picks one).
    explicit CuttingRelay(std::uint16_t plcPort, std::uint16_t port = 0);
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    bool listening() const { return listener_.isOpen(); }
    std::uint16_t port() const { return port_; }
    // Stops listening, so that connects are refused, and closes every relayed connection on both sides.
    void close();
    // Listens again on the same port; false when the port cannot be had.
    bool open();

    // The next n write requests are cut.
    void cutWrites(int n);
    // How many write requests were cut so far.
    int cuts() const { return cutsDone_; }
    // How many connections were relayed so far (each reached the PLC).
    std::size_t connections() const { return connections_; }
    // The header of every write request that began through the relay, cut or not.
    std::vector<dataserver::S5HeaderBytes> writes();
    // How many of them went to this data word of this data block.
    int writesTo(std::uint8_t db, std::uint16_t word);

private:
    struct Session {
        platform::net::TcpSocket client, plc;
        platform::net::Waker waker; // woken by close()
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void relay(Session& s);

    const std::uint16_t plcPort_;
    std::uint16_t port_ = 0;
    platform::net::TcpListener listener_;
    platform::net::Waker acceptWaker_;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> cutsDone_{0};
    std::atomic<std::size_t> connections_{0};
    std::mutex mutex_; // guards sessions_, writes_ and cuts_
    int cuts_ = 0;     // write requests still to cut
    std::list<std::unique_ptr<Session>> sessions_;
    std::vector<dataserver::S5HeaderBytes> writes_;
};

} // namespace sim
