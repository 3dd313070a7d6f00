// Random bytes and mutated INI texts: parsing and a write back never crash and keep a readable file, or the
// file is named as unreadable and left as it is.
#include "SettingsForms.h"

#include "platform/ini/ini.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using platform::ini::IniFile;

TEST(IniFuzz, MutatedFilesParseAndRewrite) {
    platform::fs::TempDir t;
    std::mt19937 rng(7);
    const std::string seed = "[A]\nk=v\n[B]\r\nx = \"q\"\n;c\n[C\n=\n";
    for (int round = 0; round < 300; ++round) {
        std::string text = seed;
        for (int m = 0; m < 6; ++m) {
            auto pos = rng() % (text.size() + 1);
            switch (rng() % 3) {
            case 0:
                text.insert(text.begin() + static_cast<long>(pos), static_cast<char>(rng()));
                break;
            case 1:
                if (pos < text.size()) text.erase(pos, 1);
                break;
            default:
                if (pos < text.size()) text[pos] = static_cast<char>(rng());
            }
        }
        auto file = t.path() / "f.ini";
        ASSERT_TRUE(platform::fs::atomicReplace(file, text));
        IniFile ini(file);
        for (auto& s : ini.ReadSections())
            (void)ini.ReadSectionValues(s);
        // A NUL byte (or a mark of UTF-16 cut short) makes the text unreadable: never written over.
        if (!ini.ReadProblem().empty()) {
            EXPECT_FALSE(ini.WriteString("New", "key", "value"));
            EXPECT_EQ(*platform::fs::readFile(file), text);
            continue;
        }
        ASSERT_TRUE(ini.WriteString("New", "key", "value"));
        EXPECT_EQ(IniFile(file).ReadString("New", "key", ""), "value");
        // A batch over the same damaged lines: sections and keys found, erased and added again.
        IniFile::Batch batch(ini);
        batch.WriteString("A", "k", "w");
        batch.DeleteKey("b", "X");
        batch.EraseSection("C");
        batch.WriteString("c", "n", "1");
        batch.EraseSection("New");
        ASSERT_TRUE(batch.Commit());
        EXPECT_EQ(IniFile(file).ReadString("A", "k", ""), "w");
        EXPECT_EQ(IniFile(file).ReadString("C", "n", ""), "1");
        EXPECT_FALSE(IniFile(file).SectionExists("New"));
    }
}

// Layered files from the settings generator (UTF-16 of both orders, marks inside, 8-bit parts in UTF-8 and
// Windows-1252) with bytes changed, put in and taken out, read by both rules; a key of the file (or a new
// one) is written over.
TEST(IniFuzz, MutatedLayeredFilesParseAndRewrite) {
    platform::fs::TempDir t;
    std::mt19937 rng(80);
    settings_forms::LineMaker maker(81);
    const auto file = t.path() / "f.ini";
    const auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Every section's "key=value" lines as read, but those of `written`.
    const auto settings = [&](const IniFile& f, const std::string& written) {
        std::map<std::string, std::vector<std::string>> all;
        for (auto& s : f.ReadSections())
            if (lower(s) != lower(written)) all[s] = f.ReadSectionValues(s);
        return all;
    };
    int refused = 0, written = 0, kept = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = settings_forms::Random(maker, round % 2 == 0).bytes;
        for (int m = 0; m < static_cast<int>(rng() % 4); ++m) {
            const auto pos = rng() % (bytes.size() + 1);
            const char byte = "\0\r\n\xFF\xFE=[;"[rng() % 9];
            switch (rng() % 3) {
            case 0:
                bytes.insert(bytes.begin() + static_cast<long>(pos), byte);
                break;
            case 1:
                if (pos < bytes.size()) bytes.erase(pos, 1);
                break;
            default:
                if (pos < bytes.size()) bytes[pos] = static_cast<char>(rng());
            }
        }
        ASSERT_TRUE(platform::fs::atomicReplace(file, bytes));
        for (auto rule : {IniFile::OtherLines::Refuse, IniFile::OtherLines::Skip}) {
            IniFile ini(file, rule);
            std::string section = "New", key = "key";
            for (auto& s : ini.ReadSections())
                for (auto& line : ini.ReadSectionValues(s))
                    if (rng() % 4 == 0) {
                        section = s;
                        key = line.substr(0, line.find('='));
                    }
            if (!ini.ReadProblem().empty()) {
                ++refused;
                EXPECT_FALSE(ini.WriteString(section, key, "value"));
                EXPECT_EQ(*platform::fs::readFile(file), bytes);
                continue;
            }
            // A write either sets its key and leaves every other section reading as it did (also where
            // the value it replaced held the file's only character beyond ASCII), or is refused with the
            // file as it was.
            const auto before = settings(ini, section);
            if (ini.WriteString(section, key, "value")) {
                ++written;
                const IniFile after(file, rule);
                EXPECT_EQ(after.ReadProblem(), "");
                EXPECT_EQ(after.ReadString(section, key, ""), "value");
                EXPECT_EQ(settings(after, section), before);
                ASSERT_TRUE(platform::fs::atomicReplace(file, bytes));
            } else {
                ++kept;
                EXPECT_EQ(platform::fs::readFile(file), bytes);
            }
        }
    }
    std::printf("%d refused as read, %d written, %d writes refused\n", refused, written, kept);
}
