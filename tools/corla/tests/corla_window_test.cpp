// Corla as a user meets it, under the offscreen Qt platform with real input events: the program block in a
// temporary program folder (its own "corla.ini", the real language libraries), a configuration file
// loaded, edited and saved through the main window's buttons, label runs to the preview and to a real PDF
// file (read back with pdftotext, the label table read back with pxlib), the language switch, the font
// dialog, the options dialog driven through its own widgets, and the start-up without language library.
#include "CorlaFixture.h"

namespace {

TEST_F(Corla, StartsWithMainWindowInGermanAndTheInfoWindow) {
    start();
    auto* main = TopWindow("MainForm");
    EXPECT_EQ(main->windowTitle(), "Corla");
    EXPECT_EQ(MainForm->Width(), 628);
    auto* memo = widget<QPlainTextEdit>("MainForm", "Memo");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap); // scroll bars both ways
    EXPECT_TRUE(MainForm->Deutsch.Checked());
    EXPECT_FALSE(MainForm->Englisch.Checked());
    EXPECT_EQ(widget<QAction>("MainForm", "Laden")->text(), QString::fromStdString(LoadMessage(101)));
    EXPECT_EQ(widget<QToolButton>("MainForm", "BDrucken")->text(), QString::fromStdString(LoadMessage(121)));
    EXPECT_EQ(widget<QToolButton>("MainForm", "BDrucken")->toolTip(),
              QString::fromStdString(LoadMessage(126)));
    const std::string helpFile = (program_.path() / "Help" / "Corla_d.HLP").string();
    EXPECT_EQ(ui::application().HelpFile, helpFile);
    // F1 in the main window opens context 11, Hilfethemen context 1.
    QTest::keyClick(main, Qt::Key_F1);
    menu("Hilfethemen");
    EXPECT_EQ(help_->requests, (std::vector<std::pair<std::string, int>>{{helpFile, 11}, {helpFile, 1}}));
    // The info window: F7 shows its information label, any other key closes it.
    auto* info = TopWindow("StartForm");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), CorlaVersionText);
    auto* label = info->findChild<QLabel*>("InfoLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());
    QTest::keyClick(info, Qt::Key_F7);
    renderer_->flush();
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(StartForm->Visible());
    QTest::keyClick(info, Qt::Key_Escape);
    renderer_->flush();
    EXPECT_FALSE(StartForm->Visible());
}

