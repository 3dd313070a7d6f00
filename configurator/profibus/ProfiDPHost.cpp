/*
 * Keeps a DP master's record in step between the family table, the controls of DBForm and the
 * shared occupancy data in RangeEA and ProfiAdress. LoadRecord and CancelEdit bring a stored
 * record to the page and note its reserved bounds in RangeEA. SaveRecord relies on that note: it
 * releases the noted ranges, marks those of the page and posts the record. CheckRecord tests the
 * page without storing anything.
 */
#include "configurator/profibus/ProfiDPHost.h"

#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiFormPages.h"

#include <algorithm>

TDPHost DPHost;

namespace {

using platform::table::Table;

const ControlRef Controls[] = {
    {"DPMasterName", ControlKind::Edit},       {"Anlaufzeit", ControlKind::Edit},
    {"EAdrVon1", ControlKind::Edit},           {"EAdrVon2", ControlKind::Edit},
    {"EAdrVon3", ControlKind::Edit},           {"EAdrVon4", ControlKind::Edit},
    {"EAdrBis1", ControlKind::Edit},           {"EAdrBis2", ControlKind::Edit},
    {"EAdrBis3", ControlKind::Edit},           {"EAdrBis4", ControlKind::Edit},
    {"AAdrVon1", ControlKind::Edit},           {"AAdrVon2", ControlKind::Edit},
    {"AAdrVon3", ControlKind::Edit},           {"AAdrVon4", ControlKind::Edit},
    {"AAdrBis1", ControlKind::Edit},           {"AAdrBis2", ControlKind::Edit},
    {"AAdrBis3", ControlKind::Edit},           {"AAdrBis4", ControlKind::Edit},
    {"DPHostTabSheet", ControlKind::TabSheet}, {"MasterAdresse", ControlKind::ComboBox},
};

ui::Edit& Edit(const std::string& name) {
    return Need<ui::Edit>(*DBForm, name);
}

} // namespace

TDPHost::TDPHost() : TDPRecord(NodeDPHost, "DBSlave") {}

std::span<const ControlRef> TDPHost::ControlsUsed() {
    return Controls;
}

// Fills the current row and leaves the table in edit mode: nothing is posted here. The bus address
// stays empty on purpose of the check, since CheckRecordIndexed answers 7008 until the user
// chooses one.
void TDPHost::SetDefaults(int, int, const std::string& caption) {
    Table& t = FamilyTable();
    t.edit();
    t.fieldByName("HostIndex").setAsInteger(0);
    t.fieldByName("StationName").setAsString(caption);
    t.fieldByName("BusAdresse").clear();
    t.fieldByName("MasterStationstyp").setAsInteger(0);
    t.fieldByName("Adressierungsart").setAsString("Linear");
    t.fieldByName("Fehlermeldemodus").setAsInteger(1);
    t.fieldByName("Ansprechueberw").setAsBoolean(true);
    t.fieldByName("HostStationstyp").setAsString("Toma 7x");
    // The three loops build sixteen field names, from "ResInput1Von" to "ResOutput4Bis". The
    // bounds are cleared, not set to 0, because 0 would read as a real address.
    for (const char* dir : {"Input", "Output"})
        for (int i = 1; i <= 4; ++i)
            for (const char* end : {"Von", "Bis"})
                t.fieldByName(std::string("Res") + dir + std::to_string(i) + end).clear();
    t.fieldByName("DBSlave").setAsString("");
    t.fieldByName("Symboldateiname").setAsString("");
    t.fieldByName("SymboldateiAktiv").setAsBoolean(false);
    t.fieldByName("StringRes1").setAsString("");
    t.fieldByName("StringRes2").setAsString("");
    t.fieldByName("ResInteger1").setAsInteger(20);
    t.fieldByName("ResInteger2").setAsInteger(0);
    t.fieldByName("BoolRes1").setAsBoolean(false);
    t.fieldByName("BoolRes2").setAsBoolean(false);
    if (DBForm) {
        DBForm->MasterAdresse.SetText("");
        DBForm->ShowFields(NodeDPHost);
    }
    // Clearing comes before WriteMaps, else the new record would be given the occupancy of the
    // master shown before.
    RangeEA.ClearMaps();
    WriteMaps(NodeDPHost);
    // A new master has no reserved ranges marked yet.
    RangeEA.ReservedBounds.fill({});
}

