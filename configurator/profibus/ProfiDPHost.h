// TDPHost: the record class of node type 7, the DP master of a Profibus LAN. A master table ("H<n>.db")
// holds one row per master: station address, host station type, the reserved input and output ranges,
// the two I/O occupancy maps and the name of its slave table; the page "Master/Host" shows it.
#pragma once

#include "common/FormLayout.h"
#include "configurator/profibus/DPRecord.h"

#include <span>

class TDPHost : public TDPRecord {
public:
    TDPHost();

    void SetDefaults(int kind, int position, const std::string& caption) override;
    bool SaveRecord(int kind) override;
    void CancelEdit(int kind) override;
    void LoadRecord(int kind, int position) override;
    void ShowPage(int kind) override;
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override;
    // Start-up time 5892/5893, reserved bounds 5553 (inputs) and 5554 (outputs); the last failure wins.
    int CheckRecord(int kind) override;
    // 7008 while the address box is empty.
    int CheckRecordIndexed(int kind, int position) override;

    // The maps of the master record (node type 7) or of the current node's master (another node type).
    void ReadMaps(int kind);
    void WriteMaps(int kind);

    static std::span<const ControlRef> ControlsUsed();
};

extern TDPHost DPHost;
