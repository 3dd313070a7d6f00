/*
 * Exchanges requests and replies with a CP over a serial port, using DLE handshakes. A system,
 * module or test request builds a 10-byte header, sizes reply_, sets one deadline and calls
 * RunExchange, the last two kinds in a loop until the CP marks the final block with 0xFF.
 * RunExchange feeds waiting bytes to RunSerialLink, a state machine whose state lives in members,
 * so an exchange can span many short reads. Under protocol 3 the system and module functions put
 * Connect before and Disconnect after their exchanges. These members are shared, so only one
 * operation may run at a time.
 */
#include "configurator/online/SerialCom.h"

#include "common/MMessage.h"
#include "configurator/online/AddressTexts.h"
#include "platform/bytes/bytes.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "protocol/cprequest/CpRequestHeader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint8_t STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, DLE = 0x10, NAK = 0x15, SYN = 0x16;
constexpr std::uint16_t TimeoutResult = MsgNo(5824), ProtocolError = MsgNo(5825);

// Bytes 17 to 22 stay zero here; Connect writes the MAC address there before it sends the block.
// The eight blanks at 35 to 42 fill the 43 bytes exactly.
std::array<std::uint8_t, 43> BlankConnectBlock() {
    std::array<std::uint8_t, 43> b{};
    const std::uint8_t head[] = {1, 1, 1, 1, 0x1E};
    std::memcpy(b.data(), head, 5);
    std::memcpy(b.data() + 5, "S5PGCONN", 8);
    const std::uint8_t mid[] = {1, 0, 0, 0};
    std::memcpy(b.data() + 13, mid, 4);
    b[23] = 1;
    b[24] = 0;
    std::memcpy(b.data() + 25, "S5PGCONN", 8);
    b[33] = 0x02;
    b[34] = 0x0A;
    std::memset(b.data() + 35, ' ', 8);
    return b;
}

std::array<std::uint8_t, 10> Header(std::uint8_t group, std::uint8_t sub, std::uint8_t function,
                                    std::uint32_t length) {
    cponline::CpRequestHeader h;
    h.group = group;
    h.subFunction = sub;
    h.function = function;
    h.length = length;
    return h.encode();
}

void SetHeaderLength(std::array<std::uint8_t, 10>& h, std::uint32_t length) {
    for (int i = 0; i < 4; ++i)
        h[6 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

// Lowest byte first: 2C 01 00 00 reads as 300. The top byte is cast before the shift because 0x80
// or more, shifted by 24, does not fit an int.
std::uint32_t HeaderLength(const std::array<std::uint8_t, 10>& h) {
    return h[6] | h[7] << 8 | h[8] << 16 | static_cast<std::uint32_t>(h[9]) << 24;
}
} // namespace

TSerialCom::TSerialCom(SerialLinkPort& port, platform::clock::Clock& clock)
    : ConnectBlock(BlankConnectBlock()), port_(port), clock_(&clock) {}

void TSerialCom::SetTimeout(bool start, std::uint32_t ms) {
    timerRunning_ = start;
    if (start) deadline_ = clock_->tickCount() + ms;
}

// The signed difference stays right when the tick count wraps: with a deadline of 0x10 and a count
// of 0xFFFFFFF8 it is -24, so time is left.
bool TSerialCom::TimedOut() const {
    return timerRunning_ && static_cast<std::int32_t>(clock_->tickCount() - deadline_) >= 0;
}

void TSerialCom::WriteByte(std::uint8_t b) {
    port_.Write(&b, 1);
}

// Doubles each DLE in the data, so 05 10 goes out as 05 10 10; a single DLE would read as the
// start of a control pair such as the closing DLE EOT.
void TSerialCom::WriteStuffed(const std::uint8_t* data, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t pair[2] = {data[i], data[i]};
        port_.Write(pair, data[i] == DLE ? 2 : 1);
    }
}

// requestState_ runs from 2 (request going out) over 1 (request acknowledged, reply awaited) to 0
// (done); 3 marks a failed exchange. phase_ tells what was sent last: 1 the opening STX, 3 the
// kind byte, 0 the answer to the CP's STX, 2 the request block.
void TSerialCom::StartRequest() {
    received_ = 0;
    overflow_ = false;
    requestState_ = 2;
    phase_ = 1;
    escape_ = 1;
    linkState_ = 7;
    WriteByte(STX);
}

