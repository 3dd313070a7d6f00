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

// The application object, its clock and MGlobalRecord are process-wide, so TearDown takes the
// handler and the forms out again. The two members are constructed before SetUp and destroyed
// after TearDown, so message boxes are scripted for as long as the handler is installed.
class ApplicationErrors : public ::testing::Test {
protected:
    void SetUp() override {
        folder.installRealLibraries();
        // The library is named before LoadLanguageDll uses the name. If loading fails, the fatal
        // assertion keeps the test body from running, since the expected texts all come from
        // LoadMessage.
        MGlobalRecord.LanguageLibrary = "Deutsch.Dll";
        LoadLanguageDll();
        ASSERT_TRUE(LanguageLibraryHandle.loaded());
        InstallApplicationExceptionHandler();
    }
    void TearDown() override {
        ui::application().OnException = nullptr;
        ui::application().DestroyForms();
        // The timer test puts in a clock that lives only in its body, so later tests need the
        // system clock back.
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
        // Whether stderr must get a log entry: not for the file error 5302, but for the internal
        // error 5318.
        bool logged;
    } cases[] = {
        {"damaged table that names no file",
         [] { throw tbl::TableError(tbl::ErrorKind::Damaged, "LANS.DB damaged"); }, 5302, false},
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
        // Dispatch passes whatever the callable throws to the installed handler, even the int 42,
        // which a catch of std::exception would not take.
        ui::application().Dispatch(c.raise);
        // The capture ends before the first assertion, since a failed ASSERT returns at once and
        // would leave stderr redirected.
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes->shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes->shown[0].text, LoadMessage(c.message)) << c.what;
        EXPECT_EQ(boxes->shown[0].kind, ui::BoxKind::Error) << c.what;
        EXPECT_EQ(!log.empty(), c.logged) << c.what << ": " << log;
    }
}

// A refusal of the table layer that reaches the handler names its cause with what the error knows: the log
// and what is wrong with it, the table the system refuses, the table with a password, a keyed table that is
// only read, a table's name taken by no file, a damaged table; another program's transaction says that
// another program is changing the project.
TEST_F(ApplicationErrors, TableRefusalsAreShownByName) {
    namespace tbl = platform::table;
    using tbl::ErrorKind;
    using tbl::LogFault;
    const std::string log = "/p/Profibus/.tables.txn", lans = "/p/Profibus/LANS.DB";
    // Expected texts are built from the catalogue, so rewording a message does not break the test.
    // A refused log nests two messages: 5383 takes the path and, as its cause, the text of 5384 to
    // 5388 or 5700.
    auto text = [](unsigned n, std::initializer_list<std::string> arguments) {
        return FormatMessageText(LoadMessage(n), arguments);
    };
    struct Case {
        const char* what;
        // The path decides how much the box can say: a Damaged error without one gives the general
        // 5302 in the test above, while here it gives 5715 with the path filled in.
        tbl::TableError error;
        std::string shown;
    } cases[] = {
        {"log of a later form",
         {ErrorKind::LogRefused, "", log, LogFault::LaterForm},
         text(5383, {log, LoadMessage(5384)})},
        {"damaged log",
         {ErrorKind::LogRefused, "", log, LogFault::Damaged},
         text(5383, {log, LoadMessage(5385)})},
        {"log of the earlier form",
         {ErrorKind::LogRefused, "", log, LogFault::EarlierForm},
         text(5383, {log, LoadMessage(5386)})},
        {"log beyond its files",
         {ErrorKind::LogRefused, "", log, LogFault::Beyond},
         text(5383, {log, LoadMessage(5387)})},
        {"unreadable log",
         {ErrorKind::LogRefused, "", log, LogFault::Unreadable},
         text(5383, {log, LoadMessage(5388)})},
        {"no plain file in the log's place",
         {ErrorKind::LogRefused, "", log, LogFault::NotPlain},
         text(5383, {log, LoadMessage(5700)})},
        {"table the system refuses", {ErrorKind::Denied, "", lans}, text(5390, {lans})},
        {"table with a password", {ErrorKind::Password, "", lans}, text(5391, {lans})},
        {"keyed table", {ErrorKind::ReadOnly, "", lans}, text(5712, {lans})},
        {"table that is no file", {ErrorKind::NotAFile, "", lans}, text(5714, {lans})},
        {"damaged table", {ErrorKind::Damaged, "", lans}, text(5715, {lans})},
        {"table with a damaged blob file", {ErrorKind::BlobDamaged, "", lans}, text(5715, {lans})},
        {"another program's transaction",
         {ErrorKind::Locked, "", "/p/Profibus", LogFault::None, "treechange (Prozess 4711)"},
         LoadMessage(7383)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->shown.clear();
        ui::application().Dispatch([&] { throw c.error; });
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, c.shown);
        // Only the message about another program's transaction is information; the other refusals
        // are errors.
        EXPECT_EQ(boxes->shown[0].kind,
                  c.shown == LoadMessage(7383) ? ui::BoxKind::Information : ui::BoxKind::Error);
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
        // The count goes up before the throw, so the failing tick is counted too.
        if (++ticks == 1) throw platform::table::TableError(platform::table::ErrorKind::Io, "write failed");
    };
    for (int i = 0; i < 3; ++i) {
        // Each step is exactly one interval, so one tick falls due per pass: the first throws, the
        // second and third do not, which gives three ticks and one box.
        clock.advance(100);
        ui::application().ProcessTimers();
    }
    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, LoadMessage(5302));
}

} // namespace
