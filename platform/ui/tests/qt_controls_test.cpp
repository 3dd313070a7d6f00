// The controls the analyzer's windows added, driven by real Qt input under the offscreen platform: spin
// edits clamp, a track bar acts at once, a splitter follows a drag, a multi-select list takes Ctrl clicks,
// grid cells take typed text, a monospace font reaches the widget, a button that stays down looks down, and
// the timer pump wakes when the next timer is due instead of at the next multiple of its own period.
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

template <class W> W* widget(const char* name) {
    for (auto* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name)
            if (auto* w = qobject_cast<W*>(top)) return w;
        if (auto* w = top->findChild<W*>(name)) return w;
    }
    return nullptr;
}

// A dialog with every new control: spin edit 0..1550, track bar 10..100, a multi-select list, an
// editable two-column grid, a dump grid in a fixed-pitch font, and two panels joined by a splitter.
struct ControlsForm : Form {
    SpinEdit& spin = add<SpinEdit>("Framegroesse");
    TrackBar& track = add<TrackBar>("QevSpeed");
    ListBox& list = add<ListBox>("ProtBoxDest");
    StringGrid& pairs = add<StringGrid>("FilterPairGrid");
    StringGrid& dump = add<StringGrid>("HexGrid");
    Panel& above = add<Panel>("DetailsPanel");
    Splitter& split = add<Splitter>("Split");
    Panel& below = add<Panel>("HexPanel");
    Button& start = add<Button>("StatVar");
    std::vector<int> speeds;
    std::vector<std::string> edits;

    ControlsForm() : Form("ControlsForm") {
        SetBounds(10, 10, 640, 600);
        spin.SetBounds(10, 10, 100, 24);
        spin.SetRange(0, 1550);
        spin.SetValue(256);
        track.SetBounds(120, 10, 200, 30);
        track.SetRange(10, 100);
        track.SetPosition(35);
        track.OnChange = [this](Component&) { speeds.push_back(track.Position()); };
        list.SetBounds(10, 50, 150, 120);
        list.MultiSelect = true;
        list.SetItems({"Iso-Tp (H1)", "Tcp-Ip 802.2", "Tcp-Ip Ethernet", "Netware"});
        pairs.SetBounds(170, 50, 300, 200);
        pairs.SetColCount(2);
        pairs.SetRowCount(11);
        pairs.FixedCols = 0;
        pairs.Editing = true;
        pairs.SetColWidth(0, 130);
        pairs.OnSetEditText = [this](Component&, int col, int row, const std::string& text) {
            edits.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + text);
        };
        dump.SetBounds(480, 50, 150, 100);
        dump.FontFixedPitch = true;
        dump.FontHeight = 12;
        above.SetBounds(10, 300, 600, 100);
        split.SetBounds(10, 400, 600, 6);
        below.SetBounds(10, 406, 600, 150);
        split.Above = &above;
        split.Below = &below;
        split.MinSize = 40;
        start.SetBounds(500, 160, 60, 24);
        start.SetCaption("Start");
        start.AllowAllUp = true;
        start.OnClick = [this](Component&) { start.SetDown(!start.Down()); };
    }
};

class QtControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        renderer_ = new qt::Renderer(argc, argv);
    }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }
    void TearDown() override { application().DestroyForms(); }
    ControlsForm& show() {
        auto& f = application().CreateForm<ControlsForm>();
        f.Show();
        renderer().flush();
        return f;
    }
    qt::Renderer& renderer() { return *renderer_; }
    static qt::Renderer* renderer_;
};
qt::Renderer* QtControls::renderer_ = nullptr;

TEST_F(QtControls, SpinEditClampsTypedAndSteppedValues) {
    auto& f = show();
    auto* box = widget<QSpinBox>("Framegroesse");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->maximum(), 1550);
    EXPECT_EQ(box->value(), 256);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(f.spin.Value(), 257);
    box->selectAll();
    QTest::keyClicks(box, "1549");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(f.spin.Value(), 1549);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up); // stops at the maximum
    EXPECT_EQ(f.spin.Value(), 1550);
    // A value set from code beyond the range is clamped in the model and shown so.
    f.spin.SetValue(2000);
    renderer().flush();
    EXPECT_EQ(f.spin.Value(), 1550);
    EXPECT_EQ(box->value(), 1550);
}

TEST_F(QtControls, TrackBarActsAtOnceOnEveryStep) {
    auto& f = show();
    auto* slider = widget<QSlider>("QevSpeed");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 35);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(f.speeds, (std::vector<int>{36, 100}));
    EXPECT_EQ(f.track.Position(), 100);
}

