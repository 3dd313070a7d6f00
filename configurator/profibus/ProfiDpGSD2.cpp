#include "configurator/profibus/ProfiDpGSD2.h"

#include "common/MMessage.h"
#include "configurator/profibus/ProfiDP.h"
#include "configurator/profibus/ProfiDPGSDParse.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
        // The text without the blanks a maker padded it with inside its quotes, as names are taken: a
        // value box shows it whole, not its padded end.
        const PrmTextEntry entry{Match(f, "Text", 4, line), TrimBlanks(Match(f, "Text", 3, line))};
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

// What a data-type line of a parameter block says: its type, the mask of its bits, its default and the
// values it allows, and what its type holds; nothing for a line that is none. Throws TGsdError where the
// line cannot be read (a bit beyond its byte, a bit area that is none, allowed values that are neither a
// range nor a list of numbers, a default that is no number).
struct DataTypeLine {
    std::string type, mask, def, min, max, list;
    long long value = 0;                                  // the default
    std::optional<std::pair<long long, long long>> holds; // what the type holds
};

std::optional<DataTypeLine> DataTypeLineOf(TGsdFile& f, std::string& line) {
    for (const char* type : DataTypes) {
        if (Match(f, type, 9, line).empty()) continue;
        DataTypeLine d;
        d.type = type;
        if (d.type == "Bit") {
            // A bit of the parameter byte at the row's offset.
            const std::uint32_t bit = Unsigned(Match(f, type, 4, line));
            if (bit > 7) throw TGsdError("bit number beyond its byte");
            d.mask = std::to_string(1ULL << bit);
        } else if (d.type == "BitArea") {
            std::string area = Match(f, type, 4, line);
            std::string text = area;
            GSDParse.MatchGsdKey(nullptr, area, 6, text, d.mask);
        } else if (d.type.ends_with("8")) {
            d.mask = "255";
        } else if (d.type.ends_with("16")) {
            d.mask = "65535";
        } else {
            d.mask = "4294967295";
        }
        // The bounds and the list are numbers, or the matches refuse the line.
        d.def = Match(f, type, 5, line);
        d.list = Match(f, type, 10, line);
        d.min = Match(f, type, 7, line);
        d.max = Match(f, type, 8, line);
        d.value = TGSDParse::ToNumber(d.def);
        d.holds = DataTypeRange(d.type, static_cast<std::uint32_t>(TGSDParse::ToNumber(d.mask)));
        return d;
    }
    return std::nullopt;
}

// --- the whole file's check -----------------------------------------------------------------------------

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t';
}

// What may follow a number: a blank, a list's or range's separator, the closing parenthesis, a quoted
// text or a sub-family ('@'); anything else is glued on.
bool EndsNumber(char c) {
    return IsBlankChar(c) || c == ',' || c == '-' || c == ')' || c == '"' || c == '@';
}

