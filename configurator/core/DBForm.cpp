#include "configurator/core/DBForm.h"

#include "common/FormLayout.h"

#include "common/MException.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/TableRefusal.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/Plausibility.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/RecordClass.h"
#include "configurator/core/TVForm1.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/table/codepage.h"
#include "platform/table/transaction.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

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
    // The file dialog's filter and extension are set by the button that opens it, in the window's language.

    // The families' handlers, then the combos whose changes start the edit state.
    for (const auto& set : PageSets())
        if (set.connect) set.connect(*this);
    for (const auto& set : PageSets())
        for (const char* name : set.editStateCombos)
            Need<ui::ComboBox>(*this, name).OnChange = [this](ui::Component&) {
                StationStationsadresseChange();
            };
    OnClose = [this](ui::Component&, ui::CloseAction&) { FormClose(); };
    OnUserText = [this](ui::Control& c, const std::string& text, int col, int row) {
        return UserText(c, text, col, row);
    };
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

const ui::Control* TDBForm::FieldControl(int kind, std::string_view field) const {
    for (const auto& link : links_)
        if (link.kind == kind && link.field == field) return link.control;
    for (const auto& set : PageSets())
        for (const auto& v : set.values)
            if (v.value == ValueKind::Field && v.col < 0 && v.kind == kind && field == v.field)
                return control<ui::Control>(*this, v.control);
    return nullptr;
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
            // A longer text is answered as the user types it (UserText), not cut without a word.
            edit->SetText(f && !f->isNull() ? f->asString() : std::string());
            shownTexts_[edit] = edit->Text();
        } else if (auto* box = dynamic_cast<ui::ComboBox*>(link.control)) {
            // The item of the stored text is the chosen one (a list that takes no typing shows it so).
            const std::string text = f && !f->isNull() ? f->asString() : std::string();
            const auto& items = box->Items();
            const auto it = std::find(items.begin(), items.end(), text);
            box->SetItemIndex(it == items.end() ? -1 : static_cast<int>(it - items.begin()));
            box->SetText(text);
        } else if (auto* check = dynamic_cast<ui::CheckBox*>(link.control))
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
        // A text that the field cannot take and that came from the program, not the user (UserText has
        // answered the user's): the message names the field by its caption, the control shows the
        // field's value again and the edit state goes on.
        if (UserText(*link.control, link.control->Caption()))
            ShowMessageByIdFmt(MsgNo(5381), FieldCaption(*link.control));
        showField();
    }
}

// --- what the user types ---------------------------------------------------------------------------------

namespace {

namespace tbl = platform::table;

// The code page of the tables the program creates, for a control whose table is not open.
constexpr std::uint16_t ProjectCodePage = 1252;

std::string CodePageName(std::uint16_t number) {
    return (number >= 1250 && number <= 1258 ? "Windows-" : "CP ") + std::to_string(number);
}

// A caption as the user reads it: without the accelerator's "&" and without the colon and blanks after it.
std::string PlainCaption(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ':'))
        out.pop_back();
    const auto b = out.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b);
}

// A box the user types into.
bool TakesText(const ui::Control& c) {
    if (auto* e = dynamic_cast<const ui::Edit*>(&c)) return !e->ReadOnly;
    if (auto* b = dynamic_cast<const ui::ComboBox*>(&c)) return b->ComboStyle == ui::ComboBox::DropDown;
    return false;
}

// What names the boxes beside and below it: a label, or a read-only edit (the parameter editors' names).
std::string LabelText(const ui::Control& c) {
    if (dynamic_cast<const ui::Label*>(&c)) return PlainCaption(c.Caption());
    if (auto* e = dynamic_cast<const ui::Edit*>(&c); e && e->ReadOnly) return PlainCaption(e->Text());
    return {};
}

bool Overlap(int a0, int a1, int b0, int b1) {
    return a0 < b1 && b0 < a1;
}
int Right(const ui::Control& c) {
    return c.Left() + c.Width();
}
int Bottom(const ui::Control& c) {
    return c.Top() + c.Height();
}

