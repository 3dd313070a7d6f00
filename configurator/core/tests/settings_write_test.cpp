// Topaxa's settings files when they cannot be written: the user is told which file, once, and nothing
// goes on as if the settings were saved.
#include "TopaxaFixture.h"

#include "platform/fs/unreplaceable.h"

#include <fstream>
#include <unistd.h>

namespace {

using platform::fs::Unreplaceable;

std::string settingsError(const stdfs::path& file) {
    return FormatMessageText(LoadMessage(5350), file.string());
}

TEST_F(Topaxa, ClosingWithAProgramIniThatCannotBeWrittenSaysSoOnce) {
    start();
    // A folder in the file's place: every read gives its default, every replace fails.
    const auto ini = program.path() / "topaxa.ini";
    stdfs::remove(ini);
    stdfs::create_directory(ini);
    MForm->MMenu_Beenden.Click();
    EXPECT_TRUE(platform::ui::application().Terminated());
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, settingsError(ini));
    EXPECT_NE(boxes->shown[0].text.find("topaxa.ini"), std::string::npos);
}

TEST_F(Topaxa, ClosingSavesLayoutLanguageAndRecentListBesideOtherProgramsKeys) {
    start();
    dialogs->answer((work.path() / "a.kpj").string());
    MForm->BBOpen.Click();
    MForm->MMenu_Englisch.Click();
    // Another program sharing the file writes while Topaxa runs.
    platform::ini::IniFile other(program.path() / "topaxa.ini");
    ASSERT_TRUE(other.WriteString("Qevano", "Speed", "3"));
    MForm->MMenu_Beenden.Click();
    EXPECT_TRUE(boxes->shown.empty());
    platform::ini::IniFile check(program.path() / "topaxa.ini");
    EXPECT_EQ(check.ReadString("Qevano", "Speed", ""), "3");
    EXPECT_EQ(check.ReadString("Parameter", "Language", ""), "English");
    EXPECT_EQ(check.ReadString("ProjectPath", "Project0", ""), (work.path() / "a.kpj").string());
    EXPECT_EQ(check.ReadSection("WINDOWS").size(), 4u * 4u); // top, left, height, width of four windows
}

TEST_F(Topaxa, AHandOverFlagThatCannotBeClearedStopsThePolling) {
    auto make1 = work.path() / "m1.ini";
    std::ofstream(make1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
    start({"a", "b", make1.string()});
    ASSERT_TRUE(MForm->ExternProject.Enabled());
    stdfs::create_directory(work.path() / "zwei");
    auto make2 = work.path() / "zwei" / "m2.ini";
    std::ofstream(make2) << "[ZARO]\nKonfigDBName=zwei.kpj\n";
    const auto handOverFile = program.path() / "TmpTopaxa.INI";
    platform::ini::IniFile handOver(handOverFile);
    platform::ini::IniFile::Batch both(handOver);
    both.WriteString("ZARO", "Makefile", make2.string());
    both.WriteInteger("ZARO", "NewMakefile", 1);
    ASSERT_TRUE(both.Commit());
    Unreplaceable locked(handOverFile);
    if (!locked.set)
        GTEST_SKIP() << "the immutable attribute cannot be set here (needs root on ext4 or alike)";

    clock.advance(1000);
    platform::ui::application().ProcessTimers();
    EXPECT_EQ(MForm->Caption(), "Topaxa - zwei.kpj");
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, settingsError(handOverFile));
    // The flag is still set, so polling on would open the project again every second.
    EXPECT_FALSE(MForm->ExternProject.Enabled());
    clock.advance(5000);
    platform::ui::application().ProcessTimers();
    EXPECT_EQ(boxes->shown.size(), 1u);
}

} // namespace
