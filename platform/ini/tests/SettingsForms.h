// A generator of settings files as editors, shells and hands leave them, each held against what an editor
// shows of it: parts in every encoding (8-bit UTF-8 or Windows-1252, UTF-16 of either order) with and
// without their marks, joined as `cat` and `>>` join them, with CR LF, LF or CR, with and without a last
// line end, and characters an editor shows as nothing or as a blank at every place of a key line. For each
// form the generator knows what an editor shows (sections, keys and values), and whether that is known at
// all: parts of two encodings joined inside a line, UTF-16 of both orders, Windows-1252 and UTF-8 text in
// one file show as no editor can tell. A reader must read each form as shown, or name it.
//
// Used by the tests of the INI layer and of every server that reads a settings file (Brisko, Nimbo,
// Dazolink, Harvo).
#pragma once

#include "platform/bytes/codepage.h"
#include "platform/ini/ini.h"

#include <map>
#include <random>
#include <string>
#include <vector>

namespace settings_forms {

enum class Encoding { Utf8, Utf8Mark, Windows1252, Le, LeMark, Be, BeMark };

inline const char* NameOf(Encoding e) {
    switch (e) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Utf8Mark:
        return "UTF-8 with its mark";
    case Encoding::Windows1252:
        return "Windows-1252";
    case Encoding::Le:
        return "UTF-16 LE";
    case Encoding::LeMark:
        return "UTF-16 LE with its mark";
    case Encoding::Be:
        return "UTF-16 BE";
    default:
        return "UTF-16 BE with its mark";
    }
}

// 0: 8-bit, 1: UTF-16 LE, 2: UTF-16 BE. Parts of one family read on as one text.
inline int FamilyOf(Encoding e) {
    return e == Encoding::Le || e == Encoding::LeMark   ? 1
           : e == Encoding::Be || e == Encoding::BeMark ? 2
                                                        : 0;
}

// Lines written in one encoding, as one save of an editor or one `>>` of a shell writes them. The lines are
// UTF-8 text, characters that show as nothing included.
struct Part {
    Encoding encoding = Encoding::Utf8;
    std::vector<std::string> lines;
    std::string lineEnd = "\r\n";
    bool lastEnds = true;
};

// What an editor shows: lower-case section -> lower-case key -> value (a key given again: its last value).
using Shown = std::map<std::string, std::map<std::string, std::string>>;

struct Form {
    std::string name;
    std::string bytes;
    // What an editor shows is known; a reader that reads the file must read this.
    bool known = false;
    // A form that the reader promises to read (one encoding, or 8-bit and UTF-16 lines added behind each
    // other as whole lines): the strict reader names it only for the lines below.
    bool promised = false;
    // A line that is not a setting, blank or comment (read by the strict rule: the file is named).
    bool otherLine = false;
    // A character that does not show as itself (the strict rule names the file).
    bool hidden = false;
    Shown shown;
};

// Characters an editor shows as nothing, and as a blank (the last two are in Windows-1252 too).
inline const std::vector<std::string> kInvisible = {"\u200B", "\uFEFF", "\u2060", "\u00AD"};
inline const std::vector<std::string> kBlank = {" ", "\t", "\u00A0", "\u3000"};
// Characters that do not show as the text they are: a direction mark and override, a line separator, a
// vertical tab, a joiner.
inline const std::vector<std::string> kHidden = {"\u200E", "\u202E", "\u2028", "\x0B", "\u200D"};

inline bool StartsWithAny(std::string_view s, const std::vector<std::string>& set, std::size_t& n) {
    for (const auto& c : set)
        if (s.substr(0, c.size()) == c) {
            n = c.size();
            return true;
        }
    return false;
}

