/*
 * Manages the station addresses of a LAN, finds and reads the GSD files of slaves, and converts
 * parameter values between grid cells and bytes. LoadGsd or LoadMaxTsdr sets the current file name
 * in GSDSlave, and the module methods reach their file through that name, so the slave's file has
 * to be set before they are called. Without a file those methods read nothing and give status 0.
 * ParamBuffer is the shared meeting point of the conversions: GridToParameterBytes fills it,
 * ParameterBytesToGrid reads it, and ShowParameterBytes reuses it for each module row with
 * parameters. Unreadable numbers and values that do not fit are raised as TGsdError.
 */
#include "configurator/profibus/ProfiDP.h"

#include "common/FormLayout.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/ToolKonv.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "configurator/profibus/ProfiDPGSDParse.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>

TProfiAdress ProfiAdress;
TGSDSlave GSDSlave;
TGSDModul GSDModul;
// One buffer for the whole program: ShowParameterBytes clears and refills it, so bytes still
// needed must be stored before that call.
std::array<std::uint8_t, 255> ParamBuffer{};

namespace {

constexpr std::uint16_t Faulty = MsgNo(5851);

// A decimal address text, or -1 for an empty text or one that is no number.
int AddressOf(const std::string& text) {
    // The range test comes first so that ToNumber gets only plain digits and the cast to int
    // cannot overflow. The -1 lies outside 1 to 126, so the pool methods pass over it.
    return NumberWithin(text, 0, 1000000) ? static_cast<int>(TGSDParse::ToNumber(text)) : -1;
}

// Changes ASCII letters only, independent of the locale; names that differ in the case of an
// umlaut remain different.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Leading blanks are kept and count in a comparison of model names.
std::string TrimTrailingBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The bit number of the lowest set bit among bits 0 to 7 of the mask; 0 when there is none.
int LowBit(std::uint32_t mask) {
    // For the mask 0x30 this gives 4, the shift that moves the field down to bit 0. A mask of 0
    // gives 0, so the callers can shift without a test of their own.
    for (int b = 0; b < 8; ++b)
        if (mask & (1u << b)) return b;
    return 0;
}

// A parameter row's offset, checked against ParamBuffer for `width` bytes.
std::size_t OffsetOf(const std::string& text, int width) {
    const long long v = TGSDParse::ToNumber(text);
    // The last byte of the value must fit too: offset 254 is accepted for one byte but refused for
    // two.
    if (v < 0 || v + width > static_cast<long long>(ParamBuffer.size()))
        throw TGsdError("parameter bytes outside the buffer");
    return static_cast<std::size_t>(v);
}

// Unknown types also get width 1; the two conversions skip such rows before they use the width.
int WidthOf(const std::string& type) {
    if (type == "Unsigned16" || type == "Signed16") return 2;
    if (type == "Unsigned32" || type == "Signed32") return 4;
    return 1;
}

// The parameter data's length from ParaGrid cell (0, 0); -1 when it holds none.
int LengthOf(const ui::StringGrid& grid) {
    // An empty cell gives -1, and the callers' loops from 0 up to the length then do nothing, just
    // as for a length of 0.
    const std::string text = grid.Cell(ParaLength, 0);
    if (text.empty()) return -1;
    const long long v = TGSDParse::ToNumber(text);
    if (v < 0 || v > static_cast<long long>(ParamBuffer.size()))
        throw TGsdError("parameter length above 255");
    return static_cast<int>(v);
}

// Row 0 and column 0 are left alone because they hold the headings.
void ClearByteGrid(ui::StringGrid& bytes) {
    for (int r = 1; r < bytes.RowCount(); ++r)
        for (int c = 1; c < bytes.ColCount(); ++c)
            bytes.SetCell(c, r, "");
}

} // namespace

// Blanks around the number are allowed, but the whole rest must be digits with an optional minus
// sign: " 12 " passes, "12a" and "+5" fail. A number too large for long long fails through `ec`
// and does not throw.
bool NumberWithin(const std::string& text, long long min, long long max) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    const auto e = text.find_last_not_of(' ') + 1;
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    return ec == std::errc() && end == text.data() + e && v >= min && v <= max;
}

std::optional<std::pair<long long, long long>> DataTypeRange(const std::string& type, std::uint32_t mask) {
    if (type == "Bit") return std::pair{0LL, 1LL};
    // The largest value is the mask moved down to bit 0: 0x38 covers bits 3 to 5 and gives 0 to 7.
    // Bits above the first byte are ignored.
    if (type == "BitArea") return std::pair{0LL, static_cast<long long>((mask & 0xFF) >> LowBit(mask))};
    if (type == "Unsigned8") return std::pair{0LL, 255LL};
    if (type == "Unsigned16") return std::pair{0LL, 65535LL};
    if (type == "Unsigned32") return std::pair{0LL, 4294967295LL};
    if (type == "Signed8") return std::pair{-128LL, 127LL};
    if (type == "Signed16") return std::pair{-32768LL, 32767LL};
    if (type == "Signed32") return std::pair{-2147483648LL, 2147483647LL};
    return std::nullopt;
}

