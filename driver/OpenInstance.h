// One open handle of the H1 device: its adapter binding, its endpoint table with the request descriptors
// and queues, the receive path that turns frames into endpoint events, the 1 ms engine and the 10 ms
// timers, and the device control interface. Everything here is plain memory on byte buffers; the shell
// (a daemon, or a test) provides the adapter, the completion of requests and the two periodic ticks.
//
// The shell calls every entry point of one instance from one thread, so the instance needs no locks: the
// spin locks that guard the queues and records between processors have no counterpart here.
#pragma once

#include "protocol/h1/H1Blocks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace harvo {

// Endpoint kinds (subsystem).
enum Subsystem : std::uint8_t { SUB_SYSTEM = 0, SUB_MAC = 0x20, SUB_TRANSPORT = 0x40, SUB_DATAGRAM = 0x41 };

// Request types of a descriptor.
enum MsgType : std::uint8_t {
    MSG_OPEN = 0,
    MSG_CONNECT = 1,
    MSG_AWAIT = 2,
    MSG_SEND = 5,
    MSG_RECEIVE = 7,
    MSG_EXP_SEND = 9,
    MSG_EXP_RECEIVE = 10,
    MSG_CLOSE = 12,
    MSG_NONE = 0xFF,
};

// Engine states of an endpoint.
enum EnvState : std::uint16_t {
    STATE_IDLE = 0,
    STATE_OPENING = 1,
    STATE_OPEN = 2,
    STATE_CONNECTED = 3,
    STATE_DISCONNECTING = 4,
    STATE_DATAGRAM = 6,
    STATE_RAW = 8
};

// Event bits raised by the receive path.
enum Event : std::uint16_t {
    EV_CR = 0x0001,
    EV_CR_REPEATED = 0x0002,
    EV_CC = 0x0004,
    EV_DR = 0x0008,
    EV_DC = 0x0010,
    EV_DT = 0x0020,
    EV_ED = 0x0040,
    EV_AK = 0x0080,
    EV_EA = 0x0100,
    EV_ER = 0x0200,
    EV_UD = 0x0400,
};

// Connection word: the phase in the low bits, pending work above.
enum ConnBits : std::uint16_t {
    PH_NONE = 0,
    PH_AWAIT = 0x01,
    PH_CR_SENT = 0x04,
    PH_DISCONNECTING = 0x10,
    PH_CC_SENT = 0x20, // in the connected state: a DT in flight
    CW_DT_IN_FLIGHT = 0x20,
    CW_ED_IN_FLIGHT = 0x40,
    CW_AK_DUE = 0x80,
    CW_AK_WAIT = 0x100,
    CW_DATA = 0x200,
    CW_EA_DUE = 0x400,
    CW_ED_SEND = 0x800,
    CW_PHASE = 0x3F,
};

// Timer word.
enum TimerBits : std::uint16_t {
    TM_ESTABLISH = 0x01,
    TM_REPEAT = 0x02,
    TM_RETRANSMIT = 0x04,
    TM_LIVE = 0x08,
    TM_WINDOW = 0x10,
    TM_GIVE_UP = 0x20
};

constexpr std::uint32_t SEQ_NONE = 0x80000000u;
constexpr std::int32_t ID_FREE = -1;
constexpr std::int32_t ID_CLOSING = 0x8001;
constexpr std::size_t OwnBufferSize = 128;
constexpr std::size_t MacHeaderSize = 14;
constexpr std::size_t FrameHeadBeforeLi = 18; // MAC header, LLC and the network layer octet
constexpr std::size_t MaxFrameData = 1500;    // bytes after the MAC header

// Addresses of a DR or DC: own MAC, remote MAC, own reference, remote reference (as on the wire).
struct ReplyAddress {
    Mac ownMac{};
    Mac remoteMac{};
    std::array<std::uint8_t, 2> ownRef{};
    std::array<std::uint8_t, 2> remoteRef{};
};

// What the receive path records of the TPDUs of one endpoint.
struct TpduRecord {
    std::uint16_t credit = 0;
    std::uint32_t yrTuNr = 0;
    std::uint32_t dtNr = 0;
    std::uint32_t yrEdtuNr = 0;
    std::uint32_t edNr = 0;
    std::array<std::uint8_t, 2> partnerRef{};
    std::uint8_t classOptions = 0;
    std::uint8_t sizeCode = 0;
    std::uint8_t additionalOptions = 0;
    bool hasConfirmation = false;
    std::array<std::uint8_t, 8> confirmation{}; // lower window edge 4, subsequence 2, credit 2
    std::array<std::uint8_t, 8> akEcho{};       // the last AK's YR-TU-NR 4, subsequence 2, credit 2
    ReplyAddress reply;
    std::uint8_t userLength = 0;
    std::array<std::uint8_t, 32> userData{};
};

