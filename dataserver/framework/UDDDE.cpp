// The DDE module: requests, advise loops, pokes, unadvises, executes, acknowledgements and terminates.
#include "dataserver/framework/UDDDE.h"

#include "dataserver/framework/Framework.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace dataserver::framework {

namespace msgloop = platform::msgloop;
namespace dde = platform::dde;
using ddeformat::Bytes;

namespace {
// Item names are read from atoms at this length, and FindClient cuts the point's name to it before
// comparing, so a longer point name can still match.
constexpr std::size_t kMaxItemName = 256;
// Limit for CF_TEXT pokes, applied before trailing line ends are stripped; XlTable pokes have the
// separate limit below.
constexpr std::size_t kMaxPokeText = 2047;
constexpr std::size_t kMaxXlPokeText = 2048;

// Point values travel as 32-bit words, and for a real point the word holds the float's bits.
// Copying the bytes keeps them as they are: 0x3F800000 becomes 1.0, where a cast would give about
// 1.07e9.
float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// The inverse of asFloat, used when a poked number is stored in a real point.
std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
// "%-.40f" in the C locale, whatever locale the process runs in.
std::string fixed40(double x) {
    // Large enough for any finite double: up to 309 digits before the point, the point, 40
    // decimals and a sign make 351 characters. std::to_chars writes no terminating zero, so the
    // string is built from the end pointer.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 40);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}
} // namespace

DdeServer::DdeServer(Framework& fw, dde::Transport& transport) : fw_(fw), transport_(transport) {}

// Reads the driver's settings and registers the three clipboard formats. A false result means that
// at least one format got no number; the settings have been stored by then all the same.
bool DdeServer::StartDde(std::uint32_t dataTimeoutMs) {
    dataTimeout_ = dataTimeoutMs;
    platform::registry::WinIni winIni(fw_.Folder());
    auto section = fw_.Prot().ProtDriverName(50);
    // The section name is held to 49 characters, whatever length the driver returns.
    if (section.size() > 49) section.resize(49);
    auto get = [&](const char* key, long def) { return winIni.GetProfileInt(section, key, def); };
    settings_.preventBlockedDde = get("PreventBlockedDDE", 0) != 0;
    settings_.debugDdeMessages = get("DebugDDEMessages", 0) != 0;
    settings_.debugQPost = get("DebugQPost", 0) != 0;
    settings_.allowXlTable = get("AllowXlTable", 1) != 0;
    settings_.allowXlTableForPokes = get("AllowXlTableForPokes", 1) != 0;
    // Negative settings become 0 before the cast; as an unsigned size, -1 would turn into a huge
    // limit and the debug text would never be cut.
    settings_.dataDisplayMax = static_cast<std::size_t>(std::max(0L, get("DataDisplayMax", 20)));
    settings_.debugBlock = get("DebugBlock", 0) != 0;
    long blockSize = get("DDEBlockSize", 8192);
    // Room for the largest entry and the framing, and no more than the 16-bit size field holds.
    settings_.blockSize =
        static_cast<std::size_t>(std::clamp(blockSize, static_cast<long>(kMinBlockSize), 0xFFFFL));
    // At least 1 is needed. With 0, HandleData would find no room for advise data and queue all of
    // it, and SendCheck's loop would never send an entry.
    settings_.maxDataPerBurst = static_cast<int>(std::max(1L, get("MaxDataPerBurst", 4)));
    settings_.debugMemoryFailures = winIni.GetProfileInt("ProtlibDebug", "DebugMemoryFailures", 0) != 0;

    blockedFormat_ = transport_.RegisterClipboardFormat(ddeformat::kBlockedFormatName);
    csvFormat_ = transport_.RegisterClipboardFormat(ddeformat::kCsvFormatName);
    xlTableFormat_ = transport_.RegisterClipboardFormat(ddeformat::kXlTableFormatName);
    return blockedFormat_ && csvFormat_ && xlTableFormat_;
}

// ---- helpers

DdeClientPart* DdeServer::Part(HComm client) {
    // Gives null for an unknown client, for one of another communication type and for a record
    // that has no DDE part yet. Callers use it to look a client up again after calls that may have
    // changed or removed it.
    auto* c = fw_.Client(client);
    if (!c || c->commType != kCommDde) return nullptr;
    return dynamic_cast<DdeClientPart*>(c->part.get());
}

// The handle must belong to a live client, as the record is used unchecked. An existing part keeps
// its flags, but its format is overwritten, so later data for the item goes out in the format
// asked for last.
DdeClientPart& DdeServer::MakePart(HComm client, DdeConversation& conv, std::uint16_t format) {
    auto* c = fw_.Client(client);
    if (!c->part) c->part = std::make_unique<DdeClientPart>();
    auto& part = static_cast<DdeClientPart&>(*c->part);
    part.hwnd = conv.window;
    part.format = format;
    return part;
}

std::string DdeServer::AtomName(dde::Atom atom) {
    return atom ? transport_.GlobalGetAtomName(atom, kMaxItemName) : std::string();
}

// Adds a reference by adding the atom's own name again. An answer needs one of its own because
// ConversationProc drops the incoming message's reference once the handler returns. Atom 0 stays
// 0.
dde::Atom DdeServer::Ref(dde::Atom atom) {
    return atom ? transport_.GlobalAddAtom(transport_.GlobalGetAtomName(atom, dde::kMaxAtomName)) : 0;
}

void DdeServer::Debug(const char* format, ...) {
    if (!settings_.debugDdeMessages) return;
    // Longer lines are cut to 511 characters; vsnprintf always ends the text with a zero.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fw_.Log().Line(text);
}

void DdeServer::MemoryFailure(const std::string& text) {
    // A daemon has no screen: the system-modal box goes to the service sink.
    platform::service::reportError(fw_.DriverName(), text);
    if (settings_.debugMemoryFailures) fw_.Log().Line(text);
}

// A failure is reported here with the size that was asked for, and 0 is returned; the caller must
// still release what it holds, such as an item atom.
dde::HGlobal DdeServer::Alloc(std::size_t size) {
    auto h = transport_.GlobalAlloc(size);
    if (!h) {
        char text[80];
        std::snprintf(text, sizeof text, "Out of Memory (%ld bytes needed)", static_cast<long>(size));
        MemoryFailure(text);
    }
    return h;
}

// Plain text is accepted in both directions, XlTable by a separate setting for each direction, and
// the blocked format for pokes alone. OnAdvise therefore tests for the blocked format before it
// asks here.
bool DdeServer::Accepted(std::uint16_t format, bool poke) const {
    if (format == ddeformat::CF_TEXT) return true;
    if (format == xlTableFormat_) return poke ? settings_.allowXlTableForPokes : settings_.allowXlTable;
    if (poke && format == blockedFormat_) return true;
    return false; // Csv is announced but not served
}

// The last argument carries the item atom, or the command block when an execute is answered.
// Callers hand over a reference made for this answer, not the one that came with the message. The
// counter moves before the post, whatever becomes of it.
void DdeServer::PostAck(DdeConversation& conv, bool positive, std::uint32_t atomOrHandle,
                        const char* debugText) {
    if (debugText) Debug("%s", debugText);
    fw_.Stats().Count(positive ? DDEAcksSent : DDENaksSent);
    QpostMessage(conv, conv.client, msgloop::WM_DDE_ACK, positive ? ddeformat::kAckPositive : 0, atomOrHandle,
                 true);
}

// Walks the conversation's client list and compares point names ignoring case. Unlike CommCreate,
// which the other handlers use, it adds no record, so an acknowledgement for an unknown item
// leaves nothing behind.
HComm DdeServer::FindClient(DdeConversation& conv, const std::string& item) {
    for (HComm c = conv.ddeHead; c != 0;) {
        auto* r = fw_.Client(c);
        if (!r) break;
        auto* p = fw_.Point(r->point);
        if (p && platform::fs::iequals(p->name.substr(0, kMaxItemName), item)) return c;
        c = r->next;
    }
    return 0;
}

// The flags and the list must change together: HandleData trusts kDdeOnDataList to tell whether
// the client is queued, so a flag left set would keep it from being queued again.
void DdeServer::TakeOffDataList(DdeConversation& conv, HComm client) {
    auto* part = Part(client);
    if (part) part->flags &= ~(kDdeOnDataList | kDdeAckReqQueued | kDdeResponseQueued);
    conv.dataList.erase(std::remove(conv.dataList.begin(), conv.dataList.end(), client), conv.dataList.end());
}

// Ends the wait but leaves the request's activation in place; callers follow with CommDeactivate
// to balance the one made in OnRequest.
void DdeServer::RemoveWaiting(HComm client) {
    waiting_.remove(client);
    if (auto* part = Part(client)) part->flags &= ~kDdeWaitingRequest;
}

// A waiting request and an advise loop each hold an activation of their own, so a client with both
// is deactivated twice. The record itself stays in the conversation's list.
void DdeServer::EndClient(DdeConversation& conv, HComm client) {
    auto* part = Part(client);
    if (!part) return;
    if (part->flags & kDdeWaitingRequest) {
        RemoveWaiting(client);
        fw_.CommDeactivate(conv.topic, client);
    }
    if (part->flags & kDdeAdvise) {
        part->flags &= ~(kDdeAdvise | kDdeNewData);
        if (part->flags & kDdeAckAwaited) {
            part->flags &= ~kDdeAckAwaited;
            // An acknowledgement that will no longer be matched must be taken off the count here,
            // or SendCheck would go on skipping the conversation. The count belongs to
            // item-by-item data, hence the test for kind 0.
            if (conv.kind == 0 && conv.dataOutstanding > 0) --conv.dataOutstanding;
        }
        TakeOffDataList(conv, client);
        fw_.CommDeactivate(conv.topic, client);
    }
}

// ---- the conversation window

msgloop::LResult DdeServer::ConversationProc(msgloop::Hwnd hwnd, std::uint32_t message,
                                             msgloop::WParam wParam, msgloop::LParam lParam) {
    // A window without a conversation record ignores every message.
    auto* conv = fw_.Conversation(hwnd);
    if (!conv) return 0;
    auto sender = static_cast<msgloop::Hwnd>(wParam);
    auto low = dde::LowOf(lParam), high = dde::HighOf(lParam);
    switch (message) {
    case msgloop::WM_DDE_REQUEST:
    case msgloop::WM_DDE_ADVISE:
    case msgloop::WM_DDE_UNADVISE:
    case msgloop::WM_DDE_POKE:
    case msgloop::WM_DDE_ACK:
    case msgloop::WM_DDE_EXECUTE: {
        // Only the conversation's own client, and only while its window is there.
        if (sender != conv->client || !transport_.IsWindow(sender)) {
            // A message from a stranger or a vanished client gets no answer, but the handles and
            // atoms it carries still have to be released.
            transport_.FreeMessage(message, lParam);
            return 0;
        }
        // An execute carries a command block in the high part instead of an atom. With 0 here, the
        // release after the switch leaves that block alone.
        auto atom = static_cast<dde::Atom>(message == msgloop::WM_DDE_EXECUTE ? 0 : high);
        if (settings_.debugDdeMessages) Debug("rcvd: %04X from %04X", message, sender);
        fw_.Stats().BusyStart();
        switch (message) {
        case msgloop::WM_DDE_REQUEST:
            OnRequest(*conv, static_cast<std::uint16_t>(low), atom);
            break;
        case msgloop::WM_DDE_ADVISE:
            OnAdvise(*conv, low, atom);
            break;
        case msgloop::WM_DDE_UNADVISE:
            OnUnadvise(*conv, atom);
            break;
        case msgloop::WM_DDE_POKE:
            OnPoke(*conv, low, atom);
            break;
        case msgloop::WM_DDE_ACK:
            OnAck(*conv, static_cast<std::uint16_t>(low), atom);
            break;
        default:
            OnExecute(*conv, high);
            break;
        }
        fw_.Stats().BusyEnd();
        // The message's reference of its item atom; every answer took a reference of its own.
        if (atom) transport_.GlobalDeleteAtom(atom);
        return 0;
    }
    case msgloop::WM_DDE_TERMINATE:
        // The client's window is not checked for existence, since it may already be gone by the
        // time its terminate is handled.
        if (sender != conv->client) return 0;
        // A topic of 0 means EndConversation has already run, so this terminate is the client's
        // answer to ours and only the window is left to remove.
        if (conv->topic != 0) EndConversation(*conv);
        Teardown(hwnd);
        return 0;
    case WM_USER_END_CONVERSATION:
        // When the terminate was posted, the window stays until the client's own terminate
        // arrives. If it could not be posted, no answer will come and the window is torn down at
        // once.
        if (conv->topic != 0 && !EndConversation(*conv)) Teardown(hwnd);
        return 0;
    default:
        return 0;
    }
}

// ---- request

void DdeServer::OnRequest(DdeConversation& conv, std::uint16_t format, dde::Atom atom) {
    auto item = AtomName(atom);
    auto refuse = [&](const char* text) {
        // Takes a fresh atom reference each time, because the one handed to HandleData is no
        // longer the handler's to use.
        PostAck(conv, false, Ref(atom), text);
        fw_.Stats().Count(DDERequestFailures);
    };
    if (item.empty() || !Accepted(format, false)) {
        refuse("NACK Request (not OkToProceed)");
        return;
    }
    HComm c = conv.topic ? fw_.CommCreate(conv.topic, item, kCommDde, conv.window, conv.ddeHead, false) : 0;
    if (!c) {
        refuse("NACK request (no item found)");
        return;
    }
    auto& part = MakePart(c, conv, format);
    // Activation comes before the value is looked at, so every way out must either deactivate the
    // client or leave it waiting.
    fw_.CommActivate(conv.topic, c);
    fw_.CommLinkToPoint(conv.topic, c);
    auto* p = fw_.Point(fw_.Client(c)->point);
    if (p && (p->flags & kPointValidVal)) {
        bool sent = HandleData(c, true, false, Ref(atom));
        fw_.CommDeactivate(conv.topic, c);
        if (!sent) {
            refuse("NACK request (no item found)");
            return;
        }
    } else if (dataTimeout_ > 1) {
        if (!(part.flags & kDdeWaitingRequest)) {
            part.flags |= kDdeWaitingRequest;
            part.timeLeft = dataTimeout_;
            waiting_.push_back(c);
        } else {
            fw_.CommDeactivate(conv.topic, c); // already waiting: one activation is enough
        }
    } else {
        fw_.CommDeactivate(conv.topic, c);
        refuse("NACK request (no item found)");
        return;
    }
    fw_.Stats().Count(DDERequests);
}

// Counts down the waiting requests. With 1000 ms left and steps of 400 ms, 600 and then 200
// remain, and the third call expires the request. Comparing before subtracting keeps the unsigned
// time from wrapping below zero.
void DdeServer::AgeRequests(std::uint32_t elapsedMs) {
    // Expired clients are collected first because RemoveWaiting changes the list that the loop is
    // walking.
    std::vector<HComm> expired;
    for (HComm c : waiting_) {
        auto* part = Part(c);
        if (!part) continue;
        if (part->timeLeft <= elapsedMs)
            expired.push_back(c);
        else
            part->timeLeft -= elapsedMs;
    }
    for (HComm c : expired) {
        auto* part = Part(c);
        auto* conv = part ? fw_.Conversation(part->hwnd) : nullptr;
        RemoveWaiting(c);
        if (!conv) continue;
        fw_.CommDeactivate(conv->topic, c);
        auto* p = fw_.Point(fw_.Client(c)->point);
        // The request's own atom was released long ago, so the name is added again from the point.
        // Without a point the refusal carries atom 0.
        PostAck(*conv, false, p ? transport_.GlobalAddAtom(p->name.substr(0, dde::kMaxAtomName)) : 0,
                "NACK Request (timed out)");
    }
}

// ---- advise

void DdeServer::OnAdvise(DdeConversation& conv, dde::HGlobal options, dde::Atom atom) {
    auto* block = transport_.GlobalLock(options);
    auto item = AtomName(atom);
    auto advise = block ? ddeformat::ReadDdeBlock(*block) : std::nullopt;
    if (!advise || item.empty()) {
        PostAck(conv, false, Ref(atom), "NACK advise (mem problem)");
        fw_.Stats().Count(DDEAdviseFailures);
        transport_.GlobalFree(options);
        return;
    }
    // Copied out so that the options block can be freed here, once for all the paths below.
    auto optionsWord = advise->flags, format = advise->format;
    transport_.GlobalFree(options);
    // These two item names set up no loop on a point; they switch the whole conversation to
    // sending blocks, as kind 3 or kind 2.
    if (format == blockedFormat_ && !settings_.preventBlockedDde &&
        (platform::fs::iequals(item, "__blockDDE__") || platform::fs::iequals(item, "__block3DDE__"))) {
        TurnBlocked(conv, platform::fs::iequals(item, "__block3DDE__") ? 3 : 2, atom);
        return;
    }
    HComm c = 0;
    if (Accepted(format, false) && conv.topic)
        c = fw_.CommCreate(conv.topic, item, kCommDde, conv.window, conv.ddeHead, false);
    if (!c) {
        PostAck(conv, false, Ref(atom), "NACK the advise (not OK)");
        fw_.Stats().Count(DDEAdviseFailures);
        return;
    }
    auto& part = MakePart(c, conv, format);
    // A repeated advise on a running loop adds no second activation and keeps the acknowledgement
    // option of the first. It is still acknowledged and may be sent the present value again.
    if (!(part.flags & kDdeAdvise)) {
        // While kDdeSettingUp is set, DDENewValue only notes new data. A value that arrives during
        // linking or activation therefore cannot reach the client ahead of the acknowledgement.
        part.flags |= kDdeAdvise | kDdeSettingUp;
        if (optionsWord & ddeformat::kDdeAckReq)
            part.flags |= kDdeAdviseAckReq;
        else
            part.flags &= ~kDdeAdviseAckReq;
        fw_.CommLinkToPoint(conv.topic, c);
        fw_.CommActivate(conv.topic, c);
        Part(c)->flags &= ~kDdeSettingUp;
    }
    PostAck(conv, true, Ref(atom), "ACK advise");
    auto* p = fw_.Point(fw_.Client(c)->point);
    auto* part2 = Part(c);
    // Sends the first value after the acknowledgement, if the point has a valid one or one arrived
    // during the setup. With an acknowledgement still awaited, OnAck sends newer data later.
    if (p && part2 && ((p->flags & kPointValidVal) || (part2->flags & kDdeNewData)) &&
        !(part2->flags & kDdeAckAwaited))
        HandleData(c, false, (part2->flags & kDdeAdviseAckReq) != 0,
                   transport_.GlobalAddAtom(p->name.substr(0, dde::kMaxAtomName)));
    fw_.Stats().Count(DDEAdvises);
}

// ---- unadvise

void DdeServer::OnUnadvise(DdeConversation& conv, dde::Atom atom) {
    // Atom 0 names no item and ends everything the conversation has going, waiting requests
    // included. An unadvise for one item ends just its advise loop and leaves a waiting request
    // alone.
    if (atom == 0) {
        for (HComm c = conv.ddeHead; c != 0;) {
            auto* r = fw_.Client(c);
            if (!r) break;
            HComm next = r->next;
            EndClient(conv, c);
            c = next;
        }
        PostAck(conv, true, 0, "ACK Unadvise");
        fw_.Stats().Count(DDEUnadvises);
        return;
    }
    auto item = AtomName(atom);
    HComm c = item.empty() || !conv.topic
                  ? 0
                  : fw_.CommCreate(conv.topic, item, kCommDde, conv.window, conv.ddeHead, false);
    auto* part = c ? Part(c) : nullptr;
    if (part && (part->flags & kDdeAdvise)) {
        // kDdeNewData goes as well, so that a change noted earlier is not sent for a loop that has
        // ended.
        part->flags &= ~(kDdeAdvise | kDdeNewData);
        if (part->flags & kDdeAckAwaited) {
            part->flags &= ~kDdeAckAwaited;
            if (conv.dataOutstanding > 0) --conv.dataOutstanding;
        }
        TakeOffDataList(conv, c);
        fw_.CommDeactivate(conv.topic, c);
        PostAck(conv, true, Ref(atom), "ACK Unadvise");
        fw_.Stats().Count(DDEUnadvises);
        return;
    }
    // The lookup above may have yielded a record without a DDE part; it gets one here, so that
    // Part can find it from now on.
    if (c && !part) MakePart(c, conv, ddeformat::CF_TEXT);
    PostAck(conv, false, Ref(atom), "NACK Unadvise");
    fw_.Stats().Count(DDEUnadviseFailures);
}

// ---- poke

void DdeServer::OnPoke(DdeConversation& conv, dde::HGlobal data, dde::Atom atom) {
    auto* block = transport_.GlobalLock(data);
    auto item = AtomName(atom);
    auto poke = block ? ddeformat::ReadDdeBlock(*block) : std::nullopt;
    // For use while the data block is still held, as it frees the block. Past the point where the
    // text has been copied, a refusal has to be posted without it.
    auto refuse = [&] {
        PostAck(conv, false, Ref(atom), "NACK Poke");
        fw_.Stats().Count(DDEPokeFailures);
        transport_.GlobalFree(data);
    };
    if (!poke || item.empty() || !Accepted(poke->format, true)) {
        refuse();
        return;
    }
    // A blocked poke carries many items in one block and is acknowledged as a whole; no client is
    // created for the item name that came with it.
    if (poke->format == blockedFormat_) {
        if (conv.block) HandleBlockData(conv, *block);
        PostAck(conv, true, Ref(atom), "ACK poke");
        transport_.GlobalFree(data);
        return;
    }
    HComm c = conv.topic ? fw_.CommCreate(conv.topic, item, kCommDde, conv.window, conv.ddeHead, false) : 0;
    if (!c) {
        refuse();
        return;
    }
    std::string text;
    if (poke->format == xlTableFormat_) {
        auto t = ddeformat::XlTableToText(poke->data);
        if (!t) {
            fw_.Log().Printf("Poke of %s: XlTable data is not one cell of a known type", item.c_str());
            MakePart(c, conv, poke->format);
            refuse();
            return;
        }
        text = t->substr(0, kMaxXlPokeText);
        // Added on top of the text length counted below: a cell that reads as "3.5" counts 15
        // bytes.
        fw_.Stats().Count(DDEDataBytesReceived, 12);
    } else {
        // TextOf's result is cut and stripped into a string of its own, so the block can be freed
        // before the write. "123" followed by a carriage return and line feed is written as "123".
        text = ddeformat::TextOf(poke->data).substr(0, kMaxPokeText);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
    }
    fw_.Stats().Count(DDEDataBytesReceived, static_cast<std::uint32_t>(text.size()));
    transport_.GlobalFree(data);

    auto& part = MakePart(c, conv, poke->format);
    // A write may change the point and call DDENewValue for this same client. The flag makes that
    // call only note the change, so the client sees the acknowledgement before the new data.
    part.flags |= kDdeWriting;
    fw_.CommLinkToPoint(conv.topic, c);
    auto* p = fw_.Point(fw_.Client(c)->point);
    auto value = p ? TextToValue(*p, text) : std::nullopt;
    // Stays 0 when the text gave no value, so an unreadable poke and a refused write are answered
    // alike.
    int ok = 0;
    if (value)
        ok = fw_.CommWrite(conv.topic, c, *value, platform::clock::toFileTime(fw_.Clock().now()),
                           kQualityGood, true);
    if (auto* q = Part(c)) q->flags &= ~kDdeWriting;
    if (!ok) {
        PostAck(conv, false, Ref(atom), "NACK poke");
        fw_.Stats().Count(DDEPokeFailures);
        return;
    }
    PostAck(conv, true, Ref(atom), "ACK poke");
    fw_.Stats().Count(DDEPokes);
    auto* q = Part(c);
    // Sends the change that was held back during the write, if the client also advises the item
    // and owes no acknowledgement.
    if (q && (q->flags & kDdeAdvise) && (q->flags & kDdeNewData) && !(q->flags & kDdeAckAwaited)) {
        Debug("DATA from POKE");
        HandleData(c, false, (q->flags & kDdeAdviseAckReq) != 0, transport_.GlobalAddAtom(item));
    }
}

// Fits a number to the point's type by limiting it instead of refusing it. It has no answer for
// NaN, which TextToValue filters out. A string point takes the original text, so its spelling
// survives.
std::optional<std::uint32_t> DdeServer::NumberToValue(const PointRecord& p, double x,
                                                      const std::string& asText) {
    switch (p.type) {
    case PT_DISCRETE:
        // Rounds to zero or not zero: 0.4 and -0.5 give 0, while 0.5, 7 and -3 give 1.
        return (x >= -0.5 && x < 0.5) ? 0u : 1u;
    case PT_INTEGER: {
        // 2.5 becomes 3 and -2.5 becomes -3. The limits are applied while the value is still a
        // double, since converting an out-of-range double to an integer is undefined; 3e9 is
        // stored as 2147483647.
        double r = std::round(x); // half away from zero
        if (r < -2147483648.0) r = -2147483648.0;
        if (r > 2147483647.0) r = 2147483647.0;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
    }
    case PT_REAL: {
        double r = std::clamp(x, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX));
        // Magnitudes below the smallest normal float, such as 1e-40, are stored as 0.
        if (std::fabs(r) < static_cast<double>(FLT_MIN)) r = 0;
        return bitsOf(static_cast<float>(r));
    }
    case PT_STRING:
        return fw_.Strings().StrValSetString(0, asText);
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> DdeServer::TextToValue(const PointRecord& p, const std::string& text) {
    if (p.type == PT_STRING) return fw_.Strings().StrValSetString(0, text);
    if (p.type == PT_NONE) {
        fw_.Log().Printf("Poke of %s refused: the point has no type", p.name.c_str());
        return std::nullopt;
    }
    // The last decimal character is the point; read in the C locale.
    std::string t = text;
    // With a comma as decimal character, "1,5" is read as "1.5".
    auto at = t.rfind(fw_.DecimalChar());
    if (at != std::string::npos) t[at] = '.';
    std::size_t i = 0;
    // std::from_chars skips no blanks and accepts no leading plus sign, so both are passed over by
    // hand.
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    if (i < t.size() && t[i] == '+') ++i;
    double x = 0;
    auto r = std::from_chars(t.data() + i, t.data() + t.size(), x);
    // The text "nan" parses without an error, so it needs its own test; no point type can hold it
    // sensibly and it is refused like any other text that is no number.
    if (r.ec != std::errc() || std::isnan(x)) {
        if (r.ec == std::errc::result_out_of_range)
            x = (i < t.size() && t[i] == '-') ? -HUGE_VAL : HUGE_VAL;
        else {
            // Writing 0 in its place could move a real output: nothing is written.
            fw_.Log().Printf("Poke of %s refused: \"%s\" is no number", p.name.c_str(), text.c_str());
            return std::nullopt;
        }
    }
    return NumberToValue(p, x, text);
}

// ---- execute

void DdeServer::OnExecute(DdeConversation& conv, dde::HGlobal command) {
    // The command block is not freed on any path here: both the positive and the negative
    // acknowledgement carry its handle back.
    auto* block = transport_.GlobalLock(command);
    auto* topic = fw_.Topic(conv.topic);
    if (!block || !topic) {
        PostAck(conv, false, command, "NACK DDE_EXECUTE");
        fw_.Stats().Count(DDEExecuteFailures);
        return;
    }
    int ok = fw_.Prot().ProtExecute(topic->hLogDev, ddeformat::TextOf(*block));
    // The acknowledgement gives the command block back to the client.
    PostAck(conv, ok != 0, command, ok ? "ACK DDE_EXECUTE" : "NACK DDE_EXECUTE");
    fw_.Stats().Count(ok ? DDEExecutes : DDEExecuteFailures);
}

// ---- acknowledgements from the client

void DdeServer::OnAck(DdeConversation& conv, std::uint16_t status, dde::Atom atom) {
    if (status == 0)
        fw_.Stats().Count(DDENaksReceived);
    else if (status == ddeformat::kAckBusy)
        fw_.Stats().Count(DDEBusyReceived);
    else if (status == ddeformat::kAckPositive)
        fw_.Stats().Count(DDEAcksReceived);
    // In a blocked conversation an acknowledgement answers a whole block, so there is no single
    // item to look up.
    if (conv.kind != 0) {
        BlockAcknowledged(conv);
        return;
    }
    auto item = AtomName(atom);
    HComm c = item.empty() ? 0 : FindClient(conv, item);
    auto* part = c ? Part(c) : nullptr;
    if (!part || !(part->flags & kDdeAckAwaited)) {
        Debug("Unexpected Data Ack for \"%s\"", item.c_str());
    } else {
        part->flags &= ~kDdeAckAwaited;
        if ((part->flags & kDdeAdvise) && conv.dataOutstanding > 0) --conv.dataOutstanding;
        // A busy client gets the item again. So does one whose point changed while the
        // acknowledgement was outstanding, and it gets the present value alone: if 5 was sent and
        // 6 and 7 followed, 7 is sent next.
        if ((status & ddeformat::kAckBusy) || ((part->flags & kDdeAdvise) && (part->flags & kDdeNewData)))
            HandleData(c, false, (part->flags & kDdeAdviseAckReq) != 0, Ref(atom));
    }
    // The count may just have dropped to 0, which lets the conversation's queued data go out.
    SendCheck();
}

// ---- terminate

bool DdeServer::EndConversation(DdeConversation& conv) {
    bool posted = false;
    if (transport_.IsWindow(conv.client)) {
        posted = QpostMessage(conv, conv.client, msgloop::WM_DDE_TERMINATE, 0, 0, true);
        fw_.Stats().Count(posted ? DDETerminates : DDETerminateFailures);
    } else {
        fw_.Stats().Count(DDETerminateFailures);
    }
    // Takes the head each time and relies on CommDelete to move conv.ddeHead on. Each client
    // leaves the data and waiting lists before its record goes, so neither list keeps a dead
    // handle.
    while (conv.ddeHead != 0) {
        HComm c = conv.ddeHead;
        EndClient(conv, c);
        TakeOffDataList(conv, c);
        RemoveWaiting(c);
        fw_.CommDelete(conv.topic, c, conv.ddeHead);
        if (conv.ddeHead == c) break; // a record that could not be deleted
    }
    conv.dataList.clear();
    // The topic is closed after its clients are deleted, as their deletion still needs it. The 0
    // stored next marks the conversation as ended and keeps a second terminate from being sent.
    fw_.CloseTopic(conv.topic);
    conv.topic = 0;
    return posted;
}

// ---- point changes

void DdeServer::DDENewValue(HComm client, IdLogDev idLogDev, HDb) {
    auto* part = Part(client);
    if (!part) return;
    if (part->flags & kDdeWaitingRequest) {
        RemoveWaiting(client);
        HandleData(client, true, false, 0);
        fw_.CommDeactivate(idLogDev, client);
    } else if (part->flags & kDdeAdvise) {
        if (part->flags & (kDdeAckAwaited | kDdeWriting | kDdeSettingUp))
            part->flags |= kDdeNewData;
        else
            HandleData(client, false, (part->flags & kDdeAdviseAckReq) != 0, 0);
    }
}

bool DdeServer::BlockedWithTimeAndQuality(HComm client) {
    auto* part = Part(client);
    auto* conv = part ? fw_.Conversation(part->hwnd) : nullptr;
    return conv && conv->kind == 3;
}

// ---- sending data

bool DdeServer::HandleData(HComm client, bool response, bool ackReq, dde::Atom atom) {
    auto* part = Part(client);
    auto* conv = part ? fw_.Conversation(part->hwnd) : nullptr;
    if (!conv) {
        if (atom) transport_.GlobalDeleteAtom(atom);
        return false;
    }
    // Blocked conversations gather values into a block instead of posting one message per item.
    // The nesting count is raised just while the value is appended and is back down before the
    // block is sent.
    if (conv->kind != 0) {
        if (atom) transport_.GlobalDeleteAtom(atom);
        ++conv->nesting;
        AppendData(*conv, client);
        --conv->nesting;
        SendNextBlock(*conv);
        return true;
    }
    // Answers to requests pass the queue and the limit. Advise data goes directly only if nothing
    // is queued before it, which keeps the order. With a limit of 4, a fifth item is queued while
    // four acknowledgements are due.
    if (response || (conv->dataList.empty() && conv->dataOutstanding < settings_.maxDataPerBurst))
        return PostData(*conv, client, response, ackReq, atom);
    if (atom) transport_.GlobalDeleteAtom(atom);
    // A client is queued once however often its point changes. The value is not stored with it;
    // PostData reads the point when the entry's turn comes.
    if (!(part->flags & kDdeOnDataList)) {
        conv->dataList.push_back(client);
        part->flags |= kDdeOnDataList;
    }
    part->flags = (part->flags & ~(kDdeAckReqQueued | kDdeResponseQueued)) | (ackReq ? kDdeAckReqQueued : 0) |
                  (response ? kDdeResponseQueued : 0);
    return true;
}

std::string DdeServer::ValueText(const PointRecord& p) {
    char text[32];
    switch (p.type) {
    case PT_DISCRETE:
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(p.ptVal & 0xFF));
        return text;
    case PT_INTEGER:
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<std::int32_t>(p.ptVal)));
        return text;
    case PT_REAL: {
        // A real is written with 40 decimals, so 0.5 becomes "0.5" and 39 zeros. The point is then
        // replaced by the configured decimal character, the one TextToValue expects in pokes.
        auto s = fixed40(asFloat(p.ptVal));
        auto at = s.rfind('.');
        if (at != std::string::npos) s[at] = fw_.DecimalChar();
        return s;
    }
    case PT_STRING:
        return fw_.Strings().StrValString(p.ptVal).value_or("");
    default:
        return "";
    }
}