// For a list the type's bounds and the list must both accept the value.
bool TParameterValues::Holds(long long value) const {
    return value >= min && value <= max &&
           (!isList || std::find(list.begin(), list.end(), value) != list.end());
}

bool TParameterValues::Takes(const std::string& typed) const {
    if (!isList) return NumberWithin(typed, min, max);
    // Each listed value is compared as a number, not as text, so "05" or " 5 " is accepted for a
    // listed 5.
    return std::any_of(list.begin(), list.end(), [&](long long v) { return NumberWithin(typed, v, v); });
}

// Gives no value both for an unknown type and for a cell that is no number, so one bad row does
// not stop the caller; GridToParameterBytes then ignores what was typed for it.
std::optional<TParameterValues> ParameterValuesOf(const ui::StringGrid& grid, int row) {
    try {
        const std::string maskText = grid.Cell(ParaMask, row);
        const auto mask = maskText.empty() ? 0u : static_cast<std::uint32_t>(TGSDParse::ToNumber(maskText));
        const auto type = DataTypeRange(grid.Cell(ParaType, row), mask);
        if (!type) return std::nullopt;
        TParameterValues values{type->first, type->second, false, {}};
        const std::string min = grid.Cell(ParaMin, row), max = grid.Cell(ParaMax, row),
                          list = grid.Cell(ParaList, row);
        // A range counts only when both ends are given; with one end missing the list is looked at
        // instead. An Unsigned8 row with 0 to 300 ends up as 0 to 255.
        if (!min.empty() && !max.empty()) {
            // The row's range, within the type's: a maker's range wider than its type holds no more.
            values.min = std::max(values.min, TGSDParse::ToNumber(min));
            values.max = std::min(values.max, TGSDParse::ToNumber(max));
        } else if (!list.empty()) {
            // Set before the items are read: if every item lies outside the type, the list stays
            // empty and no value is accepted, instead of the whole range of the type.
            values.isList = true;
            int pos = 1;
            for (std::string item; GSDParse.NextListItem(",", list, pos, item), !item.empty();)
                if (const long long v = TGSDParse::ToNumber(item); v >= type->first && v <= type->second)
                    values.list.push_back(v);
        }
        return values;
    } catch (const TGsdError&) {
        return std::nullopt;
    }
}

std::span<const ControlRef> GsdControlsUsed() {
    static const ControlRef used[] = {
        {"SlaveFamilie", ControlKind::ComboBox},  {"Stationstyp", ControlKind::ComboBox},
        {"ModulTyp", ControlKind::ComboBox},      {"SlaveFreeze", ControlKind::CheckBox},
        {"SlaveSync", ControlKind::CheckBox},     {"ParaGrid", ControlKind::StringGrid},
        {"SlaveGrid", ControlKind::StringGrid},   {"SlaveGridImage", ControlKind::StringGrid},
        {"ModulGrid", ControlKind::StringGrid},   {"CpuGrid", ControlKind::StringGrid},
        {"SlaveParaBox", ControlKind::ScrollBox}, {"ModulParaBox", ControlKind::ScrollBox},
    };
    return used;
}

// Index 10 lands in row 2, column 3, after the heading row and column. The grid grows when the
// cell lies beyond it, so callers with a fixed capacity must check the index themselves.
void SetGridByte(ui::StringGrid& grid, int index, const std::string& text) {
    const int row = index / 8 + 1, col = index % 8 + 1;
    if (grid.RowCount() <= row) grid.SetRowCount(row + 1);
    if (grid.ColCount() <= col) grid.SetColCount(col + 1);
    grid.SetCell(col, row, text);
}

// Must use the same mapping as SetGridByte, since GridToParameterBytes reads back through it what
// it has just written.
std::string GridByte(const ui::StringGrid& grid, int index) {
    return grid.Cell(index % 8 + 1, index / 8 + 1);
}

// --- TProfiAdress ---------------------------------------------------------------------------------------

void TProfiAdress::ResetPool() {
    // An entry holds its own address while that address is free and 0 once it is taken: entry 4
    // holds 5 or 0.
    for (std::size_t i = 0; i < Pool.size(); ++i)
        Pool[i] = static_cast<std::uint8_t>(i + 1);
}

// The pool is reset first, so a field shorter than the pool leaves the remaining addresses free.
void TProfiAdress::FromField(const std::string& bytes) {
    ResetPool();
    for (std::size_t i = 0; i < Pool.size() && i < bytes.size(); ++i)
        Pool[i] = static_cast<std::uint8_t>(bytes[i]);
}

std::string TProfiAdress::ToField() const {
    // The field has a fixed length of 255 bytes; those after the pool stay zero.
    std::string bytes(255, '\0');
    std::copy(Pool.begin(), Pool.end(), bytes.begin());
    return bytes;
}

// Resets before anything can fail, so every early exit leaves a pool with all addresses free
// instead of that of the LAN handled before.
void TProfiAdress::LoadPool(int nodeType) {
    ResetPool();
    if (nodeType == NodeLan) return;
    const int position = DBTool.OpenRelatedTable(nodeType, NodeLan);
    if (position < 0) return;
    auto& t = DataModule1().LANTable1;
    if (t.active() && position < t.recordCount()) {
        t.first();
        t.moveBy(position);
        if (auto* f = t.findField("AdressPool"); f && !f->isNull()) {
            const auto b = f->asBytes();
            FromField(std::string(b.begin(), b.end()));
        }
    }
    // Pairs with OpenRelatedTable above and is reached even when the row or the field is absent,
    // so the node's own table is opened again in those cases too.
    DBTool.ReopenNodeTable(nodeType, NodeLan);
}

