#include "platform/ini/ini.h"

#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>
#include <unordered_map>

namespace platform::ini {

namespace {

// Characters that an editor shows as nothing where they stand (a soft hyphen, zero-width spaces, the word
// joiner, a byte-order mark): a line is read without them, as it shows.
bool isInvisible(char32_t c) {
    return c == 0xAD || c == 0x180E || c == 0x200B || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// Characters that an editor shows as a blank: trimmed around names, "=" and values like a space.
bool isBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Characters that do not show as the text they are: controls, line and paragraph separators (an editor may
// break the line there), marks and overrides of the writing direction (the line shows in another order),
// joiners, and characters that are no text at all.
bool isHidden(char32_t c) {
    return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) || c == 0x061C ||
           (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF;
}

// Characters that an editor does not draw in a name, wherever they stand: Unicode's default-ignorable code
// points (variation selectors, fillers, tags, invisible operators), format and control characters (a tab
// too), line and paragraph separators, and letters that show as a blank (the braille blank). A name holding
// one shows as another name.
bool isUndrawn(char32_t c) {
    if (c < 0x80) return c < 0x20 || c == 0x7F;
    if (c == 0x2800) return true;
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    const auto type = u_charType(u);
    return type == U_FORMAT_CHAR || type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR;
}

// A mark that adds nothing drawn to the character before it: a dot above over a letter that shows its
// own dot ("i", "j" and the other soft-dotted letters).
bool isInkless(char32_t before, char32_t c) {
    return c == 0x0307 && u_hasBinaryProperty(static_cast<UChar32>(before), UCHAR_SOFT_DOTTED);
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code point at s[i] and its length; a byte that is not UTF-8 stands for itself (length 1).
std::size_t codePointAt(std::string_view s, std::size_t i, char32_t& c) {
    const std::size_t n = bytes::decodeUtf8(s, i, c);
    if (n) return n;
    c = static_cast<unsigned char>(s[i]);
    return 1;
}

// Where the code point that ends before `end` begins.
std::size_t codePointBefore(std::string_view s, std::size_t end) {
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
        --at;
    char32_t c;
    return bytes::decodeUtf8(s, at, c) == end - at ? at : end - 1;
}

// Blanks as an editor shows them (spaces, tabs, no-break and other Unicode spaces) off both ends; a CR
// left at the end too. ASCII is looked at as it is.
std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        const auto b = static_cast<unsigned char>(s.front());
        if (b < 0x80) {
            if (b != ' ' && b != '\t') break;
            s.remove_prefix(1);
            continue;
        }
        char32_t c;
        const std::size_t n = codePointAt(s, 0, c);
        if (!isBlank(c)) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        const auto b = static_cast<unsigned char>(s.back());
        if (b < 0x80) {
            if (b != ' ' && b != '\t' && b != '\r') break;
            s.remove_suffix(1);
            continue;
        }
        const std::size_t at = codePointBefore(s, s.size());
        char32_t c;
        codePointAt(s, at, c);
        if (!isBlank(c)) break;
        s.remove_suffix(s.size() - at);
    }
    return s;
}

// A line as it shows: without the characters that show as nothing.
std::string shown(std::string_view line) {
    if (isAscii(line)) return std::string(line);
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        char32_t c;
        const std::size_t n = codePointAt(line, i, c);
        if (!isInvisible(c)) out.append(line.substr(i, n));
        i += n;
    }
    return out;
}

// The first character of a text that `is` one of a kind; 0 for none.
char32_t firstOf(std::string_view s, bool (*is)(char32_t)) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        i += codePointAt(s, i, c);
        if (is(c)) return c;
    }
    return 0;
}

std::string codePointName(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Where the line from `pos` ends (its CR or LF), npos when it runs to the end: one pass over the bytes.
std::size_t findLineEnd(std::string_view text, std::size_t pos) {
    for (; pos < text.size(); ++pos)
        if (text[pos] == '\n' || text[pos] == '\r') return pos;
    return std::string_view::npos;
}

std::string unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// Serialises writers of all INI files in one folder: the file itself is replaced by rename, so its own
// inode is no place for a lock.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& dir) {
        fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

namespace {

// The text with each character that does not show as itself written as its code point; at most `most`
// characters (a longer text is cut, its size said behind `close`).
std::string shownText(std::string_view text, std::size_t most, std::string_view close) {
    std::string out;
    std::size_t count = 0;
    char32_t before = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (count == most) {
            out.append(close).append(" (" + std::to_string(text.size()) + " bytes)");
            return out;
        }
        char32_t c;
        const std::size_t n = codePointAt(text, i, c);
        if (isHidden(c) || isInvisible(c) || isUndrawn(c) || isInkless(before, c) || (n == 1 && c >= 0x80))
            out += "<" + codePointName(c) + ">";
        else
            out.append(text.substr(i, n));
        before = c;
        i += n;
        ++count;
    }
    return out.append(close);
}

} // namespace

std::string QuotedText(std::string_view text, std::size_t most) {
    return "\"" + shownText(text, most, "\"");
}

std::string ShownName(std::string_view name) {
    return shownText(name, std::string_view::npos, "");
}

namespace {

// Why a name does not show as itself: its character at a place `of` the name; empty when it does.
std::string nameProblem(std::string_view name, std::string_view of) {
    std::size_t place = 0;
    char32_t before = 0;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c;
        const std::size_t n = codePointAt(name, i, c);
        ++place;
        const std::string at = " as character " + std::to_string(place) + " of " + std::string(of);
        if (isUndrawn(c)) return codePointName(c) + at + ", which an editor does not draw";
        if (isInkless(before, c))
            return codePointName(c) + at + ", which adds nothing an editor draws to the " +
                   codePointName(before) + " before it";
        before = c;
        i += n;
    }
    return {};
}

} // namespace

