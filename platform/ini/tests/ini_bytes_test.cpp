// INI files holding what a settings reader does not expect: NUL bytes, UTF-16 without its mark that begins
// outside Latin-1. Each is read as meant, or named as unreadable and never written over.
#include "platform/ini/ini.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

using platform::fs::TempDir;
using platform::ini::IniFile;
using platform::ini::TextFile;
using platform::ini::TextForm;
namespace fs = platform::fs;

namespace {

const std::string kSection = "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko]\r\n";

std::string WithNul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

// UTF-8 text as UTF-16 bytes without a mark.
std::string Utf16(const std::string& text, bool le) {
    return platform::ini::EncodeText(text, {le ? TextForm::Utf16LE : TextForm::Utf16BE, false, "\r\n"});
}

} // namespace

// A NUL where text should be: what the line meant is not known, so nothing of the file is taken.
TEST(IniBytes, NulBytesInTheTextMakeTheFileUnreadable) {
    TempDir t;
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"in a value", kSection + WithNul("CpServerAddress=127.0.0.1", "junk\r\n"), "NUL bytes in its text"},
        {"in a key", kSection + WithNul("CpServer", "Address=127.0.0.1\r\n"), "NUL bytes in its text"},
        {"at a line's start", kSection + WithNul("", "CpServerAddress=127.0.0.1\r\n"),
         "NUL bytes in its text"},
        {"on the section line", WithNul("[HKEY_LOCAL_MACHINE\\Software", "\\Dravo\\Brisko]\r\nk=v\r\n"),
         "NUL bytes in its text"},
        {"in the allow list", kSection + WithNul("CpServerAllow=10.0.0.1", ",10.0.0.2\r\n"),
         "NUL bytes in its text"},
        {"padding behind the last line", kSection + "CpServerAddress=127.0.0.1\r\n" + std::string(4096, '\0'),
         "NUL bytes in its text"},
        {"nothing but NULs", std::string(4096, '\0'), "NUL bytes in its text"},
        {"after a UTF-8 mark", "\xEF\xBB\xBF" + kSection + WithNul("k=v", "\r\n"), "NUL bytes in its text"},
        {"a NUL character in marked UTF-16", "\xFF\xFE" + Utf16("[A]\r\nk=v", true) + std::string(2, '\0'),
         "NUL characters in its text"},
        {"unmarked UTF-16 cut inside a line, with 8-bit lines added",
         Utf16("[A]\r\nk=v", true) + "\n[A]\nk=w\n",
         "8-bit lines added behind a UTF-16 line that has not ended"},
        {"a NUL among the first characters", WithNul("[A", "]\r\nk=v\r\n"),
         "8-bit lines added behind a UTF-16 line that has not ended"},
        {"marked UTF-16 with bytes added that are no lines",
         "\xFF\xFE" + Utf16("[A]\r\nk=v\r\n", true) + "\x01\n",
         "UTF-16 text followed by bytes that are neither UTF-16 nor lines of text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = t.path() / "registry.ini";
        ASSERT_TRUE(fs::atomicReplace(file, c.bytes));
        IniFile ini(file);
        const std::string problem = ini.ReadProblem();
        EXPECT_EQ(problem, file.string() + " cannot be read: " + c.why);
        EXPECT_EQ(ini.ReadString("HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko", "CpServerAddress", "none"),
                  "none");
        EXPECT_TRUE(ini.ReadSections().empty());
        EXPECT_FALSE(ini.WriteString("A", "k", "v"));
        EXPECT_FALSE(ini.DeleteKey("A", "k"));
        EXPECT_EQ(*fs::readFile(file), c.bytes);
    }
}

