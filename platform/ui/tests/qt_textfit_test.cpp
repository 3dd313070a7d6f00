// The renderer's one rule for texts, on real Qt widgets under the offscreen platform: the forms get the
// font their pixel layouts were designed for whatever the desktop prefers, a radio group lays its buttons
// out within its own bounds, a control anchored to its window's edges grows with the window, and the text
// check finds a text that its control cuts.
#include "platform/ui/Application.h"
#include "platform/ui/qt/TextFit.h"

#include <QFontInfo>
#include <QRadioButton>
#include <QTableView>
#include <set>

#include <gtest/gtest.h>

using namespace platform::ui;
namespace fit = platform::ui::qt::testing;

namespace {

// A small dialog as the forms lay them out: a two-button group 50 pixels high, a three-button group in
// three columns 40 high, a label, a check box, a button and a grid with one column, and a list anchored to
// all four edges.
struct FitForm : Form {
    RadioGroup& start = add<RadioGroup>("Anlaufart");
    RadioGroup& sort = add<RadioGroup>("IpSort");
    Label& label = add<Label>("LabelZykOverride");
    CheckBox& check = add<CheckBox>("Ausgabesperre");
    Button& button = add<Button>("BHilfe");
    StringGrid& grid = add<StringGrid>("Grid");
    ListBox& list = add<ListBox>("MessBox");

    FitForm() : Form("FitForm") {
        SetBounds(10, 10, 400, 330);
        start.SetBounds(8, 8, 150, 50);
        start.SetCaption("Anlaufart");
        start.SetItems({"&Neustart", "&Wiederanlauf"});
        sort.SetBounds(8, 64, 236, 40);
        sort.SetCaption("Sortierung");
        sort.SetItems({"&keine", "&Abs", "&Sym"});
        sort.Columns = 3;
        label.SetBounds(8, 110, 150, 16);
        label.SetCaption("Zyklusüberschreitung (%)");
        check.SetBounds(165, 8, 170, 21);
        check.SetCaption("Ausgabesperre PAA/PAE");
        button.SetBounds(165, 34, 75, 25);
        button.SetCaption("Hilfe");
        grid.SetBounds(8, 130, 200, 60);
        grid.SetColCount(1);
        grid.SetRowCount(2);
        grid.FixedCols = 0;
        grid.SetColWidth(0, 67);
        grid.SetCell(0, 0, "Operand");
        grid.SetCell(0, 1, "DB11DW0");
        list.SetBounds(8, 200, 200, 60);
        list.Anchors = akLeft | akTop | akRight | akBottom;
    }
};

class QtTextFit : public fit::SuiteRenderer {
protected:
    void TearDown() override {
        application().DestroyForms();
        renderer().flush();
    }
    QWidget* window() { return fit::TopWindow("FitForm"); }
    FitForm& show() {
        auto& form = application().CreateForm<FitForm>();
        form.Show();
        renderer().flush();
        return form;
    }
    std::vector<std::string> cut(FitForm& form) {
        renderer().flush();
        QWidget* w = window();
        std::vector<std::string> out;
        for (const auto& c : fit::CutTexts(w, w->findChild<QWidget*>("FitFormClient"),
                                           QSize(form.Width() - 8, form.Height() - 27)))
            out.push_back(c.line());
        return out;
    }
};

TEST_F(QtTextFit, FormsGetTheLayoutsSansFontAtItsPixelSizeAndTheMatchingFixedFont) {
    auto& form = application().CreateForm<FitForm>();
    form.grid.FontFixedPitch = true;
    form.Show();
    renderer().flush();
    auto* label = window()->findChild<QLabel*>("LabelZykOverride");
    ASSERT_NE(label, nullptr);
    const QFontInfo sans(label->font());
    EXPECT_EQ(sans.family().toStdString(), "Liberation Sans");
    EXPECT_EQ(sans.pixelSize(), 11);
    auto* grid = window()->findChild<QTableView*>("Grid");
    ASSERT_NE(grid, nullptr);
    const QFontInfo fixed(grid->font());
    EXPECT_TRUE(fixed.fixedPitch());
    EXPECT_EQ(fixed.pixelSize(), 11);
}

TEST_F(QtTextFit, ARadioGroupLaysItsButtonsOutWithinItsBoundsInItsColumns) {
    auto& form = show();
    renderer().flush();
    struct Case {
        const char* group;
        int columns;
    };
    for (const Case& c : {Case{"Anlaufart", 1}, Case{"IpSort", 3}}) {
        SCOPED_TRACE(c.group);
        auto* box = window()->findChild<QGroupBox*>(c.group);
        ASSERT_NE(box, nullptr);
        const auto buttons = box->findChildren<QRadioButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        std::set<int> lefts;
        for (auto* b : buttons) {
            EXPECT_TRUE(box->rect().contains(b->geometry())) << b->text().toStdString();
            // Below the caption and high enough for its text.
            EXPECT_GT(b->y(), b->fontMetrics().height() / 2);
            EXPECT_GE(b->height(), b->fontMetrics().height());
            lefts.insert(b->x());
        }
        EXPECT_EQ(static_cast<int>(lefts.size()), c.columns);
    }
    // Made larger, the group spreads its buttons over its new height.
    form.start.SetHeight(90);
    renderer().flush();
    const auto buttons = window()->findChild<QGroupBox*>("Anlaufart")->findChildren<QRadioButton*>();
    EXPECT_GT(buttons[1]->y() - buttons[0]->y(), 30);
    // The group below now lies where the grown group is; out of the way, nothing is cut or covered.
    form.sort.SetVisible(false);
    EXPECT_EQ(cut(form), std::vector<std::string>{});
}

TEST_F(QtTextFit, AControlAnchoredToAllEdgesGrowsWithItsWindowAndTheOthersStay) {
    auto& form = show();
    form.SetBounds(10, 10, 500, 400);
    EXPECT_EQ(form.list.Width(), 300);
    EXPECT_EQ(form.list.Height(), 130);
    EXPECT_EQ(form.label.Width(), 150);
    EXPECT_EQ(form.label.Left(), 8);
    renderer().flush();
    auto* list = window()->findChild<QWidget*>("MessBox");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), QRect(8, 200, 300, 130));
    // Smaller again: back to its designed bounds.
    form.SetBounds(10, 10, 400, 330);
    EXPECT_EQ(form.list.Width(), 200);
    EXPECT_EQ(form.list.Height(), 60);
}