const ui::TabSheet* SheetOf(const ui::Control& c) {
    for (const ui::Control* p = c.Parent(); p; p = p->Parent())
        if (auto* sheet = dynamic_cast<const ui::TabSheet*>(p)) return sheet;
    return nullptr;
}

// The children of a control that are controls.
template <class F> void ForChildren(const ui::Control& parent, F f) {
    for (const auto& child : parent.Components())
        if (auto* c = dynamic_cast<const ui::Control*>(child.get())) f(*c);
}
template <class F> void ForBoxesBelow(const ui::Control& parent, F f) {
    ForChildren(parent, [&](const ui::Control& c) {
        if (TakesText(c)) f(c);
        ForBoxesBelow(c, f);
    });
}

// The label on the control's line to its left, nearest first; the label above it (its column's heading).
const ui::Control* LineLabel(const ui::Control& c) {
    const ui::Control* found = nullptr;
    if (!c.Parent()) return nullptr;
    ForChildren(*c.Parent(), [&](const ui::Control& l) {
        if (&l == &c || LabelText(l).empty()) return;
        const int middle = l.Top() + l.Height() / 2;
        if (Right(l) <= c.Left() + 2 && middle >= c.Top() - 2 && middle <= Bottom(c) + 2 &&
            (!found || Right(l) > Right(*found)))
            found = &l;
    });
    return found;
}
const ui::Control* HeadLabel(const ui::Control& c) {
    const ui::Control* found = nullptr;
    if (!c.Parent()) return nullptr;
    ForChildren(*c.Parent(), [&](const ui::Control& l) {
        if (&l == &c || LabelText(l).empty()) return;
        if (Bottom(l) <= c.Top() + 2 && Overlap(l.Left(), Right(l), c.Left(), Right(c)) &&
            (!found || Bottom(l) > Bottom(*found)))
            found = &l;
    });
    return found;
}
// Another box on the control's line: the control stands in a row of a table of boxes.
bool InTableRow(const ui::Control& c) {
    bool row = false;
    if (!c.Parent()) return false;
    ForChildren(*c.Parent(), [&](const ui::Control& o) {
        if (&o != &c && TakesText(o) && Overlap(o.Top(), Bottom(o), c.Top(), Bottom(c))) row = true;
    });
    return row;
}
// The heading of the group above a label: the nearest label above it with no box on its line.
const ui::Control* HeadingAbove(const ui::Control& parent, int top) {
    const ui::Control* found = nullptr;
    ForChildren(parent, [&](const ui::Control& l) {
        if (!dynamic_cast<const ui::Label*>(&l) || LabelText(l).empty() || Bottom(l) > top + 2) return;
        bool boxOnLine = false;
        ForChildren(parent, [&](const ui::Control& o) {
            if (TakesText(o) && Overlap(o.Top(), Bottom(o), l.Top(), Bottom(l))) boxOnLine = true;
        });
        if (!boxOnLine && (!found || Bottom(l) > Bottom(*found))) found = &l;
    });
    return found;
}

std::string RowCaption(const std::string& caption, int row) {
    return FormatMessageText(LoadMessage(TextNo(7206)), {caption, std::to_string(row)});
}

// The caption of a box from the labels around it alone, and the label it takes its line from.
std::string OwnCaption(const ui::Control& c, const ui::Control** top) {
    const ui::Control* line = LineLabel(c);
    const ui::Control* head = HeadLabel(c);
    *top = line ? line : head;
    if (line && head && InTableRow(c)) return LabelText(*line) + ": " + LabelText(*head);
    if (line) return LabelText(*line);
    if (!head) return {};
    // A column of boxes under one heading: the box's row within it.
    int above = 0, count = 0;
    ForChildren(*c.Parent(), [&](const ui::Control& o) {
        if (!TakesText(o) || o.Left() != c.Left() || o.Top() < Bottom(*head)) return;
        if (HeadLabel(o) != head) return;
        ++count;
        if (o.Top() < c.Top()) ++above;
    });
    return count > 1 ? RowCaption(LabelText(*head), above + 1) : LabelText(*head);
}

