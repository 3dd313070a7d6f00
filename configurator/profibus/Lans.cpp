#include "configurator/profibus/Lans.h"

#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiBusPara.h"
#include "configurator/profibus/ProfiFormPages.h"

#include <regex>

TLan Lan;

namespace {

using platform::table::Table;
namespace ui = platform::ui;

// The plain edits of the Busparameter page and the fields they are saved into.
constexpr struct {
    const char* edit;
    const char* field;
} ResultEdits[] = {{"TTR", "Ttr"},           {"DCT", "DCT"},     {"WDF1", "WDF1"},   {"WDF2", "WDF2"},
                   {"Ansprech", "Ansprech"}, {"T_rdy", "T_rdy"}, {"T_id2", "T_id2"}, {"T_id1", "T_id1"}};

ui::Edit& Edit(const char* name) {
    return Need<ui::Edit>(*DBForm, name);
}

ui::TabSheet& BusparameterSheet() {
    return Need<ui::TabSheet>(*DBForm, "BusparameterSheet");
}

// The controls of the LAN's bus beside its name: a LAN of another type has no bus name, baud rate or
// repeater to show, as it has no bus parameters.
const char* const BusControls[] = {"LabelBusbezeichnung", "Busbezeichnung", "LabelBaudrate", "Baudrate",
                                   "BusRepeater"};

void ShowBus(bool profibus) {
    BusparameterSheet().SetTabVisible(profibus);
    for (const char* name : BusControls)
        Need<ui::Control>(*DBForm, name).SetVisible(profibus);
}

// The names of the parameter form's controls the LAN record reads and writes itself.
const ControlRef Controls[] = {
    {"TTR", ControlKind::Edit},
    {"DCT", ControlKind::Edit},
    {"WDF1", ControlKind::Edit},
    {"WDF2", ControlKind::Edit},
    {"Ansprech", ControlKind::Edit},
    {"T_rdy", ControlKind::Edit},
    {"T_id2", ControlKind::Edit},
    {"T_id1", ControlKind::Edit},
    {"AnsprechTdr", ControlKind::Edit},
    {"LanName", ControlKind::Edit},
    {"BusparameterSheet", ControlKind::TabSheet},
    {"LabelBusbezeichnung", ControlKind::Label},
    {"Busbezeichnung", ControlKind::Edit},
    {"LabelBaudrate", ControlKind::Label},
    {"Baudrate", ControlKind::ComboBox},
    {"BusRepeater", ControlKind::CheckBox},
};

} // namespace

TLan::TLan() : TFamilyRecord(NodeLan, "DBStationen") {}

std::span<const ControlRef> TLan::ControlsUsed() {
    return Controls;
}

void TLan::SetDefaults(int, int, const std::string&) {
    Table& t = FamilyTable();
    t.edit();
    const bool profi = MForm && MForm->Profi.Checked();
    const bool eth = MForm && MForm->Eth.Checked();
    const bool cpu = MForm && MForm->CPU.Checked();
    t.fieldByName("LanIndex").setAsInteger(0);
    if (profi)
        t.fieldByName("LanName").setAsString("Profibus");
    else if (eth)
        t.fieldByName("LanName").setAsString("Ethernet");
    else if (cpu)
        t.fieldByName("LanName").setAsString("System Q20");
    t.fieldByName("DBStationen").setAsString("");
    t.fieldByName("Busbezeichnung").setAsString("PROFIBUS");
    t.fieldByName("Baudrate").setAsString("1500");
    t.fieldByName("Repeater").setAsBoolean(false);
    t.fieldByName("DeltaTdr").setAsInteger(0);
    t.fieldByName("GapFaktor").setAsInteger(10);
    t.fieldByName("HSA").setAsInteger(126);
    t.fieldByName("AnsprechueberwTtr").setAsString("1,25");
    t.fieldByName("Ttr").setAsInteger(0);
    if (DBForm) {
        Edit("AnsprechTdr").SetText(ResponseFactorShown("1,25"));
        // The form shows the new record's bus parameters; the edits bound to fields take them as they are.
        DBForm->ShowFields(NodeLan);
        BUSPARA.ApplyBaudRate(*DBForm, "1500", true);
    }
    if (eth) {
        t.fieldByName("LanTyp").setAsInteger(LanTypEthernet);
        if (DBForm) ShowBus(false);
    } else if (profi) {
        t.fieldByName("LanTyp").setAsInteger(LanTypProfibus);
        if (DBForm) ShowBus(true);
    } else if (cpu) {
        t.fieldByName("LanTyp").setAsInteger(LanTypCpu);
        if (DBForm) ShowBus(false);
    }
    t.fieldByName("PollTimeout").setAsInteger(500);
    for (const char* f : {"DCT", "WDF1", "WDF2", "Ansprech", "T_rdy", "T_id2", "T_id1"})
        t.fieldByName(f).setAsInteger(0);
    t.fieldByName("MasterClass2Adr").setAsInteger(120);
    if (resetPool) resetPool();
}

