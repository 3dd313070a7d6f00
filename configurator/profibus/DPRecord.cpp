/*
 * Opens and fills table rows for tree nodes, moves the input and output address maps between a
 * row's EMapping and AMapping fields and RangeEA, and checks what was typed into the form. The row
 * code works on the one table that FamilyTable() gives, so its current row and state are shared by
 * the methods here. The checks change nothing themselves: they return a Refusal that names a
 * control, a message number and its arguments, and an empty Refusal means accepted. Refuse then
 * turns such a result into focus, a message and a return code.
 */
#include "configurator/profibus/DPRecord.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiFormPages.h"
#include "platform/table/table.h"

using platform::table::State;
using platform::table::Table;

bool TDPRecord::AppendRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, true);
}

bool TDPRecord::InsertRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, false);
}

// Returns false only when saving the previous row fails; then no new row is opened and no defaults
// are set. On success the new row is left unposted, filled by SetDefaults.
bool TDPRecord::newRecord(int kind, int position, const std::string& caption, bool append) {
    Table& t = FamilyTable();
    // Unsaved changes of the row shown before are saved first (without its check).
    bool saved = true;
    if (t.state() == State::Edit || t.state() == State::Insert) saved = SaveRecord(kind);
    if (!saved) return false;
    if (append)
        t.append();
    else
        t.insert();
    SetDefaults(kind, position, caption);
    return true;
}

// Walks the table from first to last row and adds one tree node for each. The caption callback
// gets the table itself, standing on the row in question, so it must not move the cursor. The
// table is closed again even if there is no tree form to fill.
void TDPRecord::AddRowNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table,
                            const std::function<std::string(Table&)>& caption) {
    OpenTable(dir, table, kind_);
    Table& t = FamilyTable();
    auto* node = static_cast<ui::TreeNode*>(const_cast<void*>(parent));
    if (TVForm1 && t.active())
        for (t.first(); !t.eof(); t.next())
            TVForm1->AddTableNode(node, caption(t), kind_,
                                  linkField_.empty() ? std::string() : Text(linkField_.c_str()));
    CloseTable();
}

std::string TDPRecord::Text(const char* field) const {
    platform::table::Field* f = FamilyTable().findField(field);
    return f && !f->isNull() ? f->asString() : std::string();
}

// Blank text is a valid entry and clears the field to null, which differs from storing 0. Text
// that is not a number returns false and leaves the field as it was.
bool TDPRecord::SetNumber(const char* field, const std::string& text) {
    platform::table::Field& f = FamilyTable().fieldByName(field);
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        f.clear();
        return true;
    }
    const auto n = NumberOf(text);
    if (!n) return false;
    f.setAsInteger(*n);
    return true;
}

namespace {

// Both maps are cleared first, so a null field or a byte value shorter than the map leaves the
// rest cleared instead of keeping the previous row's entries. Bytes beyond the map's size are
// ignored.
void ReadMapsOfRow(Table& t) {
    RangeEA.ClearMaps();
    for (const auto& [field, map] : {std::pair{"EMapping", InputMap}, std::pair{"AMapping", OutputMap}}) {
        platform::table::Field* f = t.findField(field);
        if (!f || f->isNull()) continue;
        const auto bytes = f->asBytes();
        auto& entries = RangeEA.Map(map);
        for (std::size_t i = 0; i < bytes.size() && i < entries.size(); ++i)
            entries[i] = bytes[i];
    }
    // Listeners are told only after both maps are filled, so they don't see one new map beside an
    // old one.
    if (RangeEA.changed)
        for (int a = 0; a < 256; ++a) {
            RangeEA.changed(InputMap, a);
            RangeEA.changed(OutputMap, a);
        }
}

void WriteMapsOfRow(Table& t) {
    for (const auto& [field, map] : {std::pair{"EMapping", InputMap}, std::pair{"AMapping", OutputMap}}) {
        const auto& entries = RangeEA.Map(map);
        t.fieldByName(field).setAsBytes(platform::bytes::ByteSpan(entries.data(), entries.size()));
    }
}

// A row being inserted counts as well, even where the table holds no stored row yet.
bool HasRow(const Table& t) {
    return t.active() && (!t.isEmpty() || t.state() == State::Insert);
}

} // namespace

