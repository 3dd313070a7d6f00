// The form layer without a display: events fire as the Windows controls fire them, controls are found by
// name, timers run on a fake clock, modal runs and dialogs are played by scripts.
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
