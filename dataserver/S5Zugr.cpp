/*
 * Works out the range that one fetch covers and where an item's data lies in it. A block begins as
 * one item's range, grows by merging, and gets its buffer on the first allocation. Widening frees
 * that buffer, so a pointer taken earlier must be fetched again.
 */
#include "dataserver/S5Zugr.h"

#include "protocol/s5/ItemAddress.h"

#include <algorithm>

namespace dataserver {

S5Zugr MakeAccessBlock(const ItemAddress& item) {
    S5Zugr block;
    block.area = item.area;
    block.db = item.db;
    block.start = item.start;
    block.length = item.length;
    return block;
}

int MergeAccessBlock(S5Zugr& block, const ItemAddress& item) {
    if (block.area != item.area || block.db != item.db) return 0;
    std::uint32_t newStart = std::min<std::uint32_t>(block.start, item.start);
    // Summed in 32 bits, as start plus length can pass 65535. A block at 10 of length 4 and an
    // item at 20 of length 2 give 10 to 22, so length 12.
    std::uint32_t newEnd = std::max<std::uint32_t>(std::uint32_t{block.start} + block.length,
                                                   std::uint32_t{item.start} + item.length);
    if (block.start == newStart && std::uint32_t{block.start} + block.length >= newEnd) return 1;
    // Items far apart in one area get blocks of their own rather than one block that no fetch can carry.
    if (AreaBytes(block.area, newEnd - newStart) > kFetchDataBytes) return 0;
    // An empty buffer makes AllocBlockBuffer allocate again for the new length.
    block.buffer.clear();
    block.buffer.shrink_to_fit();
    block.read = false;
    block.start = static_cast<std::uint16_t>(newStart);
    block.length = static_cast<std::uint16_t>(newEnd - newStart);
    return 1;
}

std::uint8_t* AllocBlockBuffer(S5Zugr& block) {
    if (block.buffer.empty()) {
        std::uint32_t bytes = AreaBytes(block.area, block.length);
        if (bytes > kFetchDataBytes) return nullptr;
        block.buffer.assign(bytes + 1, 0);
        block.read = false;
    }
    return block.buffer.data();
}

std::uint32_t ItemOffsetInBlock(const S5Zugr& block, const ItemAddress& item) {
    std::uint32_t units = item.start >= block.start ? std::uint32_t{item.start} - block.start : 0;
    return AreaBytes(block.area, units);
}

} // namespace dataserver