// The character starting at byte `at` of a UTF-8 line (a control character or a byte that is no UTF-8 as
// U+ and its number), and its column counted in characters from 1.
std::pair<std::string, int> CharacterAt(const std::string& line, std::size_t at) {
    int column = 1;
    for (std::size_t i = 0; i < at && i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    std::size_t end = at + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        ++end;
    std::string shown = line.substr(at, end - at);
    const auto first = static_cast<unsigned char>(line[at]);
    if (first < 0x20 || first == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", first);
        shown = code;
    }
    return {shown, column};
}

TGsdFault Glued(int number, const std::string& line, std::size_t at) {
    if (at >= line.size()) at = line.empty() ? 0 : line.size() - 1;
    const auto [shown, column] = line.empty() ? std::pair<std::string, int>{"", 1} : CharacterAt(line, at);
    return {number,
            MsgNo(5872),
            {shown, std::to_string(column)},
            "the character \"" + shown + "\" at column " + std::to_string(column) + " belongs to no number"};
}

TGsdFault Outside(int number, const std::string& value, long long min, long long max) {
    return {number,
            MsgNo(5874),
            {value, std::to_string(min), std::to_string(max)},
            "the value " + value + " lies outside " + std::to_string(min) + " to " + std::to_string(max)};
}

TGsdFault Unreadable(int number, const std::string& key) {
    return {number, MsgNo(5875), {key}, "its entry " + key + " cannot be read"};
}

// The first number of line[from, to) that has a character glued on or does not fit 32 bits. Quoted texts
// are passed over, and so is a word that starts with a letter (a name); everything after '@' names a
// sub-family.
std::optional<TGsdFault> NumbersOf(int number, const std::string& line, std::size_t from, std::size_t to) {
    const std::string_view text(line.data(), to);
    for (std::size_t p = from; p < to;) {
        const char c = line[p];
        if (c == '"') {
            const std::size_t close = line.find('"', p + 1);
            p = close == std::string::npos || close >= to ? to : close + 1;
            continue;
        }
        if (c == '@') return std::nullopt;
        const bool sign = (c == '-' || c == '+') && p + 1 < to && TGSDParse::IsDigit(line[p + 1]) &&
                          (p == from || !TGSDParse::IsWordChar(line[p - 1]));
        if (TGSDParse::IsDigit(c) || sign) {
            std::size_t end = p;
            const auto value = TGSDParse::ReadNumber(text, end);
            if (!value && end < to && TGSDParse::IsHexDigit(line[end])) {
                std::size_t word = end;
                while (word < to && TGSDParse::IsWordChar(line[word]))
                    ++word;
                return Outside(number, line.substr(p, word - p), -2147483648LL, 4294967295LL);
            }
            // "0x" with no hex digit after it: the x is what is glued on.
            const std::size_t digits = p + (sign ? 1 : 0);
            if (!value && end == digits + 2) return Glued(number, line, digits + 1);
            // What follows the number may stand beyond the part read ("10=" before a '=').
            if (!value || (end < line.size() && !EndsNumber(line[end]))) return Glued(number, line, end);
            p = end;
            continue;
        }
        if (IsBlankChar(c) || c == ',' || c == '-' || c == '(' || c == ')') {
            ++p;
            continue;
        }
        // A word: up to the next separator.
        while (p < to && !IsBlankChar(line[p]) && line[p] != ',' && line[p] != '"' && line[p] != '(' &&
               line[p] != ')')
            ++p;
    }
    return std::nullopt;
}

// Where '=' stands outside a quoted text from `from` on; npos when there is none.
std::size_t EqualsAt(const std::string& line, std::size_t from = 0) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] == '=') return i;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) return std::string::npos;
            i = close;
        }
    }
    return std::string::npos;
}

// Every number of a line (its comment cut, its continuation joined): in the parentheses after its key, in
// its value after '=', and on a line without '=' everything after its first word (a data-type line) or,
// where the line starts with a number, all of it.
std::optional<TGsdFault> NumbersOfLine(int number, const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && IsBlankChar(line[i]))
        ++i;
    const bool numberFirst =
        i < line.size() && (TGSDParse::IsDigit(line[i]) || line[i] == '-' || line[i] == '+');
    if (numberFirst && EqualsAt(line, i) == std::string::npos) return NumbersOf(number, line, i, line.size());
    // The key ("24V_Pins" too), then its parentheses.
    while (i < line.size() && !IsBlankChar(line[i]) && line[i] != '(' && line[i] != '=')
        ++i;
    while (i < line.size() && IsBlankChar(line[i]))
        ++i;
    if (i < line.size() && line[i] == '(') {
        const std::size_t close = line.find(')', i);
        const std::size_t to = close == std::string::npos ? line.size() : close;
        if (auto fault = NumbersOf(number, line, i + 1, to)) return fault;
        i = to < line.size() ? to + 1 : to;
    }
    const std::size_t eq = EqualsAt(line, i);
    if (eq == std::string::npos) return NumbersOf(number, line, i, line.size());
    if (auto fault = NumbersOf(number, line, i, eq)) return fault;
    return NumbersOf(number, line, eq + 1, line.size());
}

