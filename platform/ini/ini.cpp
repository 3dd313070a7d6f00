#include "platform/ini/ini.h"

#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform::ini {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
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

// 8-bit text as UTF-8: as it stands when it is UTF-8, else read as Windows-1252.
std::string eightBitText(std::string_view b) {
    return bytes::isValidUtf8(b) ? std::string(b) : bytes::cp1252ToUtf8(b);
}

// The bytes of UTF-16 text (after its mark, if any), split where its last character with a NUL byte ends:
// what follows holds no NUL. UTF-16 text ends there when it ends with such a character (a line end, an
// ASCII or Latin-1 one).
std::size_t endOfNuls(std::string_view b) {
    const auto last = b.find_last_of('\0');
    return last == std::string_view::npos ? 0 : std::min(b.size(), (last / 2 + 1) * 2);
}

// Lines that an editor or a shell's ">>" adds to a file: each blank, a comment, a section header or a
// "key=value" line.
bool lookLikeIniLines(std::string_view text) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view t = trim(text.substr(pos, end - pos));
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

// UTF-16 text in one byte order (after its mark, if any) with the 8-bit lines a shell's ">>" may have added
// behind it. Behind its last character with a NUL byte come either more UTF-16 characters (none of them
// ASCII, so no line end) or such lines: they are taken as 8-bit lines when they are whole lines of settings
// that end and begin where a UTF-16 line has ended. Where the bytes read both ways, or neither, the text is
// not read. `utf16Bytes`: how many of the bytes are UTF-16.
bool decodeUtf16(std::string_view b, bool le, std::string& text, std::size_t& utf16Bytes,
                 std::string& problem) {
    const std::size_t split = endOfNuls(b);
    const std::string_view tail = b.substr(split);
    const bool atLineStart = split == 0 || isLineEnd(unitAt(b, split - 2, le));
    if (split % 2) {
        problem = "UTF-16 text of an odd number of bytes";
        return false;
    }
    if (wholeIniLines(tail)) {
        if (!atLineStart) {
            problem = "8-bit lines added behind a UTF-16 line that has not ended";
            return false;
        }
        text = utf16Text(b.substr(0, split), le) + eightBitText(tail);
        utf16Bytes = split;
    } else if (atLineStart && !tail.empty() && isLineEnd(tail.back())) {
        problem = "UTF-16 text followed by bytes that are neither UTF-16 nor lines of text";
        return false;
    } else if (b.size() % 2) {
        problem = "UTF-16 text of an odd number of bytes";
        return false;
    } else {
        text = utf16Text(b, le); // the last line goes on in characters outside Latin-1
        utf16Bytes = b.size();
    }
    return true;
}

