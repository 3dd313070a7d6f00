// The form layer without a display: events fire as the Windows controls fire them, controls are found by
// name, timers run on a fake clock, modal runs and dialogs are played by scripts.
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace platform::ui;

namespace {

struct TestForm : Form {
    TestForm() : Form("TestForm") {
        add<Edit>("Name");
        add<ComboBox>("Art").SetItems({"a", "b", "c"});
        add<CheckBox>("Aktiv");
        add<RadioGroup>("BusTyp").SetItems({"x", "y"});
        auto& pages = add<PageControl>("Pages");
        pages.add<TabSheet>("Page1");
        pages.add<TabSheet>("Page2").add<Edit>("Deep");
        add<Button>("OK").ModalResult = mrOk;
    }
};

class FormLayer : public ::testing::Test {
protected:
    void TearDown() override { application().DestroyForms(); }
};

TEST_F(FormLayer, EventsFireAsOnWindows) {
    auto& f = application().CreateForm<TestForm>();
    std::vector<std::string> fired;
    auto log = [&](const char* what) { return [&fired, what](Component&) { fired.push_back(what); }; };
    auto* name = control<Edit>(f, "Name");
    auto* art = control<ComboBox>(f, "Art");
    auto* aktiv = control<CheckBox>(f, "Aktiv");
    auto* bus = control<RadioGroup>(f, "BusTyp");
    auto* pages = control<PageControl>(f, "Pages");
    name->OnChange = log("edit");
    art->OnChange = log("combo");
    aktiv->OnClick = log("check");
    bus->OnClick = log("radio");
    pages->OnChange = log("pages");

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"edit text from code", [&] { name->SetText("abc"); }, {"edit"}},
        {"same edit text again", [&] { name->SetText("abc"); }, {}},
        {"combo index from code", [&] { art->SetItemIndex(1); }, {}},
        {"combo text from code", [&] { art->SetText("zz"); }, {}},
        {"combo choice by the user", [&] { art->UserSelect(2); }, {"combo"}},
        {"check box from code", [&] { aktiv->SetChecked(true); }, {"check"}},
        {"check box unchanged", [&] { aktiv->SetChecked(true); }, {}},
        {"radio index from code", [&] { bus->SetItemIndex(1); }, {"radio"}},
        {"active page from code", [&] { pages->SetActivePage(pages->Pages()[1]); }, {}},
        {"page picked by the user", [&] { pages->UserSelectPage(pages->Pages()[0]); }, {"pages"}},
    };
    for (auto& c : cases) {
        fired.clear();
        c.act();
        EXPECT_EQ(fired, c.expected) << c.what;
    }
    EXPECT_EQ(art->Text(), "c");
    EXPECT_EQ(art->ItemIndex(), 2);
}

TEST_F(FormLayer, ControlsAreFoundByNameAtAnyDepthIgnoringCase) {
    auto& f = application().CreateForm<TestForm>();
    EXPECT_NE(control<Edit>(f, "deep"), nullptr);
    EXPECT_NE(control<Edit>(f, "NAME"), nullptr);
    EXPECT_EQ(control<CheckBox>(f, "Name"), nullptr); // another kind
    EXPECT_EQ(control<Edit>(f, "Missing"), nullptr);
    EXPECT_EQ(application().FindForm("testform"), &f);
    EXPECT_EQ(application().MainForm(), &f);
}