// The 46-byte address record: own MAC, local TSAP, remote MAC, remote TSAP.
struct AddressRecord {
    Mac ownMac{};
    std::uint8_t localTsapLen = 0;
    std::array<std::uint8_t, 16> localTsap{};
    Mac remoteMac{};
    std::uint8_t remoteTsapLen = 0;
    std::array<std::uint8_t, 16> remoteTsap{};
};

// A device request held pending: its control code and its one system buffer (input and output).
struct IoRequest {
    std::uint32_t code = 0;
    Bytes buffer;
    std::uint64_t tag = 0; // the shell's own mark (which client, which call)
};

// A request descriptor (tx_msg). Its data part lies in the pending request's buffer.
struct TxMsg {
    int next = -1; // queue link
    std::uint8_t type = MSG_NONE;
    std::uint8_t subsystem = 0;
    std::unique_ptr<IoRequest> request;
    std::uint16_t status = ST_FREE;
    std::uint16_t id = 0;
    bool endOfMessage = false;
    std::uint32_t sequence = SEQ_NONE;
    std::uint8_t reason = 0;     // close requests: the disconnect reason
    std::size_t dataOffset = 0;  // into request->buffer
    std::size_t dataLength = 0;  // bytes to send, or the capacity of a receive
    std::size_t transferred = 0; // bytes a receive holds
    std::array<std::uint8_t, OwnBufferSize> own{};
    std::size_t ownLength = OwnBufferSize;
};

// A singly linked queue of descriptors (indices into the instance's descriptor pool).
struct MsgQueue {
    int head = -1;
    int tail = -1;
    bool empty() const { return head < 0; }
};

// The running values: negotiated class, size and options, and the timer counters.
struct RunningValues {
    std::uint8_t classOptions = 0;
    std::uint8_t sizeCode = 0;
    std::uint8_t additionalOptions = 0;
    std::uint16_t triesLeft = 0;
    std::uint16_t establish = 0;
    std::uint16_t repeat = 0;
    std::uint16_t retransmit = 0;
    std::uint16_t giveUp = 0;
    std::uint16_t liveInterval = 0;
    std::uint16_t liveCount = 0;
    std::uint16_t windowInterval = 0;
    std::uint16_t windowCount = 0;
};

// One entry of the endpoint table (TP4_ENVIRONMENT).
struct Endpoint {
    std::uint8_t subsystem = SUB_SYSTEM;
    std::uint16_t state = STATE_IDLE;
    std::uint16_t conn = 0;
    std::uint16_t events = 0;
    std::uint16_t timers = 0;
    MsgQueue in, out, tx, rx, ready;
    bool sendBusy = false;
    std::size_t tsduOffset = 0;
    std::size_t segmentLength = 0;
    bool lastSegment = false;
    std::size_t deliveredOffset = 0;
    bool dtUsedUp = true;
    std::uint8_t reason = 0;
    TpduRecord record;     // written by the receive path
    TpduRecord recordCopy; // the engine's copy
    std::array<std::uint8_t, 2> saps{0xFE, 0xFE};
    std::uint16_t receiveCredit = 0;
    std::uint32_t expectedNr = 0;
    std::uint32_t nextEdNr = 0;
    AddressRecord address;
    ReplyAddress reply;
    std::uint16_t sendCredit = 0;
    std::uint32_t nextSendNr = 0;
    H1ParameterBlock params;
    RunningValues run;
    std::int32_t id = ID_FREE;

    bool inUse() const { return id != ID_FREE; }
    bool extended() const { return (run.classOptions & 0x02) != 0; }
    bool checksumInUse() const { return (run.additionalOptions & 0x02) == 0; }
    std::array<std::uint8_t, 2> ownRef() const {
        return {static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>((id >> 8) & 0xFF)};
    }
};

// What the transport needs of the network adapter.
class Adapter {
public:
    virtual ~Adapter() = default;
    // Hands one frame (head, then data) to the adapter: 0 handed over, 11 not now.
    virtual int sendFrame(ByteSpan head, ByteSpan data) = 0;
    virtual bool setPacketFilter(std::uint32_t filter) = 0;
    virtual Mac currentAddress() = 0;
    virtual Mac permanentAddress() = 0;
};

