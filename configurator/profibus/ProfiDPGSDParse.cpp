#include "configurator/profibus/ProfiDPGSDParse.h"

#include "platform/bytes/codepage.h"
#include "platform/fs/userfile.h"

#include <algorithm>
#include <cstring>
#include <limits>

TGSDParse GSDParse;

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Position of the keyword when it starts the line (after blanks; ASCII case ignored) and ends at a
// character that is no word character; npos otherwise. A word inside a quoted name or text, or after
// another key, is no keyword: "Module" in ExtUserPrmData = 3 "Module Mode" starts no module.
std::size_t KeywordAt(std::string_view line, std::string_view key) {
    std::size_t i = 0, k = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    while (k < key.size() && IsBlank(key[k]))
        ++k;
    const std::size_t at = i;
    if (k == key.size()) return std::string::npos;
    for (; k < key.size(); ++k, ++i)
        if (i >= line.size() || Lower(line[i]) != Lower(key[k])) return std::string::npos;
    if (i < line.size() && TGSDParse::IsWordChar(line[i])) return std::string::npos;
    return at;
}

// The keywords that open or close a block: a continuation never joins a line that starts with one, so a
// dangling backslash does not swallow the EndModule below it.
constexpr const char* BlockKeywords[] = {"Module",  "EndModule", "ExtUserPrmData", "EndExtUserPrmData",
                                         "PrmText", "EndPrmText"};

// Where `c` stands outside a quoted text: a ';' or a backslash inside a pair of double quotes belongs to the
// name or text ("Mode; fast", "8DI\24V"); after a quote that no second one closes, the rest of the line
// counts as outside. npos when there is none.
std::size_t FindOutsideQuotes(const std::string& line, char c) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == c) return i;
        if (line[i] != '"') continue;
        if (const std::size_t close = line.find('"', i + 1); close != std::string::npos) i = close;
    }
    return std::string::npos;
}

// Kind 0: the number after "=" (blanks before it skipped), signed, decimal or hex (0x, 0X), as every GSD
// number is read. It ends at the line's end, a blank, a quote (the name after a block's number) or '@' (a
// sub-family); a value that is not such a number comes back as written, up to the next blank, so that the
// reader's number check refuses it by its character. Empty where nothing follows "=".
std::string NumberValue(const std::string& line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return {};
    std::size_t i = eq + 1;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    std::size_t e = i;
    while (e < line.size() && !IsBlank(line[e]))
        ++e;
    if (e == i) return {};
    std::size_t pos = i;
    const auto value = TGSDParse::ReadNumber(line, pos);
    const bool ends = pos == line.size() || IsBlank(line[pos]) || line[pos] == '"' || line[pos] == '@';
    return value && ends ? std::to_string(*value) : line.substr(i, e - i);
}

// Kind 6: the mask of a bit area "first-last" (bits 2 to 5: "2-5") or of one bit ("3"), numbers as GSD
// numbers are written (hex too). A bit area lies in the parameter byte at its offset: bits 0 to 7, its
// first bit not above its last; anything else throws TGsdError.
std::string BitAreaMask(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const auto first = TGSDParse::ReadNumber(text, pos);
    auto last = first;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    if (first && pos < text.size() && text[pos] == '-') {
        ++pos;
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        last = TGSDParse::ReadNumber(text, pos);
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
    }
    if (!first || !last || pos != text.size() || *first < 0 || *last > 7 || *first > *last)
        throw TGsdError("no bit area of a byte: \"" + text + "\"");
    std::uint32_t mask = 0;
    for (long long bit = *first; bit <= *last; ++bit)
        mask |= 1u << bit;
    return std::to_string(mask);
}

// Where the default of a data-type line starts: after the keyword, for "Bit" and "BitArea" after the first
// ')' (the bit number or area in parentheses).
std::size_t DataTypeValuesAt(const std::string& line, std::string_view keyword, std::size_t at) {
    std::size_t i = at + keyword.size();
    std::string key;
    for (char c : keyword)
        key += Lower(c);
    if (key == "bit" || key == "bitarea") {
        const std::size_t paren = line.find(')');
        if (paren != std::string::npos) i = paren + 1;
    }
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i;
}

// A number text of the file in decimal; a text that is no number as written.
std::string Decimal(std::string_view text) {
    std::size_t pos = 0;
    const auto value = TGSDParse::ReadNumber(text, pos);
    return value && pos == text.size() ? std::to_string(*value) : std::string(text);
}

// Kind 5: the default of a data-type line, the token at its start, which must be followed by a blank.
std::string DefaultValue(const std::string& line, std::string_view keyword, std::size_t at) {
    const std::size_t i = DataTypeValuesAt(line, keyword, at);
    std::size_t e = i;
    while (e < line.size() && !IsBlank(line[e]))
        ++e;
    if (e >= line.size()) throw TGsdError("data-type line ends after its default value");
    return Decimal(std::string_view(line).substr(i, e - i));
}

