// The endpoint table, the request descriptors and the queues of one open instance, the request
// operations that fill them and the completion of requests.
#include "driver/OpenInstance.h"

#include <algorithm>

namespace harvo {

using platform::bytes::le16At;

// Translates an internal descriptor status into the result code that tp4_SendMsg writes into the
// caller's buffer. Several internal values share one result: 14 and 22 both give 5, for instance.
// A value not listed, such as 3, gives 8, so a new internal status reports 8 until it gets a case
// here.
std::uint16_t mapStatus(std::uint16_t internal) {
    switch (internal) {
    case 1:
        return 0;
    case 2:
        return 4;
    case 4:
        return 2;
    case 6:
    case 14:
    case 16:
    case 22:
    case 28:
    case 30:
    case 32:
        return 5;
    case 12:
        return 15;
    case 18:
    case 24:
    case 26:
        return 1;
    case 20:
        return 14;
    default:
        return 8;
    }
}

// The read order is the layout: 25 packed bytes, little endian. The three single bytes at offsets
// 8 to 10 put ConnectRepeatTime at the odd offset 11, so the block can't be overlaid with an
// aligned struct. toBytes must keep the same order.
H1ParameterBlock H1ParameterBlock::fromBytes(ByteSpan b) {
    platform::bytes::Reader r(b);
    H1ParameterBlock p;
    p.Reserved = r.le32();
    p.EstablishTries = r.le16();
    p.EstablishInterval = r.le16();
    p.ClassOptions = r.u8();
    p.TpduSizeCode = r.u8();
    p.AdditionalOptions = r.u8();
    p.ConnectRepeatTime = r.le16();
    p.RetransmitTime = r.le16();
    p.GiveUpTime = r.le16();
    p.LiveTime = r.le16();
    p.LiveCount = r.le16();
    p.WindowRepeatTime = r.le16();
    p.WindowRepeatCount = r.le16();
    return p;
}

Bytes H1ParameterBlock::toBytes() const {
    platform::bytes::Writer w;
    w.le32(Reserved).le16(EstablishTries).le16(EstablishInterval);
    w.u8(ClassOptions).u8(TpduSizeCode).u8(AdditionalOptions);
    w.le16(ConnectRepeatTime).le16(RetransmitTime).le16(GiveUpTime).le16(LiveTime).le16(LiveCount);
    w.le16(WindowRepeatTime).le16(WindowRepeatCount);
    return w.take();
}

H1ParameterBlock tp4_DefParam() {
    return H1ParameterBlock{};
}

// Bit 0 overrides the rest and yields the promiscuous filter alone. Otherwise the bits add up:
// 0x0A gives directed, multicast and broadcast, 0x0B in adapter bits. With none of the four bits
// set the filter is 0.
std::uint32_t adapterFilterFrom(std::uint32_t v) {
    if (v & 0x01) return FILTER_PROMISCUOUS;
    std::uint32_t f = 0;
    if (v & 0x02) f |= FILTER_DIRECTED | FILTER_MULTICAST;
    if (v & 0x04) f |= FILTER_ALL_MULTICAST;
    if (v & 0x08) f |= FILTER_BROADCAST;
    return f;
}

std::uint32_t clampMaxVBs(std::uint32_t v) {
    return v == 0 ? 1 : std::min<std::uint32_t>(v, 128);
}

// The adapter is kept by reference and must outlive the instance. The table starts empty and
// locked, so tp4_NewEnv hands out nothing until tp4_InitProt has run.
OpenInstance::OpenInstance(Adapter& adapter, Completion complete, std::uint32_t tp4MaxVBs,
                           std::uint32_t tp4PacketFilter)
    : adapter_(adapter), complete_(std::move(complete)), maxVBs_(clampMaxVBs(tp4MaxVBs)),
      packetFilter_(adapterFilterFrom(tp4PacketFilter)), info_(InfoBlockSize, 0) {}

// Requests still held complete from here, so whatever the completion callback uses must still
// exist at this point.
OpenInstance::~OpenInstance() {
    closeHandle();
}

// ---- endpoint table ----

std::uint16_t OpenInstance::tp4_InitProt(std::uint32_t count, std::uint32_t descriptors) {
    // A second initialisation is refused until tp4_FreeProt has emptied the table.
    if (!table_.empty() || count == 0) return ST_NOT_ALLOWED;
    // One entry more than asked for, because entry 0 is kept for the system endpoint.
    table_.assign(count + 1, Endpoint{});
    const std::size_t n = std::max<std::uint32_t>(descriptors, 10);
    msgs_.clear();
    // A descriptor owns its request through a unique_ptr and can't be copied, so the pool is
    // cleared and resized rather than assigned from a prototype.
    msgs_.resize(n + 1); // the last one is the system message
    freeList_.clear();
    // Filled in descending order because takeDescriptor takes from the back: with n = 10 the list
    // holds 9 down to 0 and descriptor 0 goes out first. Index n, the system message, stays off
    // the list.
    for (std::size_t i = 0; i < n; ++i)
        freeList_.push_back(static_cast<int>(n - 1 - i));
    systemMsg_ = static_cast<int>(n);
    systemMsgBusy_ = false;
    // Must come before tp4_NewEnv, which returns null while the list is locked.
    locked_ = false;
    Endpoint* sys = tp4_NewEnv(SUB_SYSTEM);
    if (!sys) {
        tp4_FreeProt();
        return ST_NO_ENDPOINT;
    }
    sys->params = tp4_DefParam();
    sys->run.classOptions = sys->params.ClassOptions;
    sys->run.sizeCode = sys->params.TpduSizeCode;
    sys->run.additionalOptions = sys->params.AdditionalOptions;
    sys->address.ownMac = ownMac_;
    systemId_ = static_cast<std::uint16_t>(sys->id);
    return ST_DONE;
}

// Requests still attached to descriptors are destroyed here without being completed, so the queues
// have to be drained first, as ioShutdown does. Pointers to endpoints are invalid afterwards.
void OpenInstance::tp4_FreeProt() {
    table_.clear();
    msgs_.clear();
    freeList_.clear();
    systemMsg_ = -1;
}

// Claims a table entry and gives it a connection id; null when the table is missing, locked or
// full. The system endpoint can only take entry 0, the other kinds take the first free entry from
// 1 up.
Endpoint* OpenInstance::tp4_NewEnv(std::uint8_t subsystem) {
    if (table_.empty() || locked_) return nullptr;
    std::size_t index = 0;
    if (subsystem == SUB_SYSTEM) {
        if (table_[0].inUse()) return nullptr;
    } else {
        index = 1;
        while (index < table_.size() && table_[index].inUse())
            ++index;
        if (index >= table_.size()) return nullptr;
    }
    // Compares against the whole table. Free entries (-1) and closing ones (0x8001) can't match,
    // since the counter stays within 15 bits.
    auto inUse = [this](std::uint16_t id) {
        return std::any_of(table_.begin(), table_.end(), [id](const Endpoint& e) { return e.id == id; });
    };
    Endpoint& env = table_[index];
    env = Endpoint{};
    env.subsystem = subsystem;
    env.id = nextId_;
    // The counter moves past every id in use. After the wrap it skips 0: id 0 is refused by every request,
    // so an endpoint that got it could never be addressed.
    do {
        // From 0x7FFF the step gives 0x8000, masked to 0 and then moved on to 1. The mask also
        // keeps new ids clear of ID_CLOSING.
        nextId_ = static_cast<std::uint16_t>((nextId_ + 1) & 0x7FFF);
        if (nextId_ == 0) nextId_ = 1;
    } while (inUse(nextId_));
    return &env;
}

// A default Endpoint has id ID_FREE, which is what makes the entry available again. Its queues are
// simply forgotten, so descriptors still in them would not get back to the free list; drain them
// first.
void OpenInstance::tp4_FreeEnv(Endpoint& env) {
    env = Endpoint{};
}

Endpoint* OpenInstance::tp4_GetEnv(std::uint16_t id) {
    for (Endpoint& e : table_)
        if (e.inUse() && e.id == id) return &e;
    return nullptr;
}

const Endpoint* OpenInstance::endpointById(std::uint16_t id) const {
    for (const Endpoint& e : table_)
        if (e.inUse() && e.id == id) return &e;
    return nullptr;
}

// Steps through the table over repeated calls: the caller starts index at 0 and passes the same
// variable again. Subsystem 0 matches every kind, so it can't be used to select the system
// endpoint alone.
Endpoint* OpenInstance::tp4_NextEnv(std::uint8_t subsystem, std::size_t& index) {
    for (; index < table_.size(); ++index) {
        Endpoint& e = table_[index];
        if (e.inUse() && (subsystem == 0 || e.subsystem == subsystem)) {
            ++index;
            return &e;
        }
    }
    return nullptr;
}

// A result of 0 is ambiguous: it stands for an unknown id as well as for the system endpoint.
std::uint8_t OpenInstance::tp4_GetTP4Subsystem(std::uint16_t id) {
    const Endpoint* e = tp4_GetEnv(id);
    return e ? e->subsystem : 0;
}

// ---- descriptors and queues ----

int OpenInstance::takeDescriptor() {
    if (freeList_.empty()) return -1;
    const int m = freeList_.back();
    freeList_.pop_back();
    return m;
}

void OpenInstance::returnDescriptor(int m) {
    // The system message is only marked idle. On the free list it would be handed out for ordinary
    // requests.
    if (m == systemMsg_) {
        systemMsgBusy_ = false;
        return;
    }
    TxMsg& d = msg(m);
    d.next = -1;
    d.type = MSG_NONE;
    d.subsystem = 0;
    // Destroys a request that was not moved out before; tp4_SendMsg takes it out first.
    d.request.reset();
    d.status = ST_FREE;
    d.reason = 0;
    d.dataOffset = 0;
    d.dataLength = 0;
    d.transferred = 0;
    d.ownLength = OwnBufferSize;
    freeList_.push_back(m);
}

// The request is moved only once a descriptor is secured. On -1 the caller still owns it and can
// complete it with an error.
int OpenInstance::allocRequest(std::uint8_t type, std::uint8_t subsystem, std::uint16_t id,
                               std::unique_ptr<IoRequest>& request) {
    const int m = takeDescriptor();
    if (m < 0) return -1;
    TxMsg& d = msg(m);
    d.type = type;
    d.subsystem = subsystem;
    d.request = std::move(request);
    d.status = ST_QUEUED;
    d.id = id;
    // returnDescriptor leaves these two fields and the id alone, so values from the previous use
    // are overwritten here.
    d.endOfMessage = false;
    d.sequence = SEQ_NONE;
    return m;
}

void OpenInstance::append(MsgQueue& q, int m) {
    // A descriptor has a single link, so it must be in no other queue when it is added.
    msg(m).next = -1;
    if (q.tail >= 0)
        msg(q.tail).next = m;
    else
        q.head = m;
    q.tail = m;
}

void OpenInstance::pushHead(MsgQueue& q, int m) {
    msg(m).next = q.head;
    q.head = m;
    if (q.tail < 0) q.tail = m;
}

int OpenInstance::takeHead(MsgQueue& q) {
    const int m = q.head;
    if (m < 0) return -1;
    q.head = msg(m).next;
    // Without this, the next append would link behind a descriptor that has already left the
    // queue.
    if (q.head < 0) q.tail = -1;
    msg(m).next = -1;
    return m;
}

// Unlinks and returns the first descriptor of the type, or -1. SEQ_NONE accepts any sequence
// number; another value must match as well.
int OpenInstance::removeFirst(MsgQueue& q, std::uint8_t type, std::uint32_t sequence) {
    int prev = -1;
    for (int m = q.head; m >= 0; prev = m, m = msg(m).next) {
        const TxMsg& d = msg(m);
        if (d.type != type || (sequence != SEQ_NONE && d.sequence != sequence)) continue;
        if (prev < 0)
            q.head = d.next;
        else
            msg(prev).next = d.next;
        // When the only element is removed, prev is -1 and the queue ends up properly empty.
        if (q.tail == m) q.tail = prev;
        msg(m).next = -1;
        return m;
    }
    return -1;
}

int OpenInstance::findFirst(const MsgQueue& q, std::uint8_t type) const {
    for (int m = q.head; m >= 0; m = msgs_[static_cast<std::size_t>(m)].next)
        if (msgs_[static_cast<std::size_t>(m)].type == type) return m;
    return -1;
}

ByteSpan OpenInstance::dataOf(const TxMsg& m) const {
    if (!m.request || m.dataLength == 0) return {};
    const Bytes& b = m.request->buffer;
    // Written as a subtraction so that a huge length can't overflow the sum. With a 12-byte
    // buffer, offset 10 and length 5, 5 exceeds the remaining 2 and the span is empty.
    if (m.dataOffset > b.size() || m.dataLength > b.size() - m.dataOffset) return {};
    return ByteSpan(b.data() + m.dataOffset, m.dataLength);
}

// ---- request operations ----

std::uint16_t OpenInstance::tp4_Open(std::uint16_t& id, std::unique_ptr<IoRequest>& request,
                                     const H1ParameterBlock& p) {
    // The high nibble is the transport class, which must be 4. Both checks run before an endpoint
    // is claimed, so a rejected request uses no table entry.
    if ((p.ClassOptions & 0xF0) != 0x40) return ST_BAD_CLASS;
    // The code is a power of two: 7 means 128 bytes, 13 means 8192.
    if (p.TpduSizeCode < 7 || p.TpduSizeCode > 13) return ST_BAD_TPDU_SIZE;
    Endpoint* env = tp4_NewEnv(SUB_TRANSPORT);
    if (!env) return ST_NO_ENDPOINT;
    env->params = p;
    env->state = STATE_OPENING;
    id = static_cast<std::uint16_t>(env->id);
    const int m = allocRequest(MSG_OPEN, SUB_TRANSPORT, id, request);
    if (m < 0) return ST_NO_DESCRIPTOR;
    append(env->in, m);
    return ST_QUEUED;
}

std::uint16_t OpenInstance::tp4_ConnReq(std::uint8_t type, const AddressRecord& address, std::uint16_t id,
                                        std::unique_ptr<IoRequest>& request, std::size_t dataOffset,
                                        std::size_t length) {
    // Id 0 is refused before the lookup because the system endpoint may hold it: the counter
    // starts at 0 and that endpoint is created first.
    Endpoint* env = id == 0 ? nullptr : tp4_GetEnv(id);
    if (!env || env->subsystem != SUB_TRANSPORT) return ST_NO_ENDPOINT;
    // The instance-wide establish values replace those given when the endpoint was opened.
    env->params.EstablishTries = params_.EstablishTries;
    env->params.EstablishInterval = params_.EstablishInterval;
    // Clears timer counters and values negotiated for an earlier connection, then starts again
    // from what the endpoint was opened with.
    env->run = RunningValues{};
    env->run.classOptions = env->params.ClassOptions;
    env->run.sizeCode = env->params.TpduSizeCode;
    env->run.additionalOptions = env->params.AdditionalOptions;
    env->receiveCredit = 0;
    env->address = address;
    const int m = allocRequest(type, SUB_TRANSPORT, id, request);
    if (m < 0) return ST_NO_DESCRIPTOR;
    msg(m).dataOffset = dataOffset;
    // An await carries no data to send, so dataOf returns an empty span for it.
    msg(m).dataLength = type == MSG_AWAIT ? 0 : length;
    append(env->in, m);
    return ST_QUEUED;
}

std::uint16_t OpenInstance::queueRequest(std::uint8_t type, std::uint8_t subsystem, std::uint16_t id,
                                         std::unique_ptr<IoRequest>& request, std::size_t dataOffset,
                                         std::size_t length, bool endOfMessage, std::uint8_t reason) {
    Endpoint* env = id == 0 ? nullptr : tp4_GetEnv(id);
    // The kind must match exactly, so the id of a datagram endpoint is not accepted for a
    // transport request.
    if (!env || env->subsystem != subsystem) return ST_NO_ENDPOINT;
    const int m = allocRequest(type, subsystem, id, request);
    if (m < 0) return ST_NO_DESCRIPTOR;
    TxMsg& d = msg(m);
    d.dataOffset = dataOffset;
    d.dataLength = length;
    d.endOfMessage = endOfMessage;
    d.reason = reason;
    append(env->in, m);
    return ST_QUEUED;
}

std::uint16_t OpenInstance::dl_Open(std::uint8_t subsystem, const AddressRecord& address, std::uint16_t& id,
                                    std::unique_ptr<IoRequest>& request, std::uint16_t selector) {
    Endpoint* env = tp4_NewEnv(subsystem);
    if (!env) return ST_NO_ENDPOINT;
    env->state = STATE_OPENING;
    env->address = address;
    env->params = params_;
    env->run.classOptions = params_.ClassOptions;
    env->run.sizeCode = params_.TpduSizeCode;
    env->run.additionalOptions = params_.AdditionalOptions;
    // The low byte of the selector comes first: 0xAABB gives {0xBB, 0xAA}. Other kinds keep the
    // default pair 0xFE, 0xFE.
    if (subsystem == SUB_MAC)
        env->saps = {static_cast<std::uint8_t>(selector & 0xFF), static_cast<std::uint8_t>(selector >> 8)};
    id = static_cast<std::uint16_t>(env->id);
    const int m = allocRequest(MSG_OPEN, subsystem, id, request);
    if (m < 0) return ST_NO_DESCRIPTOR;
    append(env->in, m);
    return ST_QUEUED;
}

// ---- completion ----

void OpenInstance::complete(std::unique_ptr<IoRequest> request, std::uint32_t status, std::size_t bytes) {
    if (request && complete_) complete_(std::move(request), status, bytes);
}

// Writes the outcome into the request's own buffer, completes the request and frees the
// descriptor. The descriptor must already be off its queue, because returning it cuts its link.
void OpenInstance::tp4_SendMsg(Endpoint& env, int m) {
    TxMsg& d = msg(m);
    std::unique_ptr<IoRequest> r = std::move(d.request);
    const std::uint16_t result = mapStatus(d.status);
    if (r) {
        platform::bytes::Writer w(std::move(r->buffer));
        std::size_t bytes = 0;
        switch (d.type) {
        case MSG_OPEN:
        case MSG_CONNECT:
        case MSG_AWAIT:
            w.putLe16(cb::Result, result);
            bytes = ConnectBlockSize;
            break;
        case MSG_SEND:
        case MSG_EXP_SEND:
        case MSG_RECEIVE:
        case MSG_EXP_RECEIVE: {
            const bool receive = d.type == MSG_RECEIVE || d.type == MSG_EXP_RECEIVE;
            // Nothing counts as moved unless the status is ST_DONE. A receive reports the bytes it
            // holds, a send its full length.
            const std::size_t moved = d.status != ST_DONE ? 0 : receive ? d.transferred : d.dataLength;
            std::uint16_t res = result;
            if (receive && d.status == ST_DONE) {
                if (moved == 0)
                    res = RES_BUFFER;
                else if (!d.endOfMessage)
                    res = RES_MORE_DATA;
            }
            // The same field carries the data offset in and the byte count out, so it is read
            // before the next line overwrites it. With offset 4 and 100 bytes moved it ends as
            // 100, and the returned size is 104 plus the header.
            const std::size_t offset = le16At(w.bytes(), th::Offset).value_or(0);
            w.putLe16(th::Offset, static_cast<std::uint16_t>(moved));
            w.putLe16(th::Result, res);
            bytes = offset + moved + TransferHeaderSize;
            break;
        }
        case MSG_CLOSE:
            w.putLe16(4, result);
            bytes = CloseBlockSize;
            break;
        default:
            break;
        }
        r->buffer = w.take();
        // The reported size never exceeds the buffer, even if that is shorter than the block.
        bytes = std::min(bytes, r->buffer.size());
        // The device status is success even for a failed operation; the failure shows only in the
        // result field.
        complete(std::move(r), STATUS_SUCCESS, bytes);
    }
    (void)env;
    // Freed after the completion, so a request issued from inside the callback can't be given this
    // descriptor.
    returnDescriptor(m);
}

void OpenInstance::completeMsg(Endpoint& env, int m, std::uint16_t status) {
    msg(m).status = status;
    tp4_SendMsg(env, m);
}

void OpenInstance::completeAllQueued(Endpoint& env, std::uint16_t status) {
    for (MsgQueue* q : {&env.in, &env.out, &env.tx, &env.rx, &env.ready}) {
        // Each descriptor is unlinked before it completes, so the walk doesn't depend on links
        // that returnDescriptor resets.
        for (int m = takeHead(*q); m >= 0; m = takeHead(*q))
            completeMsg(env, m, status);
    }
}

// The order matters: hide the id, complete what is queued, then free the entry. The caller must
// not go on using env as this connection afterwards.
void OpenInstance::tp4_CloseConnection(Endpoint& env, std::uint16_t status) {
    env.id = ID_CLOSING; // no request can reach it any more
    completeAllQueued(env, status);
    tp4_FreeEnv(env);
}

void OpenInstance::closeHandle() {
    ioShutdown();
}

void OpenInstance::ioShutdown() {
    // Locked first, so a completion callback that tries to open a new endpoint is refused while
    // the tables are going away. The lock holds until the next tp4_InitProt. A repeated shutdown
    // finds an empty table and completes nothing.
    locked_ = true;
    // Every request still held completes before the tables go (a closing endpoint's result).
    for (Endpoint& env : table_)
        if (env.inUse()) completeAllQueued(env, ST_CLOSED);
    tp4_FreeProt();
}

} // namespace harvo
