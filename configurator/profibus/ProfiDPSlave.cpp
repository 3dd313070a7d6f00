#include "configurator/profibus/ProfiDPSlave.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDPHost.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiFormPages.h"
#include "platform/fs/fs.h"

#include <algorithm>

TDPSlave DPSlave;

namespace {

using platform::table::Table;

const ControlRef Controls[] = {
    {"DPSlaveName", ControlKind::Edit},
    {"SlaveFreeze", ControlKind::CheckBox},
    {"SlaveSync", ControlKind::CheckBox},
    {"SlaveAnsprech", ControlKind::CheckBox},
    {"SlaveFehlermeldemodus", ControlKind::RadioGroup},
    {"DPSlaveeigenschaftenTabSheet", ControlKind::TabSheet},
};

// The old GSD file of the maker's slave and what replaces it.
constexpr const char* OldGsd = "TELKAR06.GSD";
constexpr const char* NewGsd = "TELKAR07.gsd";
constexpr const char* NewStationType = "DPQ20";

bool Checked(const char* name) {
    const auto* box = ui::control<ui::CheckBox>(*DBForm, name);
    return box && box->Checked();
}

// The slave's stored bytes for its editors.
void ReadParameterBytes(Table& t) {
    ParamBuffer = SlaveParameterBytes(t);
}

} // namespace

std::string TrimRightControls(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(0, end);
}

TDPSlave::TDPSlave() : TDPRecord(NodeDPSlave, "DBModule") {}

std::span<const ControlRef> TDPSlave::ControlsUsed() {
    return Controls;
}

void TDPSlave::SetDefaults(int, int, const std::string& caption) {
    Table& t = FamilyTable();
    t.edit();
    t.fieldByName("SlaveIndex").setAsInteger(0);
    t.fieldByName("SlaveName").setAsString(caption);
    for (const char* f : {"SlaveFamily", "StationTyp", "DBModule", "GSD_Name", "StringRes1", "StringRes2"})
        t.fieldByName(f).setAsString("");
    t.fieldByName("BusAdresse").clear();
    t.fieldByName("Freezfaehig").setAsBoolean(false);
    t.fieldByName("Syncfaehig").setAsBoolean(false);
    t.fieldByName("Ansprechueberw").setAsBoolean(true);
    t.fieldByName("Fehlermeldemodus").setAsInteger(1);
    t.fieldByName("ResInteger1").setAsInteger(0);
    t.fieldByName("ResInteger2").setAsInteger(0);
    t.fieldByName("BoolRes1").setAsBoolean(false);
    t.fieldByName("BoolRes2").setAsBoolean(false);
    GSDModul.ClearParameterBuffer();
    t.fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
    if (!DBForm) return;
    TDBForm& form = *DBForm;
    form.ShowFields(NodeDPSlave);
    form.SlaveFamilie.SetItems({});
    form.SlaveFamilie.SetText("");
    GSDSlave.FillFamilies(form.SlaveFamilie);
    form.Stationstyp.SetItems({});
    form.Stationstyp.SetText("");
    form.SlaveAdresse.SetText("");
    form.KButtonFreeClick();
}

bool TDPSlave::SaveRecord(int kind) {
    Table& t = FamilyTable();
    if (!DBForm) {
        t.edit();
        t.post();
        return true;
    }
    TDBForm& form = *DBForm;
    const std::string address = form.SlaveAdresse.Text();
    if (address.find_first_not_of(' ') != std::string::npos && !NumberOf(address)) {
        ShowMessageByIdFmt(MsgNo(5381), form.FieldCaption(form.SlaveAdresse));
        return false;
    }
    // The editors' values into the parameter bytes, shown with the modules' bytes.
    if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeDPSlave);
    const auto slaveBytes = ParamBuffer;
    t.edit();
    t.fieldByName("Parameter").setAsBytes(platform::bytes::ByteSpan(ParamBuffer.data(), ParamBuffer.size()));
    t.post();
    ProfiAdress.SavePool(kind);
    t.edit();
    SetNumber("BusAdresse", address);
    t.fieldByName("GSD_Name").setAsString(GSDSlave.GsdFileName);
    t.fieldByName("SlaveFamily").setAsString(form.SlaveFamilie.Text());
    t.fieldByName("StationTyp").setAsString(form.Stationstyp.Text());
    t.fieldByName("Freezfaehig").setAsBoolean(Checked("SlaveFreeze"));
    t.fieldByName("Syncfaehig").setAsBoolean(Checked("SlaveSync"));
    t.post();
    if (TVForm1) TVForm1->SetSelectedCaption(address + " - " + Text("SlaveName"));
    GSDSlave.RefreshSlaveLists(form, form.Stationstyp.Text());
    // The modules' slot numbers follow where the slave now counts its slots from ("Slots from 1"), so that
    // each module's page, its row and the DP master image hold one number.
    const std::string moduleTable = Text("DBModule");
    if (const auto modules = moduleTable.empty()
                                 ? std::nullopt
                                 : platform::fs::findCaseInsensitive(ProjectDataDir(), moduleTable)) {
        Table m;
        m.setDatabaseName(modules->parent_path());
        m.setTableName(modules->filename().string());
        m.open();
        try {
            TGSDModul::NumberSlotsIn(m, TGSDModul::FirstSlotOf(slaveBytes));
        } catch (const TGsdError&) {
            ShowMessageById(MsgNo(5851));
            return false;
        }
    }
    return true;
}