// A line as an editor shows it, by the rule of this generator (independent of the reader's code): the
// characters of kInvisible left out, those of kBlank trimmed at the ends.
inline std::string ShownLine(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t n = 0;
        if (StartsWithAny(line.substr(i), kInvisible, n)) {
            i += n;
            continue;
        }
        out += line[i++];
    }
    return out;
}
inline std::string TrimBlanks(std::string s) {
    for (;;) {
        std::size_t n = 0;
        if (StartsWithAny(s, kBlank, n)) {
            s.erase(0, n);
            continue;
        }
        bool cut = false;
        for (const auto& c : kBlank)
            if (s.size() >= c.size() && s.compare(s.size() - c.size(), c.size(), c) == 0) {
                s.erase(s.size() - c.size());
                cut = true;
                break;
            }
        if (!cut) return s;
    }
}
inline std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What an editor shows of a text: its sections and keys; `other` and `hidden` as in Form.
inline Shown ShownOf(const std::string& text, bool& other, bool& hidden) {
    Shown shown;
    std::string section;
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(pos, end - pos);
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        for (const auto& h : kHidden)
            if (raw.find(h) != std::string::npos) hidden = true;
        const std::string t = TrimBlanks(ShownLine(raw));
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[' && t.find(']') != std::string::npos) {
            // Text behind the "]" is no part of the section's name; the strict rule names it.
            const std::string after = TrimBlanks(t.substr(t.find(']') + 1));
            if (!after.empty() && after[0] != ';' && after[0] != '#') other = true;
            section = Lower(TrimBlanks(t.substr(1, t.find(']') - 1)));
            shown[section];
            inSection = true;
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos || eq == 0) {
            other = true;
            continue;
        }
        std::string value = TrimBlanks(t.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        if (inSection) shown[section][Lower(TrimBlanks(t.substr(0, eq)))] = value;
    }
    return shown;
}

inline std::string Encode(const Part& p) {
    std::string text;
    for (std::size_t i = 0; i < p.lines.size(); ++i)
        text += p.lines[i] + (i + 1 < p.lines.size() || p.lastEnds ? p.lineEnd : "");
    using platform::ini::TextForm;
    switch (p.encoding) {
    case Encoding::Utf8:
        return text;
    case Encoding::Utf8Mark:
        return "\xEF\xBB\xBF" + text;
    case Encoding::Windows1252:
        return platform::bytes::utf8ToCp1252(text);
    default:
        return platform::ini::EncodeText(
            text, {FamilyOf(p.encoding) == 1 ? TextForm::Utf16LE : TextForm::Utf16BE,
                   p.encoding == Encoding::LeMark || p.encoding == Encoding::BeMark, p.lineEnd});
    }
}

// Windows-1252 bytes of which some also read as a UTF-8 character ("ß" and a soft hyphen): no reader can
// tell which of the two the file is in.
inline bool ReadsAsUtf8Too(const std::string& b) {
    if (platform::bytes::isValidUtf8(b)) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        char32_t c;
        if (static_cast<unsigned char>(b[i]) >= 0x80 && platform::bytes::decodeUtf8(b, i, c) > 1) return true;
    }
    return false;
}