// The value of a key that must be one number: refused where it is none (a word, a quoted text), and where
// it lies outside [min, max]. Nothing to say where the line has no such key or no value.
std::optional<TGsdFault> NumberOfKey(TGsdFile& f, int number, std::string& line, const std::string& key,
                                     long long min, long long max) {
    const std::string v = Match(f, key, 0, line);
    if (v.empty()) return std::nullopt;
    std::size_t end = 0;
    const auto value = TGSDParse::ReadNumber(v, end);
    if (!value || end != v.size()) {
        std::size_t at = EqualsAt(line) + 1;
        while (at < line.size() && IsBlankChar(line[at]))
            ++at;
        return Glued(number, line, at + (value ? end : 0));
    }
    if (*value < min || *value > max) return Outside(number, v, min, max);
    return std::nullopt;
}

// The items of a list of bytes (User_Prm_Data, Ext_User_Prm_Data_Const, a module's identifiers) in
// decimal; a fault for an empty item, an item that is no number or one beyond a byte.
std::optional<TGsdFault> BytesOf(int number, const std::string& key, const std::string& list,
                                 std::vector<long long>& bytes) {
    try {
        int pos = 1;
        for (std::string item; GSDParse.NextListItem(",", list, pos, item), !item.empty();) {
            std::size_t end = 0;
            const auto value = TGSDParse::ReadNumber(item, end);
            if (!value || end != item.size()) return Unreadable(number, key);
            if (*value < 0 || *value > 255) return Outside(number, item, 0, 255);
            bytes.push_back(*value);
        }
    } catch (const TGsdError&) {
        return Unreadable(number, key);
    }
    return std::nullopt;
}

// The keys whose value is one number, and what each takes.
struct NumberKey {
    std::string key;
    long long min, max;
};

const std::vector<NumberKey>& NumberKeys() {
    static const std::vector<NumberKey> keys = [] {
        constexpr long long U32 = 4294967295LL, Any = -2147483648LL;
        std::vector<NumberKey> k = {{"Ident_Number", 0, 0xFFFF},
                                    {"Freeze_Mode_supp", Any, U32},
                                    {"Sync_Mode_supp", Any, U32},
                                    {"Slave_Family", Any, U32},
                                    {"User_Prm_Data_Len", 0, U32},
                                    {"Min_Slave_Intervall", 0, U32},
                                    {"Max_Module", 0, U32},
                                    {"Max_Input_Len", 0, U32},
                                    {"Max_Output_Len", 0, U32},
                                    {"Max_Data_Len", 0, U32},
                                    {"Max_Diag_Data_Len", 0, U32},
                                    {"Max_User_Prm_Data_Len", 0, U32},
                                    {"Modul_Offset", 0, U32},
                                    {"Ext_Module_Prm_Data_Len", 0, 255},
                                    {"ExtUserPrmData", Any, U32},
                                    {"PrmText", Any, U32},
                                    {"Prm_Text_Ref", Any, U32},
                                    {"Ext_User_Prm_Data_Ref", Any, U32},
                                    {"MaxTsdr", 0, U32}};
        for (const char* rate : {"9.6", "19.2", "93.75", "187.5", "500", "1500", "3000", "6000", "12000"})
            k.push_back({TGSD::MaxTsdrKey(rate), 0, U32});
        return k;
    }();
    return keys;
}

// A number of a key's parentheses (Text(n), Ext_User_Prm_Data_Ref(n), Ext_User_Prm_Data_Const(n)) that
// must be one number in [min, max].
std::optional<TGsdFault> ArgumentOf(TGsdFile& f, int number, std::string& line, const char* key,
                                    long long min, long long max, long long* out = nullptr) {
    const std::string arg = Match(f, key, 4, line);
    std::size_t end = 0;
    std::string trimmed = arg;
    while (!trimmed.empty() && IsBlankChar(trimmed.back()))
        trimmed.pop_back();
    std::size_t from = 0;
    while (from < trimmed.size() && IsBlankChar(trimmed[from]))
        ++from;
    end = from;
    const auto value = TGSDParse::ReadNumber(trimmed, end);
    if (!value || end != trimmed.size()) {
        const std::size_t open = line.find('(');
        return Glued(number, line, open == std::string::npos ? 0 : open + 1 + end);
    }
    if (*value < min || *value > max) return Outside(number, trimmed.substr(from), min, max);
    if (out) *out = *value;
    return std::nullopt;
}

