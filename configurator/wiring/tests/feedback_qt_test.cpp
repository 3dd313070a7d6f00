// What a user hears from Topaxa on a real desktop, driven through the real Qt widgets under the offscreen
// platform: the close box during an edit, a project folder that is read-only or whose disk is full (as
// root, in a mount namespace of this test's own: a read-only bind mount and a small tmpfs), and dates in
// the language of the program.
#include "configurator/profibus/tests/TreeFixture.h"

#include "configurator/core/tests/QtDesktopFixture.h"
#include "platform/fs/writeblock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Mounts made by these tests stay in this process's own mount namespace and end with it. Made before
// main, while the process has one thread (a namespace cannot be left later).
const bool PrivateMounts = [] {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

class Feedback : public QtDesktop<Tree> {
protected:
    void TearDown() override {
        QtDesktop<Tree>::TearDown();
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }
    // The message numbers whose texts the boxes showed, in order (of the candidates).
    std::vector<unsigned> shown(std::initializer_list<unsigned> candidates) {
        std::vector<unsigned> out;
        for (const auto& r : (*qtBoxes)->shown)
            for (unsigned n : candidates)
                if (r.text == LoadMessage(n)) out.push_back(n);
        return out;
    }
    std::string shown(const char* name) {
        QWidget* w = window("DBForm");
        auto* edit = w ? w->findChild<QLineEdit*>(name) : nullptr;
        return edit ? edit->text().toStdString() : "<none>";
    }
    std::vector<std::string> tables(const char* letter) {
        std::vector<std::string> out;
        for (const auto& e : stdfs::directory_iterator(data))
            if (e.path().filename().string().starts_with(letter)) out.push_back(e.path().filename().string());
        return out;
    }
    // A tmpfs of `size` over the work folder, or the work folder made read-only.
    bool mountTmpfs(const char* size) {
        if (::mount("feedback", work.path().c_str(), "tmpfs", 0, size) != 0) return false;
        mounts.push_back(work.path());
        return true;
    }
    bool makeReadOnly() {
        if (::mount(work.path().c_str(), work.path().c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(work.path());
        return ::mount(nullptr, work.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    // Fills the disk of the work folder to its last byte.
    void fillDisk() {
        std::ofstream filler(work.path() / "filler", std::ios::binary);
        const std::string chunk(4096, 'f');
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())))
            filler.flush();
        filler.clear();
        filler.close();
        ASSERT_EQ(platform::fs::writeBlockOf(work.path()), platform::fs::WriteBlock::NoSpace);
    }
    // An Ethernet project with its LAN and a station "Halle" stored, the station selected.
    ui::TreeNode* projectWithStation() {
        newProject(1);
        ok();
        select(root());
        click("TVForm1", "BBStation");
        type("StationStationsname", "Halle");
        click("DBForm", "OKBitBtn");
        return root()->Count() == 1 ? root()->Item(0) : nullptr;
    }
    // A project with its station "Halle" on a small tmpfs that is then filled to its last byte, the station
    // selected; nullptr where the tmpfs or the project could not be made.
    ui::TreeNode* stationOnFullDisk() {
        testRecords = false;
        if (!mountTmpfs("size=2m")) return nullptr;
        ui::TreeNode* station = projectWithStation();
        if (!station) return nullptr;
        select(station);
        fillDisk();
        return station;
    }
    // The station's stored link is empty, or (where the full disk refused to clear it) names a table
    // that does not exist, which reads as no connections.
    bool linkReadsAsNoChildren() {
        const auto link = rows("S0.db", "DBVerbindungen");
        return link.size() == 1 && (link[0].empty() || !platform::fs::findCaseInsensitive(data, link[0]));
    }
    std::vector<stdfs::path> mounts;
};

// --- the close box during an edit ----------------------------------------------------------------------

struct CloseCase {
    int answer;         // Yes 6: store, No 7: drop, Cancel 2: stay
    bool closes;        // the main window closes
    const char* stored; // the LAN's name in its table afterwards
};

class CloseBox : public Feedback, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseBox, AsksWhetherToStoreDropOrKeepTheEdit) {
    const CloseCase c = GetParam();
    newProject(1);
    ok();
    type("LanName", "Halle 7");
    ASSERT_TRUE(TVForm1->Editing());
    (*qtBoxes)->answer(c.answer);
    QWidget* main = window("MForm");
    ASSERT_NE(main, nullptr);
    main->close(); // the close box, while the main window is disabled by the edit
    renderer->flush();
    ASSERT_EQ((*qtBoxes)->shown.size(), 1u);
    EXPECT_EQ((*qtBoxes)->shown[0].text, LoadMessage(6012));
    EXPECT_EQ((*qtBoxes)->shown[0].buttons, ui::BoxButtons::YesNoCancel);
    EXPECT_EQ(MForm->Visible(), !c.closes);
    EXPECT_EQ(TVForm1->Editing(), !c.closes);
    EXPECT_EQ(rows(LanTableName, "LanName"), std::vector<std::string>{c.stored});
    if (!c.closes) {
        EXPECT_EQ(shown("LanName"), "Halle 7") << "the typed change is still there to finish";
    }
}

INSTANTIATE_TEST_SUITE_P(Feedback, CloseBox,
                         ::testing::Values(CloseCase{6, true, "Halle 7"}, CloseCase{7, true, "Ethernet"},
                                           CloseCase{2, false, "Ethernet"}));

TEST_F(Feedback, AStoreThatFailsItsCheckKeepsTheWindowAndTheEdit) {
    testRecords = true;
    newProject(1);
    ok();
    select(root());
    click("TVForm1", "BBStation");
    type("StationStationsname", "bad"); // the test record refuses this name
    (*qtBoxes)->answer(6);
    window("MForm")->close();
    renderer->flush();
    EXPECT_TRUE(MForm->Visible());
    EXPECT_TRUE(TVForm1->Editing());
}

// --- a full disk ---------------------------------------------------------------------------------------

// A full disk: the first connection of a station cannot even be linked; the cause, and nothing made. With
// room again the same click makes it.
TEST_F(Feedback, AFullDiskNamesItsCauseAndMakesNothing) {
    if (!PrivateMounts) GTEST_SKIP() << "needs root and a mount namespace of its own (a small tmpfs)";
    ui::TreeNode* station = stationOnFullDisk();
    ASSERT_NE(station, nullptr);
    (*qtBoxes)->shown.clear();
    click("TVForm1", "BBTCP");
    EXPECT_EQ(shown({5302, 5311, 5312, 5318}), std::vector<unsigned>{5312});
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(station->Count(), 0);
    EXPECT_TRUE(tables("V").empty());
    EXPECT_TRUE(linkReadsAsNoChildren());

    // Room again: the same click makes the connection and its table.
    stdfs::remove(work.path() / "filler");
    click("TVForm1", "BBTCP");
    EXPECT_TRUE(TVForm1->Editing());
    EXPECT_EQ(station->Count(), 1);
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), std::vector<std::string>{"V0.db"});
}

