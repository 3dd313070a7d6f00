// What the I/O server framework needs of the DDE transport. DDE clients live in other processes; the
// transport gives each client window an id of its own (from kFirstClientWindow up, never an id of a
// msgloop window) and the server posts and sends DDE messages to those ids as it would on Windows. Atoms
// travel as names and global memory as bytes: the transport keeps the process's global atom table, its
// global memory and its registered clipboard formats (Tables, below).
//
// Ownership follows the DDE rules: a message that was posted (or sent) gives up the atoms and the global
// memory that its lParam names, and they are freed here once their names and bytes are on the way; a
// post that fails leaves both with the caller. A message that arrives from a client brings one
// reference of each atom and a new global block, which the receiver frees.
#pragma once

#include "platform/bytes/bytes.h"
#include "platform/msgloop/msgloop.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dde {

using Atom = std::uint16_t;    // 0 is no atom; atoms are numbered from 0xC000
using HGlobal = std::uint32_t; // 0 is no block; blocks are numbered from kFirstGlobal
using msgloop::Hwnd;
using msgloop::LParam;
using msgloop::LResult;
using msgloop::WParam;

constexpr Atom kFirstAtom = 0xC000;
// Global handles never look like atoms, so an acknowledgement's high word tells an item atom from an
// execute's command block.
constexpr HGlobal kFirstGlobal = 0x10000;
constexpr Hwnd kFirstClientWindow = 0x80000000u;

// The lParam of the DDE messages that carry two values (PackDDElParam): low and high 32 bits.
constexpr LParam PackDDElParam(std::uint32_t low, std::uint32_t high) {
    return static_cast<LParam>(static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32));
}
constexpr std::uint32_t LowOf(LParam l) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(l) & 0xFFFFFFFFu);
}
constexpr std::uint32_t HighOf(LParam l) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(l) >> 32);
}

class Transport {
public:
    virtual ~Transport() = default;
    // Adds a reference to the atom of `name` (compared ignoring case); 0 when the table is full or the name
    // is empty or longer than 255 characters.
    virtual Atom GlobalAddAtom(std::string_view name) = 0;
    // The name of an atom, at most `maxLength` characters; "" for 0 or an unknown atom.
    virtual std::string GlobalGetAtomName(Atom atom, std::size_t maxLength) = 0;
    // Drops one reference.
    virtual void GlobalDeleteAtom(Atom atom) = 0;

    // The number of a registered clipboard format (the same for every caller of the name, ignoring case),
    // from 0xC000 up; 0 for "".
    virtual std::uint16_t RegisterClipboardFormat(std::string_view name) = 0;
    // A zero-filled global block; 0 when it cannot be had.
    virtual HGlobal GlobalAlloc(std::size_t size) = 0;
    // The bytes of a block (its size is the block's size), nullptr for an unknown handle. The pointer
    // stays valid until the block is freed.
    virtual bytes::Bytes* GlobalLock(HGlobal handle) = 0;
    virtual void GlobalFree(HGlobal handle) = 0;

    // Posts a DDE message to a client window; false when the window is gone or its queue would not take
    // it now (the client does not read).
    virtual bool PostMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) = 0;
    // Sends (the acknowledgement of an initiate); 0.
    virtual LResult SendMessage(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam) = 0;
    // False once the client's window (or its whole process) has gone.
    virtual bool IsWindow(Hwnd window) = 0;
    // Frees the atoms and memory of a message that will not be posted.
    virtual void FreeMessage(std::uint32_t message, LParam lParam) = 0;
};

// A DDE message as it travels between processes: atoms as names, global memory as bytes.
struct Frame {
    std::uint16_t message = 0;
    bool sent = false;        // sent, not posted (the acknowledgement of an initiate)
    std::uint32_t to = 0;     // the receiver's window (0: an initiate to every server)
    std::uint32_t from = 0;   // the sender's window
    std::uint16_t word = 0;   // a status, a format
    std::string name1, name2; // item (or application and topic of an initiate / its acknowledgement)
    bytes::Bytes memory;      // a DDEDATA, DDEPOKE or DDEADVISE block, an execute's command
};

constexpr std::size_t kMaxAtomName = 255;
// The largest frame the transport takes (a block of the largest blocked size and some room).
constexpr std::size_t kMaxFrame = 70000;

bytes::Bytes EncodeFrame(const Frame& frame);
// nullopt for a frame that is short, long, or carries a name past 255 characters.
std::optional<Frame> DecodeFrame(bytes::ByteSpan data);

// The atoms, global memory and clipboard formats of one process; the part both transports share. Any
// thread (the socket transport's reader makes atoms and blocks while the main thread frees them).
class Tables : public Transport {
public:
    Atom GlobalAddAtom(std::string_view name) override;
    std::string GlobalGetAtomName(Atom atom, std::size_t maxLength) override;
    void GlobalDeleteAtom(Atom atom) override;
    std::uint16_t RegisterClipboardFormat(std::string_view name) override;
    HGlobal GlobalAlloc(std::size_t size) override;
    bytes::Bytes* GlobalLock(HGlobal handle) override;
    void GlobalFree(HGlobal handle) override;

    std::size_t AtomCount() const;
    std::size_t GlobalCount() const;
    // Refuses allocations from now on (tests of the out-of-memory paths).
    void FailAllocations(bool fail);

    // The frame of a message to a client. Registered formats travel by name (name2), as atoms do.
    Frame MakeFrame(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam, bool sent);
    // MakeFrame, and the message's atoms and memory are freed (it gave them up).
    Frame ToFrame(Hwnd to, std::uint32_t message, WParam wParam, LParam lParam, bool sent);
    // The name of a registered format; "" for another number.
    std::string FormatName(std::uint16_t format);
    // Frees the two atoms of an initiate or of its acknowledgement.
    void FreeInitiateAtoms(LParam lParam);
    // A message from a client into this process: makes its atoms and memory; false for a message that no
    // client may send.
    bool FromFrame(const Frame& frame, LParam& lParam);
    void FreeMessage(std::uint32_t message, LParam lParam) override;

private:
    struct AtomEntry {
        std::string name;
        unsigned refs = 0;
    };
    mutable std::mutex mutex_; // guards every table below
    std::map<Atom, AtomEntry> atoms_;
    std::map<std::string, std::uint16_t> formats_;
    std::map<std::uint16_t, std::string> formatNames_;
    std::uint16_t nextFormat_ = 0xC000;
    std::map<HGlobal, bytes::Bytes> globals_;
    HGlobal nextGlobal_ = kFirstGlobal;
    bool failAllocations_ = false;
};

} // namespace platform::dde
