// Access blocks: all items of one connection with the same area and data block share one block, which
// covers the hull of their ranges and is fetched with one telegram.
#pragma once

#include <cstdint>
#include <vector>

namespace dataserver {

struct ItemAddress;

// The data area of a fetch telegram: a block never holds more data than this.
constexpr std::uint32_t kFetchDataBytes = 8192;

struct S5Zugr {
    int m_nLinkedItems = 0; // active items of the block; a block with 0 is not fetched
    std::uint8_t area = 0;
    std::uint8_t db = 0;
    std::uint16_t start = 0;
    std::uint16_t length = 0; // in the area's unit
    std::int32_t status = 0;  // 0 good, else the PLC's error number or the channel's result
    // The block's data in PLC byte order plus one spare byte; empty until AllocBlockBuffer.
    std::vector<std::uint8_t> buffer;
    // The buffer holds what the PLC sent for the block (not the zeros of a new or widened buffer).
    bool read = false;
};

// A zeroed block covering exactly the item's range.
S5Zugr MakeAccessBlock(const ItemAddress& item);

// 1 when the item has the block's area and DB number and the block, widened when needed to the hull of
// both ranges, still fits the 8192-byte data area of a fetch (a widened block loses its buffer); 0
// otherwise, and the block stays as it was.
int MergeAccessBlock(S5Zugr& block, const ItemAddress& item);

// Allocates the zero-filled buffer when the block has none. Returns the buffer, or null when the block's
// data would not fit the data area of a fetch.
std::uint8_t* AllocBlockBuffer(S5Zugr& block);

// The byte offset of an item's data in its block's buffer.
std::uint32_t ItemOffsetInBlock(const S5Zugr& block, const ItemAddress& item);

} // namespace dataserver
