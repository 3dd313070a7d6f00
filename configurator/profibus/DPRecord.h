// What the four Profibus record classes (DP master, slave, module, CPU) share: a new row after the last or
// before the current one with the unsaved row saved first, the tree nodes of a table's rows, and the I/O
// maps read from and written into an owner's record (a DP master or a CPU).
#pragma once

#include "configurator/core/RecordClass.h"

#include <array>
#include <functional>
#include <string>

namespace platform::table {
class Table;
}
namespace platform::ui {
class Control;
class ComboBox;
} // namespace platform::ui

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

// What a Profibus page refuses: the control, the message and its arguments (the caption the user sees comes
// first). An empty refusal refuses nothing.
struct Refusal {
    platform::ui::Control* control = nullptr;
    unsigned message = 0;
    std::array<std::string, 4> args;
    explicit operator bool() const { return control != nullptr; }
};
// "<caption>: please enter a value."
Refusal EmptyValue(platform::ui::Control& c);
// The value in the box named by its caption is outside the range <min> to <max>: a limit that follows other
// boxes of the page, in the form the box's own range answers in.
Refusal OutsideRange(platform::ui::Control& c, long long min, long long max);
// The box's text against the range it carries on the form, as OK tests it: empty where the record needs a
// value, no whole number, outside the range; an empty refusal when it may stand or the box has no range.
Refusal RangeRefusal(platform::ui::Control& c);
// The refusal shown: the control's sheet in front, the control focused, the message shown. -1 (shown, for
// the check dispatcher), 0 for an empty refusal.
int Refuse(const Refusal& r);
// A bus address box's text as the record's OK takes it: an empty refusal when it is empty (the record asks
// for an address itself) or an address the pool holds for the record; otherwise the refusal that names the
// box and the free addresses.
Refusal BusAddressRefusal(platform::ui::ComboBox& box);
// The reserved ranges of an owner's page (edits "EAdrVon1" ... with `prefix` "" on the DP master page,
// "Cpu" on the CPU page) as its save would mark them: each bound a number from 0 to 255 or empty, both
// bounds of a range or neither, the first not above the last, and no address that the I/O map holds for
// something else or for an earlier range (on the CPU page also the DP slave areas). The last refusal.
Refusal ReservedRangeRefusal(const std::string& prefix);
// The parameter editors of a slave's or module's page (`kind`) whose rows take a number (rows of a data
// type without value texts): each a value the row takes (its range or list within its data type), named by
// the parameter's name with the range or the list. The first one that is not.
Refusal ParameterEditorRefusal(int kind);