bool Digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Day, month and year of a date written d.m.yyyy or m/d/yyyy (the short forms of the two languages).
bool IsDate(const std::string& text) {
    for (const char sep : {'.', '/'}) {
        const auto a = text.find(sep), b = a == std::string::npos ? a : text.find(sep, a + 1);
        if (b == std::string::npos || text.find(sep, b + 1) != std::string::npos) continue;
        const std::string p = text.substr(0, a), q = text.substr(a + 1, b - a - 1), y = text.substr(b + 1);
        if (!Digits(p) || !Digits(q) || !Digits(y) || p.size() > 2 || q.size() > 2 ||
            (y.size() != 2 && y.size() != 4))
            continue;
        int day = std::stoi(sep == '.' ? p : q), month = std::stoi(sep == '.' ? q : p), year = std::stoi(y);
        if (y.size() == 2) year += 2000;
        static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) continue;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (month == 2 && day == 29 && !leap) continue;
        return true;
    }
    return false;
}

// A time of day written H:MM or H:MM:SS, with AM or PM after a blank for the twelve-hour form.
bool IsTime(const std::string& text) {
    std::string t = text;
    int maxHour = 23, minHour = 0;
    for (const char* half : {" AM", " PM", " am", " pm"})
        if (t.size() > 3 && t.ends_with(half)) {
            t.resize(t.size() - 3);
            maxHour = 12;
            minHour = 1;
        }
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const auto at = t.find(':', from);
        parts.push_back(t.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    if (parts.size() < 2 || parts.size() > 3) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!Digits(parts[i]) || parts[i].size() > 2 || (i > 0 && parts[i].size() != 2)) return false;
        const int v = std::stoi(parts[i]);
        if (i == 0 ? v < minHour || v > maxHour : v > 59) return false;
    }
    return true;
}

// The number of characters of a UTF-8 text.
int Characters(std::string_view text) {
    return static_cast<int>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The registered plain controls' values of a control (and grid column), or nullptr.
const ControlValue* ValueOf(const ui::Control& c, int col, ValueKind kind) {
    for (const auto& set : PageSets())
        for (const auto& v : set.values)
            if (v.value == kind && (kind != ValueKind::Field || v.col == col) &&
                platform::fs::toLowerAscii(v.control) == platform::fs::toLowerAscii(c.Name()))
                return &v;
    return nullptr;
}

} // namespace

std::string TDBForm::FieldCaption(const ui::Control& control, int row) const {
    const ui::TabSheet* sheet = SheetOf(control);
    const std::string sheetCaption = sheet ? PlainCaption(sheet->Caption()) : PlainCaption(Caption());
    if (dynamic_cast<const ui::StringGrid*>(&control))
        return row >= 0 ? RowCaption(sheetCaption, row + 1) : sheetCaption;
    if (dynamic_cast<const ui::CheckBox*>(&control) || dynamic_cast<const ui::RadioGroup*>(&control))
        return PlainCaption(control.Caption());
    const ui::Control* labelled = nullptr;
    std::string caption = OwnCaption(control, &labelled);
    if (caption.empty()) return sheetCaption;
    // Two boxes of the sheet that read alike (the local and the remote port) take their group's heading.
    int alike = 0;
    if (sheet)
        ForBoxesBelow(*sheet, [&](const ui::Control& o) {
            const ui::Control* unused = nullptr;
            if (OwnCaption(o, &unused) == caption) ++alike;
        });
    if (alike > 1 && labelled)
        if (const ui::Control* heading = HeadingAbove(*control.Parent(), labelled->Top()))
            caption = LabelText(*heading) + ": " + caption;
    return caption;
}

