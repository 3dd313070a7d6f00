// The receive path: the frame check, the dispatch by TPDU code and the parsers, which find the endpoint of
// a TPDU, record its fields and raise an event for the engine. A TPDU that breaks a rule is dropped
// silently; the partner's retransmission recovers whatever mattered.
#include "driver/OpenInstance.h"

#include <algorithm>
#include <optional>

namespace harvo {

namespace {

constexpr Mac BroadcastAddr{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; // tp4_BroadcastAddr
constexpr Mac UnspecEthAddr{};                                   // tp4_UnspecEthAddr
// Largest header accepted, counted with its length octet, so a length octet of 127 still passes
// and 128 does not.
constexpr std::size_t MaxHeader = 128;
// Limit for the user data of CR, CC and DR, tested before anything is copied into the endpoint's
// record.
constexpr std::size_t MaxUserData = 32;
constexpr std::uint32_t NOT_ACCEPTED = 0x00010003;

// Indices of the per-kind counters in the information block.
enum Kind { K_CR, K_CC, K_DR, K_DC, K_DT, K_ED, K_AK, K_EA, K_ER, K_UD };

// Reads six octets unchecked. Callers pass offset 0 or 6, which the frame length test in
// ProtocolReceiveIndicate covers.
Mac macAt(ByteSpan frame, std::size_t off) {
    Mac m{};
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(off), 6, m.begin());
    return m;
}

// The variable part of a TPDU header, walked as code, length, value.
struct Parameters {
    // Views into the frame, not copies, so they must not outlive it. An unset optional means the
    // parameter was absent; a set one may still be empty, so callers test both before reading an
    // octet.
    std::optional<ByteSpan> calling, called, size, options, subsequence, confirmation;
    // False once a parameter overruns the header. Values found before that point stay set, so
    // callers test this first.
    bool ok = true;
};

// Walks from the first octet behind the fixed part to the end of the header. With a length octet
// of 10 the header ends at 11: a parameter at 7 with length 2 ends exactly there, while length 3
// would reach 12 and clears ok. Unknown codes are skipped, and a repeated code keeps its last
// value. The caller must have checked that the header lies within the TPDU.
Parameters walk(ByteSpan tpdu, std::size_t from) {
    Parameters p;
    const std::size_t end = std::size_t{tpdu[0]} + 1;
    std::size_t pos = from;
    while (pos < end) {
        if (pos + 2 > end) {
            p.ok = false;
            break;
        }
        const std::uint8_t code = tpdu[pos];
        const std::size_t len = tpdu[pos + 1];
        if (pos + 2 + len > end) {
            p.ok = false;
            break;
        }
        const ByteSpan value = tpdu.subspan(pos + 2, len);
        switch (code) {
        case 0xC1:
            p.calling = value;
            break;
        case 0xC2:
            p.called = value;
            break;
        case 0xC0:
            p.size = value;
            break;
        case 0xC6:
            p.options = value;
            break;
        case 0x8A:
            p.subsequence = value;
            break;
        case 0x8C:
            p.confirmation = value;
            break;
        default:
            break;
        }
        pos += 2 + len;
    }
    return p;
}

// A TSAP of a frame against an endpoint's: the lengths agree (or the frame's is 8) and the common octets
// agree, or the frame's first octets are all zero (tp4_UnspecTSAP).
bool tsapMatches(ByteSpan frameTsap, std::uint8_t ownLen, const std::array<std::uint8_t, 16>& own) {
    const std::size_t len = frameTsap.size();
    // A frame TSAP of 8 octets is let through whatever the endpoint's length, because the shorter
    // of the two lengths is compared below. Against an own TSAP of 4 octets only the first 4
    // count.
    if (len != ownLen && len != 8) return false;
    const std::size_t common = std::min<std::size_t>(ownLen, len);
    if (std::equal(frameTsap.begin(), frameTsap.begin() + static_cast<std::ptrdiff_t>(common), own.begin()))
        return true;
    // Reached when the octets differ. At most the first 8 are tested for zero, so a longer TSAP
    // with 8 leading zeros also matches.
    const std::size_t zeros = std::min<std::size_t>(len, 8);
    return std::all_of(frameTsap.begin(), frameTsap.begin() + static_cast<std::ptrdiff_t>(zeros),
                       [](std::uint8_t b) { return b == 0; });
}

// References are read low octet first: the octets 05 01 give 0x0105. Sequence numbers go through
// be32 instead, high octet first.
std::uint16_t refAt(ByteSpan tpdu, std::size_t off) {
    return static_cast<std::uint16_t>(tpdu[off] | (tpdu[off + 1] << 8));
}

// Keeps the two octets in wire order, so a reply can carry them back without conversion.
std::array<std::uint8_t, 2> refBytes(ByteSpan tpdu, std::size_t off) {
    return {tpdu[off], tpdu[off + 1]};
}

std::uint32_t be32(ByteSpan s, std::size_t off) {
    return (std::uint32_t{s[off]} << 24) | (std::uint32_t{s[off + 1]} << 16) |
           (std::uint32_t{s[off + 2]} << 8) | s[off + 3];
}

// The length octet does not count itself, hence the added one.
std::size_t headerLength(ByteSpan tpdu) {
    return std::size_t{tpdu[0]} + 1;
}

// The user data of a TPDU: what follows its header up to the 802.3 length.
ByteSpan userData(ByteSpan tpdu) {
    return tpdu.subspan(headerLength(tpdu));
}

} // namespace

// Entry point for one received frame. True means that the TPDU code was a known one, not that an
// endpoint took the data, since the parsers drop silently.
bool OpenInstance::ProtocolReceiveIndicate(ByteSpan frame) {
    // A frame without look-ahead is neither accepted nor counted.
    if (frame.size() <= MacHeaderSize) return false;
    // Set while a frame is being handled and cleared on the way out; nothing between the two may
    // return early.
    info_[140] = 1;
    bool accepted = false;
    // The CR and DR parsers use table_[0] without a test of their own, so an empty table must stop
    // here.
    if (!table_.empty() && tp4_CheckMACHeader(frame)) {
        current_ = frame;
        accepted = tp4_ParseTPDU(frame);
        current_ = {};
        // Counts the frames that pass the MAC check, while the counter at 20 below counts every
        // frame with octets behind the MAC header.
        putInfo32(24, infoAt32(24) + 1);
    }
    putInfo32(20, infoAt32(20) + 1);
    putInfo32(28, accepted ? 0 : NOT_ACCEPTED);
    info_[140] = 0;
    return accepted;
}

// Accepts an 802.3 frame sent to this station or to broadcast. The subtraction is unsigned and
// relies on the caller having rejected frames no longer than the MAC header.
bool OpenInstance::tp4_CheckMACHeader(ByteSpan frame) {
    const std::size_t length = platform::bytes::be16At(frame, 12).value_or(0);
    // The length may be smaller than what was received, which allows for padding. A type value
    // such as 0x0800 reads as 2048 and fails in a frame with fewer octets behind the header.
    if (length < 3 || length > frame.size() - MacHeaderSize) return false;
    const Mac dst = macAt(frame, 0);
    return dst == ownMac_ || dst == BroadcastAddr; // the multicast list of the information block is empty
}

// Each kind owns 8 octets from offset 32, a count and then a status. K_DT is 4, so its count is at
// 64 and its status at 68; reordering Kind would move the counters.
void OpenInstance::countTpdu(int kind, std::uint32_t status) {
    const std::size_t off = 32 + 8 * static_cast<std::size_t>(kind);
    putInfo32(off, infoAt32(off) + 1);
    putInfo32(off + 4, status);
}

std::uint32_t OpenInstance::infoAt32(std::size_t off) const {
    return platform::bytes::le32At(info_, off).value_or(0);
}

// Stores low octet first, matching infoAt32: 0x00010003 becomes 03 00 01 00. The four octets must
// lie inside info_.
void OpenInstance::putInfo32(std::size_t off, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        info_[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Checks the framing that the parsers rely on, then dispatches. The counter goes up for each TPDU
// of a known code, also when its parser drops it.
bool OpenInstance::tp4_ParseTPDU(ByteSpan frame) {
    const std::size_t length = platform::bytes::be16At(frame, 12).value_or(0);
    // A TPDU needs LLC, network layer, LI and a code octet inside the 802.3 length.
    if (length < 6) return false;
    // Cuts the frame at the 802.3 length; otherwise padding would be taken for user data.
    const ByteSpan la = frame.subspan(MacHeaderSize, length);
    if (la[0] != 0xFE || la[1] != 0xFE || la[2] != 0x03 || la[3] != 0x00) return false;
    const ByteSpan tpdu = la.subspan(4);
    // After this test the whole header and the code octet can be read, and userData cannot start
    // beyond the TPDU. Each parser still checks the minimum length of its own kind.
    if (headerLength(tpdu) > tpdu.size() || headerLength(tpdu) < 2 || headerLength(tpdu) > MaxHeader)
        return false;
    // Only the high four bits select the kind. The low four carry the credit in CR, CC and AK, so
    // 0xE5 is a CR with credit 5.
    switch (tpdu[1] >> 4) {
    case 0x1:
        tp4_ParseED(frame, tpdu);
        countTpdu(K_ED, 0);
        return true;
    case 0x2:
        tp4_ParseEA(tpdu);
        countTpdu(K_EA, 0);
        return true;
    case 0x4:
        tp4_ParseUD(frame, tpdu);
        countTpdu(K_UD, 0);
        return true;
    case 0x6:
        tp4_ParseAK(tpdu);
        countTpdu(K_AK, 0);
        return true;
    case 0x7:
        tp4_ParseER(tpdu);
        countTpdu(K_ER, 0);
        return true;
    case 0x8:
        tp4_ParseDR(frame, tpdu);
        countTpdu(K_DR, 0);
        return true;
    case 0xC:
        tp4_ParseDC(tpdu);
        countTpdu(K_DC, 0);
        return true;
    case 0xD:
        tp4_ParseCC(frame, tpdu);
        countTpdu(K_CC, 0);
        return true;
    case 0xE:
        tp4_ParseCR(frame, tpdu);
        countTpdu(K_CR, 0);
        return true;
    case 0xF:
        tp4_ParseDT(frame, tpdu);
        countTpdu(K_DT, 0);
        return true;
    default:
        return false;
    }
}

// Looks up the endpoint by the destination reference in octets 2 and 3. The size test keeps that
// read inside the TPDU; the result may be null.
Endpoint* OpenInstance::endpointByReference(ByteSpan tpdu) {
    if (tpdu.size() < 4) return nullptr;
    return tp4_GetEnv(refAt(tpdu, 2));
}

// Finds a listening endpoint by address and TSAPs, as a CR normally carries no destination
// reference. The fixed part is 7 octets: length, code, two references and the class octet.
void OpenInstance::tp4_ParseCR(ByteSpan frame, ByteSpan tpdu) {
    if (headerLength(tpdu) < 7) return;
    const Parameters p = walk(tpdu, 7);
    if (!p.ok || !p.calling || !p.called) return;
    const Mac src = macAt(frame, 6);
    Endpoint* match = nullptr;
    // Slot 0 is the system endpoint and takes no part in the search. The first match wins.
    for (std::size_t i = 1; i < table_.size() && !match; ++i) {
        Endpoint& e = table_[i];
        if (!e.inUse() || e.subsystem != SUB_TRANSPORT) continue;
        const bool mac = src == e.address.remoteMac || e.address.remoteMac == UnspecEthAddr;
        if (mac && tsapMatches(*p.called, e.address.localTsapLen, e.address.localTsap) &&
            tsapMatches(*p.calling, e.address.remoteTsapLen, e.address.remoteTsap))
            match = &e;
    }
    const ReplyAddress reply{ownMac_, src, refBytes(tpdu, 2), refBytes(tpdu, 4)};
    // The pending event means that the record still holds an earlier CR, which a second one would
    // overwrite.
    if (match && (match->events & EV_CR)) return;
    // A CR that names a destination reference is not a fresh request. If the reference is known,
    // that endpoint is told of the repetition; if not, the match is given up and the refusal below
    // applies.
    if (match && refAt(tpdu, 2) != 0) {
        if (Endpoint* existing = tp4_GetEnv(refAt(tpdu, 2))) {
            existing->events |= EV_CR_REPEATED;
            return;
        }
        match = nullptr;
    }
    if (match) {
        const ByteSpan data = userData(tpdu);
        if (data.size() > MaxUserData) return;
        TpduRecord& r = match->record;
        r.credit = tpdu[1] & 0x0F;
        r.partnerRef = refBytes(tpdu, 4);
        r.classOptions = tpdu[6];
        // Defaults for parameters that are absent or empty: size code 7 here and 3 for the
        // options.
        r.sizeCode = p.size && !p.size->empty() ? (*p.size)[0] : 7;
        r.additionalOptions = p.options && !p.options->empty() ? (*p.options)[0] : 3;
        r.userLength = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), r.userData.begin());
        // An endpoint open to any partner is bound to this sender, so from now on a CR from
        // another address no longer matches it.
        if (match->address.remoteMac == UnspecEthAddr) {
            match->address.remoteMac = src;
            match->reply.remoteMac = src;
        }
        r.reply = reply;
        match->events |= EV_CR;
        return;
    }
    // Nobody listens for this CR: the system endpoint refuses it.
    Endpoint& sys = table_[0];
    // The system endpoint holds one reply address, so only one refusal can be pending and further
    // CRs are dropped meanwhile.
    if (sys.events & EV_CR) return;
    sys.record.reply = reply;
    sys.events |= EV_CR;
}

// Takes the partner's answer to a CR. All tests come before the first write, so a dropped CC
// leaves the record as it was.
void OpenInstance::tp4_ParseCC(ByteSpan frame, ByteSpan tpdu) {
    Endpoint* env = endpointByReference(tpdu);
    if (!env || (env->events & EV_CC) || headerLength(tpdu) < 7) return;
    const Parameters p = walk(tpdu, 7);
    if (!p.ok) return;
    const std::uint8_t cls = tpdu[6];
    if (p.size) {
        const std::uint8_t size = p.size->empty() ? 0 : (*p.size)[0];
        // The size code is a power of two: 7 stands for 128 octets and 13 for 8192. Class 0 stops
        // at 11, which is 2048. An empty parameter was turned into 0 and fails here, so the read
        // of its first octet below is in range.
        if (size < 7 || size > 13 || ((cls >> 4) == 0 && size > 11)) return;
    }
    const ByteSpan data = userData(tpdu);
    if (data.size() > MaxUserData) return;
    TpduRecord& r = env->record;
    if (p.size) r.sizeCode = (*p.size)[0];
    // Unlike in a CR, absent parameters get no default; the record keeps the value it had.
    if (p.options && !p.options->empty()) r.additionalOptions = (*p.options)[0];
    r.credit = tpdu[1] & 0x0F;
    r.partnerRef = refBytes(tpdu, 4);
    r.classOptions = cls;
    r.userLength = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), r.userData.begin());
    r.reply = ReplyAddress{ownMac_, macAt(frame, 6), refBytes(tpdu, 2), refBytes(tpdu, 4)};
    env->events |= EV_CC;
}

