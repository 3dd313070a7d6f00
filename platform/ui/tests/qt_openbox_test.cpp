// The renderer's windows on a real X server with a real window manager (Xvfb and openbox, started by the
// test): a window without a close box stays when the user closes it with the window manager's key
// (Alt+F4), one with a close box closes; a box asked by a stay-on-top window lies above it in the window
// manager's stacking order, and so does a window opened from it while that one is shown; windows that
// merely come up while a stay-on-top window is active keep their own layer; a window shown again keeps its
// place and size. Skipped where Xvfb, openbox, xprop, xwininfo or xdotool are missing.
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform::ui;

namespace {

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

// Waits until `ready` holds, looking again every 20 ms for at most `limit` (the X server and the window
// manager answer within a few hundred milliseconds; the limit only ends a broken run).
template <class F> bool waitFor(F ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(20);
    }
    return true;
}

pid_t spawn(const std::vector<std::string>& args, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
}

class Openbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* p : {"Xvfb", "openbox", "xprop", "xdotool", "xwininfo"})
            if (!onPath(p)) {
                missing_ = std::string(p) + " is not installed";
                return;
            }
        // The X server names the free display it took on the pipe once it accepts clients.
        int fds[2];
        if (pipe(fds) != 0) {
            missing_ = "no pipe";
            return;
        }
        xvfb_ = spawn(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            missing_ = "Xvfb did not start";
            return;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        openbox_ = spawn({"openbox", "--sm-disable"});
        static int argc = 1;
        static char arg0[] = "openbox-test";
        static char* argv[] = {arg0, nullptr};
        renderer_ = new qt::Renderer(argc, argv);
        // The window manager is up once it names its check window on the root window. Now and then openbox
        // cannot open a display whose server has just started beside others, though the server answers: it
        // ends at once and is started again.
        for (int attempt = 1;; ++attempt) {
            bool ended = false;
            const bool up = waitFor([&] {
                ended = waitpid(openbox_, nullptr, WNOHANG) == openbox_;
                return ended ||
                       run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
            });
            if (up && !ended) break;
            if (ended) openbox_ = -1;
            if (!ended || attempt == 5 || run("xprop -root").empty()) {
                missing_ = "openbox did not start";
                break;
            }
            std::fprintf(stderr,
                         "openbox ended at its start on %s, which the X server serves: started again\n",
                         display_.c_str());
            openbox_ = spawn({"openbox", "--sm-disable"});
        }
    }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
        for (pid_t pid : {openbox_, xvfb_})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << missing_;
    }
    void TearDown() override { application().DestroyForms(); }

    static QWidget* windowNamed(const char* name) {
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == name) return top;
        return nullptr;
    }
    static std::string winId(const char* name) {
        auto* w = windowNamed(name);
        return w ? std::to_string(w->winId()) : "0";
    }
    // The frame extents the window manager puts on the window as "left, right, top, bottom"; empty where
    // there are none.
    static std::string extents(const std::string& id) {
        const std::string text = run("xprop -id " + id + " _NET_FRAME_EXTENTS");
        const auto at = text.find("= ");
        return at == std::string::npos ? std::string() : text.substr(at + 2, text.find('\n') - at - 2);
    }
    // The form is shown and the window manager framed it: it names the window's state Normal and has put
    // a frame around it. A window it let go (hidden) has no state and keeps extents of 0, 0, 0, 0, so a
    // window shown again is not taken for framed before the window manager has taken it on anew. A window
    // mapped while openbox still starts up can go unmanaged: it is mapped once more.
    static bool framed(const char* name) {
        const auto isFramed = [name] {
            renderer_->flush();
            const std::string id = winId(name);
            if (run("xprop -id " + id + " WM_STATE").find("window state: Normal") == std::string::npos)
                return false;
            const std::string frame = extents(id);
            return !frame.empty() && frame != "0, 0, 0, 0";
        };
        if (waitFor(isFramed, std::chrono::seconds(3))) return true;
        if (auto* w = windowNamed(name)) {
            w->hide();
            w->show();
        }
        return waitFor(isFramed);
    }
    static Form& window(const char* name, int left, unsigned icons, bool onTop = false) {
        auto& f = application().CreateForm<Form>(name);
        f.SetBounds(left, 100, 260, 200);
        f.BorderIcons = icons;
        f.StayOnTop = onTop;
        f.SetCaption(name);
        f.Show();
        return f;
    }

    // Where the window's frame lies on the screen as the X server and the window manager tell it: the
    // client area's place less the frame's left and top.
    static QPoint frameOnScreen(const char* name) {
        const std::string id = winId(name);
        const std::string where = run("xwininfo -id " + id);
        int x = 0, y = 0, left = 0, right = 0, top = 0;
        const auto at = where.find("Absolute upper-left X:");
        if (at == std::string::npos ||
            std::sscanf(where.c_str() + at, "Absolute upper-left X: %d Absolute upper-left Y: %d", &x, &y) !=
                2 ||
            std::sscanf(extents(id).c_str(), "%d, %d, %d", &left, &right, &top) != 3)
            return {-1, -1};
        return {x - left, y - top};
    }
    // A window id as the window manager's lists write it.
    static std::string hex(const std::string& id) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", std::stoul(id));
        return std::string(text);
    }
    // Whether the window `id` lies above the window `below` in the window manager's stacking order (bottom
    // to top); `stacking` gets the order for the failure message.
    static bool stackedAbove(const std::string& id, const std::string& below, std::string& stacking) {
        stacking = run("xprop -root _NET_CLIENT_LIST_STACKING");
        const auto at = stacking.find(hex(id));
        return at != std::string::npos && at > stacking.find(hex(below));
    }
    // A click of the user on a widget (through the program's event filters, as the X input arrives).
    static void userClick(QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton); }
    // Whether the window manager keeps the window above the others (its state as the window manager
    // writes it); `state` gets that state for the failure message.
    static bool keptOnTop(const char* name, std::string& state) {
        renderer_->flush();
        state = run("xprop -id " + winId(name) + " _NET_WM_STATE");
        return state.find("_NET_WM_STATE_ABOVE") != std::string::npos;
    }

    inline static std::string missing_, display_;
    inline static pid_t xvfb_ = -1, openbox_ = -1;
    inline static qt::Renderer* renderer_ = nullptr;
};

