#include "libs/s5net/NetFile.h"

#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/ini/ini.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>

namespace s5net {

namespace {

constexpr char kEndOfText = '\x1A';

// Upper case of a byte in the OEM code page of the net file: ASCII letters and the umlauts ü ä ö.
unsigned char upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    switch (c) {
    case 0x81:
        return 0x9A; // ü
    case 0x84:
        return 0x8E; // ä
    case 0x94:
        return 0x99; // ö
    default:
        return c;
    }
}

bool startsWithName(std::string_view s, std::string_view name) {
    return s.size() >= name.size() && sameName(s.substr(0, name.size()), name);
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Walks the lines of the text part, which end at CR LF, LF or CR alike: f(line without its end, offset of
// the line).
template <class F> void forEachLine(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        if (!f(text.substr(pos, end - pos), pos)) return;
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
}

// A net file that an editor saved with a UTF-8 mark or as UTF-16 is taken as the same text in the net
// file's own OEM code page (850, whose umlauts are those of its names): each character becomes its OEM
// byte, one the code page lacks a "?". A rewrite keeps the lines it does not change as they stood and
// writes the changed ones back in the file's form, so what was written is read back byte for byte.
constexpr char16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// One character per character: the lines of both texts stand at the same places.
std::string utf8ToOem(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = std::max<std::size_t>(1, platform::bytes::decodeUtf8(utf8, i, cp));
        if (n == 1 && static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i];
        } else {
            const auto* at = std::find(std::begin(kOemHigh), std::end(kOemHigh), cp);
            out += at == std::end(kOemHigh) ? '?' : static_cast<char>(0x80 + (at - std::begin(kOemHigh)));
        }
        i += n;
    }
    return out;
}

std::string oemToUtf8(std::string_view oem) {
    std::string out;
    out.reserve(oem.size());
    for (char c : oem) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            platform::bytes::appendUtf8(out, kOemHigh[b - 0x80]);
    }
    return out;
}

// The lines of a text with their ends (CR LF, LF or CR).
std::vector<std::string_view> linesWithEnds(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        end = end == std::string_view::npos ? text.size() : end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// The net file's text and how it is stored.
struct NetText {
    std::string text;
    platform::ini::TextForm form;
    bool utf8 = false;    // the text was UTF-8 (marked or UTF-16) and is given in the OEM code page
    std::string original; // with utf8: the text as the file holds it
    std::string lineEnd() const {
        return text.find_first_of("\r\n") == std::string::npos ? "\r\n" : form.lineEnd;
    }
};

// nullopt when the file is missing or cannot be read as text.
std::optional<NetText> loadText(const std::filesystem::path& file) {
    platform::ini::TextFile f = platform::ini::LoadTextFile(file, kEndOfText);
    if (f.state != platform::ini::TextFile::Read) return std::nullopt;
    NetText t;
    t.form = f.form;
    t.utf8 = (f.form.mark || f.form.encoding != platform::ini::TextForm::Bytes) &&
             platform::bytes::isValidUtf8(f.text);
    if (t.utf8) {
        t.text = utf8ToOem(f.text);
        t.original = std::move(f.text);
    } else {
        t.text = std::move(f.text);
    }
    return t;
}

// The file's bytes for the updated text: the lines before and after the changed ones as they stood.
std::string storeText(const NetText& t, std::string_view text) {
    if (!t.utf8) return platform::ini::EncodeText(text, t.form);
    const auto before = linesWithEnds(t.text), original = linesWithEnds(t.original),
               now = linesWithEnds(text);
    std::size_t head = 0, tail = 0;
    while (head < before.size() && head < now.size() && before[head] == now[head])
        ++head;
    while (tail < before.size() - head && tail < now.size() - head &&
           before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    std::string out;
    for (std::size_t i = 0; i < head; ++i)
        out.append(original[i]);
    for (std::size_t i = head; i < now.size() - tail; ++i)
        out.append(oemToUtf8(now[i]));
    for (std::size_t i = original.size() - tail; i < original.size(); ++i)
        out.append(original[i]);
    return platform::ini::EncodeText(out, t.form);
}

bool isHeaderOf(std::string_view line, std::string_view name) {
    return line.size() >= name.size() + 2 && line[0] == '[' && sameName(line.substr(1, name.size()), name) &&
           line[name.size() + 1] == ']';
}

bool isComment(std::string_view line) {
    return line.find(';') != std::string_view::npos;
}

bool isFree(std::string_view line) {
    return trimBlanks(line).empty();
}

std::uint16_t statusOfErrno(int e) {
    switch (e) {
    case ENOSPC:
        return kNoSpace;
    case EMFILE:
    case ENFILE:
        return kTooManyFiles;
    case ENOENT:
        return kNoSuchFile;
    case EACCES:
    case EPERM:
    case EROFS:
        return kAccessDenied;
    case EBADF:
        return kBadHandle;
    case ENOEXEC:
        return kNotExecutable;
    case E2BIG:
        return kArgumentListTooLong;
    case ENOMEM:
        return kNoMemory;
    default:
        return kSystemError;
    }
}

// Reads, changes and atomically rewrites the file under its lock.
template <class Change>
std::uint16_t rewrite(const std::filesystem::path& file, bool create, Change&& change) {
    // An exclusive lock on the net file for the whole read-modify-write; it follows a file that another
    // writer replaced while this one waited.
    platform::fs::FileLock lock(file, create);
    if (!lock.held()) return !create && lock.error() == ENOENT ? kDone : kCannotOpen;
    // A file that cannot be read as text is never written over.
    auto content = loadText(file);
    if (!content) return kCannotOpen;
    std::string updated = change(content->text, content->lineEnd());
    if (updated == content->text) return kDone;
    errno = 0;
    if (!platform::fs::atomicReplace(file, storeText(*content, updated))) return statusOfErrno(errno);
    return kDone;
}

} // namespace

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string sectionName(std::string_view connectionName) {
    while (!connectionName.empty() && connectionName.back() == ' ')
        connectionName.remove_suffix(1);
    return std::string(connectionName);
}

std::string_view textPart(std::string_view content) {
    return content.substr(0, content.find(kEndOfText));
}

Section findSection(std::string_view content, std::string_view name) {
    std::string_view text = textPart(content);
    Section s;
    forEachLine(text, [&](std::string_view line, std::size_t offset) {
        if (!s.found) {
            if (isHeaderOf(line, name)) {
                s.found = true;
                s.begin = offset;
            }
            return true;
        }
        if (!line.empty() && line[0] == '[') {
            s.end = offset;
            return false;
        }
        if (!isComment(line)) s.lines.emplace_back(line);
        return true;
    });
    if (s.found && s.end == 0) s.end = text.size();
    return s;
}

std::string replaceSection(std::string_view content, std::string_view name,
                           const std::vector<std::string>* lines, std::string_view lineEnd) {
    std::string section;
    if (lines) {
        section.append("[").append(name).append("]").append(lineEnd);
        for (const auto& l : *lines)
            section.append(l).append(lineEnd);
    }
    Section old = findSection(content, name);
    std::string out;
    if (old.found) {
        out.append(content.substr(0, old.begin));
        out.append(section);
        out.append(content.substr(old.end));
        return out;
    }
    if (!lines) return std::string(content);
    // A new section goes at the end of the text, on a line of its own. A single end marker closing the
    // file is overwritten; anything after a marker inside the file stays after the new section.
    std::string_view text = textPart(content);
    std::string_view rest = content.substr(text.size());
    out.append(text);
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(lineEnd);
    out.append(section);
    if (rest != std::string_view(&kEndOfText, 1)) out.append(rest);
    return out;
}

bool keyMatches(std::string_view key, std::string_view name) {
    return startsWithName(key, name) &&
           (key.size() == name.size() || key[name.size()] == ' ' || key[name.size()] == ',');
}

std::pair<std::string_view, std::string_view> splitKeyLine(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    return {trimBlanks(line.substr(0, eq)), value};
}

std::uint16_t readSection(const std::filesystem::path& file, std::string_view name,
                          std::vector<std::string>& lines) {
    auto content = loadText(file);
    if (!content) return kCannotOpen;
    Section s = findSection(content->text, name);
    if (!s.found) return kNoSection;
    lines = std::move(s.lines);
    return lines.empty() ? kEmptySection : kDone;
}

std::uint16_t writeKeys(const std::filesystem::path& file, std::string_view name,
                        const std::vector<KeyValue>& keys) {
    return rewrite(file, true, [&](const std::string& content, const std::string& lineEnd) {
        std::vector<std::string> lines = findSection(content, name).lines;
        for (const auto& [key, value] : keys) {
            std::string line = key + "=" + value;
            auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find('=') != std::string::npos && sameName(splitKeyLine(l).first, key);
            });
            if (it == lines.end()) it = std::find_if(lines.begin(), lines.end(), isFree);
            if (it == lines.end())
                lines.push_back(line);
            else
                *it = line;
        }
        return replaceSection(content, name, &lines, lineEnd);
    });
}

