// The H1 transport channel of one connection: the S5 fetch/write telegrams of the TCP channel, carried as
// messages of an ISO transport connection that the H1 library Harvonet opens through the H1 driver. Each
// call of the library completes later; the channel waits for it beside the connection's events.
#pragma once

#include "dataserver/TcpChannel.h"
#include "outside/harvonet/include/harvonet.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dataserver {

// The entry points of Harvonet, bound by name; a missing one makes its call answer 13 (no driver).
struct HarvonetCalls {
    std::uint16_t (*H1DriverOpen)() = nullptr;
    std::uint16_t (*H1DriverClose)() = nullptr;
    std::uint16_t (*H1Connect)(std::uint8_t* connectBlock, H1Completion* completion) = nullptr;
    std::uint16_t (*H1Disconnect)(std::uint32_t id) = nullptr;
    std::uint16_t (*H1Send)(std::uint8_t* transferHeader, H1Completion* completion) = nullptr;
    std::uint16_t (*H1Receive)(std::uint8_t* transferHeader, H1Completion* completion) = nullptr;
};

constexpr std::size_t kH1HeadSize = 65; // the head record copy of an H1 connection
constexpr std::size_t kH1ConnectBlockSize = 82;
constexpr std::size_t kH1TransferHeaderSize = 14;
constexpr std::size_t kH1MaxTsap = 16; // the connect block's TSAP fields
constexpr int kH1PollPeriodMs = 10;    // H1 job records carry no period

using H1ConnectBlock = std::array<std::uint8_t, kH1ConnectBlockSize>;

// The connect block of an active transport connection from the head record copy: local TSAP length at
// byte 1 and its text from byte 2 (L characters), the remote MAC address at L + 7, the remote TSAP
// length at L + 15 and its text from L + 16. nullopt, with the reason in `why`, when a TSAP is longer than
// 16 characters or the remote part lies beyond the 65-byte head record copy.
std::optional<H1ConnectBlock> BuildH1ConnectBlock(std::span<const std::uint8_t> head,
                                                  std::string* why = nullptr);

// The 14-byte transfer header: connection id at 4-7, data length at 8-9, offset 0 and result 0.
std::array<std::uint8_t, kH1TransferHeaderSize> BuildH1TransferHeader(std::uint32_t id, std::uint16_t length);

struct H1Call;

class H1Channel : public TcpChannel {
public:
    H1Channel(ConnContext& ctx, ConnRecord& rec, const HarvonetCalls& harvonet);
    ~H1Channel() override;

    int Open() override;
    int Connect(int timeoutMs) override;
    int Poll() override;
    void Close(std::uint16_t stateCode) override;

    // The acknowledgement and the data of a fetch arrive as one message: one receive of 16 + data bytes.
    int Fetch(S5Zugr& block, int timeoutMs) override;
    // In the IPK mode a written item's block is registered again at once, so that the PLC sends it with
    // the new value.
    int IpkWrite(S5Item& item) override;

    // One send is one message. A receive takes the bytes of as many messages as it needs for n bytes.
    int Receive(std::uint8_t* buf, std::size_t n, int timeoutMs, int events) override;
    int Send(const std::uint8_t* buf, std::size_t n, int timeoutMs, int events) override;

protected:
    int WaitForNextCycle(int periodMs) override;
    // The IPK loop records every telegram header it receives (reply, 16 bytes) before looking at it.
    void TraceIpkHeader() override;
    // The IPK loop reports every served item whose block has arrived, a written one with the value it had
    // before the write; an item of a topic that is not open loses its active flag after the "Active
    // Item: ... in Closed Topic" line.
    int ServeIpkItem(S5Item& item, bool arrived) override;

private:
    // Passes a call to the library and waits for its completion, the events of the mask or the
    // deadline. 0 when it completed; ChStop for the library's 10 or 13 or the stop event; ChWriteRequest,
    // ChNewBlock; ChTimeout. A call that did not complete stays with the library until it does.
    int Run(std::uint16_t (*fn)(std::uint8_t*, H1Completion*), H1Call* call, int timeoutMs, unsigned mask);
    // One receive of at most `capacity` bytes: 0 and the count, or the wait's result, or the call's result.
    int ReceiveMessage(std::uint8_t* dst, std::size_t capacity, int timeoutMs, unsigned mask,
                       std::size_t& count, std::uint16_t& result);
    int Await(H1Call* call, int timeoutMs, unsigned mask);
    void Abandon(H1Call*& call);
    void Refuse(const std::string& why);

    HarvonetCalls harvonet_;
    platform::net::Waker completion_; // woken when a call of this channel completes
    std::uint32_t id_ = 0;
    bool haveId_ = false;
    // A receive that an event interrupted: still with the library, taken up by the next receive.
    H1Call* pendingReceive_ = nullptr;
};

// The worker of an H1 transport connection over the given entry points.
int Tp4ConnectionThread(ConnContext& ctx, ConnRecord& rec, const HarvonetCalls& harvonet);
WorkerFunction H1Worker(const HarvonetCalls& harvonet);

} // namespace dataserver
