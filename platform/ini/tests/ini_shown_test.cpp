// Values written as they read back, and lines read as their code page shows them: every character of
// Unicode's White_Space, every control and every character an editor shows as nothing, at each end of a
// value, alone, doubled and inside, written into files of each encoding by both rules; a write either reads
// back whole from a new object or fails and leaves the file as it was.
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using platform::fs::TempDir;
using platform::ini::IniFile;
namespace fs = platform::fs;
namespace bytes = platform::bytes;

namespace {

std::string Utf8(char32_t c) {
    std::string s;
    bytes::appendUtf8(s, c);
    return s;
}

std::string Name(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Unicode's White_Space characters that are no line break: what an editor shows as a blank.
const std::vector<char32_t> kBlanks = {0x09,   0x20,   0xA0,   0x1680, 0x2000, 0x2001,
                                       0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                       0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000};

// The rest of White_Space (line breaks), the C0 and C1 controls and the characters that show as nothing
// (Unicode's default-ignorable code points and the format characters among them).
std::vector<char32_t> OtherUnseen() {
    std::vector<char32_t> out = {0x0A,  0x0B,   0x0C,   0x0D,   0x85,   0x2028, 0x2029, 0xAD,   0x34F,
                                 0x61C, 0x115F, 0x1160, 0x17B4, 0x17B5, 0x3164, 0xFEFF, 0xFFA0, 0xE0001};
    const std::pair<char32_t, char32_t> ranges[] = {
        {0x00, 0x08},       {0x0E, 0x1F},       {0x7F, 0x84},       {0x86, 0x9F},      {0x180B, 0x180F},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0xFE00, 0xFE0F},  {0xFFF0, 0xFFFB},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0020, 0xE007F}, {0xE0100, 0xE0103}};
    for (const auto& [from, to] : ranges)
        for (char32_t c = from; c <= to; ++c)
            out.push_back(c);
    return out;
}

// A value with the character at each place: at the start, at the end, alone, doubled, inside, at both ends.
std::vector<std::string> Forms(char32_t c) {
    const std::string s = Utf8(c);
    return {s + "A", "A" + s, s, s + s, "A" + s + "B", s + "A b" + s};
}

// A file of each encoding, with a key that the writes replace.
struct FileKind {
    const char* name;
    std::string bytes;
};
const FileKind kFiles[] = {
    {"UTF-8", "[Werte]\nk0=alt\n"},
    {"Windows-1252", "[Werte]\nName=M\xFCller\nk0=alt\n"}, // the name keeps it Windows-1252
    {"UTF-16 LE with its mark",
     platform::ini::EncodeText("[Werte]\r\nk0=alt\r\n", {platform::ini::TextForm::Utf16LE, true, "\r\n"})},
};

// The forms of one character written in one batch into a file: all of them read back whole by a new
// object, or the batch fails and each form is written alone, reading back whole or failing with the file
// unchanged. Returns how many forms were written.
int WriteForms(const std::filesystem::path& file, IniFile::OtherLines rule, char32_t c) {
    const std::vector<std::string> forms = Forms(c);
    const auto readsBack = [&](std::size_t k) {
        const IniFile fresh(file, rule);
        EXPECT_EQ(fresh.ReadProblem(), "");
        EXPECT_EQ(fresh.ReadString("Werte", "k" + std::to_string(k), "<none>"), forms[k])
            << "value " << k << " as the file holds it: " << *fs::readFile(file);
    };
    IniFile ini(file, rule);
    IniFile::Batch batch(ini);
    for (std::size_t k = 0; k < forms.size(); ++k)
        batch.WriteString("Werte", "k" + std::to_string(k), forms[k]);
    if (batch.Commit()) {
        for (std::size_t k = 0; k < forms.size(); ++k)
            readsBack(k);
        return static_cast<int>(forms.size());
    }
    int written = 0;
    for (std::size_t k = 0; k < forms.size(); ++k) {
        const auto before = fs::readFile(file);
        if (ini.WriteString("Werte", "k" + std::to_string(k), forms[k])) {
            readsBack(k);
            ++written;
        } else {
            EXPECT_NE(ini.WriteProblem(), "") << "value " << k;
            EXPECT_EQ(fs::readFile(file), before) << "value " << k;
        }
    }
    return written;
}

std::string QuotedName(const std::string& s) {
    return "\"" + s + "\"";
}

} // namespace

// A blank at either end of a value reads back (the reader takes blanks off a value's ends); a control or a
// character that shows as nothing reads back too, or the write is refused, never reported as done and read
// otherwise. Blanks are written wherever the file's encoding holds them.
TEST(IniValues, EveryUnseenCharacterAtEachPlaceReadsBackOrIsRefused) {
    TempDir t;
    for (const FileKind& kind : kFiles) {
        for (const auto rule : {IniFile::OtherLines::Skip, IniFile::OtherLines::Refuse}) {
            const auto file = t.path() / "werte.ini";
            ASSERT_TRUE(fs::atomicReplace(file, kind.bytes));
            const bool strict = rule == IniFile::OtherLines::Refuse;
            for (const char32_t c : kBlanks) {
                SCOPED_TRACE(std::string(kind.name) + (strict ? ", strict, " : ", ") + Name(c));
                const bool held = kind.name != std::string("Windows-1252") || c < 0x100;
                EXPECT_EQ(WriteForms(file, rule, c), held ? 6 : 0) << "a blank is written where it is held";
            }
            // The other characters in one file of each rule: the encodings are tried with the blanks.
            if (&kind != &kFiles[0]) continue;
            for (const char32_t c : OtherUnseen()) {
                SCOPED_TRACE(std::string(kind.name) + (strict ? ", strict, " : ", ") + Name(c));
                WriteForms(file, rule, c);
            }
        }
    }
}