std::string NameProblem(std::string_view name) {
    return nameProblem(name, "the name");
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The line end of the text's first line; LF when it has none.
std::string firstLineEnd(std::string_view text) {
    const auto at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n') return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

// The part of a text before the first `endOfText` ('\0': all of it).
std::string_view textBefore(std::string_view text, char endOfText) {
    return endOfText ? text.substr(0, text.find(endOfText)) : text;
}

bool isLineEnd(char32_t c) {
    return c == '\r' || c == '\n';
}

// The UTF-16 character at b[i], b[i + 1].
char16_t unitAt(std::string_view b, std::size_t i, bool le) {
    const auto first = static_cast<unsigned char>(b[i]), second = static_cast<unsigned char>(b[i + 1]);
    return static_cast<char16_t>(le ? first | second << 8 : first << 8 | second);
}

std::string utf16Text(std::string_view b, bool le) {
    std::u16string units;
    units.reserve(b.size() / 2);
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        units.push_back(unitAt(b, i, le));
    return bytes::utf16ToUtf8(units);
}

// The code page of 8-bit text: UTF-8 where all of it reads so, Windows-1252 where no character of it beyond
// ASCII does; text with both cannot be told (a line added in UTF-8 to a Windows-1252 file, a file joined to
// another saved with a UTF-8 mark).
enum class EightBit { Utf8, Windows1252, Both };
EightBit eightBitKind(std::string_view b) {
    bool invalid = false, sequence = false;
    for (std::size_t i = 0; i < b.size();) {
        if (static_cast<unsigned char>(b[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t n = bytes::decodeUtf8(b, i, c);
        (n ? sequence : invalid) = true;
        i += n ? n : 1;
    }
    return !invalid ? EightBit::Utf8 : sequence ? EightBit::Both : EightBit::Windows1252;
}

const char* kTwoCodePages = "8-bit text in two code pages (UTF-8 and Windows-1252)";
const char* kNoUtf8BehindMark = "bytes that are no UTF-8 behind a UTF-8 byte-order mark";

// The bytes of UTF-16 text (after its mark, if any), split where its last character with a NUL byte ends:
// what follows holds no NUL. UTF-16 text ends there when it ends with such a character (a line end, an
// ASCII or Latin-1 one).
std::size_t endOfNuls(std::string_view b) {
    const auto last = b.find_last_of('\0');
    return last == std::string_view::npos ? 0 : std::min(b.size(), (last / 2 + 1) * 2);
}

// Whether 8-bit text holds a line that is not blank and has ended: such text cannot be the beginning of
// UTF-16 (whose first characters may hold the byte of a line end, but not after a character of text).
bool endedEightBitLine(std::string_view b) {
    const auto firstText = b.find_first_not_of(" \t\r\n");
    return firstText != std::string_view::npos &&
           b.find_first_of("\r\n", firstText) != std::string_view::npos;
}

// Lines that an editor or a shell's ">>" adds to a file: each blank, a comment, a section header or a
// "key=value" line.
bool lookLikeIniLines(std::string_view text) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string show = shown(text.substr(pos, end - pos));
        const std::string_view t = trim(show);
        const bool line = t.empty() || t.front() == ';' || t.front() == '#' ||
                          (t.front() == '[' && t.find(']') != std::string_view::npos) ||
                          (t.find('=') != std::string_view::npos && t.front() != '=');
        if (!line) return false;
        pos = end + 1;
    }
    return true;
}

// 8-bit lines of settings, at least one not blank, each ending with its line end: what a shell's ">>" adds.
bool wholeIniLines(std::string_view b) {
    return !b.empty() && isLineEnd(b.back()) && b.find_first_not_of("\r\n \t") != std::string_view::npos &&
           b.find('\0') == std::string_view::npos && lookLikeIniLines(b);
}

// Whether a byte can stand in 8-bit text: no control but tab and the line ends.
bool isTextByte(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 ? c != 0x7F : c == '\t' || c == '\r' || c == '\n';
}

// Whether a line of 8-bit bytes (UTF-8, a byte that is none read as itself, as in Windows-1252) holds a
// setting, a section or a comment from some character to its end, only text from there: a name of letters,
// digits and "_" followed by "=", a "[" with its "]" at the end, or a ";" or "#" first. Characters that show
// as nothing may stand inside, and blanks around, as in a line that is read. `atStart`: only from the line's
// first character that shows.
bool holdsEightBitSetting(std::string_view line, bool atStart) {
    std::vector<std::pair<std::size_t, char32_t>> cps; // byte offset, character
    for (std::size_t i = 0; i < line.size();) {
        char32_t c;
        const std::size_t n = codePointAt(line, i, c);
        cps.push_back({i, c});
        i += n;
    }
    // textFrom[k]: the bytes from character k to the end are all text (one pass, from the end).
    std::vector<bool> textFrom(cps.size() + 1, true);
    for (std::size_t k = cps.size(); k > 0; --k)
        textFrom[k - 1] =
            textFrom[k] &&
            std::all_of(line.begin() + static_cast<long>(cps[k - 1].first),
                        line.begin() + static_cast<long>(k < cps.size() ? cps[k].first : line.size()),
                        isTextByte);
    const auto ascii = [](char32_t c, auto is) { return c < 0x80 && is(static_cast<unsigned char>(c)); };
    const auto nameChar = [&](char32_t c) { return ascii(c, ::isalnum) || c == '_'; };
    const auto shownBlank = [&](char32_t c) { return isBlank(c) || isInvisible(c); };
    std::size_t lead = 0;
    while (lead < cps.size() && shownBlank(cps[lead].second))
        ++lead;
    if (lead == cps.size()) return false;
    const char32_t first = cps[lead].second;
    if ((first == ';' || first == '#') && cps.size() - lead >= 2 && textFrom[lead]) return true;
    // A section header to the end of the line: only the last "[" can begin one.
    std::size_t open = cps.size(), close = cps.size();
    for (std::size_t k = cps.size(); k > 0 && open == cps.size(); --k)
        if (cps[k - 1].second == '[')
            open = k - 1;
        else if (cps[k - 1].second == ']' && close == cps.size())
            close = k - 1;
    if (open < close && close < cps.size() && close > open + 1 && textFrom[open] &&
        (!atStart || open == lead)) {
        std::size_t e = close + 1;
        while (e < cps.size() && shownBlank(cps[e].second))
            ++e;
        if (e == cps.size()) return true;
    }
    // A name followed by "=": each name is looked at from its first character only.
    for (std::size_t k = atStart ? lead : 0; k < cps.size() && (!atStart || k == lead); ++k) {
        if (!ascii(cps[k].second, ::isalpha) || (k > 0 && nameChar(cps[k - 1].second))) continue;
        std::size_t j = k, letters = 0;
        for (; j < cps.size() && (nameChar(cps[j].second) || isInvisible(cps[j].second)); ++j)
            letters += nameChar(cps[j].second);
        while (j < cps.size() && shownBlank(cps[j].second))
            ++j;
        if (letters >= 2 && j < cps.size() && cps[j].second == '=' && textFrom[k]) return true;
    }
    return false;
}

// Whether bytes read as UTF-16 characters outside Latin-1 are 8-bit text of settings as well, as 8-bit lines
// added to UTF-16 are: a whole 8-bit line (between two line ends) that is a setting, a section or a comment,
// or, before the first line end or to the end, text that is a setting from a name on
// ("CpServerAllow=10.0.0.7" added behind a line that has not ended, or without a line end). Characters of a
// real text of UTF-16 seldom spell either.
bool readAsEightBit(std::string_view b) {
    std::size_t pos = 0;
    bool whole = false; // the line begins after a line end
    for (;;) {
        const std::size_t end = findLineEnd(b, pos);
        const std::string_view line = b.substr(pos, (end == std::string_view::npos ? b.size() : end) - pos);
        if (holdsEightBitSetting(line, whole && end != std::string_view::npos)) return true;
        if (end == std::string_view::npos) return false;
        pos = end + 1;
        whole = true;
    }
}

// Which byte of a UTF-16 character without its mark is the high byte: the one that is NUL the more often, as
// it is in ASCII and Latin-1 characters.
bool nulHighByteIsSecond(std::string_view b) {
    std::size_t highNul[2] = {0, 0}; // characters with a NUL high byte only, read LE and read BE
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        if (b[i + 1] == 0 && b[i] != 0) ++highNul[0];
        if (b[i] == 0 && b[i + 1] != 0) ++highNul[1];
    }
    return highNul[0] >= highNul[1];
}

// Whether bytes read as UTF-16 in an order are text as settings hold it: no NUL character, and at least one
// character in four an ASCII or Latin-1 one (a NUL high byte).
bool looksLikeUtf16(std::string_view b, bool le) {
    std::size_t latin = 0;
    const std::size_t units = b.size() / 2;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        const char16_t u = unitAt(b, i, le);
        if (u == 0) return false;
        if (u < 0x100) ++latin;
    }
    return latin > 0 && latin * 4 >= units;
}

// Whether bytes read as UTF-16 in an order hold a line end: UTF-16 text of more than a line does, and bytes
// without one are not known to be UTF-16 at all.
bool holdsLineEnd(std::string_view b, bool le) {
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        if (isLineEnd(unitAt(b, i, le))) return true;
    return false;
}

// Whether UTF-16 text after a mark is in the mark's byte order: its line ends (or, in a single line, its
// ASCII characters) are characters in that order, not in the other.
bool followsMark(std::string_view b, bool le) {
    std::size_t lineEnds[2] = {0, 0}, ascii[2] = {0, 0}; // in the mark's order, in the other
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        for (int other = 0; other < 2; ++other) {
            const char16_t u = unitAt(b, i, other ? !le : le);
            lineEnds[other] += isLineEnd(u);
            ascii[other] += u == '\t' || isLineEnd(u) || (u >= 0x20 && u < 0x7F);
        }
    }
    if (lineEnds[0] || lineEnds[1]) return lineEnds[0] >= lineEnds[1];
    return ascii[0] >= ascii[1];
}

