/*
 * Keeps the record of a CPU node in step with the edit page, the I/O maps and the tree. LoadRecord
 * moves to the row, fills the form, reads the maps and notes the ranges the row reserves.
 * CheckRecord tests the page, and SaveRecord swaps the noted ranges for the page's and posts the
 * row, while CancelEdit restores the stored state. The free functions translate type codes and
 * names, lay out the DB1 grid for FillCpuGrid and convert a module's parameter bytes between the
 * GSD layout and the row layout. The members work on the shared DBForm and RangeEA, and most steps
 * on the form are passed over when DBForm is null.
 */
#include "configurator/profibus/ProfiCpu.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPMap.h"
#include "configurator/profibus/ProfiFormPages.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"

#include <algorithm>
#include <cstdio>

TCpu Cpu;

namespace {

using platform::table::Table;

// Lookups compare the first 11 characters of a name, so two names must differ within them. A new
// code must also fall into the bounds of S5Family or IecFamily, or its system parameters go
// unchecked.
constexpr struct {
    int code;
    const char* text;
} Models[] = {
    {1, "Toma 71"},       {2, "Toma 72"},       {3, "Toma 73"},       {4, "Toma 74"},
    {5, "Toma 71 NET"},   {6, "Toma 72 NET"},   {7, "Toma 73 NET"},   {8, "Toma 74 NET"},
    {9, "Toma 71 DP"},    {10, "Toma 72 DP"},   {11, "Toma 73 DP"},   {12, "Toma 74 DP"},
    {13, "Toma 71 SER"},  {14, "Toma 72 SER"},  {15, "Toma 73 SER"},  {16, "Toma 74 SER"},
    {100, "Toma 51"},     {101, "Toma 52"},     {102, "Toma 53"},     {103, "Toma 51 NET"},
    {104, "Toma 52 NET"}, {105, "Toma 53 NET"}, {106, "Toma 51 DP"},  {107, "Toma 52 DP"},
    {108, "Toma 53 DP"},  {109, "Toma 51 SER"}, {110, "Toma 52 SER"}, {111, "Toma 53 SER"},
    {112, "Kormalin"},
};

// Code 0 and the gap from 17 to 99 belong to neither family; LoadRecord treats 0 on its own.
bool S5Family(int code) {
    return code >= 1 && code <= 16;
}
bool IecFamily(int code) {
    return code >= 100 && code <= 112;
}

const ControlRef Controls[] = {
    {"CPUName", ControlKind::Edit},
    {"S5Zykluszeit", ControlKind::Edit},
    {"ObNummer", ControlKind::Edit},
    {"OBInterval", ControlKind::Edit},
    {"Zykluszeit", ControlKind::Edit},
    {"ZykOverride", ControlKind::Edit},
    {"Anlaufverzoegerung", ControlKind::Edit},
    {"Zeitraster", ControlKind::Edit},
    {"SlaveEStart", ControlKind::Edit},
    {"SlaveELen", ControlKind::Edit},
    {"SlaveAStart", ControlKind::Edit},
    {"SlaveALen", ControlKind::Edit},
    {"SlavePRM", ControlKind::Edit},
    {"SLaveDIAG", ControlKind::Edit},
    {"SlaveSTATE", ControlKind::Edit},
    {"S5TabSheet", ControlKind::TabSheet},
    {"IECTabSheet", ControlKind::TabSheet},
    {"ProzessabbildTabSheet", ControlKind::TabSheet},
    {"CpuEAdrVon1", ControlKind::Edit},
    {"CpuAAdrBis4", ControlKind::Edit},
};

// Dereferences DBForm without a test, so a caller must first make sure that the form exists, as
// ShowPage and CheckRecord do.
ui::Edit& Edit(const std::string& name) {
    return Need<ui::Edit>(*DBForm, name);
}

// An empty text counts as blank too; a tab does not.
bool Blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// A column the table lacks and a null value both read as an empty text, so callers need only one
// test for "not set".
std::string FieldText(Table& t, const char* name) {
    platform::table::Field* f = t.findField(name);
    return f && !f->isNull() ? f->asString() : std::string();
}

} // namespace