// A section or key name with a blank at an end would be read without it and never found again: every write
// of one is refused and leaves the file as it was, by both rules, for every blank at either end.
TEST(IniNames, ABlankAtAnEndOfANameIsRefused) {
    TempDir t;
    const auto file = t.path() / "werte.ini";
    ASSERT_TRUE(fs::atomicReplace(file, kFiles[0].bytes));
    for (const auto rule : {IniFile::OtherLines::Skip, IniFile::OtherLines::Refuse}) {
        for (const char32_t c : kBlanks) {
            SCOPED_TRACE(Name(c));
            const std::string b = Utf8(c);
            for (const std::string& name : {b + "k", "k" + b, b + "k" + b}) {
                IniFile ini(file, rule);
                EXPECT_FALSE(ini.WriteString("Werte", name, "1")) << "key " << QuotedName(name);
                EXPECT_NE(ini.WriteProblem(), "");
                EXPECT_FALSE(ini.WriteString(name, "k", "1")) << "section " << QuotedName(name);
                IniFile::Batch batch(ini);
                batch.WriteString("Werte", name, "1");
                EXPECT_FALSE(batch.Commit()) << "key in a batch " << QuotedName(name);
                EXPECT_EQ(fs::readFile(file), kFiles[0].bytes);
            }
        }
        // Inside a name a blank is read back.
        IniFile ini(file, rule);
        ASSERT_TRUE(ini.WriteString("Werte", "k 1", "v"));
        EXPECT_EQ(IniFile(file, rule).ReadString("Werte", "k 1", ""), "v");
        ASSERT_TRUE(fs::atomicReplace(file, kFiles[0].bytes));
    }
}

// A value in quotes of its own is read without them, as every reader of such files reads it (Velmo's
// tables quote a text with a blank at an end so): it stands as it is, never inside a second pair; a value
// with a blank at an end outside its quotes keeps them.
TEST(IniValues, QuotesAreAddedOnlyWhereABlankEndsTheValue) {
    TempDir t;
    const auto file = t.path() / "table.var";
    struct Case {
        std::string value, line, read;
    } cases[] = {
        {"\" A\"", "k=\" A\"", " A"},
        {" A", "k=\" A\"", " A"},
        {"A\xC2\xA0", "k=\"A\xC2\xA0\"", "A\xC2\xA0"},
        {" \"A\"", "k=\" \"A\"\"", " \"A\""},
        {"'A' ", "k=\"'A' \"", "'A' "},
        {"A B", "k=A B", "A B"},
        {"   ", "k=\"   \"", "   "},
        {"", "k=", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.value + "]");
        IniFile ini(file);
        ASSERT_TRUE(ini.WriteString("Varlist", "k", c.value)) << ini.WriteProblem();
        EXPECT_EQ(*fs::readFile(file), "[Varlist]\n" + c.line + "\n");
        EXPECT_EQ(IniFile(file).ReadString("Varlist", "k", "<none>"), c.read);
        // The same value again changes nothing: it is the value that is read.
        ASSERT_TRUE(ini.WriteString("Varlist", "k", c.read));
        EXPECT_EQ(*fs::readFile(file), "[Varlist]\n" + c.line + "\n");
        ASSERT_TRUE(fs::atomicReplace(file, ""));
    }
}

// A Windows-1252 file is checked as its code page shows it: its bytes 0x80-0x9F are letters and signs
// there ("…", "€"), not controls, and the strict rule reads them wherever they stand, also before and after
// the first byte that tells the code page.
TEST(IniValues, TheStrictRuleChecksWindows1252TextAsItShows) {
    TempDir t;
    const auto file = t.path() / "DZSL.ini";
    ASSERT_TRUE(fs::atomicReplace(file, "; Notiz\x85\n[Brisko]\nAllow=10.0.0.7\nOrt=K\xF6ln \x80\n"));
    const IniFile ini(file, IniFile::OtherLines::Refuse);
    EXPECT_EQ(ini.ReadProblem(), "");
    EXPECT_EQ(ini.ReadString("Brisko", "Ort", ""), "K\xC3\xB6ln \xE2\x82\xAC");
    // A control of that code page is named with its line.
    ASSERT_TRUE(fs::atomicReplace(file, "[Brisko]\nOrt=K\xF6ln\nAllow=10.0.0.7\x01\n"));
    EXPECT_NE(IniFile(file, IniFile::OtherLines::Refuse)
                  .ReadProblem()
                  .find("line 3 \"Allow=10.0.0.7<U+0001>\" holds U+0001"),
              std::string::npos);
}
