// Two H1 stations joined by an in-memory wire, ticked by hand: every millisecond the frames on the wire
// are delivered and both engines run, every ten the protocol timers count down. A filter may drop frames.
#pragma once

#include "driver/OpenInstance.h"

#include <deque>
#include <functional>
#include <map>
#include <string>

namespace harvo::test {

struct Completed {
    std::unique_ptr<IoRequest> request;
    std::uint32_t status = 0;
    std::size_t bytes = 0;
    std::uint16_t le16(std::size_t off) const;
};

class Station : public Adapter {
public:
    Station(Mac mac, std::uint32_t maxVBs = 8, std::uint32_t packetFilter = 0x0A);

    int sendFrame(ByteSpan head, ByteSpan data) override;
    bool setPacketFilter(std::uint32_t f) override {
        filter = f;
        return true;
    }
    Mac currentAddress() override { return mac; }
    Mac permanentAddress() override { return mac; }

    // Issues a request; returns its tag. Completions land in `done` under the tag.
    std::uint64_t issue(std::uint32_t code, Bytes buffer);
    bool isDone(std::uint64_t tag) const { return done.count(tag) != 0; }
    Completed& result(std::uint64_t tag) { return done.at(tag); }
    void initialise();

    Mac mac;
    std::uint32_t filter = 0;
    Station* peer = nullptr;
    std::function<bool(const Bytes&)> drop; // true: the frame is lost on the way out
    std::vector<Bytes> sent;
    std::deque<Bytes> inbox;
    std::map<std::uint64_t, Completed> done;
    std::map<std::uint64_t, Bytes> earlyIds; // transport opens: the buffer as the id notice saw it
    std::unique_ptr<OpenInstance> inst;
    std::uint64_t nextTag = 1;
};

class Wire {
public:
    explicit Wire(std::uint32_t maxVBs = 8);
    void run(std::uint32_t ms);
    // Runs until the request completes or the limit passes; true when it completed.
    bool runUntil(Station& s, std::uint64_t tag, std::uint32_t limitMs);

    Station a;
    Station b;
    std::uint32_t now = 0;
};

// Block builders.
Bytes connectBlock(std::uint8_t kind, const Mac& remote, const std::string& localTsap,
                   const std::string& remoteTsap, const std::string& connectData = "");
Bytes transferBlock(std::uint16_t id, ByteSpan data, bool more = false);
Bytes receiveBlock(std::uint16_t id, std::size_t capacity);
Bytes closeBlock(std::uint32_t idOrIndex);
ByteSpan receivedData(const Completed& c);

constexpr Mac MacA{0x02, 0, 0, 0, 0, 0x01};
constexpr Mac MacB{0x02, 0, 0, 0, 0, 0x02};

} // namespace harvo::test