// Why UTF-16 characters do not read as one text in one byte order; empty when they do. A mark of the other
// order, a line end of the other order or ASCII characters of it in a row (UTF-16 of the other order added,
// or UTF-16 out of step by a byte behind an odd number of 8-bit bytes), and a run of characters without a
// NUL byte whose bytes are 8-bit text of settings (8-bit lines added between UTF-16 lines, or behind one
// that has not ended) each mean that some of the text is not what its characters say.
std::string utf16Problem(std::string_view b, bool le) {
    const std::size_t units = b.size() / 2;
    const auto nulFree = [&](std::size_t k) { return b[2 * k] && b[2 * k + 1]; };
    std::size_t outOfStep = 0; // characters in a row that are ASCII with a NUL byte below (not U+3000)
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unitAt(b, 2 * k, le);
        if (u == 0xFFFE) return "a byte-order mark of the other order inside its UTF-16 text";
        outOfStep = (u & 0xFF) == 0 && u > 0x2000 && u < 0x7F00 && u != 0x3000 ? outOfStep + 1 : 0;
        if (u == 0x0A00 || u == 0x0D00 || outOfStep == 4)
            return "UTF-16 text of the other byte order, or out of step by a byte, inside its UTF-16 text";
        // A CR LF of 8-bit text read as one character.
        if (u == 0x0A0D || u == 0x0D0A)
            return "bytes that read as UTF-16 characters and as 8-bit lines of settings";
        if (nulFree(k) && (k == 0 || !nulFree(k - 1))) {
            // A run of characters without a NUL byte: 8-bit lines added between UTF-16 lines?
            std::size_t end = k;
            while (end < units && nulFree(end))
                ++end;
            if (readAsEightBit(b.substr(2 * k, 2 * (end - k))))
                return "bytes that read as UTF-16 characters and as 8-bit lines of settings";
        }
    }
    return {};
}

// Whether UTF-16 text without its mark begins with 8-bit text that has not ended its line: characters without
// a NUL byte whose bytes are all ASCII text (four or more), or such characters before a byte-order mark (a
// file saved with one joined behind them).
bool eightBitBefore(std::string_view b, bool le) {
    std::size_t ascii = 0;
    bool shows = false; // a character of the run shows as text
    for (std::size_t i = 0; i + 1 < b.size() && b[i] && b[i + 1]; i += 2) {
        const char16_t u = unitAt(b, i, le);
        if (u == 0xFEFF && shows) return true;
        shows = shows || !(isBlank(u) || isInvisible(u));
        const auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
        ascii = printable(b[i]) && printable(b[i + 1]) ? ascii + 1 : ascii;
    }
    return ascii >= 4;
}

// UTF-16 text in one byte order (after its mark, if any) with the 8-bit lines a shell's ">>" may have added
// behind it. Behind its last character with a NUL byte come either more UTF-16 characters (none of them
// ASCII, so no line end) or such lines: they are taken as 8-bit lines when they are whole lines of settings
// that end and begin where a UTF-16 line has ended. Where the bytes read both ways, or neither, the text is
// not read. `utf16` and `eightBit` are the two parts.
bool splitUtf16(std::string_view b, bool le, std::string_view& utf16, std::string_view& eightBit,
                std::string& problem) {
    const std::size_t split = endOfNuls(b);
    const std::string_view tail = b.substr(split);
    const bool atLineStart = split == 0 || isLineEnd(unitAt(b, split - 2, le));
    if (split % 2) {
        problem = "UTF-16 text of an odd number of bytes";
        return false;
    }
    if (split == 0 && !b.empty()) {
        problem = "a UTF-16 byte-order mark followed by no UTF-16 text";
        return false;
    }
    if (wholeIniLines(tail)) {
        if (!atLineStart) {
            problem = "8-bit lines added behind a UTF-16 line that has not ended";
            return false;
        }
        utf16 = b.substr(0, split);
        eightBit = tail;
    } else if (atLineStart && !tail.empty() && isLineEnd(tail.back())) {
        problem = "UTF-16 text followed by bytes that are neither UTF-16 nor lines of text";
        return false;
    } else if (b.size() % 2) {
        problem = "UTF-16 text of an odd number of bytes";
        return false;
    } else if (readAsEightBit(tail)) {
        // The last line goes on in characters outside Latin-1 whose bytes are 8-bit lines of settings too
        // (added behind a UTF-16 line that has not ended): what the file holds is not known.
        problem = "bytes that read as UTF-16 characters and as 8-bit lines of settings";
        return false;
    } else {
        utf16 = b; // the last line goes on in characters outside Latin-1
        eightBit = {};
    }
    problem = utf16Problem(utf16, le);
    return problem.empty();
}

// The UTF-8 text of 8-bit parts of one file, all in one code page.
bool eightBitTexts(std::initializer_list<std::string_view> parts, std::vector<std::string>& out,
                   std::string& problem, bool utf8Mark = false) {
    std::string joined;
    for (auto p : parts)
        joined.append(p).append(1, '\n'); // no UTF-8 sequence runs from one part into the next
    const EightBit kind = eightBitKind(joined);
    if (kind == EightBit::Both) {
        problem = kTwoCodePages;
        return false;
    }
    if (utf8Mark && kind != EightBit::Utf8) {
        problem = kNoUtf8BehindMark;
        return false;
    }
    for (auto p : parts)
        out.push_back(kind == EightBit::Utf8 ? std::string(p) : bytes::cp1252ToUtf8(p));
    return true;
}

// UTF-16 text from the beginning (after its mark, if any), with 8-bit lines added behind it.
bool decodeUtf16(std::string_view b, bool le, std::string& text, std::string& problem) {
    std::string_view utf16, eightBit;
    if (!splitUtf16(b, le, utf16, eightBit, problem)) return false;
    std::vector<std::string> tail;
    if (!eightBitTexts({eightBit}, tail, problem)) return false;
    text = utf16Text(utf16, le) + tail.front();
    return true;
}

// UTF-16 lines added behind 8-bit lines (with their mark or without it, in the order given): whole lines that
// end, and maybe 8-bit lines again behind them. `eightBit` is what comes before.
bool decodeAddedUtf16(std::string_view eightBit, std::string_view b, bool le, bool marked, bool utf8Mark,
                      std::string& text, std::string& problem) {
    if (marked) {
        b.remove_prefix(2);
        if (!followsMark(b.substr(0, endOfNuls(b)), le)) {
            problem = "UTF-16 lines added behind 8-bit text whose byte-order mark they do not follow";
            return false;
        }
    }
    const std::string_view nuls = b.substr(0, endOfNuls(b));
    if (!looksLikeUtf16(nuls, le) || !holdsLineEnd(nuls, le)) {
        problem = "NUL bytes in its text";
        return false;
    }
    std::string_view utf16, tail;
    if (!splitUtf16(b, le, utf16, tail, problem)) {
        problem = "UTF-16 lines added behind 8-bit text: " + problem;
        return false;
    }
    // Lines: at least one of them not blank (a NUL byte behind an 8-bit line end is no line of UTF-16).
    bool text16 = false;
    for (std::size_t i = 0; i + 1 < utf16.size() && !text16; i += 2) {
        const char16_t u = unitAt(utf16, i, le);
        text16 = !isLineEnd(u) && u != ' ' && u != '\t';
    }
    if (!text16) {
        problem = "NUL bytes in its text";
        return false;
    }
    if (utf16.size() < 2 || !isLineEnd(unitAt(utf16, utf16.size() - 2, le))) {
        problem = "UTF-16 lines added behind 8-bit text whose last line does not end";
        return false;
    }
    std::vector<std::string> parts;
    if (!eightBitTexts({eightBit, tail}, parts, problem, utf8Mark)) return false;
    text = parts[0] + utf16Text(utf16, le) + parts[1];
    return true;
}