// UTF-16 lines added behind 8-bit text (with or without a mark of their own): whole lines that end.
bool decodeAddedUtf16(std::string_view b, std::string& text, std::string& problem) {
    bool le = true;
    if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF") {
        le = b[0] == '\xFF';
        b.remove_prefix(2);
        if (!followsMark(b.substr(0, endOfNuls(b)), le)) {
            problem = "UTF-16 lines added behind 8-bit text whose byte-order mark they do not follow";
            return false;
        }
    } else {
        le = nulHighByteIsSecond(b.substr(0, endOfNuls(b)));
    }
    std::size_t utf16Bytes = 0;
    const std::string_view utf16 = b.substr(0, endOfNuls(b));
    if (!looksLikeUtf16(utf16, le) || !holdsLineEnd(utf16, le)) {
        problem = "NUL bytes in its text";
        return false;
    }
    if (!decodeUtf16(b, le, text, utf16Bytes, problem)) {
        problem = "UTF-16 lines added behind 8-bit text: " + problem;
        return false;
    }
    if (text.empty() || !isLineEnd(text.back())) {
        problem = "UTF-16 lines added behind 8-bit text whose last line does not end";
        return false;
    }
    return true;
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
        std::size_t utf16Bytes = 0;
        if (!decodeUtf16(body, le, out.text, utf16Bytes, out.problem)) return false;
    } else if (const auto nul = text.find('\0'); nul == std::string_view::npos) {
        out.text.assign(body);
    } else {
        // No 8-bit text holds a NUL byte: UTF-16 lines added behind 8-bit lines, UTF-16 without its mark
        // (none after a UTF-8 mark), or no text at all. The 8-bit lines are those before the line that holds
        // the first NUL.
        const std::size_t lineStart =
            text.find_last_of("\r\n", nul) == std::string_view::npos ? 0 : text.find_last_of("\r\n", nul) + 1;
        const std::string_view before = body.substr(0, lineStart);
        std::string added, mixedProblem;
        const bool mixed = lineStart > 0 && decodeAddedUtf16(body.substr(lineStart), added, mixedProblem);
        std::string whole, wholeProblem = "NUL bytes in its text";
        bool unmarked = false;
        if (!form.mark) {
            const std::string_view utf16 = body.substr(0, endOfNuls(body));
            const bool le = nulHighByteIsSecond(utf16);
            std::size_t utf16Bytes = 0;
            unmarked = looksLikeUtf16(utf16, le) && decodeUtf16(body, le, whole, utf16Bytes, wholeProblem) &&
                       looksLikeUtf16(body.substr(0, utf16Bytes), le);
            // Without a line end, the bytes are not known to be UTF-16: a NUL in 8-bit text.
            if (!unmarked && (!holdsLineEnd(utf16, le) || !looksLikeUtf16(utf16, le)))
                wholeProblem = "NUL bytes in its text";
            if (unmarked) form.encoding = le ? TextForm::Utf16LE : TextForm::Utf16BE;
        }
        // Both readings whole: the 8-bit lines are taken when they are lines of settings; otherwise what
        // the file holds is not known.
        if (mixed && unmarked && !lookLikeIniLines(before)) {
            out.problem = "8-bit text and UTF-16 text that cannot be told apart";
            return false;
        }
        if (mixed) {
            form.encoding = TextForm::Bytes;
            out.text = eightBitText(before) + added;
        } else if (unmarked) {
            out.text = std::move(whole);
        } else {
            out.problem = lineStart > 0 && mixedProblem != "NUL bytes in its text" && !mixedProblem.empty()
                              ? mixedProblem
                              : wholeProblem;
            return false;
        }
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
    TextFile f;
    const auto unreadable = [&](const std::string& why) {
        f.state = TextFile::Unreadable;
        f.problem = file.string() + " cannot be read: " + why;
        return f;
    };
    // Not blocking on a pipe's open: such a thing is no settings file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return f;
        return unreadable(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unreadable("it is no file");
    }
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

std::vector<IniFile::Line> IniFile::Parse(std::string_view content) {
    // A file from Windows is in its ANSI code page; ours are UTF-8.
    return parseText(content, !bytes::isValidUtf8(content));
}

std::vector<IniFile::Line> IniFile::parseText(std::string_view content, bool windows1252) {
    std::string converted;
    if (windows1252) converted = bytes::cp1252ToUtf8(content);
    const std::string_view text = windows1252 ? std::string_view(converted) : content;
    std::vector<Line> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at CR LF, LF or CR alike.
        const auto nl = findLineEnd(text, pos);
        std::string_view raw(text.data() + pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
        pos = nl == std::string_view::npos                                       ? text.size()
              : text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n' ? nl + 2
                                                                                 : nl + 1;
        Line line;
        line.text = std::string(trim(raw).empty() ? std::string_view{} : raw);
        auto t = trim(raw);
        if (t.find('\0') != std::string_view::npos) {
            line.text.clear(); // binary rubbish: dropped, never written back as a key
        } else if (!t.empty() && t.front() == '[') {
            auto close = t.find(']');
            if (close != std::string_view::npos) {
                line.kind = Line::Section;
                line.name = std::string(trim(t.substr(1, close - 1)));
            }
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
            auto eq = t.find('=');
            if (eq != std::string_view::npos && eq > 0) {
                line.kind = Line::Entry;
                line.name = std::string(trim(t.substr(0, eq)));
                line.value = unquote(trim(t.substr(eq + 1)));
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {
// 8-bit text that is no UTF-8 is Windows-1252 (read so and written so again).
bool isWindows1252(const TextFile& f) {
    return f.state == TextFile::Read && f.form.encoding == TextForm::Bytes && !f.form.mark &&
           !bytes::isValidUtf8(f.text);
}
} // namespace

IniFile::IniFile(std::filesystem::path file, OtherLines other) : file_(std::move(file)), other_(other) {}

std::string IniFile::unreadableLine(const std::vector<Line>& lines) const {
    if (other_ == OtherLines::Skip) return {};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Other) continue;
        const std::string_view t = trim(lines[i].text);
        if (t.empty() || t.front() == ';' || t.front() == '#') continue;
        return "line " + std::to_string(i + 1) + " \"" + std::string(t) +
               "\" is neither a section, a key with \"=\", a comment nor blank";
    }
    return {};
}

void IniFile::refresh() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        const int e = errno;
        setLines({});
        stamp_ = 0;
        inode_ = 0;
        size_ = 0;
        problem_ = e == ENOENT || e == ENOTDIR ? "" : file_.string() + " cannot be read: " + std::strerror(e);
        return;
    }
    // The change time follows every write and every change of the file's rights.
    std::int64_t stamp = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    if (stamp == stamp_ && st.st_ino == inode_ && static_cast<std::uint64_t>(st.st_size) == size_) return;
    TextFile f = LoadTextFile(file_);
    form_ = f.form;
    windows1252_ = isWindows1252(f);
    std::vector<Line> lines =
        f.state == TextFile::Read ? parseText(f.text, windows1252_) : std::vector<Line>{};
    problem_ = f.state == TextFile::Unreadable ? f.problem : "";
    if (std::string why = unreadableLine(lines); !why.empty()) {
        problem_ = file_.string() + " cannot be read: " + why;
        lines.clear();
    }
    setLines(std::move(lines));
    stamp_ = stamp;
    inode_ = st.st_ino;
    size_ = static_cast<std::uint64_t>(st.st_size);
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

namespace {
// A key or section name with a line break or bracket would corrupt the file's structure; a key that
// begins as a comment or a section header does would never be read back.
bool breaksLines(std::string_view section, std::string_view key, std::string_view value) {
    // A NUL would leave a file that cannot be read.
    auto bad = [](std::string_view s) {
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    const std::string_view name = trim(key);
    return bad(section) || bad(key) || bad(value) || name.empty() || name.front() == ';' ||
           name.front() == '#' || name.front() == '[' || key.find('=') != std::string_view::npos ||
           section.find(']') != std::string_view::npos;
}
} // namespace

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (breaksLines(section, key, value)) return false;
    return modifyAll(
        {Batch::Change{Batch::Op::Set, std::string(section), std::string(key), std::string(value)}}, false);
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
            sections_.push_back(Section{std::move(lines[starts[k]]), {}, {}, false, false});
            index_[fs::toLowerAscii(sections_.back().header.name)].push_back(sections_.size() - 1);
            move(starts[k] + 1, starts[k + 1], sections_.back().body);
        }
    }

    // False when the key has this value already.
    bool set(std::string_view section, std::string_view key, std::string_view value) {
        // Each line as reading the file gives it: the name trimmed, the value trimmed and unquoted.
        const auto entry = [&] {
            std::string text;
            text.reserve(key.size() + 1 + value.size());
            text.append(key).append(1, '=').append(value);
            return IniFile::Line{IniFile::Line::Entry, std::move(text), std::string(trim(key)),
                                 unquote(trim(value))};
        };
        const std::vector<std::size_t>* parts = find(section);
        if (!parts) {
            if (const IniFile::Line* last = lastLine(); last && !last->text.empty())
                body(lastSection()).push_back(IniFile::Line{});
            sections_.push_back(
                Section{IniFile::Line{IniFile::Line::Section, "[" + std::string(section) + "]",
                                      std::string(trim(section)), ""},
                        {entry()},
                        {},
                        false,
                        false});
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
                line.text.assign(line.name).append(1, '=').append(value);
                line.value = unquote(trim(value));
                return true;
            }
        }
        // After the first part's last entry, before trailing blank lines; only blank lines move.
        Section& s = sections_[parts->front()];
        auto at = s.body.size();
        while (at > 0 && s.body[at - 1].text.empty())
            --at;
        s.body.insert(s.body.begin() + static_cast<long>(at), entry());
        if (s.indexed) s.keys.emplace(lower, at);
        return true;
    }

    bool erase(std::string_view section, std::string_view key) {
        const std::vector<std::size_t>* parts = find(section);
        if (!parts) return false;
        bool erased = false;
        for (std::size_t part : *parts) {
            Section& s = sections_[part];
            if (!lastEntry(s, key, fs::toLowerAscii(key))) continue;
            std::erase_if(s.body, [&](const IniFile::Line& l) {
                return l.kind == IniFile::Line::Entry && fs::iequals(l.name, key);
            });
            s.indexed = false; // later entries moved up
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
            std::move(s.body.begin(), s.body.end(), std::back_inserter(lines));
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
            for (auto& l : s.body)
                size += l.text.size() + lineEnd.size();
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
            for (auto& l : s.body)
                put(l);
        }
        return out;
    }