// Kinds 7, 8 and 10: what a data-type line allows after its default, blanks left out: a range "min-max"
// whose bounds may carry signs ("-32768-32767", "-100--50") or be hex ("0-0xffff"), or a list "0,1" (a
// single number is a list of one; separators after its last value are stepped over). Kind 7 the minimum,
// 8 the maximum, 10 the list in decimal; a range gives no list and a list no bounds, and a line that allows
// nothing gives nothing. What is neither (a bound that is no number, "5-", "1e3-2e3", a range whose
// minimum lies above its maximum, a list with an empty item or one that is no number) throws TGsdError:
// a row with a rule that cannot be read has no values it could take.
std::string AllowedValue(const std::string& line, std::string_view keyword, std::size_t at, int kind) {
    std::size_t i = DataTypeValuesAt(line, keyword, at);
    while (i < line.size() && !IsBlank(line[i]))
        ++i;
    std::string text;
    for (; i < line.size(); ++i)
        if (!IsBlank(line[i])) text += line[i];
    if (text.empty()) return {};
    std::size_t pos = 0;
    const auto first = TGSDParse::ReadNumber(text, pos);
    if (first && pos < text.size() && text[pos] == '-') {
        ++pos;
        const auto last = TGSDParse::ReadNumber(text, pos);
        if (!last || pos != text.size())
            throw TGsdError("allowed values are no range: \"" + text + "\" (refused at " +
                            std::to_string(pos + 1) + ")");
        if (*last < *first) throw TGsdError("a range whose minimum lies above its maximum: " + text);
        return kind == 10 ? std::string() : std::to_string(kind == 7 ? *first : *last);
    }
    std::string values;
    int position = 1;
    for (std::string item; GSDParse.NextListItem(",", text, position, item), !item.empty();) {
        std::size_t end = 0;
        const auto value = TGSDParse::ReadNumber(item, end);
        if (!value || end != item.size())
            throw TGsdError("allowed values are neither a range nor a list: \"" + text + "\"");
        values += (values.empty() ? "" : ",") + std::to_string(*value);
    }
    return kind == 10 ? values : std::string();
}

} // namespace

// --- TGsdFile -------------------------------------------------------------------------------------------

namespace {
std::size_t fileReads = 0;
} // namespace

TGsdFile::Text TGsdFile::Read(const std::filesystem::path& path) {
    // Only a plain file: a FIFO or a device in the GSD folder would hold Topaxa up.
    const auto file = platform::fs::openUserFile(path, platform::fs::Want::File);
    if (!file) throw TGsdError("cannot open " + path.string());
    ++fileReads;
    auto text = file.readAll();
    if (!text) throw TGsdError("read error in " + path.string());
    return std::make_shared<const std::string>(std::move(*text));
}

std::size_t TGsdFile::FileReads() {
    return fileReads;
}

TGsdFile::TGsdFile(const std::filesystem::path& path) : text_(Read(path)) {}

TGsdFile::TGsdFile(Text text) : text_(text ? std::move(text) : std::make_shared<const std::string>()) {}

bool TGsdFile::Eof() const {
    return !pending_ && pos_ >= text_->size();
}

void TGsdFile::UnreadLine(std::string line) {
    pending_ = std::move(line);
    pendingNumber_ = number_;
}

bool TGsdFile::ReadLine(std::string& line) {
    line.clear();
    if (pending_) {
        line = std::move(*pending_);
        pending_.reset();
        number_ = pendingNumber_;
        return true;
    }
    if (Eof()) return false;
    number_ = ++lastNumber_;
    const bool first = !started_;
    started_ = true;
    const std::string& text = *text_;
    const std::size_t nl = text.find('\n', pos_);
    const std::size_t end = nl == std::string::npos ? text.size() : nl;
    line.assign(text, pos_, end - pos_);
    pos_ = nl == std::string::npos ? text.size() : nl + 1;
    // CR LF, and CR CR LF as a second conversion to text makes it: the CRs before the LF end the line.
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A file saved as UTF-8 by an editor may start with its byte order mark; the first key follows it.
    if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    const bool high = std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; });
    if (high && !platform::bytes::isValidUtf8(line)) line = platform::bytes::cp1252ToUtf8(line);
    return true;
}

void TGsdFile::Rewind() {
    pos_ = 0;
    number_ = pendingNumber_ = lastNumber_ = 0;
    started_ = false;
    pending_.reset();
}

// --- TGSDParse ------------------------------------------------------------------------------------------