TEST_F(Openbox, AltF4LeavesAWindowWithoutACloseBoxAndClosesOneWithIt) {
    auto& main = window("Main", 0, biSystemMenu | biMinimize);
    auto& tree = window("Tree", 300, biMinimize | biMaximize);
    auto& other = window("Other", 600, biSystemMenu | biMinimize | biMaximize);
    for (const char* name : {"Main", "Tree", "Other"})
        ASSERT_TRUE(framed(name)) << name << " " << run("xprop -id " + winId(name));
    // The requests reach the program in order: once the second window has closed, the first one's request
    // has been answered too.
    for (auto* f : {&tree, &other})
        run("xdotool windowactivate --sync " + winId(f->Name().c_str()) + " key --clearmodifiers alt+F4");
    EXPECT_TRUE(waitFor([&] { return !other.Visible(); }));
    EXPECT_TRUE(tree.Visible());
    EXPECT_FALSE(other.Visible());
    EXPECT_TRUE(main.Visible());
}

// The frame hints a window puts on itself: a window without a system menu offers no close function, the
// others do. openbox lists the close action for every normal window whatever the hints say (it never lets
// them take the close box away), so the one without stays when asked to close (the test above); a window
// manager that honours the hints offers no close at all.
TEST_F(Openbox, OnlyAWindowWithASystemMenuOffersToClose) {
    window("Main", 0, biSystemMenu | biMinimize);
    window("Tree", 300, biMinimize | biMaximize);
    window("Other", 600, biSystemMenu | biMinimize | biMaximize);
    for (const char* name : {"Main", "Tree", "Other"})
        ASSERT_TRUE(framed(name)) << name;
    // _MOTIF_WM_HINTS: flags, functions, decorations, ...; bit 0 of the flags makes the functions count,
    // 0x20 of the functions is close.
    const auto offersClose = [](const char* name) {
        const std::string hints = run("xprop -id " + winId(name) + " _MOTIF_WM_HINTS");
        const auto at = hints.find('=');
        if (at == std::string::npos) return true; // no hints: every function
        unsigned long flags = 0, functions = 0;
        if (std::sscanf(hints.c_str() + at + 1, " %lx, %lx", &flags, &functions) != 2) return true;
        return !(flags & 1) || (functions & 0x21) != 0;
    };
    EXPECT_TRUE(offersClose("Main"));
    EXPECT_FALSE(offersClose("Tree")) << run("xprop -id " + winId("Tree") + " _MOTIF_WM_HINTS");
    EXPECT_TRUE(offersClose("Other"));
    for (const char* name : {"Main", "Other"})
        EXPECT_NE(run("xprop -id " + winId(name) + " _NET_WM_ALLOWED_ACTIONS").find("_NET_WM_ACTION_CLOSE"),
                  std::string::npos)
            << name;
}

