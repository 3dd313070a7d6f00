// Every window of Velmo shows its texts whole on the real Qt widgets, in German and in English, with a
// variable table's grid holding typical rows (a data-block word, a flag word, a bit, their formats,
// values, control values, counters and time stamps). The three pages that the desktop's own font cut the
// most are written as pictures, before and after, to build/tests/textfit.
#include "VelmoFixture.h"

#include "common/tests/FormFit.h"
#include "platform/ui/qt/TextFit.h"

namespace {

using namespace velmo_testing;
namespace fit = platform::ui::qt::testing;

QSize desktopArea(ui::Form& form) {
    const auto area = formfit::ClientArea(form);
    return {area.width, area.height};
}

// Rows as a running table shows them: operand, format, value, control value, change counter, time.
void typicalRows(TSSVForm& table) {
    const std::vector<std::vector<std::string>> rows = {
        {"DB11DW0", "KH", "1A2B", "FFFF", "123", "12:34:56.789"},
        {"MW100", "KF", "-32768", "-32768", "9999", "23:59:59.999"},
        {"E12.7", "KM", "TRUE", "FALSE", "1", "00:00:00.000"},
        {"DB10DW40", "KT", "999.3", "999.3", "65535", "12:00:00.000"},
    };
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table.StatusVar.SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
}

TEST_F(Velmo, EveryWindowShowsItsTextsWholeWithTypicalRowsInBothLanguages) {
    start();
    for (int n = 1; n <= 8; ++n)
        typicalRows(*DynamicForms.Table(n));
    const stdfs::path folder = TestsDir / "textfit";
    stdfs::create_directories(folder);
    fit::FormTextFit check(renderer(), folder / "velmo_scratch.png");
    fit::WriteWorstPagesOfAllForms(check, desktopArea, folder, "velmo");
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
    vlmForm->Englisch.Click();
    for (int n = 1; n <= 8; ++n)
        typicalRows(*DynamicForms.Table(n));
    EXPECT_EQ(fit::CutLines(fit::CheckAllForms(check, desktopArea)), std::vector<std::string>{});
}

} // namespace