std::vector<std::string> CpuModelNames() {
    std::vector<std::string> names;
    for (const auto& m : Models)
        names.push_back(m.text);
    return names;
}

// Text after the 11th character is ignored: "Toma 71 NET x" still gives 5. A shorter name must
// match whole, so "Toma 71 x" gives -1.
int CpuCodeOf(const std::string& text) {
    const std::string key = text.substr(0, 11);
    for (const auto& m : Models)
        if (std::string(m.text).substr(0, 11) == key) return m.code;
    return -1;
}

// LoadRecord relies on the empty result for an unknown code: it then leaves the type box as it is.
std::string CpuTypeText(int code) {
    if (code == 0) return LoadMessage(TextNo(1615));
    for (const auto& m : Models)
        if (m.code == code) return m.text;
    return {};
}

// Lays out one running index of values, 16 to a row: the optional slave line, the module
// addresses, then a block for each module with parameters, which starts on a row of its own. Index
// 20 lands in row 1, column 5, because column 0 holds the label.
std::vector<std::vector<std::string>> CpuGridRows(Table& cpu, const std::filesystem::path& moduleTable) {
    constexpr int Rows = 64, Values = Rows * 16;
    std::vector<std::vector<std::string>> grid(Rows, std::vector<std::string>(17));
    // An index outside 0 to 1023 is dropped, so a long module table is cut at the end of the grid
    // instead of being written past it.
    auto put = [&](int v, const std::string& text) {
        if (v >= 0 && v < Values)
            grid[static_cast<std::size_t>(v / 16)][static_cast<std::size_t>(v % 16 + 1)] = text;
    };
    auto label = [&](int v, const std::string& text) {
        if (v >= 0 && v < Values) grid[static_cast<std::size_t>(v / 16)][0] = text;
    };
    // Goes up to the next start of a row and leaves an exact start alone: 16 stays 16, 17 becomes
    // 32.
    auto roundUp = [](int v) { return (v + 15) / 16 * 16; };
    int next = 0;
    const char* area[] = {"CpuSlaveEStart", "CpuSlaveELen", "CpuSlaveAStart", "CpuSlaveALen"};
    // The slave line appears only when all four start and length fields are filled. With one of
    // them blank it is left out, and the addresses begin in row 0.
    bool slave = true;
    for (const char* f : area)
        slave = slave && !FieldText(cpu, f).empty();
    if (slave) {
        for (int i = 0; i < 4; ++i)
            put(i, FieldText(cpu, area[i]));
        int v = 4;
        for (const char* f : {"CpuSlavePRM", "CpuSlaveDIAG", "CpuSlaveSTATE"}) {
            const std::string text = FieldText(cpu, f);
            // An unset field is shown as 255, not as a blank; these three values take cells 4 to 6
            // of the line.
            put(v++, text.empty() ? "255" : text);
        }
        label(0, "DPS:");
        // The slave line uses seven values but takes the whole row, so the addresses begin at the
        // next one.
        next = 16;
    }
    if (moduleTable.empty()) return grid;
    Table modules;
    modules.setDatabaseName(moduleTable.parent_path());
    modules.setTableName(moduleTable.filename().string());
    modules.open();
    label(next, "UAT:");
    // Each address takes two cells, a "0" and the address, with a module's input before its
    // output. A blank address takes no cells, so the pairs stay close together.
    for (modules.first(); !modules.eof(); modules.next())
        for (const char* f : {"I_Adress", "O_Adress"}) {
            const std::string a = FieldText(modules, f);
            if (a.empty()) continue;
            put(next++, "0");
            put(next++, a);
        }
    int position = roundUp(next);
    int count = 0;
    for (modules.first(); !modules.eof(); modules.next()) {
        // Counted before the test for parameters, so the label gives the module's place in the
        // table: if only the third module has parameters, its label is "P03:".
        ++count;
        platform::table::Field* has = modules.findField("HasPara");
        if (!has || has->isNull() || !has->asBoolean()) continue;
        const auto bytes = modules.fieldByName("Parameter").asBytes();
        char text[16];
        std::snprintf(text, sizeof text, "P%-.02d:", count);
        label(position, text);
        // Byte 0 counts the two head bytes as well, so the values start at index 2: a count of 7
        // gives the five bytes 2 to 6. The second bound of the loop stops at the end of the field
        // when byte 0 promises more than is stored.
        const int length = bytes.empty() ? 0 : bytes[0];
        for (int i = 2; i < length && i < static_cast<int>(bytes.size()); ++i) {
            std::snprintf(text, sizeof text, "%X", bytes[static_cast<std::size_t>(i)]);
            put(position + i - 2, text);
        }
        // With a count of 7 at position 32 the next block starts at 48 (37 rounded up). A count of
        // 2 or less takes no row, and the next module's label replaces this one.
        position = roundUp(position + std::max(length - 2, 0));
    }
    return grid;
}

