// INI files holding what a settings reader does not expect: NUL bytes, UTF-16 without its mark that begins
// outside Latin-1. Each is read as meant, or named as unreadable and never written over.
#include "platform/ini/ini.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

using platform::fs::TempDir;
using platform::ini::IniFile;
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
        {"unmarked UTF-16 with 8-bit lines added", Utf16("[A]\r\nk=v\r\n", true) + "[A]\nk=w\n",
         "NUL bytes in its text"},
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
