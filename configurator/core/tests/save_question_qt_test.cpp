// Topaxa's "Speichern unter" onto a project file that exists, as a user does it in the real save dialog:
// the file picked and Return, then the question answered with a key.
#include "configurator/core/tests/QtDesktopFixture.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QAction>

#include <fstream>

namespace {

class SaveQuestion : public QtDesktop<Topaxa> {
protected:
    stdfs::path kpj;
    void SetUp() override {
        QtDesktop<Topaxa>::SetUp();
        start();
        ASSERT_TRUE(ProgramIni->WriteBool("LAN", "ShowOpenFor", true));
        kpj = work.path() / "quelle.kpj";
        dialogs->answer(kpj.string());
        MForm->BBOpen.Click();
        ASSERT_EQ(MGlobalRecord.ProjectFile, "quelle.kpj");
    }
};

// N keeps the other project's file byte for byte and the project open as it was (the dialog, shown again,
// is left with Escape); nothing else is asked.
TEST_F(SaveQuestion, SaveAsOntoAnExistingProjectFileAsksFirst) {
    const stdfs::path existing = work.path() / "ziel.kpj";
    const std::string before = "[PARAM]\r\nVersion=the other project\r\n";
    std::ofstream(existing, std::ios::binary) << before;
    QWidget* main = window("MForm");
    ASSERT_NE(main, nullptr);
    auto* saveAs = main->findChild<QAction*>("MMenu_Speichern_Unter");
    ASSERT_NE(saveAs, nullptr);
    ASSERT_TRUE(saveAs->isEnabled());

    const platform::ui::qt::testing::RealDialogs real;
    platform::ui::qt::testing::SaveDialogUser user(QString::fromStdString(existing.string()), Qt::Key_N);
    saveAs->trigger();
    renderer->flush();
    EXPECT_EQ(user.questions, 1);
    EXPECT_EQ(user.question.toStdString(), platform::ui::ReplaceFileQuestion(existing.string()));
    EXPECT_EQ(user.dialogs, 2);
    EXPECT_EQ(*platform::fs::readFile(existing), before);
    EXPECT_FALSE(stdfs::exists(work.path() / "ziel"));
    EXPECT_EQ(MGlobalRecord.ProjectFile, "quelle.kpj");
}

} // namespace
