// The TCP channel of one connection: S5 fetch/write telegrams to a PLC's CP, either polling every access
// block of the connection and writing changed items, or (IPK) registering the blocks and taking the data
// that the PLC sends by itself.
#pragma once

#include "dataserver/ConnRecord.h"
#include "protocol/s5/S5FetchWriteHeader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace dataserver {

// Results besides 0 and the Windows socket errors.
constexpr int ChStop = -2;          // the stop event was set
constexpr int ChNotServed = -1;     // a connection kind or role that the channel does not serve
constexpr int ChWriteRequest = 2;   // the write-request event arrived while receiving
constexpr int ChNewBlock = 3;       // the new-block event arrived (or the IPK registration is to be renewed)
constexpr int ChTimeout = 258;      // a wait ran out
constexpr int ChPeerClosed = 10101; // the peer closed the connection, or no network event arrived
constexpr int ChProtocol = 10041;   // the peer sent something that is not the expected telegram
constexpr int ChWriteRefused = 1;   // Write: the item's pending value gives no data to send

// What a channel's wait returns for the connection event it took: ChStop, ChWriteRequest, ChNewBlock, or 0.
int ChannelEventResult(unsigned event);

class TcpChannel : public ConnBase {
public:
    TcpChannel(ConnContext& ctx, ConnRecord& rec);
    ~TcpChannel() override;

    int Open() override;
    int Connect(int timeoutMs) override;
    int Poll() override;
    void Close(std::uint16_t stateCode) override;

    // The telegrams and the transport under them. The H1 and IPC channels run the same polling and IPK
    // loops over their own telegrams.
    virtual int Fetch(S5Zugr& block, int timeoutMs);
    virtual int Write(S5Item& item);
    virtual int IpkStart(const S5Zugr& block);
    virtual int IpkStop();
    virtual int IpkWrite(S5Item& item);

    virtual int Receive(std::uint8_t* buf, std::size_t n, int timeoutMs, int events);
    virtual int Send(const std::uint8_t* buf, std::size_t n, int timeoutMs, int events);

protected:
    // The wait between two polling cycles: 0 to start the next cycle, ChStop, or the error that ends the
    // polling loop.
    virtual int WaitForNextCycle(int periodMs);
    // What the destructor does first: Close with 1280 and state 3840. A derived channel calls it in its
    // own destructor, so that its own Close runs.
    void End();
    void SetStatus(std::int32_t value, bool report);
    platform::net::Deadline DeadlineIn(int timeoutMs) const;
    int PollingLoop();
    int IpkLoop();

    // Hooks of the IPK loop where the H1 channel differs. TraceIpkHeader runs on every 16-byte header that
    // the loop receives, before its opcode is looked at (the TCP channel records none there). ServeIpkItem
    // serves one item of a block: a pending write is sent and the item is not reported in this pass;
    // otherwise it is reported when the topic is open and the PLC's data for the block have `arrived` on
    // this connection (the item then converted from them). It returns 0, or the error of a send that ends
    // the loop.
    virtual void TraceIpkHeader() {}
    virtual int ServeIpkItem(S5Item& item, bool arrived);
    // Takes an item's pending write (its flag), under the item's write lock; false when none is pending.
    static bool TakeWrite(S5Item& item);
    // Whether a pending write of the item waits for its block's data: a bit or byte half goes with the
    // other bits as the PLC holds them, and its block has not been read on this connection yet.
    static bool WaitsForBlockData(const S5Item& item);
    // Sends an item's write in the IPK mode and keeps a copy of it until the PLC acknowledges it (a write
    // without an acknowledgement is sent again by the next connection). A value that gives no data is
    // dropped (0).
    int IpkWriteItem(S5Item& item);
    // Reports an item's value and quality to the framework when it is active (and, unless
    // reportWhilePending_ is set, when no write is pending for it).
    void ReportItem(S5Item& item);
    // Sends the connection's left writes (the connection locked), in the order they were left; in the
    // polling mode each one's range is fetched and converted first. A failed connection returns its error
    // and keeps the write it was sending, and those after it, for the next connection.
    // Writes what clients that have gone left; the ranges written are added to `written` when given.
    int SendLeftWrites(bool ipk, std::vector<ItemAddress>* written = nullptr);
    // A write that the connection lost (the connection locked): `live` is its item when that is still
    // served, `copy` the write with the connections lost so far. It is sent again on the next connection,
    // as the item's pending write, unless a client's newer write has replaced it, or it has now been lost
    // on kWriteAttempts connections (`count`; a stop does not count): then it is given up, logged, and the
    // item is reported with the PLC's value again. Returns the copy when it is to be sent as a left write
    // (its item is no longer served).
    std::unique_ptr<LeftWrite> KeepLostWrite(S5Item* live, std::unique_ptr<LeftWrite> copy, bool count);
    void LogWriteFailed(const std::string& itemName);
    void TraceClosedTopic(const S5Item& item);
    bool reportWhilePending_ = false;