TCpu::TCpu() : TDPRecord(NodeCpu, "DBModule") {}

std::span<const ControlRef> TCpu::ControlsUsed() {
    return Controls;
}

// Fills the current row and the page for a new CPU but does not post: the row stays open for
// SaveRecord to post or CancelEdit to drop.
void TCpu::SetDefaults(int, int, const std::string& caption) {
    Table& t = FamilyTable();
    t.edit();
    // Clearing every field first keeps values of another CPU out of the columns that get no
    // default below.
    for (int i = 0; i < t.fieldCount(); ++i)
        t.field(i).clear();
    t.fieldByName("CPUIndex").setAsInteger(0);
    t.fieldByName("CpuName").setAsString(caption);
    t.fieldByName("SlaveFamily").setAsString("I/O");
    t.fieldByName("StationTyp").setAsString("DPQ20");
    t.fieldByName("DBModule").setAsString("");
    t.fieldByName("Symboldateiname").setAsString("");
    t.fieldByName("SymboldateiAktiv").setAsBoolean(false);
    t.fieldByName("CpuNr").setAsInteger(1);
    const auto now = ui::application().clock().now();
    t.fieldByName("Datum").setAsString(platform::clock::shortDateText(now));
    t.fieldByName("Uhrzeit").setAsString(platform::clock::timeText(now));
    t.fieldByName("Zykluszeit").setAsInteger(500);
    t.fieldByName("ZykOverride").setAsInteger(0);
    t.fieldByName("Anlaufverzoegerung").setAsInteger(0);
    t.fieldByName("Zeitraster").setAsInteger(10);
    t.fieldByName("Anlaufart").setAsInteger(0);
    t.fieldByName("Softwareschutz").setAsBoolean(false);
    t.fieldByName("SperrePAAPAE").setAsBoolean(false);
    t.fieldByName("Flashsicherung").setAsInteger(1);
    t.fieldByName("StartNetzEin").setAsBoolean(true);
    // Both defaults are codes in Models, 101 of the IEC family and 1 of the S5 family, so the new
    // row passes into one of the family branches of LoadRecord and CheckRecord.
    t.fieldByName("CpuTyp").setAsInteger(ExternalMakeFile ? 101 : 1);
    t.fieldByName("IOCheck").setAsBoolean(false);
    t.fieldByName("OBNr").setAsInteger(13);
    t.fieldByName("ERTMbOffs").setAsInteger(0);
    if (DBForm) {
        DBForm->MasterAdresse.SetText("");
        DBForm->ShowFields(NodeCpu);
    }
    // The maps are cleared before they are written, so the new row does not inherit the occupancy
    // of the CPU shown before. The bounds are zeroed for the same reason: the first save must not
    // free ranges of that other CPU.
    RangeEA.ClearMaps();
    WriteMaps(NodeCpu);
    RangeEA.ReservedBounds.fill({});
    RangeEA.SlaveAreas.fill({});
}

