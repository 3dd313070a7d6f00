/*
 * Keeps track of which of the 256 input and 256 output byte addresses are taken, and by what kind
 * of owner. The reserved ranges, DP slave areas, modules and master images shown here all mark and
 * free cells through OccupyRange and ReleaseRange, which write through SetRange and then tell the
 * `changed` callback. Page texts feed the maps: the remembered reserved texts say what to free
 * later, so they must be used for freeing before the page is read again. A walk over a master
 * image passes each module through the module page's boxes, so that it shares the length and
 * collision code of a module edited by hand. Operations that can fail halfway copy both maps first
 * and put them back.
 */
#include "configurator/profibus/ProfiDPMap.h"

#include "common/MMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "configurator/profibus/ProfiDPImp.h"
#include "configurator/profibus/ProfiDpGSD2.h"
#include "platform/fs/fs.h"

#include <charconv>
#include <filesystem>

TRangeEA RangeEA;

namespace {

// The analog module families of the module catalogue, whose automatic addresses start at 128.
constexpr const char* AnalogPrefixes[] = {"2AI", "2AO", "4AI", "4AO", "8AI", "8AO"};

int CurrentKind() {
    return TVForm1 ? TVForm1->CurrentNodeType() : -1;
}

// Null when there is no parameter form. EditText turns a null into an empty text and EmptyEdit
// then does nothing, so the range code can run without a page.
ui::Edit* PageEdit(const std::string& name) {
    return DBForm ? ui::control<ui::Edit>(*DBForm, name) : nullptr;
}

std::string EditText(const std::string& name) {
    const ui::Edit* e = PageEdit(name);
    return e ? e->Text() : std::string();
}

void EmptyEdit(const std::string& name) {
    if (ui::Edit* e = PageEdit(name)) e->SetText("");
}

// The names of the 16 reserved-range edits of the master page (prefix "") or the CPU page ("Cpu"), in
// the order of the remembered bounds.
std::string BoundEdit(const std::string& prefix, int index) {
    // The index packs three choices: 8 and up is output, pairs count the ranges, odd is the last
    // address. Index 11 gives output, (11 % 8) / 2 + 1 = 2 and last, so "AAdrBis2", or
    // "CpuAAdrBis2" on the CPU page.
    const bool output = index >= 8;
    const int range = (index % 8) / 2 + 1;
    const bool last = index % 2 == 1;
    return prefix + (output ? "AAdr" : "EAdr") + (last ? "Bis" : "Von") + std::to_string(range);
}

// The CPU page's edits of the 7 DP slave areas, in the order of the remembered areas.
constexpr const char* SlaveAreaEdits[] = {"SlaveEStart", "SlaveELen", "SlaveAStart", "SlaveALen",
                                          "SlavePRM",    "SLaveDIAG", "SlaveSTATE"};

std::string OwnerPrefix(int kind) {
    return kind == NodeCpu ? "Cpu" : "";
}

// Input and output byte counts of an identifier text; 0 and 0 for a text that does not decode.
std::pair<int, int> IOLengths(const std::string& identifier) {
    int in = 0, out = 0;
    try {
        GSDModul.GetIOLengths(identifier, in, out);
    } catch (const TGsdError&) {
        // The counts are passed by reference and may be half filled when the parser throws, so
        // fixed zeros are returned instead of them.
        return {0, 0};
    }
    return {in, out};
}

} // namespace

// Blanks around the number are skipped, but the whole rest must be digits: " 12 " gives 12, while
// "12a" and "1 2" give nothing. A value too large for int also gives nothing, through the error
// code.
std::optional<int> NumberOf(const std::string& text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    const auto e = text.find_last_not_of(' ');
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    // from_chars does not accept a leading plus sign, so it is stepped over here. A lone "+"
    // leaves an empty range, which from_chars reports as an error.
    if (*first == '+') ++first;
    int value = 0;
    const auto [p, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || p != last) return std::nullopt;
    return value;
}

// --- range primitives -----------------------------------------------------------------------------------

void TRangeEA::notify(int map, int first, int last) {
    // The callback is optional; the constructor clears the maps before one can be set. Callers
    // write their entries first, so a callback that reads the map sees the finished range.
    if (!changed) return;
    for (int a = first; a <= last; ++a)
        changed(map, a);
}

void TRangeEA::ClearMaps() {
    InputMapEntries.fill(MapFree);
    OutputMapEntries.fill(MapFree);
    notify(InputMap, 0, 255);
    notify(OutputMap, 0, 255);
}