TEST_F(Openbox, ABoxOrWindowOfAStayOnTopWindowLiesAboveIt) {
    window("Main", 0, biSystemMenu | biMinimize);
    auto& transfer = window("Transfer", 300, biSystemMenu, true);
    for (const char* name : {"Upload", "Ident"}) {
        auto& b = transfer.add<Button>(name);
        b.SetCaption(name);
        b.SetBounds(std::string(name) == "Upload" ? 10 : 100, 10, 80, 25);
    }
    auto& ident = application().CreateForm<Form>("Ident");
    ident.SetBounds(0, 0, 200, 150);
    control<Button>(transfer, "Ident")->OnClick = [&](Component&) { ident.Show(); };
    control<Button>(transfer, "Upload")->OnClick = [&](Component&) {
        messageBoxes().show(
            {BoxKind::Warning, BoxButtons::Ok, "Die Busadresse 2 ist bereits belegt.", "", 0});
    };
    ASSERT_TRUE(framed("Transfer"));
    const std::string transferId = hex(winId("Transfer"));
    const auto aboveTransfer = [&](const std::string& id, std::string& stacking) {
        return stackedAbove(id, winId("Transfer"), stacking);
    };
    const auto click = [](const char* name) {
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == "Transfer")
                if (auto* b = top->findChild<QPushButton*>(name)) QTest::mouseClick(b, Qt::LeftButton);
    };

    std::string stacking;
    click("Ident");
    EXPECT_TRUE(framed("Ident"));
    EXPECT_TRUE(waitFor([&] { return aboveTransfer(winId("Ident"), stacking); }, std::chrono::seconds(5)))
        << stacking << " transfer " << transferId;

    // While the box is up: once the window manager stacks it, where it lies.
    bool boxAbove = false;
    int ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible()) continue;
            boxAbove = aboveTransfer(std::to_string(box->winId()), stacking);
            if (!boxAbove && ++ticks < 250) return; // not stacked yet
            poll.stop();
            box->button(QMessageBox::Ok)->click();
            return;
        }
    });
    poll.start(20);
    click("Upload");
    EXPECT_TRUE(boxAbove) << stacking << " transfer " << transferId;
}

