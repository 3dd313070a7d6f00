// The item library's side of a connection: the data blocks that its workers keep current, the items that
// take their values from them and the logical devices through which the host reaches them. They hang on
// the data server's ConnRecord as its extension, so the records, the ConnTable, the scans, the ring log
// and the CP request server are the data server's own.
#pragma once

#include "dataserver/ConnRecord.h"
#include "libs/itemio/include/Nimbo.h"
#include "protocol/s5/ItemAddress.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace nimbo {

using dataserver::ConnRecord;
using Stamp = std::array<std::uint8_t, 16>; // SYSTEMTIME: eight little-endian 16-bit fields

// Area codes of this library: the S flags are area 16 (the data server's parser gives 13).
constexpr std::uint8_t kAreaSFlags = 16;
// Byte areas count their length in bytes, all others in 16-bit words.
bool IsByteArea(std::uint8_t area);
std::uint32_t AreaBytes(std::uint8_t area, std::uint32_t length);

constexpr std::uint32_t kItemBufferBytes = 4096;
constexpr std::uint32_t kTelegramDataBytes = 8192;

// A data block: one range of one area that a connection fetches (or serves) as a whole.
struct DataBlock {
    std::uint8_t area = 0;
    std::uint8_t db = 0;
    std::uint16_t start = 0;
    std::uint16_t length = 0;         // in the area's unit
    std::vector<std::uint8_t> buffer; // bytes in PLC order; empty: no buffer (new, or widened)
    int itemCount = 0;
    std::int32_t updateCounter = -1;
    std::int32_t status = 0;
    Stamp stamp{};
    bool ipkRegistered = false; // an active IPK connection registered it with the peer
    // The buffer holds what the PLC sent on the current connection: a bit or a byte of a word is written
    // only then, with the other bits as the PLC holds them.
    bool fresh = false;

    std::uint32_t bytes() const { return AreaBytes(area, length); }
};

enum class Access { Whole, ByteBit, WordBit, Left, Right };

constexpr std::uint32_t ItemLinked = 1u << 0;
constexpr std::uint32_t ItemWritePending = 1u << 2;
constexpr std::uint32_t ItemWriteInFlight = 1u << 3; // sent, its acknowledgement not yet received

// A write whose telegram did not complete on this many connections is given up.
constexpr int kWriteConnections = NIMBO_WRITE_CONNECTIONS;

struct Item {
    std::mutex mutex; // taken while the item is removed
    std::uint32_t id = 0;
    std::uint32_t device = 0;
    std::array<std::uint8_t, 584> definition{};
    std::int32_t accessMark = 0;
    std::int32_t blockMode = 0;
    dataserver::ItemAddress address; // area code of this library
    Access access = Access::Whole;
    // Guarded by the connection's lock while the item is bound to one.
    std::vector<std::uint8_t> readBuffer;  // kItemBufferBytes, empty once the worker freed it
    std::vector<std::uint8_t> writeBuffer; // kItemBufferBytes, empty once the worker freed it
    Stamp readStamp{};
    Stamp writeStamp{};
    std::int32_t updateCounter = -1;
    std::atomic<std::uint32_t> flags{0};
    // The host's last write: its number (unique in the library, so an acknowledgement finds the write it
    // answers), the number last sent, the connections on which its telegram did not complete, and its
    // state (NimboWriteState) with the time it reached that state.
    std::uint32_t writeSeq = 0;
    // How many of the write's first bytes are the host's: the others go as the PLC holds them.
    std::uint32_t writeOwn = 0;
    std::uint32_t sentSeq = 0;
    int writeTries = 0;
    std::int32_t writeState = 0;
    Stamp writeStateStamp{};
    std::shared_ptr<DataBlock> block; // shared with the connection's list, so neither frees it twice
    ConnRecord* conn = nullptr;       // cleared when the connection is deleted

    std::uint32_t size() const { return AreaBytes(address.area, address.length); }
};

// A logical device: the host's view of one connection. Its semaphore serialises reads and writes.
struct LogicalDevice {
    std::timed_mutex semaphore;
    ConnRecord* conn = nullptr; // cleared when the connection is deleted
    std::vector<std::uint32_t> items;
};

struct NimboConn : dataserver::ConnExtension {
    std::int32_t period = 0; // 32-bit, signed
    char mode = 'A';
    bool fromImage = false; // built by the image scan (a CP restart rebuilds only these)
    std::atomic<bool> connected{false};
    platform::net::Endpoint address; // the peer ('A') or the address to listen on ('P')
    // Guarded by the record's lock.
    std::list<std::shared_ptr<DataBlock>> blocks;
    std::list<Item*> items;
    std::vector<std::uint32_t> devices; // changed on the API's thread only
};

inline NimboConn& Ext(ConnRecord& rec) {
    return static_cast<NimboConn&>(*rec.extension);
}

// The local time as a SYSTEMTIME.
Stamp LocalStamp();

// The poll waits: the lower limit applied, then the low 16 bits used as unsigned milliseconds.
int PollingWait(std::int32_t period);
int IpkReceiveTimeout(std::int32_t period); // -1: none
int ServerReceiveTimeout(std::int32_t period);

// The item's bytes from its block (under the connection's lock); false when the block has no bytes there.
bool TakeValue(Item& item, const DataBlock& block);
// Whether the item's pending write takes bytes from the PLC (a bit, a byte of a word, or the bytes beyond
// those the host wrote): it is sent only once its block has been read on the connection.
bool WriteTakesPlcBytes(const Item& item);
// Merges the item's pending value into its block's buffer; the bytes of the item's range to send.
std::vector<std::uint8_t> MergeWrite(Item& item, DataBlock& block);

} // namespace nimbo
