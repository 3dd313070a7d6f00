// A filter that is on is told in the window titles in either language: the frame list filtered to all
// TPDUs but CR and the capture window's station-pair filter on, through the filter dialog's own check boxes,
// then Extras -> Englisch and back to Deutsch; the titles read from the real Qt windows.
#include "QevanoFixture.h"

#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "common/MMessage.h"

#include <QAction>
#include <QCheckBox>

namespace {

std::string title(const char* form) {
    QWidget* w = TopWindow(form);
    return w ? w->windowTitle().toStdString() : "<none>";
}

TEST_F(Qevano, ALanguageSwitchKeepsTheFilterMarksInTheTitles) {
    captureAndAnalyse(golden());
    auto& f = *AnzeigeFilterForm;
    f.Show();
    auto tick = [](const char* box) {
        auto* b = WidgetIn<QCheckBox>("AnzeigeFilterForm", box);
        ASSERT_NE(b, nullptr) << box;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
    };
    f.PageControl1.UserSelectPage(&f.TPDU);
    renderer().flush();
    tick("TPDUFilterAktiv");
    tick("CRCheckBox"); // every kind but CR
    f.PageControl1.UserSelectPage(&f.Stationen);
    renderer().flush();
    tick("PairFilterAktiv");
    click("AnzeigeFilterForm", "BOK");
    ASSERT_TRUE(f.Values.TPDUFilterAktiv && f.Values.PairFilterAktiv);
    const std::size_t filtered = AnalyseForm->List.lines().size();

    struct Step {
        const char* menu;
        unsigned list, capture; // the titles' texts
    } steps[] = {{"MMenu_Englisch", 771, 921}, {"MMenu_Deutsch", 771, 921}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.menu);
        auto* item = WidgetIn<QAction>("MForm", s.menu);
        ASSERT_NE(item, nullptr);
        item->trigger();
        renderer().flush();
        EXPECT_EQ(title("AnalyseForm"), LoadMessage(s.list) + " ~~~ Softwarefilter aktiv ~~~");
        EXPECT_EQ(title("AufzeichnungForm"), LoadMessage(s.capture) + " ~~~ Hardwarefilter aktiv ~~~");
        EXPECT_EQ(AnalyseForm->List.lines().size(), filtered); // the filter is still on
    }
    EXPECT_EQ(LoadMessage(771), "Analyse") << "the last step is German";

    // Filter off: the marks go, in the language in force.
    f.Show();
    f.PageControl1.UserSelectPage(&f.TPDU);
    renderer().flush();
    tick("TPDUFilterAktiv");
    f.PageControl1.UserSelectPage(&f.Stationen);
    renderer().flush();
    tick("PairFilterAktiv");
    click("AnzeigeFilterForm", "BOK");
    EXPECT_EQ(title("AnalyseForm"), LoadMessage(771));
    EXPECT_EQ(title("AufzeichnungForm"), LoadMessage(921));
}

} // namespace