    std::vector<std::uint8_t> telegram_; // the 16-byte header followed by 8192 data bytes
    std::uint16_t lastState_ = StateCreated;
    const int fetchTimeoutMs;

private:
    int IpkReceive(int timeoutMs, S5Zugr*& block, std::unique_lock<std::mutex>& lock);
    int IpkRenew();

protected:
    int ReceiveAck(std::uint8_t expectedOpcode, S5FetchWriteHeader& ack, int timeoutMs);

private:
    int DropData(std::size_t n, int timeoutMs);
    // Waits for the reply to a request and reads at least atLeast, at most atMost bytes of it into the
    // telegram buffer (a stop breaks in; what has come is counted in got).
    int ReceiveReply(std::size_t atLeast, std::size_t atMost, std::size_t& got, int timeoutMs);
    static int WaitResult(int r, const platform::net::Deadline& deadline);
    int SendWriteTelegram(S5Item& item);
    int SendHeaderOnly(const S5FetchWriteHeader& h);
    int ServeBlockItems(S5Zugr* block, std::unique_lock<std::mutex>& lock);
    int IpkServe();
    // Reads the block of an item whose write keeps the PLC's other bits when this connection has not read
    // it yet. 0 (with `unknown` set when the PLC refused the read), or the error that ends the loop.
    int ReadBeforeWrite(S5Item& item, bool& unknown);
    // The PLC's word for a left write that keeps the other bits, in the IPK mode, where no fetch is made:
    // from a block of the connection that holds its range. False when no block has read it.
    bool WordForLeftWrite(LeftWrite& w);
    // The first left write when it waits for the range that an IPK data telegram carries (the connection
    // locked), else null.
    LeftWrite* RegisteredLeftWrite(const S5FetchWriteHeader& h);
    // The PLC acknowledged the oldest write sent in the IPK mode.
    void WriteAcknowledged();
    // At the end of the IPK loop (the connection locked): the writes without an acknowledgement.
    void KeepUnacknowledgedWrites(bool count);
    S5Item* nextItem(std::uint64_t cycle, std::list<S5Item*>::iterator& it, std::uint64_t& generation);

    platform::net::TcpSocket socket_;
    // Writes sent in the IPK mode whose acknowledgement has not come yet, oldest first: the item that
    // wrote (null for a left write) and a copy of the write.
    struct SentWrite {
        S5Item* origin = nullptr;
        std::unique_ptr<LeftWrite> copy;
    };
    std::deque<SentWrite> unacknowledged_;
    std::uint64_t cycle_ = 0;
    bool ended_ = false;
    const int ipkRenewTimeoutMs;
    const int ipkSettleMs;
};

// The wait between two polling cycles for a poll period: at least 10 ms.
int PollingWait(std::int16_t period);
// The receive time-out of the IPK mode: none for 0, at least 500 ms otherwise.
int IpkReceiveTimeout(std::int16_t period);

// The worker of a TCP connection.
int TcpConnectionThread(ConnContext& ctx, ConnRecord& rec);

} // namespace dataserver
