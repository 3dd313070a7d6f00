// The tool bar of a variable table as the user sees it: every button without a caption shows a picture of
// the program folder's icon folder, drawn into the real Qt button.
#include "vartable/tests/VelmoFixture.h"

#include <QImage>
#include <QToolButton>

#include <set>

namespace {

using namespace velmo_testing;

TEST_F(Velmo, TheTableToolBarButtonsShowPictures) {
    start();
    TSSVForm& table = *DynamicForms.Table(1);
    table.Show();
    renderer().flush();
    QWidget* w = TopWindow("SSVForm1");
    ASSERT_NE(w, nullptr);
    for (const char* name : {"Connect", "SteuVar", "Save", "Load", "Optionen", "Aufzeichnung", "Help"}) {
        auto* button = w->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name << " is no picture button";
        ASSERT_FALSE(button->icon().isNull()) << name;
        // The picture has something drawn: not one colour all over.
        const QImage picture = button->icon().pixmap(24, 24).toImage();
        ASSERT_FALSE(picture.isNull()) << name;
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                colours.insert(picture.pixel(x, y));
        EXPECT_GE(colours.size(), 2u) << name << " is a blank square";
    }
}

} // namespace
