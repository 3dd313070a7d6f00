// TLan: the record class of node type 0, the LAN. The root table "LANS.DB" holds one row per LAN (Ethernet,
// Profibus or the CPU bus) with the name of its child table and, for Profibus, the bus parameters and the
// results of the bus timing; the LAN page of the parameter form shows it.
#pragma once

#include "common/FormLayout.h"
#include "configurator/core/HandOver.h"
#include "configurator/core/RecordClass.h"

#include <functional>
#include <span>

class TLan : public TFamilyRecord {
public:
    TLan();

    void SetDefaults(int kind, int position, const std::string& caption) override;
    bool SaveRecord(int kind) override;
    bool AppendRecord(int kind, int position, const std::string& caption) override;
    bool InsertRecord(int kind, int position, const std::string& caption) override;
    void CancelEdit(int kind) override;
    void LoadRecord(int kind, int position) override;
    void ShowPage(int kind) override;
    // Every LAN record is accepted.
    int CheckRecord(int) override { return 0; }

    // The names of the parameter form's controls it reads and writes itself.
    static std::span<const ControlRef> ControlsUsed();

    // Resets the bus-address pool in memory (the pool's part sets it).
    HandOver<void()> resetPool{"TLan", "resetPool", SlotKind::Query};

private:
    // The first edit of the Busparameter page whose text is not a number (the factor edit against its
    // mask), or nullptr.
    const char* NonNumericEdit() const;
    // The result edits copied to and from the record, with their fields.
    void showResults();
    // A new record after the last (append) or before the current one, filled with the defaults.
    bool newRecord(int kind, int position, const std::string& caption, bool append);
};

extern TLan Lan;

// LanTyp of a LAN record: 1 Ethernet, 2 Profibus, 4 CPU bus.
inline constexpr int LanTypEthernet = 1, LanTypProfibus = 2, LanTypCpu = 4;
