/*
 * Keeps the connection entries in one flat vector, where block and slot become the index block *
 * 224 + slot, so both setters fill the same slots. ConnTableCreate has to run first, since an
 * empty vector means no table. The record pointers are borrowed, so scanBlock calls
 * ConnTableRemove before it frees a record.
 */
#include "dataserver/ConnTable.h"

namespace dataserver {

void ConnTable::ConnTableCreate(int n) {
    blocks_ = n > 0 ? n : 0;
    slots_.assign(static_cast<std::size_t>(blocks_) * kConnTableSlots, ConnTableEntry{});
}

void ConnTable::ConnTableFree() {
    blocks_ = 0;
    slots_.clear();
}

void ConnTable::ConnTableClear() {
    for (auto& s : slots_)
        s = ConnTableEntry{};
}

int ConnTable::ConnTableSet(int block, int slot, ConnTableEntry entry) {
    if (slots_.empty()) return -2;
    if (block < 0 || block >= blocks_ || slot < 0 || slot >= kConnTableSlots || (block == 0 && slot == 0))
        return -3;
    auto& s = slots_[static_cast<std::size_t>(block * kConnTableSlots + slot)];
    if (s.type != EntryFree) return -4;
    if (entry.type == EntryFree) return -5;
    s = entry;
    return 0;
}

int ConnTable::ConnTableSetIndex(int index, ConnTableEntry entry) {
    if (slots_.empty()) return -2;
    if (index == 0) return -3;
    // Only the flat index is checked: tile 1 with job 230 gives 454, which is block 2, slot 6.
    if (index < 0 || index >= blocks_ * kConnTableSlots) return -4;
    slots_[static_cast<std::size_t>(index)] = entry;
    return 0;
}

void ConnTable::ConnTableRemove(const ConnRecord* record) {
    for (auto& s : slots_)
        if (s.record == record) s = ConnTableEntry{};
}

ConnTableEntry ConnTable::ConnTableGet(int block, int slot) const {
    if (slots_.empty()) return ConnTableEntry{};
    // Both setters refuse index 0, so this entry stays free.
    if (block < 0 || block >= blocks_ || slot < 0 || slot >= kConnTableSlots) return slots_[0];
    return slots_[static_cast<std::size_t>(block * kConnTableSlots + slot)];
}

} // namespace dataserver