// Told by the NUL bytes over the whole text, not by the first characters: a first line outside Latin-1, a
// CJK comment (U+4E00 has a NUL low byte), either byte order; written back in the same form.
TEST(IniBytes, UnmarkedUtf16IsToldByItsNulBytes) {
    TempDir t;
    const char* texts[] = {
        ";€ Einstellungen\r\n[Brisko]\r\nAddress=127.0.0.1\r\n",
        ";一二三四五六七八 设置\r\n[Brisko]\r\nAddress=127.0.0.1\r\n",
    };
    for (const char* text : texts) {
        for (bool le : {true, false}) {
            SCOPED_TRACE(std::string(text) + (le ? " LE" : " BE"));
            const auto file = t.path() / "DZSL.ini";
            ASSERT_TRUE(fs::atomicReplace(file, Utf16(text, le)));
            IniFile ini(file);
            EXPECT_EQ(ini.ReadProblem(), "");
            EXPECT_EQ(ini.ReadString("Brisko", "Address", ""), "127.0.0.1");
            ASSERT_TRUE(ini.WriteString("Brisko", "Port", "3561"));
            EXPECT_EQ(*fs::readFile(file), Utf16(std::string(text) + "Port=3561\r\n", le));
        }
    }
}

// A Windows-1252 file stays Windows-1252 at a write (it was turned into UTF-8): the other lines keep their
// bytes, the new value is written in the code page and read back as written. A character that the code
// page cannot hold fails the write and leaves the file as it was.
TEST(IniBytes, AWindows1252FileIsWrittenInItsCodePage) {
    TempDir t;
    const auto file = t.path() / "DZSL.ini";
    const std::string before = "; Einstellungen f\xFCr Brisko\r\n[Brisko]\r\nName=M\xFCller \x80\r\n";
    ASSERT_TRUE(fs::atomicReplace(file, before));
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("Brisko", "Name", ""), "Müller €");
    ASSERT_TRUE(ini.WriteString("Brisko", "Ort", "Köln ß"));
    EXPECT_EQ(*fs::readFile(file), before + "Ort=K\xF6ln \xDF\r\n");
    EXPECT_EQ(ini.ReadString("Brisko", "Ort", ""), "Köln ß");
    EXPECT_EQ(ini.ReadString("Brisko", "Name", ""), "Müller €");

    const std::string written = *fs::readFile(file);
    EXPECT_FALSE(ini.WriteString("Brisko", "Ort", "Łódź"));
    IniFile::Batch batch(ini);
    batch.WriteString("Brisko", "Stadt", "Gdańsk");
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(*fs::readFile(file), written);
}

// A key that begins as a comment or a section header does would never be read back (and "[T]" would
// make a section): the write fails, alone or in a batch, and the file stays as it was.
TEST(IniBytes, AKeyThatNoReaderWouldFindIsRefused) {
    TempDir t;
    const auto file = t.path() / "b.ini";
    IniFile ini(file);
    ASSERT_TRUE(ini.WriteString("A", "kept", "1"));
    const auto before = fs::readFile(file);
    for (const char* key : {";k", "#k", "[k", "[T]", " ;k", "\t#k"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ini.WriteString("A", key, "v"));
        EXPECT_FALSE(ini.WriteString("New", key, "v"));
        IniFile::Batch batch(ini);
        batch.WriteString("A", "good", "1");
        batch.WriteString("A", key, "v");
        EXPECT_FALSE(batch.Commit());
        EXPECT_EQ(fs::readFile(file), before);
    }
    // Inside a key these characters are text like any other.
    ASSERT_TRUE(ini.WriteString("A", "k;1#[2]", "v"));
    EXPECT_EQ(ini.ReadString("A", "k;1#[2]", ""), "v");
}