// 8-bit lines with UTF-16 lines added behind them: the UTF-16 part begins at the start of a line, with its
// mark or with its first character, a little before the first NUL byte `nul` (its first characters may lie
// outside Latin-1); the distance to that byte gives its order. Exactly one such beginning must read; where
// none does, or more than one, the file cannot be read.
bool decodeBehindEightBit(std::string_view b, std::size_t nul, bool utf8Mark, std::string& text,
                          std::string& problem) {
    constexpr std::size_t kMostBefore = 16; // bytes of UTF-16 characters without a NUL byte before the first
    std::string first;
    int read = 0;
    for (std::size_t at = nul; at >= 1 && at + kMostBefore >= nul; --at) {
        // A CR LF of the 8-bit text is one line end: no UTF-16 text begins between its two bytes.
        if (!isLineEnd(b[at - 1]) || (b[at - 1] == '\r' && b[at] == '\n')) continue;
        for (const bool le : {true, false}) {
            const bool marked = b.substr(at, 2) == (le ? "\xFF\xFE" : "\xFE\xFF");
            if (!marked && (b.substr(at, 2) == "\xFF\xFE" || b.substr(at, 2) == "\xFE\xFF")) continue;
            // Before its first ASCII or Latin-1 character, a line of UTF-16 holds only characters that show
            // as nothing or as a blank.
            bool lineStart = true;
            for (std::size_t i = at + (marked ? 2 : 0); i + 1 < b.size(); i += 2) {
                const char16_t u = unitAt(b, i, le);
                if (u < 0x100) break;
                lineStart = lineStart && (isInvisible(u) || isBlank(u));
            }
            if (!lineStart) continue;
            std::string t, why;
            if (decodeAddedUtf16(b.substr(0, at), b.substr(at), le, marked, utf8Mark, t, why)) {
                // Another beginning that reads the same text (a line end's byte counted to either part) is
                // no second reading.
                if (read == 0 || t != text) ++read;
                text = std::move(t);
            } else if (first.empty() || first == "NUL bytes in its text") {
                first = why;
            }
        }
    }
    if (read == 1) return true;
    problem = read > 1 ? "bytes that read as UTF-16 lines from more than one place behind its 8-bit lines"
              : first.empty() ? "NUL bytes in its text"
                              : first;
    return false;
}

// The stamp of what was read: the change time follows every write and every change of the file's rights.
struct Stamp {
    std::int64_t changed = -1;
    std::uint64_t inode = 0, size = 0;
};

Stamp stampOf(const struct stat& st) {
    return Stamp{static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                 static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size)};
}

// Why a name that is not there is no missing file: a link whose target is not there. Empty otherwise.
std::string danglingLink(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(file, ec);
    return "it is a link to " + (ec ? std::string("a target") : target.string()) + ", which is not there";
}

// The file read through one descriptor, with the stamp of what was read.
TextFile loadText(const std::filesystem::path& file, char endOfText, Stamp* stamp) {
    TextFile f;
    const auto unreadable = [&](const std::string& why) {
        f.state = TextFile::Unreadable;
        f.problem = file.string() + " cannot be read: " + why;
        return f;
    };
    // Not blocking on a pipe's open: such a thing is no settings file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) {
            if (std::string link = danglingLink(file); !link.empty()) return unreadable(link);
            return f;
        }
        return unreadable(std::strerror(e));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unreadable("it is no file");
    }
    if (stamp) *stamp = stampOf(st);
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return unreadable(std::strerror(e));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!DecodeText(content, f, endOfText)) return unreadable(f.problem);
    f.state = TextFile::Read;
    return f;
}

} // namespace

bool DecodeText(std::string_view b, TextFile& out, char endOfText) {
    TextForm form;
    std::size_t from = 0;
    if (b.substr(0, 3) == kUtf8Mark) {
        form.mark = true;
        from = 3;
    } else if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF") {
        form.encoding = b[0] == '\xFF' ? TextForm::Utf16LE : TextForm::Utf16BE;
        form.mark = true;
        from = 2;
    }
    const std::string_view body = b.substr(from);
    const std::string_view text = textBefore(body, endOfText);
    if (form.encoding != TextForm::Bytes) {
        const bool le = form.encoding == TextForm::Utf16LE;
        if (!followsMark(body.substr(0, endOfNuls(body)), le)) {
            out.problem = "UTF-16 text that does not follow its byte-order mark (the other byte order)";
            return false;
        }
        if (!decodeUtf16(body, le, out.text, out.problem)) return false;
    } else if (const auto nul = text.find('\0'); nul == std::string_view::npos) {
        // 8-bit text without a NUL byte, as most files are: taken as it is.
        out.text.assign(body);
        form.lineEnd = firstLineEnd(out.text);
        out.form = form;
        return true;
    } else if (form.mark || endedEightBitLine(text.substr(0, nul))) {
        // An 8-bit line has ended before the first NUL byte (or a UTF-8 mark opens the file): the file is
        // 8-bit text, and UTF-16 lines are added behind it, or it cannot be read. It is never read as UTF-16
        // from its first byte instead, which would make its 8-bit lines CJK text and drop their settings.
        if (!decodeBehindEightBit(body, nul, form.mark, out.text, out.problem)) return false;
    } else {
        // UTF-16 without its mark from the first byte, told by its NUL bytes over the whole text.
        const std::string_view nuls = body.substr(0, endOfNuls(body));
        const bool le = nulHighByteIsSecond(nuls);
        if (!looksLikeUtf16(nuls, le)) {
            out.problem = "NUL bytes in its text";
            return false;
        }
        // Its beginning shows its order too: a first character (after those that show as blanks or as
        // nothing) that is an ASCII one in the other order means the text is of both.
        for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
            const char16_t u = unitAt(body, i, le);
            if (isBlank(u) || isInvisible(u)) continue;
            if ((u & 0xFF) == 0 && (u >> 8) >= 0x20 && (u >> 8) < 0x7F) {
                out.problem = "UTF-16 text of both byte orders";
                return false;
            }
            break;
        }
        if (eightBitBefore(body, le)) {
            out.problem = "8-bit text before its UTF-16 text";
            return false;
        }
        if (!decodeUtf16(body, le, out.text, out.problem)) return false;
        form.encoding = le ? TextForm::Utf16LE : TextForm::Utf16BE;
    }
    if (textBefore(out.text, endOfText).find('\0') != std::string::npos) {
        out.problem = "NUL characters in its text";
        return false;
    }
    form.lineEnd = firstLineEnd(out.text);
    out.form = form;
    return true;
}

std::string EncodeText(std::string_view text, const TextForm& form) {
    std::string out;
    if (form.encoding == TextForm::Bytes) {
        if (form.mark) out = kUtf8Mark;
        out.append(text);
        return out;
    }
    const bool le = form.encoding == TextForm::Utf16LE;
    const std::u16string units = bytes::utf8ToUtf16(text);
    out.reserve(2 * units.size() + 2);
    const auto put = [&](char16_t u) {
        const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        out.push_back(le ? low : high);
        out.push_back(le ? high : low);
    };
    if (form.mark) put(0xFEFF);
    for (char16_t u : units)
        put(u);
    return out;
}

TextFile LoadTextFile(const std::filesystem::path& file, char endOfText) {
    return loadText(file, endOfText, nullptr);
}

