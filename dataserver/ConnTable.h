// The connection table: 16 blocks of 224 slots, each slot a pair (type, record). The CP request server
// finds a connection in it by (block, slot), which the scans take from the tile offset and job number of
// the connection's job records. Slot 0 of block 0 is never occupied: a free or out-of-range slot reads as
// that slot.
#pragma once

#include <cstdint>
#include <vector>

namespace dataserver {

struct ConnRecord;

constexpr int kConnTableBlocks = 16;
constexpr int kConnTableSlots = 224;

// Entry types: 2 H1 transport, 3 H1 datagram, 6 TCP (and every connection from the database), 7 UDP,
// 10 IPC; -1 free.
enum ConnEntryType : int {
    EntryFree = -1,
    EntryH1Transport = 2,
    EntryH1Datagram = 3,
    EntryTcp = 6,
    EntryUdp = 7,
    EntryIpc = 10,
};

struct ConnTableEntry {
    int type = EntryFree;
    ConnRecord* record = nullptr;
};

class ConnTable {
public:
    // Allocates n blocks of free slots.
    void ConnTableCreate(int n);
    void ConnTableFree();
    void ConnTableClear();
    // 0; -2 no table; -3 out of range or (0, 0); -4 slot in use; -5 the entry's type is free.
    int ConnTableSet(int block, int slot, ConnTableEntry entry);
    // Flat index block * 224 + slot. 0; -2 no table; -3 index 0; -4 index beyond the table. Overwrites.
    int ConnTableSetIndex(int index, ConnTableEntry entry);
    // The pair; free and out-of-range slots read slot (0, 0); without a table the type is -1.
    ConnTableEntry ConnTableGet(int block, int slot) const;
    // Frees every slot that names the record (a connection that a scan refused half-way).
    void ConnTableRemove(const ConnRecord* record);
    bool exists() const { return !slots_.empty(); }
    int blocks() const { return blocks_; }

private:
    int blocks_ = 0;
    std::vector<ConnTableEntry> slots_;
};

} // namespace dataserver
