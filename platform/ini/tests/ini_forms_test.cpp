// INI files as editors save them: with a UTF-8 mark, as UTF-16 with or without its mark, with CR LF, LF or
// CR line ends. Each is read whole and written back in its own form; a file that cannot be read is named
// and never written over.
#include "platform/ini/ini.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <climits>

using platform::fs::TempDir;
using platform::ini::IniFile;
using platform::ini::TextForm;
namespace fs = platform::fs;

namespace {

// The text in a form: line ends, then mark and encoding.
std::string Stored(std::string text, const TextForm& form) {
    std::string withEnds;
    for (char c : text)
        withEnds += c == '\n' ? form.lineEnd : std::string(1, c);
    return platform::ini::EncodeText(withEnds, form);
}

struct Form {
    const char* name;
    TextForm form;
};
const Form kForms[] = {
    {"LF", {TextForm::Bytes, false, "\n"}},
    {"CR LF", {TextForm::Bytes, false, "\r\n"}},
    {"CR", {TextForm::Bytes, false, "\r"}},
    {"UTF-8 mark, LF", {TextForm::Bytes, true, "\n"}},
    {"UTF-8 mark, CR LF", {TextForm::Bytes, true, "\r\n"}},
    {"UTF-16 LE mark, CR LF", {TextForm::Utf16LE, true, "\r\n"}},
    {"UTF-16 BE mark, CR LF", {TextForm::Utf16BE, true, "\r\n"}},
    {"UTF-16 LE without mark, CR LF", {TextForm::Utf16LE, false, "\r\n"}},
};

// The first section is the one a mark would hide; a non-ASCII value shows the encoding taken.
const char* kSettings = "[Brisko]\nPort=3561\nAddress=127.0.0.1\n\n[PrintData]\nFirma=Müller\n";

} // namespace

TEST(IniForms, EveryFormIsReadWholeAndWrittenBackInItsOwnForm) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        TempDir t;
        const auto file = t.path() / "DZSL.ini";
        ASSERT_TRUE(fs::atomicReplace(file, Stored(kSettings, f.form)));
        IniFile ini(file);
        EXPECT_EQ(ini.ReadProblem(), "");
        EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Brisko", "PrintData"}));
        EXPECT_EQ(ini.ReadNumber("Brisko", "Port", 1, 65535).value, 3561);
        EXPECT_EQ(ini.ReadString("brisko", "address", ""), "127.0.0.1");
        EXPECT_EQ(ini.ReadString("PrintData", "Firma", ""), "Müller");

        // A single write and a batch: the rest of the file, its mark, encoding and line ends stay.
        ASSERT_TRUE(ini.WriteString("Brisko", "Port", "3562"));
        IniFile::Batch batch(ini);
        batch.WriteString("PrintData", "Projekt", "Straße");
        batch.WriteString("Neu", "k", "v");
        ASSERT_TRUE(batch.Commit());
        EXPECT_EQ(*fs::readFile(file), Stored("[Brisko]\nPort=3562\nAddress=127.0.0.1\n\n[PrintData]\n"
                                              "Firma=Müller\nProjekt=Straße\n\n[Neu]\nk=v\n",
                                              f.form));
        EXPECT_EQ(IniFile(file).ReadString("PrintData", "Projekt", ""), "Straße");
    }
}