TEST_F(FormLayer, MenuItemsKeepTheirInsertedPlaceAndDisabledItemsIgnoreClicks) {
    auto& f = application().CreateForm<TestForm>();
    auto& menu = f.add<MainMenu>("MainMenu");
    auto& file = menu.add<MenuItem>("Datei");
    file.add<MenuItem>("Neu");
    auto& print = file.add<MenuItem>("Print");
    file.add<MenuItem>("Beenden");
    file.Insert(file.IndexOf(&print) + 1, "Recent0", "a.kpj");
    std::vector<std::string> names;
    for (auto* i : file.Items())
        names.push_back(i->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Neu", "Print", "Recent0", "Beenden"}));
    // A deleted item leaves the menu; an index outside it changes nothing.
    auto* recent = file.Items()[2];
    file.Delete(2);
    file.Delete(7);
    EXPECT_EQ(file.Items().size(), 3u);
    EXPECT_EQ(file.IndexOf(recent), -1);
    EXPECT_FALSE(recent->Visible());

    int clicks = 0;
    print.OnClick = [&](Component&) { ++clicks; };
    print.Click();
    print.SetEnabled(false);
    print.Click();
    print.SetEnabled(true);
    print.SetVisible(false);
    print.Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(FormLayer, TimerFiresOnTheClockAndNeverReentersItsHandler) {
    platform::clock::FakeClock clock;
    application().setClock(clock);
    auto& f = application().CreateForm<TestForm>();
    auto& t = f.add<Timer>("Poll");
    t.SetInterval(1000);
    int ticks = 0;
    t.OnTimer = [&](Component&) {
        ++ticks;
        // A handler that pumps timers (as a modal loop does) must not run itself again.
        clock.advance(1000);
        application().ProcessTimers();
    };
    clock.advance(999);
    application().ProcessTimers();
    EXPECT_EQ(ticks, 0);
    clock.advance(1);
    application().ProcessTimers();
    EXPECT_EQ(ticks, 1);
    t.SetEnabled(false);
    clock.advance(5000);
    application().ProcessTimers();
    EXPECT_EQ(ticks, 1);
    application().DestroyForms();
    application().setClock(platform::clock::systemClock());
}

// A handler may destroy its own timer (here with every form, as the end of a run does): the tick touches
// nothing of the timer afterwards (the asan preset shows a use after free) and the timer is gone.
TEST_F(FormLayer, ATimerDestroyedByItsOwnHandlerIsNotTouchedAfterwards) {
    platform::clock::FakeClock clock;
    application().setClock(clock);
    auto& f = application().CreateForm<TestForm>();
    auto& t = f.add<Timer>("Once");
    t.SetInterval(100);
    int ticks = 0;
    t.OnTimer = [&ticks, marker = std::make_shared<int>(7)](Component&) {
        application().DestroyForms();
        ticks += *marker; // the handler's own captures live on until it returns
    };
    clock.advance(100);
    application().ProcessTimers();
    EXPECT_EQ(ticks, 7);
    clock.advance(1000);
    application().ProcessTimers();
    EXPECT_EQ(ticks, 7);
    application().setClock(platform::clock::systemClock());
}

TEST_F(FormLayer, ModalRunEndsWithTheButtonsResultOrCancel) {
    auto modal = std::make_unique<ScriptedModal>();
    auto* script = modal.get();
    application().setModal(std::move(modal));
    auto& f = application().CreateForm<TestForm>();
    int shows = 0;
    f.OnShow = [&](Component&) { ++shows; };
    script->script([](Form& form) { control<Button>(form, "OK")->Click(); });
    EXPECT_EQ(f.ShowModal(), mrOk);
    EXPECT_EQ(f.ShowModal(), mrCancel); // nobody answers
    script->script([](Form& form) { form.Close(); });
    EXPECT_EQ(f.ShowModal(), mrCancel);
    EXPECT_FALSE(f.Visible());
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(script->shown.size(), 3u);
    application().setModal(std::make_unique<ScriptedModal>());
}

TEST_F(FormLayer, ClosingHidesAFormAndClosingTheMainFormEndsTheProgram) {
    auto& main = application().CreateForm<TestForm>();
    auto& other = application().CreateForm<Form>("Other");
    main.Show();
    other.Show();
    bool allow = false;
    other.OnCloseQuery = [&](Component&, bool& can) { can = allow; };
    other.Close();
    EXPECT_TRUE(other.Visible());
    allow = true;
    other.Close();
    EXPECT_FALSE(other.Visible());
    EXPECT_FALSE(application().Terminated());
    main.Close();
    EXPECT_TRUE(application().Terminated());
}

TEST_F(FormLayer, F1OpensHelpAtTheControlsContextElseTheForms) {
    auto help = std::make_unique<RecordingHelp>();
    auto* requests = &help->requests;
    application().setHelp(std::move(help));
    application().HelpFile = "/p/Help/x.HLP";
    auto& f = application().CreateForm<TestForm>();
    f.HelpContext = 17;
    auto* ok = control<Button>(f, "OK");
    f.UserKeyDown(ok, VK_F1);
    ok->HelpContext = 5;
    f.UserKeyDown(ok, VK_F1);
    std::uint16_t eaten = 0;
    ok->OnKeyDown = [&](Component&, std::uint16_t& key, unsigned) { eaten = key, key = 0; };
    f.UserKeyDown(ok, VK_F1); // a handler that takes the key keeps the help closed
    ASSERT_EQ(requests->size(), 2u);
    EXPECT_EQ((*requests)[0], (std::pair<std::string, int>{"/p/Help/x.HLP", 17}));
    EXPECT_EQ((*requests)[1].second, 5);
    EXPECT_EQ(eaten, VK_F1);
}

TEST_F(FormLayer, TreeSelectionAndDeletionReportEveryNode) {
    auto& f = application().CreateForm<Form>("Tree");
    auto& tree = f.add<TreeView>("TreeView1");
    auto* lan = tree.AddChild(nullptr, "LAN");
    auto* st1 = tree.AddChild(lan, "S1");
    tree.AddChild(st1, "V1");
    auto* st0 = tree.Insert(st1, "S0");
    EXPECT_EQ(st0->Index(), 0);
    EXPECT_EQ(st1->GetPrevSibling(), st0);
    bool allow = false;
    tree.OnChanging = [&](Component&, TreeNode*, bool& a) { a = allow; };
    tree.SetSelected(st1);
    EXPECT_EQ(tree.Selected(), nullptr);
    allow = true;
    tree.SetSelected(st1);
    std::vector<std::string> deleted;
    tree.OnDeletion = [&](Component&, TreeNode* n) { deleted.push_back(n->Text()); };
    tree.Delete(lan);
    EXPECT_EQ(deleted, (std::vector<std::string>{"V1", "S1", "S0", "LAN"}));
    EXPECT_EQ(tree.Selected(), nullptr);
    EXPECT_TRUE(tree.Roots().empty());
}

// Deleting the selected node selects a neighbour and reports it, as the platform's tree does: the next
// sibling, else the parent, else the previous sibling; a refused change leaves no selection.
TEST_F(FormLayer, DeletingTheSelectedNodeSelectsANeighbourAndFiresOnChange) {
    auto& f = application().CreateForm<Form>("Tree");
    auto& tree = f.add<TreeView>("TreeView1");
    auto* lan = tree.AddChild(nullptr, "LAN");
    auto* s0 = tree.AddChild(lan, "S0");
    auto* s1 = tree.AddChild(lan, "S1");
    auto* s2 = tree.AddChild(lan, "S2");
    auto* v = tree.AddChild(s2, "V");
    auto* lan2 = tree.AddChild(nullptr, "LAN2");
    std::vector<std::string> changes;
    bool allow = true;
    tree.OnChanging = [&](Component&, TreeNode*, bool& a) { a = allow; };
    tree.OnChange = [&](Component&, TreeNode* n) { changes.push_back(n ? n->Text() : "-"); };
    tree.SetSelected(s0);
    changes.clear();
    tree.Delete(s0); // the next sibling
    EXPECT_EQ(changes, std::vector<std::string>{"S1"});
    EXPECT_EQ(tree.Selected(), s1);
    tree.SetSelected(v);
    changes.clear();
    tree.Delete(v); // no sibling: the parent
    EXPECT_EQ(changes, std::vector<std::string>{"S2"});
    tree.SetSelected(lan2);
    changes.clear();
    tree.Delete(lan2); // a last root: the previous sibling
    EXPECT_EQ(changes, std::vector<std::string>{"LAN"});
    tree.SetSelected(s2);
    tree.Delete(s1); // another node: the selection stays
    EXPECT_EQ(tree.Selected(), s2);
    allow = false;
    changes.clear();
    tree.Delete(s2); // the parent is refused
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tree.Selected(), nullptr);
}

TEST_F(FormLayer, DialogComponentsAskTheServiceAndKeepTheChoice) {
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    auto* script = dialogs.get();
    application().setFileDialogs(std::move(dialogs));
    auto& f = application().CreateForm<Form>("F");
    auto& open = f.add<OpenDialog>("OpenDialog");
    open.InitialDir = "/p";
    open.FileName = "/p/cp.kpj";
    script->answer("/q/neu.kpj");
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, "/q/neu.kpj");
    EXPECT_FALSE(open.Execute()); // cancelled: the name stays
    EXPECT_EQ(open.FileName, "/q/neu.kpj");
    ASSERT_EQ(script->asked.size(), 2u);
    EXPECT_EQ(script->asked[0].fileName, "/p/cp.kpj");
    EXPECT_FALSE(script->asked[0].save);
}