// Writes the whole pool over the stored one, so LoadPool must have run for the same LAN before;
// otherwise the addresses of another LAN would be stored here.
void TProfiAdress::SavePool(int nodeType) {
    if (nodeType == NodeLan) return;
    const int position = DBTool.OpenRelatedTable(nodeType, NodeLan);
    if (position < 0) return;
    auto& t = DataModule1().LANTable1;
    if (t.active() && position < t.recordCount()) {
        t.first();
        t.moveBy(position);
        if (auto* f = t.findField("AdressPool")) {
            const std::string bytes = ToField();
            t.edit();
            f->setAsBytes(
                platform::bytes::ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            t.post();
        }
    }
    DBTool.ReopenNodeTable(nodeType, NodeLan);
}

void TProfiAdress::UseAddress(const std::string& address) {
    const int a = AddressOf(address);
    // Texts that are no number and addresses outside 1 to 126 are ignored without a message.
    if (a < 1 || a > 126) return;
    // An address already taken brings a message, but this does not refuse it: the entry is set to
    // 0 in either case.
    if (Pool[static_cast<std::size_t>(a - 1)] == 0) ShowMessageByIdFmt(MsgNo(6010), address);
    Pool[static_cast<std::size_t>(a - 1)] = 0;
}

void TProfiAdress::ReleaseAddress(const std::string& address) {
    const int a = AddressOf(address);
    // Writing the address back into its entry is what makes it free; doing so for a free address
    // changes nothing.
    if (a >= 1 && a <= 126) Pool[static_cast<std::size_t>(a - 1)] = static_cast<std::uint8_t>(a);
}

bool TProfiAdress::IsFree(int address) const {
    return address >= 1 && address <= 126 && Pool[static_cast<std::size_t>(address - 1)] != 0;
}

void TProfiAdress::FillFreeAddresses(ui::ComboBox& box) const {
    for (int a = 1; a <= 126; ++a)
        if (IsFree(a)) box.AddItem(std::to_string(a));
}

// The result 0 is no valid address and means that the pool is used up.
int TProfiAdress::FirstFreeAddress() const {
    for (int a = 1; a <= 126; ++a)
        if (IsFree(a)) return a;
    return 0;
}

// --- TGSDSlave ------------------------------------------------------------------------------------------

std::filesystem::path TGSDSlave::GsdFolder() {
    // The folder is kept as the system writes it ("\GSD\Deutsch"), below the program folder.
    std::string folder = MGlobalRecord.GsdDir;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const auto b = folder.find_first_not_of('/');
    // Leading slashes must go, since joining an absolute path to the program folder would discard
    // that folder. "\GSD\Deutsch" becomes "GSD/Deutsch"; a text of nothing but slashes leaves the
    // program folder itself.
    folder.erase(0, b == std::string::npos ? folder.size() : b);
    return std::filesystem::path(GetProgramDir()) / folder;
}

std::vector<std::string> TGSDSlave::GsdFiles() {
    const auto folder = GsdFolder();
    // The key has to name everything the result depends on. The folder is part of it so that a
    // changed GSD folder gets its own list, and the first word keeps this list apart from the
    // catalogue and the single paths.
    return TGsdReadScope::Kept<std::vector<std::string>>("files\n" + folder.string(), [&] {
        std::vector<std::string> files;
        std::error_code ec;
        // The calls with an error code end the loop instead of throwing, so a folder that does not
        // exist gives an empty list.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string name = it->path().filename().string();
            if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".gsd") files.push_back(name);
        }
        // Sorted ignoring case, so that "the first file that matches" does not depend on the directory
        // order.
        std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
            const std::string la = Lower(a), lb = Lower(b);
            // Names that differ only in case are ordered by their exact text, which keeps the
            // order the same from run to run.
            return la != lb ? la < lb : a < b;
        });
        return files;
    });
}

std::vector<std::string> TGSDSlave::CatalogueFiles() {
    const auto folder = GsdFolder();
    return TGsdReadScope::Kept<std::vector<std::string>>("catalogue\n" + folder.string(), [&] {
        // Outlives the call, so a file left out is logged once per program run, however often the
        // catalogue is built.
        static std::set<std::filesystem::path> told; // files whose refusal was logged already
        std::vector<std::string> files;
        for (const auto& file : GsdFiles()) {
            std::string missing;
            // A file that cannot be read stays: the readers pass it over with their status.
            if (GSD.CheckGsdFile(folder / file, missing) == 0 && !missing.empty()) {
                if (told.insert(folder / file).second)
                    std::fprintf(stderr,
                                 "%s is no GSD file (it has no %s): left out of the slave catalogue\n",
                                 (folder / file).string().c_str(), missing.c_str());
                continue;
            }
            files.push_back(file);
        }
        return files;
    });
}