// Every path returns a block, which PostData relies on when it uses the result unchecked. Any
// format other than XlTable is served as CF_TEXT.
std::optional<Bytes> DdeServer::DataBlock(const PointRecord& p, std::uint16_t format, bool response,
                                          bool ackReq) {
    std::uint16_t flags = ddeformat::kDdeRelease | (response ? ddeformat::kDdeResponse : 0) |
                          (ackReq ? ddeformat::kDdeAckReq : 0);
    if (format == xlTableFormat_) {
        if (p.type == PT_STRING) {
            auto text = fw_.Strings().StrValString(p.ptVal).value_or("");
            if (text.size() > 255) text.resize(255);
            auto data = ddeformat::XlTableString(text);
            fw_.Stats().Count(DDEDataBytesSent, static_cast<std::uint32_t>(text.size() + 42));
            return ddeformat::MakeDdeBlock(flags, format, data, text.size() + 43);
        }
        // XlTable numbers are doubles, so each type is widened by its own rule: the low byte of a
        // discrete, the signed value of an integer, the float held in a real's bits.
        double x = p.type == PT_DISCRETE  ? static_cast<double>(p.ptVal & 0xFF)
                   : p.type == PT_INTEGER ? static_cast<double>(static_cast<std::int32_t>(p.ptVal))
                                          : static_cast<double>(asFloat(p.ptVal));
        fw_.Stats().Count(DDEDataBytesSent, 26);
        return ddeformat::MakeDdeBlock(flags, format, ddeformat::XlTableNumber(x), 26);
    }
    auto text = ValueText(p);
    fw_.Stats().Count(DDEDataBytesSent, static_cast<std::uint32_t>(text.size()));
    Bytes data(text.begin(), text.end());
    return ddeformat::MakeDdeBlock(flags, ddeformat::CF_TEXT, data, text.size() + 7);
}