bool TCpu::SaveRecord(int) {
    Table& t = FamilyTable();
    // Freeing comes before marking because old and new ranges may overlap. With old inputs 0 to 9
    // and new ones 5 to 14, the reverse order would leave 5 to 9 marked as free.
    RangeEA.ReleaseReservedRanges();
    RangeEA.MarkReservedRanges();
    t.edit();
    WriteMaps(NodeCpu);
    t.post();
    if (TVForm1) TVForm1->SetSelectedCaption(Text("CpuName"));
    return true;
}

void TCpu::LoadRecord(int, int position) {
    Table& t = FamilyTable();
    if (!t.active()) return;
    MoveToRecord(position);
    // An empty table has no row to show, except while a new row is being inserted and not yet
    // posted.
    if (t.isEmpty() && t.state() != platform::table::State::Insert) return;
    // The old station type of the CPU's DP side takes the new one at once.
    if (Text("StationTyp") == "ETQ20") {
        // Posted before the lookup at the end of this method, which reads StationTyp again and so
        // searches for the new name.
        t.edit();
        t.fieldByName("StationTyp").setAsString("DPQ20");
        t.post();
    }
    // An unreadable code is kept apart from code 0: LoadedType becomes 0 for both, but only a real
    // 0 hides the two tabs, while an unreadable code leaves them as they were.
    const auto code = NumberOf(Text("CpuTyp"));
    LoadedType = code.value_or(0);
    if (DBForm) {
        TDBForm& form = *DBForm;
        form.ShowFields(NodeCpu);
        const std::string text = code ? CpuTypeText(*code) : std::string();
        if (!text.empty()) form.CpuTyp.SetText(text);
        auto& s5 = Need<ui::TabSheet>(form, "S5TabSheet");
        auto& iec = Need<ui::TabSheet>(form, "IECTabSheet");
        if (code && *code == 0) {
            s5.SetTabVisible(false);
            iec.SetTabVisible(false);
            if (TVForm1) TVForm1->BBExport.SetEnabled(false);
        } else if (code && S5Family(*code)) {
            s5.SetTabVisible(true);
            iec.SetTabVisible(false);
            if (TVForm1) TVForm1->BBExport.SetEnabled(true);
        } else if (code && IecFamily(*code)) {
            s5.SetTabVisible(false);
            iec.SetTabVisible(true);
            if (TVForm1) TVForm1->BBExport.SetEnabled(true);
        }
        // Decided by the text in the box, so it must follow SetText above: "Toma 71 DP" shows the
        // panel, "Toma 71 NET" hides it.
        form.DPPanel.SetVisible(form.CpuTyp.Text().find("DP") != std::string::npos);
        SetCpuSystemRanges(form, code.value_or(0));
    }
    ReadMaps(NodeCpu);
    // The bounds the maps hold for this CPU: its save frees them before it marks the page's ranges.
    RangeEA.StoreReservedRanges();
    // FindGsdByModel does not touch `file` when no model matches, so it must start out empty.
    // Without a match GSDSlave keeps the file it had loaded before.
    std::string file;
    GSDSlave.FindGsdByModel(Text("StationTyp"), file);
    if (!file.empty()) GSDSlave.LoadGsd(file);
}

void TCpu::CancelEdit(int) {
    Table& t = FamilyTable();
    // The tree's edit is ended even when the table is closed. A nonzero result, or a table left
    // empty by the cancel, means that there is no stored row to go back to.
    const int wasNew = TVForm1 ? TVForm1->EndEdit(1) : 0;
    if (!t.active()) return;
    t.cancel();
    if (wasNew || t.isEmpty()) return;
    // The same sequence as in LoadRecord: the maps come first, since the stored bounds must fit
    // the maps that the next save works on.
    ReadMaps(NodeCpu);
    if (DBForm) DBForm->ShowFields(NodeCpu);
    RangeEA.StoreReservedRanges();
}

