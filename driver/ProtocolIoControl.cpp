// The device control interface: every request is checked against its output buffer, handed to the
// request operations and completed at once, or held pending until the engine completes it.
#include "driver/OpenInstance.h"

#include <algorithm>

namespace harvo {

using platform::bytes::le16At;
using platform::bytes::le32At;
using platform::bytes::u8At;
using platform::bytes::Writer;

namespace {

// The buffer moves into the Writer and back, so the same request travels on with one 16-bit field
// changed. Callers have checked the buffer against the fixed block size first.
std::unique_ptr<IoRequest> withLe16(std::unique_ptr<IoRequest> r, std::size_t off, std::uint16_t v) {
    Writer w(std::move(r->buffer));
    w.putLe16(off, v);
    r->buffer = w.take();
    return r;
}

// The address record of an open: own station address, local TSAP, remote MAC, remote TSAP, each
// length clamped to its field.
AddressRecord addressFrom(const Bytes& b, const Mac& own) {
    AddressRecord a;
    a.ownMac = own;
    const std::size_t macLen = std::min<std::size_t>(b[cb::RemoteMacLen], 6);
    std::copy_n(b.begin() + cb::RemoteMac, macLen, a.remoteMac.begin());
    a.remoteTsapLen = std::min<std::uint8_t>(b[cb::RemoteTsapLen], 16);
    std::copy_n(b.begin() + cb::RemoteTsap, 16, a.remoteTsap.begin());
    a.localTsapLen = std::min<std::uint8_t>(b[cb::LocalTsapLen], 16);
    std::copy_n(b.begin() + cb::LocalTsap, 16, a.localTsap.begin());
    return a;
}

} // namespace

// Each case ends in complete() or hands the request to an io method, so r must not be touched
// after the std::move. A failed size check reports through the status; the block requests report
// protocol results inside the buffer under STATUS_SUCCESS.
void OpenInstance::ProtocolIoControl(std::unique_ptr<IoRequest> r) {
    const std::size_t out = r->buffer.size();
    switch (r->code) {
    case IOCTL_READ_INFO: {
        // The 16-bit word at offset 2 has to be zero; value_or(1) makes a word that cannot be read
        // count as a mismatch.
        if (out < InfoBlockSize + 4 || le16At(r->buffer, 2).value_or(1) != 0)
            return complete(std::move(r), STATUS_NOT_IMPLEMENTED, 0);
        Writer w(std::move(r->buffer));
        // The length goes into bytes 0 and 1, the zero word just checked stays in 2 and 3, and the
        // block starts at byte 4. Hence the extra 4 in the size test and in the reported length.
        w.putLe16(0, InfoBlockSize);
        for (std::size_t i = 0; i < InfoBlockSize; ++i)
            w.putU8(4 + i, info_[i]);
        r->buffer = w.take();
        return complete(std::move(r), STATUS_SUCCESS, InfoBlockSize + 4);
    }
    case IOCTL_GET_ADDRESSES: {
        if (out < 14) return complete(std::move(r), STATUS_NOT_IMPLEMENTED, 0);
        r->buffer[0] = 6;
        r->buffer[1] = 0;
        std::copy(ownMac_.begin(), ownMac_.end(), r->buffer.begin() + 2);
        std::copy(permanentMac_.begin(), permanentMac_.end(), r->buffer.begin() + 8);
        return complete(std::move(r), STATUS_SUCCESS, 14);
    }
    case IOCTL_SET_STATION_ADDRESS: {
        // This case changes the driver's copies of the address and does not tell the adapter, so
        // frames to the new address can be counted on only under a promiscuous filter.
        if (!(packetFilter_ & FILTER_PROMISCUOUS)) return complete(std::move(r), STATUS_NOT_SUPPORTED, 0);
        if (out < 6) return complete(std::move(r), STATUS_NOT_IMPLEMENTED, 0);
        std::copy_n(r->buffer.begin(), 6, ownMac_.begin());
        // info_ holds the station address at offset 155 as well. Both copies must change together,
        // or IOCTL_READ_INFO reports the old one.
        std::copy(ownMac_.begin(), ownMac_.end(), info_.begin() + 155);
        return complete(std::move(r), STATUS_SUCCESS, 0);
    }
    case IOCTL_OPEN:
        if (out < ConnectBlockSize) return complete(std::move(r), STATUS_BUFFER_TOO_SMALL, 0);
        return ioOpen(std::move(r));
    case IOCTL_CLOSE: {
        if (out < CloseBlockSize) return complete(std::move(r), STATUS_BUFFER_TOO_SMALL, 0);
        // Bit 15 and above are dropped, so 0x8005 closes endpoint 5. Id 0 is not looked up, and
        // ioClose answers it with RES_NO_ENDPOINT.
        const auto id = static_cast<std::uint16_t>(le32At(r->buffer, 0).value_or(0) & 0x7FFF);
        Endpoint* env = id == 0 ? nullptr : tp4_GetEnv(id);
        return ioClose(std::move(r), env, id);
    }
    case IOCTL_CLOSE_NTH: {
        if (out < CloseBlockSize) return complete(std::move(r), STATUS_BUFFER_TOO_SMALL, 0);
        const std::uint32_t n = le32At(r->buffer, 0).value_or(0);
        std::size_t index = n;
        Endpoint* env = n < maxVBs_ ? tp4_NextEnv(0, index) : nullptr;
        // A number at or past maxVBs_, or one from which no endpoint is found, is answered with
        // RES_OK and nothing is closed.
        if (!env) return complete(withLe16(std::move(r), 4, RES_OK), STATUS_SUCCESS, CloseBlockSize);
        if (env->subsystem == SUB_SYSTEM)
            return complete(withLe16(std::move(r), 4, RES_NO_ENDPOINT), STATUS_SUCCESS, CloseBlockSize);
        return ioClose(std::move(r), env, static_cast<std::uint16_t>(env->id));
    }
    case IOCTL_SEND:
    case IOCTL_SEND_2:
        return ioTransfer(std::move(r), true, false);
    case IOCTL_RECEIVE:
    case IOCTL_RECEIVE_2:
    case IOCTL_RECEIVE_3:
    case IOCTL_RECEIVE_4:
        return ioTransfer(std::move(r), false, false);
    case IOCTL_SEND_EXPEDITED:
        return ioTransfer(std::move(r), true, true);
    case IOCTL_INITIALISE:
        return ioInitialise(std::move(r));
    case IOCTL_VERSION:
        if (out < 4) return complete(std::move(r), STATUS_NOT_IMPLEMENTED, 0);
        return complete(withLe16(std::move(r), 0, ProtocolVersion), STATUS_SUCCESS, 4);
    case IOCTL_GET_PARAMETERS: {
        if (out < ParameterBlockSize) return complete(std::move(r), STATUS_NOT_IMPLEMENTED, 0);
        const Bytes p = params_.toBytes();
        std::copy(p.begin(), p.end(), r->buffer.begin());
        return complete(std::move(r), STATUS_SUCCESS, ParameterBlockSize);
    }
    case IOCTL_SET_PARAMETERS:
        if (out < ParameterBlockSize) return complete(std::move(r), STATUS_NOT_IMPLEMENTED, 0);
        // ioInitialise loads the default parameters, so a block set before it is lost. ioOpen
        // passes params_ to tp4_Open, which makes this block the proposal for connections opened
        // afterwards.
        params_ = H1ParameterBlock::fromBytes(r->buffer);
        return complete(std::move(r), STATUS_SUCCESS, 0);
    case IOCTL_SHUTDOWN:
        ioShutdown();
        adapter_.setPacketFilter(0);
        return complete(std::move(r), STATUS_SUCCESS, 0);
    case IOCTL_LOCK_TABLE:
        tp4_LockEnvList();
        return complete(std::move(r), STATUS_SUCCESS, 0);
    case IOCTL_UNSUPPORTED_1:
    case IOCTL_UNSUPPORTED_2:
    case IOCTL_UNSUPPORTED_3:
        return complete(std::move(r), STATUS_NOT_SUPPORTED, 0);
    default:
        return complete(std::move(r), STATUS_ILLEGAL_FUNCTION, 0);
    }
}

// The order matters: tables first, then addresses and parameters, and the packet filter last, so
// that no frame is let in before the state it would meet is ready.
void OpenInstance::ioInitialise(std::unique_ptr<IoRequest> r) {
    // A second initialise while the tables stand is refused and leaves the live connections alone.
    if (!table_.empty()) return complete(std::move(r), STATUS_UNSUCCESSFUL, 0);
    // A table left standing after a failure would make the test above refuse every retry, so the
    // partial set-up is freed.
    if (tp4_InitProt(maxVBs_, 2 * maxVBs_) != ST_DONE) {
        tp4_FreeProt();
        return complete(std::move(r), STATUS_UNSUCCESSFUL, 0);
    }
    ownMac_ = adapter_.currentAddress();
    permanentMac_ = adapter_.permanentAddress();
    std::copy(ownMac_.begin(), ownMac_.end(), info_.begin() + 155);
    table_[0].address.ownMac = ownMac_;
    params_ = tp4_DefParam();
    adapter_.setPacketFilter(packetFilter_);
    complete(std::move(r), STATUS_SUCCESS, 0);
}

// The kind byte selects one of two ways. Active and passive transport opens take two steps,
// tp4_Open for the id and tp4_ConnReq for the request; datagram and raw opens take one, dl_Open.
// Either way the request is held pending once it is queued.
void OpenInstance::ioOpen(std::unique_ptr<IoRequest> r) {
    const std::uint8_t kind = r->buffer[cb::Kind];
    const AddressRecord address = addressFrom(r->buffer, ownMac_);
    // Refusals go back under STATUS_SUCCESS with the reason in the Result field, so a caller has
    // to read the block and not just the status.
    auto refuse = [this](std::unique_ptr<IoRequest> req, std::uint16_t result) {
        complete(withLe16(std::move(req), cb::Result, result), STATUS_SUCCESS, ConnectBlockSize);
    };
    std::uint16_t id = 0;
    if (kind == KindActive || kind == KindPassive) {
        // tp4_Open gets an empty request, because r must stay free for the connect or await that
        // follows.
        std::unique_ptr<IoRequest> none;
        if (tp4_Open(id, none, params_) != ST_QUEUED) return refuse(std::move(r), RES_REFUSED);
        // The id is written and reported before the request is queued, because the request may
        // then stay pending until a partner answers, and r is gone from here.
        r = withLe16(std::move(r), cb::Id, id);
        if (idNotice_) idNotice_(*r);
        // The connect data are bounded by their 16-byte field.
        const std::size_t dataLength =
            std::min<std::size_t>(r->buffer[cb::ConnectDataLen], cb::MaxConnectData);
        const std::uint8_t type = kind == KindActive ? MSG_CONNECT : MSG_AWAIT;
        const std::uint16_t st = tp4_ConnReq(type, address, id, r, cb::ConnectData, dataLength);
        if (st != ST_QUEUED) return refuse(std::move(r), mapStatus(st));
        return;
    }
    const std::uint8_t datagramKind = kind & 0x7F;
    std::uint8_t subsystem = 0;
    if (datagramKind == KindDatagram || datagramKind == KindMulticast || datagramKind == KindBroadcast)
        subsystem = SUB_DATAGRAM;
    else if (datagramKind == KindRawMac)
        subsystem = SUB_MAC;
    else
        return complete(std::move(r), STATUS_NOT_IMPLEMENTED, ConnectBlockSize);
    const std::uint16_t selector = le16At(r->buffer, cb::Selector).value_or(0);
    std::unique_ptr<IoRequest> pending = std::move(r);
    std::uint16_t newId = 0;
    // The request moves into the open descriptor only when it is queued.
    const std::uint16_t st = dl_Open(subsystem, address, newId, pending, selector);
    if (st != ST_QUEUED) return refuse(std::move(pending), RES_REFUSED);
    // The request now sits in the queued open message, so the new id has to be written there.
    Endpoint* env = tp4_GetEnv(newId);
    if (env) {
        const int m = findFirst(env->in, MSG_OPEN);
        if (m >= 0 && msg(m).request) {
            Writer w(std::move(msg(m).request->buffer));
            w.putLe16(cb::Id, newId);
            msg(m).request->buffer = w.take();
        }
    }
}

void OpenInstance::ioClose(std::unique_ptr<IoRequest> r, Endpoint* env, std::uint16_t id) {
    if (!env || env->subsystem == SUB_SYSTEM)
        return complete(withLe16(std::move(r), 4, RES_NO_ENDPOINT), STATUS_SUCCESS, CloseBlockSize);
    // A transport close passes the reason on to the partner in the DR; datagram and raw endpoints
    // have no connection to end, hence 0.
    const std::uint8_t reason = env->subsystem == SUB_TRANSPORT ? 128 : 0;
    const std::uint16_t st = queueRequest(MSG_CLOSE, env->subsystem, id, r, 0, 0, false, reason);
    if (st != ST_QUEUED) complete(withLe16(std::move(r), 4, mapStatus(st)), STATUS_SUCCESS, CloseBlockSize);
}

void OpenInstance::ioTransfer(std::unique_ptr<IoRequest> r, bool send, bool expedited) {
    const std::size_t out = r->buffer.size();
    if (out < TransferHeaderSize) return complete(std::move(r), STATUS_BUFFER_TOO_SMALL, 0);
    const std::uint32_t word = le32At(r->buffer, th::Id).value_or(0);
    const std::size_t length = le16At(r->buffer, th::Length).value_or(0);
    const std::size_t offset = le16At(r->buffer, th::Offset).value_or(0);
    auto finish = [this](std::unique_ptr<IoRequest> req, std::uint16_t result) {
        Writer w(std::move(req->buffer));
        w.putLe16(th::Offset, 0);
        w.putLe16(th::Result, result);
        req->buffer = w.take();
        complete(std::move(req), STATUS_SUCCESS, TransferHeaderSize);
    };
    // Data and receive areas must lie wholly inside the buffer.
    if (TransferHeaderSize + offset + length > out) return finish(std::move(r), RES_BUFFER);
    // Offset and length are 16-bit fields, so the sum in the test above cannot wrap. Offset 10 and
    // length 100 need a buffer of TransferHeaderSize + 110 bytes.
    const std::size_t dataOffset = TransferHeaderSize + offset;
    // A send masks bit 15 away and a receive keeps it: the word 0x8003 means endpoint 3 for a
    // send.
    const auto id = static_cast<std::uint16_t>(send ? (word & 0x7FFF) : (word & 0xFFFF));
    const std::uint8_t kind = id == 0 ? 0 : tp4_GetTP4Subsystem(id);
    std::uint16_t st = ST_NO_ENDPOINT;
    if (expedited) {
        const Endpoint* env = id == 0 ? nullptr : tp4_GetEnv(id);
        if (length == 0 || length > 16)
            st = ST_NOT_ALLOWED;
        else if (env)
            st = queueRequest(MSG_EXP_SEND, env->subsystem, id, r, dataOffset, length, true);
    } else if (kind == SUB_SYSTEM) {
        st = ST_NO_ENDPOINT;
    } else if (length == 0) {
        st = ST_NOT_ALLOWED;
    } else if (!send) {
        st = queueRequest(MSG_RECEIVE, kind, id, r, dataOffset, length, false);
    } else if (kind == SUB_TRANSPORT) {
        // MoreData is turned round into the end-of-message flag. A send with more to follow leaves
        // the end mark off its last DT, so the partner sees one longer message.
        st = queueRequest(MSG_SEND, kind, id, r, dataOffset, length, (word & th::MoreData) == 0);
    } else if (kind == SUB_DATAGRAM) {
        // A datagram goes out in one frame: its data must fit beside the longest UD header.
        const Endpoint* env = tp4_GetEnv(id);
        // LI and code take 1 + 1, then each TSAP takes a code, a length and its octets. With two
        // 8-octet TSAPs that is 22, which together with the 4 octets of LLC and network layer
        // leaves 1474 of 1500 for data.
        const std::size_t header = 1 + 1 + 2 + env->address.remoteTsapLen + 2 + env->address.localTsapLen;
        st = length > MaxFrameData - 4 - header
                 ? std::uint16_t{ST_NOT_ALLOWED}
                 : queueRequest(MSG_SEND, kind, id, r, dataOffset, length, true);
    } else {
        // A raw frame must be a whole Ethernet frame: a MAC header at least, 1514 octets at most.
        st = length < MacHeaderSize || length > MacHeaderSize + MaxFrameData
                 ? std::uint16_t{ST_NOT_ALLOWED}
                 : queueRequest(MSG_SEND, kind, id, r, dataOffset, length, true);
    }
    if (st != ST_QUEUED) finish(std::move(r), mapStatus(st));
}

} // namespace harvo
