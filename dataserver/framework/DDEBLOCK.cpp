// Blocked DDE: the client's records poked in blocks, the server's records collected into blocks that go
// out one at a time, each acknowledged by the client.
#include "dataserver/framework/Framework.h"
#include "dataserver/framework/UDDDE.h"

#include "platform/fs/fs.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace dataserver::framework {

namespace msgloop = platform::msgloop;
namespace dde = platform::dde;
namespace blk = ddeformat::blocked;

namespace {
// Copies the bit pattern instead of casting a pointer, which the aliasing rules forbid: 0x3F800000
// becomes 1.0.
float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Milliseconds from the base to the time, rounded half up, with the sign of the comparison; 2^31 ms or
// more gives 2147483647.
std::int64_t timeOffset(std::uint64_t time, std::uint64_t base) {
    // The smaller time is subtracted from the larger because the operands are unsigned; the sign
    // comes back in the last return.
    std::uint64_t diff = time >= base ? time - base : base - time;
    // Times count 100 ns units, 10000 to a millisecond: a difference of 14999 gives 1 ms, 15000
    // gives 2 ms.
    std::uint64_t ms = diff / 10000 + ((diff % 10000) >= 5000 ? 1 : 0);
    // The cap is positive even for a time before the base. AppendData only needs a result outside
    // its 16-bit range, which makes it send a new base.
    if (ms >= 0x80000000ull) return 2147483647;
    return time >= base ? static_cast<std::int64_t>(ms) : -static_cast<std::int64_t>(ms);
}
} // namespace

// Switches a conversation to blocked transfer. A repeated call keeps the existing BlockEntry with
// its queued blocks and only sets the kind and clears the time base; if the allocation fails, the
// kind stays as it was and the client gets a negative acknowledgement.
void DdeServer::TurnBlocked(DdeConversation& conv, std::uint16_t kind, dde::Atom atom) {
    if (!conv.block) {
        try {
            conv.block = std::make_unique<BlockEntry>();
        } catch (const std::bad_alloc&) {
            fw_.Log().Line("Not enough memory for fast DDE Block conversation");
            PostAck(conv, false, Ref(atom), nullptr);
            fw_.Stats().Count(DDEAdviseFailures);
            return;
        }
        conv.block->blockSize = static_cast<std::uint16_t>(settings_.blockSize);
    }
    conv.kind = kind;
    // Zero means that no base has been sent, so the next value of kind 3 is preceded by one.
    conv.timeBase = 0;
    PostAck(conv, true, Ref(atom), "ACK advise");
    fw_.Stats().Count(DDEAdvises);
}

// Closes the open block and queues it behind the older ones. The caller must have checked
// conv.block; without an open block nothing happens.
void DdeServer::FinishBlock(DdeConversation& conv) {
    auto& b = *conv.block;
    if (!b.open) return;
    auto bytes = b.open->Finish();
    b.open.reset();
    b.openHasTimeBase = false;
    if (b.ring.size() >= kBlockRingMax) {
        fw_.Log().Line("Blocked DDE ring full: a block is dropped");
        return;
    }
    b.ring.push_back(std::move(bytes));
}

// Every answer and value passes through here. An entry that doesn't fit closes the open block and
// starts the next one, so entries keep their order across blocks.
void DdeServer::AppendEntry(DdeConversation& conv, std::uint8_t code, ddeformat::ByteSpan entry) {
    if (!conv.block) return;
    auto& b = *conv.block;
    // Tests against an empty block: the entry, its record header and the 13 bytes of framing must
    // fit in blockSize, otherwise even a new block couldn't take it.
    if (entry.size() + blk::kRecordHeaderSize + 13 > b.blockSize) {
        fw_.Log().Printf("Blocked DDE entry of %zu bytes is larger than a block", entry.size());
        return;
    }
    if (b.open && !b.open->Fits(code, entry.size())) FinishBlock(conv);
    if (!b.open) {
        b.open.emplace(static_cast<std::uint16_t>(ddeformat::kDdeAckReq | ddeformat::kDdeRelease),
                       blockedFormat_, b.blockSize);
        b.openHasTimeBase = false;
    }
    b.open->Append(code, entry);
    if (code == blk::kAck || code == blk::kNewItem) fw_.Stats().Count(DDEAcksSent);
    if (code == blk::kRefusal) fw_.Stats().Count(DDENaksSent);
}