inline bool HasNonAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The form of parts joined in this order.
inline Form Make(const std::vector<Part>& parts) {
    Form f;
    std::string text; // as an editor shows it, where it can: the parts' texts joined, later marks in it
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        f.bytes += Encode(p);
        f.name += std::string(i ? " + " : "") + NameOf(p.encoding) +
                  (p.lineEnd == "\r\n" ? " CRLF"
                   : p.lineEnd == "\n" ? " LF"
                                       : " CR") +
                  (p.lastEnds ? "" : " (last line without its end)");
        const bool mark = p.encoding == Encoding::Utf8Mark || p.encoding == Encoding::LeMark ||
                          p.encoding == Encoding::BeMark;
        if (i > 0 && mark) text += "\uFEFF"; // a mark inside a file shows as nothing
        for (std::size_t l = 0; l < p.lines.size(); ++l)
            text += p.lines[l] + (l + 1 < p.lines.size() || p.lastEnds ? p.lineEnd : "");
    }
    // Runs of one family read on as one text; between runs of two encodings the earlier must have ended its
    // line and the later be whole lines that end.
    struct Run {
        int family;
        bool ends, text;
    };
    std::vector<Run> runs;
    bool le = false, be = false, windows1252 = false, utf8 = false, utf8Mark = false, cp1252AsUtf8 = false;
    for (const Part& p : parts) {
        if (Encode(p).empty()) continue; // a part of one empty line without its end adds nothing
        const int family = FamilyOf(p.encoding);
        std::string all;
        bool text = false;
        for (const auto& l : p.lines) {
            all += l;
            text = text || !TrimBlanks(ShownLine(l)).empty();
        }
        // A last line that is empty ends with the line before it.
        const bool ends = p.lastEnds || (p.lines.size() > 1 && p.lines.back().empty());
        if (runs.empty() || runs.back().family != family)
            runs.push_back({family, ends, text});
        else
            runs.back() = {family, ends, runs.back().text || text};
        le = le || family == 1;
        be = be || family == 2;
        windows1252 = windows1252 || (p.encoding == Encoding::Windows1252 && HasNonAscii(all));
        if (p.encoding == Encoding::Windows1252 && ReadsAsUtf8Too(Encode(p))) cp1252AsUtf8 = true;
        utf8 =
            utf8 || ((p.encoding == Encoding::Utf8 || p.encoding == Encoding::Utf8Mark) && HasNonAscii(all));
        utf8Mark = utf8Mark || p.encoding == Encoding::Utf8Mark;
    }
    // UTF-16 of both orders, and Windows-1252 beside UTF-8 (a mark of UTF-8 too), show as no editor can tell.
    f.known = !(le && be) && !(windows1252 && (utf8 || utf8Mark)) && !cp1252AsUtf8;
    for (std::size_t r = 0; r + 1 < runs.size(); ++r)
        if (!runs[r].ends) f.known = false;
    if (runs.size() > 1 && !runs.back().ends) f.known = false;
    bool blankRun = false;
    for (const Run& r : runs)
        blankRun = blankRun || !r.text;
    f.shown = ShownOf(text, f.otherLine, f.hidden);
    // 8-bit lines added behind UTF-16 are read where they are lines of settings.
    f.promised = f.known && runs.size() <= 2 && !blankRun && !(runs.size() == 2 && f.otherLine);
    return f;
}

// Lines of a random settings file. `strict`: hidden characters and lines that are no setting may come (the
// strict rule names them); else neither comes.
class LineMaker {
public:
    explicit LineMaker(unsigned seed) : rng_(seed) {}

    // A line for a part in `e` (Windows-1252 takes only what its code page holds).
    std::string Line(Encoding e, bool strict) {
        const bool cp = e == Encoding::Windows1252;
        switch (rng_() % 10) {
        case 0:
            return Pick<std::string>(
                {"", "; note", "# Einstellungen f\u00FCr Brisko", cp ? ";x" : "; \u6F22\u5B57"});
        case 1:
        case 2:
            return Section(cp);
        case 3:
            if (strict && rng_() % 3 == 0)
                return Pick<std::string>(
                    {"notes without an equals sign", "CpServerAllow 10.0.0.8", "=10.0.0.8"});
            [[fallthrough]];
        default:
            return Key(cp, strict);
        }
    }

    std::string Section(bool cp) {
        const std::string name = Pick<std::string>(
            {"Brisko", "HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko", "Dazolink", "Velmo", "Linkage"});
        return Around(cp, true) + "[" + Inside(name, cp) + "]" + Around(cp, true);
    }

