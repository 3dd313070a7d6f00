// TDPSlave: the record class of node type 8, a DP slave below a DP master. A slave table ("K<n>.db") holds
// one row per slave: name, family and station type from the GSD catalogue, bus address from the LAN's
// pool, the user parameter bytes, the GSD file name and the name of its module table.
#pragma once

#include "common/FormLayout.h"
#include "configurator/profibus/DPRecord.h"

#include <span>

class TDPSlave : public TDPRecord {
public:
    TDPSlave();

    void SetDefaults(int kind, int position, const std::string& caption) override;
    bool SaveRecord(int kind) override;
    void CancelEdit(int kind) override;
    void LoadRecord(int kind, int position) override;
    void ShowPage(int kind) override;
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override;
    // 7008 without bus address, else 5853 for a station type that is not in the list.
    int CheckRecord(int kind) override;
    // The bus-address test alone; the position is not used.
    int CheckRecordIndexed(int kind, int position) override;

    static std::span<const ControlRef> ControlsUsed();
};

extern TDPSlave DPSlave;

// A text with trailing blanks and control characters removed.
std::string TrimRightControls(const std::string& text);