// Adapter packet filter bits.
enum PacketFilter : std::uint32_t {
    FILTER_DIRECTED = 0x01,
    FILTER_MULTICAST = 0x02,
    FILTER_ALL_MULTICAST = 0x04,
    FILTER_BROADCAST = 0x08,
    FILTER_PROMISCUOUS = 0x20
};
// TP4PacketFilter as the adapter filter it stands for.
std::uint32_t adapterFilterFrom(std::uint32_t tp4PacketFilter);
// TP4MaxVBs as the number of endpoints: 0 gives 1, above 128 gives 128.
std::uint32_t clampMaxVBs(std::uint32_t tp4MaxVBs);

class OpenInstance {
public:
    // Completes a device request with an NT status and the number of bytes returned.
    using Completion =
        std::function<void(std::unique_ptr<IoRequest>, std::uint32_t status, std::size_t bytes)>;

    OpenInstance(Adapter& adapter, Completion complete, std::uint32_t tp4MaxVBs,
                 std::uint32_t tp4PacketFilter);
    ~OpenInstance();
    OpenInstance(const OpenInstance&) = delete;
    OpenInstance& operator=(const OpenInstance&) = delete;

    // ProtocolIoControl: every request is completed through the completion, at once or later.
    void ProtocolIoControl(std::unique_ptr<IoRequest> request);
    // ProtocolReceiveIndicate: one whole frame from the adapter (MAC header first). False = not accepted.
    bool ProtocolReceiveIndicate(ByteSpan frame);
    // The two periodic ticks.
    void tp4_Task();      // every 1 ms
    void tp4_TimerTask(); // every 10 ms
    // The handle is being closed: every request still held completes (result 5) and the tables go.
    void closeHandle();
    // Called with a transport open request as soon as its connection id stands at offset 76 of the
    // request's buffer, before the request completes.
    void setIdNotice(std::function<void(const IoRequest&)> notice) { idNotice_ = std::move(notice); }

    // For the shell and for tests.
    bool initialised() const { return !table_.empty(); }
    const Bytes& informationBlock() const { return info_; }
    const Endpoint* endpointById(std::uint16_t id) const;
    const Mac& stationAddress() const { return ownMac_; }
    std::uint32_t maxVBs() const { return maxVBs_; }
    std::uint32_t packetFilter() const { return packetFilter_; }
    std::uint16_t nextConnectionId() const { return nextId_; }
    void setNextConnectionId(std::uint16_t id) { nextId_ = id & 0x7FFF; } // tests: the wrap of the counter

private:
    friend struct InstanceProbe;

    // Endpoint table and descriptors.
    std::uint16_t tp4_InitProt(std::uint32_t count, std::uint32_t descriptors);
    void tp4_FreeProt();
    void tp4_LockEnvList() { locked_ = true; }
    Endpoint* tp4_NewEnv(std::uint8_t subsystem);
    void tp4_FreeEnv(Endpoint& env);
    Endpoint* tp4_GetEnv(std::uint16_t id);
    Endpoint* tp4_NextEnv(std::uint8_t subsystem, std::size_t& index);
    std::uint8_t tp4_GetTP4Subsystem(std::uint16_t id);
    int takeDescriptor();
    void returnDescriptor(int m);
    TxMsg& msg(int m) { return msgs_[static_cast<std::size_t>(m)]; }
    int allocRequest(std::uint8_t type, std::uint8_t subsystem, std::uint16_t id,
                     std::unique_ptr<IoRequest>& request);

    // Queues.
    void append(MsgQueue& q, int m);
    void pushHead(MsgQueue& q, int m);
    int takeHead(MsgQueue& q);
    int removeFirst(MsgQueue& q, std::uint8_t type, std::uint32_t sequence = SEQ_NONE);
    int findFirst(const MsgQueue& q, std::uint8_t type) const;

    // Request operations: 1 = queued, else an internal status; the request stays with the caller on failure.
    std::uint16_t tp4_Open(std::uint16_t& id, std::unique_ptr<IoRequest>& request, const H1ParameterBlock& p);
    std::uint16_t tp4_ConnReq(std::uint8_t type, const AddressRecord& address, std::uint16_t id,
                              std::unique_ptr<IoRequest>& request, std::size_t dataOffset,
                              std::size_t length);
    std::uint16_t queueRequest(std::uint8_t type, std::uint8_t subsystem, std::uint16_t id,
                               std::unique_ptr<IoRequest>& request, std::size_t dataOffset,
                               std::size_t length, bool endOfMessage, std::uint8_t reason = 0);
    std::uint16_t dl_Open(std::uint8_t subsystem, const AddressRecord& address, std::uint16_t& id,
                          std::unique_ptr<IoRequest>& request, std::uint16_t selector);

