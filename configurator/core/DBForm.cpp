#include "configurator/core/DBForm.h"

#include "common/FormLayout.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/Plausibility.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "configurator/core/TVForm1.h"

#include <algorithm>

TDBForm* DBForm = nullptr;

TDBFormParts& DBFormParts() {
    static TDBFormParts parts;
    return parts;
}

namespace {

constexpr long clBtnFace = 0x00F0F0F0;
constexpr long clWindow = 0x00FFFFFF;

using K = ControlKind;
constexpr bool Hidden = false;

// The parameter form as data: the frame's table, then one table per page control (its sheets, then each
// sheet's labels and controls) from the registered families, built in order by one call. Captions are the
// design texts; the caption setter replaces those the catalogue has. A page's rows go into its own table, so
// a record that needs more controls adds rows there.

// The frame: the client area with one page control per node type (each hidden until a record of its
// type shows), the button bar below it.
const ControlRow FrameRows[] = {
    {K::Panel, "ClientPanel", "", 0, 0, 345, 353},
    {K::PageControl, "LanPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "StationPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "TransPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DataPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "TcpPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "IcpPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "UdpPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DPHostPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DPSlavePageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "DPModulPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::PageControl, "CPUPageControl", "ClientPanel", 2, 2, 341, 349, "", 0, {}, Hidden},
    {K::Panel, "Panel1", "", 0, 353, 345, 40},
    {K::Button, "OKBitBtn", "Panel1", 8, 8, 90, 25, "OK"},
    {K::Button, "AbbrechenBitBtn", "Panel1", 104, 8, 90, 25, "&Abbrechen"},
    {K::Button, "HilfeBitBtn", "Panel1", 200, 8, 90, 25, "&Hilfe"},
};

const CaptionRow FrameCaptions[] = {
    {TextNo(80), "OKBitBtn"},
    {TextNo(2), "AbbrechenBitBtn"},
    {TextNo(4), "HilfeBitBtn"},
};

// The registered families' page sets, in the order of their first node type.
std::vector<DBFormPageSet>& PageSets() {
    static std::vector<DBFormPageSet> sets;
    return sets;
}

// The node type of the tree's current node, -1 without one.
int CurrentKind() {
    return TVForm1 ? TVForm1->CurrentNodeType() : -1;
}

bool TreeRebuilding() {
    return TVForm1 && TVForm1->Rebuilding;
}

} // namespace

bool RegisterDBFormPages(const DBFormPageSet& set) {
    auto& sets = PageSets();
    auto at = std::find_if(sets.begin(), sets.end(),
                           [&](const DBFormPageSet& s) { return s.firstKind > set.firstKind; });
    sets.insert(at, set);
    return true;
}

void TDBForm::StartEditState() {
    if (TVForm1) TVForm1->BeginEdit();
}

std::span<const ControlRow> TDBForm::Layout() {
    static const std::vector<ControlRow> rows = [] {
        std::vector<ControlRow> all(std::begin(FrameRows), std::end(FrameRows));
        for (const auto& set : PageSets())
            for (auto table : set.pages)
                all.insert(all.end(), table.begin(), table.end());
        return all;
    }();
    return rows;
}

std::span<const ControlRef> TDBForm::ControlsUsed() {
    static const std::vector<ControlRef> used = [] {
        // Looked up while the form runs (the families' handlers), and once when the form is made: bound
        // fields, address and order combos.
        std::vector<ControlRef> all;
        for (const auto& set : PageSets())
            all.insert(all.end(), set.used.begin(), set.used.end());
        for (const auto& set : PageSets())
            for (const auto& b : set.fields)
                all.push_back({b.control, K::Any});
        for (const auto& set : PageSets())
            for (const char* name : set.editStateCombos)
                all.push_back({name, K::ComboBox});
        return all;
    }();
    return used;
}

TDBForm::TDBForm()
    : ui::Form("DBForm"),
      ClientPanel((BuildControls(*this, Layout()), Need<ui::Panel>(*this, "ClientPanel"))),
      Panel1(Need<ui::Panel>(*this, "Panel1")), OKBitBtn(Need<ui::Button>(*this, "OKBitBtn")),
      AbbrechenBitBtn(Need<ui::Button>(*this, "AbbrechenBitBtn")),
      HilfeBitBtn(Need<ui::Button>(*this, "HilfeBitBtn")),
      LanPageControl(Need<ui::PageControl>(*this, "LanPageControl")),
      StationPageControl(Need<ui::PageControl>(*this, "StationPageControl")),
      TransPageControl(Need<ui::PageControl>(*this, "TransPageControl")),
      DataPageControl(Need<ui::PageControl>(*this, "DataPageControl")),
      TcpPageControl(Need<ui::PageControl>(*this, "TcpPageControl")),
      IcpPageControl(Need<ui::PageControl>(*this, "IcpPageControl")),
      UdpPageControl(Need<ui::PageControl>(*this, "UdpPageControl")),
      DPHostPageControl(Need<ui::PageControl>(*this, "DPHostPageControl")),
      DPSlavePageControl(Need<ui::PageControl>(*this, "DPSlavePageControl")),
      DPModulPageControl(Need<ui::PageControl>(*this, "DPModulPageControl")),
      CPUPageControl(Need<ui::PageControl>(*this, "CPUPageControl")),
      FOpenDialog(add<ui::OpenDialog>("FOpenDialog")),
      StationIPAdresse(Need<ui::ComboBox>(*this, "StationIPAdresse")),
      StationStationsadresse(Need<ui::ComboBox>(*this, "StationStationsadresse")),
      MasterAdresse(Need<ui::ComboBox>(*this, "MasterAdresse")),
      SlaveAdresse(Need<ui::ComboBox>(*this, "SlaveAdresse")),
      Baudrate(Need<ui::ComboBox>(*this, "Baudrate")), ModulTyp(Need<ui::ComboBox>(*this, "ModulTyp")),
      ModulEAdr(Need<ui::ComboBox>(*this, "ModulEAdr")), ModulAAdr(Need<ui::ComboBox>(*this, "ModulAAdr")),
      CpuTyp(Need<ui::ComboBox>(*this, "CpuTyp")), SlaveFamilie(Need<ui::ComboBox>(*this, "SlaveFamilie")),
      Stationstyp(Need<ui::ComboBox>(*this, "Stationstyp")), UhrAdresse(Need<ui::Edit>(*this, "UhrAdresse")),
      ModulKennung(Need<ui::Edit>(*this, "ModulKennung")),
      ModulKennungDP(Need<ui::Edit>(*this, "ModulKennungDP")),
      Zieladresse(Need<ui::RadioGroup>(*this, "Zieladresse")),
      BusparameterGrid(Need<ui::StringGrid>(*this, "BusparameterGrid")),
      ParaGrid(Need<ui::StringGrid>(*this, "ParaGrid")), SlaveGrid(Need<ui::StringGrid>(*this, "SlaveGrid")),
      SlaveGridImage(Need<ui::StringGrid>(*this, "SlaveGridImage")),
      ModulGrid(Need<ui::StringGrid>(*this, "ModulGrid")), CpuGrid(Need<ui::StringGrid>(*this, "CpuGrid")),
      GridEtikett(Need<ui::StringGrid>(*this, "GridEtikett")),
      SlaveParaBox(Need<ui::Panel>(*this, "SlaveParaBox")),
      ModulParaBox(Need<ui::Panel>(*this, "ModulParaBox")), DPPanel(Need<ui::Panel>(*this, "DPPanel")),
      LabelKennung(Need<ui::Label>(*this, "LabelKennung")) {
    SetCaption("Parameter");
    SetBounds(275, 86, 353, 420);
    ResetPageControls(true);
    for (const auto& set : PageSets())
        for (const auto& b : set.fields)
            BindField(Need<ui::Control>(*this, b.control), b.kind, b.field);

    OKBitBtn.OnClick = [this](ui::Component&) { OKBitBtnClick(); };
    AbbrechenBitBtn.OnClick = [this](ui::Component&) { AbbrechenBitBtnClick(); };
    HilfeBitBtn.OnClick = [this](ui::Component&) { HilfeBitBtnClick(); };
    FOpenDialog.Filter = "Symbol File (*.seq)|*.seq";

    // The families' handlers, then the combos whose changes start the edit state.
    for (const auto& set : PageSets())
        if (set.connect) set.connect(*this);
    for (const auto& set : PageSets())
        for (const char* name : set.editStateCombos)
            Need<ui::ComboBox>(*this, name).OnChange = [this](ui::Component&) {
                StationStationsadresseChange();
            };
    OnClose = [this](ui::Component&, ui::CloseAction&) { FormClose(); };
    FormCreate();
}

// --- pages ----------------------------------------------------------------------------------------------

ui::PageControl* TDBForm::PageOfKind(int kind) {
    switch (kind) {
    case NodeLan:
        return &LanPageControl;
    case NodeStation:
        return &StationPageControl;
    case NodeTransport:
        return &TransPageControl;
    case NodeDatagram:
        return &DataPageControl;
    case NodeTcp:
        return &TcpPageControl;
    case NodeIcp:
        return &IcpPageControl;
    case NodeUdp:
        return &UdpPageControl;
    case NodeDPHost:
        return &DPHostPageControl;
    case NodeDPSlave:
        return &DPSlavePageControl;
    case NodeModul:
        return &DPModulPageControl;
    case NodeCpu:
        return &CPUPageControl;
    default:
        return nullptr;
    }
}

void TDBForm::ShowOnly(ui::PageControl& page) {
    for (int kind = NodeLan; kind <= NodeCpu; ++kind)
        if (ui::PageControl* p = PageOfKind(kind); p != &page) p->SetVisible(false);
    page.SetBounds(2, 2, page.Width(), page.Height());
    page.SetVisible(true);
}

void TDBForm::ResetPageControls(bool modulePage) {
    for (int kind = NodeLan; kind <= NodeCpu; ++kind) {
        ui::PageControl* p = PageOfKind(kind);
        if (p == &DPModulPageControl && !modulePage) continue;
        p->SetActivePage(p->Pages().front());
    }
}

// --- bound fields ---------------------------------------------------------------------------------------

void TDBForm::BindField(ui::Control& control, int kind, const std::string& field) {
    links_.push_back({&control, kind, field});
    const std::size_t index = links_.size() - 1;
    if (auto* edit = dynamic_cast<ui::Edit*>(&control))
        edit->OnChange = [this, index](ui::Component&) { fieldChanged(links_[index]); };
    else if (auto* box = dynamic_cast<ui::ComboBox*>(&control))
        box->OnChange = [this, index](ui::Component&) { fieldChanged(links_[index]); };
    else if (auto* check = dynamic_cast<ui::CheckBox*>(&control))
        check->OnClick = [this, index](ui::Component&) { fieldChanged(links_[index]); };
    else if (auto* group = dynamic_cast<ui::RadioGroup*>(&control))
        group->OnClick = [this, index](ui::Component&) { fieldChanged(links_[index]); };
}

void TDBForm::ShowFields(int kind) {
    auto& table = DataModule1().FamilyTable(kind);
    // A new first row (insert state on an empty table) is shown too.
    const bool active =
        table.active() && (!table.isEmpty() || table.state() == platform::table::State::Insert);
    showing_ = true;
    for (const auto& link : links_) {
        if (&DataModule1().FamilyTable(link.kind) != &table) continue;
        platform::table::Field* f = active ? table.findField(link.field) : nullptr;
        if (auto* edit = dynamic_cast<ui::Edit*>(link.control)) {
            // The edit takes no more characters than its field holds.
            if (f && f->type() == platform::table::FieldType::Alpha) edit->MaxLength = f->size();
            edit->SetText(f && !f->isNull() ? f->asString() : std::string());
        } else if (auto* box = dynamic_cast<ui::ComboBox*>(link.control))
            box->SetText(f && !f->isNull() ? f->asString() : std::string());
        else if (auto* check = dynamic_cast<ui::CheckBox*>(link.control))
            check->SetChecked(f && !f->isNull() && f->asBoolean());
        else if (auto* group = dynamic_cast<ui::RadioGroup*>(link.control))
            group->SetItemIndex(f && !f->isNull() ? f->asInteger() : -1); // the button of the stored code
    }
    showing_ = false;
}

void TDBForm::ClearRecord() {
    showing_ = true;
    for (const auto& link : links_) {
        if (auto* edit = dynamic_cast<ui::Edit*>(link.control))
            edit->SetText({});
        else if (auto* box = dynamic_cast<ui::ComboBox*>(link.control))
            box->SetText({});
        else if (auto* check = dynamic_cast<ui::CheckBox*>(link.control))
            check->SetChecked(false);
        else if (auto* group = dynamic_cast<ui::RadioGroup*>(link.control))
            group->SetItemIndex(-1);
    }
    showing_ = false;
    for (auto* page : {&LanPageControl, &StationPageControl, &TransPageControl, &DataPageControl,
                       &TcpPageControl, &IcpPageControl, &UdpPageControl, &DPHostPageControl,
                       &DPSlavePageControl, &DPModulPageControl, &CPUPageControl})
        page->SetVisible(false);
}

void TDBForm::fieldChanged(const FieldLink& link) {
    if (showing_) return;
    auto& table = DataModule1().FamilyTable(link.kind);
    if (!table.active()) return;
    platform::table::Field* f = table.findField(link.field);
    if (!f) return;
    table.edit(); // starts the tree's edit state through the table's after-edit handler
    // Puts the field's value back into the control without firing its change handler again.
    auto showField = [&] {
        showing_ = true;
        if (auto* edit = dynamic_cast<ui::Edit*>(link.control))
            edit->SetText(f->isNull() ? std::string() : f->asString());
        else if (auto* box = dynamic_cast<ui::ComboBox*>(link.control))
            box->SetText(f->isNull() ? std::string() : f->asString());
        showing_ = false;
    };
    try {
        if (auto* check = dynamic_cast<ui::CheckBox*>(link.control)) {
            f->setAsBoolean(check->Checked());
        } else if (auto* group = dynamic_cast<ui::RadioGroup*>(link.control)) {
            f->setAsInteger(group->ItemIndex()); // the index of the button is the stored code
        } else {
            const std::string text = link.control->Caption();
            if (text.empty())
                f->clear();
            else
                f->setAsString(text);
            // An alpha field cuts a longer text at its width: the control shows what is stored.
            if (f->type() == platform::table::FieldType::Alpha && f->asString() != text) showField();
        }
    } catch (const platform::table::TableError&) {
        // A text that the field cannot take (letters in a number field): the conversion error names
        // the field, the control shows the field's value again and the edit state goes on.
        ShowMessageByIdFmt(MsgNo(5381), link.control->Name());
        showField();
    }
}

// --- OK, cancel, help -----------------------------------------------------------------------------------

void TDBForm::OKBitBtnClick() {
    if (!TVForm1) return;
    ui::TreeNode* sel = TVForm1->TreeView1.Selected();
    if (!sel) return;
    const int kind = TTVForm1::NodeType(sel);
    const int position = sel->Index();
    // The post and what the indexed check changes in the same table (a slave's slot numbers) are one
    // batch of it: written once, when both are done, or not at all.
    TRecordClass* recordClass = RecordClassOf(kind);
    platform::table::BatchScope batch(recordClass ? recordClass->SaveTable(kind) : nullptr);
    bool saved = false;
    int msg = 0;
    const std::string caption = sel->Text(); // the record class renames the node before the batch is written
    try {
        saved = Rec.SaveRecord(kind);
        if (saved) msg = CheckNodeRecordIndexed(kind, position);
        batch.end();
    } catch (const platform::table::TableError& e) {
        // A table that cannot be written names the cause (a read-only folder, a full disk); any other
        // refusal is the platform's report. The tree keeps the stored name; the edit state goes on: OK
        // again, or cancel.
        TVForm1->SetSelectedCaption(caption);
        ShowMessageById(e.kind() == platform::table::ErrorKind::Io ? FileErrorMessage() : MsgNo(5318));
        return;
    }
    if (!saved) return;
    if (msg) {
        ShowMessageById(static_cast<unsigned>(msg));
        return;
    }
    TVForm1->EndEdit(0);
    TVForm1->NewNodePending = 0;
    TVForm1->TreeView1Click();
}

void TDBForm::AbbrechenBitBtnClick() {
    if (!TVForm1) return;
    ui::TreeNode* sel = TVForm1->TreeView1.Selected();
    if (!sel) return;
    const int kind = TTVForm1::NodeType(sel);
    if (TRecordClass* c = RecordClassOf(kind)) c->CancelEdit(kind);
}

void TDBForm::HilfeBitBtnClick() {
    for (ui::PageControl* page : {&LanPageControl, &StationPageControl, &TransPageControl, &DataPageControl,
                                  &TcpPageControl, &IcpPageControl, &UdpPageControl, &CPUPageControl,
                                  &DPModulPageControl, &DPHostPageControl, &DPSlavePageControl}) {
        if (!page->Visible()) continue;
        if (ui::TabSheet* sheet = page->ActivePage(); sheet && sheet->HelpContext != 0)
            ui::application().HelpContext(sheet->HelpContext);
        return;
    }
}

// --- address combos -------------------------------------------------------------------------------------

void TDBForm::StationStationsadresseChange() {
    if (showing_ || TreeRebuilding()) return;
    StartEditState();
}

// --- bus addresses --------------------------------------------------------------------------------------

int TDBForm::BusAddress(int kind) const {
    const ui::ComboBox& box = kind == NodeDPHost ? MasterAdresse : SlaveAdresse;
    try {
        return std::stoi(box.Text());
    } catch (const std::exception&) {
        return -1;
    }
}

void TDBForm::MasterAdresseExit(ui::Control* sender) {
    auto* box = dynamic_cast<ui::ComboBox*>(sender);
    if (!box) return;
    auto& parts = DBFormParts();
    std::string text = box->Text();
    const auto b = text.find_first_not_of(' ');
    text = b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
    box->SetText(text);
    if (text.empty()) return; // the address stays released
    int address = -1;
    try {
        std::size_t used = 0;
        address = std::stoi(text, &used);
        if (used != text.size()) address = -1;
    } catch (const std::exception&) {
        address = -1;
    }
    if (address < 0 || address > 126 || (parts.addressFree && !parts.addressFree(address))) {
        int lowest = 0;
        while (lowest <= 126 && parts.addressFree && !parts.addressFree(lowest))
            ++lowest;
        address = lowest;
        box->SetText(std::to_string(address));
    }
    if (parts.useAddress) parts.useAddress(address);
}

// --- slave and module pages (the tree and copy and paste use these too) ---------------------------------

void TDBForm::LockSlaveType(bool locked) {
    SlaveFamilie.SetEnabled(!locked);
    Stationstyp.SetEnabled(!locked);
}

void TDBForm::ModulTypChange(ui::Component* sender) {
    if (TreeRebuilding()) return;
    for (int r = 0; r < ParaGrid.RowCount(); ++r)
        for (int c = 0; c < ParaGrid.ColCount(); ++c)
            ParaGrid.SetCell(c, r, "");
    const std::string type = ModulTyp.Text();
    const bool interfaceModule = type == "Q20-DPM01  DPM20 DP";
    if (!interfaceModule && DBFormParts().releaseMasterImage) DBFormParts().releaseMasterImage();
    auto* sel = &Need<ui::Button>(*this, "Sel2bf");
    if (interfaceModule) {
        LabelKennung.SetCaption("DP-Master:");
        ModulKennungDP.SetVisible(true);
        sel->SetVisible(true);
        ModulKennung.SetVisible(false);
    } else {
        LabelKennung.SetCaption(LoadMessage(TextNo(1656)));
        ModulKennungDP.SetVisible(false);
        sel->SetVisible(false);
        ModulKennung.SetVisible(true);
    }
    std::string identifier;
    int in = 0, out = 0;
    if (DBFormParts().moduleIdentifier && DBFormParts().moduleIdentifier(type, identifier, in, out)) {
        ModulKennung.SetText(identifier);
        ModulEAdr.SetEnabled(in > 0);
        ModulAAdr.SetEnabled(out > 0);
        if (in == 0) ModulEAdr.SetText("");
        if (out == 0) ModulAAdr.SetText("");
    }
    const auto& items = ModulTyp.Items();
    ModulKennung.ReadOnly = std::find(items.begin(), items.end(), type) != items.end();
    if (!type.empty()) {
        KButtonFreeClick();
        if (DBFormParts().readUserParameters && DBFormParts().readUserParameters(NodeModul))
            KButtonCreateClick(sender);
    }
}

void TDBForm::KButtonCreateClick(ui::Component* sender) {
    const int kind = CurrentKind();
    const bool moduleBox = kind == NodeModul || kind == NodeCpu;
    ui::Panel& box = moduleBox ? ModulParaBox : SlaveParaBox;
    int k = 0;
    for (int r = 0; r < ParaGrid.RowCount(); ++r) {
        if (ParaGrid.Cell(2, r).empty()) continue;
        const int top = 22 * k + (moduleBox ? 100 : 0);
        ++k;
        const std::string n = std::to_string(r);
        auto* panel = control<ui::Panel>(box, "paNum_" + n);
        if (!panel) panel = &box.add<ui::Panel>("paNum_" + n);
        panel->SetVisible(true);
        panel->SetBounds(0, top, 16, 22);
        panel->SetCaption(ParaGrid.Cell(1, r));
        auto* name = control<ui::Edit>(box, "edName_" + n);
        if (!name) name = &box.add<ui::Edit>("edName_" + n);
        name->SetVisible(true);
        name->ReadOnly = true;
        name->SetColor(clBtnFace);
        name->SetBounds(16, top, 120, 22);
        name->SetText(ParaGrid.Cell(3, r));
        auto* value = control<ui::ComboBox>(box, "edValue_" + n);
        if (!value) {
            value = &box.add<ui::ComboBox>("edValue_" + n);
            value->OnEnter = [this, value](ui::Component&) { editorEnter(*value); };
            value->OnExit = [this, value](ui::Component&) { editorExit(*value); };
            value->OnChange = [](ui::Component&) { StartEditState(); };
        }
        value->SetVisible(true);
        value->Tag = r;
        value->SetColor(clBtnFace);
        value->SetBounds(136, top, 180, 22);
        const std::string& chosen = sender ? ParaGrid.Cell(11, r) : ParaGrid.Cell(13, r);
        value->SetText(!chosen.empty() ? chosen : ParaGrid.Cell(sender ? 6 : 12, r));
    }
}

void TDBForm::editorEnter(ui::ComboBox& box) {
    const int r = static_cast<int>(box.Tag);
    box.SetHint("Min:= " + ParaGrid.Cell(7, r) + " Max:= " + ParaGrid.Cell(8, r) +
                " Default:= " + ParaGrid.Cell(6, r));
    box.SetColor(clWindow);
    if (DBFormParts().valueTexts) box.SetItems(DBFormParts().valueTexts(r));
}

void TDBForm::editorExit(ui::ComboBox& box) {
    const int r = static_cast<int>(box.Tag);
    if (ParaGrid.Cell(10, r).empty()) {
        auto number = [](const std::string& s, long& v) {
            try {
                std::size_t used = 0;
                v = std::stol(s, &used);
                return used == s.size();
            } catch (const std::exception&) {
                return false;
            }
        };
        long v = 0, min = 0, max = 0;
        const bool ok = number(box.Text(), v);
        const bool hasMin = number(ParaGrid.Cell(7, r), min), hasMax = number(ParaGrid.Cell(8, r), max);
        if (!ok || (hasMin && v < min) || (hasMax && v > max)) box.SetText(ParaGrid.Cell(6, r));
    }
    box.SetColor(clBtnFace);
}

void TDBForm::KButtonFreeClick() {
    for (int r = 0; r < ParaGrid.RowCount(); ++r)
        for (ui::Panel* box : {&ModulParaBox, &SlaveParaBox})
            for (const std::string prefix : {"paNum_", "edName_", "edValue_"})
                // The form layer keeps a control for the form's life: a freed editor is hidden and emptied
                // and taken again when the editors are made anew.
                if (auto* c = dynamic_cast<ui::Control*>(box->findComponent(prefix + std::to_string(r)))) {
                    c->SetVisible(false);
                    c->SetCaption("");
                }
}

// --- creation, activation, closing ----------------------------------------------------------------------

void TDBForm::FormCreate() {
    for (const auto& set : PageSets())
        if (set.create) set.create(*this);
}

void TDBForm::Activate() {
    for (const auto& set : PageSets())
        if (set.activate) set.activate(*this);
    DPModulPageControl.SetBounds(2, 2, ClientPanel.Width() - 4, ClientPanel.Height() - 4);
    CPUPageControl.SetBounds(2, 2, ClientPanel.Width() - 4, ClientPanel.Height() - 4);
}

void TDBForm::FormClose() {
    // Closing the tables would drop the record being edited and leave the tree and the main window
    // locked with no OK or cancel to end the state: closing the window cancels the edit first, as its
    // cancel button does (a node not yet confirmed goes again).
    if (TVForm1 && TVForm1->Editing()) {
        try {
            AbbrechenBitBtnClick();
        } catch (const platform::table::TableError&) {
            ShowMessageById(MsgNo(5302));
        }
        if (TVForm1 && TVForm1->Editing()) TVForm1->EndEdit(0);
    }
    DataTable.CloseAllTables();
}

std::span<const CaptionRow> TDBForm::CaptionRows() {
    static const std::vector<CaptionRow> rows = [] {
        std::vector<CaptionRow> all(std::begin(FrameCaptions), std::end(FrameCaptions));
        for (const auto& set : PageSets())
            all.insert(all.end(), set.captions.begin(), set.captions.end());
        return all;
    }();
    return rows;
}

void TDBForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
}
