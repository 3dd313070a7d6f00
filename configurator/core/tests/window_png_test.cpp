// Topaxa's main window rendered by Qt under the offscreen platform: the menus in German and, after the
// language switch, in English; both renderings are written as PNG files.
#include "TopaxaFixture.h"

#include "configurator/core/MOpenFor.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenuBar>

namespace {

QStringList menuTitles() {
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == "MForm")
            if (auto* bar = top->findChild<QMenuBar*>()) {
                QStringList titles;
                for (auto* a : bar->actions())
                    titles << a->text();
                return titles;
            }
    return {};
}

TEST_F(Topaxa, MainWindowRendersTranslatedMenusToPng) {
    int argc = 1;
    char arg0[] = "topaxa";
    char* argv[] = {arg0, nullptr};
    platform::ui::qt::Renderer renderer(argc, argv);
    platform::ui::application().ScreenWidth = 1024;
    platform::ui::application().ScreenHeight = 768;
    auto scripted = std::make_unique<platform::ui::ScriptedModal>();
    platform::ui::application().setModal(std::move(scripted));
    start();
    renderer.flush();

    const auto german = stdfs::path(SUITE_BINARY_DIR) / "tests" / "topaxa_main_de.png";
    const auto english = stdfs::path(SUITE_BINARY_DIR) / "tests" / "topaxa_main_en.png";
    ASSERT_TRUE(renderer.grabToPng(*MForm, german));
    EXPECT_EQ(menuTitles(), (QStringList{"&Datei", "&Bearbeiten", "&Online", "&Extras", "Tools", "&?"}));

    MForm->MMenu_Englisch.Click();
    ASSERT_TRUE(renderer.grabToPng(*MForm, english));
    EXPECT_EQ(menuTitles().front(), "&File");
    EXPECT_EQ(menuTitles().size(), 6);

    QImage de(QString::fromStdString(german.string())), en(QString::fromStdString(english.string()));
    ASSERT_FALSE(de.isNull());
    EXPECT_EQ(de.width(), 628);
    EXPECT_NE(de, en); // the menu bar reads differently

    // The bus-type dialog in English, as a new project shows it.
    OpenForForm->Show();
    ASSERT_TRUE(
        renderer.grabToPng(*OpenForForm, stdfs::path(SUITE_BINARY_DIR) / "tests" / "topaxa_openfor_en.png"));
    EXPECT_EQ(OpenForForm->BusTyp.ItemIndex(), 1); // activated on the ticked bus type: Ethernet
    stop();
}

} // namespace
