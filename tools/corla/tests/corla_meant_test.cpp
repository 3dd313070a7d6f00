// What the user typed into Corla's text is what its labels show and what closing or loading keeps: a
// loaded configuration edited with real keys, then closed by the close box and by Datei -> Beenden (opened
// with Alt+D, B), answered Abbrechen, Nein and Ja; a new file loaded over an edit; Print and Preview of the
// edited text, the printed PDF read back with pdftotext.
#include "CorlaFixture.h"

#include <optional>

namespace {

// One slave of the wanted GSD file with a DE8 at IN 4 whose first channel has a comment.
const char* const OneModuleCfg = "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\", \"Telkar\"\n"
                                 "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"6ES7 321\", \"DE8\"\n"
                                 "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  4, 0, 1, 0, 0, 0\n"
                                 "  SYMBOL  I , 0, \"Motor\", \"Motor ein\"\nEND\n";

class CorlaMeant : public Corla {
protected:
    QPlainTextEdit* memo() {
        auto* m = widget<QPlainTextEdit>("MainForm", "Memo");
        EXPECT_NE(m, nullptr);
        return m;
    }
    // Keys typed at the end of the text.
    void typeAtEnd(const QString& keys) {
        auto* m = memo();
        if (!m) return;
        m->setFocus();
        QTest::keyClick(m, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(m, keys);
        renderer_->flush();
    }
    // Replaces the whole text with the lines typed, Return between them.
    void typeOver(const std::string& text) {
        auto* m = memo();
        if (!m) return;
        m->setFocus();
        QTest::keyClick(m, Qt::Key_A, Qt::ControlModifier);
        std::istringstream lines(text);
        bool first = true;
        for (std::string line; std::getline(lines, line); first = false) {
            if (!first) QTest::keyClick(m, Qt::Key_Return);
            QTest::keyClicks(m, QString::fromStdString(line));
        }
        renderer_->flush();
    }
    // Datei -> Beenden with the keyboard: Alt+D opens the menu, B takes its item.
    void beendenByKeys() {
        QWidget* main = TopWindow("MainForm");
        ASSERT_NE(main, nullptr);
        // The menu's Alt key reaches an active window only; the activation and the menu's popup come as
        // events of their own, however slowly the program runs.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_D, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
            << "Alt+D opened no menu";
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup, Qt::Key_B);
        renderer_->flush();
    }
    // The close box: the window manager asks the window to close.
    void closeBox() {
        QWidget* main = TopWindow("MainForm");
        ASSERT_NE(main, nullptr);
        main->close();
        renderer_->flush();
    }
    static std::string pdfText(const fs::path& pdf) {
        return run("pdftotext -layout '" + pdf.string() + "' -");
    }
};

// Each way to close the window with an edit not saved asks first (6170): Abbrechen keeps the window and the
// edit, Nein closes and leaves the file, Ja saves through the save dialog and closes (and a save dialog
// left with Abbrechen keeps the window). Without an edit, or with the text typed back to what was loaded,
// nothing is asked.
TEST_F(CorlaMeant, ClosingWithAnEditNotSavedAsksFirst) {
    const fs::path cfg = work_.path() / "anlage.cfg";
    struct Case {
        const char* name;
        bool byMenu;
        std::vector<int> answers; // the question's, in order
        std::optional<std::string> saveAs;
        bool closed;
        std::string file; // the file's content after
    };
    // The edit: "X" behind the last line's END; saved with CR LF line ends.
    const std::string original = OneModuleCfg;
    std::string crlf;
    for (char ch : original.substr(0, original.size() - 1) + "X\n") {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    const Case cases[] = {
        {"close box, Abbrechen", false, {ui::IdCancel}, std::nullopt, false, original},
        {"Beenden, Abbrechen", true, {ui::IdCancel}, std::nullopt, false, original},
        {"close box, Nein", false, {ui::IdNo}, std::nullopt, true, original},
        {"Beenden, Nein", true, {ui::IdNo}, std::nullopt, true, original},
        {"close box, Ja, save dialog left", false, {ui::IdYes}, std::nullopt, false, original},
        {"close box, Ja", false, {ui::IdYes, ui::IdYes}, cfg.string(), true, crlf},
        {"Beenden, Ja", true, {ui::IdYes, ui::IdYes}, cfg.string(), true, crlf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(cfg, std::ios::trunc) << original;
        start();
        load(cfg);
        typeAtEnd("X");
        ui::ScopedScriptedBoxes boxes;
        for (int a : c.answers)
            boxes->answer(a); // the question, then the replace question of the save dialog
        if (c.answers.front() == ui::IdYes) files_->answer(c.saveAs);
        if (c.byMenu)
            beendenByKeys();
        else
            closeBox();
        ASSERT_FALSE(boxes->shown.empty()) << "closed without a question";
        EXPECT_EQ(boxes->shown[0].text, LoadMessage(6170));
        EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Warning);
        EXPECT_EQ(ui::application().Terminated(), c.closed);
        EXPECT_EQ(TopWindow("MainForm")->isVisible(), !c.closed);
        EXPECT_EQ(slurp(cfg), c.file);
        if (!c.closed) {
            EXPECT_EQ(MainForm->Memo.Lines().back(), "ENDX");
        }
        DestroyCorla();
    }

    // Nothing edited, or typed back as it was: closed without a question.
    for (bool typedBack : {false, true}) {
        SCOPED_TRACE(typedBack ? "typed back" : "not edited");
        start();
        load(cfg);
        if (typedBack) {
            typeAtEnd("Y");
            auto* m = memo();
            ASSERT_NE(m, nullptr);
            QTest::keyClick(m, Qt::Key_Backspace);
            renderer_->flush();
        }
        ui::ScopedScriptedBoxes boxes;
        closeBox();
        EXPECT_TRUE(boxes->shown.empty());
        EXPECT_TRUE(ui::application().Terminated());
        DestroyCorla();
    }
}

// Text typed into the empty window before any load is an edit too; so is loading another file over an
// edit: Abbrechen keeps the typed text and loads nothing, Nein loads the file.
TEST_F(CorlaMeant, LoadingOverAnEditAsksFirst) {
    const fs::path cfg = work_.path() / "anlage.cfg";
    std::ofstream(cfg) << OneModuleCfg;
    start();
    typeOver("getippt");
    ui::ScopedScriptedBoxes boxes;
    boxes->answer(ui::IdCancel);
    load(cfg);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, LoadMessage(6170));
    EXPECT_EQ(MainForm->Memo.Lines(), std::vector<std::string>{"getippt"});
    EXPECT_TRUE(files_->asked.empty()); // the open dialog did not come

    boxes->answer(ui::IdNo);
    load(cfg);
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(MainForm->Memo.Lines().front(), "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\", \"Telkar\"");
    closeBox();
    EXPECT_EQ(boxes->shown.size(), 2u); // what was loaded is not an edit
    EXPECT_TRUE(ui::application().Terminated());
}

// Preview and Print make the labels of the text as the window shows it: an edit not saved is on the labels
// (a changed start address, a changed comment), the file on disk keeps its own.
TEST_F(CorlaMeant, PrintAndPreviewShowTheEditedText) {
    const fs::path cfg = work_.path() / "anlage.cfg", pdf = work_.path() / "labels.pdf";
    std::ofstream(cfg) << OneModuleCfg;
    start();
    load(cfg);
    std::string text = OneModuleCfg;
    text.replace(text.find("ADDRESS  4"), 10, "ADDRESS  7");
    text.replace(text.find("Motor ein"), 9, "Pumpe an");
    typeOver(text);
    auto d = preview();
    EXPECT_EQ(column(d, "Oper0"), std::vector<std::string>{"E7.0"});
    EXPECT_EQ(column(d, "EtikettLine0"), std::vector<std::string>{"Pumpe an"});

    print_->answer(ui::PrintRequest{1, "", pdf.string()});
    clickButton("BDrucken");
    ASSERT_EQ(output_->printed.size(), 1u);
    EXPECT_EQ(slurp(cfg), OneModuleCfg);
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string printed = pdfText(pdf);
    EXPECT_NE(printed.find("E7.0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Pumpe an"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("E4.0"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Motor ein"), std::string::npos) << printed;

    // The edit saved and taken back in the window: the labels follow the window again, not the file.
    ui::ScopedScriptedBoxes boxes;
    boxes->answer(ui::IdYes); // replace the file
    files_->answer(cfg.string());
    clickButton("BSpeichern");
    typeOver(OneModuleCfg);
    EXPECT_EQ(column(preview(), "Oper0"), std::vector<std::string>{"E4.0"});
}

} // namespace