void TCpu::ShowPage(int) {
    if (!DBForm) return;
    DBForm->ShowOnly(DBForm->CPUPageControl);
    Edit("CPUName").SetFocus();
}

void TCpu::AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) {
    AddRowNodes(parent, dir, table, [this](Table&) { return Text("CpuName"); });
}

// Gives 0 when there is nothing to object to or no form, and -1 after the message for a type that
// is not in the list; other failures go through Refuse. The checks run from general to special, so
// a wrong type is reported before any value that depends on it.
int TCpu::CheckRecord(int) {
    if (!DBForm) return 0;
    TDBForm& form = *DBForm;
    // Taken from the record, not from the box. An unreadable code becomes -1, which is in neither
    // family, so the system parameters are then skipped.
    const int code = NumberOf(Text("CpuTyp")).value_or(-1);
    // The type box takes the types of its list only: a typed text names no type and changes no code.
    const auto& types = form.CpuTyp.Items();
    if (std::find(types.begin(), types.end(), form.CpuTyp.Text()) == types.end()) {
        // The page is brought to the front first so that the box is visible when it receives the
        // focus.
        form.CPUPageControl.SetActivePage(&Need<ui::TabSheet>(form, "CpuTabSheet"));
        form.CpuTyp.SetFocus();
        ShowMessageByIdFmt(MsgNo(7205), form.FieldCaption(form.CpuTyp));
        return -1;
    }
    // The CPU's name, date and time.
    for (const char* name : {"CPUName", "Datum", "Uhrzeit"})
        if (Blank(Edit(name).Text())) return Refuse(EmptyValue(Edit(name)));
    // The system parameters of the CPU's family, each against the range its box carries for the CPU's
    // type: the first failure ends the check.
    auto system = [&](std::initializer_list<const char*> names) -> Refusal {
        // An empty Refusal tests as false, so the loop goes on until a value fails; the names are
        // therefore listed in the order in which failures should be reported.
        for (const char* name : names)
            if (Refusal r = RangeRefusal(Edit(name))) return r;
        return {};
    };
    if (S5Family(code)) {
        if (Refusal r = system({"S5Zykluszeit", "ObNummer", "OBInterval"})) return Refuse(r);
    } else if (IecFamily(code)) {
        // The CPU number is asked on the IEC page of every IEC type.
        if (Refusal r = RangeRefusal(Edit("CpuNr"))) return Refuse(r);
        if (Refusal r = system({"Zykluszeit", "ZykOverride", "Anlaufverzoegerung", "Zeitraster"}))
            return Refuse(r);
    }
    // The process image: every test runs, the last failure is shown.
    Refusal last = ReservedRangeRefusal("Cpu");
    // Kept apart from `last`, because a failure in the slave areas takes precedence over one in
    // the reserved ranges, whichever was found first.
    Refusal area;
    auto single = [&](const char* name) {
        if (Refusal r = RangeRefusal(Edit(name))) area = r;
    };
    // An area needs its start and its length; the sum may reach 255, not 256.
    auto length = [&](const char* startName, const char* name) {
        // A blank start with a blank length is accepted as "no area"; one without the other is
        // refused at the field that is blank.
        ui::Edit& e = Edit(name);
        ui::Edit& from = Edit(startName);
        if (Blank(e.Text())) {
            if (!Blank(from.Text())) area = EmptyValue(e);
            return;
        }
        // A start that is filled but unusable adds no refusal here, because `single` has tested
        // the same edit just before. No maximum can be worked out from it.
        const auto start = NumberOf(from.Text());
        if (!start || *start < 0 || *start > 255) {
            if (Blank(from.Text())) area = EmptyValue(from);
            return;
        }
        // A start of 200 leaves at most 55 for the length, while a start of 100 is held to the
        // limit of 64.
        const int max = std::min(64, 255 - *start);
        if (!NumberWithin(e.Text(), 0, max)) area = OutsideRange(e, 0, max);
    };
    // Each failure overwrites the one before, so the order of these calls decides which is shown:
    // a fault in SlaveSTATE wins over one in SlaveEStart. Each start must precede its length.
    single("SlaveEStart");
    length("SlaveEStart", "SlaveELen");
    single("SlaveAStart");
    length("SlaveAStart", "SlaveALen");
    single("SlavePRM");
    single("SLaveDIAG");
    single("SlaveSTATE");
    return Refuse(area ? area : last);
}