// Every box that the program opens while one of its stay-on-top windows is shown lies above that window,
// whatever opened it: a row of boxes of one handler, each answered by the user's click (the window manager
// moves the focus away from each box that goes), and a box of a timer while the user works in the main
// window.
TEST_F(Openbox, EveryBoxWhileAStayOnTopWindowIsShownLiesAboveIt) {
    auto& main = window("Main", 0, biSystemMenu | biMinimize);
    auto& transfer = window("Transfer", 300, biSystemMenu, true);
    auto& upload = transfer.add<Button>("Upload");
    upload.SetCaption("Upload");
    upload.SetBounds(10, 10, 80, 25);
    upload.OnClick = [](Component&) {
        for (int address : {2, 3, 4})
            messageBoxes().show({BoxKind::Warning, BoxButtons::Ok,
                                 "Die Busadresse " + std::to_string(address) + " ist bereits belegt.", "",
                                 0});
    };
    auto& menu = main.add<Button>("Menu");
    menu.SetCaption("Menu");
    menu.SetBounds(10, 10, 80, 25);
    ASSERT_TRUE(framed("Main"));
    ASSERT_TRUE(framed("Transfer"));
    const auto button = [](const char* form, const char* name) -> QWidget* {
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == form) return top->findChild<QPushButton*>(name);
        return nullptr;
    };

    // Each box, once the window manager has stacked it (or after 5 s), is noted and answered by a click.
    struct Answered {
        std::string text, stacking;
        bool above = false;
    };
    std::vector<Answered> answered;
    // The box answered last: a box that goes may leave a later one at its address.
    QPointer<QMessageBox> current;
    int ticks = 0;
    // Ticks since the box answered last was clicked: on a busy machine the click can land before the box
    // takes input, and the box then stays; it is clicked again (not noted twice) after a second.
    int sinceClick = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible()) continue;
            if (box == current) {
                if (++sinceClick % 50 == 0) userClick(*box->button(QMessageBox::Ok));
                continue;
            }
            std::string stacking;
            const bool above = stackedAbove(std::to_string(box->winId()), winId("Transfer"), stacking);
            if (!above && ++ticks < 250) return;
            ticks = 0;
            current = box;
            sinceClick = 0;
            answered.push_back({box->text().toStdString(), stacking, above});
            userClick(*box->button(QMessageBox::Ok));
            return;
        }
    });
    poll.start(20);

    ASSERT_NE(button("Transfer", "Upload"), nullptr);
    userClick(*button("Transfer", "Upload"));
    ASSERT_TRUE(waitFor([&] { return answered.size() == 3; }));
    for (auto& a : answered)
        EXPECT_TRUE(a.above) << a.text << "\n" << a.stacking << " transfer " << hex(winId("Transfer"));

    // The user clicks into the main window; a timer then has something to say.
    userClick(*button("Main", "Menu"));
    QTimer::singleShot(0, [] {
        messageBoxes().show({BoxKind::Information, BoxButtons::Ok, "Zeitablauf", "", 0});
    });
    ASSERT_TRUE(waitFor([&] { return answered.size() == 4; }));
    EXPECT_TRUE(answered.back().above) << answered.back().stacking << " transfer " << hex(winId("Transfer"));
    EXPECT_TRUE(waitFor([&] { return !QApplication::activeModalWidget(); }));
}

// The program's windows shown while its stay-on-top info window is up and active (a slow start) keep their
// own layer: they do not cover every other program's windows, neither while the info window is shown nor
// after it has gone.
TEST_F(Openbox, WindowsShownWhileAStayOnTopWindowIsActiveKeepTheirOwnLayer) {
    auto& info = window("Info", 380, 0, true);
    ASSERT_TRUE(framed("Info"));
    run("xdotool windowactivate --sync " + winId("Info"));
    ASSERT_TRUE(waitFor([] { return QApplication::activeWindow() == windowNamed("Info"); }));
    window("Main", 0, biSystemMenu | biMinimize);
    window("Tree", 700, biMinimize | biMaximize);
    std::string state;
    for (const char* name : {"Main", "Tree"}) {
        ASSERT_TRUE(framed(name)) << name;
        EXPECT_FALSE(keptOnTop(name, state)) << name << ": " << state;
    }
    EXPECT_TRUE(keptOnTop("Info", state)) << state;
    info.Close();
    for (const char* name : {"Main", "Tree"})
        EXPECT_FALSE(keptOnTop(name, state)) << name << ": " << state;
}