namespace {

// What a text is to a box with a range: nothing when it may stand, else the message (7210 outside the
// range, 7211 no whole number, 7212 empty where the record needs a value). While the user types, a text
// that can still grow into the range stands (a number below the minimum, a lone minus sign).
std::optional<unsigned> RangeFault(const std::string& text, const FieldRange& range, bool typing) {
    if (text.empty()) return typing || !range.required ? std::nullopt : std::optional<unsigned>(MsgNo(7212));
    const bool negative = text[0] == '-' && range.min < 0;
    const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
    if (digits.empty() && typing) return std::nullopt;
    if (!Digits(digits)) return MsgNo(7211);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return MsgNo(7210); // beyond any range
    if (negative) value = -value;
    if (value > range.max) return MsgNo(7210);
    // More digits make a number of 0 and up larger, a negative one smaller.
    if (value < range.min && (!typing || value < 0)) return MsgNo(7210);
    return std::nullopt;
}

std::string Trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// The text a box holds: an edit's or a combo box's.
std::string BoxText(const ui::Control& c) {
    if (auto* e = dynamic_cast<const ui::Edit*>(&c)) return e->Text();
    if (auto* b = dynamic_cast<const ui::ComboBox*>(&c)) return b->Text();
    return c.Caption();
}

// The box can be typed into on its page: it and every control above it shown (a sheet: its tab), enabled.
bool Reachable(const ui::Control& c, const ui::Control& page) {
    for (const ui::Control* p = &c; p && p != &page; p = p->Parent()) {
        if (auto* sheet = dynamic_cast<const ui::TabSheet*>(p)) {
            if (!sheet->TabVisible()) return false;
        } else if (!p->Visible() || !p->Enabled()) {
            return false;
        }
    }
    return true;
}

} // namespace

void TDBForm::SetFieldRange(const std::string& control, std::int64_t min, std::int64_t max, bool required,
                            int col, bool okCheck) {
    auto [it, fresh] = setRanges_.try_emplace({platform::fs::toLowerAscii(control), col});
    it->second = FieldRange{it->first.first.c_str(), min, max, required, col, okCheck};
}

std::optional<FieldRange> TDBForm::RangeOf(const ui::Control& control, int col) const {
    const std::string name = platform::fs::toLowerAscii(control.Name());
    if (auto it = setRanges_.find({name, col}); it != setRanges_.end()) return it->second;
    for (const auto& set : PageSets())
        for (const auto& r : set.ranges)
            if (r.col == col && platform::fs::toLowerAscii(r.control) == name) return r;
    return std::nullopt;
}

void TDBForm::FocusBox(ui::Control& control) {
    if (const ui::TabSheet* sheet = SheetOf(control))
        if (auto* page = dynamic_cast<ui::PageControl*>(sheet->Parent()))
            page->SetActivePage(const_cast<ui::TabSheet*>(sheet));
    control.SetFocus();
}

std::optional<unsigned> TDBForm::FieldRangeFault(const ui::Control& control) const {
    const auto range = RangeOf(control);
    return range ? RangeFault(Trimmed(BoxText(control)), *range, false) : std::nullopt;
}

int TDBForm::CheckFieldRange(ui::Control& control) {
    const auto fault = FieldRangeFault(control);
    if (!fault) return 0;
    const auto range = RangeOf(control);
    FocusBox(control);
    ShowMessageByIdFmt(*fault,
                       {FieldCaption(control), std::to_string(range->min), std::to_string(range->max)});
    return -1;
}

int TDBForm::RefuseListValue(ui::Control& control, const std::vector<std::string>& allowed) {
    FocusBox(control);
    ShowMessageByIdFmt(MsgNo(7213), {FieldCaption(control), ListText(allowed)});
    return -1;
}

std::string TDBForm::ParameterName(int row) const {
    return Trimmed(ParaGrid.Cell(3, row));
}

