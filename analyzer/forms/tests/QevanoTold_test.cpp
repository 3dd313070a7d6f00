// A filter that is on is told in the window titles in either language: the frame list filtered to all
// TPDUs but CR and the capture window's station-pair filter on, through the filter dialog's own check boxes,
// then Extras -> Englisch and back to Deutsch; the titles read from the real Qt windows.
#include "QevanoFixture.h"

#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "common/MMessage.h"
#include "platform/ini/ini.h"

#include <QAction>
#include <QCheckBox>

#include <sys/stat.h>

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

// Opening a capture file that cannot be one, in either language: the file is named with why, and the frames
// shown stay. Names at which no plain file lies (a FIFO held the window up until something wrote into
// it) and damaged copies of a capture file the window saved, each at one part of its header or records.
TEST_F(Qevano, ACaptureFileThatIsRefusedIsNamedWithWhy) {
    captureAndAnalyse(golden());
    const stdfs::path good = dir.path() / "good.cap";
    files().answer(good.string());
    MForm->MMenu_SpeichernClick();
    const std::string bytes = platform::fs::readFile(good).value_or("");
    ASSERT_GT(bytes.size(), 16u);
    std::uint32_t count = 0; // the header's frame count, little-endian at 12
    for (int i = 3; i >= 0; --i)
        count = count << 8 | static_cast<std::uint8_t>(bytes[12 + i]);
    const std::string frames = std::to_string(count);
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.cap").c_str(), 0600), 0);
    stdfs::create_directory(dir.path() / "folder.cap");
    stdfs::create_symlink("loop.cap", dir.path() / "loop.cap");
    const auto damaged = [&](const char* name, std::size_t at, std::string with, std::size_t keep = 0) {
        std::string b = bytes.substr(0, keep ? keep : bytes.size());
        if (!with.empty()) b.replace(at, with.size(), with);
        EXPECT_TRUE(platform::fs::atomicReplace(dir.path() / name, b));
        return name;
    };
    const std::string most = std::to_string((bytes.size() - 16) / 32);
    const struct Case {
        std::string name;
        unsigned message, reason;
        std::vector<std::string> arguments;
    } cases[] = {
        {"fifo.cap", 5806, 5809, {}},
        {"folder.cap", 5806, 5808, {}},
        {"loop.cap", 5806, 5810, {}},
        {"gone.cap", 5806, 5807, {}},
        {damaged("header.cap", 0, "", 10), 5813, 5814, {}},
        {damaged("tag.cap", 1, "X"), 5813, 5815, {}},
        {damaged("slot.cap", 10, std::string(2, '\0')), 5813, 5816, {"0", "33"}},
        {damaged("count.cap", 12, "\xff\xff\xff\x7f"), 5813, 5817, {"2147483647", most}},
        {damaged("cut.cap", 0, "", bytes.size() - 1), 5813, 5818, {frames, frames}},
    };
    const std::size_t shown = AnalyseForm->List.lines().size();
    ASSERT_GT(shown, 0u);
    for (const char* menu : {"MMenu_Englisch", "MMenu_Deutsch"}) {
        auto* item = WidgetIn<QAction>("MForm", menu);
        ASSERT_NE(item, nullptr);
        item->trigger();
        renderer().flush();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(menu) + " " + c.name);
            const stdfs::path file = dir.path() / c.name;
            std::string reason = LoadMessage(c.reason);
            for (const std::string& a : c.arguments)
                reason = FormatMessageText(reason, a);
            boxes().shown.clear();
            files().answer(file.string());
            MForm->MMenu_ProjektClick();
            ASSERT_EQ(boxes().shown.size(), 1u);
            EXPECT_EQ(boxes().shown[0].text,
                      FormatMessageText(LoadMessage(c.message), {file.string(), reason}));
            EXPECT_EQ(AnalyseForm->List.lines().size(), shown);
        }
    }
}

// The language switch of the menu lasts until Qevano ends, as the README says: started in either language,
// switched to the other and closed, it starts again in the language of topaxa.ini, which keeps its word.
TEST_F(Qevano, TheMenusLanguageSwitchIsNotWrittenAtTheEnd) {
    const struct {
        const char* language;
        const char* other;   // the menu item switched to
        const char* caption; // the capture window's caption in `language`
    } cases[] = {{"German", "MMenu_Englisch", "Aufzeichnung"}, {"English", "MMenu_Deutsch", "Capture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        settingsFile(std::string("[Parameter]\nLanguage=") + c.language + "\n");
        start();
        EXPECT_EQ(AufzeichnungForm->Caption(), c.caption);
        WidgetIn<QAction>("MForm", c.other)->trigger();
        renderer().flush();
        EXPECT_NE(AufzeichnungForm->Caption(), c.caption);
        MForm->Close();
        DestroyForms();
        ProgramIni.reset();
        EXPECT_EQ(platform::ini::IniFile(dir.path() / "topaxa.ini").ReadString("Parameter", "Language", ""),
                  c.language);
        start();
        EXPECT_EQ(AufzeichnungForm->Caption(), c.caption);
        MForm->Close();
        DestroyForms();
        ProgramIni.reset();
    }
}

} // namespace
