// Qevano as a user meets it after a capture: saving over an existing capture file in the real save dialog.
#include "QevanoFixture.h"

#include "analyzer/CaptureFile.h"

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

} // namespace
