// TDPModul: the record class of node type 9, a module below a DP slave or a CPU. A module table ("M<n>.db")
// holds one row per module: type, identifier, input and output addresses with their lengths, the user
// parameter bytes and the label texts. Every save frees the addresses the row held in its owner's I/O
// maps and occupies the new ones; a collision stores the row without addresses.
#pragma once

#include "common/FormLayout.h"
#include "configurator/profibus/DPRecord.h"

#include <span>
#include <string>

namespace platform::ui {
class TreeNode;
}

class TDPModul : public TDPRecord {
public:
    TDPModul();

    // The DP master image whose addresses the DP master interface module occupies (empty for every other
    // module).
    std::string MasterImage;

    void SetDefaults(int kind, int position, const std::string& caption) override;
    bool SaveRecord(int kind) override;
    void CancelEdit(int kind) override;
    void LoadRecord(int kind, int position) override;
    void ShowPage(int kind) override;
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override;
    // A slave's module whose slave has no whole GSD file: that file named (5871, 5870, 5851; shown, -1).
    // 7015 without identifier (not for the DP master interface module); 7013/5553 for the input box and
    // 7014/5554 for the output box, the output's failure winning.
    int CheckRecord(int kind) override;
    // Renumbers the slot numbers of the slave's modules (one write of the module table); 0, or 5851.
    int CheckRecordIndexed(int kind, int position) override;
    // The module table: one OK posts the row and renumbers the slots in one write of it.
    platform::table::Table* SaveTable(int kind) override;

    // The node type of the current module's parent (8 a slave, 10 a CPU), -1 without one.
    static int ParentKind();
    // Loads or stores the maps of the module's owner (the slave's master or the CPU).
    static void ReadParentMaps();
    static void WriteParentMaps();

    static std::span<const ControlRef> ControlsUsed();

private:
    // The label tab (title, logo, operand and text rows) as the row holds it.
    void ShowStoredLabel();
    // The parameters of the row's module type on the page, from the row's bytes.
    void ShowParameters(platform::table::Table& t);
};

extern TDPModul DPModul;

// Whether a module of that type and identifier, copied from a row of that station type, may be pasted below
// the node `to`: 0 below a slave of the same station type or whose GSD file lists the type with the same
// identifier (and below anything but a slave); otherwise message 5730, shown naming the module and the
// slave's GSD file.
int ModulePasteRefusal(const std::string& type, const std::string& identifier, const std::string& stationType,
                       const platform::ui::TreeNode* to);