std::filesystem::path TGSDSlave::PathOf(const std::string& file) {
    // Takes a bare file name. An empty path means both "name not accepted" and "no such file", and
    // the callers then read nothing.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") return {};
    const auto folder = GsdFolder();
    return TGsdReadScope::Kept<std::filesystem::path>("path\n" + folder.string() + "\n" + file, [&] {
        const auto found = platform::fs::findCaseInsensitive(folder, file);
        return found ? *found : std::filesystem::path();
    });
}

// Answers why a model is not offered: it looks only at the files that are refused and gives the
// refusal of the first one that carries the wanted model name.
std::optional<TGsdRefusal> TGSDSlave::RefusalOfModel(const std::string& stationType) {
    const std::string wanted = TrimTrailingBlanks(stationType);
    for (const auto& name : CatalogueFiles()) {
        const auto path = GsdFolder() / name;
        auto refused = TGSD::RefusalOfPath(path);
        if (!refused) continue;
        // The model name as the file writes it, read past the fault that refuses the file.
        try {
            TGsdFile f(TGsdFile::Read(path));
            std::string line, model;
            // Stops after the first model name found. A file that cannot be read even this far
            // throws, and the search goes on with the next file.
            while (f.ReadLine(line) && model.empty())
                GSDParse.MatchGsdKey(&f, "Model_Name", 3, line, model);
            if (!model.empty() && TrimTrailingBlanks(model) == wanted) return refused;
        } catch (const TGsdError&) {
        }
    }
    return std::nullopt;
}

std::uint16_t TGSDSlave::FillFamilies(std::vector<std::string>& items) {
    std::uint16_t status = 0;
    // A file whose family cannot be read is passed over. The status returned belongs to the last
    // file of the catalogue, so it does not tell whether an earlier one failed.
    for (const auto& file : CatalogueFiles()) {
        std::string family;
        status = GSD.ReadSlaveFamily(GsdFolder() / file, family);
        if (status != 0) continue;
        // Families that differ only in case appear once, in the spelling met first.
        const bool known = std::any_of(items.begin(), items.end(),
                                       [&](const std::string& i) { return Lower(i) == Lower(family); });
        if (!known) items.push_back(family);
    }
    return status;
}

std::uint16_t TGSDSlave::FillFamilies(ui::ComboBox& box) {
    // The box's own items go in as the starting list so that none of them is added twice; only the
    // entries behind them are then appended, and the existing ones stay where they are.
    std::vector<std::string> items = box.Items();
    const std::size_t before = items.size();
    const std::uint16_t status = FillFamilies(items);
    for (std::size_t i = before; i < items.size(); ++i)
        box.AddItem(items[i]);
    return status;
}

std::uint16_t TGSDSlave::FillStationTypes(std::vector<std::string>& items, const std::string& family) {
    std::uint16_t status = 0;
    for (const auto& file : CatalogueFiles()) {
        std::string fileFamily, model;
        status = GSD.ReadSlaveFamily(GsdFolder() / file, fileFamily);
        // The model name is read only for files of the wanted family, which saves a second reading
        // of all the others. Two files with the same model name give two entries.
        if (status != 0 || fileFamily != family) continue;
        status = GSD.ReadModelName(GsdFolder() / file, model);
        if (status == 0) items.push_back(model);
    }
    return status;
}

std::uint16_t TGSDSlave::FillStationTypes(ui::ComboBox& box, const std::string& family) {
    std::vector<std::string> items;
    const std::uint16_t status = FillStationTypes(items, family);
    for (auto& i : items)
        box.AddItem(std::move(i));
    return status;
}

// The first match in catalogue order wins. Without a match `file` keeps what the caller passed in,
// so an empty result can be relied on only if it was empty before.
std::uint16_t TGSDSlave::FindGsdByModel(const std::string& stationType, std::string& file) {
    std::uint16_t status = 0;
    const std::string wanted = TrimTrailingBlanks(stationType);
    for (const auto& name : CatalogueFiles()) {
        std::string model;
        status = GSD.ReadModelName(GsdFolder() / name, model);
        if (status == 0 && TrimTrailingBlanks(model) == wanted) {
            file = name;
            return status;
        }
    }
    return status;
}

void TGSDSlave::FindGsdByIdent(std::uint16_t ident, std::string& file) {
    // Unlike FindGsdByModel, this clears the name first, so empty here means that no file has the
    // ident number.
    file.clear();
    for (const auto& name : CatalogueFiles())
        if (GSD.HasIdentNumber(GsdFolder() / name, ident)) {
            file = name;
            return;
        }
}

std::uint16_t TGSDSlave::LoadGsd(const std::string& file, ui::CheckBox* freeze, ui::CheckBox* sync) {
    std::uint16_t status = 0;
    if (const auto path = PathOf(file); !path.empty()) status = GSD.ReadSlaveKeys(path, freeze, sync);
    // The name is taken over even when the file is not found or its reading fails. A missing file
    // gives status 0, so the status alone does not prove that the keys were read.
    GsdFileName = file;
    return status;
}

