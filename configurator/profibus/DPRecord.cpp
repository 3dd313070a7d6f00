#include "configurator/profibus/DPRecord.h"

#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "platform/table/table.h"

using platform::table::State;
using platform::table::Table;

bool TDPRecord::AppendRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, true);
}

bool TDPRecord::InsertRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, false);
}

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

bool HasRow(const Table& t) {
    return t.active() && (!t.isEmpty() || t.state() == State::Insert);
}

} // namespace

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