// Sends at most one block, and none while HandleBlockData is still collecting answers (nesting) or
// the client owes an acknowledgement.
void DdeServer::SendNextBlock(DdeConversation& conv) {
    if (!conv.block || conv.nesting != 0 || conv.blockOutstanding) return;
    auto& b = *conv.block;
    // The open block is closed early only when no finished one waits. Until then it goes on
    // filling, and older blocks leave first.
    if (b.ring.empty() && b.open && !b.open->Empty()) FinishBlock(conv);
    if (b.ring.empty()) return;
    auto bytes = std::move(b.ring.front());
    b.ring.pop_front();
    dde::HGlobal h = Alloc(bytes.size());
    if (!h) return; // shown; the block is lost
    *transport_.GlobalLock(h) = std::move(bytes);
    auto atom = transport_.GlobalAddAtom(conv.kind == 3 ? "__block3DDE__" : "__blockDDE__");
    // The flag is set only after a successful post; otherwise the conversation would wait for an
    // acknowledgement of a block that never went out.
    if (QpostMessage(conv, conv.client, msgloop::WM_DDE_DATA, h, atom, true)) conv.blockOutstanding = true;
}

void DdeServer::BlockAcknowledged(DdeConversation& conv) {
    // An acknowledgement with no block outstanding answers nothing of ours: ignored.
    if (!conv.blockOutstanding) return;
    // Must be cleared before the call, since SendNextBlock returns at once while it is set.
    conv.blockOutstanding = false;
    SendNextBlock(conv);
}

// Appends the point's current value for one item. It is read here and not when the change
// happened, so several changes during a wait go out as one value.
void DdeServer::AppendData(DdeConversation& conv, HComm client) {
    auto* part = Part(client);
    auto* record = fw_.Client(client);
    auto* p = record ? fw_.Point(record->point) : nullptr;
    if (!part || !p || !conv.block || p->type == PT_NONE) return;
    bool tq = conv.kind == 3;
    blk::ValueEntry v;
    // Data carries the number the client chose for the item, not the server's handle.
    v.handle = part->clientId;
    switch (p->type) {
    case PT_DISCRETE:
        v.type = blk::kDiscrete;
        // Only the low byte counts: 0x0100 is sent as false.
        v.discrete = (p->ptVal & 0xFF) != 0;
        break;
    case PT_INTEGER:
        v.type = blk::kInteger;
        v.integer = static_cast<std::int32_t>(p->ptVal);
        break;
    case PT_REAL:
        v.type = blk::kReal;
        v.real = asFloat(p->ptVal);
        break;
    // The remaining types are sent as text. A string that can't be found goes out empty, and a
    // long one is cut so that the entry stays within the size kMinBlockSize allows for.
    default:
        v.type = blk::kString;
        v.text = fw_.Strings().StrValString(p->ptVal).value_or("");
        if (v.text.size() > blk::kMaxString) v.text.resize(blk::kMaxString);
        break;
    }
    if (tq) {
        // Bit 0x10 marks a value with time and quality. It is set before ValueSize is called, so
        // that the size includes these fields.
        v.type = static_cast<std::uint8_t>(v.type | 0x10);
        v.quality = p->quality;
        auto& b = *conv.block;
        auto size = blk::ValueSize(v.type, v.text.size());
        bool fits = b.open && b.open->Fits(blk::kData, size);
        std::int64_t offset = conv.timeBase ? timeOffset(p->time, conv.timeBase) : 0;
        // The offset is a signed 16-bit count of milliseconds. A value 30 s after the base is sent
        // with offset 30000; one 40 s after it would need 40000, so its own time becomes the new
        // base and its offset is 0.
        if (!conv.timeBase || offset > 32767 || offset < -32767 || !fits || !b.openHasTimeBase) {
            // Every block that carries data starts with its time base: a value that would not fit goes
            // into a new block, and the base goes first.
            if (!fits) FinishBlock(conv);
            conv.timeBase = p->time;
            blk::ValueEntry base;
            base.type = blk::kTimeBase;
            base.time = p->time;
            AppendEntry(conv, blk::kData, blk::ValueBytes(base));
            // Set after AppendEntry, because opening a new block there clears the flag.
            b.openHasTimeBase = true;
            offset = 0;
        }
        v.offset = static_cast<std::int16_t>(offset);
    }
    auto bytes = blk::ValueBytes(v);
    AppendEntry(conv, blk::kData, bytes);
    fw_.Stats().Count(DDEDataBytesSent, static_cast<std::uint32_t>(bytes.size()));
    // From here the item waits for the client's acknowledgement; the callers in HandleBlockData
    // send no further value for it until the flag is cleared.
    part->flags &= ~kDdeNewData;
    part->flags |= kDdeAckAwaited;
}