void OpenInstance::tp4_ParseDR(ByteSpan frame, ByteSpan tpdu) {
    if (headerLength(tpdu) < 7) return;
    const ReplyAddress reply{ownMac_, macAt(frame, 6), refBytes(tpdu, 2), refBytes(tpdu, 4)};
    Endpoint* env = endpointByReference(tpdu);
    // A DR for an unknown reference goes to the system endpoint, which keeps only the reply
    // address, again one at a time.
    if (!env) {
        Endpoint& sys = table_[0];
        if (!(sys.events & EV_DR)) {
            sys.record.reply = reply;
            sys.events |= EV_DR;
        }
        return;
    }
    // A second DR waits for the first to be consumed, and one with source reference zero is
    // ignored.
    if ((env->events & EV_DR) || refAt(tpdu, 4) == 0) return;
    const ByteSpan data = userData(tpdu);
    if (data.size() > MaxUserData) return;
    env->record.userLength = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), env->record.userData.begin());
    env->record.reply = reply;
    env->events |= EV_DR;
}

void OpenInstance::tp4_ParseDC(ByteSpan tpdu) {
    Endpoint* env = endpointByReference(tpdu);
    // Octets 0 to 5 must be present, which covers both references. Nothing is recorded; the event
    // is all the engine gets.
    if (!env || (env->events & EV_DC) || headerLength(tpdu) < 6) return;
    env->events |= EV_DC;
}