// A save dialog that names an existing file asks before it is replaced: Yes takes the file, No opens the
// dialog again on that name (to choose another or cancel); an open dialog and a new file ask nothing.
// Every path to the dialogs asks, the components and the service alike.
TEST_F(FormLayer, SaveDialogAsksBeforeAnExistingFileIsReplaced) {
    platform::fs::TempDir dir;
    const std::string existing = (dir.path() / "alt.var").string(), fresh = (dir.path() / "neu.var").string();
    std::ofstream(existing) << "[Varlist]\n";
    struct Case {
        const char* what;
        bool save;
        std::vector<std::optional<std::string>> chosen; // the dialog's answers, one per showing
        std::vector<int> answers;                       // the questions' answers
        std::optional<std::string> result;
        std::size_t dialogs, questions;
    };
    const Case cases[] = {
        {"open an existing file", false, {existing}, {}, existing, 1, 0},
        {"save a new file", true, {fresh}, {}, fresh, 1, 0},
        {"replace: yes", true, {existing}, {IdYes}, existing, 1, 1},
        {"replace: no, then another name", true, {existing, fresh}, {IdNo}, fresh, 2, 1},
        {"replace: no, then cancel", true, {existing, std::nullopt}, {IdNo}, std::nullopt, 2, 1},
        {"replace: no, no, yes", true, {existing, existing, existing}, {IdNo, IdNo, IdYes}, existing, 3, 3},
    };
    setDialogLanguage("en");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedScriptedBoxes boxes;
        for (int a : c.answers)
            boxes->answer(a);
        auto dialogs = std::make_unique<ScriptedFileDialogs>();
        auto* script = dialogs.get();
        application().setFileDialogs(std::move(dialogs));
        for (const auto& a : c.chosen)
            script->answer(a);
        FileDialogRequest r;
        r.save = c.save;
        r.title = "Speichern";
        r.initialDir = "/p";
        EXPECT_EQ(application().fileDialogs().run(r), c.result);
        EXPECT_EQ(script->asked.size(), c.dialogs);
        ASSERT_EQ(boxes->shown.size(), c.questions);
        for (const auto& q : boxes->shown) {
            EXPECT_EQ(q.text, "The file alt.var exists already. Replace it?");
            EXPECT_EQ(q.caption, "Speichern");
            EXPECT_EQ(q.kind, BoxKind::Warning);
            EXPECT_EQ(q.buttons, BoxButtons::YesNo);
        }
        // A dialog shown again after No starts on the file that stays.
        for (std::size_t i = 1; i < script->asked.size(); ++i) {
            EXPECT_EQ(script->asked[i].fileName, existing);
            EXPECT_EQ(script->asked[i].initialDir, dir.path().string());
        }
    }

    // The save dialog component: No and cancel keep its name; the question speaks the dialog language.
    setDialogLanguage("de");
    ScopedScriptedBoxes boxes;
    boxes->answer(IdNo);
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    dialogs->answer(existing);
    application().setFileDialogs(std::move(dialogs));
    auto& f = application().CreateForm<Form>("F");
    auto& save = f.add<SaveDialog>("SaveDialog1");
    save.FileName = fresh;
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, fresh);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "Die Datei alt.var existiert bereits. Soll sie ersetzt werden?");
    setDialogLanguage("en");
    application().setFileDialogs(std::make_unique<ScriptedFileDialogs>());
}

} // namespace