TEST_F(QtTextFit, TheCheckFindsTextsTheirControlsCut) {
    auto& form = show();
    EXPECT_EQ(cut(form), std::vector<std::string>{});
    // Each control too small for its text, and a grid column too narrow for its value.
    form.label.SetWidth(60);
    form.check.SetWidth(60);
    form.button.SetWidth(20);
    form.start.SetWidth(40);
    form.grid.SetColWidth(0, 30);
    // A label that its parent's edge cuts: the window's client area ends at 392.
    form.label.SetLeft(330);
    form.label.SetWidth(150);
    const auto lines = cut(form);
    for (const char* name : {"LabelZykOverride", "Ausgabesperre", "BHilfe", "Anlaufart", "Grid cell 0,1"}) {
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind(name, 0) == 0; }),
                  lines.end())
            << name;
    }
}

// A combo box's items show in its edit field when chosen; two controls of one parent must not share
// pixels; a radio group's buttons stay inside its frame.
TEST_F(QtTextFit, TheCheckFindsComboItemsTheirFieldCutsControlsOverOthersAndButtonsOverTheFrame) {
    auto& form = application().CreateForm<FitForm>();
    auto& kind = form.add<ComboBox>("Auftragsart1CBox");
    kind.SetBounds(250, 70, 56, 21);
    kind.SetItems({"Send", "Receive"});
    form.Show();
    const auto has = [](const std::vector<std::string>& lines, const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    auto lines = cut(form);
    EXPECT_TRUE(has(lines, "Auftragsart1CBox \"Receive\"")) << ::testing::PrintToString(lines);
    kind.SetWidth(90);
    EXPECT_EQ(cut(form), std::vector<std::string>{});
    // The button moved onto the check box above it; the label's left part under the radio group.
    form.button.SetTop(20);
    form.label.SetTop(100);
    lines = cut(form);
    EXPECT_TRUE(has(lines, "Ausgabesperre overlaps BHilfe")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "IpSort overlaps LabelZykOverride")) << ::testing::PrintToString(lines);
    form.button.SetTop(34);
    form.label.SetTop(110);
    // A group too low for its rows pushes its buttons over the frame's bottom line.
    form.start.SetHeight(24);
    lines = cut(form);
    EXPECT_TRUE(has(lines, "Anlaufart overlaps the frame of Anlaufart")) << ::testing::PrintToString(lines);
}

} // namespace