// The preview and the print of a file whose first module is a DE16 at IN 4, in build/tests/corla: the label
// table there as pxlib reads it, and the operands in the PDF at the label layout's places, two columns of
// four labels a page.
TEST_F(Corla, PrintsTheLabelsToPdfAtTheirPlaces) {
    const fs::path dir = fs::path(SUITE_BINARY_DIR) / "tests" / "corla";
    fs::create_directories(dir);
    useWorkFolder(dir);
    std::ofstream(dir / "anlage.cfg") << labelsCfg();
    fs::remove(dir / "corla_labels.pdf");
    start();
    load(dir / "anlage.cfg");
    EXPECT_EQ(TopWindow("MainForm")->windowTitle().toStdString(), "Corla   " + (dir / "anlage.cfg").string());
    auto d = preview();
    EXPECT_EQ(column(d, "Oper0"), (std::vector<std::string>{"E4.0", "E5.0", "E10.0", "E11.0", "E12.0",
                                                            "E13.0", "E14.0", "E15.0", "E16.0"}));
    print_->answer(ui::PrintRequest{1, "", (dir / "corla_labels.pdf").string()});
    clickButton("BDrucken");
    ASSERT_EQ(output_->printed.size(), 1u);
    ASSERT_TRUE(fs::exists(dir / "corla_labels.pdf"));

#ifdef CORLA_PXDUMP
    {
        std::istringstream dump(run(std::string(CORLA_PXDUMP) + " '" + (dir / "E@@@.db").string() + "'"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(dump, l);)
            lines.push_back(l);
        ASSERT_EQ(lines.size(), 10u); // the field line and nine records
        std::string header = "Slot:1:10|DPAdr:1:20|Logo:1:10";
        for (int i = 0; i <= 8; ++i)
            header += "|Oper" + std::to_string(i) + ":1:10";
        header += "|EtikettTitle:1:40";
        for (int i = 0; i <= 8; ++i)
            header += "|EtikettLine" + std::to_string(i) + ":1:40";
        EXPECT_EQ(lines[0], header);
        EXPECT_EQ(lines[1], "||DE16|E4.0|E4.1|E4.2|E4.3|E4.4|E4.5|E4.6|E4.7||6ES7 321-1BH02-0AA0|Motor 1 ein"
                            "||||||||SLOT 4 / DPADDRESS 3");
        EXPECT_EQ(lines[2], "||DE16|E5.0|E5.1|E5.2|E5.3|E5.4|E5.5|E5.6|E5.7||6ES7 321-1BH02-0AA0|||||||||"
                            "SLOT 4 / DPADDRESS 3");
        EXPECT_EQ(lines[9], "||DE8|E16.0|E16.1|E16.2|E16.3|E16.4|E16.5|E16.6|E16.7||6ES7 321-1BF02|||||||||"
                            "SLOT 11 / DPADDRESS 3");
    }
#else
    ADD_FAILURE() << "built without pxlib: the label table is not read back";
#endif

    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string html = run("pdftotext -bbox '" + (dir / "corla_labels.pdf").string() + "' -");
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">(E[0-9]+\.0)</word>)re");
    struct At {
        int page;
        double x, y;
    };
    std::map<std::string, At> at;
    int page = -1;
    std::size_t pos = 0;
    for (std::size_t next; (next = html.find("<page", pos)) != std::string::npos || pos < html.size();) {
        const std::size_t end = next == std::string::npos ? html.size() : next;
        const std::string part = html.substr(pos, end - pos);
        for (auto it = std::sregex_iterator(part.begin(), part.end(), word); it != std::sregex_iterator();
             ++it)
            at[(*it)[3]] = {page, std::stod((*it)[1]) * 25.4 / 72, std::stod((*it)[2]) * 25.4 / 72};
        if (next == std::string::npos) break;
        ++page;
        pos = next + 5;
    }
    const auto operands = column(d, "Oper0");
    ASSERT_EQ(at.size(), operands.size()) << html;
    EXPECT_NEAR(at["E4.0"].x, 31.8, 0.5);
    EXPECT_NEAR(at["E4.0"].y, 45.9, 0.5);
    const double columnWidth = (210 - 30.7 - 35.8) / 2;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const At a = at[operands[i]];
        const int onPage = static_cast<int>(i % 8);
        EXPECT_EQ(a.page, static_cast<int>(i / 8)) << operands[i];
        EXPECT_NEAR(a.x, 30.7 + (onPage / 4) * columnWidth + 1.1, 0.5) << operands[i];
        EXPECT_NEAR(a.y, 35.6 + (onPage % 4) * 57.4 + 10.3, 0.5) << operands[i];
    }
}

// A configuration file in Windows-1252 (as the Windows tools write it) reads as text in the memo and is
// saved back in its code page, an edit included.
TEST_F(Corla, AWindows1252FileKeepsItsCodePageThroughLoadAndSave) {
    const fs::path cfg = work_.path() / "alt.cfg";
    std::ofstream(cfg) << "SYMBOL  I , 0, \"T\xFCr\", \"T\xFCr zu\"\r\n";
    start();
    load(cfg);
    EXPECT_EQ(MainForm->Memo.Lines(), std::vector<std::string>{"SYMBOL  I , 0, \"Tür\", \"Tür zu\""});
    auto* memo = widget<QPlainTextEdit>("MainForm", "Memo");
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, "!");
    renderer_->flush();
    ui::ScopedScriptedBoxes boxes;
    boxes->answer(ui::mrYes); // replace the file
    files_->answer(cfg.string());
    clickButton("BSpeichern");
    EXPECT_EQ(slurp(cfg), "SYMBOL  I , 0, \"T\xFCr\", \"T\xFCr zu\"!\r\n");
}