std::string TDBForm::ListText(const std::vector<std::string>& allowed) {
    // Runs of consecutive numbers read "3 bis 126"; other entries stand as they are.
    std::string list;
    auto add = [&list](const std::string& item) { list += (list.empty() ? "" : ", ") + item; };
    for (std::size_t i = 0; i < allowed.size();) {
        std::size_t j = i;
        if (Digits(allowed[i]) && allowed[i].size() < 10)
            while (j + 1 < allowed.size() && Digits(allowed[j + 1]) && allowed[j + 1].size() < 10 &&
                   std::stol(allowed[j + 1]) == std::stol(allowed[j]) + 1)
                ++j;
        if (j >= i + 2)
            add(FormatMessageText(LoadMessage(MsgNo(7214)), {allowed[i], allowed[j]}));
        else
            for (std::size_t k = i; k <= j; ++k)
                add(allowed[k]);
        i = j + 1;
    }
    return list;
}

bool TDBForm::UserText(ui::Control& control, const std::string& text, int col, int row) {
    if (showing_) return true;
    // The field the text goes into: a bound one, or the one the record class copies it into.
    tbl::Table* table = nullptr;
    tbl::Field* field = nullptr;
    bool number = false;
    for (const auto& link : links_)
        if (link.control == &control) {
            table = &DataModule1().FamilyTable(link.kind);
            field = table->active() ? table->findField(link.field) : nullptr;
        }
    if (!table)
        if (const ControlValue* v = ValueOf(control, col, ValueKind::Field)) {
            table = &DataModule1().FamilyTable(v->kind);
            field = table->active() ? table->findField(v->field) : nullptr;
        }
    if (ValueOf(control, col, ValueKind::Number)) number = true;
    const tbl::FieldType type = field ? field->type() : tbl::FieldType::Alpha;
    if (field && (type == tbl::FieldType::Short || type == tbl::FieldType::Long)) number = true;
    // A number box answers as one whatever was typed, a character of no code page included. A box with a
    // range of its own answers in the form OK uses.
    if (const auto range = RangeOf(control, col)) {
        if (const auto fault = RangeFault(text, *range, true)) {
            ShowMessageByIdFmt(
                *fault, {FieldCaption(control, row), std::to_string(range->min), std::to_string(range->max)});
            return false;
        }
        return true;
    }
    const std::int64_t largest = field && type == tbl::FieldType::Short ? 32767 : 2147483647;
    if (number && !text.empty()) {
        // Digits only: what the boxes hold are addresses, counts, times and sizes, none below 0.
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (!Digits(text)) {
            ShowMessageByIdFmt(MsgNo(7200), FieldCaption(control, row));
            return false;
        }
        if (ec != std::errc() || end != text.data() + text.size() || value > largest) {
            ShowMessageByIdFmt(MsgNo(7208), {FieldCaption(control, row), std::to_string(largest)});
            return false;
        }
        return true;
    }
    const tbl::CodePage* codePage =
        table && table->codePage() ? table->codePage() : tbl::CodePage::get(ProjectCodePage);
    std::string bad;
    if (codePage && !codePage->encode(text, &bad)) {
        ShowMessageByIdFmt(MsgNo(7202), {bad, FieldCaption(control, row), CodePageName(codePage->number())});
        return false;
    }
    if (field && type == tbl::FieldType::Alpha && Characters(text) > field->size()) {
        ShowMessageByIdFmt(MsgNo(7201), {FieldCaption(control, row), std::to_string(field->size())});
        return false;
    }
    return true;
}