namespace {

// What one pass over a text gives: its lines, whether it holds bytes that are no UTF-8 and UTF-8 sequences
// beyond ASCII (8-bit text in which code page), and with the strict rule the first line that cannot be read.
struct LinesRead {
    std::vector<IniFile::Line> lines;
    bool noUtf8 = false;
    bool sequence = false;
    std::string problem;
};

// A line (without its line end) as it shows: ASCII as it is, other text decoded once with the characters
// that show as nothing left out (into `buffer`). `hidden`: the line's first character that does not show as
// the text it is (a byte that is no UTF-8 stands for itself), 0 for none.
std::string_view showLine(std::string_view raw, std::string& buffer, char32_t& hidden, LinesRead& read) {
    hidden = 0;
    std::size_t i = 0;
    for (; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b >= 0x80) break;
        if (!hidden && (b < 0x20 ? b != '\t' : b == 0x7F)) hidden = b;
    }
    if (i == raw.size()) return raw;
    buffer.assign(raw.substr(0, i));
    while (i < raw.size()) {
        char32_t c;
        std::size_t n = bytes::decodeUtf8(raw, i, c);
        if (n == 0) {
            read.noUtf8 = true;
            c = static_cast<unsigned char>(raw[i]);
            n = 1;
        } else if (n > 1) {
            read.sequence = true;
        }
        if (!hidden && isHidden(c)) hidden = c;
        if (!isInvisible(c)) buffer.append(raw.substr(i, n));
        i += n;
    }
    return buffer;
}

// What a line is, from the text it shows (trimmed): a section header, a "key=value" entry or another line
// (blank, a comment, or neither). The one place where a section or key name is taken from a line.
void takeLine(IniFile::Line& line, std::string_view shows) {
    if (shows.find('\0') != std::string_view::npos) {
        line.text.clear(); // binary rubbish: dropped, never written back as a key
    } else if (!shows.empty() && shows.front() == '[') {
        const auto close = shows.find(']');
        if (close != std::string_view::npos) {
            line.kind = IniFile::Line::Section;
            line.name = std::string(trim(shows.substr(1, close - 1)));
        }
    } else if (!shows.empty() && shows.front() != ';' && shows.front() != '#') {
        const auto eq = shows.find('=');
        if (eq != std::string_view::npos && eq > 0) {
            line.kind = IniFile::Line::Entry;
            line.name = std::string(trim(shows.substr(0, eq)));
            line.value = unquote(trim(shows.substr(eq + 1)));
        }
    }
}

// Why the strict rule cannot read a line (number `number`, showing `shows`); empty when it can.
std::string strictProblem(const IniFile::Line& line, std::string_view shows, char32_t hidden,
                          std::size_t number) {
    const auto where = [&] { return "line " + std::to_string(number) + " " + QuotedText(trim(line.text)); };
    // Anywhere, also in a comment: a line that shows otherwise than it reads (in another order, or as two
    // lines) may show a setting that is not read.
    if (hidden)
        return where() + " holds " + codePointName(hidden) +
               ", which an editor does not show as the text it is";
    if (line.kind == IniFile::Line::Entry) return {};
    if (line.kind == IniFile::Line::Section) {
        const std::string_view after = trim(shows.substr(shows.find(']') + 1));
        if (!after.empty() && after.front() != ';' && after.front() != '#')
            return where() + " has text after the \"]\" of its section";
        return {};
    }
    if (shows.empty() || shows.front() == ';' || shows.front() == '#') return {};
    return where() + " is neither a section, a key with \"=\", a comment nor blank";
}

// The lines of a text, each read as it shows, in one pass; `strict`: the first line the strict rule cannot
// read is named. Lines end at CR LF, LF or CR alike.
LinesRead readLines(std::string_view text, bool strict) {
    LinesRead read;
    read.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string buffer;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto nl = findLineEnd(text, pos);
        const std::string_view raw(text.data() + pos,
                                   (nl == std::string_view::npos ? text.size() : nl) - pos);
        pos = nl == std::string_view::npos                                       ? text.size()
              : text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n' ? nl + 2
                                                                                 : nl + 1;
        // The line is read as it shows: characters that show as nothing are not read (a byte-order mark
        // where a file saved with one was joined to another, a zero-width space), blanks are any that
        // show as one (a no-break space around "=").
        char32_t hidden = 0;
        const std::string_view shows = trim(showLine(raw, buffer, hidden, read));
        IniFile::Line line;
        if (!shows.empty()) line.text.assign(raw);
        takeLine(line, shows);
        if (strict && read.problem.empty())
            read.problem = strictProblem(line, shows, hidden, read.lines.size() + 1);
        // A name that shows as another, by either rule: the setting meant would never be read.
        if (read.problem.empty() && line.kind != IniFile::Line::Other)
            if (const std::string why = nameProblem(
                    line.name, line.kind == IniFile::Line::Section ? "its section name" : "its key name");
                !why.empty())
                read.problem = "line " + std::to_string(read.lines.size() + 1) + " " +
                               QuotedText(trim(line.text)) + " holds " + why;
        read.lines.push_back(std::move(line));
    }
    return read;
}

} // namespace

std::vector<IniFile::Line> IniFile::Parse(std::string_view content) {
    // A file from Windows is in its ANSI code page; ours are UTF-8.
    LinesRead read = readLines(content, false);
    if (read.noUtf8) read = readLines(bytes::cp1252ToUtf8(content), false);
    return std::move(read.lines);
}

IniFile::IniFile(std::filesystem::path file, OtherLines other) : file_(std::move(file)), other_(other) {}

IniFile& IniFile::Hold() {
    refresh();
    held_ = true;
    return *this;
}

std::string IniFile::readText(const TextFile& f, std::vector<Line>& lines, bool& windows1252) const {
    windows1252 = false;
    lines.clear();
    if (f.state != TextFile::Read) return {};
    const bool strict = other_ == OtherLines::Refuse;
    LinesRead read = readLines(f.text, strict);
    // 8-bit text that is no UTF-8 is Windows-1252 (read so and written so again), unless some of it is
    // UTF-8 or a UTF-8 mark opens it. (Text decoded from UTF-16 is UTF-8 already.)
    if (read.noUtf8 && f.form.encoding == TextForm::Bytes) {
        if (f.form.mark) return kNoUtf8BehindMark;
        if (read.sequence) return kTwoCodePages;
        windows1252 = true;
        read = readLines(bytes::cp1252ToUtf8(f.text), strict);
    }
    lines = std::move(read.lines);
    return read.problem;
}

void IniFile::refresh() const {
    if (held_) return;
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        const int e = errno;
        setLines({});
        stamp_ = 0;
        inode_ = 0;
        size_ = 0;
        const std::string link = e == ENOENT || e == ENOTDIR ? danglingLink(file_) : "";
        problem_ = e == ENOENT || e == ENOTDIR
                       ? (link.empty() ? "" : file_.string() + " cannot be read: " + link)
                       : file_.string() + " cannot be read: " + std::strerror(e);
        return;
    }
    const Stamp now = stampOf(st);
    if (now.changed == stamp_ && now.inode == inode_ && now.size == size_) return;
    // The stamp is the one of what was read: a file replaced between the look above and the read is read
    // again at the next access.
    Stamp read;
    TextFile f = loadText(file_, '\0', &read);
    form_ = f.form;
    std::vector<Line> lines;
    const std::string why = readText(f, lines, windows1252_);
    problem_ = f.state == TextFile::Unreadable ? f.problem : "";
    if (!why.empty()) {
        problem_ = file_.string() + " cannot be read: " + why;
        lines.clear();
    }
    setLines(std::move(lines));
    stamp_ = f.state == TextFile::Missing ? 0 : read.changed;
    inode_ = read.inode;
    size_ = read.size;
}

std::string IniFile::ReadProblem() const {
    refresh();
    return problem_;
}