TEST_F(QtControls, MultiSelectListTakesCtrlAndShiftClicks) {
    auto& f = show();
    auto* view = widget<QListView>("ProtBoxDest");
    ASSERT_NE(view, nullptr);
    auto at = [&](int row) { return view->visualRect(view->model()->index(row, 0)).center(); };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(2));
    EXPECT_EQ(f.list.SelectedIndices(), (std::vector<int>{0, 2}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(3));
    EXPECT_TRUE(f.list.Selected(3));
    EXPECT_TRUE(f.list.Selected(2));
}

TEST_F(QtControls, GridCellTakesTypedTextAndColumnWidth) {
    auto& f = show();
    auto* view = widget<QTableView>("FilterPairGrid");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->columnWidth(0), 130);
    const QModelIndex cell = view->model()->index(1, 0);
    view->setCurrentIndex(cell);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2); // opens the cell's editor
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "080006010000");
    QTest::keyClick(editor, Qt::Key_Return);
    renderer().flush(); // the view commits the editor's text from the loop
    EXPECT_EQ(f.pairs.Cell(0, 1), "080006010000");
    EXPECT_EQ(f.edits, (std::vector<std::string>{"0,1=080006010000"}));
    // The title row is not editable.
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(QtControls, SplitterFollowsADragAndKeepsBothSidesAboveTheMinimum) {
    auto& f = show();
    auto* bar = widget<QFrame>("Split");
    ASSERT_NE(bar, nullptr);
    auto drag = [&](int dy) {
        const QPoint local(50, 3);
        const QPoint global = bar->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, local + QPoint(0, dy), global + QPoint(0, dy), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPoint(0, dy), global + QPoint(0, dy),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        renderer().flush();
    };
    drag(60);
    EXPECT_EQ(f.above.Height(), 160);
    EXPECT_EQ(f.split.Top(), 460);
    EXPECT_EQ(f.below.Top() + f.below.Height(), 556);
    EXPECT_EQ(bar->geometry().top(), 460);
    drag(100); // the dump would be 34 high: refused
    EXPECT_EQ(f.above.Height(), 160);
}

// A button that stays down is seen to be down: clicked, its face is plainly another colour than up (the
// default style only shaded it a little darker, #f4f4f4 to #dbdbdb), and a second click brings the first
// face back.
TEST_F(QtControls, AButtonThatStaysDownLooksDown) {
    auto& f = show();
    auto* button = widget<QPushButton>("StatVar");
    ASSERT_NE(button, nullptr);
    const auto face = [&] {
        renderer().flush();
        const QImage image = button->grab().toImage();
        return image.pixelColor(image.width() / 6, image.height() / 2);
    };
    const QColor up = face();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(f.start.Down());
    const QColor down = face();
    EXPECT_GT(std::abs(up.red() - down.red()) + std::abs(up.green() - down.green()) +
                  std::abs(up.blue() - down.blue()),
              200)
        << up.name().toStdString() << " up, " << down.name().toStdString() << " down";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_FALSE(f.start.Down());
    EXPECT_EQ(face(), up);
}

TEST_F(QtControls, MonospaceFontReachesTheWidget) {
    show();
    auto* view = widget<QTableView>("HexGrid");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QFontInfo(view->font()).fixedPitch());
    EXPECT_EQ(view->font().pixelSize(), 12);
}

// A 25 ms timer fires at 25 ms: the pump looks again when the next timer is due, not 10 ms later.
TEST_F(QtControls, TimerPumpWakesWhenTheNextTimerIsDue) {
    platform::clock::FakeClock clock(1000);
    application().setClock(clock);
    {
        Form form("TimerForm");
        auto& t = form.add<Timer>("TimerCapture");
        t.SetInterval(25);
        int ticks = 0;
        t.OnTimer = [&](Component&) { ++ticks; };
        EXPECT_EQ(renderer().pumpTimers(), 10);
        clock.advance(20);
        EXPECT_EQ(renderer().pumpTimers(), 5);
        EXPECT_EQ(ticks, 0);
        clock.advance(5);
        renderer().pumpTimers();
        EXPECT_EQ(ticks, 1);
        clock.advance(25);
        renderer().pumpTimers();
        EXPECT_EQ(ticks, 2); // 50 ms after the start, not 60
    }
    application().setClock(platform::clock::systemClock());
}

TEST_F(QtControls, BeepSoundsThroughTheRenderer) {
    ASSERT_TRUE(application().BeepHook);
    const int before = application().Beeps;
    application().Beep();
    EXPECT_EQ(application().Beeps, before + 1);
}

} // namespace