// Copies the data straight into the oldest queued receive and moves that request to the ready
// list. A pending EV_DT blocks the next DT, so one is handled at a time.
void OpenInstance::tp4_ParseDT(ByteSpan frame, ByteSpan tpdu) {
    (void)frame;
    Endpoint* env = endpointByReference(tpdu);
    if (!env || env->subsystem != SUB_TRANSPORT || (env->events & EV_DT)) return;
    const bool ext = env->extended();
    if (headerLength(tpdu) < (ext ? 8u : 5u)) return;
    // The top bit marks the end of the message and the rest is the number. In the normal format
    // 0x85 is number 5 with the end mark; the extended format does the same in 32 bits.
    const std::uint32_t raw = ext ? be32(tpdu, 4) : tpdu[4];
    const bool eot = ext ? (raw & 0x80000000u) != 0 : (raw & 0x80) != 0;
    env->record.dtNr = ext ? (raw & 0x7FFFFFFFu) : (raw & 0x7F);
    // The request is now off the queue, so a later exit without delivery must push it back at the
    // head to keep the order of receives.
    const int m = takeHead(env->rx); // the oldest receive request
    if (m < 0) return;
    TxMsg& rcv = msg(m);
    const ByteSpan data = userData(tpdu);
    // What an earlier pass of the expected DT already delivered to a smaller receive.
    const std::size_t already =
        env->record.dtNr == env->expectedNr ? std::min(env->deliveredOffset, data.size()) : 0;
    const std::size_t remaining = data.size() - already;
    std::size_t n = remaining;
    if (rcv.dataLength < remaining) {
        n = rcv.dataLength;
        rcv.endOfMessage = false;
        // Tells the engine that part of this DT is still undelivered. The end mark is withheld
        // too, since the message goes on in the next receive.
        env->dtUsedUp = false;
    } else {
        rcv.endOfMessage = eot;
        env->dtUsedUp = true;
    }
    // tp4_TransferData: the request's area was checked against its buffer when it was queued.
    if (!rcv.request || rcv.dataOffset + n > rcv.request->buffer.size()) {
        pushHead(env->rx, m);
        return;
    }
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(already), n,
                rcv.request->buffer.begin() + static_cast<std::ptrdiff_t>(rcv.dataOffset));
    rcv.transferred = n;
    append(env->ready, m);
    env->events |= EV_DT;
}

