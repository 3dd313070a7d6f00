// Qevano loading a long-term recording as a user does, after a capture was analysed: the recording list
// that Analyse opens while long-term recording is on, a row loaded with a double click.
#include "QevanoFixture.h"

#include "analyzer/QevRecord.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevRecord.h"
#include "common/MMessage.h"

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

// The recording folder's index "Record.dir" with one entry, Record0.rec counting `counted` frames, and
// that file with `content`.
void writeRecording(const stdfs::path& folder, const std::string& counted, const std::string& content) {
    const Bytes entry = qevano::EncodeRecordDirEntry({counted, "10:00:00", "10:00:01", "Record0.rec"});
    ASSERT_TRUE(
        platform::fs::atomicReplace(folder / qevano::RecordDirName, std::string(entry.begin(), entry.end())));
    ASSERT_TRUE(platform::fs::atomicReplace(folder / "Record0.rec", content));
}

// What the frame list, "Frames" and "Belegt" show.
std::vector<std::string> shownCapture() {
    std::vector<std::string> shown{AufzeichnungForm->EditFrames.Text(),
                                   AufzeichnungForm->EditApiBuffer.Text()};
    for (const auto& line : AnalyseForm->List.lines())
        for (const auto& cell : line.cells)
            shown.push_back(cell);
    return shown;
}

// The sample capture is open. A recording whose file holds fewer frames than its index counts is
// refused, naming the file and both counts; one with a frame of no valid time is refused too. Either
// leaves the capture shown before whole (its lines, "Frames" and "Belegt"); only a whole recording
// replaces it.
TEST_F(Qevano, ARecordingThatIsNotWholeLeavesTheCaptureShownBefore) {
    const stdfs::path sample = Suite / "Demo" / "H1Sample.cap";
    if (!stdfs::exists(sample)) GTEST_SKIP() << "no sample capture at " << sample;
    const stdfs::path folder = dir.path() / "aufnahmen";
    stdfs::create_directories(folder);
    settingsFile("[QevParameter]\nFramegroesse=1518\nRecordOn=1\nRecordPath=" + folder.string() + "\n");
    start();
    files().answer(sample.string());
    click("MForm", "BBOpen");
    const qevano::FrameRing& ring = AufzeichnungForm->Engine.Ring();
    ASSERT_GE(AufzeichnungForm->Engine.ValidSlots(), 6u);
    const std::size_t slot = ring.slotSize();
    // Five slots of the sample from its second frame on: a recording that differs from the capture shown.
    const std::string five(reinterpret_cast<const char*>(ring.all().data()) + slot, 5 * slot);
    std::string lateFrame = five;
    lateFrame[3 * slot + qevano::SlotTimeOffset] = 25; // hour 25 of the fourth frame
    const std::vector<std::string> before = shownCapture();
    ASSERT_GT(before.size(), 2u);

    struct Case {
        const char* what;
        std::string content;
        std::string held; // the frames the refusal names; empty for a refusal of the time
    };
    const Case cases[] = {
        {"an empty file", "", "0"},
        {"two frames", five.substr(0, 2 * slot), "2"},
        {"a file cut inside its fifth frame", five.substr(0, 4 * slot + slot / 2), "4"},
        {"a frame of no valid time", lateFrame, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeRecording(folder, "5", c.content);
        click("AufzeichnungForm", "BAnalyse");
        ASSERT_TRUE(RecordForm->Visible());
        ASSERT_EQ(RecordForm->RecordGrid.Cell(1, 1), "5");
        clickCell("RecordForm", "RecordGrid", 1, 2, true);
        ASSERT_EQ(boxes().shown.size(), 1u);
        EXPECT_EQ(boxes().shown.back().text,
                  c.held.empty() ? LoadMessage(5802)
                                 : FormatMessageText(LoadMessage(5805),
                                                     {(folder / "Record0.rec").string(), "5", c.held}));
        boxes().shown.clear();
        EXPECT_EQ(shownCapture(), before);
    }

    writeRecording(folder, "5", five);
    click("AufzeichnungForm", "BAnalyse");
    clickCell("RecordForm", "RecordGrid", 1, 2, true);
    EXPECT_TRUE(boxes().shown.empty()) << boxes().shown.back().text;
    EXPECT_EQ(AnalyseForm->List.lines().size(), 5u);
    EXPECT_EQ(AufzeichnungForm->EditFrames.Text(), "5");
}

} // namespace
