// Settings files from a generator, held against what an editor shows of them: every form is read as shown
// or named, by both rules of the INI layer (the strict one of the servers' files and the skipping one of
// the other settings files and Velmo's tables); one that is named is never written, one that is read
// reads the same after a write. Links, a file replaced while it is read, and the strict rule's lines.
#include "SettingsForms.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using platform::fs::TempDir;
using platform::ini::IniFile;
namespace fs = platform::fs;
using namespace settings_forms;

namespace {

// What the reader took: lower-case section -> lower-case key -> value.
Shown ReadBy(const IniFile& ini) {
    Shown read;
    for (const auto& s : ini.ReadSections())
        for (const auto& k : ini.ReadSection(s))
            read[Lower(s)][Lower(k)] = ini.ReadString(s, k, "");
    for (const auto& s : ini.ReadSections())
        read[Lower(s)];
    return read;
}

std::string Describe(const Shown& s) {
    std::string out;
    for (const auto& [section, keys] : s) {
        out += "[" + section + "]";
        for (const auto& [k, v] : keys)
            out += " " + k + "=" + v;
        out += "\n";
    }
    return out;
}

struct Tally {
    int forms = 0, read = 0, named = 0;
};

// One form by one rule: read as shown (and written, reading the same after), or named and never written.
// `write`: a read form is written too (a write is flushed to the disk, so not every form is).
void Check(const Form& f, IniFile::OtherLines rule, const std::filesystem::path& file, Tally& tally,
           bool write = true) {
    SCOPED_TRACE(f.name);
    // DUMP=1 shows the bytes of a form that fails, to be looked at.
    struct Dump {
        const Form& f;
        int parts = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        ~Dump() {
            if (std::getenv("DUMP") &&
                ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() >
                    parts) {
                std::string hex;
                for (unsigned char c : f.bytes) {
                    char h[4];
                    std::snprintf(h, sizeof h, "%02x ", c);
                    hex += h;
                }
                std::printf("BYTES %s\n", hex.c_str());
            }
        }
    } dump{f};
    ++tally.forms;
    const bool strict = rule == IniFile::OtherLines::Refuse;
    std::filesystem::remove(file);
    std::ofstream(file, std::ios::binary) << f.bytes;
    IniFile ini(file, rule);
    const std::string problem = ini.ReadProblem();
    if (problem.empty()) {
        ++tally.read;
        EXPECT_TRUE(f.known) << "read a form whose shown text no editor can tell:\n" << Describe(ReadBy(ini));
        EXPECT_FALSE(strict && (f.hidden || f.otherLine)) << "the strict rule read a line it names";
        EXPECT_EQ(Describe(ReadBy(ini)), Describe(f.shown)) << "not read as an editor shows it";
        const Shown before = ReadBy(ini);
        if (!write) return;
        if (!ini.WriteString("New", "key", "value")) {
            // Refused whole: the form cannot hold what would be written.
            EXPECT_NE(ini.WriteProblem(), "");
            EXPECT_EQ(*fs::readFile(file), f.bytes);
            return;
        }
        IniFile after(file, rule);
        ASSERT_EQ(after.ReadProblem(), "");
        Shown expected = before;
        expected["new"]["key"] = "value";
        EXPECT_EQ(Describe(ReadBy(after)), Describe(expected)) << "read otherwise after a write";
        return;
    }
    ++tally.named;
    EXPECT_EQ(problem.rfind(file.string() + " cannot be read: ", 0), 0u) << problem;
    EXPECT_FALSE(f.promised && !(strict && (f.hidden || f.otherLine)))
        << "a form that is read as written was named: " << problem;
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{});
    EXPECT_FALSE(ini.WriteString("New", "key", "value"));
    EXPECT_NE(ini.WriteProblem(), "");
    EXPECT_EQ(*fs::readFile(file), f.bytes);
}

} // namespace

