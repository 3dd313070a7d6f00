// The transport engine: every 1 ms one pass of the state machine over each endpoint in use (events from
// the receive path, at most one new request, what is due to be sent, the timers), and every 10 ms the
// count-down of the protocol timers. ISO 8073 class 4 over the inactive network layer, and datagrams.
#include "driver/Tp4Coding.h"

#include <algorithm>

namespace harvo {

namespace {

std::uint32_t nextNumber(const Endpoint& env, std::uint32_t nr) {
    // Numbers wrap inside their format: 127 is followed by 0 in the normal one, 0x7FFFFFFF by 0 in
    // the extended one.
    return env.extended() ? ((nr + 1) & 0x7FFFFFFFu) : ((nr + 1) & 0x7F);
}

std::uint32_t be32(const std::array<std::uint8_t, 8>& b, std::size_t off) {
    return (std::uint32_t{b[off]} << 24) | (std::uint32_t{b[off + 1]} << 16) |
           (std::uint32_t{b[off + 2]} << 8) | b[off + 3];
}

std::uint16_t be16(const std::array<std::uint8_t, 8>& b, std::size_t off) {
    return static_cast<std::uint16_t>((b[off] << 8) | b[off + 1]);
}

constexpr std::uint8_t REASON_CLOSE = 128;
constexpr std::uint8_t REASON_REFUSED = 136;
constexpr std::uint8_t REASON_NEGOTIATION = 130;
constexpr std::uint8_t REASON_NORMAL = 0;

} // namespace

void OpenInstance::tp4_Task() {
    std::size_t index = 0;
    while (Endpoint* env = tp4_NextEnv(0, index))
        tp4_Process(*env);
}

void OpenInstance::tp4_TimerTask() {
    std::size_t index = 0;
    while (Endpoint* env = tp4_NextEnv(0, index))
        tp4_TimerProcess(*env);
}

// This only counts. A counter that has reached 0 waits until timerBlock finds it in the next pass,
// so all timer actions happen inside the state machine.
void OpenInstance::tp4_TimerProcess(Endpoint& env) {
    RunningValues& r = env.run;
    auto down = [](std::uint16_t& c) {
        if (c > 0) --c;
    };
    // An interval of 0xFFFF is not counted and so does not run out, which lets an await stand for
    // as long as it takes.
    if (r.triesLeft > 0 && r.establish != 0xFFFF) down(r.establish);
    down(r.repeat);
    down(r.retransmit);
    down(r.giveUp);
    if (r.liveCount != 0) down(r.liveInterval);
    if (r.windowCount != 0) down(r.windowInterval);
}

void OpenInstance::tp4_Process(Endpoint& env) {
    // The pass works on copies and clears the event word, so handled events are not seen again in
    // the next one. The blocks are ordered so that an endpoint can go from opening to open to
    // connected in one pass, with unhandled events still left in ev. A block can close the
    // endpoint, which is why inUse() is asked again before the next.
    TpduRecord rec = env.record;
    std::uint16_t ev = env.events;
    env.events = 0;
    if (env.state == STATE_IDLE || env.state == STATE_OPENING) stateIdle(env, ev, rec);
    if (env.inUse() && env.state == STATE_OPEN) stateOpen(env, ev, rec);
    if (env.inUse() && env.state == STATE_CONNECTED) stateConnected(env, ev, rec);
    if (env.inUse() && (env.state == STATE_DATAGRAM || env.state == STATE_RAW)) stateDatagram(env, ev);
    if (env.inUse() && env.state == STATE_DISCONNECTING) stateDisconnecting(env, ev, rec);
    if (env.inUse()) timerBlock(env);
}

// ---- state blocks ----

void OpenInstance::stateIdle(Endpoint& env, std::uint16_t& ev, const TpduRecord& rec) {
    env.recordCopy = rec;
    // An endpoint without a connection still answers: a DR gets its DC, so that the partner can
    // stop repeating it, and a CR is refused.
    if (ev & EV_DR) tp4_SendDC(env, rec.reply);
    if (ev & EV_CR) tp4_SendDR(env, rec.reply, REASON_REFUSED);
    ev &= static_cast<std::uint16_t>(~(EV_DR | EV_CR));
    if (env.state != STATE_OPENING) return;
    const int m = takeHead(env.in);
    if (m < 0) return;
    TxMsg& d = msg(m);
    if (d.type != MSG_OPEN) {
        completeMsg(env, m, ST_NOT_ALLOWED);
        return;
    }
    env.state = env.subsystem == SUB_MAC         ? STATE_RAW
                : env.subsystem == SUB_TRANSPORT ? STATE_OPEN
                                                 : STATE_DATAGRAM;
    env.conn = 0;
    completeMsg(env, m, ST_DONE); // a transport open carries no request: its connect or await answers
}

// env.run is written only after the checks, so a false result leaves the running values as they
// were. The class must agree; options are cut down to those both sides have, and the smaller TPDU
// size wins.
bool OpenInstance::negotiate(Endpoint& env, const TpduRecord& rec, bool checkSubset) {
    const H1ParameterBlock& p = env.params;
    if ((rec.classOptions >> 4) != (p.ClassOptions >> 4) || rec.sizeCode < 7 || rec.sizeCode > 13)
        return false;
    // With own options 0x2, an answer of 0x3 gives 0x3 & ~0x2 = 1 and fails: a CC may not turn on
    // what the CR did not offer. A partner's CR may ask for more, and the excess is dropped below.
    if (checkSubset && (rec.classOptions & 0x0F & ~(p.ClassOptions & 0x0F)) != 0) return false;
    env.run.classOptions =
        static_cast<std::uint8_t>((p.ClassOptions & 0xF0) | (p.ClassOptions & rec.classOptions & 0x0F));
    env.run.additionalOptions = p.AdditionalOptions & rec.additionalOptions;
    env.run.sizeCode = std::min(p.TpduSizeCode, rec.sizeCode);
    return true;
}

void OpenInstance::loadLive(Endpoint& env) {
    env.run.liveCount = env.params.LiveCount;
    env.run.liveInterval = env.params.LiveTime;
}

// Replacing the whole timer word stops establish, live and window supervision. From here the DR is
// repeated every RetransmitTime until a DR or DC arrives or GiveUpTime runs out, so a failed first
// send needs no handling. The reason is kept for the repeats.
void OpenInstance::startDisconnect(Endpoint& env, std::uint8_t reason) {
    env.state = STATE_DISCONNECTING;
    env.conn = PH_DISCONNECTING;
    env.timers = TM_RETRANSMIT | TM_GIVE_UP;
    env.run.giveUp = env.params.GiveUpTime;
    env.run.retransmit = env.params.RetransmitTime;
    env.reason = reason;
    tp4_SendDR(env, env.reply, reason);
}

// Covers the time between open and connected. The phase in conn tells apart an endpoint that
// awaits a call, one that has sent its CR and one that has answered with a CC. MSG_CONNECT and
// MSG_AWAIT stay in ready until the connection stands or fails.
void OpenInstance::stateOpen(Endpoint& env, std::uint16_t& ev, const TpduRecord& rec) {
    env.recordCopy = rec;
    const std::uint16_t phase = env.conn & CW_PHASE;
    if (ev & EV_DR) {
        // A DR in answer to our CR is a refusal and needs no DC. An endpoint that has sent neither
        // CR nor CC confirms the DR and goes on waiting.
        if (phase != PH_CR_SENT) tp4_SendDC(env, rec.reply);
        if (phase == PH_CR_SENT || phase == PH_CC_SENT) {
            tp4_CloseConnection(env, ST_PARTNER_DISCONNECTED);
            return;
        }
    }
    if (ev & EV_CC) {
        env.reply.remoteRef = rec.partnerRef;
        if (!negotiate(env, rec, phase == PH_CR_SENT)) {
            tp4_SendDR(env, rec.reply, REASON_NEGOTIATION);
            tp4_CloseConnection(env, ST_CLOSED);
            return;
        }
        const int m = phase == PH_CR_SENT ? removeFirst(env.ready, MSG_CONNECT) : -1;
        if (m >= 0) {
            env.state = STATE_CONNECTED;
            // The assignment clears the phase and leaves an AK due, which is sent further down in
            // this same pass.
            env.conn = CW_AK_DUE;
            env.timers = TM_LIVE;
            loadLive(env);
            env.sendCredit = rec.credit;
            env.nextSendNr = rec.yrTuNr;
            TxMsg& d = msg(m);
            // The partner's connect confirm data go back into the connect data field, bounded by it.
            if (d.request) {
                const std::size_t n = std::min<std::size_t>(rec.userLength, d.dataLength);
                std::copy_n(rec.userData.begin(), n,
                            d.request->buffer.begin() + static_cast<std::ptrdiff_t>(d.dataOffset));
            }
            completeMsg(env, m, ST_DONE);
        }
    }
    if ((ev & EV_CR) && env.state == STATE_OPEN) {
        // negotiate() makes the same test when the subset check is off, so its result can be
        // ignored below.
        const bool acceptable = (rec.classOptions >> 4) == (env.params.ClassOptions >> 4) &&
                                rec.sizeCode >= 7 && rec.sizeCode <= 13;
        if (!acceptable) {
            tp4_SendDR(env, rec.reply, REASON_NEGOTIATION);
        } else if (phase == PH_NONE) {
            tp4_SendDR(env, rec.reply, REASON_REFUSED);
        } else if (phase == PH_AWAIT || phase == PH_CC_SENT) {
            // A repeated CR after the CC gets the CC again but does not restart the establish
            // time, so repeats cannot prolong the attempt.
            if (phase == PH_AWAIT) {
                env.conn = static_cast<std::uint16_t>((env.conn & ~CW_PHASE) | PH_CC_SENT);
                env.timers = TM_ESTABLISH | TM_REPEAT;
                env.run.triesLeft = env.params.EstablishTries;
                env.run.establish = env.params.EstablishInterval;
            }
            env.run.repeat = env.params.ConnectRepeatTime;
            negotiate(env, rec, false);
            tp4_SendCC(env, findFirst(env.ready, MSG_AWAIT));
        }
    }
    // The phase is read afresh, since the CR handled above may just have changed it. The AK is the
    // third step of the handshake and completes the await.
    if ((ev & EV_AK) && env.state == STATE_OPEN && (env.conn & CW_PHASE) == PH_CC_SENT) {
        const int m = removeFirst(env.ready, MSG_AWAIT);
        env.state = STATE_CONNECTED;
        env.conn = 0;
        env.timers = TM_LIVE;
        loadLive(env);
        env.sendCredit = rec.credit;
        env.nextSendNr = rec.yrTuNr;
        env.reply.remoteRef = rec.partnerRef;
        if (m >= 0) {
            completeMsg(env, m, ST_DONE);
        }
    }
    // The initiator confirms the CC with an AK.
    if (env.conn & CW_AK_DUE) tp4_SendAK(env, false);
    // Other events, such as a DT that came with the AK, are left for stateConnected in the same
    // pass.
    ev &= static_cast<std::uint16_t>(~(EV_DR | EV_CC | EV_CR | EV_AK));
    if (env.state != STATE_OPEN) return;

    const int m = takeHead(env.in);
    if (m < 0) return;
    TxMsg& d = msg(m);
    const ReplyAddress own{env.address.ownMac, env.address.remoteMac, env.ownRef(), {}};
    switch (d.type) {
    case MSG_CONNECT:
        env.reply = own;
        env.conn = PH_CR_SENT;
        env.timers = TM_ESTABLISH | TM_REPEAT;
        env.run.repeat = env.params.ConnectRepeatTime;
        env.run.triesLeft = env.params.EstablishTries;
        env.run.establish = env.params.EstablishInterval;
        // The result is ignored because the repeat timer sends the CR again. The CR is built in
        // the connect message's own descriptor, which then waits in ready.
        tp4_SendCR(env, m);
        append(env.ready, m);
        break;
    case MSG_AWAIT:
        env.reply = own;
        env.conn = PH_AWAIT;
        env.timers = TM_ESTABLISH;
        env.run.triesLeft = env.params.EstablishTries;
        env.run.establish = env.params.EstablishInterval;
        append(env.ready, m);
        break;
    case MSG_CLOSE:
        // The partner may already hold a half-open connection, so it is told with a DR, and the
        // close waits in ready for the answer. Otherwise there is nobody to tell and the endpoint
        // is closed at once.
        if (phase == PH_CR_SENT || phase == PH_CC_SENT) {
            append(env.ready, m);
            startDisconnect(env, d.reason);
        } else {
            append(env.ready, m);
            tp4_CloseConnection(env, ST_CLOSED);
        }
        break;
    default:
        completeMsg(env, m, ST_NOT_ALLOWED);
        break;
    }
}

// Events come first, then one new request, and the remaining sending last, so that changes to
// credit, expected number and due flags go out in the same pass.
void OpenInstance::stateConnected(Endpoint& env, std::uint16_t& ev, TpduRecord& rec) {
    // Both are taken before a DT in this pass can move them: the echo in an AK refers to a window
    // already sent and is compared with these values.
    const std::uint16_t creditAtStart = env.receiveCredit;
    const std::uint32_t expectedAtStart = env.expectedNr;
    if (ev & EV_DR) {
        tp4_SendDC(env, rec.reply);
        tp4_CloseConnection(env, ST_PARTNER_DISCONNECTED);
        return;
    }
    if (ev & EV_ER) {
        startDisconnect(env, REASON_NORMAL);
        return;
    }
    if (ev & EV_CR) {
        // A stranger's CR for a connected endpoint: refuse it and forget its fields.
        tp4_SendDR(env, rec.reply, REASON_REFUSED);
        // recordCopy still holds the partner's fields from an earlier pass. Copying them back
        // keeps the stranger's reference out of later TPDUs, which take theirs from recordCopy.
        env.record = env.recordCopy;
        rec = env.record;
    }
    env.recordCopy = rec;
    // The await has already been completed, so the CC goes out in the system message.
    if (ev & EV_CR_REPEATED) tp4_SendCC(env, -1);
    if (ev & EV_DT) {
        if (rec.dtNr == env.expectedNr) {
            const int m = removeFirst(env.ready, MSG_RECEIVE);
            // Without a receive that took the DT the expected number is not moved on. The AK
            // repeats the state as it was, and the DT stays unacknowledged.
            if (m < 0) {
                tp4_SendAK(env, false);
            } else {
                if (env.receiveCredit > 0) --env.receiveCredit;
                // A DT counts as received only when it is used up. A receive that took 600 octets
                // of a DT of 1000 sets deliveredOffset to 600 and leaves expectedNr alone, so the
                // DT is not yet acknowledged.
                if (env.dtUsedUp) {
                    env.deliveredOffset = 0;
                    env.expectedNr = nextNumber(env, env.expectedNr);
                } else {
                    env.deliveredOffset += msg(m).transferred;
                }
                env.timers &= static_cast<std::uint16_t>(~TM_WINDOW);
                env.conn |= CW_AK_DUE;
                if (tp4_SendAK(env, false) == 0) loadLive(env);
                completeMsg(env, m, ST_DONE);
            }
        } else {
            // Out of sequence: the receive waits for the right DT.
            const int m = removeFirst(env.ready, MSG_RECEIVE);
            if (m >= 0) {
                // Back at the head with nothing transferred, the receive stays the first to be
                // served, and the AK repeats the number expected.
                msg(m).transferred = 0;
                pushHead(env.rx, m);
            }
            tp4_SendAK(env, false);
        }
    }
    if (ev & EV_AK) {
        env.sendCredit = rec.credit;
        env.nextSendNr = rec.yrTuNr;
        for (int m = removeFirst(env.tx, MSG_SEND); m >= 0; m = removeFirst(env.tx, MSG_SEND))
            append(env.ready, m);
        bool wantAK = true;
        // An AK ends the wait for the DT in flight; if it does not acknowledge that DT, the loop
        // below puts the message back in tx with its number. A credit of 0 asks for no AK in
        // return, though a confirmation that does not match still can.
        if (env.conn & CW_DT_IN_FLIGHT) {
            env.conn &= static_cast<std::uint16_t>(~CW_DT_IN_FLIGHT);
            env.timers &= static_cast<std::uint16_t>(~(TM_RETRANSMIT | TM_GIVE_UP));
            wantAK = rec.credit != 0;
        }
        if ((env.conn & CW_AK_WAIT) && (rec.credit != 0 || rec.hasConfirmation)) {
            env.conn &= static_cast<std::uint16_t>(~CW_AK_WAIT);
            env.timers &= static_cast<std::uint16_t>(~TM_WINDOW);
            wantAK = rec.credit != 0;
        }
        MsgQueue stays;
        for (int m = takeHead(env.ready); m >= 0; m = takeHead(env.ready)) {
            TxMsg& d = msg(m);
            if (d.type != MSG_SEND) {
                append(stays, m);
                continue;
            }
            // The AK acknowledges the DT in flight when it expects the number after it. A DT that it does
            // not acknowledge keeps its number: sent again, it must not pass for the next segment.
            if (d.sequence != SEQ_NONE && env.nextSendNr == nextNumber(env, d.sequence)) {
                if (env.lastSegment) {
                    completeMsg(env, m, ST_DONE);
                    continue;
                }
                // After a first DT of 1400 octets the offset becomes 1400. SEQ_NONE makes
                // tp4_TransmitDT give the next segment a fresh number.
                env.tsduOffset += env.segmentLength;
                env.segmentLength = 0;
                d.sequence = SEQ_NONE;
            }
            append(env.tx, m);
            // Without credit the send stays in tx but CW_DATA is off, so no new DT goes out until
            // an AK opens the window.
            if (env.sendCredit == 0)
                env.conn &= static_cast<std::uint16_t>(~CW_DATA);
            else
                env.conn |= CW_DATA;
        }
        env.ready = stays;
        if (rec.hasConfirmation) {
            // The partner echoes the number, a subsequence of 0 and the credit. If all three
            // match, our last window has arrived: its repetition stops and the live count starts
            // afresh. If not, the window timer is started to repeat it.
            const std::uint32_t edge = be32(rec.confirmation, 0);
            if (edge == expectedAtStart && be16(rec.confirmation, 4) == 0 &&
                be16(rec.confirmation, 6) == creditAtStart) {
                wantAK = false;
                env.timers &= static_cast<std::uint16_t>(~TM_WINDOW);
                env.run.liveCount = env.params.LiveCount;
            } else {
                wantAK = true;
                env.timers |= TM_WINDOW;
                env.run.windowCount = env.params.WindowRepeatCount;
                env.run.windowInterval = env.params.WindowRepeatTime;
            }
        }
        if (wantAK) env.conn |= CW_AK_DUE;
        if ((env.conn & CW_AK_DUE) && tp4_SendAK(env, true) == 0) loadLive(env);
    }
    if (ev & EV_ED) {
        const int m = removeFirst(env.ready, MSG_EXP_RECEIVE, rec.edNr);
        if (m >= 0) {
            completeMsg(env, m, ST_DONE);
        }
        env.conn |= CW_EA_DUE;
    }
    if ((ev & EV_EA) && (env.conn & CW_ED_IN_FLIGHT)) {
        const int m = removeFirst(env.ready, MSG_EXP_SEND, rec.yrEdtuNr);
        if (env.nextEdNr - rec.yrEdtuNr < 2) {
            env.conn &= static_cast<std::uint16_t>(~CW_ED_IN_FLIGHT);
            env.timers &= static_cast<std::uint16_t>(~(TM_RETRANSMIT | TM_GIVE_UP));
        } else {
            env.run.giveUp = env.params.GiveUpTime;
            env.run.retransmit = env.params.RetransmitTime;
        }
        if (m >= 0) {
            completeMsg(env, m, ST_DONE);
        }
    }
    ev = 0;

    if (const int m = takeHead(env.in); m >= 0) {
        TxMsg& d = msg(m);
        switch (d.type) {
        case MSG_SEND:
            // One message at a time: a send waits while another is in transmission.
            if (findFirst(env.tx, MSG_SEND) >= 0 || findFirst(env.ready, MSG_SEND) >= 0) {
                // At the head the send keeps its turn, and the requests behind it wait as well.
                pushHead(env.in, m);
                break;
            }
            env.tsduOffset = 0;
            env.segmentLength = 0;
            env.lastSegment = false;
            if (env.sendCredit == 0)
                env.conn &= static_cast<std::uint16_t>(~CW_DATA);
            else
                env.conn |= CW_DATA;
            append(env.tx, m);
            break;
        case MSG_RECEIVE:
            // A receive adds one credit, which the partner learns only from an AK. Should that AK
            // be lost, both sides would wait for each other, so the window timer repeats it until
            // it is confirmed or the count is used up.
            env.conn |= CW_AK_DUE | CW_AK_WAIT;
            env.timers |= TM_WINDOW;
            env.run.windowCount = env.params.WindowRepeatCount;
            env.run.windowInterval = env.params.WindowRepeatTime;
            append(env.rx, m); // served oldest first
            ++env.receiveCredit;
            break;
        case MSG_EXP_SEND:
            if (env.conn & CW_ED_IN_FLIGHT) {
                pushHead(env.in, m);
            } else if (env.run.additionalOptions & 0x01) {
                // Reached only when both sides have bit 0 of the additional options. The number is
                // fixed here, so that a repeated ED carries the same one.
                env.conn |= CW_ED_SEND;
                d.sequence = env.nextEdNr;
                append(env.tx, m);
                env.nextEdNr = nextNumber(env, env.nextEdNr);
            } else {
                completeMsg(env, m, ST_NOT_ALLOWED);
            }
            break;
        case MSG_CLOSE:
            append(env.ready, m);
            startDisconnect(env, d.reason);
            return;
        default:
            completeMsg(env, m, ST_NOT_ALLOWED);
            break;
        }
    }
    // The flags below stay set when a send fails, so the next pass tries again.
    if (env.conn & CW_DATA) tp4_TransmitDT(env, false);
    if ((env.conn & CW_AK_DUE) && tp4_SendAK(env, false) == 0) loadLive(env);
    if (env.conn & CW_ED_SEND) tp4_TransmitED(env, false);
    if (env.conn & CW_EA_DUE) tp4_SendEA(env);
}

void OpenInstance::stateDatagram(Endpoint& env, std::uint16_t& ev) {
    if (ev) env.recordCopy = env.record;
    if (ev & EV_UD) {
        // Every receive that took a datagram completes, also when two arrived within one tick.
        for (int m = removeFirst(env.ready, MSG_RECEIVE); m >= 0; m = removeFirst(env.ready, MSG_RECEIVE)) {
            completeMsg(env, m, ST_DONE);
        }
    }
    ev = 0;
    if (const int m = takeHead(env.in); m >= 0) {
        TxMsg& d = msg(m);
        switch (d.type) {
        case MSG_SEND:
            env.conn |= CW_DATA;
            append(env.tx, m);
            break;
        case MSG_RECEIVE:
            append(env.rx, m);
            break;
        case MSG_CLOSE:
            append(env.ready, m);
            tp4_CloseConnection(env, ST_CLOSED);
            return;
        default:
            completeMsg(env, m, ST_NOT_ALLOWED);
            break;
        }
    }
    // CW_DATA stays set until dl_TransmitData finds tx empty, so waiting datagrams leave one per
    // pass.
    if (env.conn & CW_DATA) dl_TransmitData(env);
}

void OpenInstance::stateDisconnecting(Endpoint& env, std::uint16_t& ev, const TpduRecord& rec) {
    env.recordCopy = rec;
    // Both sides may disconnect at the same time. The partner's DR is then confirmed and taken as
    // the end, and no DC is awaited.
    if (ev & EV_DR) {
        tp4_SendDC(env, rec.reply);
        tp4_CloseConnection(env, ST_PARTNER_DISCONNECTED);
        return;
    }
    if (ev & EV_DC) tp4_CloseConnection(env, ST_CLOSED);
    ev = 0;
}

void OpenInstance::timerBlock(Endpoint& env) {
    RunningValues& r = env.run;
    const std::uint16_t phase = env.conn & CW_PHASE;
    if (env.timers & TM_ESTABLISH) {
        // With EstablishTries at 3 the count goes 3, 2, 1, 0 over three intervals, and the end of
        // the third closes the attempt.
        if (r.establish == 0 && r.triesLeft > 0) {
            --r.triesLeft;
            r.establish = env.params.EstablishInterval;
        }
        if (r.triesLeft == 0) {
            // Only after a CC does the partner count on this endpoint, so only then is it sent a
            // DR.
            if (env.state == STATE_OPEN && phase == PH_CC_SENT)
                tp4_SendDR(env, env.recordCopy.reply, REASON_NORMAL);
            tp4_CloseConnection(env, ST_ESTABLISH_TIMEOUT);
            return;
        }
    }
    if ((env.timers & TM_REPEAT) && r.repeat == 0) {
        r.repeat = env.params.ConnectRepeatTime;
        if (env.state == STATE_OPEN && phase == PH_CR_SENT)
            tp4_SendCR(env, findFirst(env.ready, MSG_CONNECT));
        else if (env.state == STATE_OPEN && phase == PH_CC_SENT)
            tp4_SendCC(env, findFirst(env.ready, MSG_AWAIT));
    }
    if ((env.timers & TM_RETRANSMIT) && r.retransmit == 0) {
        r.retransmit = env.params.RetransmitTime;
        if (env.state == STATE_DISCONNECTING) {
            tp4_SendDR(env, env.reply, env.reason);
        } else if (env.conn & CW_DT_IN_FLIGHT) {
            // tp4_TransmitDT takes its message from tx, so the one in flight has to go back there
            // first.
            if (const int m = removeFirst(env.ready, MSG_SEND); m >= 0) pushHead(env.tx, m);
            tp4_TransmitDT(env, true);
        } else if (env.conn & CW_ED_IN_FLIGHT) {
            if (const int m = removeFirst(env.ready, MSG_EXP_SEND); m >= 0) pushHead(env.tx, m);
            tp4_TransmitED(env, true);
        }
    }
    if (env.timers & TM_LIVE) {
        // Each LiveTime that runs out costs one count and sends an AK; at 0 the partner is taken
        // for gone. loadLive() and a matching confirmation set the count back.
        if (r.liveCount == 0) {
            startDisconnect(env, REASON_NORMAL);
        } else if (r.liveInterval == 0) {
            --r.liveCount;
            r.liveInterval = env.params.LiveTime;
            env.conn |= CW_AK_WAIT;
            tp4_SendAK(env, false);
        }
    }
    if (env.timers & TM_WINDOW) {
        // When the repeats are used up only the window timer stops; the connection stays, watched
        // by the live timer.
        if (r.windowCount == 0) {
            env.timers &= static_cast<std::uint16_t>(~TM_WINDOW);
        } else if (r.windowInterval == 0) {
            --r.windowCount;
            r.windowInterval = env.params.WindowRepeatTime;
            tp4_SendAK(env, true);
        }
    }
    if ((env.timers & TM_GIVE_UP) && r.giveUp == 0) {
        tp4_SendDR(env, env.reply, env.reason);
        tp4_CloseConnection(env, ST_CLOSED);
    }
}

// ---- transmission ----

int OpenInstance::tp4_TransmitDT(Endpoint& env, bool retransmission) {
    // One segment goes out per call. A retransmission takes the same path but leaves the credit,
    // the next number and the give-up time alone, so a silent partner is still given up on time.
    const int m = removeFirst(env.tx, MSG_SEND);
    if (m < 0) {
        env.conn &= static_cast<std::uint16_t>(~(retransmission ? CW_DT_IN_FLIGHT : CW_DATA));
        return 11;
    }
    if (env.sendBusy) {
        pushHead(env.tx, m);
        return 11;
    }
    TxMsg& d = msg(m);
    if (d.sequence == SEQ_NONE) d.sequence = env.nextSendNr;
    // Every DT carries at most 1400 octets; the message ends only with the DT that carries its last octet.
    const std::size_t limit = std::min<std::size_t>(tp4_TPDUSizeTable(env.run.sizeCode), 1400);
    // At a limit of 1400, 2500 octets go as 1400 and 1100; at size code 10 they go as 1024, 1024
    // and 452. The min() keeps the subtraction from wrapping.
    const std::size_t remaining = d.dataLength - std::min(env.tsduOffset, d.dataLength);
    const bool last = remaining <= limit;
    const std::size_t segment = std::min(remaining, limit);
    const ByteSpan data = dataOf(d).subspan(std::min(env.tsduOffset, d.dataLength), segment);
    int st = 11;
    if (tp4_DTCoding(env, d, d.sequence, d.endOfMessage && last, data) == CODING_OK)
        st = tp4_SendDataToMAC(env, d, data);
    // Credit, flags and timers are still untouched here, so a later attempt starts from the same
    // state.
    if (st != 0) {
        pushHead(env.tx, m);
        return 11;
    }
    env.segmentLength = segment;
    env.lastSegment = last;
    if (!retransmission) {
        env.conn |= CW_DT_IN_FLIGHT;
        env.timers |= TM_RETRANSMIT | TM_GIVE_UP;
        env.run.retransmit = env.params.RetransmitTime;
        env.run.giveUp = env.params.GiveUpTime;
        if (env.sendCredit > 0) --env.sendCredit;
        if (env.sendCredit == 0) env.conn &= static_cast<std::uint16_t>(~CW_DATA);
        env.nextSendNr = nextNumber(env, d.sequence);
    }
    if (last)
        append(env.ready, m);
    else
        pushHead(env.ready, m);
    return 0;
}

int OpenInstance::tp4_TransmitED(Endpoint& env, bool retransmission) {
    const int m = removeFirst(env.tx, MSG_EXP_SEND);
    if (m < 0) {
        env.conn &= static_cast<std::uint16_t>(~(retransmission ? CW_ED_IN_FLIGHT : CW_ED_SEND));
        return 11;
    }
    TxMsg& d = msg(m);
    const ByteSpan data = dataOf(d);
    int st = 11;
    if (!env.sendBusy && tp4_EDCoding(env, d, d.sequence, data) == CODING_OK)
        st = tp4_SendDataToMAC(env, d, data);
    if (st != 0) {
        pushHead(env.tx, m);
        return 11;
    }
    if (!retransmission) {
        env.conn |= CW_ED_IN_FLIGHT;
        env.conn &= static_cast<std::uint16_t>(~CW_ED_SEND);
        env.timers |= TM_RETRANSMIT | TM_GIVE_UP;
        env.run.retransmit = env.params.RetransmitTime;
        env.run.giveUp = env.params.GiveUpTime;
    }
    append(env.ready, m);
    return 0;
}

int OpenInstance::tp4_SendDataToMAC(Endpoint& env, const TxMsg& m, ByteSpan data) {
    // The flag keeps a second frame of this endpoint from starting while the adapter call runs.
    // Every adapter failure is reported as 11.
    if (env.sendBusy) return 11;
    env.sendBusy = true;
    const int st = adapter_.sendFrame(ByteSpan(m.own.data(), m.ownLength), data);
    env.sendBusy = false;
    return st == 0 ? 0 : 11;
}

int OpenInstance::sendSystemMessage(Endpoint& env, const std::function<int(TxMsg&)>& encode) {
    // One shared descriptor serves the TPDUs that belong to no request. If it is missing or in use
    // the caller gets 11: AK and EA then stay due, and a DR of a running disconnect is repeated by
    // its timer.
    if (systemMsg_ < 0 || systemMsgBusy_) return 11;
    systemMsgBusy_ = true;
    TxMsg& m = msg(systemMsg_);
    int st = 11;
    if (encode(m) == CODING_OK) st = tp4_SendDataToMAC(env, m, {});
    systemMsgBusy_ = false;
    return st;
}

int OpenInstance::tp4_SendCR(Endpoint& env, int connectMsg) {
    // A waiting connect lends its descriptor and its connect data; without one the CR goes out
    // from the system message with no data.
    if (connectMsg < 0) return sendSystemMessage(env, [&](TxMsg& m) { return tp4_CRCoding(env, m, {}); });
    TxMsg& d = msg(connectMsg);
    const ByteSpan data = dataOf(d);
    if (tp4_CRCoding(env, d, data) != CODING_OK) return 11;
    return tp4_SendDataToMAC(env, d, data);
}

int OpenInstance::tp4_SendCC(Endpoint& env, int awaitMsg) {
    if (awaitMsg < 0) return sendSystemMessage(env, [&](TxMsg& m) { return tp4_CCCoding(env, m, {}); });
    TxMsg& d = msg(awaitMsg);
    if (tp4_CCCoding(env, d, {}) != CODING_OK) return 11;
    return tp4_SendDataToMAC(env, d, {});
}

int OpenInstance::tp4_SendAK(Endpoint& env, bool withConfirmation) {
    const int st = sendSystemMessage(env, [&](TxMsg& m) { return tp4_AKCoding(env, m, withConfirmation); });
    // The due flag falls only when the frame was sent, so a failed AK is still owed in the next
    // pass.
    if (st == 0) env.conn &= static_cast<std::uint16_t>(~CW_AK_DUE);
    return st;
}

int OpenInstance::tp4_SendEA(Endpoint& env) {
    const int st = sendSystemMessage(env, [&](TxMsg& m) { return tp4_EACoding(env, m); });
    if (st == 0) env.conn &= static_cast<std::uint16_t>(~CW_EA_DUE);
    return st;
}

int OpenInstance::tp4_SendDR(Endpoint& env, const ReplyAddress& to, std::uint8_t reason) {
    return sendSystemMessage(env, [&](TxMsg& m) { return tp4_DRCoding(env, to, reason, m); });
}

int OpenInstance::tp4_SendDC(Endpoint& env, const ReplyAddress& to) {
    return sendSystemMessage(env, [&](TxMsg& m) { return tp4_DCCoding(env, to, m); });
}

int OpenInstance::dl_TransmitData(Endpoint& env) {
    const int m = removeFirst(env.tx, MSG_SEND);
    if (m < 0) {
        env.conn &= static_cast<std::uint16_t>(~CW_DATA);
        return 0;
    }
    TxMsg& d = msg(m);
    const ByteSpan data = dataOf(d);
    int st = 11;
    if (env.subsystem == SUB_MAC) {
        // The data of a raw send already begin with the MAC header, so the first part of the frame
        // is empty.
        if (!env.sendBusy) {
            env.sendBusy = true;
            st = adapter_.sendFrame({}, data) == 0 ? 0 : 11;
            env.sendBusy = false;
        }
    } else if (tp4_UDCoding(env, d, data) == CODING_OK) {
        st = tp4_SendDataToMAC(env, d, data);
    }
    if (st != 0) {
        pushHead(env.tx, m);
        return 11;
    }
    // Datagrams are not acknowledged, so the request is done as soon as the adapter has taken the
    // frame.
    completeMsg(env, m, ST_DONE);
    return 0;
}

} // namespace harvo