bool TDBForm::CheckTypedValues(int kind) {
    ui::PageControl* page = PageOfKind(kind);
    if (!page) return true;
    auto onPage = [page](const ui::Control& c) {
        for (const ui::Control* p = c.Parent(); p; p = p->Parent())
            if (p == page) return true;
        return false;
    };
    auto refuse = [&](ui::Control& c, unsigned message, std::initializer_list<std::string> args) {
        if (const ui::TabSheet* sheet = SheetOf(c)) page->SetActivePage(const_cast<ui::TabSheet*>(sheet));
        c.SetFocus();
        ShowMessageByIdFmt(message, args);
        return false;
    };
    // The boxes with a range, in the page's order, as far as the user can reach them.
    std::set<std::string> ranged;
    for (const auto& [key, range] : setRanges_)
        if (range.col < 0) ranged.insert(key.first);
    for (const auto& set : PageSets())
        for (const auto& r : set.ranges)
            if (r.col < 0) ranged.insert(platform::fs::toLowerAscii(r.control));
    for (const auto& row : Layout()) {
        if (!ranged.count(platform::fs::toLowerAscii(row.name))) continue;
        auto* box = control<ui::Control>(*this, row.name);
        if (!box || !onPage(*box) || !Reachable(*box, *page)) continue;
        if (const auto range = RangeOf(*box); !range || !range->okCheck) continue;
        if (CheckFieldRange(*box) != 0) return false;
    }
    // Dates and times the user changed (a stored text stays as it came, from an image for instance).
    for (const auto& set : PageSets())
        for (const auto& v : set.values) {
            if (v.value != ValueKind::Date && v.value != ValueKind::Time) continue;
            auto* edit = control<ui::Edit>(*this, v.control);
            if (!edit || !onPage(*edit) || edit->Text().empty()) continue;
            if (auto it = shownTexts_.find(edit); it != shownTexts_.end() && it->second == edit->Text())
                continue;
            const auto now = ui::application().clock().now();
            if (v.value == ValueKind::Date && !IsDate(edit->Text()))
                return refuse(*edit, MsgNo(7203), {FieldCaption(*edit), platform::clock::shortDateText(now)});
            if (v.value == ValueKind::Time && !IsTime(edit->Text()))
                return refuse(*edit, MsgNo(7204), {FieldCaption(*edit), platform::clock::timeText(now)});
        }
    // A parameter editor whose row has value texts takes one of them, of the values its row takes; the
    // refusal names the parameter (without the blanks a maker pads it with) and its texts.
    if (kind == NodeDPSlave || kind == NodeModul || kind == NodeCpu) {
        ui::Panel& box = kind == NodeDPSlave ? SlaveParaBox : ModulParaBox;
        for (int r = 0; r < ParaGrid.RowCount(); ++r) {
            if (ParaGrid.Cell(2, r).empty() || ParaGrid.Cell(10, r).empty()) continue;
            auto* editor = control<ui::ComboBox>(box, "edValue_" + std::to_string(r));
            if (!editor || !editor->Visible() || !DBFormParts().valueTexts) continue;
            const auto texts = DBFormParts().valueTexts(r);
            if (std::find(texts.begin(), texts.end(), editor->Text()) != texts.end()) continue;
            return refuse(*editor, MsgNo(7213), {ParameterName(r), ListText(texts)});
        }
    }
    return true;
}

// --- OK, cancel, help -----------------------------------------------------------------------------------

