// The Profibus transfer window as a new user meets it, on the shipped Profibus demo, through the real Qt
// widgets under the offscreen platform: the program folder holds the real Dalvo.so and Lutrix.so with the
// installed bus-parameter images and image template, and the simulated DP master runs as the program
// `dpsim` serving its device socket. Every step is a mouse click on the real widgets: the tree's transfer
// button, connect, state, STOP, OPERATE, the selected master down, its image up into a new master. The
// image that comes up equals the one that went down byte for byte; closing writes the window's keys; the
// window with its status colours goes to build/tests/profi_transfer_window.png.
#include "configurator/profibus/tests/ProfiTransferFixture.h"

#include "platform/ui/qt/QtRenderer.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::ui::qt::testing::TopWindow;

class ProfiTransferQt : public ProfiTransfer {
protected:
    int argc = 1;
    char arg0[8] = "topaxa";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<platform::ui::qt::Renderer> renderer;
    std::unique_ptr<platform::ui::ScopedScriptedBoxes> qtBoxes;
    platform::fs::TempDir runtime{"profitrans-runtime"};
    pid_t dpsim = -1;

    void SetUp() override {
        ProfiTransfer::SetUp();
        const stdfs::path suite = SUITE_DIR;
        // The installation's files replace the test's own bus-parameter images.
        for (int code : {0, 1, 2, 3, 4, 6, 7, 8, 9}) {
            const auto name = "Trans" + std::to_string(code) + ".2bf";
            if (!stdfs::exists(suite / name))
                GTEST_SKIP() << "the build made no bus-parameter image " << name;
            ASSERT_TRUE(platform::fs::copyFile(suite / name, program.path() / name));
        }
        for (const char* file : {"img.2bf", "Dalvo.so", "Lutrix.so"}) {
            if (!stdfs::exists(suite / file)) GTEST_SKIP() << "the build made no " << file;
            ASSERT_TRUE(platform::fs::copyFile(suite / file, program.path() / file));
        }
        stdfs::copy(suite / "GSD", program.path() / "GSD", stdfs::copy_options::recursive);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        startDpsim();
        renderer = std::make_unique<platform::ui::qt::Renderer>(argc, argv);
        // The renderer's real boxes and dialogs give way to the scripted ones again.
        auto& app = platform::ui::application();
        qtBoxes = std::make_unique<platform::ui::ScopedScriptedBoxes>();
        auto d = std::make_unique<platform::ui::ScriptedFileDialogs>();
        dialogs = d.get();
        app.setFileDialogs(std::move(d));
        auto m = std::make_unique<platform::ui::ScriptedModal>();
        modal = m.get();
        app.setModal(std::move(m));
    }
    void TearDown() override {
        if (ProfiDPTransForm && ProfiDPTransForm->Visible()) ProfiDPTransForm->Close();
        ProfiTransfer::TearDown();
        qtBoxes.reset();
        renderer.reset();
        if (dpsim > 0) {
            ::kill(dpsim, SIGTERM);
            int status = 0;
            ::waitpid(dpsim, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    // The simulated DP master as the user starts it; it says so once its device socket is served.
    void startDpsim() {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        dpsim = ::fork();
        ASSERT_GE(dpsim, 0);
        if (dpsim == 0) {
            ::dup2(out[1], 1);
            const std::string program = std::string(SUITE_DIR) + "/dpsim";
            ::execl(program.c_str(), "dpsim", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char line[32] = {};
        ASSERT_GT(::read(out[0], line, sizeof line - 1), 0);
        ::close(out[0]);
        ASSERT_STREQ(line, "dpsim: serving\n");
    }

    QWidget* shownWindow(const char* form) {
        renderer->flush();
        QWidget* w = TopWindow(form);
        return w && w->isVisible() ? w : nullptr;
    }
    void click(const char* form, const char* button) {
        QWidget* w = shownWindow(form);
        ASSERT_NE(w, nullptr) << form;
        auto* b = w->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer->flush();
    }
    void typeInto(const char* name, const QString& text) {
        QWidget* w = shownWindow("ProfiDPTransForm");
        ASSERT_NE(w, nullptr);
        QLineEdit* edit = w->findChild<QLineEdit*>(name);
        if (!edit)
            if (auto* box = w->findChild<QComboBox*>(name)) edit = box->lineEdit();
        ASSERT_NE(edit, nullptr) << name;
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
        renderer->flush();
    }
    std::string shown(const char* edit) {
        QWidget* w = shownWindow("ProfiDPTransForm");
        auto* e = w ? w->findChild<QLineEdit*>(edit) : nullptr;
        return e ? e->text().toStdString() : "<none>";
    }
    // Ticks of the 1 ms timer until the field shows the text (at most `limit`); the ticks taken.
    int tickUntil(const char* edit, const std::string& text, int limit = 5000) {
        for (int n = 0; n < limit; ++n) {
            if (shown(edit) == text) return n;
            tick();
        }
        return -1;
    }
    // The colour in the middle of a status field's right half, as the window's picture shows it.
    static QColor fieldColour(const QImage& picture, QWidget* window, const char* edit) {
        auto* e = window->findChild<QLineEdit*>(edit);
        if (!e) return {};
        const QPoint at = e->mapTo(window, QPoint(e->width() * 3 / 4, e->height() / 2));
        return picture.pixelColor(at);
    }
};

TEST_F(ProfiTransferQt, NewUserWorksOnTheDemoMasterAndGetsBackWhatWentDown) {
    ASSERT_TRUE(openDemo()) << "the build made no Profibus demo";
    // The demo's bus timing is calculated first ("Calculate" and OK): the export refuses a LAN without it.
    select(root());
    Need<ui::Button>(*DBForm, "CalculateBus").Click();
    ok();
    ASSERT_GT(std::stoi(rows("LANS.DB", "Ttr").at(0)), 0);
    select(master());
    click("TVForm1", "BBCpTrans");
    ASSERT_NE(shownWindow("ProfiDPTransForm"), nullptr);
    // The demo's master is station 2 at 1500 kBd; this class-2 master takes address 120.
    typeInto("ProfiDPLokaleAdr", "120");
    typeInto("ProfiDPRemoteAdr", "2");
    typeInto("Baudrate", "1500");
    click("ProfiDPTransForm", "BConnect");
    ASSERT_EQ(shown("Info"), text(1724)) << shown("Info");
    // At once, before the master confirmed its start: the request waits for it.

    // The state, STOP, state, OPERATE, state.
    click("ProfiDPTransForm", "BState");
    EXPECT_GE(tickUntil("State", "STOP Mode"), 0) << shown("State");
    click("ProfiDPTransForm", "BRun");
    EXPECT_GE(tickUntil("State", text(1731)), 0) << shown("State");
    click("ProfiDPTransForm", "BState");
    EXPECT_GE(tickUntil("State", "OPERATING Mode"), 0) << shown("State");
    click("ProfiDPTransForm", "BStop");
    EXPECT_GE(tickUntil("State", text(1731)), 0);
    click("ProfiDPTransForm", "BState");
    EXPECT_GE(tickUntil("State", "STOP Mode"), 0);

    // The selected master down: exported into EXP$$$, sent in segments; the window in the middle of it,
    // with its status colours, into a picture.
    click("ProfiDPTransForm", "BDownload");
    for (auto& r : (*qtBoxes)->shown)
        ADD_FAILURE() << "a message box on the way: " << r.text;
    ASSERT_EQ(shown("Data"), text(1726)) << shown("Data");
    const auto sent = bytesOf(program.path() / "EXP$$$");
    ASSERT_GT(sent.size(), 5534u);
    tick(3);
    const stdfs::path png = stdfs::path(SUITE_BINARY_DIR) / "tests" / "profi_transfer_window.png";
    ASSERT_TRUE(renderer->grabToPng(*ProfiDPTransForm, png));
    {
        const QImage picture(QString::fromStdString(png.string()));
        QWidget* w = shownWindow("ProfiDPTransForm");
        EXPECT_EQ(fieldColour(picture, w, "Info"), QColor(0, 255, 0)) << "connected: lime";
        EXPECT_EQ(fieldColour(picture, w, "Data"), QColor(255, 255, 0)) << "job in progress: yellow";
        EXPECT_EQ(fieldColour(picture, w, "State"), QColor(255, 255, 255));
    }
    const std::string done = text(613) + " " + std::to_string(sent.size()) + " Bytes";
    EXPECT_GE(tickUntil("Data", done), 0) << shown("Data");
    EXPECT_EQ(ProfiDPTransForm->Connected, 0) << "a download ends the connection";
    EXPECT_EQ(ProfiDPTransForm->Baudrate.Text(), "1500");

    // Up into a new master: connected again, the image read into IMP$$$ and imported half a second later.
    const int masters = root()->Count();
    click("ProfiDPTransForm", "BConnect");
    ASSERT_EQ(shown("Info"), text(1724));
    click("ProfiDPTransForm", "BUpload");
    const std::string up = text(612) + " " + std::to_string(sent.size()) + " Bytes";
    EXPECT_GE(tickUntil("Data", up), 0) << shown("Data");
    EXPECT_EQ(bytesOf(program.path() / "IMP$$$"), sent) << "upload equals download byte for byte";
    EXPECT_GE(tickUntil("Data", text(1729), 600), 0) << shown("Data");
    ASSERT_EQ(root()->Count(), masters + 1) << "the image under a new DP master";
    // The new master holds the demo master's slaves and their modules.
    ui::TreeNode* copy = root()->Item(masters);
    TVForm1->ExpandFully(copy);
    EXPECT_EQ(captions(copy), captions(master()));
    for (int i = 0; i < copy->Count() && i < master()->Count(); ++i)
        EXPECT_EQ(captions(copy->Item(i)), captions(master()->Item(i))) << i;

    // Closed: the three boxes in the program's settings, the transfer buttons usable again.
    click("ProfiDPTransForm", "BSchliessen");
    EXPECT_EQ(shownWindow("ProfiDPTransForm"), nullptr);
    const auto ini = program.path() / "topaxa.ini";
    EXPECT_EQ(read(ini, "ProfiTrans", "LokaleAdr"), "120");
    EXPECT_EQ(read(ini, "ProfiTrans", "FremdeAdr"), "2");
    EXPECT_EQ(read(ini, "ProfiTrans", "Baudrate"), "1500");
    EXPECT_EQ(MForm->ProfiTransOpen, 0);
    EXPECT_TRUE(TVForm1->BBCpTrans.Enabled());
}

} // namespace
