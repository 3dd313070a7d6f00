// Qevano loading a long-term recording as a user does, after a capture was analysed: the recording list
// that Analyse opens while long-term recording is on, a row loaded with a double click.
#include "QevanoFixture.h"

#include "analyzer/QevRecord.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevRecord.h"

namespace {

// The sample capture is open (its frames listed and counted); the recording folder's index names one
// recording that counts no frame. Loading it replaces the ring, so the list and the "Frames" counter are
// emptied: no line of the capture before stays, and Detail finds no frame to show.
TEST_F(Qevano, ARecordingOfNoFrameLeavesNothingOfTheCaptureShownBefore) {
    const stdfs::path sample = Suite / "Demo" / "H1Sample.cap";
    if (!stdfs::exists(sample)) GTEST_SKIP() << "no sample capture at " << sample;
    const stdfs::path folder = dir.path() / "aufnahmen";
    stdfs::create_directories(folder);
    std::ofstream(folder / "Record0.rec", std::ios::binary) << "";
    const Bytes entry = qevano::EncodeRecordDirEntry({"0", "10:00:00", "10:00:00", "Record0.rec"});
    std::ofstream(folder / qevano::RecordDirName, std::ios::binary)
        .write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
    settingsFile("[QevParameter]\nFramegroesse=1518\nRecordOn=1\nRecordPath=" + folder.string() + "\n");
    start();

    files().answer(sample.string());
    click("MForm", "BBOpen");
    const std::size_t shown = AnalyseForm->List.lines().size();
    ASSERT_GT(shown, 0u);
    ASSERT_EQ(AufzeichnungForm->EditFrames.Text(), std::to_string(shown));

    click("AufzeichnungForm", "BAnalyse");
    ASSERT_TRUE(RecordForm->Visible()) << "Analyse with long-term recording on opens the recording list";
    ASSERT_EQ(RecordForm->RecordGrid.Cell(4, 1), "Record0.rec");
    clickCell("RecordForm", "RecordGrid", 1, 2, true);
    EXPECT_TRUE(boxes().shown.empty()) << boxes().shown.back().text;

    EXPECT_TRUE(AnalyseForm->List.lines().empty());
    EXPECT_EQ(AnalyseForm->AnalyseGrid.RowCount(), 2);
    EXPECT_EQ(AnalyseForm->AnalyseGrid.Cell(0, 1), "");
    EXPECT_EQ(AufzeichnungForm->EditFrames.Text(), "0");
    click("AnalyseForm", "BDetail");
    EXPECT_FALSE(DetailForm->Visible()) << "Detail showed a frame of a ring that holds none";
}

} // namespace