// Handles the waiting bytes and returns when none is left or the exchange has ended. A good
// exchange runs: STX out, DLE ACK in, kind byte out, STX in, DLE ACK out, SYN DLE ETX in, DLE ACK
// and request block out, DLE ACK and STX in, DLE ACK out, reply and DLE ETX in, DLE ACK out.
void TSerialCom::RunSerialLink(const std::uint8_t* data, std::uint32_t length, Kind kind) {
    std::uint8_t b = 0;
    while (port_.Read(&b, 1) == 1) {
        // linkState_ 5 means reply data. In the other states bytes are control characters, and a
        // DLE, ACK, SYN or ETX out of turn fails the exchange.
        if (linkState_ != 5) {
            switch (b) {
            case DLE:
                if (linkState_ == 3 || phase_ == 1 || phase_ == 2)
                    linkState_ = 0;
                else
                    requestState_ = 3;
                break;
            case ACK:
                if (linkState_ == 0)
                    linkState_ = 1;
                else
                    requestState_ = 3;
                break;
            case STX:
                // STX counts in two places: after the kind byte, and as the start of the reply
                // once the request is acknowledged. Elsewhere it is passed over.
                if ((linkState_ == 1 && requestState_ == 1) || (phase_ == 3 && requestState_ == 2))
                    linkState_ = 2;
                break;
            case SYN:
                if (phase_ == 0)
                    linkState_ = 3;
                else
                    requestState_ = 3;
                break;
            case ETX:
                if (linkState_ == 0)
                    linkState_ = 4;
                else
                    requestState_ = 3;
                break;
            case NAK:
                if (linkState_ == 0) requestState_ = 3;
                break;
            default:
                linkState_ = 7;
                break;
            }
        } else {
            auto store = [&](std::uint8_t v) {
                // A frame longer than the buffer ends the exchange as a protocol error; nothing is
                // written past the buffer.
                if (received_ >= reply_.size()) {
                    overflow_ = true;
                    requestState_ = 3;
                    return;
                }
                reply_[received_++] = v;
            };
            // escape_ is 0 right after a DLE was stored, and the next byte settles what that DLE
            // was: a second DLE is dropped, while ETX or NAK takes the stored one back as part of
            // a control pair. 10 10 05 10 03 thus leaves 10 05 in reply_.
            if (b == ETX && escape_ == 0) {
                linkState_ = 4;
                if (received_) --received_;
            } else if (b == DLE && escape_ == 0) {
                escape_ = 1;
            } else if (b == DLE) {
                store(b);
                escape_ = 0;
            } else if (b == NAK && escape_ == 0) {
                linkState_ = 6;
                if (received_) --received_;
            } else {
                store(b);
                escape_ = 1;
            }
            if (overflow_) return;
        }
        switch (linkState_) {
        case 1:
            // The acknowledgement of the request block must be noted first: with requestState_
            // still 2, the next test would send the kind byte again.
            if (phase_ == 2) requestState_ = 1;
            if (requestState_ == 2) {
                WriteByte(kind == KindRequest ? header_[0] : 'S');
                phase_ = 3;
            }
            break;
        case 2: {
            const std::uint8_t ack[] = {DLE, ACK};
            port_.Write(ack, 2);
            phase_ = 0;
            if (requestState_ == 1) linkState_ = 5;
            break;
        }
        case 4: {
            const std::uint8_t ack[] = {DLE, ACK};
            port_.Write(ack, 2);
            // DLE ETX ends the reply or, while the request is still to go out, calls for the
            // header and data.
            if (requestState_ == 1) {
                requestState_ = 0;
            } else {
                if (kind == KindRequest)
                    WriteStuffed(header_.data(), 10);
                else
                    WriteStuffed(ConnectBlock.data(), 43);
                if (data && length) WriteStuffed(data, length);
                const std::uint8_t end[] = {DLE, EOT};
                port_.Write(end, 2);
                phase_ = 2;
            }
            break;
        }
        default:
            break;
        }
        if (requestState_ == 0 || requestState_ == 3) return;
    }
}