void TDBForm::OKBitBtnClick() {
    if (!TVForm1) return;
    ui::TreeNode* sel = TVForm1->TreeView1.Selected();
    if (!sel) return;
    const int kind = TTVForm1::NodeType(sel);
    const int position = sel->Index();
    if (!CheckTypedValues(kind)) return; // the edit state goes on
    // An OK stands whole or not at all: whatever its steps post (the row, the owner's I/O maps, the pool,
    // the slot numbers) is one transaction of the project's tables, which a program killed midway leaves
    // for the next open to take back. A refused OK takes it back at once, in every table, and the tables
    // are back on the record and edit the form shows: Abbrechen then has nothing to undo but the form.
    std::optional<platform::table::FolderTransaction> undo;
    try {
        undo.emplace(ProjectDataDir());
    } catch (const platform::table::TableError& e) {
        // The folder cannot be opened, or another program is changing the project's tables now.
        ShowChangeRefusal(e, FileErrorMessage());
        return;
    }
    const std::string caption = sel->Text(); // the record class renames the node before a refusal
    // False when a file could not be put back (a full disk, a read-only folder).
    auto takeBack = [&] {
        TVForm1->SetSelectedCaption(caption);
        try {
            undo->rollBack();
        } catch (const platform::table::TableError&) {
            return false;
        }
        return true;
    };
    // The post and what the indexed check changes in the same table (a slave's slot numbers) are one
    // batch of it: written once, when both are done, or not at all.
    TRecordClass* recordClass = RecordClassOf(kind);
    bool saved = false;
    int msg = 0;
    try {
        platform::table::BatchScope batch(recordClass ? recordClass->SaveTable(kind) : nullptr);
        saved = Rec.SaveRecord(kind);
        if (saved) msg = CheckNodeRecordIndexed(kind, position);
        batch.end();
        if (saved && !msg) undo->commit();
    } catch (const platform::table::TableError& e) {
        // A table that cannot be written names the cause (a read-only folder, a full disk, a keyed table,
        // another program's change); any other refusal is the platform's report. The edit state goes on:
        // OK again, or cancel.
        takeBack();
        ShowChangeRefusal(e, e.kind() == platform::table::ErrorKind::Io ? FileErrorMessage() : MsgNo(5318));
        return;
    }
    if (!saved || msg) {
        if (!takeBack()) ShowMessageById(FileErrorMessage());
        if (msg > 0) ShowMessageById(static_cast<unsigned>(msg)); // a negative one has been shown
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
    } else if (sender && !interfaceModule) {
        // A type of the user's own has no identifier in the GSD data: the one of the type chosen before
        // does not go with it, so OK asks for its identifier (a stored module keeps its own).
        ModulKennung.SetText("");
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
    // A row: the byte offset (up to three digits, clear of the name), the name (32 characters of a GSD
    // name), the value; together they leave the box room for its scroll bar. The hex grid lies above the
    // box (it stays in view while the editors scroll), so the rows start at the box's top.
    constexpr int NumberWidth = 26, NameWidth = 168, ValueWidth = 126;
    int k = 0;
    for (int r = 0; r < ParaGrid.RowCount(); ++r) {
        if (ParaGrid.Cell(2, r).empty()) continue;
        const int top = 22 * k;
        ++k;
        const std::string n = std::to_string(r);
        auto* panel = control<ui::Panel>(box, "paNum_" + n);
        if (!panel) panel = &box.add<ui::Panel>("paNum_" + n);
        panel->SetVisible(true);
        panel->SetBounds(0, top, NumberWidth, 22);
        panel->SetCaption(ParaGrid.Cell(1, r));
        auto* name = control<ui::Edit>(box, "edName_" + n);
        if (!name) name = &box.add<ui::Edit>("edName_" + n);
        name->SetVisible(true);
        name->ReadOnly = true;
        name->SetColor(clBtnFace);
        name->SetBounds(NumberWidth, top, NameWidth, 22);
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
        value->SetBounds(NumberWidth + NameWidth, top, ValueWidth, 22);
        // A module's slot number with a range is the program's: every OK numbers the slots from the modules'
        // places, so the box shows that number (the row's default) and takes no typing.
        const bool slot = kind == NodeModul &&
                          platform::fs::toLowerAscii(ParaGrid.Cell(3, r)) == "[slotnumber]" &&
                          !ParaGrid.Cell(1, r).empty() && !ParaGrid.Cell(7, r).empty();
        value->SetEnabled(!slot);
        const std::string& chosen = sender ? ParaGrid.Cell(11, r) : ParaGrid.Cell(13, r);
        value->SetText(slot              ? ParaGrid.Cell(6, r)
                       : !chosen.empty() ? chosen
                                         : ParaGrid.Cell(sender ? 6 : 12, r));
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
    // A value outside the row's limits stays as typed: the record's OK names it and its limits.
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
    for (const auto& set : PageSets())
        if (set.translate) set.translate(*this);
}