    std::string Key(bool cp, bool strict) {
        static const std::pair<const char*, const char*> keys[] = {{"CpServerAddress", "127.0.0.1"},
                                                                   {"CpServerAllow", "10.0.0.7"},
                                                                   {"CpServerPort", "dword:00001e61"},
                                                                   {"Database", "sz:Brisko.db"},
                                                                   {"Port", "3561"},
                                                                   {"Allow", "10.0.0.7"},
                                                                   {"Language", "Deutsch"},
                                                                   {"Name", "M\u00FCller"},
                                                                   {"Ort", "\u0141\u00F3d\u017A"},
                                                                   {"Text", "\u6F22\u5B57"},
                                                                   {"Leer", ""},
                                                                   {"Quoted", "\"a b\""},
                                                                   {"TP4PacketFilter", "10"},
                                                                   {"Bind", "eth0"}};
        auto [key, value] = keys[rng_() % std::size(keys)];
        std::string v = value;
        if (cp && (std::string(value) == "\u0141\u00F3d\u017A" || std::string(value) == "\u6F22\u5B57"))
            v = "Gr\u00F6\u00DFe";
        std::string line = Around(cp, true) + Inside(key, cp) + Around(cp, true) + "=" + Around(cp, true) +
                           Inside(v, cp) + Around(cp, true);
        if (strict && rng_() % 12 == 0) {
            const std::size_t at = rng_() % (line.size() + 1);
            if (at == line.size() || (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80)
                line.insert(at, cp ? std::string("\x0B") : Pick(kHidden));
        }
        return line;
    }

    unsigned Next() { return rng_(); }

private:
    template <class T> T Pick(const std::vector<T>& v) { return v[rng_() % v.size()]; }
    // Characters at the ends of a name or value: none mostly, else blanks and characters that show as
    // nothing.
    std::string Around(bool cp, bool blanks) {
        if (rng_() % 3) return "";
        std::string s;
        for (unsigned n = 1 + rng_() % 2; n > 0; --n)
            s += rng_() % 2 && blanks ? (cp ? Pick<std::string>({" ", "\t", "\u00A0"}) : Pick(kBlank))
                                      : (cp ? std::string("\u00AD") : Pick(kInvisible));
        return s;
    }
    // A name or value with a character that shows as nothing inside it, now and then.
    std::string Inside(const std::string& s, bool cp) {
        if (s.size() < 2 || rng_() % 4) return s;
        const std::size_t at = 1 + rng_() % (s.size() - 1);
        if ((static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) return s;
        return s.substr(0, at) + (cp ? std::string("\u00AD") : Pick(kInvisible)) + s.substr(at);
    }
    std::mt19937 rng_;
};

// A random file of 1 to 4 parts of random encodings, line ends and last lines.
inline Form Random(LineMaker& m, bool strict) {
    static const Encoding all[] = {Encoding::Utf8,   Encoding::Utf8Mark, Encoding::Windows1252, Encoding::Le,
                                   Encoding::LeMark, Encoding::Be,       Encoding::BeMark};
    static const char* ends[] = {"\r\n", "\n", "\r"};
    std::vector<Part> parts(1 + m.Next() % 4);
    for (auto& p : parts) {
        p.encoding = all[m.Next() % std::size(all)];
        p.lineEnd = ends[m.Next() % 3];
        p.lastEnds = m.Next() % 4 != 0;
        for (unsigned n = 1 + m.Next() % 4; n > 0; --n)
            p.lines.push_back(m.Line(p.encoding, strict));
    }
    return Make(parts);
}

// Every pair of parts in every encoding (and each encoding alone), with every line end, the earlier part's
// last line and the later part's last line each with and without its end: the file as a save, and the
// README's `>>` of lines.
inline std::vector<Form> Pairs() {
    static const Encoding all[] = {Encoding::Utf8,   Encoding::Utf8Mark, Encoding::Windows1252, Encoding::Le,
                                   Encoding::LeMark, Encoding::Be,       Encoding::BeMark};
    const std::vector<std::string> first = {"[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]",
                                            "CpServerPort=7777", "Name=M\u00FCller",
                                            "CpServerAddress=0.0.0.0"};
    const std::vector<std::string> added = {"[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]",
                                            "CpServerAddress=127.0.0.1", "CpServerAllow=10.0.0.7"};
    std::vector<Form> forms;
    for (const char* end : {"\r\n", "\n", "\r"})
        for (Encoding a : all) {
            for (bool aEnds : {true, false})
                forms.push_back(Make({Part{a, first, end, aEnds}}));
            for (Encoding b : all)
                for (bool aEnds : {true, false})
                    for (bool bEnds : {true, false})
                        forms.push_back(Make({Part{a, first, end, aEnds}, Part{b, added, "\n", bEnds}}));
        }
    return forms;
}

// The line "key=value" with `c` at place `at`: 0 before the key, 1 inside it, 2 after it, 3 after "=", 4
// inside the value, 5 after it.
inline std::string SettingLine(const std::string& key, const std::string& value, int at,
                               const std::string& c) {
    const std::string k = at == 1 ? key.substr(0, 4) + c + key.substr(4) : key;
    const std::string v =
        at == 4 ? value.substr(0, value.size() / 2) + c + value.substr(value.size() / 2) : value;
    return (at == 0 ? c : "") + k + (at == 2 ? c : "") + "=" + (at == 3 ? c : "") + v + (at == 5 ? c : "");
}

// Forms of a settings file whose lines `head` (a section line and more) are followed by `key`=`value`, as an
// editor shows it where what it shows is known: characters that show as nothing or as a blank at every
// place of the line; the line added behind the file by `printf >>`, `iconv -t UTF-16 >>` (with its own mark)
// and `cat` of a file saved with a UTF-8 mark, with and without its line end, behind a file saved in each
// form and behind one whose last line has not ended; a mistyped key, the key in a line without "=" behind its
// value `wider`, and lines that show otherwise than they read (a direction override, a line separator).
inline std::vector<Form> SettingForms(const std::vector<std::string>& head, const std::string& key,
                                      const std::string& value, const std::string& wider) {
    const auto with = [&](std::vector<std::string> lines) {
        lines.insert(lines.begin(), head.begin(), head.end());
        return lines;
    };
    std::vector<Form> forms;
    for (int at = 0; at < 6; ++at)
        for (const std::string c : {"\u200B", "\uFEFF", "\u00A0"}) {
            if (c == "\u00A0" && (at == 1 || at == 4)) continue; // a blank inside shows as one
            forms.push_back(Make({Part{Encoding::Utf8, with({SettingLine(key, value, at, c)}), "\n"}}));
        }
    forms.push_back(Make({Part{Encoding::Le, with({SettingLine(key, value, 2, "\u200B")}), "\r\n"}}));
    for (Encoding base : {Encoding::Utf8, Encoding::Le, Encoding::BeMark})
        for (Encoding added : {Encoding::Utf8, Encoding::Le, Encoding::LeMark, Encoding::Utf8Mark})
            for (bool ends : {true, false})
                forms.push_back(
                    Make({Part{base, head, "\r\n"}, Part{added, {key + "=" + value}, "\n", ends}}));
    for (Encoding added : {Encoding::Utf8, Encoding::Le, Encoding::LeMark})
        forms.push_back(
            Make({Part{Encoding::Utf8, head, "\n", false}, Part{added, {key + "=" + value}, "\n"}}));
    const std::string mistyped = key.substr(0, key.size() - 2) + key.back();
    forms.push_back(Make({Part{Encoding::Utf8, with({mistyped + "=" + value}), "\n"}}));
    forms.push_back(Make({Part{Encoding::Utf8, with({key + "=" + wider, key + " " + value}), "\n"}}));
    forms.push_back(Make({Part{Encoding::Utf8, with({"\u202E" + key + "=" + value}), "\n"}}));
    forms.push_back(Make(
        {Part{Encoding::Utf8, with({key + "=" + wider, "; " + key + "\u2028" + key + "=" + value}), "\n"}}));
    return forms;
}

// What an editor shows of `key` in `section` (a name without brackets) of a form; "" where it is not known.
inline std::string ShownValue(const Form& f, const std::string& section, const std::string& key) {
    if (!f.known) return "";
    const auto s = f.shown.find(Lower(section));
    if (s == f.shown.end()) return "";
    const auto k = s->second.find(Lower(key));
    return k == s->second.end() ? "" : k->second;
}

// Whether a reader must read `key` of `section` of the form as `value`: a form it promises to read, with no
// line it names and the key as shown.
inline bool MustRead(const Form& f, const std::string& section, const std::string& key,
                     const std::string& value) {
    return f.promised && !f.hidden && !f.otherLine && ShownValue(f, section, key) == value;
}

} // namespace settings_forms