// Returns 0 for a failed exchange too, leaving requestState_ at 3: Connect and SystemFunction turn
// that into 5825, while the block loops take 10 bytes or fewer as no reply and repeat. stopAtAck
// ends the exchange once the CP has acknowledged the request.
std::uint16_t TSerialCom::RunExchange(const std::uint8_t* data, std::uint32_t length, Kind kind,
                                      bool stopAtAck) {
    StartRequest();
    for (;;) {
        RunSerialLink(data, length, kind);
        if (overflow_) return ProtocolError;
        if (requestState_ == 0 || requestState_ == 3) return 0;
        if (stopAtAck && requestState_ == 1) return 0;
        // Tested after the waiting bytes are handled, so a reply that has already arrived counts
        // even at the deadline.
        if (TimedOut()) return TimeoutResult;
        // Nothing more waits: the port wakes the link when the next byte arrives (bounded by the deadline).
        const std::int32_t left = static_cast<std::int32_t>(deadline_ - clock_->tickCount());
        port_.WaitReadable(std::clamp(left, 1, 50));
    }
}

// The reply header fills bytes 0 to 10, so callers first check that more than 10 bytes came; data
// starts at byte 11.
std::uint16_t TSerialCom::ReadReplyHeader() {
    blockFlag_ = reply_[0];
    replyState_ = reply_[4];
    replyResult_ = static_cast<std::uint16_t>(reply_[5] | reply_[6] << 8);
    replyLength_ =
        reply_[7] | reply_[8] << 8 | reply_[9] << 16 | static_cast<std::uint32_t>(reply_[10]) << 24;
    return replyResult_;
}

// Uses reply_ and the deadline for itself and leaves reply_ empty, so the caller must set both
// again before its own exchange; with an empty reply_ the first data byte would end in 5825.
std::uint16_t TSerialCom::Connect() {
    reply_.assign(4096, 0);
    SetTimeout(true, 10000);
    std::uint8_t mac[6] = {};
    std::string text;
    if (auto* form = platform::ui::application().FindForm("CPInitForm"))
        if (auto* box = dynamic_cast<platform::ui::Control*>(form->findComponent("MacAdr")))
            text = box->Caption();
    std::uint16_t r = static_cast<std::uint16_t>(ParseMacAddress(text, mac, 6));
    if (r == 0) {
        std::memcpy(ConnectBlock.data() + 17, mac, 6);
        r = RunExchange(nullptr, 0, KindConnect);
        if (r == 0 && requestState_ == 3) r = ProtocolError;
        if (r == 0 && received_ > 10) r = ReadReplyHeader();
    }
    reply_.clear();
    return r;
}

void TSerialCom::Disconnect() {
    clock_->sleep(500);
    WriteByte(0x00);
}

std::uint16_t TSerialCom::SystemFunction(std::uint8_t function, std::uint8_t* state) {
    header_ = Header(cponline::GroupSystem, 1, function, 10);
    std::uint16_t r = 0;
    if (OnlineProtocol == 3) r = Connect();
    header_ = Header(cponline::GroupSystem, 1, function, 10);
    reply_.assign(4096, 0);
    SetTimeout(true, 10000);
    *state = 0;
    if (r == 0) {
        // Function 3 is over at the acknowledgement, so *state stays 0 for it.
        r = RunExchange(nullptr, 0, KindRequest, function == 3);
        // A protocol error is not a success: the CP's state is unknown.
        if (r == 0 && requestState_ == 3) r = ProtocolError;
        if (r == 0 && function != 3 && received_ > 10) {
            r = ReadReplyHeader();
            *state = replyState_;
        }
    }
    if (OnlineProtocol == 3) Disconnect();
    reply_.clear();
    SetTimeout(false, 0);
    return r;
}

