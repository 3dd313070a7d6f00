/*
 * Works out a proposed label for a module and writes it to the parameter form. BuildLabelLines
 * reads the address edits, gets the label kind for the module type from the catalogue, fills the
 * operands and then adds texts from a symbol file. The operands must be in place before the symbol
 * file is read, because its lines are matched against them. The catalogue lives in one shared
 * instance and is loaded at the first lookup.
 */
#include "configurator/reports/RepEtikett.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/DBDispatch.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/DataModule1.h"
#include "configurator/core/ProjectTables.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

// Created at the first call and kept until the program ends, so the catalogue is read once for all
// callers.
TEtikett& Etikett() {
    static TEtikett instance;
    return instance;
}

// Reads nothing itself: clearing the flag makes the next lookup load the new file, and the old
// rows are dropped there.
void TEtikett::SetCatalogue(std::filesystem::path file) {
    catalogue_ = std::move(file);
    loaded_ = false;
}

void TEtikett::load() {
    // Set before the file is opened, so a missing catalogue is not tried again at each lookup,
    // only after SetCatalogue.
    loaded_ = true;
    rows_.clear();
    std::filesystem::path file = catalogue_;
    if (file.empty()) file = std::filesystem::path(GetProgramDir()) / LabelCatalogueFile;
    std::ifstream in(file);
    static const std::pair<const char*, LabelKind> kinds[] = {
        {"DI8", LabelKind::DI8}, {"DO8", LabelKind::DO8}, {"DO4", LabelKind::DO4},
        {"AI4", LabelKind::AI4}, {"AO4", LabelKind::AO4}, {"AI2/AO2", LabelKind::AI2AO2}};
    // Lines "module type<TAB>kind"; "#" starts a comment line.
    for (std::string line; std::getline(in, line);) {
        // getline leaves the carriage return of a CRLF line, which would keep the kind from
        // matching.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // The kind is everything after the first TAB and is compared whole; a trailing blank or a
        // second TAB makes it unknown, and the line is dropped.
        std::string kind = line.substr(tab + 1);
        for (auto& [name, k] : kinds)
            if (kind == name) rows_.emplace_back(line.substr(0, tab), k);
    }
}

LabelKind TEtikett::LabelKindOfModule(const std::string& moduleType) {
    if (!loaded_) load();
    // The first match wins, so of two lines for the same module type the earlier one counts.
    for (auto& [type, kind] : rows_)
        if (type == moduleType) return kind;
    return LabelKind::Other;
}

void TEtikett::ClearLabelGrid(LabelLines& grid) {
    grid.oper.fill("");
    grid.text.fill("");
}

// Writes only the rows its kind uses and leaves the others as they are, so the caller empties the
// column first. The prefixes for inputs and outputs are the message texts 990 and 991. For DI8
// with input start 4, row 3 gets the input prefix followed by "4.3".
void TEtikett::FillOperands(LabelLines& grid, LabelKind kind, int in, int out) {
    const std::string e = LoadMessage(TextNo(990)), a = LoadMessage(TextNo(991));
    auto bit = [](const std::string& p, int byte, int b) {
        return p + std::to_string(byte) + "." + std::to_string(b);
    };
    auto word = [](const std::string& p, int w) { return p + "W" + std::to_string(w); };
    switch (kind) {
    case LabelKind::DI8:
        for (int r = 0; r < 8; ++r)
            grid.oper[static_cast<std::size_t>(r)] = bit(e, in, r);
        break;
    case LabelKind::DO8:
        for (int r = 0; r < 8; ++r)
            grid.oper[static_cast<std::size_t>(r)] = bit(a, out, r);
        break;
    case LabelKind::DO4:
        for (int r = 0; r < 8; r += 2)
            grid.oper[static_cast<std::size_t>(r)] = bit(a, out, r);
        break;
    case LabelKind::AI4:
        // A word takes two bytes, so row and address advance together: start 256 gives words 256,
        // 258, 260 and 262 in rows 0, 2, 4 and 6.
        for (int r = 0; r < 8; r += 2)
            grid.oper[static_cast<std::size_t>(r)] = word(e, in + r);
        break;
    case LabelKind::AO4:
        for (int r = 0; r < 8; r += 2)
            grid.oper[static_cast<std::size_t>(r)] = word(a, out + r);
        break;
    case LabelKind::AI2AO2:
        // Inputs take the upper rows and outputs the lower ones, each counted from its own start
        // address.
        grid.oper[0] = word(e, in);
        grid.oper[2] = word(e, in + 2);
        grid.oper[4] = word(a, out);
        grid.oper[6] = word(a, out + 2);
        break;
    case LabelKind::Other:
        break;
    }
}

namespace {
std::string withoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}
std::string trimBlanks(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
} // namespace

