// Random bytes and mutated INI texts: parsing and a write back never crash and keep a readable file, or the
// file is named as unreadable and left as it is.
#include "platform/ini/ini.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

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
