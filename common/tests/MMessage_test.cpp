/*
 * Runs message lookup, the boxes built from the texts and the switch of language against library
 * files in a temporary program folder. The Messages fixture loads a small test library, while the
 * LanguageLibrary tests each lay out a folder of their own. Boxes go to a scripted service that
 * gives a preset answer and records what it was asked to show. The library handle and
 * MGlobalRecord are global, so a ProgramFolder has to exist before LoadLanguageDll runs; its
 * destructor unloads the library and clears the record again.
 */
#include "common/MMessage.h"

#include "ProgramFolder.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        folder.installTestLibrary("Test.so");
        // The record names the library with ".Dll" although the installed file is Test.so, so the
        // load succeeds only if the loader maps one name to the other.
        MGlobalRecord.LanguageLibrary = "Test.Dll";
        LoadLanguageDll();
        // A fatal failure in SetUp keeps the test body from running without its texts.
        ASSERT_TRUE(LanguageLibraryHandle.loaded());
        ASSERT_TRUE(boxes->shown.empty());
    }
    // Members are destroyed in reverse order: the boxes go first, then the folder, which unloads
    // the library before its own directory object is destroyed.
    ProgramFolder folder;
    ui::ScopedScriptedBoxes boxes;
};

// The number picks kind and buttons: 5000 is an error with OK, 6000 a warning with Yes and No,
// 7000 an information with OK. 100 and 8000 lie outside these ranges and appear as the
// unknown-message error. The result is the button pressed: 1 for OK, 6 for Yes, 7 for No. This
// variant leaves "%s" in the text as it stands.
TEST_F(Messages, BoxKindAndButtonsFollowTheNumberRange) {
    struct Case {
        unsigned number;
        int answer;
        ui::BoxKind kind;
        ui::BoxButtons buttons;
        const char* text;
        int result;
    } cases[] = {
        {5000, ui::IdOk, ui::BoxKind::Error, ui::BoxButtons::Ok, "Fehler %s", 1},
        {6000, ui::IdYes, ui::BoxKind::Warning, ui::BoxButtons::YesNo, "Frage %s?", 6},
        {6000, ui::IdNo, ui::BoxKind::Warning, ui::BoxButtons::YesNo, "Frage %s?", 7},
        {7000, ui::IdOk, ui::BoxKind::Information, ui::BoxButtons::Ok, "Hinweis", 1},
        {8000, ui::IdOk, ui::BoxKind::Error, ui::BoxButtons::Ok, "Unbekannte Meldung", 1}, // shown as 5318
        {100, ui::IdOk, ui::BoxKind::Error, ui::BoxButtons::Ok, "Unbekannte Meldung", 1},
    };
    for (auto& c : cases) {
        // The recorded boxes pile up across the cases, so they are cleared for the count of one
        // and index 0 below to mean this case.
        boxes->shown.clear();
        boxes->answer(c.answer);
        EXPECT_EQ(ShowMessageById(c.number), c.result) << c.number;
        ASSERT_EQ(boxes->shown.size(), 1u) << c.number;
        EXPECT_EQ(boxes->shown[0].kind, c.kind) << c.number;
        EXPECT_EQ(boxes->shown[0].buttons, c.buttons) << c.number;
        EXPECT_EQ(boxes->shown[0].text, c.text) << c.number;
    }
}

// 6001 belongs to the Yes/No range but has no text. Even with Yes scripted the result is 0, which
// equals neither IdOk nor IdYes, so a caller that compares with IdYes does not go ahead.
TEST_F(Messages, MissingTextShowsNothingAndIsNeverYes) {
    EXPECT_EQ(LoadMessage(6001), MessageNotFound);
    boxes->answer(ui::IdYes);
    EXPECT_EQ(ShowMessageById(6001), 0);
    EXPECT_EQ(ShowMessageByIdFmt(5999, "x"), 0);
    EXPECT_TRUE(boxes->shown.empty());
}

// 6000 asks Yes or No in the plain variant; here it keeps the warning kind but offers OK alone.
// The argument "%s%n" must come out unchanged inside "Frage %s?", which it would not if the
// finished text were used as a format again.
TEST_F(Messages, FormattedVariantShowsOkOnlyAndTakesTheArgumentLiterally) {
    EXPECT_EQ(ShowMessageByIdFmt(6000, "%s%n"), 1);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].buttons, ui::BoxButtons::Ok);
    EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Warning);
    EXPECT_EQ(boxes->shown[0].text, "Frage %s%n?");
    // A text without a placeholder drops the argument.
    EXPECT_EQ(FormatMessageText("kein Platzhalter", "x"), "kein Platzhalter");
}