TEST_F(Feedback, AFullDiskKeepsTheStoredNameInTheTreeAndOnThePage) {
    if (!PrivateMounts) GTEST_SKIP() << "needs root and a mount namespace of its own (a small tmpfs)";
    ui::TreeNode* station = stationOnFullDisk();
    ASSERT_NE(station, nullptr);
    type("StationStationsname", "Halle 9");
    (*qtBoxes)->shown.clear();
    click("DBForm", "OKBitBtn");
    EXPECT_EQ(shown({5302, 5311, 5312, 5318}), std::vector<unsigned>{5312});
    EXPECT_EQ(station->Text(), "Halle") << "the tree names what is stored";
    click("DBForm", "AbbrechenBitBtn");
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(shown("StationStationsname"), "Halle");
    EXPECT_EQ(rows("S0.db", "Stationsname"), std::vector<std::string>{"Halle"});
}

// A nearly full disk while a connection is made through the tree's button, with the room of none, part or
// all of a table's first blocks, or room to spare. Every step the disk refuses names the full disk; what is
// left is what is stored: no table without its record, no node without its row, and after Cancel the
// stored values, never the typed ones.
class NearlyFullDisk : public Feedback, public ::testing::WithParamInterface<std::uintmax_t> {};

TEST_P(NearlyFullDisk, MakingAConnectionNamesTheFullDiskAndLeavesOnlyWhatIsStored) {
    if (!PrivateMounts) GTEST_SKIP() << "needs root and a mount namespace of its own (a small tmpfs)";
    ui::TreeNode* station = stationOnFullDisk();
    ASSERT_NE(station, nullptr);
    const auto filler = work.path() / "filler";
    stdfs::resize_file(filler, stdfs::file_size(filler) - GetParam());
    const auto causes = [&] { return shown({5302, 5311, 5312, 5318}); };
    const auto nothingMade = [&] {
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_EQ(station->Count(), 0);
        EXPECT_TRUE(tables("V").empty()) << "a table without its record";
        EXPECT_TRUE(linkReadsAsNoChildren());
        EXPECT_EQ(TVForm1->TreeView1.Selected(), station);
        EXPECT_EQ(shown("StationStationsname"), "Halle");
        EXPECT_EQ(rows("S0.db", "Stationsname"), std::vector<std::string>{"Halle"});
    };

    (*qtBoxes)->shown.clear();
    click("TVForm1", "BBTCP");
    if (!TVForm1->Editing()) {
        SCOPED_TRACE("the new connection refused");
        EXPECT_EQ(causes(), std::vector<unsigned>{5312});
        nothingMade();
        return;
    }
    EXPECT_EQ(causes(), std::vector<unsigned>{});
    ASSERT_EQ(station->Count(), 1);
    EXPECT_EQ(rows("S0.db", "DBVerbindungen"), std::vector<std::string>{"V0.db"});
    ASSERT_EQ(rows("V0.db", "Auftragsnummer0").size(), 1u) << "the new connection's row is stored";
    type("TcpAuftragsnummer0", "7");
    click("DBForm", "OKBitBtn");
    if (causes().empty()) {
        EXPECT_FALSE(TVForm1->Editing());
        EXPECT_EQ(rows("V0.db", "Auftragsnummer0"), std::vector<std::string>{"7"});
        return;
    }
    SCOPED_TRACE("the connection's values refused, then cancelled");
    EXPECT_EQ(causes(), std::vector<unsigned>{5312});
    EXPECT_TRUE(TVForm1->Editing()) << "OK again, or Cancel";
    (*qtBoxes)->shown.clear();
    click("DBForm", "AbbrechenBitBtn");
    EXPECT_FALSE(TVForm1->Editing());
    if (causes().empty()) {
        nothingMade();
        return;
    }
    // The disk refused to delete the new row too: the connection stays as stored, and says so.
    EXPECT_EQ(causes(), std::vector<unsigned>{5312});
    ASSERT_EQ(station->Count(), 1);
    EXPECT_EQ(TVForm1->TreeView1.Selected(), station->Item(0));
    const auto stored = rows("V0.db", "Auftragsnummer0");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0], "7");
    EXPECT_EQ(shown("TcpAuftragsnummer0"), stored[0]);
}