// Returns false before the table or the maps are touched, so a refused address leaves both as they
// were.
bool TDPHost::SaveRecord(int kind) {
    Table& t = FamilyTable();
    // MasterAdresse is filled by hand and not by ShowFields, so its text is read from the box; the
    // field serves when there is no form. A blank address passes the number test here, as asking
    // for one is the task of CheckRecordIndexed.
    const std::string address = DBForm ? DBForm->MasterAdresse.Text() : Text("BusAdresse");
    if (address.find_first_not_of(' ') != std::string::npos && !NumberOf(address)) {
        ShowMessageByIdFmt(MsgNo(5381), DBForm->FieldCaption(DBForm->MasterAdresse));
        return false;
    }
    // Releasing must come first. In the other order a range kept unchanged would be marked and
    // then freed again.
    RangeEA.ReleaseReservedRanges();
    RangeEA.MarkReservedRanges();
    t.edit();
    SetNumber("BusAdresse", address);
    ProfiAdress.SavePool(kind);
    WriteMaps(NodeDPHost);
    // The tree caption has the same form as the one AddChildNodes builds, for example "2 - Press",
    // so a reload of the tree shows the same text.
    if (TVForm1) TVForm1->SetSelectedCaption(address + " - " + Text("StationName"));
    t.post();
    return true;
}

// The pool is loaded even when the table is not active; the rest needs an open table, and the page
// steps need the form as well.
void TDPHost::LoadRecord(int, int position) {
    Table& t = FamilyTable();
    ProfiAdress.LoadPool(NodeDPHost);
    if (!t.active()) return;
    MoveToRecord(position);
    if (!DBForm) return;
    DBForm->ShowFields(NodeDPHost);
    DBForm->MasterAdresse.SetText(Text("BusAdresse"));
    ForgetRefusedBusAddress();
    ReadMaps(NodeDPHost);
    // The bounds the maps hold for this master: its save frees them before it marks the page's ranges.
    RangeEA.StoreReservedRanges();
}

void TDPHost::CancelEdit(int) {
    Table& t = FamilyTable();
    const int wasNew = TVForm1 ? TVForm1->EndEdit(1) : 0;
    if (!t.active()) return;
    t.cancel();
    // A new node has no stored row to go back to, and an empty table has none to show. Otherwise
    // the steps of LoadRecord are repeated for the current row, without moving to another one.
    if (wasNew || t.isEmpty()) return;
    ProfiAdress.LoadPool(NodeDPHost);
    ReadMaps(NodeDPHost);
    if (DBForm) {
        DBForm->ShowFields(NodeDPHost);
        DBForm->MasterAdresse.SetText(Text("BusAdresse"));
        ForgetRefusedBusAddress();
    }
    RangeEA.StoreReservedRanges();
}

void TDPHost::ShowPage(int) {
    if (!DBForm) return;
    DBForm->ShowOnly(DBForm->DPHostPageControl);
    Edit("DPMasterName").SetFocus();
}

void TDPHost::AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) {
    AddRowNodes(parent, dir, table,
                [this](Table&) { return Text("BusAdresse") + " - " + Text("StationName"); });
}

// Gives 0 when the page may be saved. Each failed test replaces the one before: with a blank name
// and a bad bus address, the bus address is reported.
int TDPHost::CheckRecord(int) {
    if (!DBForm) return 0;
    TDBForm& form = *DBForm;
    // Every test runs; the last failure is shown, its box in front and focused.
    Refusal last;
    ui::Edit& name = Edit("DPMasterName");
    if (name.Text().find_first_not_of(' ') == std::string::npos) last = EmptyValue(name);
    if (Refusal r = RangeRefusal(Edit("Anlaufzeit"))) last = r;
    // The host station type is one of its list.
    ui::ComboBox& host = Need<ui::ComboBox>(form, "HostStationstyp");
    const auto& hosts = host.Items();
    // The text must equal a list entry exactly, case and blanks included.
    if (std::find(hosts.begin(), hosts.end(), host.Text()) == hosts.end())
        last = {&host, MsgNo(7213), {form.FieldCaption(host), TDBForm::ListText(hosts)}};
    if (Refusal r = ReservedRangeRefusal("")) last = r;
    if (Refusal r = BusAddressRefusal(form.MasterAdresse)) last = r;
    if (last) return Refuse(last);
    // A master without a bus address is asked for one before anything is stored (the check after the
    // save would leave the empty address in the table).
    return CheckRecordIndexed(0, 0);
}

int TDPHost::CheckRecordIndexed(int, int) {
    if (!DBForm || DBForm->MasterAdresse.Text().find_first_not_of(' ') != std::string::npos) return 0;
    // The tab sheet is brought forward first, because the box to be focused stands on it.
    DBForm->DPHostPageControl.SetActivePage(&Need<ui::TabSheet>(*DBForm, "DPHostTabSheet"));
    DBForm->MasterAdresse.SetFocus();
    return MsgNo(7008);
}

void TDPHost::ReadMaps(int kind) {
    ReadOwnerMaps(NodeDPHost, kind);
}

void TDPHost::WriteMaps(int kind) {
    WriteOwnerMaps(NodeDPHost, kind);
}