// The first word of a line, for a fault that names the entry.
std::string FirstWord(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && IsBlankChar(line[i]))
        ++i;
    std::size_t e = i;
    while (e < line.size() && !IsBlankChar(line[e]) && line[e] != '=' && line[e] != '(')
        ++e;
    return line.substr(i, e - i);
}

std::optional<TGsdFault> FaultOfText(const TGsdFile::Text& text) {
    constexpr long long U32 = 4294967295LL, Any = -2147483648LL;
    TGsdFile f(text);
    std::string line;
    bool inBlock = false, inModule = false;
    std::set<std::string> blocks;
    std::vector<std::pair<std::string, int>> references; // block number, line
    while (f.ReadLine(line)) {
        const int n = f.LineNumber();
        try {
            Match(f, "EndModule", 9, line); // cuts the comment and joins the continuation lines
            if (auto fault = NumbersOfLine(n, line)) return fault;
            for (const NumberKey& k : NumberKeys())
                if (auto fault = NumberOfKey(f, n, line, k.key, k.min, k.max)) return fault;
            FollowModule(f, line, inModule);
            if (!Match(f, "EndExtUserPrmData", 9, line).empty()) {
                inBlock = false;
                continue;
            }
            if (const std::string v = Match(f, "ExtUserPrmData", 0, line); !v.empty()) {
                blocks.insert(v);
                inBlock = true;
                continue;
            }
            if (const std::string v = Match(f, "Ext_User_Prm_Data_Ref", 0, line); !v.empty()) {
                if (auto fault = ArgumentOf(f, n, line, "Ext_User_Prm_Data_Ref", 0, U32)) return fault;
                references.emplace_back(v, n);
                continue;
            }
            if (const std::string list = Match(f, "Ext_User_Prm_Data_Const", 2, line); !list.empty()) {
                long long offset = 0;
                if (auto fault = ArgumentOf(f, n, line, "Ext_User_Prm_Data_Const", Any, U32, &offset))
                    return fault;
                std::vector<long long> bytes;
                if (auto fault = BytesOf(n, "Ext_User_Prm_Data_Const", list, bytes)) return fault;
                // The slave's own constants lie in its 256 parameter bytes.
                const long long last = 256 - static_cast<long long>(bytes.size());
                if (!inModule && (offset < 0 || offset > last))
                    return Outside(n, std::to_string(offset), 0, last);
                continue;
            }
            if (const std::string list = Match(f, "User_Prm_Data", 2, line); !list.empty()) {
                std::vector<long long> bytes;
                if (auto fault = BytesOf(n, "User_Prm_Data", list, bytes)) return fault;
                if (bytes.size() > 256) return Unreadable(n, "User_Prm_Data");
                continue;
            }
            if (!Match(f, "Text", 9, line).empty() && !Match(f, "Text", 4, line).empty()) {
                if (auto fault = ArgumentOf(f, n, line, "Text", Any, U32)) return fault;
                continue;
            }
            if (!Match(f, "Module", 3, line).empty()) {
                // The identifiers after the quoted name: bytes whose lengths add up to 255 at most.
                const auto q = line.find('"');
                const auto e = line.find('"', q + 1);
                const std::string ids = e == std::string::npos ? std::string() : line.substr(e + 1);
                std::vector<long long> bytes;
                if (auto fault = BytesOf(n, "Module", ids, bytes)) return fault;
                int inputs = 0, outputs = 0;
                TGSDModul lengths;
                lengths.GetIOLengths(ids, inputs, outputs);
                continue;
            }
            if (inBlock)
                if (const auto d = DataTypeLineOf(f, line))
                    if (!d->holds || d->value < d->holds->first || d->value > d->holds->second)
                        return Outside(n, d->def, d->holds ? d->holds->first : 0,
                                       d->holds ? d->holds->second : 0);
        } catch (const TGsdError&) {
            return Unreadable(n, FirstWord(line));
        }
    }
    // Every parameter row's block is described in the file.
    for (const auto& [block, n] : references)
        if (!blocks.contains(block))
            return TGsdFault{n,
                             MsgNo(5873),
                             {block},
                             "the parameter block ExtUserPrmData = " + block +
                                 " that it refers to is missing"};
    return std::nullopt;
}

} // namespace