// Goes through the file once with a cursor that only moves down the rows, so a row that has been
// passed gets no text from a later line. A line that matches no row leaves the cursor where it is.
// Reading ends after row 7 or at the end of the file; row 8 is not touched.
void TEtikett::ReadLabelSymbols(std::istream& file, LabelLines& grid) {
    std::size_t cursor = 0;
    for (std::string line; cursor <= 7 && std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skips lines without a visible character and those starting with ";". The unsigned type
        // keeps characters above 127 from counting as negative and so as blank.
        auto first = std::find_if(line.begin(), line.end(), [](unsigned char c) { return c > ' '; });
        if (first == line.end() || *first == ';') continue;
        // Character 1 is skipped; the operand runs to the first TAB, the text follows the second.
        const auto tab1 = line.find('\t', 1);
        // With the first TAB at position 7 the operand is characters 1 to 6; without a TAB it is
        // the rest of the line.
        const std::string operand = withoutBlanks(line.substr(
            std::min<std::size_t>(1, line.size()), tab1 == std::string::npos ? std::string::npos : tab1 - 1));
        std::string text;
        if (tab1 != std::string::npos) {
            const auto tab2 = line.find('\t', tab1 + 1);
            // Without a second TAB the text stays empty, and a matching row then gets an empty
            // text.
            if (tab2 != std::string::npos) text = trimBlanks(line.substr(tab2 + 1));
        }
        for (std::size_t row = cursor; row <= 7; ++row) {
            const std::string cell = withoutBlanks(grid.oper[row]);
            // An empty row takes the line without a text and ends its search; the next line starts
            // one row further down.
            if (cell.empty()) {
                cursor = row + 1;
                break;
            }
            // The operand need only contain the cell. Blanks are gone from both, so "E 4.0" in the
            // file matches a cell "E4.0".
            if (operand.find(cell) != std::string::npos) {
                grid.text[row] = text;
                cursor = row + 1;
                break;
            }
        }
    }
}

namespace {

// The integer of an address edit: empty counts 0; nullopt for anything else that is not an integer.
std::optional<int> address(const std::string& text) {
    const std::string t = trimBlanks(text);
    if (t.empty()) return 0;
    int v = 0;
    // The end check rejects trailing characters: " 12 " gives 12 after trimming, "12a" gives
    // nullopt, as does a number too large for int.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// The symbol file of the module's DP master or CPU when it is active, else empty.
std::string symbolFile(int parentKind) {
    // For a module below a DP slave the file comes from the DP master, below a CPU from that CPU;
    // any other parent gives no file.
    const int wanted = parentKind == NodeDPSlave ? NodeDPHost : parentKind == NodeCpu ? NodeCpu : -1;
    if (wanted < 0) return {};
    std::string file;
    if (DBTool.OpenRelatedTable(NodeModul, wanted) >= 0) {
        auto& t = DataModule1().FamilyTable(wanted);
        if (t.active() && !t.eof()) {
            auto* active = t.findField("SymboldateiAktiv");
            auto* name = t.findField("Symboldateiname");
            if (active && name && !active->isNull() && active->asBoolean()) file = name->asString();
        }
    }
    // Runs whether or not the open above succeeded; the file name has been copied out by then.
    DBTool.ReopenNodeTable(NodeModul, wanted);
    return file;
}

} // namespace

void BuildLabelLines(int index) {
    if (!DBForm) return;
    TDBForm& form = *DBForm;
    const auto in = address(form.ModulEAdr.Text());
    const auto out = address(form.ModulAAdr.Text());
    if (!in || !out) {
        // Reported before anything is emptied: the label the user had stays.
        ShowMessageById(MsgNo(5318));
        return;
    }
    auto& modules = DataModule1().DPModulTable1;
    // Puts the table on the row at index, counted from 0. The type used below comes from the
    // form's edit, not from this row.
    if (modules.active()) {
        modules.first();
        modules.moveBy(index);
    }
    LabelLines label;
    const std::string type = form.ModulTyp.Text();
    label.oper.fill("");
    TEtikett::FillOperands(label, Etikett().LabelKindOfModule(type), *in, *out);
    // Stays -1 without a current node or a parent, which symbolFile answers with an empty name.
    int parentKind = -1;
    if (TVForm1 && TVForm1->CurrentNode && TVForm1->CurrentNode->Parent())
        parentKind = TTVForm1::NodeType(TVForm1->CurrentNode->Parent());
    const std::string symbols = symbolFile(parentKind);
    // A symbol file that cannot be opened leaves the texts empty; title and operands stay.
    if (!symbols.empty())
        if (const auto text = platform::fs::readFile(symbols)) {
            std::istringstream file(*text);
            TEtikett::ReadLabelSymbols(file, label);
        }
    if (auto* title = ui::control<ui::Edit>(form, "TitleModulEtikett")) title->SetText(type);
    // The label grid: operand and text columns, nine rows, nothing fixed.
    auto& grid = form.GridEtikett;
    // Only a grid that is too small is set up again; a larger one keeps its size.
    if (grid.ColCount() < 2 || grid.RowCount() < 9) {
        grid.FixedRows = grid.FixedCols = 0;
        grid.SetColCount(2);
        grid.SetRowCount(9);
    }
    // Writes all nine rows, empty ones too, so nothing of an earlier label remains in them.
    for (int r = 0; r < 9; ++r) {
        form.GridEtikett.SetCell(0, r, label.oper[static_cast<std::size_t>(r)]);
        form.GridEtikett.SetCell(1, r, label.text[static_cast<std::size_t>(r)]);
    }
}