// Characters typed into a Windows-1252 file that its code page cannot hold: the save asks first (6014).
// No leaves the file as it was and the window as typed; Yes saves them as "?" and the window then shows
// what the file holds.
TEST_F(Corla, CharactersTheCodePageCannotHoldAreNotLostSilently) {
    const fs::path cfg = work_.path() / "alt.cfg";
    const std::string before = "SYMBOL  I , 0, \"T\xFCr\", \"T\xFCr zu\"\r\n";
    std::ofstream(cfg) << before;
    start();
    load(cfg);
    auto* memo = widget<QPlainTextEdit>("MainForm", "Memo");
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    // Each character as the keyboard delivers it: a key event that carries its text.
    for (const QChar c : QString::fromUtf8(" \u03A9mega \u0151")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(memo, &press);
        QApplication::sendEvent(memo, &release);
    }
    renderer_->flush();
    const std::string typed = "SYMBOL  I , 0, \"Tür\", \"Tür zu\" Ωmega ő";
    ASSERT_EQ(MainForm->Memo.Lines(), std::vector<std::string>{typed});

    // (each save onto the file is first allowed to replace it)
    ui::ScopedScriptedBoxes boxes;
    boxes->answer(ui::mrYes);
    boxes->answer(ui::mrNo);
    files_->answer(cfg.string());
    clickButton("BSpeichern");
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[1].text, LoadMessage(6014));
    EXPECT_EQ(slurp(cfg), before);
    EXPECT_EQ(MainForm->Memo.Lines(), std::vector<std::string>{typed});

    boxes->answer(ui::mrYes);
    boxes->answer(ui::mrYes);
    files_->answer(cfg.string());
    clickButton("BSpeichern");
    ASSERT_EQ(boxes->shown.size(), 4u);
    EXPECT_EQ(slurp(cfg), "SYMBOL  I , 0, \"T\xFCr\", \"T\xFCr zu\" ?mega ?\r\n");
    EXPECT_EQ(MainForm->Memo.Lines(), std::vector<std::string>{"SYMBOL  I , 0, \"Tür\", \"Tür zu\" ?mega ?"});
    EXPECT_EQ(memo->toPlainText().toStdString(), "SYMBOL  I , 0, \"Tür\", \"Tür zu\" ?mega ?");

    // What the code page holds is saved without a question about it.
    boxes->answer(ui::mrYes);
    files_->answer(cfg.string());
    clickButton("BSpeichern");
    ASSERT_EQ(boxes->shown.size(), 5u);
    EXPECT_NE(boxes->shown[4].text, LoadMessage(6014));
}

// Save onto a file that exists asks first, in the real save dialog and its box, played with keys: the
// file picked and Return, then N leaves the file as it was and brings the dialog back (left with Escape),
// J (Ja) replaces it; a new name is saved at once. Corla asks nothing of its own, so once only.
TEST_F(Corla, SaveOntoAnExistingFileAsksFirst) {
    const fs::path cfg = work_.path() / "anlage.cfg", other = work_.path() / "andere.cfg";
    std::ofstream(cfg) << LanguageCfg;
    std::ofstream(other) << "alt\r\n";
    start();
    load(cfg);
    auto* memo = widget<QPlainTextEdit>("MainForm", "Memo");
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(memo, "neu");
    renderer_->flush();
    const platform::ui::qt::testing::RealDialogs real;

    using platform::ui::qt::testing::SaveDialogUser;
    struct Case {
        Qt::Key key;
        std::string content, caption;
        int dialogs; // save dialogs shown by this save
    };
    const Case cases[] = {
        {Qt::Key_N, "alt\r\n", "Corla   " + cfg.string(), 2},
        {Qt::Key_J, "neu\r\n", "Corla   " + other.string(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key == Qt::Key_J ? "Ja" : "Nein");
        SaveDialogUser user(QString::fromStdString(other.string()), c.key);
        clickButton("BSpeichern");
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.question.toStdString(), ui::ReplaceFileQuestion(other.string()));
        EXPECT_EQ(user.title.toStdString(), MainForm->SaveDialog1.Title);
        EXPECT_EQ(user.dialogs, c.dialogs);
        EXPECT_EQ(slurp(other), c.content);
        EXPECT_EQ(MainForm->Caption(), c.caption);
    }
    EXPECT_EQ(slurp(cfg), LanguageCfg);

    // A name that no file has: saved without a question.
    const fs::path fresh = work_.path() / "neu.cfg";
    SaveDialogUser user(QString::fromStdString(fresh.string()), Qt::Key_N);
    clickButton("BSpeichern");
    EXPECT_EQ(user.questions, 0);
    EXPECT_EQ(slurp(fresh), "neu\r\n");
}