std::uint16_t TGSDSlave::LoadMaxTsdr(const std::string& file, const std::string& baudRate) {
    std::uint16_t status = 0;
    if (const auto path = PathOf(file); !path.empty()) status = GSD.ReadMaxTsdr(path, baudRate);
    GsdFileName = file;
    return status;
}

std::uint16_t TGSDSlave::RefreshSlaveLists(const ui::Component& form, const std::string& stationType) {
    std::uint16_t status = 0;
    auto& families = Need<ui::ComboBox>(form, "SlaveFamilie");
    auto& types = Need<ui::ComboBox>(form, "Stationstyp");
    // A disabled box keeps its entries and its choice. The families are refilled before the types
    // because the type list is filtered by the family shown.
    if (families.Enabled()) {
        families.SetItems({});
        status = FillFamilies(families);
    }
    if (types.Enabled()) {
        types.SetItems({});
        status = FillStationTypes(types, families.Text());
    }
    // Passes the current file name in directly: if no model matches, the previous name stays and
    // that file is loaded again. The status of the two lists is replaced here.
    status = FindGsdByModel(stationType, GsdFileName);
    if (!GsdFileName.empty())
        status = LoadGsd(GsdFileName, ui::control<ui::CheckBox>(form, "SlaveFreeze"),
                         ui::control<ui::CheckBox>(form, "SlaveSync"));
    return status;
}

// Also protects the entries of both boxes, since RefreshSlaveLists refills only enabled ones.
void TGSDSlave::LockTypeLists(const ui::Component& form) {
    Need<ui::ComboBox>(form, "SlaveFamilie").SetEnabled(false);
    Need<ui::ComboBox>(form, "Stationstyp").SetEnabled(false);
}

void TGSDSlave::UnlockTypeLists(const ui::Component& form) {
    Need<ui::ComboBox>(form, "SlaveFamilie").SetEnabled(true);
    Need<ui::ComboBox>(form, "Stationstyp").SetEnabled(true);
}

// Places the parameter bytes of the modules behind the slave's own. With 10 own bytes and a grid
// of five rows, the capacity is 32 and the first module starts at index 10. The image grid gets a
// mark for the owner of each byte: "0" for the slave, "1" or "2" for modules.
void TGSDSlave::ShowParameterBytes(ui::StringGrid& slaveGrid, ui::StringGrid& image,
                                   const std::filesystem::path& moduleTable) {
    // The grids hold eight bytes a row below their heading row.
    const int capacity = (std::max(slaveGrid.RowCount(), 2) - 1) * 8;
    const int own =
        static_cast<int>(std::min<std::uint32_t>(UserPrmDataLen, static_cast<std::uint32_t>(capacity)));
    ClearByteGrid(image);
    // Clears only the cells behind the slave's own bytes; those bytes are already in the grid and
    // are not written here.
    for (int i = own; i < capacity; ++i)
        SetGridByte(slaveGrid, i, "");
    for (int i = 0; i < own; ++i)
        SetGridByte(image, i, "0");
    if (moduleTable.empty()) return;
    // Every module row asks the slave's GSD file for its parameter length: the file is read once.
    const TGsdReadScope oneReading;
    platform::table::Table modules;
    modules.setDatabaseName(moduleTable.parent_path());
    modules.setTableName(moduleTable.filename().string());
    modules.open();
    int position = own;
    for (modules.first(); !modules.eof(); modules.next()) {
        GSDModul.ClearParameterBuffer();
        auto* hasPara = modules.findField("HasPara");
        if (!hasPara || hasPara->isNull() || !hasPara->asBoolean()) continue;
        const auto bytes = modules.fieldByName("Parameter").asBytes();
        std::copy_n(bytes.begin(), std::min(bytes.size(), ParamBuffer.size()), ParamBuffer.begin());
        // Switches the mark so that adjoining modules can be told apart. A module whose first byte
        // is 0 keeps the mark of the one before, and the flag is a member, so a new call goes on
        // from its last state.
        if (ParamBuffer[0] != 0) colourFlag_ = !colourFlag_;
        // The length comes from the GSD file, not from the stored field, which may be padded.
        // Without a file it stays 0 and the module takes no room.
        int length = 0;
        if (const auto path = PathOf(GsdFileName); !path.empty())
            if (GSD.ReadModuleParamLength(path, modules.fieldByName("ModulTyp").asString(), length) != 0)
                throw TGsdError("module parameter length unreadable");
        // Tested before the first byte is written, because SetGridByte would enlarge the grid
        // instead of failing.
        if (position + length > capacity) throw TGsdError("parameter bytes beyond the grid");
        for (int k = 0; k < length; ++k) {
            SetGridByte(slaveGrid, position + k, ByteToHex(ParamBuffer[static_cast<std::size_t>(k)]));
            SetGridByte(image, position + k, colourFlag_ ? "1" : "2");
        }
        position += length;
    }
}

// --- TGSDModul ------------------------------------------------------------------------------------------

std::filesystem::path TGSDModul::current() const {
    return TGSDSlave::PathOf(GSDSlave.GsdFileName);
}

// Every module method sends its status through here, so a failure is shown to the user once and
// still reaches the caller.
std::uint16_t TGSDModul::shown(std::uint16_t status) const {
    if (status == 0) return status;
    // A file refused whole is named with its line and why.
    if (const auto refused = TGSD::RefusalOfPath(current()); refused && refused->number == MsgNo(5870))
        TGSD::Show(*refused);
    else
        ShowMessageById(status);
    return status;
}