    // Completion.
    void tp4_SendMsg(Endpoint& env, int m);
    void completeMsg(Endpoint& env, int m, std::uint16_t status);
    void tp4_CloseConnection(Endpoint& env, std::uint16_t status);
    void completeAllQueued(Endpoint& env, std::uint16_t status);
    void complete(std::unique_ptr<IoRequest> request, std::uint32_t status, std::size_t bytes);

    // Receive path.
    bool tp4_CheckMACHeader(ByteSpan frame);
    bool tp4_ParseTPDU(ByteSpan frame);
    void tp4_ParseCR(ByteSpan frame, ByteSpan tpdu);
    void tp4_ParseCC(ByteSpan frame, ByteSpan tpdu);
    void tp4_ParseDR(ByteSpan frame, ByteSpan tpdu);
    void tp4_ParseDC(ByteSpan tpdu);
    void tp4_ParseDT(ByteSpan frame, ByteSpan tpdu);
    void tp4_ParseED(ByteSpan frame, ByteSpan tpdu);
    void tp4_ParseAK(ByteSpan tpdu);
    void tp4_ParseEA(ByteSpan tpdu);
    void tp4_ParseER(ByteSpan tpdu);
    void tp4_ParseUD(ByteSpan frame, ByteSpan tpdu);
    Endpoint* endpointByReference(ByteSpan tpdu);
    void countTpdu(int kindIndex, std::uint32_t status);
    std::uint32_t infoAt32(std::size_t off) const;
    void putInfo32(std::size_t off, std::uint32_t v);

    // Engine.
    void tp4_Process(Endpoint& env);
    void tp4_TimerProcess(Endpoint& env);
    void stateIdle(Endpoint& env, std::uint16_t& ev, const TpduRecord& rec);
    void stateOpen(Endpoint& env, std::uint16_t& ev, const TpduRecord& rec);
    void stateConnected(Endpoint& env, std::uint16_t& ev, TpduRecord& rec);
    void stateDatagram(Endpoint& env, std::uint16_t& ev);
    void stateDisconnecting(Endpoint& env, std::uint16_t& ev, const TpduRecord& rec);
    void timerBlock(Endpoint& env);
    bool negotiate(Endpoint& env, const TpduRecord& rec, bool checkSubset);
    void startDisconnect(Endpoint& env, std::uint8_t reason);
    void loadLive(Endpoint& env);
    int tp4_TransmitDT(Endpoint& env, bool retransmission);
    int tp4_TransmitED(Endpoint& env, bool retransmission);
    int tp4_SendCR(Endpoint& env, int connectMsg);
    int tp4_SendCC(Endpoint& env, int awaitMsg);
    int tp4_SendAK(Endpoint& env, bool withConfirmation);
    int tp4_SendEA(Endpoint& env);
    int tp4_SendDR(Endpoint& env, const ReplyAddress& to, std::uint8_t reason);
    int tp4_SendDC(Endpoint& env, const ReplyAddress& to);
    int dl_TransmitData(Endpoint& env);
    int tp4_SendDataToMAC(Endpoint& env, const TxMsg& m, ByteSpan data);
    int sendSystemMessage(Endpoint& env, const std::function<int(TxMsg&)>& encode);
    ByteSpan dataOf(const TxMsg& m) const;

    // Device control handlers.
    void ioOpen(std::unique_ptr<IoRequest> r);
    void ioClose(std::unique_ptr<IoRequest> r, Endpoint* env, std::uint16_t id);
    void ioTransfer(std::unique_ptr<IoRequest> r, bool send, bool expedited);
    void ioInitialise(std::unique_ptr<IoRequest> r);
    void ioShutdown();

    Adapter& adapter_;
    Completion complete_;
    std::function<void(const IoRequest&)> idNotice_;
    std::uint32_t maxVBs_;
    std::uint32_t packetFilter_; // adapter filter bits
    Mac ownMac_{};
    Mac permanentMac_{};
    H1ParameterBlock params_;
    Bytes info_;

    std::vector<Endpoint> table_; // empty = not initialised; entry 0 is the system endpoint
    bool locked_ = true;
    std::uint16_t nextId_ = 0;
    std::uint16_t systemId_ = 0;
    std::vector<TxMsg> msgs_; // descriptors; the last one is the system message
    std::vector<int> freeList_;
    int systemMsg_ = -1;
    bool systemMsgBusy_ = false;
    ByteSpan current_; // the frame being indicated
};

} // namespace harvo