void IniFile::setLines(std::vector<Line> lines) const {
    lines_ = std::move(lines);
    sections_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Line::Section) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Line::Section)
            ++end;
        sections_[fs::toLowerAscii(lines_[i].name)].emplace_back(i + 1, end);
    }
}

// The entry that is read: the last of the key in the last part of the section that holds it.
const IniFile::Line* IniFile::findEntry(std::string_view section, std::string_view key) const {
    const auto it = sections_.find(fs::toLowerAscii(section));
    if (it == sections_.end()) return nullptr;
    for (auto part = it->second.rbegin(); part != it->second.rend(); ++part)
        for (auto i = part->second; i > part->first; --i)
            if (lines_[i - 1].kind == Line::Entry && fs::iequals(lines_[i - 1].name, key))
                return &lines_[i - 1];
    return nullptr;
}

std::vector<const IniFile::Line*> IniFile::entriesOf(std::string_view section) const {
    std::vector<const Line*> out;
    const auto it = sections_.find(fs::toLowerAscii(section));
    if (it == sections_.end()) return out;
    std::unordered_map<std::string, std::size_t> at; // lower-case key -> its place in out
    for (const auto& [begin, end] : it->second) {
        for (auto i = begin; i < end; ++i) {
            if (lines_[i].kind != Line::Entry) continue;
            const auto [known, added] = at.try_emplace(fs::toLowerAscii(lines_[i].name), out.size());
            if (added)
                out.push_back(&lines_[i]);
            else
                out[known->second] = &lines_[i];
        }
    }
    return out;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    refresh();
    if (auto* e = findEntry(section, key)) return e->value;
    return std::string(def);
}

namespace {

// A whole number as a setting writes it: blanks around it, an optional "+" or "-", "$" or "0x" for hex,
// then digits only. Both integer readers take a number this one way.
struct WrittenNumber {
    bool ok = false;
    bool hex = false;
    long long value = 0; // the sign applied
};

WrittenNumber ReadWrittenNumber(std::string_view t) {
    WrittenNumber n;
    t = trim(t);
    bool neg = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    if (!t.empty() && t.front() == '$') {
        n.hex = true;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        n.hex = true;
        t.remove_prefix(2);
    }
    if (t.empty()) return n;
    while (t.size() > 1 && t.front() == '0')
        t.remove_prefix(1);
    // More digits than any setting's range holds would overflow the sum below.
    if (t.size() > (n.hex ? 15u : 18u)) return n;
    const int base = n.hex ? 16 : 10;
    long long v = 0;
    for (char c : t) {
        const int d = std::isdigit(static_cast<unsigned char>(c))             ? c - '0'
                      : n.hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                              : -1;
        if (d < 0) return n;
        v = v * base + d;
    }
    n.value = neg ? -v : v;
    n.ok = true;
    return n;
}

} // namespace

long IniFile::ReadInteger(std::string_view section, std::string_view key, long def) const {
    const WrittenNumber n = ReadWrittenNumber(ReadString(section, key, ""));
    if (!n.ok) return def;
    long long v = n.value;
    if (n.hex && v > 0x7FFFFFFFLL && v <= 0xFFFFFFFFLL) v -= 0x100000000LL; // "$FFFFFFFF" is -1, as 32 bits
    if (v < -0x80000000LL || v > 0x7FFFFFFFLL) return def;
    return static_cast<long>(v);
}

