// The GUI programs' application-level error handler: errors that reach the loop from an event handler or
// a timer show the file error or the internal program error, and the loop goes on.
#include "common/MException.h"
#include "common/MMessage.h"

#include "ProgramFolder.h"
#include "platform/table/table.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;

namespace {

class ApplicationErrors : public ::testing::Test {
protected:
    void SetUp() override {
        folder.installRealLibraries();
        MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
        LoadLanguageDll();
        ASSERT_TRUE(LanguageLibraryHandle.loaded());
        InstallApplicationExceptionHandler();
    }
    void TearDown() override {
        ui::application().OnException = nullptr;
        ui::application().DestroyForms();
        ui::application().setClock(platform::clock::systemClock());
    }
    ProgramFolder folder;
    ui::ScopedScriptedBoxes boxes;
};

TEST_F(ApplicationErrors, TableAndFileErrorsShowTheFileErrorOthersTheInternalError) {
    namespace tbl = platform::table;
    struct Case {
        const char* what;
        std::function<void()> raise;
        unsigned message;
        bool logged;
    } cases[] = {
        {"damaged table", [] { throw tbl::TableError(tbl::ErrorKind::Damaged, "LANS.DB damaged"); }, 5302,
         false},
        {"unwritable file",
         [] {
             throw std::filesystem::filesystem_error("copy",
                                                     std::make_error_code(std::errc::permission_denied));
         },
         5302, false},
        {"anything else", [] { throw std::out_of_range("vector::at"); }, 5318, true},
        {"not even an exception", [] { throw 42; }, 5318, true},
    };
    for (auto& c : cases) {
        boxes->shown.clear();
        testing::internal::CaptureStderr();
        ui::application().Dispatch(c.raise);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes->shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes->shown[0].text, LoadMessage(c.message)) << c.what;
        EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Error) << c.what;
        EXPECT_EQ(!log.empty(), c.logged) << c.what << ": " << log;
    }
}

TEST_F(ApplicationErrors, AFailingTimerShowsTheFileErrorOnceAndKeepsTicking) {
    platform::clock::FakeClock clock;
    ui::application().setClock(clock);
    auto& form = ui::application().CreateForm<ui::Form>("Poll");
    auto& timer = form.add<ui::Timer>("Timer1");
    timer.SetInterval(100);
    int ticks = 0;
    timer.OnTimer = [&](ui::Component&) {
        if (++ticks == 1) throw platform::table::TableError(platform::table::ErrorKind::Io, "write failed");
    };
    for (int i = 0; i < 3; ++i) {
        clock.advance(100);
        ui::application().ProcessTimers();
    }
    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, LoadMessage(5302));
}

} // namespace