// If the owner is the shown kind itself, its current row is read in place. Otherwise the owner's
// table is opened for a moment, and ReopenNodeTable must follow to bring the node's own table
// back. A negative position ends the call before that, with the maps cleared.
void ReadOwnerMaps(int ownerKind, int kind) {
    Table& t = DataModule1().FamilyTable(ownerKind);
    if (kind == ownerKind) {
        RangeEA.ClearMaps();
        if (HasRow(t)) ReadMapsOfRow(t);
        return;
    }
    RangeEA.ClearMaps();
    const int position = DBTool.OpenRelatedTable(kind, ownerKind);
    if (position < 0) return;
    // The position counts from 0: in a table of 2 rows, 1 is the last valid value and 2 reads
    // nothing.
    if (t.active() && position < t.recordCount()) {
        t.first();
        t.moveBy(position);
        ReadMapsOfRow(t);
    }
    DBTool.ReopenNodeTable(kind, ownerKind);
}

void WriteOwnerMaps(int ownerKind, int kind) {
    Table& t = DataModule1().FamilyTable(ownerKind);
    if (kind == ownerKind) {
        if (HasRow(t)) {
            // The row stays unposted here, so the maps are stored together with the record's other
            // changes. The branch for a foreign owner has to post at once, because its table is
            // left straight afterwards.
            t.edit();
            WriteMapsOfRow(t);
        }
        return;
    }
    const int position = DBTool.OpenRelatedTable(kind, ownerKind);
    if (position < 0) return;
    if (t.active() && position < t.recordCount()) {
        t.first();
        t.moveBy(position);
        t.edit();
        WriteMapsOfRow(t);
        t.post();
    }
    DBTool.ReopenNodeTable(kind, ownerKind);
}

Refusal EmptyValue(ui::Control& c) {
    return {&c, MsgNo(7230), {DBForm ? DBForm->FieldCaption(c) : c.Name()}};
}

Refusal OutsideRange(ui::Control& c, long long min, long long max) {
    return {&c,
            MsgNo(7210),
            {DBForm ? DBForm->FieldCaption(c) : c.Name(), std::to_string(min), std::to_string(max)}};
}

// The range is read without a test because a reported fault implies that the control has one.
Refusal RangeRefusal(ui::Control& c) {
    if (!DBForm) return {};
    const auto fault = DBForm->FieldRangeFault(c);
    if (!fault) return {};
    const auto range = DBForm->RangeOf(c);
    return {&c, *fault, {DBForm->FieldCaption(c), std::to_string(range->min), std::to_string(range->max)}};
}

// Returns 0 for an empty refusal and -1 after showing the message.
int Refuse(const Refusal& r) {
    if (!r.control) return 0;
    // The sheet that holds the control in front of its page control.
    ui::Control* child = r.control;
    // The child trails one step behind the parent, so when a page control is reached, the child is
    // the sheet on the way to it. That sheet is brought to the front before the control gets the
    // focus. Only the innermost page control is switched.
    for (ui::Control* p = child->Parent(); p; child = p, p = p->Parent())
        if (auto* page = dynamic_cast<ui::PageControl*>(p)) {
            if (auto* sheet = dynamic_cast<ui::TabSheet*>(child)) page->SetActivePage(sheet);
            break;
        }
    r.control->SetFocus();
    ShowMessageByIdFmt(r.message, {r.args[0], r.args[1], r.args[2], r.args[3]});
    return -1;
}

// A blank box is accepted here.
Refusal BusAddressRefusal(ui::ComboBox& box) {
    const std::string text = box.Text();
    if (text.find_first_not_of(' ') == std::string::npos) return {};
    if (NumberWithin(text, 1, 126) && !BusAddressRefused(box)) return {};
    // The free addresses in runs: "1, 4-126".
    std::string free;
    for (int a = 1; a <= 126; ++a) {
        // Only the start of a run passes: the address is free and the one before it is not. With
        // 3, 4, 5 and 9 free, 3 gives "3-5", 4 and 5 are skipped, and 9 gives "9".
        if (!ProfiAdress.IsFree(a) || (a > 1 && ProfiAdress.IsFree(a - 1))) continue;
        int last = a;
        while (last < 126 && ProfiAdress.IsFree(last + 1))
            ++last;
        free += (free.empty() ? "" : ", ") + std::to_string(a) + (last > a ? "-" + std::to_string(last) : "");
    }
    return {&box, MsgNo(7232), {DBForm ? DBForm->FieldCaption(box) : box.Name(), free}};
}

