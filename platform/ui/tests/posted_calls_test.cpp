// Calls posted from other threads run on the main thread, in the order posted, one at a time: by the
// model's RunPostedCalls (as a test drives it) and by the Qt renderer's loop on its own; an error a call
// raises ends at the application's handler and the next call still runs. Repaint shows changes at once.
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

TEST(PostedCalls, RunInPostedOrderOnTheMainThreadAndSurviveAnError) {
    auto& app = application();
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> ran;
    int errors = 0;
    app.OnException = [&](std::exception_ptr) { ++errors; };
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                app.PostCall([&, t, i] {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    ran.push_back(t * 1000 + i);
                });
        });
    for (auto& p : posters)
        p.join();
    app.PostCall([] { throw std::runtime_error("posted"); });
    app.PostCall([&] { ran.push_back(-1); });
    EXPECT_EQ(app.RunPostedCalls(), 402);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(ran.size(), 401u);
    EXPECT_EQ(ran.back(), -1);
    // Each poster's calls in its own order.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : ran)
            if (v >= 0 && v / 1000 == t) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
        EXPECT_EQ(last, 99);
    }
    EXPECT_EQ(app.RunPostedCalls(), 0);
    app.OnException = nullptr;
}

TEST(PostedCalls, TheQtLoopRunsThemAndRepaintShowsAFieldAtOnce) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    qt::Renderer renderer(argc, argv);
    auto& form = application().CreateForm<Form>("Window");
    form.SetBounds(10, 10, 200, 80);
    auto& edit = form.add<Edit>("Info");
    edit.SetBounds(10, 10, 150, 22);
    form.Show();
    renderer.flush();
    QLineEdit* line = nullptr;
    for (auto* top : QApplication::topLevelWidgets())
        if (!line) line = top->findChild<QLineEdit*>("Info");
    ASSERT_NE(line, nullptr);

    // A handler that changes the field and then blocks: Repaint has put the text on the widget first.
    edit.SetText("Connecting...");
    application().Repaint();
    EXPECT_EQ(line->text(), "Connecting...");

    std::atomic<bool> ran{false};
    std::thread poster([&] {
        application().PostCall([&] {
            edit.SetText("posted");
            ran = true;
        });
    });
    poster.join();
    QElapsedTimer t;
    t.start();
    while (!ran && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ran);
    renderer.flush();
    EXPECT_EQ(line->text(), "posted");
    application().DestroyForms();
}

} // namespace