// The bytes of UTF-16 as editors write them, not only as this reader writes them back: the mark, then
// each character's low byte first (LE) or last (BE).
TEST(IniForms, Utf16IsReadAndWrittenInEditorsByteOrder) {
    const struct {
        const char* name;
        std::string bytes;
        TextForm form;
    } cases[] = {
        {"LE with mark",
         std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xFC\0\r\0\n\0", 22),
         {TextForm::Utf16LE, true, "\r\n"}},
        {"BE with mark",
         std::string("\xFE\xFF\0[\0A\0]\0\r\0\n\0k\0=\0\xFC\0\r\0\n", 22),
         {TextForm::Utf16BE, true, "\r\n"}},
        {"BE without mark",
         std::string("\0[\0A\0]\0\n\0k\0=\0\xFC\0\n", 16),
         {TextForm::Utf16BE, false, "\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const auto file = t.path() / "a.ini";
        ASSERT_TRUE(fs::atomicReplace(file, c.bytes));
        IniFile ini(file);
        EXPECT_EQ(ini.ReadString("A", "k", ""), "ü");
        EXPECT_EQ(Stored("[A]\nk=ü\n", c.form), c.bytes);
    }
}

TEST(IniForms, ANewFileAndAFileWithoutLineEndsGetLf) {
    TempDir t;
    IniFile fresh(t.path() / "new.ini");
    ASSERT_TRUE(fresh.WriteString("A", "k", "1"));
    EXPECT_EQ(*fs::readFile(fresh.fileName()), "[A]\nk=1\n");
    ASSERT_TRUE(fs::atomicReplace(t.path() / "one.ini", "\xEF\xBB\xBF[A]"));
    IniFile one(t.path() / "one.ini");
    ASSERT_TRUE(one.WriteString("A", "k", "1"));
    EXPECT_EQ(*fs::readFile(one.fileName()), "\xEF\xBB\xBF[A]\nk=1\n");
}

// What the file holds is not known: every read gives its default, every write fails, the file stays.
TEST(IniForms, AFileThatCannotBeReadIsNamedAndNeverWrittenOver) {
    TempDir t;
    struct Case {
        const char* name;
        std::string bytes; // empty: a folder in the file's place
        const char* why;
    } cases[] = {
        {"UTF-16 of an odd number of bytes", std::string("\xFF\xFE[\0A\0]\0\r", 9), "odd number of bytes"},
        {"UTF-16 without mark, a byte added", std::string("[\0A\0]\0\r\0\n\0k\0=\0v\0\n", 17),
         "odd number of bytes"},
        {"a folder", "", "it is no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = t.path() / (std::string(c.name) + ".ini");
        if (c.bytes.empty())
            std::filesystem::create_directory(file);
        else
            ASSERT_TRUE(fs::atomicReplace(file, c.bytes));
        IniFile ini(file);
        const std::string problem = ini.ReadProblem();
        EXPECT_NE(problem.find(file.string() + " cannot be read"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        EXPECT_EQ(ini.ReadString("A", "k", "default"), "default");
        EXPECT_FALSE(ini.WriteString("A", "k", "v"));
        EXPECT_FALSE(ini.DeleteKey("A", "k"));
        EXPECT_FALSE(ini.EraseSection("A"));
        IniFile::Batch batch(ini);
        batch.WriteString("A", "k", "v");
        EXPECT_FALSE(batch.Commit());
        if (c.bytes.empty())
            EXPECT_TRUE(std::filesystem::is_directory(file));
        else
            EXPECT_EQ(*fs::readFile(file), c.bytes);
    }
    // A file that is missing is no problem: it is made by the first write.
    IniFile missing(t.path() / "missing.ini");
    EXPECT_EQ(missing.ReadProblem(), "");
    EXPECT_TRUE(missing.WriteString("A", "k", "v"));
}

// Both integer readers take a number one way; ReadInteger then keeps to 32 bits, hex folded.
TEST(IniForms, ReadIntegerReadsANumberAsReadNumberDoes) {
    TempDir t;
    IniFile ini(t.path() / "n.ini");
    struct Case {
        const char* text;
        long integer;     // ReadInteger with default 5
        long long number; // ReadNumber over the 64-bit range
    } cases[] = {
        {"-$80000000", INT_MIN, -0x80000000LL},
        {"-$FFFFFFFF", 5, -0xFFFFFFFFLL},
        {"$80000000", INT_MIN, 0x80000000LL},
        {"$FFFFFFFF", -1, 0xFFFFFFFFLL},
        {"-0x7fffffff", -INT_MAX, -0x7FFFFFFFLL},
        {"-2147483648", INT_MIN, -2147483648LL},
        {"2147483648", 5, 2147483648LL},
        {"+12", 12, 12},
        {" 0x0DDF ", 3551, 3551},
        {"$100000000", 5, 0x100000000LL},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ini.WriteString("S", "K", c.text));
        EXPECT_EQ(ini.ReadInteger("S", "K", 5), c.integer) << c.text;
        const auto n = ini.ReadNumber("S", "K", LLONG_MIN, LLONG_MAX);
        EXPECT_EQ(n.state, IniFile::Number::Read) << c.text;
        EXPECT_EQ(n.value, c.number) << c.text;
    }
}
