// Saving a variable table over a file that exists, as a user does it in the real save dialog: the file
// picked and Return, then the question answered with a key.
#include "VelmoFixture.h"

#include "vartable/SsvMain.h"

namespace velmo_testing {
namespace {

// N leaves the file byte for byte as it was (and the dialog, shown again, is left with Escape); J (Ja)
// replaces it with the table.
TEST_F(Velmo, SavingATableOverAnExistingFileAsksFirst) {
    start();
    TSSVForm& t = *DynamicForms.Table(2);
    t.Show();
    t.StatusVar.SetCell(1, 1, "MW10");
    renderer().flush();
    const stdfs::path existing = dir.path() / "anlage.var";
    const std::string before = "[Varlist]\r\nOperand1=MW0\r\nKommentar1=the user's table\r\n";
    std::ofstream(existing, std::ios::binary) << before;
    const platform::ui::qt::testing::RealDialogs real;
    using platform::ui::qt::testing::SaveDialogUser;
    {
        SaveDialogUser user(QString::fromStdString(existing.string()), Qt::Key_N);
        click("SSVForm2", "Save");
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.question.toStdString(), ui::ReplaceFileQuestion(existing.string()));
        // The table's dialog has no title of its own: dialog and question show the dialog's usual one.
        EXPECT_EQ(user.dialogTitle.toStdString(), "Speichern unter");
        EXPECT_EQ(user.title, user.dialogTitle);
        EXPECT_EQ(user.dialogs, 2);
        EXPECT_EQ(fileText(existing), before);
    }
    SaveDialogUser user(QString::fromStdString(existing.string()), Qt::Key_J);
    click("SSVForm2", "Save");
    EXPECT_EQ(user.questions, 1);
    EXPECT_EQ(user.dialogs, 1);
    EXPECT_NE(fileText(existing).find("Operand1=MW10"), std::string::npos) << fileText(existing);
}

} // namespace
} // namespace velmo_testing