// Two parts in every pair of encodings, each alone, every line end, with and without the last line ends.
TEST(IniGenerated, EveryPairOfEncodingsIsReadAsShownOrNamed) {
    TempDir t;
    Tally tally;
    for (const Form& f : Pairs())
        for (auto rule : {IniFile::OtherLines::Refuse, IniFile::OtherLines::Skip})
            Check(f, rule, t.path() / "registry.ini", tally);
    std::printf("%d forms: %d read, %d named\n", tally.forms, tally.read, tally.named);
    EXPECT_GT(tally.read, tally.forms / 4);
}

// Random files of up to four parts, with characters an editor shows as nothing or as a blank at every place
// of a line, and (for the strict rule) characters that do not show as themselves and lines without "=".
TEST(IniGenerated, RandomLayeredFilesAreReadAsShownOrNamed) {
    TempDir t;
    for (auto rule : {IniFile::OtherLines::Refuse, IniFile::OtherLines::Skip}) {
        const bool strict = rule == IniFile::OtherLines::Refuse;
        LineMaker maker(strict ? 80 : 81);
        Tally tally;
        for (int i = 0; i < 3000; ++i)
            Check(Random(maker, strict), rule, t.path() / "f.ini", tally, i % 8 == 0);
        std::printf("%s rule: %d forms: %d read, %d named\n", strict ? "strict" : "skipping", tally.forms,
                    tally.read, tally.named);
        EXPECT_GT(tally.read, tally.forms / 5);
    }
}

// The forms an editor and a shell leave most often, by name: each read as shown.
TEST(IniGenerated, MarksAndBlanksInsideAFileAreReadAsShown) {
    TempDir t;
    const auto file = t.path() / "velmo.ini";
    const std::string utf8Mark = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string bytes;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        // cat a.ini b.ini, b saved with a mark: its section is one.
        {"a part with its UTF-8 mark",
         "[Velmo]\nLanguage=English\n" + utf8Mark + "[Velmo]\nLanguage=Deutsch\n", "Velmo", "Language",
         "Deutsch"},
        {"UTF-16 added with a second mark (iconv -t UTF-16 >>)",
         Encode({Encoding::LeMark, {"[Velmo]", "Language=English"}, "\r\n", true}) +
             Encode({Encoding::LeMark, {"Language=Deutsch"}, "\r\n", true}),
         "Velmo", "Language", "Deutsch"},
        {"no-break spaces around \"=\"", "[Brisko]\nAllow\u00A0=\u00A010.0.0.7\n", "Brisko", "Allow",
         "10.0.0.7"},
        {"a zero-width space inside the key", "[Brisko]\nAl\u200Blow=10.0.0.7\n", "Brisko", "Allow",
         "10.0.0.7"},
        // An 8-bit file of an even length, then UTF-16 lines that begin with a blank line.
        {"8-bit, UTF-16 beginning with a blank line",
         "[Velmo]\nA=1\n" + Encode({Encoding::Le, {"", "Language=Deutsch"}, "\r\n", true}), "Velmo",
         "Language", "Deutsch"},
        {"8-bit, UTF-16 of the other order beginning with a blank line",
         "[Velmo]\nA=1\n" + Encode({Encoding::Be, {"", "Language=Deutsch"}, "\r\n", true}), "Velmo",
         "Language", "Deutsch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::atomicReplace(file, c.bytes));
        for (auto rule : {IniFile::OtherLines::Refuse, IniFile::OtherLines::Skip}) {
            IniFile ini(file, rule);
            EXPECT_EQ(ini.ReadProblem(), "");
            EXPECT_EQ(ini.ReadString(c.section, c.key, "none"), c.value);
            EXPECT_EQ(ini.ReadSections().size(), 1u);
        }
    }
}