// Builds the data message from the point's present value and posts it, then brings the client's
// flags and the conversation's count in line with the outcome.
bool DdeServer::PostData(DdeConversation& conv, HComm client, bool response, bool ackReq, dde::Atom atom) {
    auto* part = Part(client);
    auto* record = fw_.Client(client);
    auto* p = record ? fw_.Point(record->point) : nullptr;
    if (!part || !p) {
        if (atom) transport_.GlobalDeleteAtom(atom);
        return false;
    }
    if (!atom) atom = transport_.GlobalAddAtom(p->name.substr(0, dde::kMaxAtomName));
    auto bytes = DataBlock(*p, part->format, response, ackReq);
    dde::HGlobal h = Alloc(bytes->size());
    if (!h) {
        MemoryFailure("No memory for DDE");
        if (atom) transport_.GlobalDeleteAtom(atom);
        return false;
    }
    *transport_.GlobalLock(h) = std::move(*bytes);
    if (settings_.debugDdeMessages) {
        auto shown = ValueText(*p).substr(0, settings_.dataDisplayMax);
        Debug("post: WM_DDE_DATA \"%s\" = \"%s\"", p->name.c_str(), shown.c_str());
    }
    bool posted = QpostMessage(conv, conv.client, msgloop::WM_DDE_DATA, h, atom, response);
    // Looked up again because posting may have ended the client; the earlier pointer must not be
    // used after it.
    part = Part(client);
    if (!part) return posted;
    if (posted) {
        // The value just posted is the newest one, so a change noted earlier needs no message of
        // its own.
        part->flags &= ~kDdeNewData;
        if (ackReq) {
            part->flags |= kDdeAckAwaited;
            // Only advise data that asks for an acknowledgement is counted, so loops without that
            // option never use up the burst limit.
            if (!response) ++conv.dataOutstanding;
        }
        TakeOffDataList(conv, client);
    } else if (!response) {
        // Advise data never waits in the post queue: it goes back to the data list.
        if (!(part->flags & kDdeOnDataList)) {
            conv.dataList.push_back(client);
            part->flags |= kDdeOnDataList;
        }
        // The queue flags remember how the data was to be sent, so SendCheck can repeat the post
        // with the same acknowledgement option.
        part->flags =
            (part->flags & ~(kDdeAckReqQueued | kDdeResponseQueued)) | (ackReq ? kDdeAckReqQueued : 0);
    }
    return posted;
}