private:
    struct Section {
        IniFile::Line header;
        std::vector<IniFile::Line> body;
        std::unordered_map<std::string, std::size_t> keys; // lower-case key -> last entry in body
        bool indexed = false;
        bool removed = false;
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
            return it == keys.end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }
        for (auto i = s.body.size(); i > 0; --i)
            if (s.body[i - 1].kind == IniFile::Line::Entry && fs::iequals(s.body[i - 1].name, key))
                return i - 1;
        return std::nullopt;
    }

    std::unordered_map<std::string, std::size_t>& keysOf(Section& s) {
        if (!s.indexed) {
            s.keys.clear();
            for (std::size_t i = 0; i < s.body.size(); ++i)
                if (s.body[i].kind == IniFile::Line::Entry) s.keys[fs::toLowerAscii(s.body[i].name)] = i;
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
        return s->body.empty() ? &s->header : &s->body.back();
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
    const std::int64_t stamp = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp == stamp_ && st.st_ino == inode_ && static_cast<std::uint64_t>(st.st_size) == size_;
}

bool IniFile::modifyAll(const std::deque<Batch::Change>& changes, bool batch) {
    FolderLock lock(file_.parent_path());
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
        if (f.state == TextFile::Unreadable) {
            stamp_ = -1;
            return false; // never written over: what it holds is not known
        }
        form = f.form;
        windows1252 = isWindows1252(f);
        lines = parseText(f.text, windows1252);
        if (!unreadableLine(lines).empty()) {
            stamp_ = -1;
            return false; // what it means is not known: never written over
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
        if (bytes::cp1252ToUtf8(written) != text) return false; // a character the code page cannot hold
    } else {
        written = EncodeText(text, form);
    }
    // UTF-16 without its mark is told by its bytes: a text that would not read back as written (too few
    // ASCII characters left, say) is not written, so that a file that reads keeps reading.
    if (form.encoding != TextForm::Bytes) {
        TextFile check;
        if (!DecodeText(written, check) || check.text != text || check.form.encoding != form.encoding ||
            check.form.mark != form.mark)
            return false;
    }
    if (!fs::atomicReplace(file_, written)) return false;
    // What was written is what the object holds now, unless reading it again could take its 8-bit text in
    // the other code page.
    const bool sameCodePage = windows1252 ? !bytes::isValidUtf8(written) : utf8;
    struct stat st {};
    if (sameCodePage && ::stat(file_.c_str(), &st) == 0) {
        setLines(doc.take());
        problem_.clear();
        form_ = form;
        windows1252_ = windows1252;
        stamp_ = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        inode_ = st.st_ino;
        size_ = static_cast<std::uint64_t>(st.st_size);
    }
    return true;
}

void IniFile::Batch::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (breaksLines(section, key, value)) bad_ = true;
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
    const bool bad = bad_;
    bad_ = false;
    if (bad) return false;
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

bool IniFile::SectionExists(std::string_view section) const {
    refresh();
    return sections_.count(fs::toLowerAscii(section)) != 0;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    refresh();
    return findEntry(section, key) != nullptr;
}

} // namespace platform::ini