// An address outside the map reads as free here, whereas RangeOccupied counts it as occupied. A
// loop over GetCell alone therefore does not notice a range that runs past 255.
bool TRangeEA::GetCell(int address, int map, int& kind) const {
    if (address < 0 || address > 255) {
        kind = MapFree;
        return false;
    }
    kind = Map(map)[static_cast<std::size_t>(address)];
    return kind != MapFree;
}

bool TRangeEA::RangeOccupied(int first, int last, int map) const {
    // Out of bounds counts as occupied, which makes OccupyRange refuse such a range as a whole.
    // With both bounds inside but last below first, the loop does not run and the range counts as
    // free.
    if (first < 0 || first > 255 || last < 0 || last > 255) return true;
    for (int a = first; a <= last; ++a)
        if (Map(map)[static_cast<std::size_t>(a)] != MapFree) return true;
    return false;
}

void TRangeEA::SetRange(int first, int last, int kind, int map) {
    // A range with a bound outside the map is dropped whole, not clipped: 250 to 260 changes
    // nothing, not even 250 to 255.
    if (first < 0 || first > 255 || last < 0 || last > 255) return;
    for (int a = first; a <= last; ++a)
        Map(map)[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(kind);
    notify(map, first, last);
}

// All or nothing: the whole range is tested before the first cell is written, so a refusal leaves
// the map untouched.
bool TRangeEA::OccupyRange(int first, int last, int kind, int map) {
    if (RangeOccupied(first, last, map)) return false;
    SetRange(first, last, kind, map);
    return true;
}

void TRangeEA::ReleaseRange(int first, int last, int map) {
    SetRange(first, last, MapFree, map);
}

// --- reserved ranges and DP slave areas -----------------------------------------------------------------

void TRangeEA::StoreReservedRanges() {
    const int kind = CurrentKind();
    // On any other node the remembered texts stay as they are, because its page has no such edits
    // to read.
    if (kind != NodeDPHost && kind != NodeCpu) return;
    for (int i = 0; i < 16; ++i)
        ReservedBounds[static_cast<std::size_t>(i)] = EditText(BoundEdit(OwnerPrefix(kind), i));
    if (kind == NodeCpu)
        for (int i = 0; i < 7; ++i)
            SlaveAreas[static_cast<std::size_t>(i)] = EditText(SlaveAreaEdits[i]);
}

// Works from the remembered texts, not from the page, since the edits may have changed after the
// marking. It must run before MarkReservedRanges, which overwrites these texts.
void TRangeEA::ReleaseReservedRanges() {
    for (int i = 0; i < 4; ++i)
        for (int map : {InputMap, OutputMap}) {
            // Position of the range's first bound among the 16 texts; the last bound follows it.
            // Input ranges start at 0, 2, 4 and 6, output ranges at 8, 10, 12 and 14.
            const int base = (map == OutputMap ? 8 : 0) + 2 * i;
            const auto first = NumberOf(ReservedBounds[static_cast<std::size_t>(base)]);
            const auto last = NumberOf(ReservedBounds[static_cast<std::size_t>(base + 1)]);
            if (!first || !last || *last < *first) continue;
            // A range that now also holds a module's cells stays as it is.
            bool onlyReserved = true;
            for (int a = *first; a <= *last; ++a) {
                int kind = 0;
                GetCell(a, map, kind);
                if (kind != MapFree && kind != MapX) onlyReserved = false;
            }
            if (onlyReserved) ReleaseRange(*first, *last, map);
        }
    if (CurrentKind() != NodeCpu) return;
    // The areas are freed without the test for foreign cells made above. The fixed sizes of 24, 6
    // and 2 bytes must match the counts in MarkReservedRanges, or cells would stay marked: a start
    // of 100 in area 4 frees 100 to 123.
    auto area = [this](int i) { return NumberOf(SlaveAreas[static_cast<std::size_t>(i)]); };
    if (area(0) && area(1)) ReleaseRange(*area(0), *area(0) + *area(1) - 1, InputMap);
    if (area(2) && area(3)) ReleaseRange(*area(2), *area(2) + *area(3) - 1, OutputMap);
    if (area(4)) ReleaseRange(*area(4), *area(4) + 23, InputMap);
    if (area(5)) ReleaseRange(*area(5), *area(5) + 5, OutputMap);
    if (area(6)) ReleaseRange(*area(6), *area(6) + 1, InputMap);
}

// Reads the page into the remembered texts, then marks range by range, so an earlier range can
// make a later one fail. For example, with 10 to 20 marked, a second input range 15 to 30 is
// refused, while the same numbers as an output range are not affected. One refusal does not stop
// the others.
void TRangeEA::MarkReservedRanges() {
    StoreReservedRanges();
    const int owner = CurrentKind();
    const std::string prefix = OwnerPrefix(owner);
    for (int i = 0; i < 4; ++i)
        for (int map : {InputMap, OutputMap}) {
            const int base = (map == OutputMap ? 8 : 0) + 2 * i;
            std::string& firstText = ReservedBounds[static_cast<std::size_t>(base)];
            std::string& lastText = ReservedBounds[static_cast<std::size_t>(base + 1)];
            if (firstText.empty() || lastText.empty()) continue;
            const auto first = NumberOf(firstText);
            const auto last = NumberOf(lastText);
            bool refused = !first || !last;
            if (!refused && *last < *first) continue; // marks nothing
            if (!refused) {
                // Any taken cell refuses the range, even one of kind MapX from another reserved
                // range. That is why the old marks have to be released first.
                for (int a = *first; a <= *last && !refused; ++a) {
                    int kind = 0;
                    refused = GetCell(a, map, kind);
                }
                // The loop above reads addresses outside the map as free; this call is what
                // refuses a range such as 250 to 260.
                if (!refused) refused = !OccupyRange(*first, *last, MapX, map);
            }
            if (refused) {
                if (trial_)
                    trial_->push_back({BoundEdit(prefix, base), first.value_or(0), last.value_or(0),
                                       TakenIn(first.value_or(0), last.value_or(0), map)});
                // A refused range must also be forgotten here; otherwise the next
                // ReleaseReservedRanges would try to free cells that this range never marked.
                firstText.clear();
                lastText.clear();
                if (!trial_ && (owner == NodeDPHost || owner == NodeCpu)) {
                    EmptyEdit(BoundEdit(prefix, base));
                    EmptyEdit(BoundEdit(prefix, base + 1));
                }
            }
        }
    if (owner != NodeCpu) return;
    // The CPU's DP slave areas: start and length edits, or the single edit, emptied when refused.
    struct Area {
        // `start` and `length` are positions in SlaveAreas and SlaveAreaEdits. A length of -1
        // means that the area has no length edit and uses the fixed `count`.
        int start, length, count, map;
    };
    const Area areas[] = {{0, 1, 0, InputMap},
                          {2, 3, 0, OutputMap},
                          {4, -1, 24, InputMap},
                          {5, -1, 6, OutputMap},
                          {6, -1, 2, InputMap}};
    for (const Area& a : areas) {
        std::string& startText = SlaveAreas[static_cast<std::size_t>(a.start)];
        const auto start = NumberOf(startText);
        int count = a.count;
        if (a.length >= 0) {
            const auto length = NumberOf(SlaveAreas[static_cast<std::size_t>(a.length)]);
            if (!start || !length) continue;
            count = *length;
        } else if (!start) {
            continue;
        }
        // The last address is start + count - 1, so start 100 and length 16 take 100 to 115. On
        // success nothing else is to be done; the rest of the loop handles a refusal.
        if (OccupyRange(*start, *start + count - 1, MapIP, a.map)) continue;
        startText.clear();
        if (a.length >= 0) SlaveAreas[static_cast<std::size_t>(a.length)].clear();
        if (trial_) {
            trial_->push_back({SlaveAreaEdits[a.start], *start, *start + count - 1,
                               TakenIn(*start, *start + count - 1, a.map)});
            continue;
        }
        EmptyEdit(SlaveAreaEdits[a.start]);
        if (a.length >= 0) EmptyEdit(SlaveAreaEdits[a.length]);
    }
}

std::string TRangeEA::TakenIn(int first, int last, int map) const {
    // Runs of taken addresses: "0", "100-101, 103".
    std::string taken;
    // The range is clipped to the map, so a range reaching past 255 lists just its taken cells
    // inside. With 100, 101 and 103 taken, 98 to 105 gives "100-101, 103": the inner loop extends
    // the run to 101, and the search goes on behind it.
    for (int a = std::max(first, 0); a <= std::min(last, 255); ++a) {
        int kind = 0;
        if (!GetCell(a, map, kind)) continue;
        int end = a;
        while (end < std::min(last, 255) && GetCell(end + 1, map, kind))
            ++end;
        taken += (taken.empty() ? "" : ", ") + std::to_string(a) + (end > a ? "-" + std::to_string(end) : "");
        a = end;
    }
    return taken;
}

std::vector<TRangeEA::Unmarkable> TRangeEA::UnmarkableRanges() {
    const auto inputs = InputMapEntries, outputs = OutputMapEntries;
    const auto bounds = ReservedBounds;
    const auto areas = SlaveAreas;
    // The callback is taken away for the trial, so that a listener does not follow changes that
    // are undone below. A moved-from function has no defined content, hence the explicit null.
    const auto told = std::move(changed);
    changed = nullptr;
    std::vector<Unmarkable> refused;
    trial_ = &refused;
    // The release comes first so that the owner's own old marks do not count as collisions. It
    // needs the old remembered texts, which the marking then replaces with those on the page.
    ReleaseReservedRanges();
    MarkReservedRanges();
    // The pointer refers to a local list, so it is reset before returning; while it is set,
    // MarkReservedRanges reports refusals instead of emptying edits.
    trial_ = nullptr;
    InputMapEntries = inputs;
    OutputMapEntries = outputs;
    ReservedBounds = bounds;
    SlaveAreas = areas;
    changed = told;
    return refused;
}

// --- modules --------------------------------------------------------------------------------------------

void TRangeEA::ReleaseModuleAddresses() {
    platform::table::Table& t = DataModule1().DPModulTable1;
    // An empty table still has a usable current row while a new record is being inserted, so that
    // state is let through.
    if (!t.active() || (t.isEmpty() && t.state() != platform::table::State::Insert)) return;
    auto integer = [&](const char* name) -> std::optional<int> {
        platform::table::Field* f = t.findField(name);
        if (!f || f->isNull()) return std::nullopt;
        return f->asInteger();
    };
    // For the interface module the `Kennung` field holds the path of its master image, whose
    // modules have cells of their own to free.
    if (platform::table::Field* type = t.findField("ModulTyp");
        type && type->asString() == DPMasterInterfaceModule)
        ReleaseMasterImage(t.fieldByName("Kennung").asString());
    // A missing length counts as 0, and the range then ends before it starts and frees nothing.
    // Address 10 with length 4 frees 10 to 13. A missing address skips its map.
    const int in = integer("I_Adress_Len").value_or(0), out = integer("O_Adress_Len").value_or(0);
    InputLength = static_cast<std::uint8_t>(in);
    OutputLength = static_cast<std::uint8_t>(out);
    if (const auto a = integer("I_Adress_Img")) ReleaseRange(*a, *a + in - 1, InputMap);
    if (const auto a = integer("O_Adress_Img")) ReleaseRange(*a, *a + out - 1, OutputMap);
}

// Takes the addresses and the identifier from the page's boxes, not from the table, and derives
// the byte counts from the identifier. WalkMasterImage relies on this by filling the boxes before
// each call.
bool TRangeEA::CheckModuleAddresses(int mode, int kind) {
    if (!DBForm) return true;
    TDBForm& form = *DBForm;
    ModulEAdrText = form.ModulEAdr.Text();
    ModulAAdrText = form.ModulAAdr.Text();
    const auto [in, out] = IOLengths(form.ModulKennung.Text());
    InputLength = static_cast<std::uint8_t>(in);
    OutputLength = static_cast<std::uint8_t>(out);
    auto collides = [&](const std::string& text, int count, int map) {
        const auto first = NumberOf(text);
        // An empty or non-numeric address is no collision; such a module simply occupies nothing.
        if (!first) return false;
        for (int a = *first; a < *first + count; ++a) {
            int k = 0;
            if (GetCell(a, map, k)) return true;
        }
        return false;
    };
    auto refuse = [&](unsigned message, ui::ComboBox& box) {
        if (mode != 2) {
            form.ModulEAdr.SetText("");
            form.ModulAAdr.SetText("");
        }
        ShowMessageById(message);
        form.DPModulPageControl.SetActivePage(form.DPModulPageControl.Pages().front());
        box.SetFocus();
        return false;
    };
    // Both ranges are tested before either is occupied, so a refused output leaves no input cells behind.
    if (collides(ModulEAdrText, in, InputMap)) return refuse(MsgNo(7011), form.ModulEAdr);
    if (collides(ModulAAdrText, out, OutputMap)) return refuse(MsgNo(7012), form.ModulAAdr);
    if (mode == 1) {
        // A range that reaches past 255 cannot be marked and stays unmarked.
        if (const auto a = NumberOf(ModulEAdrText); a && in > 0) OccupyRange(*a, *a + in - 1, kind, InputMap);
        if (const auto a = NumberOf(ModulAAdrText); a && out > 0)
            OccupyRange(*a, *a + out - 1, kind, OutputMap);
    }
    return true;
}

// Tries each start address upward and takes the first range that is wholly free: from 128 with 4
// bytes and 128 to 129 taken, it offers 130. The last start tried for 4 bytes is 252. It fills the
// boxes but marks nothing in the maps.
void TRangeEA::AssignFreeAddresses(int inputs, int outputs, int start) {
    if (!DBForm) return;
    TDBForm& form = *DBForm;
    auto search = [&](ui::ComboBox& box, int count, int map, unsigned message) {
        if (!box.Enabled()) return;
        // Only a range that fits below 256 is offered: one reaching past it could never be marked.
        for (int a = std::max(start, 0); a + std::max(count, 1) - 1 <= 255; ++a)
            if (!RangeOccupied(a, a + std::max(count, 1) - 1, map)) {
                box.SetText(std::to_string(a));
                return;
            }
        ShowMessageById(message);
        box.SetText("");
    };
    search(form.ModulEAdr, inputs, InputMap, MsgNo(7009));
    search(form.ModulAAdr, outputs, OutputMap, MsgNo(7010));
}

int TRangeEA::AutoStart(const std::string& moduleType) {
    for (const char* p : AnalogPrefixes)
        if (moduleType.rfind(p, 0) == 0) return 128;
    // The family must stand at the very start of the type text; a type that has it further on
    // starts at 0.
    return 0;
}

void TRangeEA::AutoAddress() {
    if (!DBForm) return;
    TDBForm& form = *DBForm;
    const std::string identifier = form.ModulKennung.Text();
    if (identifier.empty()) {
        ShowMessageById(MsgNo(7015));
        return;
    }
    const auto [in, out] = IOLengths(identifier);
    InputLength = static_cast<std::uint8_t>(in);
    OutputLength = static_cast<std::uint8_t>(out);
    const int start = AutoStart(form.ModulTyp.Text());
    // Freed first, so that the module's own old addresses can be offered again. The call also sets
    // InputLength and OutputLength from the stored record, so the search below uses the local
    // counts taken from the page.
    ReleaseModuleAddresses();
    AssignFreeAddresses(in, out, start);
}

// --- the DP master image of an interface module ---------------------------------------------------------

namespace {

// The image file whole; nothing when it cannot be read.
std::optional<dpimage::Bytes> ReadImage(const std::string& path) {
    const auto text = platform::fs::readFile(path);
    if (!text) return std::nullopt;
    return dpimage::Bytes(text->begin(), text->end());
}

} // namespace

// The boxes serve as working fields: the caller reads the addresses and the identifier back from
// them. An entry without an input or output address empties that box, which later reads as no
// range.
void TRangeEA::ReadImageModule(const dpimage::ModuleEntry& entry, const std::string& gsdPath) {
    if (!DBForm) return;
    TDBForm& form = *DBForm;
    form.ModulEAdr.SetText(entry.in ? std::to_string(*entry.in) : std::string());
    form.ModulAAdr.SetText(entry.out ? std::to_string(*entry.out) : std::string());
    std::string identifier;
    if (!gsdPath.empty() && GSD.ReadModuleIdentifier(gsdPath, entry.type, identifier) != 0)
        identifier.clear();
    // Fallback when the slave has no GSD path, or the file gives no identifier for this module
    // type.
    if (identifier.empty()) identifier = std::to_string(entry.identifier);
    form.ModulKennung.SetText(identifier);
}

int TRangeEA::WalkMasterImage(dpimage::ByteSpan image, int mode) {
    if (image.size() < dpimage::FirstSlave) return MsgNo(5604);
    // Each module entry asks its slave's GSD file for the module's identifiers: each file is read once.
    const TGsdReadScope oneReading;
    const auto records = dpimage::SlaveRecords(image);
    if (!records) return MsgNo(5604);
    // Overwritten for each slave, so at the end it speaks for the last one. It stays false when
    // the image has no slave records at all.
    bool lastHadModule = false;
    for (const dpimage::SlaveRecord& record : *records) {
        const auto entries = dpimage::WalkModuleEntries(image, record);
        if (!entries) return MsgNo(5604);
        const std::string gsd = TProfiParaImp::SlaveGsdPath(image, record.position);
        lastHadModule = !entries->empty();
        for (const dpimage::ModuleEntry& entry : *entries) {
            ReadImageModule(entry, gsd);
            if (mode == 1 || mode == 2) {
                if (!CheckModuleAddresses(mode, MapDP)) return MsgNo(5555);
                continue;
            }
            // Any other mode releases. The byte counts come from the identifier that
            // ReadImageModule has just put into the box, as they do when occupying, so the same
            // cells are freed.
            const auto [in, out] = IOLengths(DBForm ? DBForm->ModulKennung.Text() : std::string());
            if (entry.in && in > 0) ReleaseRange(*entry.in, *entry.in + in - 1, InputMap);
            if (entry.out && out > 0) ReleaseRange(*entry.out, *entry.out + out - 1, OutputMap);
        }
    }
    // Releasing accepts a last slave without modules; testing and occupying report it as 5555.
    return mode == 5 || lastHadModule ? 0 : MsgNo(5555);
}

int TRangeEA::OccupyMasterImage(const std::string& path) {
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // file and gives 0.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    const auto image = ReadImage(path);
    if (!image) return MsgNo(5604);
    if (DBForm) {
        DBForm->ModulEAdr.SetEnabled(true);
        DBForm->ModulAAdr.SetEnabled(true);
    }
    // The test pass, then the occupation; a module that collides with one of the same image before it
    // fails the occupation, which then leaves the maps as they were.
    const auto input = InputMapEntries, output = OutputMapEntries;
    // The test pass marks nothing, so it needs no undoing. It also cannot see two modules of the
    // image that both want address 20; the second pass finds that when it reaches the second one.
    int result = WalkMasterImage(*image, 2);
    if (result == 0) {
        result = WalkMasterImage(*image, 1);
        if (result != 0) {
            InputMapEntries = input;
            OutputMapEntries = output;
            // The arrays were put back directly, past SetRange, so the listener has to be told
            // about every cell.
            notify(InputMap, 0, 255);
            notify(OutputMap, 0, 255);
        }
    }
    if (DBForm) {
        for (ui::ComboBox* box : {&DBForm->ModulEAdr, &DBForm->ModulAAdr}) {
            box->SetText("");
            box->SetEnabled(false);
        }
    }
    return result;
}

int TRangeEA::ReleaseMasterImage(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    const auto image = ReadImage(path);
    if (!image) return MsgNo(5604);
    // A damaged image frees nothing; the page's boxes, the walk's working fields, are left as they were.
    const auto input = InputMapEntries, output = OutputMapEntries;
    std::string kept[3];
    if (DBForm)
        kept[0] = DBForm->ModulEAdr.Text(), kept[1] = DBForm->ModulAAdr.Text(),
        kept[2] = DBForm->ModulKennung.Text();
    // Mode 5 tests no collisions, so the walk can fail only with 5604. It may have freed the
    // modules of earlier slaves by then, which is why the maps are restored below.
    const int result = WalkMasterImage(*image, 5);
    if (DBForm) {
        DBForm->ModulEAdr.SetText(kept[0]);
        DBForm->ModulAAdr.SetText(kept[1]);
        DBForm->ModulKennung.SetText(kept[2]);
    }
    if (result != 0) {
        InputMapEntries = input;
        OutputMapEntries = output;
        notify(InputMap, 0, 255);
        notify(OutputMap, 0, 255);
    }
    return result;
}

long MapCellColor(int kind, int address, int ownFirst, int ownCount, bool interfaceModuleShown) {
    constexpr long White = 0xFFFFFF, Red = 0x0000FF, Yellow = 0x00FFFF, Aqua = 0xFFFF00, PaleAqua = 0xFFFFC8,
                   Lime = 0x00FF00, PaleLime = 0xC8FFC8;
    // The end is exclusive: first 10 and count 4 cover 10 to 13. A negative first means that no
    // own range is shown.
    const bool own = ownFirst >= 0 && address >= ownFirst && address < ownFirst + ownCount;
    switch (kind) {
    case MapDP:
        // An own range decides alone; the interface module flag counts only without one, and then
        // colours every DP cell alike.
        if (ownFirst >= 0) return own ? Aqua : PaleAqua;
        return interfaceModuleShown ? Aqua : PaleAqua;
    case MapX:
        return Red;
    case MapIP:
        return Yellow;
    case MapP:
        return own ? Lime : PaleLime;
    default:
        return White;
    }
}