// Runs in three stages, each reached only if the one before found nothing: single values, then
// pairs, then whole ranges against the maps. In the first two stages a later fault replaces an
// earlier one, so the last faulty field in loop order is reported; the third returns at its first
// fault.
Refusal ReservedRangeRefusal(const std::string& prefix) {
    if (!DBForm) return {};
    auto edit = [&](const std::string& name) -> ui::Edit& { return Need<ui::Edit>(*DBForm, prefix + name); };
    auto blank = [](const ui::Edit& e) { return e.Text().find_first_not_of(' ') == std::string::npos; };
    Refusal last;
    for (const char* io : {"EAdr", "AAdr"})
        for (const char* end : {"Von", "Bis"})
            for (int i = 1; i <= 4; ++i) {
                if (Refusal r = RangeRefusal(edit(io + std::string(end) + std::to_string(i)))) last = r;
            }
    if (last) return last;
    for (const char* io : {"EAdr", "AAdr"})
        for (int i = 1; i <= 4; ++i) {
            ui::Edit& from = edit(io + std::string("Von") + std::to_string(i));
            ui::Edit& to = edit(io + std::string("Bis") + std::to_string(i));
            if (blank(from) != blank(to)) {
                ui::Edit& missing = blank(from) ? from : to;
                // Half a pair is refused at its empty end; a pair with both ends blank is an
                // unused range and passes.
                last = {&missing, MsgNo(7233), {DBForm->FieldCaption(missing)}};
            } else if (!blank(from) && *NumberOf(to.Text()) < *NumberOf(from.Text())) {
                last = {&from,
                        MsgNo(7234),
                        {DBForm->FieldCaption(from), std::to_string(*NumberOf(from.Text())),
                         std::to_string(*NumberOf(to.Text()))}};
            }
        }
    if (last) return last;
    // What the save cannot mark: the first range that meets an occupied address, or an area of the CPU's
    // DP slave interface that runs past 255.
    for (const auto& u : RangeEA.UnmarkableRanges()) {
        ui::Edit& e = Need<ui::Edit>(*DBForm, u.edit);
        // The upper limit offered is the highest start that still fits the range's length. A range
        // 250 to 259 spans 9, so the limit is 246, which would end at 255.
        if (u.last > 255) return OutsideRange(e, 0, 255 - (u.last - u.first));
        return {&e,
                MsgNo(7235),
                {DBForm->FieldCaption(e), std::to_string(u.first), std::to_string(u.last), u.taken}};
    }
    return {};
}

// Stops at the first faulty row. Rows without a reference, rows with a text reference and rows
// whose editor is absent or hidden are passed over. Editors are found by row number in their name,
// so row 3 belongs to "edValue_3". A refused value is answered with the allowed list or with
// minimum and maximum, as the parameter defines.
Refusal ParameterEditorRefusal(int kind) {
    if (!DBForm) return {};
    TDBForm& form = *DBForm;
    ui::Panel& box = kind == NodeDPSlave ? form.SlaveParaBox : form.ModulParaBox;
    const ui::StringGrid& grid = form.ParaGrid;
    for (int r = 0; r < grid.RowCount(); ++r) {
        if (grid.Cell(ParaRef, r).empty() || !grid.Cell(ParaTextRef, r).empty()) continue;
        auto* editor = ui::control<ui::ComboBox>(box, "edValue_" + std::to_string(r));
        if (!editor || !editor->Visible()) continue;
        const auto values = ParameterValuesOf(grid, r);
        if (!values || values->Takes(editor->Text())) continue;
        const std::string name = form.ParameterName(r);
        if (!values->isList)
            return {editor, MsgNo(7236), {name, std::to_string(values->min), std::to_string(values->max)}};
        std::vector<std::string> allowed;
        for (long long v : values->list)
            allowed.push_back(std::to_string(v));
        return {editor, MsgNo(7213), {name, TDBForm::ListText(allowed)}};
    }
    return {};
}