// A window opened from a stay-on-top window stays on top with it only while that window is shown: when
// it closes, the window drops back to its own layer, where it is.
TEST_F(Openbox, AWindowOnTopWithItsOwnerDropsBackWhenTheOwnerCloses) {
    auto& transfer = window("Transfer", 300, biSystemMenu, true);
    auto& open = transfer.add<Button>("Ident");
    open.SetCaption("Ident");
    open.SetBounds(10, 10, 80, 25);
    auto& ident = application().CreateForm<Form>("Ident");
    ident.SetBounds(0, 0, 200, 150);
    ident.SetCaption("Ident");
    open.OnClick = [&](Component&) { ident.Show(); };
    ASSERT_TRUE(framed("Transfer"));
    auto* button = windowNamed("Transfer")->findChild<QPushButton*>("Ident");
    ASSERT_NE(button, nullptr);
    userClick(*button);
    ASSERT_TRUE(framed("Ident"));
    std::string state;
    EXPECT_TRUE(waitFor([&] { return keptOnTop("Ident", state); })) << state;
    const std::string before = run("xdotool getwindowgeometry " + winId("Ident"));

    transfer.Close();
    EXPECT_TRUE(waitFor([&] { return !keptOnTop("Ident", state); }, std::chrono::seconds(5))) << state;
    EXPECT_TRUE(ident.Visible());
    EXPECT_TRUE(windowNamed("Ident")->isVisible());
    EXPECT_EQ(run("xdotool getwindowgeometry " + winId("Ident")), before);
}

// A window hidden and shown again (the parameter window when another project opens) comes back where the
// program put it, with its size: it does not move by its frame each time it is shown, and what the window
// system reports while the window manager frames it anew (the client area at the screen's corner, the size
// from before) is not taken for the user's move or size.
TEST_F(Openbox, AWindowShownAgainKeepsThePlaceAndSizeItWasGiven) {
    auto& main = window("Main", 0, biSystemMenu | biMinimize);
    auto& f = application().CreateForm<Form>("Parameter");
    f.Border = BorderStyle::Single;
    f.BorderIcons = biSystemMenu;
    f.SetBounds(600, 340, 353, 420);
    f.Show();
    ASSERT_TRUE(framed("Main"));
    ASSERT_TRUE(framed("Parameter"));
    struct Bounds {
        int left, top, width, height;
        bool operator==(const Bounds&) const = default;
    };
    const auto bounds = [&] { return Bounds{f.Left(), f.Top(), f.Width(), f.Height()}; };
    // What the window system reports meanwhile depends on whether the window manager has let the window
    // go before it is shown again: it is shown again after pauses from none to a fifth of a second.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        f.Hide();
        renderer_->flush();
        f.SetCaption("Parameter " + std::to_string(round)); // the form changes while it is hidden
        renderer_->flush();
        QTest::qWait(round % 10 * 20);
        f.Show();
        ASSERT_TRUE(framed("Parameter"));
        // The window lies there on the screen once the window manager has framed it again (the X server
        // and the window manager tell it: the widget's own frame geometry keeps the frame it last knew
        // until the window moves) ...
        QPoint at;
        EXPECT_TRUE(waitFor([&] { return (at = frameOnScreen("Parameter")) == QPoint(600, 340); }))
            << at.x() << "," << at.y();
        // ... and what the window system reported until then, every event of it delivered, does not move
        // the form.
        QGuiApplication::sync();
        const Bounds now = bounds();
        EXPECT_TRUE((now == Bounds{600, 340, 353, 420}))
            << now.left << "," << now.top << " " << now.width << "x" << now.height;
    }
    EXPECT_TRUE(main.Visible());
}

} // namespace