// Expedited data exists here only in class 4. It uses the same receive queue as DT but is never
// split over several requests.
void OpenInstance::tp4_ParseED(ByteSpan frame, ByteSpan tpdu) {
    (void)frame;
    Endpoint* env = endpointByReference(tpdu);
    if (!env || env->subsystem != SUB_TRANSPORT || (env->events & EV_ED) || (env->run.classOptions >> 4) != 4)
        return;
    const bool ext = env->extended();
    if (headerLength(tpdu) < (ext ? 8u : 5u)) return;
    const std::uint32_t raw = ext ? be32(tpdu, 4) : tpdu[4];
    const bool eot = ext ? (raw & 0x80000000u) != 0 : (raw & 0x80) != 0;
    const std::uint32_t nr = ext ? (raw & 0x7FFFFFFFu) : (raw & 0x7F);
    // Expedited data must be complete in one TPDU. With 5 recorded, 5 is dropped as a duplicate
    // and 6 passes; 0 passes whatever is recorded.
    if (!eot || (nr != 0 && nr <= env->record.edNr)) return;
    env->record.edNr = nr;
    const int m = takeHead(env->rx);
    if (m < 0) return;
    TxMsg& rcv = msg(m);
    const ByteSpan data = userData(tpdu);
    // Everything must fit at once, otherwise the request returns to the head of the queue
    // untouched.
    if (rcv.dataLength < data.size() || !rcv.request ||
        rcv.dataOffset + data.size() > rcv.request->buffer.size()) {
        pushHead(env->rx, m);
        return;
    }
    std::copy(data.begin(), data.end(),
              rcv.request->buffer.begin() + static_cast<std::ptrdiff_t>(rcv.dataOffset));
    rcv.transferred = data.size();
    rcv.endOfMessage = true;
    // The request was queued as an ordinary receive; the new type lets its completion be told
    // apart as expedited.
    rcv.type = MSG_EXP_RECEIVE;
    rcv.sequence = nr;
    append(env->ready, m);
    env->events |= EV_ED;
}

