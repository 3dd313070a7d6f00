// The adapter binding of one open handle: a packet socket on one Ethernet interface. It sends whole
// frames (padded to the Ethernet minimum, as an adapter does) and applies the packet filter that the
// transport sets to what it reads.
#pragma once

#include "driver/OpenInstance.h"

#include <string>

namespace harvo {

class PacketAdapter : public Adapter {
public:
    // Binds to the interface; ok() tells whether that worked, error() why not.
    explicit PacketAdapter(const std::string& interfaceName);
    // Why no adapter can be bound to the interface of that name ("no interface eth0"), or "" when the
    // system has it. Needs no right.
    static std::string InterfaceProblem(const std::string& interfaceName);
    ~PacketAdapter() override;
    PacketAdapter(const PacketAdapter&) = delete;
    PacketAdapter& operator=(const PacketAdapter&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    int fd() const { return fd_; }

    int sendFrame(ByteSpan head, ByteSpan data) override;
    bool setPacketFilter(std::uint32_t filter) override;
    Mac currentAddress() override;
    Mac permanentAddress() override;

    // Reads one waiting frame; false when none is there. `frame` is empty when the filter refused it.
    bool receive(Bytes& frame);
    // Whether the packet filter lets a frame to this destination through.
    bool passes(const Mac& destination) const;

private:
    int fd_ = -1;
    int ifindex_ = 0;
    std::string name_;
    std::string error_;
    std::uint32_t filter_ = 0;
    bool promiscuous_ = false;
    bool allMulticast_ = false;
};

} // namespace harvo