// Handles in a block are numbers supplied by the client. Only a DDE record owned by this
// conversation's window and having a part is accepted; anything else becomes 0.
HComm DdeServer::BlockClient(DdeConversation& conv, std::uint32_t handle) {
    auto* r = fw_.Client(handle);
    if (!r || r->owner != conv.window || r->commType != kCommDde || !Part(handle)) return 0;
    return handle;
}

// Applies the records of a client's block in order. Raising nesting holds back sending until the
// end, so the answers gather in as few blocks as possible.
void DdeServer::HandleBlockData(DdeConversation& conv, ddeformat::ByteSpan block) {
    ++conv.nesting;
    auto walk = blk::WalkBlock(block);
    if (settings_.debugBlock)
        fw_.Log().Printf("UDHandleBlockData( %04X, %04X, %04X, %p ) [%zu]", conv.window, conv.client,
                         conv.kind, static_cast<const void*>(block.data()), block.size());
    for (auto& record : walk.records) {
        switch (record.code) {
        case blk::kAdvise: {
            if (settings_.debugBlock) fw_.Log().Line("got ADVISE record");
            std::vector<HComm> withData;
            for (auto& e : record.entries) {
                HComm c = 0;
                bool isNew = e.handle == blk::kNewItemHandle;
                if (isNew) {
                    if (conv.topic && !e.name.empty())
                        c = fw_.CommCreate(conv.topic, e.name.substr(0, 256), kCommDde, conv.window,
                                           conv.ddeHead, false);
                    if (!c) {
                        // No item exists that could be named, so the refusal returns the client's
                        // own number.
                        AppendEntry(conv, blk::kRefusal, blk::HandleBytes(e.clientId));
                        continue;
                    }
                    auto& part = MakePart(c, conv, blockedFormat_);
                    part.clientId = e.clientId;
                } else {
                    c = BlockClient(conv, e.handle);
                    if (!c) continue;
                }
                auto* part = Part(c);
                // An item that is already advised is not linked or activated a second time; it
                // just gets its answer again.
                if (!(part->flags & kDdeAdvise)) {
                    part->flags |= kDdeAdvise | kDdeSettingUp | kDdeAdviseAckReq;
                    fw_.CommLinkToPoint(conv.topic, c);
                    fw_.CommActivate(conv.topic, c);
                    // The part is looked up again after the link and activation, and the item is
                    // skipped if it is gone.
                    if ((part = Part(c))) part->flags &= ~kDdeSettingUp;
                }
                if (!part) continue;
                // A new item's answer pairs the server's handle with the client's number; the
                // client uses that handle in later records.
                if (isNew)
                    AppendEntry(conv, blk::kNewItem, blk::NewItemBytes(c, part->clientId));
                else
                    AppendEntry(conv, blk::kAck, blk::HandleBytes(part->clientId));
                withData.push_back(c);
            }
            // The answers first, then the data of the items that have values.
            for (HComm c : withData) {
                auto* part = Part(c);
                auto* r = fw_.Client(c);
                auto* p = r ? fw_.Point(r->point) : nullptr;
                // An item whose value already went out during activation still awaits its
                // acknowledgement and is passed over here.
                if (part && p && ((p->flags & kPointValidVal) || (part->flags & kDdeNewData)) &&
                    !(part->flags & kDdeAckAwaited))
                    AppendData(conv, c);
            }
            if (settings_.debugBlock) fw_.Log().Printf("HandleAdvise() %zu advises", record.entries.size());
            break;
        }
        case blk::kUnadvise:
            if (settings_.debugBlock) fw_.Log().Line("got UNADVISE record");
            for (auto& e : record.entries) {
                HComm c = BlockClient(conv, e.handle);
                auto* part = c ? Part(c) : nullptr;
                if (!part || !(part->flags & kDdeAdvise)) continue;
                // Only the advise ends. The record and its part stay, so the same handle can be
                // advised again.
                part->flags &= ~(kDdeAdvise | kDdeNewData);
                fw_.CommDeactivate(conv.topic, c);
                AppendEntry(conv, blk::kAck, blk::HandleBytes(part->clientId));
            }
            if (settings_.debugBlock)
                fw_.Log().Printf("HandleUnAdvise() %zu unadvises", record.entries.size());
            break;
        case blk::kPoke:
            if (settings_.debugBlock) fw_.Log().Line("got POKE record");
            for (auto& e : record.entries) {
                fw_.Stats().Count(DDEPokes);
                const auto& v = e.value;
                // A time base belongs to no item, so it is refused with number 0.
                if (v.type == blk::kTimeBase) {
                    AppendEntry(conv, blk::kRefusal, blk::HandleBytes(0));
                    continue;
                }
                HComm c = BlockClient(conv, v.handle);
                if (!c) continue;
                auto* part = Part(c);
                auto* p = fw_.Point(fw_.Client(c)->point);
                part->flags |= kDdeWriting;
                std::optional<std::uint32_t> value;
                if (p) {
                    char text[400];
                    // The low four bits select the type, so a poke with time and quality is
                    // handled like a plain one; CommWrite below gets the present time and good
                    // quality instead.
                    switch (v.type & 0x0F) {
                    case blk::kString & 0x0F:
                        value = TextToValue(*p, v.text.substr(0, blk::kMaxString));
                        break;
                    case blk::kInteger & 0x0F:
                        std::snprintf(text, sizeof text, "%ld", static_cast<long>(v.integer));
                        value = NumberToValue(*p, v.integer, text);
                        break;
                    case blk::kReal & 0x0F: {
                        // "%-.40f" in the C locale.
                        auto r = std::to_chars(text, text + sizeof text, static_cast<double>(v.real),
                                               std::chars_format::fixed, 40);
                        // The largest float has 39 digits before the point; with sign, point and
                        // 40 decimals that makes 81 characters, well within the buffer. to_chars
                        // writes no terminating zero, hence the explicit end.
                        value = NumberToValue(*p, v.real, std::string(text, r.ptr));
                        break;
                    }
                    case blk::kDiscrete & 0x0F:
                        std::snprintf(text, sizeof text, "%u", v.discrete ? 1u : 0u);
                        value = NumberToValue(*p, v.discrete ? 1 : 0, text);
                        break;
                    default:
                        break;
                    }
                }
                // A point without a type takes no value. An empty value skips CommWrite and leads
                // to a refusal.
                if (p && p->type == PT_NONE) value.reset();
                int ok =
                    value ? fw_.CommWrite(conv.topic, c, *value,
                                          platform::clock::toFileTime(fw_.Clock().now()), kQualityGood, true)
                          : 0;
                // Looked up again after the write; if the part is gone, no answer is sent.
                part = Part(c);
                if (!part) continue;
                AppendEntry(conv, ok ? blk::kAck : blk::kRefusal, blk::HandleBytes(part->clientId));
                part->flags &= ~kDdeWriting;
                // Data marked as new is appended after the answer to the poke, so the client sees
                // the result first.
                if ((part->flags & kDdeAdvise) && (part->flags & kDdeNewData) &&
                    !(part->flags & kDdeAckAwaited))
                    AppendData(conv, c);
            }
            break;
        case blk::kAck:
            if (settings_.debugBlock) fw_.Log().Line("got ack record");
            for (auto& e : record.entries) {
                fw_.Stats().Count(DDEAcksReceived);
                HComm c = BlockClient(conv, e.handle);
                auto* part = c ? Part(c) : nullptr;
                if (!part) continue;
                // Clearing the flag lets a change that arrived during the wait go out at once.
                part->flags &= ~kDdeAckAwaited;
                if ((part->flags & kDdeAdvise) && (part->flags & kDdeNewData)) AppendData(conv, c);
            }
            if (settings_.debugBlock) fw_.Log().Printf("HandleAcks() %zu acks", record.entries.size());
            break;
        default:
            // Records the server sends (refusal, data, new item) have no meaning coming from a client.
            fw_.Log().Printf("Unknown record type %04X", record.code);
            break;
        }
    }
    // These cases are only logged: the records found before the break have already been applied
    // above.
    switch (walk.end) {
    case blk::WalkEnd::UnknownCode:
        fw_.Log().Printf("Unknown record type %04X", walk.unknownCode);
        break;
    case blk::WalkEnd::Truncated:
        fw_.Log().Line("Blocked DDE block ends inside a record: the rest is skipped");
        break;
    case blk::WalkEnd::NoEnd:
        fw_.Log().Line("Blocked DDE block has no end record");
        break;
    case blk::WalkEnd::End:
        break;
    }
    if (settings_.debugBlock) fw_.Log().Line("  UDHandleBlockData() done");
    // Lowered before SendNextBlock, which sends nothing while nesting is not zero.
    --conv.nesting;
    SendNextBlock(conv);
}

} // namespace dataserver::framework