// A section added again behind the file (as the README's printf ... >> adds it) is read with the first:
// its keys merged in, a key given twice taking the later value. Writes change the line that is read,
// a new key goes into the first part, a deleted key goes from every part. In every form the file is
// read in; the added lines are 8-bit text with LF, as a shell writes them.
TEST(IniBytes, ASectionGivenTwiceIsReadAsOne) {
    TempDir t;
    const std::string section = "HKEY_LOCAL_MACHINE\\Software\\Dravo\\Brisko";
    const std::string first =
        "[" + section + "]\r\nCpServerPort=7777\r\nCpServerAddress=0.0.0.0\r\n\r\n[B]\r\nk=1\r\n";
    const std::string added = "[" + section + "]\nCpServerAddress=127.0.0.1\n";
    struct Form {
        const char* name;
        TextForm form;
    } forms[] = {
        {"UTF-8", {TextForm::Bytes, false, "\r\n"}},
        {"UTF-8 with its mark", {TextForm::Bytes, true, "\r\n"}},
        {"UTF-16 LE with its mark", {TextForm::Utf16LE, true, "\r\n"}},
        {"UTF-16 BE with its mark", {TextForm::Utf16BE, true, "\r\n"}},
        {"UTF-16 LE without a mark", {TextForm::Utf16LE, false, "\r\n"}},
        {"UTF-16 BE without a mark", {TextForm::Utf16BE, false, "\r\n"}},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const auto file = t.path() / "registry.ini";
        ASSERT_TRUE(fs::atomicReplace(file, platform::ini::EncodeText(first, f.form) + added));
        IniFile ini(file);
        EXPECT_EQ(ini.ReadProblem(), "");
        EXPECT_EQ(ini.ReadString(section, "CpServerAddress", ""), "127.0.0.1");
        EXPECT_EQ(ini.ReadString(section, "CpServerPort", ""), "7777");
        EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{section, "B"}));
        EXPECT_EQ(ini.ReadSection(section), (std::vector<std::string>{"CpServerPort", "CpServerAddress"}));
        EXPECT_EQ(ini.ReadSectionValues(section),
                  (std::vector<std::string>{"CpServerPort=7777", "CpServerAddress=127.0.0.1"}));

        ASSERT_TRUE(ini.WriteString(section, "CpServerAddress", "10.0.0.1"));
        ASSERT_TRUE(ini.WriteString(section, "CpServerPort", "8888"));
        ASSERT_TRUE(ini.WriteString(section, "CpServerAllow", "10.0.0.2"));
        EXPECT_EQ(ini.ReadString(section, "CpServerAddress", ""), "10.0.0.1");
        EXPECT_EQ(ini.ReadString(section, "CpServerPort", ""), "8888");
        EXPECT_EQ(ini.ReadString(section, "CpServerAllow", ""), "10.0.0.2");
        // The file keeps its form; the added lines are now in it too.
        TextFile kept = platform::ini::LoadTextFile(file);
        ASSERT_EQ(kept.state, TextFile::Read);
        EXPECT_EQ(kept.form.encoding, f.form.encoding);
        EXPECT_EQ(kept.form.mark, f.form.mark);
        EXPECT_EQ(kept.text, "[" + section +
                                 "]\r\nCpServerPort=8888\r\nCpServerAddress=0.0.0.0\r\nCpServerAllow=10.0.0."
                                 "2\r\n\r\n[B]\r\nk=1\r\n[" +
                                 section + "]\r\nCpServerAddress=10.0.0.1\r\n");

        ASSERT_TRUE(ini.DeleteKey(section, "CpServerAddress"));
        EXPECT_EQ(ini.ReadString(section, "CpServerAddress", "none"), "none");
        ASSERT_TRUE(ini.EraseSection(section));
        EXPECT_FALSE(ini.SectionExists(section));
        EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"B"});
    }
}

// A key given twice in one section has its later value, and a write changes that line.
TEST(IniBytes, AKeyGivenTwiceHasItsLaterValue) {
    TempDir t;
    const auto file = t.path() / "DZSL.ini";
    ASSERT_TRUE(fs::atomicReplace(file, "[Brisko]\nAddress=0.0.0.0\nPort=3551\naddress=127.0.0.1\n"));
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("Brisko", "Address", ""), "127.0.0.1");
    EXPECT_EQ(ini.ReadSectionValues("Brisko"), (std::vector<std::string>{"Address=127.0.0.1", "Port=3551"}));
    ASSERT_TRUE(ini.WriteString("Brisko", "Address", "10.0.0.1"));
    EXPECT_EQ(*fs::readFile(file), "[Brisko]\nAddress=0.0.0.0\nPort=3551\naddress=10.0.0.1\n");
    ASSERT_TRUE(ini.DeleteKey("Brisko", "ADDRESS"));
    EXPECT_EQ(*fs::readFile(file), "[Brisko]\nPort=3551\n");
}