// Records the acknowledgement for the engine. There is no test for a pending EV_AK, so a newer AK
// replaces the values of one not yet consumed.
void OpenInstance::tp4_ParseAK(ByteSpan tpdu) {
    Endpoint* env = endpointByReference(tpdu);
    if (!env || env->subsystem != SUB_TRANSPORT || (env->run.classOptions >> 4) != 4) return;
    const bool ext = env->extended();
    if (headerLength(tpdu) < (ext ? 10u : 5u)) return;
    const Parameters p = walk(tpdu, ext ? 10 : 5);
    if (!p.ok) return;
    TpduRecord& r = env->record;
    std::uint16_t subsequence = 0;
    // A missing subsequence, or one that is not two octets long, counts as 0.
    if (p.subsequence && p.subsequence->size() == 2)
        subsequence = static_cast<std::uint16_t>(((*p.subsequence)[0] << 8) | (*p.subsequence)[1]);
    if (ext) {
        r.yrTuNr = be32(tpdu, 4) & 0x7FFFFFFFu;
        // The extended format has a credit of 16 bits in octets 8 and 9, high octet first. The
        // normal format has only the low four bits of the code octet, so at most 15.
        r.credit = static_cast<std::uint16_t>((tpdu[8] << 8) | tpdu[9]);
    } else {
        r.yrTuNr = tpdu[4] & 0x7F;
        r.credit = tpdu[1] & 0x0F;
    }
    platform::bytes::Writer echo;
    // Builds 8 octets from the acknowledged number, the subsequence and the credit, all high octet
    // first. The number is without its top bit.
    echo.be32(r.yrTuNr).be16(subsequence).be16(r.credit);
    std::copy(echo.bytes().begin(), echo.bytes().end(), r.akEcho.begin());
    // Only a confirmation of exactly 8 octets is taken. Otherwise the flag is cleared, and the
    // octets left in the record from an earlier AK must not be used.
    r.hasConfirmation = p.confirmation && p.confirmation->size() == 8;
    if (r.hasConfirmation) std::copy(p.confirmation->begin(), p.confirmation->end(), r.confirmation.begin());
    env->events |= EV_AK;
}