namespace {

// Spin edits and track bars keep their values within their ranges, from code and from the user.
TEST(FormLayerControls, SpinEditAndTrackBarClampEveryValue) {
    Form form("F");
    auto& spin = form.add<SpinEdit>("Framegroesse");
    spin.SetRange(0, 1550);
    int changes = 0;
    spin.OnChange = [&](Component&) { ++changes; };
    struct Case {
        int set, expect;
    };
    for (const Case& c : {Case{2000, 1550}, Case{-5, 0}, Case{256, 256}, Case{1550, 1550}}) {
        spin.UserSetValue(c.set);
        EXPECT_EQ(spin.Value(), c.expect) << c.set;
    }
    EXPECT_EQ(changes, 4);
    spin.UserSetValue(1551); // clamped to the value it has: no change
    EXPECT_EQ(changes, 4);
    spin.SetRange(10, 100); // a narrower range takes the value with it
    EXPECT_EQ(spin.Value(), 100);

    auto& track = form.add<TrackBar>("QevSpeed");
    track.SetRange(10, 100);
    EXPECT_EQ(track.Position(), 10);
    std::vector<int> seen;
    track.OnChange = [&](Component&) { seen.push_back(track.Position()); };
    track.UserSetPosition(35);
    track.UserSetPosition(500);
    EXPECT_EQ(seen, (std::vector<int>{35, 100}));
}

// A multi-select list keeps one selection per item, and it follows its item when others come and go.
TEST(FormLayerControls, MultiSelectListKeepsEachItemsSelectionThroughInsertAndDelete) {
    Form form("F");
    auto& list = form.add<ListBox>("ProtBoxDest");
    list.MultiSelect = true;
    list.SetItems({"a", "b", "c", "d"});
    int clicks = 0;
    list.OnClick = [&](Component&) { ++clicks; };
    list.UserSetSelection({1, 3, 9});
    EXPECT_EQ(list.SelectedIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    list.InsertItem(0, "new");
    EXPECT_EQ(list.SelectedIndices(), (std::vector<int>{2, 4}));
    list.DeleteItem(2);
    EXPECT_EQ(list.SelectedIndices(), (std::vector<int>{3}));
    EXPECT_EQ(list.Items()[3], "d");
    list.SetItems({"x"});
    EXPECT_EQ(list.SelCount(), 0);
}

// The splitter moves the boundary between the rows above and the dump below; neither gets smaller than
// MinSize, and OnCanResize may refuse.
TEST(FormLayerControls, SplitterMovesTheBoundaryWithinItsLimits) {
    Form form("F");
    auto& above = form.add<Panel>("Above");
    auto& bar = form.add<Splitter>("Split");
    auto& below = form.add<Panel>("Below");
    above.SetBounds(0, 0, 300, 100);
    bar.SetBounds(0, 100, 300, 4);
    below.SetBounds(0, 104, 300, 196); // bottom at 300
    bar.Above = &above;
    bar.Below = &below;
    bar.MinSize = 50;
    EXPECT_TRUE(bar.UserMoveTo(150));
    EXPECT_EQ(above.Height(), 150);
    EXPECT_EQ(bar.Top(), 150);
    EXPECT_EQ(below.Top(), 154);
    EXPECT_EQ(below.Top() + below.Height(), 300);
    EXPECT_FALSE(bar.UserMoveTo(40));  // above under MinSize
    EXPECT_FALSE(bar.UserMoveTo(260)); // below under MinSize
    bar.OnCanResize = [](Component&, int& size, bool& accept) { accept = size >= 120; };
    EXPECT_FALSE(bar.UserMoveTo(110));
    EXPECT_EQ(above.Height(), 150);
}

// Editable cells take typed text only below and right of the fixed cells; a colour source paints virtual
// rows, and a cell's own colour shows where the source has none.
TEST(FormLayerControls, EditableCellsAndVirtualRowColours) {
    Form form("F");
    auto& grid = form.add<StringGrid>("FilterPairGrid");
    grid.SetColCount(2);
    grid.SetRowCount(11);
    grid.FixedCols = 0;
    std::vector<std::string> told;
    grid.OnSetEditText = [&](Component&, int col, int row, const std::string& text) {
        told.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + text);
    };
    grid.UserEditCell(0, 1, "080006010000"); // not editable yet
    EXPECT_EQ(grid.Cell(0, 1), "");
    grid.Editing = true;
    grid.UserEditCell(0, 1, "080006010000");
    grid.UserEditCell(1, 0, "title"); // fixed row
    EXPECT_EQ(grid.Cell(0, 1), "080006010000");
    EXPECT_EQ(told, (std::vector<std::string>{"0,1=080006010000"}));

    grid.SetCellSource([](int col, int row) { return std::to_string(col * 100 + row); });
    grid.SetCellColorSource([](int col, int) { return col == 1 ? 0x00FFFF00L : -1L; });
    grid.SetCellColor(0, 2, 0xFF);
    EXPECT_EQ(grid.CellColor(1, 5), 0x00FFFF00L);
    EXPECT_EQ(grid.CellColor(0, 2), 0xFF);
    EXPECT_EQ(grid.CellColor(0, 3), -1);
}

TEST(FormLayerControls, BeepIsCountedAndSounded) {
    int sounded = 0;
    auto hook = std::exchange(application().BeepHook, [&] { ++sounded; });
    const int before = application().Beeps;
    application().Beep();
    EXPECT_EQ(application().Beeps, before + 1);
    EXPECT_EQ(sounded, 1);
    application().BeepHook = hook;
}

} // namespace