// Bytes that read two ways are named, never read one of the ways: a line that is blank as 8-bit text or
// begins with a hair space as UTF-16 (8-bit " \n" is U+200A in UTF-16 BE); 8-bit lines added between UTF-16
// lines, or behind a UTF-16 line that has not ended, whose bytes are CJK characters as UTF-16; lines in UTF-8
// beside lines in Windows-1252; UTF-16 of the other order added.
TEST(IniGenerated, BytesThatReadTwoWaysAreNamed) {
    TempDir t;
    const auto file = t.path() / "registry.ini";
    const auto le = [](std::vector<std::string> lines, bool ends = true) {
        return Encode({Encoding::Le, std::move(lines), "\r\n", ends});
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"8-bit, a blank line or a hair space, UTF-16 BE",
         "[Brisko]\n \n" + Encode({Encoding::Be, {"Allow=10.0.0.7"}, "\n", true}),
         "bytes that read as UTF-16 lines from more than one place behind its 8-bit lines"},
        {"UTF-16, 8-bit lines, UTF-16", le({"[Brisko]"}) + "Allow=10.0.0.77\n" + le({"Port=3561"}),
         "bytes that read as UTF-16 characters and as 8-bit lines of settings"},
        {"UTF-16 whose last line has not ended, an 8-bit line, UTF-16",
         le({"[Brisko]", "Port=3561"}, false) + "\nAllow=10.0.0.7\n" + le({"Port=3561"}),
         "bytes that read as UTF-16 characters and as 8-bit lines of settings"},
        {"UTF-16 whose last line has not ended, an 8-bit line without its end",
         le({"[Brisko]", "Port=3561"}, false) + "Allow=10.0.0.170",
         "bytes that read as UTF-16 characters and as 8-bit lines of settings"},
        {"Windows-1252 and UTF-8 lines", "[Brisko]\nName=M\xFCller\nOrt=K\xC3\xB6ln\n", "two code pages"},
        {"a UTF-8 mark, Windows-1252 lines", "\xEF\xBB\xBF[Brisko]\nName=M\xFCller\n",
         "bytes that are no UTF-8 behind a UTF-8 byte-order mark"},
        {"UTF-16 LE, UTF-16 BE added",
         le({"[Brisko]"}) + Encode({Encoding::Be, {"Allow=10.0.0.7"}, "\r\n", true}), "byte order"},
        {"8-bit text without its line end, UTF-16 behind it",
         "Allow=10.0.0.8" + le({"[Brisko]", "Allow=10.0.0.7"}), "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::atomicReplace(file, c.bytes));
        for (auto rule : {IniFile::OtherLines::Refuse, IniFile::OtherLines::Skip}) {
            IniFile ini(file, rule);
            EXPECT_NE(ini.ReadProblem().find(c.why), std::string::npos) << ini.ReadProblem();
            EXPECT_EQ(ini.ReadString("Brisko", "Allow", "none"), "none");
        }
    }
}

// A write never leaves 8-bit text that reads in another code page: a value whose Windows-1252 bytes read as
// UTF-8 beside the file's other bytes ("Ã¤" is "ä" there) is refused, the file as it was; text in UTF-8
// beside Windows-1252 was refused when read.
TEST(IniGenerated, AWriteKeepsTheCodePageItWasReadIn) {
    TempDir t;
    const auto file = t.path() / "velmo.ini";
    const std::string bytes = "[Velmo]\nName=M\xFCller\n";
    ASSERT_TRUE(fs::atomicReplace(file, bytes));
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("Velmo", "Name", ""), "Müller");
    EXPECT_FALSE(ini.WriteString("Velmo", "Ort", "\u00C3\u00A4"));
    EXPECT_NE(ini.WriteProblem().find("read as UTF-8"), std::string::npos) << ini.WriteProblem();
    EXPECT_EQ(*fs::readFile(file), bytes);
    ASSERT_TRUE(ini.DeleteKey("Velmo", "Name"));
    ASSERT_TRUE(ini.WriteString("Velmo", "Ort", "K\u00F6ln"));
    EXPECT_EQ(IniFile(file).ReadString("Velmo", "Ort", ""), "Köln");
}