TEST_F(Messages, LongTextsArriveWholeAtEveryBufferEdge) {
    // The pattern is 17 bytes long in UTF-8. 390 bytes hold it 22 times (374 bytes) plus 16 more,
    // so the last piece lacks the closing blank and the comparison shortens the pattern to match.
    const std::string umlauts = "ÄÖÜ äöü ß ";
    const std::string t = LoadMessage(7001);
    EXPECT_EQ(t.size(), 390u);
    for (std::size_t i = 0; i < t.size(); i += umlauts.size())
        EXPECT_EQ(t.substr(i, umlauts.size()), umlauts.substr(0, t.size() - i)) << i;
    // 7010 on: "x" up to a closing two-byte character, 506 to 513 and 1018 to 1025 bytes long.
    unsigned number = 7010;
    // The number runs on across both rounds: 7010 to 7017 for the sizes from 506, 7018 to 7025 for
    // those from 1018. At size 513 the closing character straddles the 512-byte edge, at 1025 the
    // 1024-byte edge.
    for (std::size_t from : {506u, 1018u})
        for (std::size_t size = from; size < from + 8; ++size, ++number)
            EXPECT_EQ(LoadMessage(number), std::string(size - 2, 'x') + "ß") << number;
}

TEST(LanguageLibrary, MissingLibraryShowsTheBuiltInBoxOnceAndEveryLookupFails) {
    ProgramFolder folder;
    ui::ScopedScriptedBoxes boxes;
    MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
    LoadLanguageDll();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "Sprach-DLL nicht gefunden / Language-DLL not found");
    EXPECT_EQ(boxes->shown[0].caption, "Hinweis");
    EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Warning);
    EXPECT_EQ(LoadMessage(1), MessageNotFound);
    // With no library loaded even the number of the unknown-message text gives 0 and adds no
    // second box.
    EXPECT_EQ(ShowMessageById(5318), 0);
    EXPECT_EQ(boxes->shown.size(), 1u);
}

TEST(LanguageLibrary, TruncatedLibraryCountsAsMissing) {
    ProgramFolder folder;
    ui::ScopedScriptedBoxes boxes;
    auto whole = platform::fs::readFile(std::filesystem::path(TEST_LANGUAGE_DIR) / "Testsprache.so");
    // Guards the dereference below, where the first 600 bytes become a file that exists but cannot
    // be loaded.
    ASSERT_TRUE(whole);
    ASSERT_TRUE(
        platform::fs::atomicReplace(folder.path() / "Language" / "Deutsch.so", whole->substr(0, 600)));
    MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
    LoadLanguageDll();
    EXPECT_FALSE(LanguageLibraryHandle.loaded());
    EXPECT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(LoadMessage(1), MessageNotFound);
}

TEST(LanguageLibrary, SwitchingAtRunTimeReloadsAndTranslatesEveryForm) {
    ProgramFolder folder;
    folder.installRealLibraries();
    ui::ScopedScriptedBoxes boxes;
    std::string caption;
    bool germanTicked = false;
    // The setter has to run after the new library is loaded, since it looks its text up at that
    // moment.
    int setter = RegisterCaptionSetter([&] { caption = LoadMessage(1); });
    SetLanguageMenuHook([&](bool german) { germanTicked = german; });

    SetGerman();
    EXPECT_TRUE(germanTicked);
    EXPECT_EQ(MGlobalRecord.GsdDir, "\\GSD\\Deutsch");
    EXPECT_EQ(ApplicationHelpFile, folder.path().string() + "/Help/topaxa_d.HLP");
    auto german = LoadMessage(1);
    // Without this check the comparison below would also pass if both sides were MessageNotFound.
    EXPECT_NE(german, MessageNotFound);
    EXPECT_EQ(caption, german);

    SetEnglish();
    EXPECT_FALSE(germanTicked);
    EXPECT_EQ(MGlobalRecord.LanguageLibrary, "Englisch.Dll");
    EXPECT_EQ(MGlobalRecord.GsdDir, "\\GSD\\Englisch");
    EXPECT_NE(LoadMessage(1), MessageNotFound);
    EXPECT_EQ(caption, LoadMessage(1));

    // A language whose library is missing: one box, every text reads "not found"; back again restores.
    std::filesystem::remove(folder.path() / "Language" / "Deutsch.so");
    SetGerman();
    // One box in total also shows that the two successful switches before displayed none.
    EXPECT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(caption, MessageNotFound);
    folder.installRealLibraries();
    SetEnglish();
    EXPECT_EQ(caption, LoadMessage(1));
    EXPECT_NE(caption, MessageNotFound);
    // Setter and hook capture locals of this test by reference, so both must be removed before it
    // returns, or a later switch would write to dead variables.
    UnregisterCaptionSetter(setter);
    SetLanguageMenuHook(nullptr);
}