// Empties the data lists of the item-by-item conversations, at most one burst for each per call,
// and stops at the first post that fails.
void DdeServer::SendCheck() {
    const auto& list = fw_.Conversations();
    if (list.empty()) return;
    // The sweep works on a copy of the window list and looks each conversation up again, so one
    // that ends on the way is simply skipped.
    std::vector<msgloop::Hwnd> order(list.begin(), list.end());
    // In turn: from the conversation after the one served last.
    auto start = std::find(order.begin(), order.end(), lastServed_);
    // The start may lie one past the end, which the remainder below wraps: with four windows and
    // the last one served, first is 4 and the sweep begins at index 0.
    std::size_t first = start == order.end() ? 0 : static_cast<std::size_t>(start - order.begin()) + 1;
    for (std::size_t n = 0; n < order.size(); ++n) {
        auto hwnd = order[(first + n) % order.size()];
        auto* conv = fw_.Conversation(hwnd);
        if (!conv || conv->terminating || conv->kind != 0) continue;
        // A conversation gets its next burst after the client has acknowledged all of the last
        // one, which keeps a slow client from being flooded.
        if (conv->dataOutstanding > 0) {
            Debug("CheckSendData( %04X ) data count %d, skipping", hwnd, conv->dataOutstanding);
            continue;
        }
        for (int sent = 0; sent < settings_.maxDataPerBurst && !conv->dataList.empty(); ++sent) {
            // The front entry is not popped here: a successful PostData removes the client through
            // TakeOffDataList, and a failed one leaves it queued for the next sweep.
            HComm c = conv->dataList.front();
            auto* part = Part(c);
            if (!part) {
                conv->dataList.pop_front();
                continue;
            }
            bool ack = part->flags & kDdeAckReqQueued, response = part->flags & kDdeResponseQueued;
            if (!PostData(*conv, c, response, ack, 0)) {
                // Remembering the conversation that failed makes the next sweep begin with the one
                // after it, so a client that takes no messages cannot hold up the others for good.
                lastServed_ = hwnd;
                return;
            }
        }
    }
}

} // namespace dataserver::framework