IniFile::Number IniFile::ReadNumber(std::string_view section, std::string_view key, long long min,
                                    long long max) const {
    refresh();
    Number n;
    const Line* e = findEntry(section, key);
    if (!e) return n;
    n.text = e->value;
    const WrittenNumber w = ReadWrittenNumber(n.text);
    n.state = w.ok && w.value >= min && w.value <= max ? Number::Read : Number::Unreadable;
    if (n.state == Number::Read) n.value = w.value;
    return n;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    auto s = ReadString(section, key, "");
    if (fs::iequals(trim(s), "true")) return true;
    if (fs::iequals(trim(s), "false")) return false;
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string IniFile::unwritable(std::string_view section, std::string_view key,
                                std::string_view value) const {
    const std::string cannot = file_.string() + " cannot be written: ";
    // A line break would corrupt the file's lines, a NUL leave a file that cannot be read.
    const auto breaks = [](std::string_view s) {
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (breaks(section) || breaks(key) || breaks(value))
        return cannot + "a line break or NUL in [" + QuotedText(section) + "] " + QuotedText(key);
    // A key that begins as a comment or a section header does would never be read back ("[T]" would make
    // a section), nor one with "=" or a section name with "]".
    const std::string_view name = trim(key);
    if (name.empty() || name.front() == ';' || name.front() == '#' || name.front() == '[' ||
        key.find('=') != std::string_view::npos || section.find(']') != std::string_view::npos)
        return cannot + "the key " + QuotedText(key) + " of [" + QuotedText(section) +
               "] would not be read back as written";
    // The reader takes blanks off a name's ends: a name with one there would be written as a line that is
    // never found again, a new line at each write.
    if (trim(section) != section || trim(key) != key)
        return cannot + "[" + QuotedText(section) + "] " + QuotedText(key) +
               " has a blank at an end of its name, which would not be read back as written";
    // A name with a character that an editor does not draw makes the file unreadable.
    for (const std::string_view s : {section, key})
        if (const std::string why = NameProblem(s); !why.empty())
            return cannot + "the name " + QuotedText(s) + " holds " + why + ", and would not be read back";
    // A character that shows as nothing is not read back; one that does not show as itself makes a file
    // read by the strict rule unreadable.
    for (const std::string_view s : {section, key, value}) {
        char32_t c = firstOf(s, isInvisible);
        if (!c && other_ == OtherLines::Refuse) c = firstOf(s, isHidden);
        if (c)
            return cannot + QuotedText(s) + " holds " + codePointName(c) +
                   ", which would not be read back as written";
    }
    return {};
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (std::string why = unwritable(section, key, value); !why.empty()) {
        writeProblem_ = std::move(why);
        return false;
    }
    return modifyAll(
        {Batch::Change{Batch::Op::Set, std::string(section), std::string(key), std::string(value)}}, false);
}

std::string IniFile::WriteProblem() const {
    return writeProblem_;
}

namespace {

// The file's lines grouped by section, with the lookups a long run of changes needs: the parts of each
// section name and, per part, the last entry of each key. A section given twice is one section, as the
// reader takes it: a key is set where it is read (its last entry in the last part that holds it), a new
// key goes into the first part, and a deleted key or erased section goes from every part.
class Document {
public:
    // `indexKeys`: for a run of changes, each section's keys are looked up in an index made once; a single
    // change looks through its section instead.
    Document(std::vector<IniFile::Line> lines, bool indexKeys) : indexKeys_(indexKeys) {
        // Each section's body is sized once: a long section is not moved line by line as it grows.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == IniFile::Line::Section) starts.push_back(i);
        starts.push_back(lines.size());
        sections_.reserve(starts.size());
        const auto move = [&](std::size_t from, std::size_t to, std::vector<IniFile::Line>& into) {
            into.reserve(to - from);
            std::move(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to),
                      std::back_inserter(into));
        };
        move(0, starts.front(), preamble_);
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            sections_.push_back(Section{std::move(lines[starts[k]]), {}});
            index_[fs::toLowerAscii(sections_.back().header.name)].push_back(sections_.size() - 1);
            move(starts[k] + 1, starts[k + 1], sections_.back().body);
        }
    }

    // False when the key has this value already.
    bool set(std::string_view section, std::string_view key, std::string_view value) {
        // A value with a blank at an end goes inside a pair of quotes, which the reader takes off with the
        // blanks outside them, so that it reads back whole; every other value stands as it is.
        const bool quoted = !value.empty() && trim(value).size() != value.size();
        const std::string read = quoted ? std::string(value) : unquote(trim(value));
        const auto put = [&](std::string& text) {
            if (quoted) text.append(1, '"');
            text.append(value);
            if (quoted) text.append(1, '"');
        };
        // Each line as reading the file gives it: the name trimmed, the value trimmed and unquoted.
        const auto entry = [&] {
            std::string text;
            text.reserve(key.size() + 3 + value.size());
            text.append(key).append(1, '=');
            put(text);
            return IniFile::Line{IniFile::Line::Entry, std::move(text), std::string(trim(key)), read};
        };
        const std::vector<std::size_t>* parts = find(section);
        if (!parts) {
            if (const IniFile::Line* last = lastLine(); last && !last->text.empty())
                body(lastSection()).push_back(IniFile::Line{});
            sections_.push_back(
                Section{IniFile::Line{IniFile::Line::Section, "[" + std::string(section) + "]",
                                      std::string(trim(section)), ""},
                        {entry()}});
            index_[fs::toLowerAscii(section)].push_back(sections_.size() - 1);
            return true;
        }
        const std::string lower = fs::toLowerAscii(key);
        for (auto part = parts->rbegin(); part != parts->rend(); ++part) {
            Section& s = sections_[*part];
            if (const auto at = lastEntry(s, key, lower)) {
                // The line is rewritten in place; the key keeps the spelling the file has.
                auto& line = s.body[*at];
                if (line.value == value) return false;
                line.text.assign(line.name).append(1, '=');
                put(line.text);
                line.value = read;
                return true;
            }
        }
        // After the first part's last entry, before trailing blank lines; only blank lines move.
        Section& s = sections_[parts->front()];
        auto at = s.body.size();
        while (at > 0 && s.body[at - 1].text.empty())
            --at;
        s.body.insert(s.body.begin() + static_cast<long>(at), entry());
        if (!s.gone.empty()) s.gone.insert(s.gone.begin() + static_cast<long>(at), false);
        if (s.indexed) s.keys[lower].push_back(at);
        return true;
    }

    bool erase(std::string_view section, std::string_view key) {
        const std::vector<std::size_t>* parts = find(section);
        if (!parts) return false;
        bool erased = false;
        const std::string lower = fs::toLowerAscii(key);
        for (std::size_t part : *parts) {
            Section& s = sections_[part];
            if (indexKeys_) {
                // In a run of changes the key's lines are marked and left out when the text is made, so
                // that erasing many keys of a long section does not move its lines once per key.
                auto& keys = keysOf(s);
                const auto it = keys.find(lower);
                if (it == keys.end()) continue;
                s.gone.resize(s.body.size(), false);
                for (std::size_t at : it->second)
                    s.gone[at] = true;
                keys.erase(it);
                erased = true;
                continue;
            }
            if (!lastEntry(s, key, lower)) continue;
            std::erase_if(s.body, [&](const IniFile::Line& l) {
                return l.kind == IniFile::Line::Entry && fs::iequals(l.name, key);
            });
            erased = true;
        }
        return erased;
    }

    bool eraseSection(std::string_view section) {
        auto it = index_.find(fs::toLowerAscii(section));
        if (it == index_.end()) return false;
        for (std::size_t part : it->second)
            sections_[part].removed = true;
        index_.erase(it);
        lastName_.clear();
        lastParts_ = nullptr;
        return true;
    }

    // The lines in file order, the document spent.
    std::vector<IniFile::Line> take() {
        std::vector<IniFile::Line> lines = std::move(preamble_);
        for (auto& s : sections_) {
            if (s.removed) continue;
            lines.push_back(std::move(s.header));
            for (std::size_t i = 0; i < s.body.size(); ++i)
                if (!s.isGone(i)) lines.push_back(std::move(s.body[i]));
        }
        return lines;
    }

    std::string text(std::string_view lineEnd) const {
        std::string out;
        std::size_t size = 0;
        for (auto& l : preamble_)
            size += l.text.size() + lineEnd.size();
        for (auto& s : sections_) {
            size += s.header.text.size() + lineEnd.size();
            for (std::size_t i = 0; i < s.body.size(); ++i)
                if (!s.isGone(i)) size += s.body[i].text.size() + lineEnd.size();
        }
        out.reserve(size);
        auto put = [&out, lineEnd](const IniFile::Line& l) {
            out += l.text;
            out += lineEnd;
        };
        for (auto& l : preamble_)
            put(l);
        for (auto& s : sections_) {
            if (s.removed) continue;
            put(s.header);
            for (std::size_t i = 0; i < s.body.size(); ++i)
                if (!s.isGone(i)) put(s.body[i]);
        }
        return out;
    }

private:
    struct Section {
        IniFile::Line header;
        std::vector<IniFile::Line> body;
        // Lower-case key -> its entries in body, the last one read; with `indexed`.
        std::unordered_map<std::string, std::vector<std::size_t>> keys = {};
        std::vector<bool> gone = {}; // lines of body erased in a run of changes (empty: none)
        bool indexed = false;
        bool removed = false;
        bool isGone(std::size_t i) const { return i < gone.size() && gone[i]; }
    };

    // A run of changes mostly names one section after another: the last one found is kept.
    const std::vector<std::size_t>* find(std::string_view section) {
        if (lastParts_ && section == lastName_) return lastParts_;
        auto it = index_.find(fs::toLowerAscii(section));
        if (it == index_.end()) return nullptr;
        lastName_ = section;
        lastParts_ = &it->second; // stays valid while the name is in the index
        return lastParts_;
    }

    // The place of the key's last entry in the section's body.
    std::optional<std::size_t> lastEntry(Section& s, std::string_view key, const std::string& lower) {
        if (indexKeys_) {
            auto& keys = keysOf(s);
            const auto it = keys.find(lower);
            return it == keys.end() ? std::nullopt : std::optional<std::size_t>(it->second.back());
        }
        for (auto i = s.body.size(); i > 0; --i)
            if (s.body[i - 1].kind == IniFile::Line::Entry && fs::iequals(s.body[i - 1].name, key))
                return i - 1;
        return std::nullopt;
    }

    std::unordered_map<std::string, std::vector<std::size_t>>& keysOf(Section& s) {
        if (!s.indexed) {
            s.keys.clear();
            for (std::size_t i = 0; i < s.body.size(); ++i)
                if (s.body[i].kind == IniFile::Line::Entry)
                    s.keys[fs::toLowerAscii(s.body[i].name)].push_back(i);
            s.indexed = true;
        }
        return s.keys;
    }

    Section* lastSection() {
        for (auto i = sections_.size(); i > 0; --i)
            if (!sections_[i - 1].removed) return &sections_[i - 1];
        return nullptr;
    }
    // Where a line after everything goes: the last section's body, or the preamble.
    std::vector<IniFile::Line>& body(Section* s) { return s ? s->body : preamble_; }
    const IniFile::Line* lastLine() {
        Section* s = lastSection();
        if (!s) return preamble_.empty() ? nullptr : &preamble_.back();
        for (auto i = s->body.size(); i > 0; --i)
            if (!s->isGone(i - 1)) return &s->body[i - 1];
        return &s->header;
    }

    bool indexKeys_;
    std::vector<IniFile::Line> preamble_; // lines before the first section
    std::vector<Section> sections_;
    // Lower-case name -> the parts of that section, in file order.
    std::unordered_map<std::string, std::vector<std::size_t>> index_;
    std::string lastName_;                                // as the last change named it
    const std::vector<std::size_t>* lastParts_ = nullptr; // what it found
};

} // namespace

bool IniFile::holdsFile() const {
    struct stat st {};
    if (stamp_ < 0 || inode_ == 0 || !problem_.empty() || ::stat(file_.c_str(), &st) != 0) return false;
    const Stamp now = stampOf(st);
    return now.changed == stamp_ && now.inode == inode_ && now.size == size_;
}