// The strict rule names a line that shows otherwise than it reads, and quotes it shortly: a line of a
// megabyte is not written out whole.
TEST(IniGenerated, TheStrictRuleNamesLinesThatShowOtherwise) {
    TempDir t;
    const auto file = t.path() / "DZSL.ini";
    struct Case {
        const char* name;
        std::string bytes;
        std::string why;
        std::string skipped; // what the other rule names (a name that shows as another); empty: nothing
    } cases[] = {
        {"a direction override", "[Brisko]\n\u202EAllow=10.0.0.7\n",
         "line 2 \"<U+202E>Allow=10.0.0.7\" holds U+202E",
         "line 2 \"<U+202E>Allow=10.0.0.7\" holds U+202E as character 1 of its key name"},
        {"a line separator in a comment", "[Brisko]\n; note\u2028Allow=10.0.0.7\n", "holds U+2028", ""},
        {"a vertical tab", "[Brisko]\nAllow=10.0.0.7\x0B\n", "holds U+000B", ""},
        {"text behind a section's \"]\"", "[Brisko] Allow=10.0.0.7\n",
         "has text after the \"]\" of its section", ""},
        {"a line of a megabyte without \"=\"", "[Brisko]\n" + std::string(1 << 20, 'x') + "\n",
         "line 2 \"" + std::string(60, 'x') + "\" (1048576 bytes) is neither", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::atomicReplace(file, c.bytes));
        IniFile ini(file, IniFile::OtherLines::Refuse);
        const std::string problem = ini.ReadProblem();
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        EXPECT_LT(problem.size(), 400u);
        EXPECT_EQ(ini.ReadString("Brisko", "Allow", "none"), "none");
        // Skipped by the other rule, as they stand, unless a name shows as another.
        const std::string skipped = IniFile(file).ReadProblem();
        if (c.skipped.empty())
            EXPECT_EQ(skipped, "");
        else
            EXPECT_NE(skipped.find(c.skipped), std::string::npos) << skipped;
    }
}

// A link is followed, and one whose target is not there is named, never taken for a missing file; a write
// goes through a link to its target and keeps the link.
TEST(IniGenerated, ALinkIsFollowedOrNamed) {
    TempDir t;
    const auto file = t.path() / "registry.ini", target = t.path() / "target.ini";
    std::filesystem::create_symlink("/nonexistent-volume/registry.ini", file);
    IniFile dangling(file, IniFile::OtherLines::Refuse);
    EXPECT_EQ(dangling.ReadProblem(), file.string() + " cannot be read: it is a link to "
                                                      "/nonexistent-volume/registry.ini, which is not there");
    EXPECT_FALSE(dangling.WriteString("A", "k", "v"));
    EXPECT_EQ(platform::ini::LoadTextFile(file).state, platform::ini::TextFile::Unreadable);
    EXPECT_TRUE(std::filesystem::is_symlink(file));

    std::filesystem::remove(file);
    ASSERT_TRUE(fs::atomicReplace(target, "[A]\nk=v\n"));
    std::filesystem::create_symlink("target.ini", file);
    IniFile live(file, IniFile::OtherLines::Refuse);
    EXPECT_EQ(live.ReadString("A", "k", ""), "v");
    ASSERT_TRUE(live.WriteString("A", "k", "w")) << live.WriteProblem();
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(*fs::readFile(target), "[A]\nk=w\n");
}

// A held reading gives every value of the reading it checked: the file replaced by one that cannot be read,
// or by other values, after it was read changes nothing of what it gives.
TEST(IniGenerated, AHeldReadingIsOneReading) {
    TempDir t;
    const auto file = t.path() / "registry.ini";
    ASSERT_TRUE(fs::atomicReplace(file, "[B]\nCpServerAddress=127.0.0.1\nCpServerAllow=10.0.0.7\n"));
    IniFile ini(file, IniFile::OtherLines::Refuse);
    ini.Hold();
    EXPECT_EQ(ini.ReadProblem(), "");
    for (const std::string& next : {std::string("[B]\nCpServerAddress 0.0.0.0\n"), std::string(64, '\0'),
                                    std::string("[B]\nCpServerAddress=0.0.0.0\n")}) {
        ASSERT_TRUE(fs::atomicReplace(file, next));
        EXPECT_EQ(ini.ReadProblem(), "");
        EXPECT_EQ(ini.ReadString("B", "CpServerAddress", ""), "127.0.0.1");
        EXPECT_EQ(ini.ReadString("B", "CpServerAllow", ""), "10.0.0.7");
    }
    EXPECT_FALSE(ini.WriteString("B", "k", "v"));
    // Without holding, the next read takes the file as it is now.
    EXPECT_EQ(IniFile(file).ReadString("B", "CpServerAddress", ""), "0.0.0.0");
}