void TGSDParse::MatchGsdKey(TGsdFile* file, std::string_view keyword, std::uint8_t kind, std::string& line,
                            std::string& result) const {
    result.clear();
    // The comment, then continuation lines (each joined line loses its own comment too); a ';' or a
    // backslash inside a quoted name or text is part of it. A line that opens or closes a block is no
    // continuation: it is left for the caller's next read.
    for (;;) {
        if (const auto semi = FindOutsideQuotes(line, ';'); semi != std::string::npos) line.erase(semi);
        const auto slash = FindOutsideQuotes(line, '\\');
        if (slash == std::string::npos) break;
        line.erase(slash);
        std::string next;
        if (!file || !file->ReadLine(next)) break;
        if (IsBlockLine(next)) {
            file->UnreadLine(std::move(next));
            break;
        }
        line += next;
    }
    const std::size_t at = KeywordAt(line, keyword);
    if (at == std::string::npos) return;
    switch (kind) {
    case 0:
        result = NumberValue(line);
        break;
    case 2: {
        const auto eq = line.find('=');
        if (eq == std::string::npos) break;
        for (std::size_t i = eq + 1; i < line.size(); ++i)
            if (!IsBlank(line[i])) result += line[i];
        break;
    }
    case 3: {
        const auto q = line.find('"');
        if (q == std::string::npos) break;
        const auto e = line.find('"', q + 1);
        result = line.substr(q + 1, e == std::string::npos ? std::string::npos : e - q - 1);
        break;
    }
    case 4: {
        const auto p = line.find('(');
        if (p == std::string::npos) break;
        const auto e = line.find(')', p + 1);
        result = line.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
        break;
    }
    case 5:
        result = DefaultValue(line, keyword, at);
        break;
    case 6:
        result = BitAreaMask(line);
        break;
    case 7:
    case 8:
    case 10:
        result = AllowedValue(line, keyword, at, kind);
        break;
    case 9:
        result = keyword;
        break;
    default:
        break;
    }
}

void TGSDParse::NextListItem(const std::string& separator, const std::string& list, int& position,
                             std::string& item) const {
    item.clear();
    const char sep = separator.empty() ? ',' : separator[0];
    const std::size_t n = list.size();
    if (position < 1) position = 1;
    if (static_cast<std::size_t>(position) > n) return;
    std::size_t i = static_cast<std::size_t>(position) - 1;
    // Past the separator that ended the last item. An entry of blanks alone is no item: at the list's end
    // (a list cut short after its last comma) it ends the list; before another item it is an item missing
    // ("0,,1"), which would move every item after it to the wrong place.
    if (i > 0 && list[i] == sep) ++i;
    std::size_t end = i;
    bool blank = true;
    for (; end < n && list[end] != sep; ++end)
        if (!IsBlank(list[end])) blank = false;
    if (blank) {
        for (std::size_t k = end; k < n; ++k)
            if (list[k] != sep && !IsBlank(list[k]))
                throw TGsdError("an empty item in the list \"" + list + "\"");
        position = static_cast<int>(n) + 1;
        return;
    }
    position = static_cast<int>(end) + 1;
    std::size_t from = i, to = end;
    while (IsBlank(list[from]))
        ++from;
    while (IsBlank(list[to - 1]))
        --to;
    std::string raw;
    for (std::size_t k = from; k < to; ++k)
        raw += Lower(list[k]);
    // A hex item ("0x0A") in decimal; one that is no number comes back as written, so that the caller's
    // number check fails.
    item = raw.find('x') == std::string::npos ? raw : Decimal(raw);
}

bool TGSDParse::StartsWithKeyword(std::string_view line, std::string_view keyword) {
    return KeywordAt(line, keyword) != std::string::npos;
}

bool TGSDParse::IsBlockLine(const std::string& line) {
    for (const char* key : BlockKeywords)
        if (StartsWithKeyword(line, key)) return true;
    return false;
}

std::optional<long long> TGSDParse::ReadNumber(std::string_view text, std::size_t& pos) {
    std::size_t i = pos;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const bool hex = i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
    if (hex) i += 2;
    const unsigned base = hex ? 16 : 10;
    const std::size_t digits = i;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d = 0;
        if (IsDigit(c))
            d = static_cast<unsigned>(c - '0');
        else if (hex && IsHexDigit(c))
            d = static_cast<unsigned>(Lower(c) - 'a' + 10);
        else
            break;
        v = v * base + d;
        if (v >
            (negative ? 2147483648LL : static_cast<long long>(std::numeric_limits<std::uint32_t>::max()))) {
            pos = i; // the digit that no longer fits
            return std::nullopt;
        }
    }
    if (i == digits) {
        pos = i;
        return std::nullopt;
    }
    pos = i;
    return negative ? -v : v;
}

long long TGSDParse::ToNumber(const std::string& text) {
    std::size_t i = 0, n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    while (n > i && IsBlank(text[n - 1]))
        --n;
    const auto value = ReadNumber(std::string_view(text).substr(0, n), i);
    if (value && i == n) return *value;
    const std::string refused =
        i < n ? "'" + std::string(1, text[i]) + "' at " + std::to_string(i + 1) : "its end";
    throw TGsdError("not a number: \"" + text + "\" (refused " + refused + ")");
}