bool TGSDModul::GetIOLengths(const std::string& identifiers, int& inputs, int& outputs) {
    inputs = outputs = 0;
    bool special = false;
    if (identifiers.empty()) return false;
    int pos = 1;
    std::string item;
    // The next identifier or length byte; false when the list is used up.
    auto next = [&](int& b) {
        GSDParse.NextListItem(",", identifiers, pos, item);
        if (item.empty()) return false;
        const long long v = TGSDParse::ToNumber(item);
        if (v < 0 || v > 255) throw TGsdError("identifier does not fit a byte: " + item);
        b = static_cast<int>(v);
        return true;
    };
    // Each total is held to 255 because it is stored in a single byte at the end.
    auto add = [](int& total, int length) {
        total += length;
        if (total > 255) throw TGsdError("I/O length above 255");
    };
    int b = 0;
    while (next(b)) {
        // Bits 4 and 5 give the direction: 1 input, 2 output, 3 both, and 0 marks the special
        // format.
        const int direction = (b >> 4) & 3;
        if (direction != 0) {
            // Bits 0 to 3 hold the count less one, and bit 6 doubles it for words: 0x53 is (3 + 1)
            // * 2 = 8 bytes of input.
            const int length = ((b & 0x0F) + 1) * ((b & 0x40) ? 2 : 1);
            if (direction & 1) add(inputs, length);
            if (direction & 2) add(outputs, length);
            continue;
        }
        // Special format: bits 6-7 announce length bytes (outputs first), bits 0-3 the maker's own bytes
        // that follow them.
        special = true;
        // The value 2 announces an output length, 1 an input length and 3 both. The bytes 0xC0,
        // 0x01, 0x43 therefore give 2 output and 8 input bytes.
        const int follows = (b >> 6) & 3;
        int l = 0;
        // A length byte has six bits for the count, not four as in the plain format, so this
        // formula must not be merged with the one above.
        auto length = [](int byte) { return ((byte & 0x3F) + 1) * ((byte & 0x40) ? 2 : 1); };
        if (follows == 2 || follows == 3) {
            if (!next(l)) return special; // a length byte is missing: the lengths stay as they were
            add(outputs, length(l));
        }
        if (follows == 1 || follows == 3) {
            if (!next(l)) return special;
            add(inputs, length(l));
        }
        // The maker's bytes follow whether or not length bytes came before them (0x04 announces four
        // maker bytes and no data).
        for (int m = 0; m < (b & 0x0F); ++m)
            if (!next(l)) return special;
    }
    // Reached only when the list was read to a proper end. A list cut short leaves these members
    // alone, although `inputs` and `outputs` already hold what was added up to that point.
    InputLength = static_cast<std::uint8_t>(inputs);
    OutputLength = static_cast<std::uint8_t>(outputs);
    return special;
}

std::uint16_t TGSDModul::FillModuleTypes(ui::ComboBox& box) {
    const auto path = current();
    if (path.empty()) return 0;
    return shown(GSD.ReadModuleNames(path, box));
}

std::uint16_t TGSDModul::ReadUserParameters(const std::string& module, ui::StringGrid& grid,
                                            ui::StringGrid* byteGrid) {
    const auto path = current();
    if (path.empty()) return 0;
    return shown(GSD.ReadExtUserPrmData(path, module, ParamRowCount, grid, byteGrid));
}

std::uint16_t TGSDModul::FillValueTexts(ui::ComboBox& box, int row, const ui::StringGrid& grid) {
    // Emptied before the file is looked up, so no texts of another row remain when there is no
    // file.
    box.SetItems({});
    const auto path = current();
    if (path.empty()) return 0;
    return shown(GSD.ReadPrmTexts(path, box, grid, row));
}

std::uint16_t TGSDModul::ValueOfText(const std::string& table, const std::string& text, std::string& value) {
    // Cleared first so that an empty value means "text not found"; GridToParameterBytes relies on
    // this to fall back to the default.
    value.clear();
    const auto path = current();
    if (path.empty()) return 0;
    return shown(GSD.FindPrmTextValue(path, table, text, value));
}

std::uint16_t TGSDModul::GetModuleIdentifier(const std::string& module, std::string& identifiers) {
    const auto path = current();
    // Without a file `identifiers` keeps what the caller passed in, unlike the value in
    // ValueOfText.
    if (path.empty()) return 0;
    return shown(GSD.ReadModuleIdentifier(path, module, identifiers));
}

void TGSDModul::ClearParameterBuffer() {
    ParamBuffer.fill(0);
    SlotOffset.clear();
    SlotMinimum.clear();
}

std::string CurrentGsdName(const std::string& file) {
    // Compared with exact case: the same name in small letters is returned unchanged.
    return file == "TELKAR06.GSD" ? std::string("TELKAR07.gsd") : file;
}