std::uint16_t removeSection(const std::filesystem::path& file, std::string_view name) {
    return rewrite(file, false, [&](const std::string& content, const std::string& lineEnd) {
        return replaceSection(content, name, nullptr, lineEnd);
    });
}

std::uint16_t listConnections(const std::filesystem::path& file, std::span<std::uint8_t> buffer) {
    if (!buffer.empty()) buffer[0] = 0;
    auto content = loadText(file);
    if (!content) return kCannotOpen;

    std::size_t used = 0;
    bool inConnection = false;
    std::string name;
    std::uint8_t flags = 0;
    // Each entry is its name, a zero and the flags byte; the list's closing zero stays in the buffer.
    auto add = [&] {
        if (!inConnection) return;
        std::size_t left = buffer.size() - used;
        if (left > 34 && name.size() + 3 <= left) {
            std::copy(name.begin(), name.end(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
            used += name.size();
            buffer[used++] = 0;
            buffer[used++] = flags;
            buffer[used] = 0;
        }
    };
    forEachLine(textPart(content->text), [&](std::string_view line, std::size_t) {
        if (!line.empty() && line[0] == '[') {
            add();
            std::string_view n = line.substr(1, line.find(']') - 1);
            inConnection = !sameName(n, "EigeneAdresse") && !sameName(n, "Seriell");
            name = std::string(n);
            flags = 1; // used
            return true;
        }
        if (!inConnection || isComment(line)) return true;
        auto [key, value] = splitKeyLine(line);
        char first = value.empty() ? '\0' : static_cast<char>(upper(static_cast<unsigned char>(value[0])));
        if (keyMatches(key, "VerbindungBenutzt") && first == 'N') flags &= static_cast<std::uint8_t>(~1u);
        if (keyMatches(key, "Leitungstyp")) {
            if (first == 'E') flags |= 4;
            if (first == 'S') flags |= 0x20;
            if (first == 'T') flags |= 8;
        }
        return true;
    });
    add();
    return kDone;
}

} // namespace s5net
