// Qevano as a user meets it after a capture: saving over an existing capture file in the real save dialog,
// a display filter confirmed with OK while the frame list shows a capture, and a long-term recording
// started in a folder that holds files of the user's own.
#include "QevanoFixture.h"

#include "analyzer/CaptureFile.h"
#include "analyzer/QevRecord.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevRecord.h"

#include <QCheckBox>
#include <QListView>

#include <algorithm>

namespace {

std::string fileBytes(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Save onto a file that exists, played with keys in the real dialog and box: the file picked and Return,
// then N leaves the file byte for byte as it was and brings the dialog back (left with Escape); J (Ja)
// replaces it with the capture.
TEST_F(Qevano, SavingOverAnExistingCaptureFileAsksFirst) {
    captureAndAnalyse(golden());
    const stdfs::path existing = dir.path() / "alt.cap";
    const std::string before = "Topaxa's capture of yesterday, not to be lost\r\n";
    std::ofstream(existing, std::ios::binary) << before;
    const platform::ui::qt::testing::RealDialogs real;
    using platform::ui::qt::testing::SaveDialogUser;
    {
        SaveDialogUser user(QString::fromStdString(existing.string()), Qt::Key_N);
        click("MForm", "BBSave");
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.question.toStdString(), ui::ReplaceFileQuestion(existing.string()));
        EXPECT_FALSE(user.title.isEmpty());
        EXPECT_EQ(user.title, user.dialogTitle);
        EXPECT_EQ(user.dialogs, 2);
        EXPECT_EQ(fileBytes(existing), before);
    }
    SaveDialogUser user(QString::fromStdString(existing.string()), Qt::Key_J);
    click("MForm", "BBSave");
    EXPECT_EQ(user.questions, 1);
    EXPECT_EQ(user.dialogs, 1);
    qevano::FrameRing ring;
    std::uint32_t frames = 0;
    ASSERT_EQ(qevano::LoadCaptureFile(existing, ring, frames), 0);
    EXPECT_EQ(frames, golden().size());
}

// OK in the filter dialog filters the frame list that is shown, at once: after a protocol filter on
// "Iso-Tp (H1)" it holds the ISO frames alone, as its title says.
TEST_F(Qevano, FilterOkFiltersTheShownListAtOnce) {
    captureAndAnalyse(golden());
    const auto types = [] {
        std::vector<std::string> t;
        for (const auto& line : AnalyseForm->List.lines())
            t.push_back(line.cells[5]);
        return t;
    };
    const auto all = types();
    ASSERT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& t) {
        return t.rfind("ISO TP", 0) != 0;
    })) << "the capture holds frames of other protocols";

    auto& f = *AnzeigeFilterForm;
    f.Show();
    f.PageControl1.UserSelectPage(&f.Protokolle);
    renderer().flush();
    auto* on = WidgetIn<QCheckBox>("AnzeigeFilterForm", "ProtFilterAktiv");
    ASSERT_NE(on, nullptr);
    QTest::mouseClick(on, Qt::LeftButton, Qt::NoModifier, QPoint(8, on->height() / 2));
    auto* groups = WidgetIn<QListView>("AnzeigeFilterForm", "ProtBoxSource");
    ASSERT_NE(groups, nullptr);
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, Qt::NoModifier,
                      groups->visualRect(groups->model()->index(0, 0)).center());
    click("AnzeigeFilterForm", "BProtHinzu");
    ASSERT_EQ(f.ProtBoxDest.Items(), std::vector<std::string>{"Iso-Tp (H1)"});
    click("AnzeigeFilterForm", "BOK");

    EXPECT_NE(AnalyseForm->Caption().find(" ~~~ Softwarefilter aktiv ~~~"), std::string::npos);
    std::vector<std::string> iso;
    for (const auto& t : all)
        if (t.rfind("ISO TP", 0) == 0) iso.push_back(t);
    ASSERT_FALSE(iso.empty());
    EXPECT_EQ(types(), iso);
    EXPECT_EQ(AnalyseForm->AnalyseGrid.RowCount(), static_cast<int>(iso.size()) + 1);
}

// A capture start with long-term recording on replaces the last recording: it deletes the recording
// files and their index by the names the recording writes, and nothing else of the folder, which the user
// may have chosen anywhere (names that differ in case or in the spelling of the number are other files).
// The stop writes the recording and its index by those names too, and the list shows that index.
TEST_F(Qevano, ARecordingDeletesAndWritesOnlyItsOwnFiles) {
    const stdfs::path folder = dir.path() / "aufnahmen";
    stdfs::create_directories(folder);
    struct File {
        const char* name;
        bool stays;
    };
    const File files[] = {
        {"keep.rec", true},     {"notes.dir", true},   {"Record.rec", true},   {"Record1a.rec", true},
        {"record3.rec", true},  {"RECORD3.REC", true}, {"record.dir", true},   {"Record007.rec", true},
        {"Record-1.rec", true}, {"Record3.REC", true}, {"Record0.rec", false}, {"Record17.rec", false},
        {"Record.dir", false},
    };
    for (const auto& f : files)
        std::ofstream(folder / f.name, std::ios::binary) << "the user's " << f.name;
    settingsFile("[QevParameter]\nFramegroesse=1518\nRecordOn=1\nRecordPath=" + folder.string() + "\n");
    replay(golden());
    start();
    click("AufzeichnungForm", "BStart");
    ASSERT_TRUE(AufzeichnungForm->Engine.Running());
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(stdfs::exists(folder / f.name), f.stays);
        if (f.stays) {
            EXPECT_EQ(fileBytes(folder / f.name), std::string("the user's ") + f.name);
        }
    }
    pollUntilQuiet();
    click("AufzeichnungForm", "BStart");
    ASSERT_FALSE(AufzeichnungForm->Engine.Running());
    const std::string frames = AufzeichnungForm->EditFrames.Text();
    ASSERT_NE(frames, "0");
    for (const auto& f : files)
        if (f.stays) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(fileBytes(folder / f.name), std::string("the user's ") + f.name);
        }
    EXPECT_EQ(stdfs::file_size(folder / "Record.dir"), qevano::RecordDirEntrySize);
    EXPECT_EQ(stdfs::file_size(folder / "Record0.rec"),
              std::stoul(frames) * AufzeichnungForm->Engine.SlotSize());
    click("AufzeichnungForm", "BAnalyse");
    ASSERT_TRUE(RecordForm->Visible());
    EXPECT_EQ(RecordForm->RecordGrid.Cell(1, 1), frames);
    EXPECT_EQ(RecordForm->RecordGrid.Cell(4, 1), "Record0.rec");
    EXPECT_TRUE(boxes().shown.empty()) << boxes().shown.back().text;
}

} // namespace
