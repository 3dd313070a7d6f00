#include "configurator/profibus/ProfiDpGSD2.h"

#include "common/MMessage.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

TGSD GSD;

namespace {

constexpr std::uint16_t Faulty = MsgNo(5851);

// Runs a reader's body: any failure to open or read the file, or a value that does not fit, gives 5851.
template <class F> std::uint16_t Guarded(F&& body) {
    try {
        body();
        return 0;
    } catch (const TGsdError&) {
        return Faulty;
    } catch (const std::exception&) {
        return Faulty;
    }
}

std::string Match(TGsdFile& f, const char* key, std::uint8_t kind, std::string& line) {
    std::string value;
    GSDParse.MatchGsdKey(&f, key, kind, line, value);
    return value;
}

std::string Match(TGsdFile& f, const std::string& key, std::uint8_t kind, std::string& line) {
    std::string value;
    GSDParse.MatchGsdKey(&f, key, kind, line, value);
    return value;
}

std::string TrimTrailingBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Without the blanks and tabs at either end.
std::string TrimBlanks(const std::string& s) {
    const auto from = s.find_first_not_of(" \t");
    return from == std::string::npos ? std::string() : s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::uint32_t Unsigned(const std::string& text) {
    const long long v = TGSDParse::ToNumber(text);
    if (v < 0) throw TGsdError("negative: " + text);
    return static_cast<std::uint32_t>(v);
}

// A cell of the grid; rows grow as the readers add them.
void Put(ui::StringGrid& grid, int col, int row, std::string text) {
    if (grid.RowCount() <= row) grid.SetRowCount(row + 1);
    if (grid.ColCount() <= col) grid.SetColCount(col + 1);
    grid.SetCell(col, row, std::move(text));
}

// What the slave-key reader does to the record and the two boxes, step by step in file order, so that a
// kept reading has the same effect again (also the part before a failure).
using SlaveKeyStep = std::function<void(TGSDSlave&, ui::CheckBox* freeze, ui::CheckBox* sync)>;
struct SlaveKeys {
    std::uint16_t status = 0;
    std::vector<SlaveKeyStep> steps;
};

// Stores a list of byte values into the record's UserPrmData from `offset` on; the length follows.
void StoreUserPrmData(std::vector<SlaveKeyStep>& steps, const std::string& list, long long offset) {
    int pos = 1;
    std::string item;
    long long index = offset;
    for (;;) {
        GSDParse.NextListItem(",", list, pos, item);
        if (item.empty()) break;
        const long long v = TGSDParse::ToNumber(item);
        if (v < 0 || v > 255) throw TGsdError("list value does not fit a byte: " + item);
        if (index < 0 || index > 255) throw TGsdError("parameter byte outside 0..255");
        steps.push_back([at = static_cast<std::size_t>(index), byte = static_cast<std::uint8_t>(v)](
                            TGSDSlave& s, ui::CheckBox*, ui::CheckBox*) { s.UserPrmData[at] = byte; });
        ++index;
    }
    steps.push_back([length = static_cast<std::uint32_t>(std::max(0LL, index))](
                        TGSDSlave& s, ui::CheckBox*, ui::CheckBox*) { s.UserPrmDataLen = length; });
}

// A reader's answer: its status and, where it found one, its value.
template <class T> struct Answer {
    std::uint16_t status = 0;
    std::optional<T> value;
};

std::string KeyOf(const char* reader, const std::filesystem::path& path, const std::string& more = {}) {
    std::string key = reader;
    key += '\n';
    key += path.string();
    key += '\n';
    key += more;
    return key;
}

// A reader's answer, kept inside a read scope: `read` reads the file (guarded, so a failure gives 5851)
// into the value, which starts as `start`; a value left empty means the reader found nothing to give.
template <class T, class F> Answer<T> KeptAnswer(const std::string& key, std::optional<T> start, F&& read) {
    return TGsdReadScope::Kept<Answer<T>>(key, [&] {
        Answer<T> a{0, std::move(start)};
        a.status = Guarded([&] { read(a.value); });
        return a;
    });
}

// Reads on to the module line of the name: its quoted name begins with the name (case ignored) and goes
// on with no word character, so 8DI also finds a module 8DI 24V that comes first; false at the end of
// the file.
bool FindModule(TGsdFile& f, const std::string& module, std::string& line) {
    const std::string want = LowerAscii(module);
    while (f.ReadLine(line)) {
        const std::string name = LowerAscii(Match(f, "Module", 3, line));
        if (!name.empty() && name.starts_with(want) &&
            (name.size() == want.size() || !TGSDParse::IsWordChar(name[want.size()])))
            return true;
    }
    return false;
}

// Follows the module blocks line by line: a Module line opens one; EndModule closes it, and so does any
// other block keyword, so that a module whose EndModule is missing ends where the next block begins.
void FollowModule(TGsdFile& f, std::string& line, bool& inModule) {
    if (!Match(f, "Module", 3, line).empty())
        inModule = true;
    else if (TGSDParse::IsBlockLine(line))
        inModule = false;
}

// True where the body of a found module ends: at EndModule or at the next block keyword.
bool ModuleBodyEnds(TGsdFile& f, std::string& line) {
    Match(f, "EndModule", 9, line); // cuts the comment and joins the continuation lines
    return TGSDParse::IsBlockLine(line);
}

// The text tables of a file, by number: the entries of each table's first PrmText line, in file order, up
// to the EndPrmText after it. Read in one pass, so that a file with many parameter rows is read once, not
// once a row. A PrmText line inside another table's body opens its own table there, and both take the
// entries up to the EndPrmText that follows.
struct PrmTextEntry {
    std::string number; // as the parentheses hold it
    std::string text;
};
using PrmTextTables = std::map<std::string, std::vector<PrmTextEntry>>;

std::shared_ptr<const PrmTextTables> ReadPrmTextTables(TGsdFile& f) {
    auto tables = std::make_shared<PrmTextTables>();
    std::vector<std::vector<PrmTextEntry>*> open;
    std::string line;
    f.Rewind();
    while (f.ReadLine(line)) {
        if (!Match(f, "EndPrmText", 9, line).empty()) {
            open.clear();
            continue;
        }
        if (const std::string n = Match(f, "PrmText", 0, line); !n.empty()) {
            if (auto [at, made] = tables->try_emplace(n); made) open.push_back(&at->second);
            continue;
        }
        if (open.empty() || Match(f, "Text", 9, line).empty()) continue;
        const PrmTextEntry entry{Match(f, "Text", 4, line), Match(f, "Text", 3, line)};
        for (auto* table : open)
            table->push_back(entry);
    }
    return tables;
}

// The text tables of the file at `path`: read each time, inside a TGsdReadScope once.
std::shared_ptr<const PrmTextTables> PrmTextTablesOf(const std::filesystem::path& path) {
    return TGsdReadScope::Kept<std::shared_ptr<const PrmTextTables>>(KeyOf("prm texts", path), [&] {
        TGsdFile f(TGSD::FileText(path));
        return ReadPrmTextTables(f);
    });
}

// The entries of table `table`; null when the file has no such table.
const std::vector<PrmTextEntry>* PrmTextTable(const PrmTextTables& tables, const std::string& table) {
    const auto it = tables.find(table);
    return it == tables.end() ? nullptr : &it->second;
}

// Whether a text entry's number (in its parentheses) names the value (decimal text): written as the value
// is ("01" does not name 1), or in hex as the file may write a number ("0x10" names 16, as a hex default
// does).
bool NamesValue(const std::string& entry, const std::string& value) {
    if (entry == value) return true;
    if (entry.find_first_of("xX") == std::string::npos) return false;
    std::size_t pos = 0;
    const auto number = TGSDParse::ReadNumber(entry, pos);
    return number && pos == entry.size() && std::to_string(*number) == value;
}

constexpr const char* DataTypes[] = {"Bit",        "BitArea", "Unsigned8", "Unsigned16",
                                     "Unsigned32", "Signed8", "Signed16",  "Signed32"};

} // namespace

TGsdFile::Text TGSD::FileText(const std::filesystem::path& path) {
    return TGsdReadScope::Kept<TGsdFile::Text>(KeyOf("text", path), [&] { return TGsdFile::Read(path); });
}

std::string TGSD::FamilyName(long long value) {
    static const char* const names[] = {"ANTRIEBE", "SCHALTGERÄTE", "I/O",         "VENTILE",
                                        "REGLER",   "MMI",          "ENCODER",     "NC_RC",
                                        "GATEWAY",  "SPS",          "IDENTSYSTEME"};
    const int low = static_cast<int>(value & 0xFF);
    return low >= 1 && low <= 11 ? names[low - 1] : "SONSTIGE";
}

std::string TGSD::MaxTsdrKey(const std::string& baudRate) {
    static const std::pair<const char*, const char*> suffixes[] = {
        {"9.6", "_9.6"},   {"19.2", "_19.2"}, {"93.75", "_93.75"}, {"187.5", "_187.5"}, {"500", "_500"},
        {"1500", "_1.5M"}, {"3000", "_3M"},   {"6000", "_6M"},     {"12000", "_12M"}};
    for (const auto& [rate, suffix] : suffixes)
        if (baudRate == rate) return std::string("MaxTsdr") + suffix;
    return "MaxTsdr";
}

std::uint16_t TGSD::CheckGsdFile(const std::filesystem::path& path, std::string& missing) {
    // The two names must be quoted texts that are not empty, the ident number a number.
    static const std::pair<const char*, std::uint8_t> keys[] = {
        {"Vendor_Name", 3}, {"Model_Name", 3}, {"Ident_Number", 0}};
    bool found[3] = {false, false, false};
    missing.clear();
    const std::uint16_t status = Guarded([&] {
        TGsdFile f(FileText(path));
        std::string line;
        while (f.ReadLine(line) && !(found[0] && found[1] && found[2])) {
            for (int k = 0; k < 3; ++k)
                found[k] = found[k] || !Match(f, keys[k].first, keys[k].second, line).empty();
        }
    });
    if (status != 0) return status;
    for (int k = 0; k < 3 && missing.empty(); ++k)
        if (!found[k]) missing = keys[k].first;
    return 0;
}

std::uint16_t TGSD::ReadSlaveFamily(const std::filesystem::path& path, std::string& family) {
    const auto answer = KeptAnswer<std::string>(KeyOf("family", path), "", [&](auto& value) {
        TGsdFile f(FileText(path));
        std::string line;
        while (f.ReadLine(line))
            if (const std::string v = Match(f, "Slave_Family", 0, line); !v.empty()) {
                value = FamilyName(TGSDParse::ToNumber(v));
                return;
            }
    });
    family = *answer.value;
    return answer.status;
}

bool TGSD::HasIdentNumber(const std::filesystem::path& path, std::uint16_t ident) {
    try {
        TGsdFile f(FileText(path));
        std::string line;
        while (f.ReadLine(line))
            if (const std::string v = Match(f, "Ident_Number", 0, line); !v.empty())
                if (TGSDParse::ToNumber(v) == ident) return true;
    } catch (const std::exception&) {
    }
    return false;
}

std::uint16_t TGSD::ReadModelName(const std::filesystem::path& path, std::string& name) {
    const auto answer = KeptAnswer<std::string>(KeyOf("model", path), std::nullopt, [&](auto& value) {
        TGsdFile f(FileText(path));
        std::string line;
        while (f.ReadLine(line))
            if (std::string v = Match(f, "Model_Name", 3, line); !v.empty()) {
                value = std::move(v);
                return;
            }
    });
    if (answer.value) name = *answer.value;
    return answer.status;
}

std::uint16_t TGSD::ReadSlaveKeys(const std::filesystem::path& path, ui::CheckBox* freeze,
                                  ui::CheckBox* sync) {
    const auto keys = TGsdReadScope::Kept<SlaveKeys>(KeyOf("slave", path), [&] {
        SlaveKeys k;
        auto& steps = k.steps;
        k.status = Guarded([&] {
            TGsdFile f(FileText(path));
            std::string line, v;
            bool inModule = false;
            while (f.ReadLine(line)) {
                FollowModule(f, line, inModule);
                // The first key of the chain that has a value is taken.
                if (!(v = Match(f, "Ident_Number", 0, line)).empty()) {
                    const std::uint32_t ident = Unsigned(v);
                    if (ident > 0xFFFF) throw TGsdError("Ident_Number above 16 bits");
                    steps.push_back([ident](TGSDSlave& s, ui::CheckBox*, ui::CheckBox*) {
                        s.IdentNumber = static_cast<std::uint16_t>(ident);
                    });
                    continue;
                }
                if (!(v = Match(f, "Freeze_Mode_supp", 0, line)).empty()) {
                    steps.push_back([on = TGSDParse::ToNumber(v) != 0](TGSDSlave& s, ui::CheckBox* freeze,
                                                                       ui::CheckBox*) {
                        s.FreezeModeSupp = on ? 1 : 0;
                        if (freeze) freeze->SetChecked(on);
                    });
                    continue;
                }
                if (!(v = Match(f, "Sync_Mode_supp", 0, line)).empty()) {
                    steps.push_back(
                        [on = TGSDParse::ToNumber(v) != 0](TGSDSlave& s, ui::CheckBox*, ui::CheckBox* sync) {
                            s.SyncModeSupp = on ? 1 : 0;
                            if (sync) sync->SetChecked(on);
                        });
                    continue;
                }
                // Fields that take the value as it stands.
                const auto set = [&](std::uint32_t TGSDSlave::*field, std::uint32_t value) {
                    steps.push_back(
                        [field, value](TGSDSlave& s, ui::CheckBox*, ui::CheckBox*) { s.*field = value; });
                };
                if (!(v = Match(f, "User_Prm_Data_Len", 0, line)).empty()) {
                    set(&TGSDSlave::UserPrmDataLen, Unsigned(v));
                    continue;
                }
                if (!(v = Match(f, "User_Prm_Data", 2, line)).empty()) StoreUserPrmData(steps, v, 0);
                if (!(v = Match(f, "Min_Slave_Intervall", 0, line)).empty()) {
                    set(&TGSDSlave::MinSlaveInterval, Unsigned(v));
                    continue;
                }
                if (!inModule && !(v = Match(f, "Ext_User_Prm_Data_Const", 2, line)).empty()) {
                    StoreUserPrmData(steps, v,
                                     TGSDParse::ToNumber(Match(f, "Ext_User_Prm_Data_Const", 4, line)));
                    continue;
                }
                const std::pair<const char*, std::uint32_t TGSDSlave::*> fields[] = {
                    {"Max_Module", &TGSDSlave::MaxModule},
                    {"Max_Input_Len", &TGSDSlave::MaxInputLen},
                    {"Max_Output_Len", &TGSDSlave::MaxOutputLen},
                    {"Max_Data_Len", &TGSDSlave::MaxDataLen},
                    {"Max_Diag_Data_Len", &TGSDSlave::MaxDiagDataLen},
                    {"Max_User_Prm_Data_Len", &TGSDSlave::MaxUserPrmDataLen},
                    {"Modul_Offset", &TGSDSlave::ModulOffset}};
                for (const auto& [key, field] : fields)
                    if (!(v = Match(f, key, 0, line)).empty()) {
                        set(field, Unsigned(v));
                        break;
                    }
            }
        });
        return k;
    });
    for (const auto& step : keys.steps)
        step(GSDSlave, freeze, sync);
    return keys.status;
}

std::uint16_t TGSD::ReadMaxTsdr(const std::filesystem::path& path, const std::string& baudRate) {
    return Guarded([&] {
        TGsdFile f(FileText(path));
        const std::string key = MaxTsdrKey(baudRate);
        std::string line;
        while (f.ReadLine(line))
            if (const std::string v = Match(f, key, 0, line); !v.empty()) {
                GSDSlave.MaxTsdr = Unsigned(v);
                return;
            }
    });
}

std::uint16_t TGSD::ReadModuleNames(const std::filesystem::path& path, std::vector<std::string>& names) {
    const auto answer = KeptAnswer<std::vector<std::string>>(
        KeyOf("modules", path), std::vector<std::string>{}, [&](auto& value) {
            TGsdFile f(FileText(path));
            std::string line;
            while (f.ReadLine(line))
                if (std::string v = Match(f, "Module", 3, line); !v.empty())
                    value->push_back(TrimTrailingBlanks(v));
        });
    names.insert(names.end(), answer.value->begin(), answer.value->end());
    return answer.status;
}

std::uint16_t TGSD::ReadModuleNames(const std::filesystem::path& path, ui::ComboBox& box) {
    std::vector<std::string> names;
    const std::uint16_t status = ReadModuleNames(path, names);
    for (auto& n : names)
        box.AddItem(std::move(n));
    return status;
}

std::uint16_t TGSD::ReadModuleIdentifier(const std::filesystem::path& path, const std::string& module,
                                         std::string& identifiers) {
    // One pass gives the identifiers of every module (of the first module line of each name), so that a
    // caller asking module after module inside a read scope reads the file once, not once a module. The
    // table is shared, not copied, by every answer of the scope.
    using Identifiers = std::map<std::string, std::string>;
    const auto answer = KeptAnswer<std::shared_ptr<const Identifiers>>(
        KeyOf("identifiers", path), std::nullopt,
        [&](std::optional<std::shared_ptr<const Identifiers>>& value) {
            auto table = std::make_shared<Identifiers>();
            value = table;
            TGsdFile f(FileText(path));
            std::string line;
            while (f.ReadLine(line)) {
                std::string name = TrimTrailingBlanks(Match(f, "Module", 3, line));
                if (name.empty() || table->contains(name)) continue;
                // The identifiers are what follows the quoted name, hex or decimal as the file writes them
                // (their reader refuses what is no list of numbers).
                const auto q = line.find('"');
                const auto e = line.find('"', q + 1);
                auto from = e == std::string::npos ? line.size() : e + 1;
                while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
                    ++from;
                auto to = line.size();
                while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t'))
                    --to;
                table->emplace(std::move(name), line.substr(from, to - from));
            }
        });
    if (answer.value && *answer.value)
        if (const auto it = (*answer.value)->find(module); it != (*answer.value)->end())
            identifiers = it->second;
    return answer.status;
}

std::uint16_t TGSD::ReadModuleParamLength(const std::filesystem::path& path, const std::string& module,
                                          int& length) {
    const auto answer = KeptAnswer<int>(KeyOf("parameter length", path, module), 0, [&](auto& value) {
        TGsdFile f(FileText(path));
        std::string line;
        if (!FindModule(f, module, line)) return;
        while (f.ReadLine(line)) {
            if (ModuleBodyEnds(f, line)) return;
            if (const std::string v = Match(f, "Ext_Module_Prm_Data_Len", 0, line); !v.empty()) {
                const std::uint32_t n = Unsigned(v);
                if (n > 255) throw TGsdError("module parameter length above 255");
                value = static_cast<int>(n);
                return;
            }
        }
    });
    length = *answer.value;
    return answer.status;
}

std::uint16_t TGSD::ReadExtUserPrmData(const std::filesystem::path& path, const std::string& module,
                                       int& count, ui::StringGrid& grid, ui::StringGrid* byteGrid) {
    return Guarded([&] {
        TGsdFile f(FileText(path));
        std::string line, v;
        int rows = 0;
        // 1. Rows: one per referenced parameter block and one per constant byte. Each row is written
        // whole, so that nothing of a description read before stays in it.
        const auto newRow = [&] {
            for (int c = ParaOffset; c <= ParaValueText; ++c)
                Put(grid, c, rows, "");
        };
        auto rowsOf = [&](std::string& l) {
            if (const std::string offset = Match(f, "Ext_User_Prm_Data_Ref", 4, l),
                number = Match(f, "Ext_User_Prm_Data_Ref", 0, l);
                !offset.empty() && !number.empty()) {
                newRow();
                Put(grid, ParaOffset, rows, std::to_string(Unsigned(offset)));
                Put(grid, ParaRef, rows, number);
                ++rows;
                return;
            }
            const std::string list = Match(f, "Ext_User_Prm_Data_Const", 2, l);
            if (list.empty()) return;
            const long long offset = TGSDParse::ToNumber(Match(f, "Ext_User_Prm_Data_Const", 4, l));
            int pos = 1;
            std::string item;
            for (long long k = 0;; ++k) {
                GSDParse.NextListItem(",", list, pos, item);
                if (item.empty()) break;
                const long long value = TGSDParse::ToNumber(item);
                if (value < 0 || value > 255) throw TGsdError("constant does not fit a byte: " + item);
                newRow();
                Put(grid, ParaOffset, rows, std::to_string(offset + k));
                Put(grid, ParaRef, rows, "");
                Put(grid, ParaType, rows, "Unsigned8");
                Put(grid, ParaMask, rows, "255");
                Put(grid, ParaDefault, rows, std::to_string(value));
                ++rows;
            }
        };
        if (!module.empty()) {
            if (FindModule(f, module, line))
                while (f.ReadLine(line)) {
                    if (ModuleBodyEnds(f, line)) break;
                    if (!(v = Match(f, "Ext_Module_Prm_Data_Len", 0, line)).empty())
                        Put(grid, ParaLength, 0, v);
                    else
                        rowsOf(line);
                }
        } else {
            Put(grid, ParaLength, 0, std::to_string(GSDSlave.UserPrmDataLen));
            bool inModule = false;
            while (f.ReadLine(line)) {
                FollowModule(f, line, inModule);
                if (!inModule) rowsOf(line);
            }
        }

        // 2. Descriptions of the referenced blocks: every row that refers to a block gets its description,
        // also a block referred to at several offsets (the channels of a module).
        if (rows > 0) {
            f.Rewind();
            // The rows waiting for each block's description, by its number; constant rows need none.
            std::map<std::string, std::vector<int>> waiting;
            for (int r = 0; r < rows; ++r)
                if (const std::string& ref = grid.Cell(ParaRef, r); !ref.empty()) waiting[ref].push_back(r);
            while (!waiting.empty() && f.ReadLine(line)) {
                const std::string number = Match(f, "ExtUserPrmData", 0, line);
                if (number.empty()) continue;
                const auto it = waiting.find(number);
                if (it == waiting.end()) continue; // a block no row refers to, or one described already
                const std::vector<int> referring = std::move(it->second);
                waiting.erase(it);
                const auto put = [&](int col, const std::string& text) {
                    for (int r : referring)
                        Put(grid, col, r, text);
                };
                // The block's name without blanks around it inside its quotes, as module names are taken:
                // the slot number's block is found by its name wherever the file pads it.
                put(ParaName, TrimBlanks(Match(f, "ExtUserPrmData", 3, line)));
                while (f.ReadLine(line)) {
                    if (!Match(f, "EndExtUserPrmData", 9, line).empty()) break;
                    for (const char* type : DataTypes) {
                        if (Match(f, type, 9, line).empty()) continue;
                        const std::string t = type;
                        std::string mask;
                        if (t == "Bit") {
                            // A bit of the parameter byte at the row's offset.
                            const std::uint32_t bit = Unsigned(Match(f, type, 4, line));
                            if (bit > 7) throw TGsdError("bit number beyond its byte");
                            mask = std::to_string(1ULL << bit);
                        } else if (t == "BitArea") {
                            std::string area = Match(f, type, 4, line);
                            std::string text = area;
                            GSDParse.MatchGsdKey(nullptr, area, 6, text, mask);
                        } else if (t.ends_with("8")) {
                            mask = "255";
                        } else if (t.ends_with("16")) {
                            mask = "65535";
                        } else {
                            mask = "4294967295";
                        }
                        // The default is a number its data type holds: no parameter bytes carry another.
                        // The bounds and the list are numbers, or the matches refuse the line.
                        const std::string def = Match(f, type, 5, line), list = Match(f, type, 10, line);
                        const long long value = TGSDParse::ToNumber(def);
                        const auto holds =
                            DataTypeRange(t, static_cast<std::uint32_t>(TGSDParse::ToNumber(mask)));
                        if (!holds || value < holds->first || value > holds->second)
                            throw TGsdError("default " + def + " outside what " + t + " holds");
                        put(ParaType, t);
                        put(ParaMask, mask);
                        put(ParaDefault, def);
                        put(ParaMin, Match(f, type, 7, line));
                        put(ParaMax, Match(f, type, 8, line));
                        put(ParaList, list);
                        break;
                    }
                    if (!(v = Match(f, "Prm_Text_Ref", 0, line)).empty()) put(ParaTextRef, v);
                }
            }
        }

        // 3. The slot number parameter: its default follows the module's place among its slave's modules.
        for (int r = 0; r < rows; ++r) {
            if (LowerAscii(grid.Cell(ParaName, r)) != "[slotnumber]") continue;
            GSDModul.SlotOffset = grid.Cell(ParaOffset, r);
            GSDModul.SlotMinimum = grid.Cell(ParaMin, r);
            if (!GSDModul.SlotOffset.empty() && !GSDModul.SlotMinimum.empty()) {
                const int position = GSDModul.SlotPosition ? GSDModul.SlotPosition() : 0;
                Put(grid, ParaDefault, r,
                    std::to_string(TGSDParse::ToNumber(GSDModul.SlotMinimum) + position));
            }
        }

        // 4. The current parameter bytes.
        if (byteGrid) GSDModul.ParameterBytesToGrid(rows, grid, *byteGrid);

        // 5. The texts of the default and of the current values.
        const std::pair<int, int> passes[] = {{ParaDefault, ParaDefaultText}, {ParaValue, ParaValueText}};
        // Each row finds its table wherever it stands in the file, before or after the rows; the tables
        // are read once for all rows. A value that is empty has no text.
        std::shared_ptr<const PrmTextTables> tables;
        for (const auto& [valueCol, textCol] : passes)
            for (int r = 0; r < rows; ++r) {
                const std::string table = grid.Cell(ParaTextRef, r), want = grid.Cell(valueCol, r);
                if (table.empty() || want.empty()) continue;
                if (!tables) tables = ReadPrmTextTables(f);
                const auto* entries = PrmTextTable(*tables, table);
                if (!entries) continue;
                for (const PrmTextEntry& e : *entries)
                    if (NamesValue(e.number, want)) {
                        Put(grid, textCol, r, e.text);
                        break;
                    }
            }
        count = rows;
    });
}

std::uint16_t TGSD::ReadPrmTexts(const std::filesystem::path& path, std::vector<std::string>& texts,
                                 const ui::StringGrid& grid, int row) {
    const std::string table = grid.Cell(ParaTextRef, row);
    if (table.empty()) return 0;
    // Only the texts of values the row takes: a text table may name more values than the row's range or
    // list allows (the texts of a shared table, "on" for a bit whose range is 0-0).
    const auto values = ParameterValuesOf(grid, row);
    return Guarded([&] {
        const auto tables = PrmTextTablesOf(path);
        const auto* entries = PrmTextTable(*tables, table);
        if (!entries) return;
        for (const PrmTextEntry& e : *entries) {
            if (values && !values->Holds(TGSDParse::ToNumber(e.number))) continue;
            texts.push_back(e.text);
        }
    });
}

std::uint16_t TGSD::ReadPrmTexts(const std::filesystem::path& path, ui::ComboBox& box,
                                 const ui::StringGrid& grid, int row) {
    std::vector<std::string> texts;
    const std::uint16_t status = ReadPrmTexts(path, texts, grid, row);
    for (auto& t : texts)
        box.AddItem(std::move(t));
    return status;
}

std::uint16_t TGSD::FindPrmTextValue(const std::filesystem::path& path, const std::string& table,
                                     const std::string& text, std::string& value) {
    value.clear();
    return Guarded([&] {
        const auto tables = PrmTextTablesOf(path);
        const auto* entries = PrmTextTable(*tables, table);
        if (!entries) return;
        for (const PrmTextEntry& e : *entries)
            if (e.text == text) {
                value = e.number;
                return;
            }
    });
}

// --- TGsdReadScope --------------------------------------------------------------------------------------

namespace {

struct KeptReadings {
    int scopes = 0;
    std::map<std::string, std::any> answers;
};

KeptReadings& Readings() {
    static KeptReadings readings;
    return readings;
}

} // namespace

TGsdReadScope::TGsdReadScope() {
    ++Readings().scopes;
}

TGsdReadScope::~TGsdReadScope() {
    if (--Readings().scopes == 0) Readings().answers.clear();
}

bool TGsdReadScope::Open() {
    return Readings().scopes > 0;
}

const std::any* TGsdReadScope::Find(const std::string& key) {
    const auto& answers = Readings().answers;
    const auto it = answers.find(key);
    return it == answers.end() ? nullptr : &it->second;
}

void TGsdReadScope::Keep(const std::string& key, std::any value) {
    Readings().answers[key] = std::move(value);
}