void TCpu::ReadMaps(int kind) {
    ReadOwnerMaps(NodeCpu, kind);
}

void TCpu::WriteMaps(int kind) {
    WriteOwnerMaps(NodeCpu, kind);
}

void TCpu::FillCpuGrid() {
    if (!DBForm) return;
    ui::StringGrid& grid = DBForm->CpuGrid;
    Table& t = FamilyTable();
    std::filesystem::path modules;
    ui::TreeNode* node = TVForm1 ? TVForm1->CurrentNode : nullptr;
    // The module table is used only when the current node is a CPU with children whose table name
    // is found in the project folder. Otherwise the path stays empty and the grid shows the CPU's
    // own values alone.
    if (node && TTVForm1::NodeType(node) == NodeCpu && node->Count() > 0)
        if (const TNodeInfo* info = TTVForm1::Info(node); info && !info->ChildTable.empty())
            if (const auto file = platform::fs::findCaseInsensitive(ProjectDataDir(), info->ChildTable))
                modules = *file;
    std::vector<std::vector<std::string>> rows;
    if (t.active() && (!t.isEmpty() || t.state() == platform::table::State::Insert))
        rows = CpuGridRows(t, modules);
    // Every cell is written, those without a value with an empty text, so nothing of the CPU shown
    // before remains.
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetCell(c, r,
                         r < static_cast<int>(rows.size()) && c < 17
                             ? rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]
                             : std::string());
}

std::array<std::uint8_t, 255> CpuModuleParameter(std::span<const std::uint8_t> gsdBytes, int position) {
    std::array<std::uint8_t, 255> row{};
    const std::size_t n = std::min(gsdBytes.size(), row.size() - CpuModuleParameterHead);
    // Without bytes even the head stays zero. CpuModuleParameterBytes takes a first byte below 2
    // as "no parameters", so a head of 2 is never written for an empty module.
    if (n == 0) return row;
    // Five GSD bytes at position 3 give 7, 3 and then the five bytes; the rest of the 255 stays
    // zero.
    row[0] = static_cast<std::uint8_t>(n + CpuModuleParameterHead);
    row[1] = static_cast<std::uint8_t>(position);
    std::copy_n(gsdBytes.begin(), n, row.begin() + CpuModuleParameterHead);
    return row;
}

void CpuModuleParameterBytes(std::span<const std::uint8_t> stored, std::span<std::uint8_t> buffer) {
    std::fill(buffer.begin(), buffer.end(), 0);
    if (stored.empty() || stored[0] < CpuModuleParameterHead) return;
    const std::size_t counted = stored[0] - static_cast<std::size_t>(CpuModuleParameterHead);
    // With fewer than two stored bytes this gives 0; a plain subtraction would wrap round to a
    // huge unsigned number.
    const std::size_t there = stored.size() - std::min<std::size_t>(stored.size(), CpuModuleParameterHead);
    // The smallest of three limits wins: a first byte of 7 announces five bytes, but a field of
    // five bytes in all holds only three after the head, so three are copied.
    const std::size_t n = std::min({counted, there, buffer.size()});
    std::copy_n(stored.begin() + CpuModuleParameterHead, n, buffer.begin());
}