// Acknowledges expedited data, again class 4 only. The number sits where ED carries its own, and
// the top bit is masked off.
void OpenInstance::tp4_ParseEA(ByteSpan tpdu) {
    Endpoint* env = endpointByReference(tpdu);
    if (!env || env->subsystem != SUB_TRANSPORT || (env->run.classOptions >> 4) != 4) return;
    const bool ext = env->extended();
    if (headerLength(tpdu) < (ext ? 8u : 5u)) return;
    env->record.yrEdtuNr = ext ? (be32(tpdu, 4) & 0x7FFFFFFFu) : (tpdu[4] & 0x7F);
    env->events |= EV_EA;
}

void OpenInstance::tp4_ParseER(ByteSpan tpdu) {
    Endpoint* env = endpointByReference(tpdu);
    // Requires the octet behind the references to be present, though only the event is passed on.
    if (!env || (env->events & EV_ER) || headerLength(tpdu) < 5) return;
    env->events |= EV_ER;
}

// A datagram has no references, so its parameters start at octet 2 and the endpoint is found by
// address and TSAPs. The first match alone gets it, also for a broadcast.
void OpenInstance::tp4_ParseUD(ByteSpan frame, ByteSpan tpdu) {
    const Parameters p = walk(tpdu, 2);
    if (!p.ok || !p.calling || !p.called) return;
    const Mac dst = macAt(frame, 0);
    const Mac src = macAt(frame, 6);
    for (std::size_t i = 1; i < table_.size(); ++i) {
        Endpoint& e = table_[i];
        if (!e.inUse() || e.subsystem != SUB_DATAGRAM) continue;
        // For a broadcast the sender's address does not matter; otherwise it must be the
        // configured partner, unless the endpoint is open to any.
        const bool mac = dst == BroadcastAddr || src == e.address.remoteMac ||
                         e.address.remoteMac == UnspecEthAddr || (dst[0] & 0x01) != 0;
        if (!mac || !tsapMatches(*p.called, e.address.localTsapLen, e.address.localTsap) ||
            !tsapMatches(*p.calling, e.address.remoteTsapLen, e.address.remoteTsap))
            continue;
        const int m = takeHead(e.rx);
        // The search ends at the matching endpoint even if it has no receive queued; the datagram
        // is then dropped.
        if (m < 0) return;
        TxMsg& rcv = msg(m);
        const ByteSpan data = userData(tpdu);
        // As with expedited data, the datagram fits whole or not at all, and a request that is too
        // small stays first in line.
        if (rcv.dataLength < data.size() || !rcv.request ||
            rcv.dataOffset + data.size() > rcv.request->buffer.size()) {
            pushHead(e.rx, m);
            return;
        }
        std::copy(data.begin(), data.end(),
                  rcv.request->buffer.begin() + static_cast<std::ptrdiff_t>(rcv.dataOffset));
        rcv.transferred = data.size();
        rcv.endOfMessage = true;
        append(e.ready, m);
        e.events |= EV_UD;
        return;
    }
}

} // namespace harvo
