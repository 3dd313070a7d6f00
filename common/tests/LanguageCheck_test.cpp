// The shared English check over a window of its own: a window's title is checked as its controls are,
// and only a title named as such stays out.
#include "common/tests/LanguageCheck.h"

#include <gtest/gtest.h>

namespace {
namespace ui = platform::ui;

TEST(LanguageCheck, SeesWindowTitlesAndKeepsOnlyWhatItNames) {
    ui::Form form("MessageForm");
    form.SetCaption("Meldungen");
    const std::set<std::string> germanOnly = {"meldungen"};
    langcheck::Texts texts;
    langcheck::CollectTexts(form, "", texts);
    struct Case {
        const char* what;
        std::set<std::string> kept;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"nothing kept", {}, {".MessageForm (title): Meldungen"}},
        {"the window's name hides no title", {".MessageForm"}, {".MessageForm (title): Meldungen"}},
        {"the title kept as designed", {".MessageForm (title)"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(langcheck::GermanLeft(texts, germanOnly, c.kept), c.left) << c.what;
}

} // namespace