INSTANTIATE_TEST_SUITE_P(Feedback, NearlyFullDisk,
                         ::testing::Values(0u, 2048u, 4096u, 8192u, 12288u, 16384u, 65536u));

// --- a read-only project folder ------------------------------------------------------------------------

TEST_F(Feedback, AReadOnlyProjectSaysSoOnceAndEveryStoreNamesTheCause) {
    if (!PrivateMounts)
        GTEST_SKIP() << "needs root and a mount namespace of its own (a read-only bind mount)";
    testRecords = false;
    ASSERT_NE(projectWithStation(), nullptr);
    click("MForm", "BBClose");
    ASSERT_TRUE(makeReadOnly());
    ASSERT_EQ(platform::fs::writeBlockOf(data), platform::fs::WriteBlock::ReadOnly);

    (*qtBoxes)->shown.clear();
    dialogs->answer((work.path() / "anlage.kpj").string());
    click("MForm", "BBOpen");
    EXPECT_EQ(shown({5302, 5311, 5350, 7020}), std::vector<unsigned>{7020});
    root()->SetExpanded(true);
    ASSERT_EQ(root()->Count(), 1) << "the project reads as stored";

    ui::TreeNode* station = root()->Item(0);
    select(station);
    type("StationStationsname", "Halle 9");
    (*qtBoxes)->shown.clear();
    click("DBForm", "OKBitBtn");
    EXPECT_EQ(shown({5302, 5311, 5318}), std::vector<unsigned>{5311});
    EXPECT_EQ(station->Text(), "Halle");
    click("DBForm", "AbbrechenBitBtn");
    EXPECT_EQ(shown("StationStationsname"), "Halle");

    (*qtBoxes)->shown.clear();
    click("MForm", "BBSave");
    EXPECT_EQ(shown({7020}), std::vector<unsigned>{7020}) << "Save says why nothing is stored";
}

// --- dates in the program's language -------------------------------------------------------------------

TEST_F(Feedback, AStationsDateIsWrittenInTheLanguagesForm) {
    testRecords = false;
    // 2026-12-15, noon UTC: the same day in every time zone a test machine runs in.
    clock.setNow(platform::clock::WallTime{} + std::chrono::seconds(1797336000));
    ui::TreeNode* german = projectWithStation();
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(rows("S0.db", "Datum"), std::vector<std::string>{"15.12.2026"});
    select(german);
    EXPECT_EQ(shown("StationDatum"), "15.12.2026");

    MForm->MMenu_Englisch.Click();
    renderer->flush();
    select(root());
    click("TVForm1", "BBStation");
    click("DBForm", "OKBitBtn");
    EXPECT_EQ(rows("S0.db", "Datum"), (std::vector<std::string>{"15.12.2026", "12/15/2026"}));
}

} // namespace