bool IniFile::modifyAll(const std::deque<Batch::Change>& changes, bool batch) {
    writeProblem_.clear();
    const auto fail = [&](const std::string& why) {
        writeProblem_ = why;
        return false;
    };
    const std::string cannot = file_.string() + " cannot be written: ";
    if (held_) return fail(cannot + "it is held as one reading of settings");
    // A link is written through: its target is replaced and the link stays (a dangling one is named).
    std::filesystem::path target = file_;
    struct stat link {};
    if (::lstat(file_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        target = std::filesystem::canonical(file_, ec);
        if (ec) {
            const std::string dangling = danglingLink(file_);
            return fail(cannot + (dangling.empty() ? ec.message() : dangling));
        }
    }
    FolderLock lock(target.parent_path());
    // The lines this object holds are the file's as long as its stamp says so (every writer replaces the
    // file, and under this lock): taken as they are, else the file is read and decoded again.
    std::vector<Line> lines;
    TextForm form;
    bool windows1252 = false;
    if (holdsFile()) {
        lines = std::move(lines_);
        form = form_;
        windows1252 = windows1252_;
    } else {
        const TextFile f = LoadTextFile(file_);
        // Never written over: what it holds is not known.
        if (f.state == TextFile::Unreadable) {
            stamp_ = -1;
            return fail(f.problem + "; it is not written over");
        }
        form = f.form;
        if (const std::string why = readText(f, lines, windows1252); !why.empty()) {
            stamp_ = -1;
            return fail(file_.string() + " cannot be read: " + why + "; it is not written over");
        }
    }
    stamp_ = -1; // the lines go into the document: read again at the next access unless kept below
    Document doc(std::move(lines), changes.size() > 1);
    bool changed = false;
    bool utf8 = true; // every name and value written is UTF-8
    for (auto& c : changes) {
        utf8 =
            utf8 && bytes::isValidUtf8(c.section) && bytes::isValidUtf8(c.key) && bytes::isValidUtf8(c.value);
        switch (c.op) {
        case Batch::Op::Set:
            // A single write of the value a key has writes nothing; a batch writes its keys (its file
            // is written in its own form then, whatever it held).
            changed |= doc.set(c.section, c.key, c.value) || batch;
            break;
        case Batch::Op::Delete:
            changed |= doc.erase(c.section, c.key);
            break;
        case Batch::Op::EraseSection:
            changed |= doc.eraseSection(c.section);
            break;
        }
    }
    if (!changed) return true; // nothing is written (a read-only folder stays quiet)
    std::string text = doc.text(form.lineEnd);
    std::string written;
    if (windows1252) {
        written = bytes::utf8ToCp1252(text);
        if (bytes::cp1252ToUtf8(written) != text)
            return fail(cannot + "a character that its code page (Windows-1252) cannot hold");
        // Bytes that would read as UTF-8 ("Ã¤" is "ä" in UTF-8) would make it read otherwise.
        if (eightBitKind(written) != EightBit::Windows1252 && !isAscii(written))
            return fail(cannot +
                        "the text would not read back as written (its Windows-1252 bytes read as UTF-8)");
    } else {
        written = EncodeText(text, form);
    }
    // A file that reads keeps reading: UTF-16 without its mark is told by its bytes, and a text that would
    // not read back as written (too few ASCII characters left, say) is not written; nor is 8-bit text that
    // would be in two code pages.
    if (form.encoding != TextForm::Bytes) {
        TextFile check;
        if (!DecodeText(written, check) || check.text != text || check.form.encoding != form.encoding ||
            check.form.mark != form.mark)
            return fail(cannot + "the text would not read back as written in its form (" +
                        (check.problem.empty() ? "it would read otherwise" : check.problem) + ")");
    } else if (!windows1252 && eightBitKind(written.substr(form.mark ? 3 : 0)) != EightBit::Utf8) {
        return fail(cannot + "the text would not read back as written (" + kTwoCodePages + ")");
    }
    if (!fs::atomicReplace(target, written)) return fail(cannot + std::strerror(errno));
    // What was written is what the object holds now, unless reading it again could take its 8-bit text in
    // the other code page.
    const bool sameCodePage = windows1252 ? !bytes::isValidUtf8(written) : utf8;
    struct stat st {};
    if (sameCodePage && ::stat(file_.c_str(), &st) == 0) {
        setLines(doc.take());
        problem_.clear();
        form_ = form;
        windows1252_ = windows1252;
        const Stamp now = stampOf(st);
        stamp_ = now.changed;
        inode_ = now.inode;
        size_ = now.size;
    }
    return true;
}

void IniFile::Batch::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (bad_.empty()) bad_ = file_.unwritable(section, key, value);
    changes_.push_back(Change{Op::Set, std::string(section), std::string(key), std::string(value)});
}

void IniFile::Batch::WriteInteger(std::string_view section, std::string_view key, long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::Batch::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::Batch::DeleteKey(std::string_view section, std::string_view key) {
    changes_.push_back(Change{Op::Delete, std::string(section), std::string(key), {}});
}

void IniFile::Batch::EraseSection(std::string_view section) {
    changes_.push_back(Change{Op::EraseSection, std::string(section), {}, {}});
}

bool IniFile::Batch::Commit() {
    std::deque<Change> changes;
    changes.swap(changes_);
    std::string bad;
    bad.swap(bad_);
    if (!bad.empty()) {
        file_.writeProblem_ = bad;
        return false;
    }
    if (changes.empty()) return true;
    return file_.modifyAll(changes, true);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, long value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    return modifyAll({Batch::Change{Batch::Op::Delete, std::string(section), std::string(key), {}}}, false);
}

bool IniFile::EraseSection(std::string_view section) {
    return modifyAll({Batch::Change{Batch::Op::EraseSection, std::string(section), {}, {}}}, false);
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    refresh();
    std::vector<std::string> keys;
    std::unordered_map<std::string, bool> seen;
    const auto it = sections_.find(fs::toLowerAscii(section));
    if (it == sections_.end()) return keys;
    for (const auto& [begin, end] : it->second)
        for (auto i = begin; i < end; ++i)
            if (lines_[i].kind == Line::Entry && seen.try_emplace(fs::toLowerAscii(lines_[i].name)).second)
                keys.push_back(lines_[i].name);
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
    refresh();
    std::vector<std::string> names;
    std::unordered_map<std::string, bool> seen;
    for (auto& l : lines_)
        if (l.kind == Line::Section && seen.try_emplace(fs::toLowerAscii(l.name)).second)
            names.push_back(l.name);
    return names;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
    refresh();
    std::vector<std::string> out;
    const auto entries = entriesOf(section);
    // Each key as its first entry spells it, with the value that is read.
    const auto keys = ReadSection(section);
    out.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        out.push_back(keys[i] + "=" + entries[i]->value);
    return out;
}

std::size_t IniFile::LineOf(std::string_view section, std::string_view key) const {
    refresh();
    if (!key.empty()) {
        const Line* e = findEntry(section, key);
        return e ? static_cast<std::size_t>(e - lines_.data()) + 1 : 0;
    }
    const auto it = sections_.find(fs::toLowerAscii(section));
    return it == sections_.end() ? 0 : it->second.front().first; // the header stands before its lines
}

std::string IniFile::Where(std::string_view section, std::string_view key) const {
    const std::size_t line = LineOf(section, key);
    return (line ? "at line " + std::to_string(line) + " " : "") + "in [" + ShownName(section) + "] of " +
           file_.string();
}

bool IniFile::SectionExists(std::string_view section) const {
    refresh();
    return sections_.count(fs::toLowerAscii(section)) != 0;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    refresh();
    return findEntry(section, key) != nullptr;
}

} // namespace platform::ini