std::uint16_t TSerialCom::ModulFunction(std::uint8_t function, std::uint8_t subFunction, std::uint8_t* buffer,
                                        std::uint32_t* length, std::uint8_t* state) {
    std::uint16_t r = 0;
    if (OnlineProtocol == 3) r = Connect();
    // Built before *length is set to 0 for a read, so the header carries the requested length.
    header_ = Header(cponline::GroupModule, subFunction, function, *length);
    const std::uint32_t total = std::min(*length, SerialMaxData);
    reply_.assign(SerialMaxData, 0);
    // One deadline for the whole operation: all blocks and repeats share the same 100 s.
    SetTimeout(true, 100000);
    if (function == 1) *length = 0;
    std::uint32_t offset = 0, chunk = 0;
    blockFlag_ = 0;
    while (r == 0) {
        r = RunExchange(chunk ? buffer + offset : nullptr, chunk, KindRequest);
        if (r != 0) break;
        if (received_ <= 10) {
            *state = 0;
            blockFlag_ = 0;
            continue; // no reply: the exchange is repeated
        }
        r = ReadReplyHeader();
        *state = replyState_;
        if (r != 0) break;
        if (function == 1) {
            // More than 10 bytes were received, so n cannot wrap below 0. The limit is
            // SerialMaxData and not the caller's *length, so a read needs a buffer of that size.
            const std::uint32_t n = received_ - 11;
            // Data past what one operation carries end it; nothing is written past the buffer.
            if (offset + n > SerialMaxData) {
                r = ProtocolError;
                break;
            }
            std::memcpy(buffer + offset, reply_.data() + 11, n);
            offset += n;
            *length = std::max(*length, replyLength_);
        } else if (function == 2) {
            // The first exchange sends the header alone, and its reply names the first block. For
            // 300 bytes and replies naming 266, 256 bytes go out, the header length falls to 44,
            // offset rises to 256 and the next block is the last 44.
            if (chunk && replyLength_ > 0) {
                SetHeaderLength(header_, HeaderLength(header_) - std::min(chunk, HeaderLength(header_)));
                offset += chunk;
            }
            // The CP names how much it takes next; never more than is left to send.
            chunk = replyLength_ >= 10 ? std::min(replyLength_ - 10, total - std::min(offset, total)) : 0;
        }
        if (blockFlag_ == 0xFF) break;
    }
    if (OnlineProtocol == 3) Disconnect();
    reply_.clear();
    SetTimeout(false, 0);
    return r;
}

std::uint16_t TSerialCom::TestFunction(std::uint8_t function, std::uint8_t subFunction, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint8_t* state) {
    header_ = Header(cponline::GroupTest, subFunction, function, *length);
    reply_.assign(8192, 0);
    SetTimeout(true, 20000);
    const bool stepping = function == 1 && subFunction == 6;
    // When stepping, the first exchange sends the header alone; other requests send up to
    // SerialMaxData bytes along with it.
    std::uint32_t send = stepping ? 0 : std::min(*length, SerialMaxData);
    std::uint32_t offset = 0;
    std::uint16_t r = 0;
    blockFlag_ = 0;
    for (;;) {
        r = RunExchange(send ? buffer + offset : nullptr, send, KindRequest);
        if (r != 0) break;
        if (received_ <= 10) {
            *state = 0;
            *length = 0;
            blockFlag_ = 0;
            continue;
        }
        r = ReadReplyHeader();
        // With *length at 0, CallCpTest copies nothing back into the window's buffer after a CP
        // error.
        if (r != 0) {
            *state = 0;
            *length = 0;
            break;
        }
        *state = replyState_;
        if (received_ > 11) {
            const std::uint32_t n = received_ - 11;
            if (offset + n > SerialMaxData) {
                r = ProtocolError;
                break;
            }
            std::memcpy(buffer + offset, reply_.data() + 11, n);
            offset += n;
            // A reply with data ends the sending, unless the stepping branch below sets a new
            // amount.
            send = 0;
        }
        if (stepping && *length > 0) {
            send = std::min(*length, SerialMaxData - std::min(offset, SerialMaxData));
            *length = 0;
        }
        *length = replyLength_;
        // After their first reply these requests go on with a header length of 0 and no data,
        // until the CP sends 0xFF.
        if ((function == 2 || function == 3) && subFunction == 6) {
            SetHeaderLength(header_, 0);
            send = 0;
        }
        if (blockFlag_ == 0xFF) break;
    }
    reply_.clear();
    SetTimeout(false, 0);
    return r;
}
