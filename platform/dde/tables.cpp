// The process's DDE tables (atoms, global memory, clipboard formats) and the frame that carries a DDE
// message between processes.
#include "platform/dde/transport.h"

#include "platform/fs/fs.h"

namespace platform::dde {

namespace msg = platform::msgloop;
using bytes::Bytes;
using bytes::ByteSpan;

// ---- frame: le16 message, u8 sent, le32 to, le32 from, le16 word, le16 + name1, le16 + name2,
// le32 + memory. Nothing follows the memory.

Bytes EncodeFrame(const Frame& f) {
    // With empty names and no memory a frame is 21 bytes: 13 of fixed fields, two 2-byte name
    // lengths and a 4-byte memory length.
    bytes::Writer w;
    w.le16(f.message).u8(f.sent ? 1 : 0).le32(f.to).le32(f.from).le16(f.word);
    w.le16(static_cast<std::uint16_t>(f.name1.size())).raw(f.name1);
    w.le16(static_cast<std::uint16_t>(f.name2.size())).raw(f.name2);
    w.le32(static_cast<std::uint32_t>(f.memory.size())).raw(ByteSpan(f.memory));
    return w.take();
}

std::optional<Frame> DecodeFrame(ByteSpan data) {
    if (data.size() > kMaxFrame) return std::nullopt;
    bytes::Reader r(data);
    Frame f;
    f.message = r.le16();
    auto sent = r.u8();
    f.sent = sent == 1;
    f.to = r.le32();
    f.from = r.le32();
    f.word = r.le16();
    for (auto* name : {&f.name1, &f.name2}) {
        std::size_t n = r.le16();
        // ok() comes first, because a length read past the end means nothing; then the length must
        // fit both the limit and the bytes left.
        if (!r.ok() || n > kMaxAtomName || !r.has(n)) return std::nullopt;
        auto chars = r.take(n);
        name->assign(reinterpret_cast<const char*>(chars.data()), chars.size());
    }
    std::size_t m = r.le32();
    // The memory must fill the rest exactly: a length of 10 with 12 bytes left is refused, and so
    // is 10 with 8 left.
    if (!r.ok() || sent > 1 || m != r.remaining()) return std::nullopt;
    auto memory = r.take(m);
    f.memory.assign(memory.begin(), memory.end());
    if (!r.ok()) return std::nullopt;
    return f;
}

// ---- tables

Atom Tables::GlobalAddAtom(std::string_view name) {
    if (name.empty() || name.size() > kMaxAtomName) return 0;
    std::lock_guard lock(mutex_);
    // Names match without regard to case and the first spelling stays: adding "Price" and then
    // "PRICE" gives one atom with two references, still named "Price".
    for (auto& [atom, entry] : atoms_)
        if (fs::iequals(entry.name, name)) {
            ++entry.refs;
            return atom;
        }
    // Takes the lowest free number, so a deleted atom's number is soon used again. The counter is
    // wider than an atom, as a 16-bit one could never pass 0xFFFF and end the loop.
    for (std::uint32_t a = kFirstAtom; a <= 0xFFFF; ++a)
        if (!atoms_.count(static_cast<Atom>(a))) {
            atoms_[static_cast<Atom>(a)] = AtomEntry{std::string(name), 1};
            return static_cast<Atom>(a);
        }
    return 0;
}

std::string Tables::GlobalGetAtomName(Atom atom, std::size_t maxLength) {
    std::lock_guard lock(mutex_);
    auto it = atoms_.find(atom);
    return it == atoms_.end() ? std::string() : it->second.name.substr(0, maxLength);
}

void Tables::GlobalDeleteAtom(Atom atom) {
    std::lock_guard lock(mutex_);
    auto it = atoms_.find(atom);
    // Each successful add needs one delete; the atom goes with its last reference.
    if (it != atoms_.end() && --it->second.refs == 0) atoms_.erase(it);
}

std::uint16_t Tables::RegisterClipboardFormat(std::string_view name) {
    if (name.empty()) return 0;
    std::lock_guard lock(mutex_);
    auto key = fs::toLowerAscii(name);
    auto it = formats_.find(key);
    if (it != formats_.end()) return it->second;
    // 0 marks the numbers as used up. Names already registered were answered above and keep
    // working.
    if (nextFormat_ == 0) return 0;
    auto number = nextFormat_;
    // Format numbers are not given back: after 0xFFFF the counter goes to 0 and new names are
    // refused.
    nextFormat_ = number == 0xFFFF ? 0 : number + 1;
    formats_[key] = number;
    formatNames_[number] = std::string(name);
    return number;
}

std::string Tables::FormatName(std::uint16_t format) {
    std::lock_guard lock(mutex_);
    auto it = formatNames_.find(format);
    return it == formatNames_.end() ? std::string() : it->second;
}

HGlobal Tables::GlobalAlloc(std::size_t size) {
    std::lock_guard lock(mutex_);
    // A block larger than kMaxFrame could not travel in a frame anyway.
    if (failAllocations_ || size > kMaxFrame) return 0;
    for (std::size_t tries = 0; tries < 0x100000; ++tries) {
        HGlobal h = nextGlobal_;
        // Wraps to kFirstGlobal, not to 0, because MakeFrame() and FreeMessage() tell a handle
        // from an atom by that bound.
        nextGlobal_ = nextGlobal_ == 0xFFFFFFFFu ? kFirstGlobal : nextGlobal_ + 1;
        if (!globals_.count(h)) {
            globals_[h] = Bytes(size, 0);
            return h;
        }
    }
    return 0;
}

// The pointer stays good while other blocks come and go, as map entries do not move, but ends with
// GlobalFree() of this handle. The lock covers the lookup, not the later use of the bytes.
Bytes* Tables::GlobalLock(HGlobal handle) {
    std::lock_guard lock(mutex_);
    auto it = globals_.find(handle);
    return it == globals_.end() ? nullptr : &it->second;
}

void Tables::GlobalFree(HGlobal handle) {
    std::lock_guard lock(mutex_);
    globals_.erase(handle);
}

std::size_t Tables::AtomCount() const {
    std::lock_guard lock(mutex_);
    return atoms_.size();
}

std::size_t Tables::GlobalCount() const {
    std::lock_guard lock(mutex_);
    return globals_.size();
}

void Tables::FailAllocations(bool fail) {
    std::lock_guard lock(mutex_);
    failAllocations_ = fail;
}

namespace {
// Messages with a memory handle in the low half and the item's atom in the high half.
bool carriesMemoryLow(std::uint32_t m) {
    return m == msg::WM_DDE_DATA || m == msg::WM_DDE_ADVISE || m == msg::WM_DDE_POKE;
}
// Messages with a 16-bit format or status in the low half. The high half is an atom or, in the
// acknowledgement of an execute, a memory handle.
bool carriesWordLow(std::uint32_t m) {
    return m == msg::WM_DDE_REQUEST || m == msg::WM_DDE_UNADVISE || m == msg::WM_DDE_ACK;
}
} // namespace

// Copies the message into a frame and then frees its atoms and memory, for a delivery that cannot
// fail any more. Where it still can, MakeFrame() is used alone and the message is freed
// afterwards.
Frame Tables::ToFrame(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam, bool sent) {
    Frame f = MakeFrame(to, message, wParam, lParam, sent);
    if (sent)
        FreeInitiateAtoms(lParam);
    else
        FreeMessage(message, lParam);
    return f;
}

// The atoms of a sent message lie directly in the two words of lParam, not in the packed form that
// FreeMessage() takes apart.
void Tables::FreeInitiateAtoms(LParam lParam) {
    if (auto a = msg::loWord(lParam)) GlobalDeleteAtom(a);
    if (auto a = msg::hiWord(lParam)) GlobalDeleteAtom(a);
}

Frame Tables::MakeFrame(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam, bool sent) {
    Frame f;
    f.message = static_cast<std::uint16_t>(message);
    f.sent = sent;
    f.to = to;
    f.from = static_cast<std::uint32_t>(wParam);
    auto takeAtom = [&](std::uint32_t atom, std::string& name) {
        if (atom == 0 || atom > 0xFFFF) return;
        name = GlobalGetAtomName(static_cast<Atom>(atom), kMaxAtomName);
    };
    auto takeMemory = [&](std::uint32_t handle) {
        if (auto* b = GlobalLock(handle)) f.memory = *b;
        // A data, poke or advise block names its format in its second word.
        if (message != msg::WM_DDE_EXECUTE && message != msg::WM_DDE_ACK && f.memory.size() >= 4) {
            // The format is little-endian: bytes 0x05 and 0xC0 give 0xC005. From 0xC000 up the
            // numbers are registered ones that hold for these tables alone, so the name goes
            // along.
            auto format = static_cast<std::uint16_t>(f.memory[2] | (f.memory[3] << 8));
            if (format >= 0xC000) f.name2 = FormatName(format);
        }
    };
    // These two carry a pair of plain atoms; the branches below read packed parameters through
    // LowOf() and HighOf().
    if ((message == msg::WM_DDE_ACK && sent) || message == msg::WM_DDE_INITIATE) {
        takeAtom(msg::loWord(lParam), f.name1);
        takeAtom(msg::hiWord(lParam), f.name2);
    } else if (carriesWordLow(message)) {
        f.word = static_cast<std::uint16_t>(LowOf(lParam));
        // An acknowledgement's word holds status bits, which can reach 0xC000 without naming a
        // format.
        if (message != msg::WM_DDE_ACK && f.word >= 0xC000) f.name2 = FormatName(f.word);
        auto high = HighOf(lParam);
        if (high >= kFirstGlobal)
            takeMemory(high); // the command block of an execute's acknowledgement
        else
            takeAtom(high, f.name1);
    } else if (carriesMemoryLow(message)) {
        takeMemory(LowOf(lParam));
        takeAtom(HighOf(lParam), f.name1);
    } else if (message == msg::WM_DDE_EXECUTE) {
        takeMemory(HighOf(lParam));
    }
    return f;
}

// Frees what a posted message owns. Its branches must match those of MakeFrame(): a half read
// differently here would leak a block or drop a reference to an unrelated atom.
void Tables::FreeMessage(std::uint32_t message, LParam lParam) {
    auto atom = [&](std::uint32_t a) {
        if (a != 0 && a <= 0xFFFF) GlobalDeleteAtom(static_cast<Atom>(a));
    };
    if (carriesWordLow(message)) {
        auto high = HighOf(lParam);
        if (high >= kFirstGlobal)
            GlobalFree(high);
        else
            atom(high);
    } else if (carriesMemoryLow(message)) {
        GlobalFree(LowOf(lParam));
        atom(HighOf(lParam));
    } else if (message == msg::WM_DDE_EXECUTE) {
        GlobalFree(HighOf(lParam));
    }
}

bool Tables::FromFrame(const Frame& f, LParam& lParam) {
    // An empty name becomes atom 0, which in an initiate stands for any application or topic.
    auto atom = [&](const std::string& name) -> std::uint32_t {
        return name.empty() ? 0 : GlobalAddAtom(name);
    };
    // A registered format travels by its name: here it gets this process's number, and a name this
    // process never registered gets no format at all (0), so that the message is refused, not misread.
    std::uint16_t format = 0;
    // In an initiate or acknowledgement name2 is not a format name, so it must not be looked up as
    // one.
    bool named = !f.name2.empty() && f.message != msg::WM_DDE_INITIATE && f.message != msg::WM_DDE_ACK;
    if (named) {
        // The lock ends with this block, because GlobalAlloc() and GlobalAddAtom() below take it
        // themselves.
        std::lock_guard lock(mutex_);
        auto it = formats_.find(fs::toLowerAscii(f.name2));
        format = it == formats_.end() ? 0 : it->second;
    }
    auto memory = [&]() -> std::uint32_t {
        HGlobal h = GlobalAlloc(f.memory.size());
        if (auto* b = GlobalLock(h)) {
            *b = f.memory;
            // Writes the local number over the sender's: 0xC005 is stored as 0x05, 0xC0, the
            // reverse of the reading in MakeFrame(). A block under 4 bytes has no format field to
            // change.
            if (named && b->size() >= 4) {
                (*b)[2] = static_cast<std::uint8_t>(format & 0xFF);
                (*b)[3] = static_cast<std::uint8_t>(format >> 8);
            }
        }
        return h;
    };
    switch (f.message) {
    case msg::WM_DDE_INITIATE:
        lParam = msg::makeLParam(static_cast<std::uint16_t>(atom(f.name1)),
                                 static_cast<std::uint16_t>(atom(f.name2)));
        return true;
    case msg::WM_DDE_REQUEST:
    case msg::WM_DDE_UNADVISE:
    case msg::WM_DDE_ACK:
        // Sent acknowledgements answer an initiate and come from servers, so a client's frame may
        // not claim to be one.
        if (f.sent) return false;
        lParam = PackDDElParam(named ? format : f.word, atom(f.name1));
        return true;
    case msg::WM_DDE_ADVISE:
    case msg::WM_DDE_POKE: {
        // The block is made before the atom, so a failed allocation leaves no atom reference
        // behind.
        auto h = memory();
        if (!h) return false;
        lParam = PackDDElParam(h, atom(f.name1));
        return true;
    }
    case msg::WM_DDE_EXECUTE: {
        auto h = memory();
        if (!h) return false;
        // An execute has its block in the high half, unlike advise and poke, and MakeFrame() reads
        // it from there.
        lParam = PackDDElParam(0, h);
        return true;
    }
    case msg::WM_DDE_TERMINATE:
        lParam = 0;
        return true;
    default:
        return false; // data comes from servers only; nothing else is DDE
    }
}

} // namespace platform::dde