std::array<std::uint8_t, 255> SlaveParameterBytes(platform::table::Table& row) {
    // A short field is filled up with zeros and a long one cut at 255, so callers can index the
    // result without checking its length.
    std::array<std::uint8_t, 255> out{};
    if (platform::table::Field* f = row.findField("Parameter")) {
        const auto bytes = f->asBytes();
        std::copy_n(bytes.begin(), std::min(bytes.size(), out.size()), out.begin());
    }
    return out;
}

int TGSDModul::FirstSlotOf(std::span<const std::uint8_t> slaveBytes) {
    // For the one ident number handled here, bit 0 of byte 2 decides whether slots count from 0 or
    // 1: a byte of 0x05 gives 1. Other slaves and fields of fewer than three bytes start at 0.
    return GSDSlave.IdentNumber == MakerSlaveIdent && slaveBytes.size() > 2 ? slaveBytes[2] & 1 : 0;
}

int TGSDModul::FirstSlotNumber() const {
    TDispatchHost& host = DispatchHost();
    const TTreeNodeRef current = host.CurrentNode();
    if (!current || GSDSlave.IdentNumber != MakerSlaveIdent) return 0;
    const int kind = host.NodeType(current);
    const TTreeNodeRef parent = host.Parent(current);
    // The slave is the current node itself or the parent of a current module; for any other node
    // the count starts at 0.
    if (kind != NodeDPSlave && !(kind == NodeModul && parent && host.NodeType(parent) == NodeDPSlave))
        return 0;
    std::string table;
    int position = -1;
    DBTool.ResolveTable(kind, NodeDPSlave, table, position);
    const auto file = table.empty() ? std::optional<std::filesystem::path>()
                                    : platform::fs::findCaseInsensitive(ProjectDataDir(), table);
    if (!file || position < 0) return 0;
    // A table object of its own, so the search for the slave's row does not move the cursor of the
    // table the form works on.
    platform::table::Table slaves;
    slaves.setDatabaseName(ProjectDataDir());
    slaves.setTableName(file->filename().string());
    slaves.open();
    if (position >= slaves.recordCount()) return 0;
    slaves.moveBy(position);
    return FirstSlotOf(SlaveParameterBytes(slaves));
}

// Writes each module's slot number into its stored parameter bytes, at the place SlotPos names.
// With `first` 1, the third row is slot 3, and a SlotMin of 2 makes the byte 5.
void TGSDModul::NumberSlotsIn(platform::table::Table& t, int first) {
    int slot = first;
    // The slot advances in the loop head, so a row without slot data is skipped but still occupies
    // its slot.
    for (t.first(); !t.eof(); t.next(), ++slot) {
        auto& pos = t.fieldByName("SlotPos");
        auto& min = t.fieldByName("SlotMin");
        if (pos.isNull() || min.isNull()) continue;
        std::array<std::uint8_t, 255> bytes{};
        auto& parameter = t.fieldByName("Parameter");
        const auto stored = parameter.asBytes();
        std::copy_n(stored.begin(), std::min(stored.size(), bytes.size()), bytes.begin());
        const int at = pos.asInteger(), number = slot + min.asInteger();
        if (at < 0 || at > 254) throw TGsdError("slot position above 254");
        if (number < 0 || number > 255) throw TGsdError("slot number above 255");
        // A row that already has the right number is not edited, so renumbering touches only rows
        // that have really moved.
        if (bytes[static_cast<std::size_t>(at)] == number) continue;
        bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(number);
        t.edit();
        parameter.setAsBytes(platform::bytes::ByteSpan(bytes.data(), bytes.size()));
        t.post();
    }
}

void TGSDModul::NumberSlots(int index) {
    // Read before the renumbering. An edit found open on the tree afterwards is ended only if the
    // tree was enabled at this point.
    const bool treeEnabled = TVForm1 && TVForm1->Enabled();
    auto& t = DataModule1().DPModulTable1;
    if (!t.active()) return;
    NumberSlotsIn(t, FirstSlotNumber());
    // The renumbering leaves the cursor at the end of the table, so it is put back on the row the
    // caller works with.
    t.first();
    t.moveBy(index);
    if (treeEnabled && TVForm1->Editing()) TVForm1->EndEdit(0);
}