// The switch to English through the menu: the operand letters change between two runs, no control shows a
// word that only German texts of the catalogue use, no two menus of the bar or items of a menu take the
// same Alt key in either language, and closing the window stores the language.
TEST_F(Corla, TheLanguageSwitchChangesOperandsTextsAndTheStoredLanguage) {
    std::ofstream(work_.path() / "l.cfg") << LanguageCfg;
    start();
    load(work_.path() / "l.cfg");
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "German";
    auto d = preview();
    EXPECT_EQ(d.bandCount("Label"), 3);
    EXPECT_EQ(column(d, "Oper0"), (std::vector<std::string>{"E4.0", "E5.0", "E6.0"}));
    menu("Englisch");
    EXPECT_TRUE(MainForm->Englisch.Checked());
    EXPECT_FALSE(MainForm->Deutsch.Checked());
    EXPECT_EQ(ui::application().HelpFile, (program_.path() / "Help" / "Corla_e.HLP").string());
    d = preview();
    EXPECT_EQ(d.bandCount("Label"), 3);
    EXPECT_EQ(column(d, "Oper0"), (std::vector<std::string>{"I4.0", "I5.0", "I6.0"}));

    const auto german = langcheck::SourceCatalogue("de.tsv"), english = langcheck::SourceCatalogue("en.tsv");
    const auto texts = langcheck::FormTexts();
    ASSERT_GT(texts.size(), 40u);
    for (const auto& left : langcheck::GermanLeft(texts, langcheck::GermanOnlyWords(german, english)))
        ADD_FAILURE() << "German after the switch: " << left;
    EXPECT_EQ(langcheck::SharedAccessKeys(), std::vector<std::string>{}) << "English";
    EXPECT_EQ(widget<QAction>("MainForm", "Sichern")->text(), QString::fromStdString(english.at(102)));
    // The menu of the options says "Options" as Velmo's and Qevano's do, and so does the dialog's title.
    EXPECT_EQ(MainForm->Extras.Caption(), "&Options");
    EXPECT_EQ(OptionForm->Caption(), "Options");
    EXPECT_EQ(OptionForm->BAbbruch.Caption(), english.at(3));

    TopWindow("MainForm")->close();
    renderer_->flush();
    EXPECT_TRUE(ui::application().Terminated());
    EXPECT_EQ(ini().ReadString("Parameter", "Language", ""), "English");
}

// A marker file chooses the language once and is deleted; the stored font is the label font.
TEST_F(Corla, MarkerFileSetsTheLanguageAndIsDeleted) {
    writeIni("[Parameter]\nLanguage=German\n[Font]\nFontsize=11\nFontname=Courier\n");
    std::ofstream(program_.path() / "English.INI") << "\n";
    start();
    EXPECT_FALSE(fs::exists(program_.path() / "English.INI"));
    EXPECT_TRUE(MainForm->Englisch.Checked());
    EXPECT_EQ(ini().ReadString("Parameter", "Language", ""), "English");
    EXPECT_EQ(MainForm->Font.Size, 11);
    EXPECT_EQ(MainForm->Font.Name, "Courier");
}

