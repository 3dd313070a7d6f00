// What the four Profibus record classes (DP master, slave, module, CPU) share: a new row after the last or
// before the current one with the unsaved row saved first, the tree nodes of a table's rows, and the I/O
// maps read from and written into an owner's record (a DP master or a CPU).
#pragma once

#include "configurator/core/RecordClass.h"

#include <functional>
#include <string>

namespace platform::table {
class Table;
}

class TDPRecord : public TFamilyRecord {
public:
    using TFamilyRecord::TFamilyRecord;
    bool AppendRecord(int kind, int position, const std::string& caption) override;
    bool InsertRecord(int kind, int position, const std::string& caption) override;

protected:
    // One tree node per row below the parent, captioned by `caption` of the row; the table is closed at the
    // end.
    void AddRowNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table,
                     const std::function<std::string(platform::table::Table&)>& caption);
    // The text of a field of the current row, empty for a null field.
    std::string Text(const char* field) const;
    // Clears a field for an empty text and stores the number otherwise; false (nothing written) for a
    // text that is no whole number.
    bool SetNumber(const char* field, const std::string& text);

private:
    bool newRecord(int kind, int position, const std::string& caption, bool append);
};

// The owner's maps (ownerKind 7 a DP master, 10 a CPU) for the tree's current node of `kind`: with the
// owner's own kind its current row (WriteOwnerMaps then expects it in edit and does not post); with
// another kind the owner row of the current node, found through the dispatch, after which the node's own
// table is opened again. Reading clears both maps first; a shorter field leaves the rest free.
void ReadOwnerMaps(int ownerKind, int kind);
void WriteOwnerMaps(int ownerKind, int kind);
