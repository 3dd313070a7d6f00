// Velmo as its README describes it, against the simulated PLC on port 7778 through the real Nimbo.so: the
// save of a table proposes the table's own file, the address box shows a PLC that cannot be reached, and
// the windows speak the chosen language.
#include "vartable/tests/LiveTable.h"

#include <QAction>

#include <optional>

namespace {
using namespace velmo_testing;

// File dialogs where the user presses Return: the proposed file is taken (a dialog that proposes none
// is cancelled). Every request is kept.
struct ReturnTakesTheProposal : ui::FileDialogService {
    std::optional<std::string> choose(const ui::FileDialogRequest& request) override {
        asked.push_back(request);
        if (!answers.empty()) {
            auto a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        if (request.fileName.empty()) return std::nullopt;
        return request.fileName;
    }
    std::vector<ui::FileDialogRequest> asked;
    std::vector<std::string> answers; // typed names, taken before Return alone
};

using VelmoSettings = LiveTable;

// A table saved as t2.var and then loaded from cp.var proposes cp.var at the next save: Return saves
// over cp.var and t2.var keeps what it had. The next run proposes the table file it loads.
TEST_F(VelmoSettings, SaveProposesTheFileTheTableCameFrom) {
    const stdfs::path cp = dir.path() / "cp.var", t2 = dir.path() / "t2.var";
    std::ofstream(cp) << "[Varlist]\nOperand1=MW10\nFormat1=KF\nStatMarked1=0\n";
    auto dialogs = std::make_unique<ReturnTakesTheProposal>();
    auto& files = *dialogs;
    ui::application().setFileDialogs(std::move(dialogs));
    start();
    TSSVForm& t = *DynamicForms.Table(1);
    QTableView* view = shownGrid(t);
    ASSERT_NE(view, nullptr);
    typeInto(view, 1, 1, "DB10DW4", Qt::Key_Return);
    files.answers.push_back(t2.string());
    click("SSVForm1", "Save");
    const std::string saved = fileText(t2);
    ASSERT_NE(saved.find("Operand1=DB10DW4"), std::string::npos) << saved;

    files.answers.push_back(cp.string());
    click("SSVForm1", "Load");
    EXPECT_EQ(t.StatusVar.Cell(1, 1), "MW10");
    typeInto(view, 1, 7, "Presse", Qt::Key_Return);
    boxes().answer(6); // replace cp.var
    click("SSVForm1", "Save");
    ASSERT_EQ(files.asked.size(), 3u);
    EXPECT_EQ(files.asked.back().fileName, cp.string());
    EXPECT_TRUE(files.asked.back().save);
    EXPECT_NE(fileText(cp).find("Kommentar1=Presse"), std::string::npos) << fileText(cp);
    EXPECT_TRUE(fileText(t2) == saved) << "the other table file was overwritten";

    // The next run loads cp.var (saved last) into table 1 and proposes it; table 2 proposes nothing.
    vlmForm->BeendenClick();
    DestroyVelmo();
    files.asked.clear();
    start();
    click("vlmForm", "Var2Button");
    click("SSVForm2", "Save");
    shownGrid(*DynamicForms.Table(1));
    boxes().answer(6); // replace cp.var
    click("SSVForm1", "Save");
    ASSERT_EQ(files.asked.size(), 2u);
    EXPECT_EQ(files.asked[0].fileName, "");
    EXPECT_EQ(files.asked[1].fileName, cp.string());
}

// The address box turns teal once the PLC answers and red while it cannot be reached, also after the
// table was started and stopped; teal again when the PLC is back.
TEST_F(VelmoSettings, AddressBoxIsRedWhileThePlcCannotBeReachedAlsoWhenStopped) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    constexpr long Teal = 0xB6B505, Red = 0x0000FF;
    start();
    TSSVForm& t = *DynamicForms.Table(1);
    QTableView* view = shownGrid(t);
    ASSERT_NE(view, nullptr);
    typeInto(view, 1, 1, "MW0", Qt::Key_Return);
    ASSERT_TRUE(connected(1));
    EXPECT_EQ(t.IpAdresse.Color(), Teal);
    click("SSVForm1", "StatVar");
    ASSERT_TRUE(t.StatVar.Down());
    click("SSVForm1", "StatVar");
    ASSERT_FALSE(t.StatVar.Down());
    plc.stop();
    EXPECT_TRUE(until([&] { return t.IpAdresse.Color() == Red; }))
        << "the box stayed " << t.IpAdresse.Color();
    ASSERT_EQ(plc.start(7778), 0);
    EXPECT_TRUE(until([&] { return t.IpAdresse.Color() == Teal; }));
    EXPECT_TRUE(boxTexts().empty());
}

// The message window speaks the language chosen: "Messages" in English when a start lists a row, and
// "Meldungen" after Extras → Deutsch.
TEST_F(VelmoSettings, MessageWindowSpeaksTheChosenLanguage) {
    if (listen != 0)
        GTEST_SKIP() << "port 7778 on 127.0.0.1 is held by another program (error " << listen << ")";
    settings("[Parameter]\nLanguage=English\n");
    start();
    TSSVForm& t = *DynamicForms.Table(1);
    QTableView* view = shownGrid(t);
    ASSERT_NE(view, nullptr);
    typeInto(view, 1, 1, "MW255", Qt::Key_Return); // out of range: the start lists the row
    ASSERT_TRUE(connected(1));
    click("SSVForm1", "StatVar");
    renderer().flush();
    QWidget* list = TopWindow("MessageForm");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle().toStdString(), "Messages");
    QWidget* bar = TopWindow("vlmForm");
    ASSERT_NE(bar, nullptr);
    auto* german = bar->findChild<QAction*>("Deutsch");
    ASSERT_NE(german, nullptr);
    german->trigger();
    renderer().flush();
    EXPECT_EQ(list->windowTitle().toStdString(), "Meldungen");
}

} // namespace
