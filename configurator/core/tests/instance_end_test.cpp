// What a start and a hand-over leave behind: a make file handed over that does not exist leaves the open
// project open.
#include "TopaxaFixture.h"

#include "common/MMessage.h"

#include <fstream>

namespace {

TEST_F(Topaxa, AMissingMakeFileHandedOverLeavesTheOpenProjectOpen) {
    const auto m1 = work.path() / "m1.ini", m2 = work.path() / "m2.ini";
    std::ofstream(m1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
    std::ofstream(m2) << "[ZARO]\nKonfigDBName=zwei.kpj\n";
    start({"a", "b", m1.string()});
    ASSERT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    const auto handOver = [&](const stdfs::path& make) {
        ASSERT_TRUE(HandOverMakeFile(program.path(), make.string()));
        clock.advance(1000);
        platform::ui::application().ProcessTimers();
    };

    const auto gone = work.path() / "fehlt.ini";
    handOver(gone);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7380), gone.string()));
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    EXPECT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
    EXPECT_TRUE(MForm->BBClose.Enabled());
    ASSERT_TRUE(ExternalMakeFile);
    EXPECT_EQ(ExternalMakeFile->fileName(), m1);
    EXPECT_EQ(read(program.path() / "TmpTopaxa.INI", "ZARO", "NewMakefile"), "0");

    // The polling goes on.
    handOver(m2);
    EXPECT_EQ(MForm->Caption(), "Topaxa - zwei.kpj");
    EXPECT_EQ(boxes->shown.size(), 1u);
}

} // namespace