TGsdFaultError::TGsdFaultError(std::filesystem::path p, TGsdFault f)
    : TGsdError(p.string() + ": line " + std::to_string(f.line) + ": " + f.words), path(std::move(p)),
      fault(std::move(f)) {}

TGsdFile::Text TGSD::FileText(const std::filesystem::path& path) {
    return TGsdReadScope::Kept<TGsdFile::Text>(KeyOf("text", path), [&] {
        auto text = TGsdFile::Read(path);
        // A file with a fault anywhere is refused by every reader, whatever it asks.
        if (auto fault = FaultOfText(text)) throw TGsdFaultError(path, std::move(*fault));
        return text;
    });
}

std::optional<TGsdFault> TGSD::FaultOf(const std::string& text) {
    return FaultOfText(std::make_shared<const std::string>(text));
}

std::optional<TGsdRefusal> TGSD::RefusalOf(const std::string& file) {
    const auto path = TGSDSlave::PathOf(file);
    if (path.empty()) {
        const std::string folder = TGSDSlave::GsdFolder().string();
        return TGsdRefusal{MsgNo(5871),
                           {file, folder},
                           "the GSD file " + file + " is missing from the GSD folder " + folder};
    }
    return RefusalOfPath(path);
}

std::optional<TGsdRefusal> TGSD::RefusalOfPath(const std::filesystem::path& path) {
    try {
        FileText(path);
        return std::nullopt;
    } catch (const TGsdFaultError& e) {
        // The reason's text with its arguments in its holes, in order.
        std::string reason = LoadMessage(e.fault.reason);
        std::size_t at = 0;
        for (const std::string& argument : e.fault.arguments) {
            at = reason.find("%s", at);
            if (at == std::string::npos) break;
            reason.replace(at, 2, argument);
            at += argument.size();
        }
        return TGsdRefusal{MsgNo(5870), {path.string(), std::to_string(e.fault.line), reason}, e.what()};
    } catch (const std::exception&) {
        return TGsdRefusal{MsgNo(5851), {path.string()}, path.string() + ": cannot be read"};
    }
}

unsigned TGSD::Show(const TGsdRefusal& refusal) {
    const auto& a = refusal.arguments;
    if (refusal.number == MsgNo(5851))
        ShowMessageByIdWithName(refusal.number, a.empty() ? std::string() : a[0]);
    else if (a.size() == 2)
        ShowMessageByIdFmt(refusal.number, {a[0], a[1]});
    else if (a.size() == 3)
        ShowMessageByIdFmt(refusal.number, {a[0], a[1], a[2]});
    return refusal.number;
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
                    if (const auto d = DataTypeLineOf(f, line)) {
                        // The default is a number its data type holds: no parameter bytes carry another.
                        if (!d->holds || d->value < d->holds->first || d->value > d->holds->second)
                            throw TGsdError("default " + d->def + " outside what " + d->type + " holds");
                        put(ParaType, d->type);
                        put(ParaMask, d->mask);
                        put(ParaDefault, d->def);
                        put(ParaMin, d->min);
                        put(ParaMax, d->max);
                        put(ParaList, d->list);
                    }
                    if (!(v = Match(f, "Prm_Text_Ref", 0, line)).empty()) put(ParaTextRef, v);
                }
            }
        }

        // 3. The slot number parameter: its default follows the module's place among its slave's modules.
        if (GSDModul.KeepStoredSlot) GSDModul.SlotOffset = GSDModul.SlotMinimum = "";
        for (int r = 0; r < rows && !GSDModul.KeepStoredSlot; ++r) {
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
        // A slot number the row keeps is shown as the row holds it.
        if (byteGrid && GSDModul.KeepStoredSlot)
            for (int r = 0; r < rows; ++r)
                if (LowerAscii(grid.Cell(ParaName, r)) == "[slotnumber]" && !grid.Cell(ParaValue, r).empty())
                    Put(grid, ParaDefault, r, grid.Cell(ParaValue, r));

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