namespace {

// Long work shows the hourglass and leaves the cursor as it found it, on every way out.
TEST(ScreenCursorTest, HourGlassGuardPutsTheSavedCursorBackOnEveryWayOut) {
    std::vector<ScreenCursor> shown; // what a renderer would have been told
    screen().CursorHook = [&](ScreenCursor c) { shown.push_back(c); };
    ASSERT_EQ(screen().Cursor(), crDefault);

    // Nested guards: the inner one finds the hourglass and puts it back, so nothing flickers.
    {
        HourGlassCursor outer;
        EXPECT_EQ(outer.Saved(), crDefault);
        EXPECT_EQ(screen().Cursor(), crHourGlass);
        {
            HourGlassCursor inner;
            EXPECT_EQ(inner.Saved(), crHourGlass);
            EXPECT_EQ(screen().Cursor(), crHourGlass);
        }
        EXPECT_EQ(screen().Cursor(), crHourGlass);
    }
    EXPECT_EQ(screen().Cursor(), crDefault);
    EXPECT_EQ(shown, (std::vector<ScreenCursor>{crHourGlass, crDefault}));

    // An early return and an error both end the guard's scope.
    auto work = [](bool early, bool fail) {
        HourGlassCursor busy;
        if (early) return screen().Cursor();
        if (fail) throw std::runtime_error("5603");
        return screen().Cursor();
    };
    EXPECT_EQ(work(true, false), crHourGlass);
    EXPECT_EQ(screen().Cursor(), crDefault);
    EXPECT_THROW(work(false, true), std::runtime_error);
    EXPECT_EQ(screen().Cursor(), crDefault);

    // A cursor the program set itself is what comes back.
    screen().SetCursor(crHourGlass);
    { HourGlassCursor busy; }
    EXPECT_EQ(screen().Cursor(), crHourGlass);
    screen().SetCursor(crDefault);
    EXPECT_EQ(shown.size(), 8u); // on/off for the early return, the error and the program's own setting
    screen().CursorHook = nullptr;
}

} // namespace