// The font dialog's choice becomes the label font of the nine text lines and is stored; the options
// dialog, driven through its own widgets, stores its choice, and the next run takes it.
TEST_F(Corla, FontDialogAndOptionsDialogTakeEffectAndAreStored) {
    std::ofstream(work_.path() / "anlage.cfg") << labelsCfg();
    start();
    load(work_.path() / "anlage.cfg");
    font_->answer(ui::FontRequest{"Courier", 12, ui::fsBold});
    clickButton("BSchriftart");
    ASSERT_EQ(font_->asked.size(), 1u);
    EXPECT_EQ(font_->asked[0].name, "ARIAL");
    EXPECT_EQ(font_->asked[0].size, 8);
    EXPECT_EQ(ini().ReadInteger("Font", "Fontsize", 0), 12);
    EXPECT_EQ(ini().ReadString("Font", "Fontname", ""), "Courier");
    auto d = preview();
    const rep::Run* line = firstRun(d, "EtikettLine0");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->font.family, "Courier");
    EXPECT_EQ(line->font.pointSize, 12);
    EXPECT_TRUE(line->font.bold);
    const rep::Run* oper = firstRun(d, "Oper0");
    ASSERT_NE(oper, nullptr);
    EXPECT_TRUE(oper->font.bold);
    EXPECT_EQ(oper->font.pointSize, 9);

    // The options dialog: the foreign GSD file and the symbols, then OK.
    bool played = false;
    QTimer::singleShot(0, [&] {
        auto* name = widget<QLineEdit>("OptionForm", "GSDName");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "TELKAR07.GSD");
        name->selectAll();
        QTest::keyClicks(name, "other.gsd");
        auto buttons = TopWindow("OptionForm")->findChildren<QRadioButton*>();
        ASSERT_EQ(buttons.size(), 2);
        QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(5, buttons[1]->height() / 2));
        auto* ok = widget<QPushButton>("OptionForm", "BOK");
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        played = true;
    });
    menu("Optionen");
    EXPECT_TRUE(played);
    EXPECT_EQ(ini().ReadString(OptionSection, "GSDDatei", ""), "other.gsd");
    EXPECT_EQ(ini().ReadInteger(OptionSection, "Beschriftung", -1), 1);
    d = preview();
    EXPECT_EQ(column(d, "Oper0"), std::vector<std::string>{"A9.0"});
    EXPECT_EQ(column(d, "EtikettLine0"), std::vector<std::string>{"Ventil"});
}

// The stored options are in force from the start, before the options dialog was ever shown.
TEST_F(Corla, StoredOptionsRuleTheFirstRun) {
    writeIni("[AOptions]\nGSDDatei=OTHER.GSD\nBeschriftung=1\n");
    std::ofstream(work_.path() / "anlage.cfg") << labelsCfg();
    start();
    load(work_.path() / "anlage.cfg");
    auto d = preview();
    EXPECT_EQ(column(d, "Oper0"), std::vector<std::string>{"A9.0"});
    EXPECT_EQ(column(d, "EtikettLine0"), std::vector<std::string>{"Ventil"});
}

// A start address that is no number ends the run with message 5970 and prints nothing; so does a label
// table that cannot be replaced (5971).
TEST_F(Corla, RunsThatCannotBeMadeEndWithAMessage) {
    std::ofstream(work_.path() / "bad.cfg") << "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\"\n"
                                               "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"A\", \"DE16\"\n"
                                               "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  x4, 0\nEND\n";
    start();
    load(work_.path() / "bad.cfg");
    ui::ScopedScriptedBoxes boxes;
    clickButton("BAnsicht");
    EXPECT_TRUE(output_->previewed.empty());
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, LoadMessage(5970));
    // A folder in the label table's place cannot be deleted.
    std::ofstream(work_.path() / "good.cfg") << LanguageCfg;
    load(work_.path() / "good.cfg");
    fs::remove(work_.path() / "E@@@.db");
    fs::create_directories(work_.path() / "E@@@.db" / "x");
    clickButton("BAnsicht");
    EXPECT_TRUE(output_->previewed.empty());
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[1].text, LoadMessage(5971));
}

// A Language that names neither language loads no library: the fixed box, then the program ends.
TEST_F(Corla, WithoutLanguageLibraryTheProgramEndsAfterTheBox) {
    writeIni("[Parameter]\nLanguage=Klingonisch\n");
    ui::ScopedScriptedBoxes boxes;
    EXPECT_FALSE(RunCorla(program_.path().string()));
    EXPECT_TRUE(ui::application().Terminated());
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "Sprach-DLL nicht gefunden / Language-DLL not found");
    EXPECT_EQ(boxes->shown[0].caption, "Hinweis");
    EXPECT_EQ(renderer_->exec(), 0);
}

// Every window of Corla shows all of its controls inside its client area (its bounds less frame, title
// bar and menu bar).
TEST_F(Corla, EveryWindowShowsAllOfItsControls) {
    start();
    std::vector<std::string> checked;
    formfit::ExpectFormsFit(&checked);
    for (const char* name : {"MainForm", "StartForm", "OptionForm"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
}

} // namespace