// Builds the bytes in the grid first and copies them to ParamBuffer at the end. All bytes start as
// "00", then each row puts in its value: the one for a chosen text, a typed number the row
// accepts, or the default.
void TGSDModul::GridToParameterBytes(const ui::Component& editors, const ui::StringGrid& grid,
                                     ui::StringGrid& bytes) {
    ClearByteGrid(bytes);
    const int length = LengthOf(grid);
    for (int i = 0; i < length; ++i)
        SetGridByte(bytes, i, "00");
    auto isNumber = [](const std::string& s, long long& v) {
        try {
            v = TGSDParse::ToNumber(s);
            return true;
        } catch (const TGsdError&) {
            return false;
        }
    };
    for (int n = 0; n < ParamRowCount; ++n) {
        const std::string def = grid.Cell(ParaDefault, n), table = grid.Cell(ParaTextRef, n);
        std::string value = def;
        // Editors are found by their name, one per row; a row without an editor uses its default.
        auto* editor = ui::control<ui::ComboBox>(editors, "edValue_" + std::to_string(n));
        bool fromList = false;
        if (editor) {
            FillValueTexts(*editor, static_cast<int>(editor->Tag), grid);
            const auto& items = editor->Items();
            if (std::find(items.begin(), items.end(), editor->Text()) != items.end()) {
                fromList = true;
                ValueOfText(table, editor->Text(), value);
                if (value.empty()) value = def;
            }
        }
        // A number typed where the row takes it; anything else leaves the default (the record's OK refuses
        // it by name before it comes here).
        if (!fromList && editor && table.empty())
            if (const auto values = ParameterValuesOf(grid, n); values && values->Takes(editor->Text()))
                value = editor->Text();
        const std::string type = grid.Cell(ParaType, n);
        const int width = WidthOf(type);
        const bool known =
            type == "Bit" || type == "BitArea" || type.starts_with("Unsigned") || type.starts_with("Signed");
        if (!known) continue;
        const std::size_t offset = OffsetOf(grid.Cell(ParaOffset, n), width);
        long long v = 0;
        if (!isNumber(value, v)) throw TGsdError("parameter value is no number: " + value);
        const std::uint32_t mask = static_cast<std::uint32_t>(TGSDParse::ToNumber(grid.Cell(ParaMask, n)));
        std::uint8_t old = 0;
        HexToByte(GridByte(bytes, static_cast<int>(offset)), old);
        // Keeps the bits outside this row's mask, so several bit fields can share a byte. With
        // 0x81 already there, mask 0x0C and value 2 give 0x08 for the field and 0x89 for the byte.
        const std::uint8_t keep = static_cast<std::uint8_t>(old & ~mask);
        // The cast keeps the two's complement pattern of negative numbers: -2 in a Signed16 row is
        // written as FF FE.
        const auto u = static_cast<std::uint32_t>(v);
        if (type == "Bit") {
            SetGridByte(bytes, static_cast<int>(offset),
                        ByteToHex(static_cast<std::uint8_t>((u << LowBit(mask)) | keep)));
        } else if (type == "BitArea") {
            SetGridByte(bytes, static_cast<int>(offset),
                        ByteToHex(static_cast<std::uint8_t>(((u << LowBit(mask)) & mask) | keep)));
        } else {
            // The high byte goes first: 0x1234 in an Unsigned16 row puts 12 at the offset and 34
            // behind it. ParameterBytesToGrid must read in the same order.
            for (int k = 0; k < width; ++k)
                SetGridByte(bytes, static_cast<int>(offset) + k,
                            ByteToHex(static_cast<std::uint8_t>(u >> (8 * (width - 1 - k)))));
        }
    }
    // Only the announced length is copied; what ParamBuffer holds behind it stays, so a caller
    // that needs zeros there must clear the buffer beforehand.
    for (int i = 0; i < length; ++i) {
        const std::string cell = GridByte(bytes, i);
        std::uint8_t b = 0;
        if (!cell.empty() && HexToByte(cell, b)) ParamBuffer[static_cast<std::size_t>(i)] = b;
    }
}

// The reverse of GridToParameterBytes: ParamBuffer must already hold the bytes, and each known row
// gets its value as a decimal number in the value column.
void TGSDModul::ParameterBytesToGrid(int rows, ui::StringGrid& grid, ui::StringGrid& bytes) {
    ClearByteGrid(bytes);
    const int length = LengthOf(grid);
    for (int i = 0; i < length; ++i)
        SetGridByte(bytes, i, "00");
    for (int j = 0; j < rows; ++j) {
        const std::string type = grid.Cell(ParaType, j);
        const int width = WidthOf(type);
        const bool known =
            type == "Bit" || type == "BitArea" || type.starts_with("Unsigned") || type.starts_with("Signed");
        if (!known) continue;
        // Checks the full width of the value, so the reads of ParamBuffer below stay inside it.
        const std::size_t o = OffsetOf(grid.Cell(ParaOffset, j), width);
        long long value = 0;
        if (type == "Bit" || type == "BitArea") {
            const auto mask = static_cast<std::uint32_t>(TGSDParse::ToNumber(grid.Cell(ParaMask, j)));
            // Undoes the packing: from the byte 0x89 the mask 0x0C leaves 0x08, and the shift by 2
            // gives 2.
            value = (ParamBuffer[o] & mask) >> LowBit(mask);
        } else {
            std::uint32_t u = 0;
            for (int k = 0; k < width; ++k)
                u = (u << 8) | ParamBuffer[o + static_cast<std::size_t>(k)];
            // Signed types read back sign-extended, the unsigned ones as they stand.
            if (type == "Signed8")
                value = static_cast<std::int8_t>(u);
            else if (type == "Signed16")
                value = static_cast<std::int16_t>(u);
            else if (type == "Signed32")
                value = static_cast<std::int32_t>(u);
            else
                value = u;
        }
        if (grid.RowCount() <= j) grid.SetRowCount(j + 1);
        grid.SetCell(ParaValue, j, std::to_string(value));
    }
    // Replaces the "00" set at the start with the bytes as they stand in the buffer, including
    // those that no row describes.
    for (int i = 0; i < length; ++i)
        SetGridByte(bytes, i, ByteToHex(ParamBuffer[static_cast<std::size_t>(i)]));
}