void TDPSlave::LoadRecord(int, int position) {
    Table& t = FamilyTable();
    ProfiAdress.LoadPool(NodeDPSlave);
    if (!t.active()) return;
    MoveToRecord(position);
    if (t.isEmpty() && t.state() != platform::table::State::Insert) return;
    ReadParameterBytes(t);
    // A slave of the old GSD file of the maker's slave takes the new one at once, whatever the user does
    // next.
    if (Text("GSD_Name") == OldGsd) {
        t.edit();
        t.fieldByName("GSD_Name").setAsString(NewGsd);
        t.fieldByName("StationTyp").setAsString(NewStationType);
        t.post();
    }
    if (!DBForm) return;
    TDBForm& form = *DBForm;
    form.ShowFields(NodeDPSlave);
    form.SlaveAdresse.SetText(Text("BusAdresse"));
    ForgetRefusedBusAddress();
    form.SlaveFamilie.SetText(Text("SlaveFamily"));
    form.Stationstyp.SetText(Text("StationTyp"));
    if (form.SlaveFamilie.Enabled()) GSDSlave.RefreshSlaveLists(form, Text("StationTyp"));
    // The lists may have taken the texts; the row's own stay shown.
    form.SlaveFamilie.SetText(Text("SlaveFamily"));
    form.Stationstyp.SetText(Text("StationTyp"));
    form.StationstypChange(nullptr);
    DPHost.ReadMaps(NodeDPSlave);
}

void TDPSlave::CancelEdit(int) {
    Table& t = FamilyTable();
    const int wasNew = TVForm1 ? TVForm1->EndEdit(1) : 0;
    if (!t.active()) return;
    t.cancel();
    if (wasNew || t.isEmpty() || !DBForm) return;
    TDBForm& form = *DBForm;
    ProfiAdress.LoadPool(NodeDPSlave);
    ReadParameterBytes(t);
    form.ShowFields(NodeDPSlave);
    form.SlaveAdresse.SetText(Text("BusAdresse"));
    ForgetRefusedBusAddress();
    const bool lists = form.SlaveFamilie.Enabled() && form.Stationstyp.Enabled();
    form.SlaveFamilie.SetText(Text("SlaveFamily"));
    if (lists) form.SlaveFamilieChange();
    form.Stationstyp.SetText(Text("StationTyp"));
    // The parameter editors and bytes show the stored bytes again, also on a slave with modules, whose type
    // lists are locked: what was typed and cancelled must not reach the next OK.
    form.StationstypChange(nullptr);
    // The byte sheet shows the modules' bytes behind the slave's own again, as when it was entered.
    if (DBFormParts().parameterBytes) DBFormParts().parameterBytes(NodeDPSlave);
    if (lists) GSDSlave.RefreshSlaveLists(form, Text("StationTyp"));
    form.SlaveFamilie.SetText(Text("SlaveFamily"));
    form.Stationstyp.SetText(Text("StationTyp"));
}

void TDPSlave::ShowPage(int) {
    if (!DBForm) return;
    DBForm->ShowOnly(DBForm->DPSlavePageControl);
    Need<ui::Edit>(*DBForm, "DPSlaveName").SetFocus();
}

void TDPSlave::AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) {
    AddRowNodes(parent, dir, table,
                [this](Table&) { return Text("BusAdresse") + " - " + Text("SlaveName"); });
}

int TDPSlave::CheckRecord(int kind) {
    if (!DBForm) return 0;
    TDBForm& form = *DBForm;
    if (const int r = CheckRecordIndexed(kind, 0)) return r;
    if (Refusal r = BusAddressRefusal(form.SlaveAdresse)) return Refuse(r);
    auto& name = Need<ui::Edit>(form, "DPSlaveName");
    if (name.Text().find_first_not_of(' ') == std::string::npos) return Refuse(EmptyValue(name));
    if (Refusal r = ParameterEditorRefusal(NodeDPSlave)) return Refuse(r);
    // A slave with modules keeps its station type: the box is locked and its list is not filled, so
    // there is nothing the user could have chosen wrongly; its GSD file must still be there and whole.
    if (!form.Stationstyp.Enabled()) {
        if (const auto refused = TGSD::RefusalOf(CurrentGsdName(Text("GSD_Name")))) {
            TGSD::Show(*refused);
            return -1;
        }
        return 0;
    }
    const std::string type = TrimRightControls(form.Stationstyp.Text());
    const auto& items = form.Stationstyp.Items();
    const bool listed = std::any_of(items.begin(), items.end(),
                                    [&](const std::string& item) { return TrimRightControls(item) == type; });
    if (listed) return 0;
    // A station type whose GSD file the catalogue passed over is refused by that file's fault.
    if (const auto refused = TGSDSlave::RefusalOfModel(type)) {
        TGSD::Show(*refused);
        return -1;
    }
    return MsgNo(5853);
}

int TDPSlave::CheckRecordIndexed(int, int) {
    if (!DBForm || DBForm->SlaveAdresse.Text().find_first_not_of(' ') != std::string::npos) return 0;
    DBForm->DPSlavePageControl.SetActivePage(&Need<ui::TabSheet>(*DBForm, "DPSlaveeigenschaftenTabSheet"));
    DBForm->SlaveAdresse.SetFocus();
    return MsgNo(7008);
}