bool TLan::SaveRecord(int) {
    Table& t = FamilyTable();
    t.edit();
    if (DBForm) {
        // A text that is not a number fails with the conversion error naming its edit, before anything is
        // written; the record stays in the edit state with the Busparameter page and that edit in front.
        if (const char* bad = NonNumericEdit()) {
            DBForm->LanPageControl.SetActivePage(&BusparameterSheet());
            Edit(bad).SetFocus();
            ShowMessageByIdFmt(MsgNo(5381), DBForm->FieldCaption(Edit(bad)));
            return false;
        }
        t.fieldByName("AnsprechueberwTtr").setAsString(ResponseFactorStored(Edit("AnsprechTdr").Text()));
        for (const auto& r : ResultEdits) {
            const std::string& text = Edit(r.edit).Text();
            if (text.empty())
                t.fieldByName(r.field).clear();
            else
                t.fieldByName(r.field).setAsString(text);
        }
    }
    t.post();
    if (TVForm1) TVForm1->SetSelectedCaption(t.fieldByName("LanName").asString());
    return true;
}

const char* TLan::NonNumericEdit() const {
    // The factor edit's mask: a digit, the decimal comma (or point) and two digits, or a part of that.
    const std::string& factor = Edit("AnsprechTdr").Text();
    static const std::regex mask("[0-9]?([,.][0-9]{0,2})?");
    if (!std::regex_match(factor, mask)) return "AnsprechTdr";
    static const std::regex integer(" *[-+]?[0-9]+ *");
    for (const auto& r : ResultEdits) {
        const std::string& text = Edit(r.edit).Text();
        if (!text.empty() && !std::regex_match(text, integer)) return r.edit;
    }
    return nullptr;
}

bool TLan::AppendRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, true);
}

bool TLan::InsertRecord(int kind, int position, const std::string& caption) {
    return newRecord(kind, position, caption, false);
}

bool TLan::newRecord(int kind, int position, const std::string& caption, bool append) {
    Table& t = FamilyTable();
    // Unsaved changes of the record shown before are saved first.
    bool saved = true;
    if (t.state() == platform::table::State::Edit || t.state() == platform::table::State::Insert)
        saved = SaveRecord(kind);
    if (append)
        t.append();
    else
        t.insert();
    SetDefaults(kind, position, caption);
    return saved;
}

void TLan::showResults() {
    if (!DBForm) return;
    Table& t = FamilyTable();
    auto text = [&](const char* field) {
        platform::table::Field* f = t.findField(field);
        return f && !f->isNull() ? f->asString() : std::string();
    };
    Edit("AnsprechTdr").SetText(ResponseFactorShown(text("AnsprechueberwTtr")));
    for (const auto& r : ResultEdits)
        Edit(r.edit).SetText(text(r.field));
}

void TLan::CancelEdit(int) {
    Table& t = FamilyTable();
    if (TVForm1) TVForm1->EndEdit(1);
    if (!t.active()) return;
    t.cancel();
    if (DBForm && !t.isEmpty()) {
        showResults();
        DBForm->ShowFields(NodeLan);
        BUSPARA.ApplyBaudRate(*DBForm, DBForm->Baudrate.Text(), false); // as loading the record shows it
    }
}

void TLan::LoadRecord(int, int position) {
    Table& t = FamilyTable();
    if (!t.active()) return;
    MoveToRecord(position);
    if (!DBForm || t.isEmpty()) return;
    DBForm->ShowFields(NodeLan);
    platform::table::Field* typ = t.findField("LanTyp");
    ShowBus(typ && !typ->isNull() && typ->asInteger() == LanTypProfibus);
    showResults();
    BUSPARA.ApplyBaudRate(*DBForm, DBForm->Baudrate.Text(), false);
}

void TLan::ShowPage(int) {
    if (!DBForm) return;
    DBForm->ShowOnly(DBForm->LanPageControl);
    Edit("LanName").SetFocus();
}
