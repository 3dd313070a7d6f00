// Data-aware controls on a real table in a temporary folder: they show the current row, follow the
// cursor, and a user's change puts the table into edit mode and writes the field, which a post stores.
#include "platform/fs/fs.h"
#include "platform/ui/DataAware.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

using namespace platform::ui;
namespace tbl = platform::table;

namespace {

// Writes two known rows through a Table, then drives controls bound to it through one DataSource
// and compares control text, field values and table state. Data goes to the controls when a test
// calls source.DataSetChanged(), and comes back through UserSetText, Click or UserSelect. Member
// order matters: the form, which owns the source, is destroyed before the table that source points
// to, and the table before its folder.
class DataAware : public ::testing::Test {
protected:
    platform::fs::TempDir dir{"dataaware"};
    tbl::Table table;
    Form form{"F"};
    DataSource& source = form.add<DataSource>("DataSource1");

    void SetUp() override {
        table.setDatabaseName(dir.path());
        table.setTableName("S0.db");
        table.fieldDefs() = {{"Name", tbl::FieldType::Alpha, 20},
                             {"Aktiv", tbl::FieldType::Logical, 0},
                             {"Art", tbl::FieldType::Alpha, 10},
                             {"Nummer", tbl::FieldType::Long, 0}};
        // The field definitions must be complete here, since the table is created from them and
        // the rows below look fields up by these names.
        table.createTable();
        table.open();
        const struct {
            const char* name;
            bool aktiv;
            const char* art;
        } rows[] = {{"Station 1", true, "TCP"}, {"Station 2", false, "UDP"}};
        for (auto& r : rows) {
            table.append();
            table.fieldByName("Name").setAsString(r.name);
            table.fieldByName("Aktiv").setAsBoolean(r.aktiv);
            table.fieldByName("Art").setAsString(r.art);
            table.post();
        }
        // Appending leaves the cursor away from the start; the tests count on beginning at
        // "Station 1".
        table.first();
        source.DataSet = &table;
    }

    // Binds a new control to the shared source and one field. The reference stays usable because
    // the form keeps the control.
    template <class T> T& bound(const char* name, const char* field) {
        auto& c = form.add<T>(name);
        c.SetDataSource(&source);
        c.DataField = field;
        return c;
    }
};

TEST_F(DataAware, ControlsShowTheCurrentRowAndFollowTheCursor) {
    auto& name = bound<DBEdit>("Name", "Name");
    auto& aktiv = bound<DBCheckBox>("Aktiv", "Aktiv");
    auto& art = bound<DBComboBox>("Art", "Art");
    art.SetItems({"TCP", "UDP"});
    auto& group = bound<DBRadioGroup>("ArtGroup", "Art");
    group.SetItems({"tcp", "udp"});
    // The captions differ from the stored text in case, so Values supplies what the field holds:
    // "UDP" is Values[1], which gives index 1.
    group.Values = {"TCP", "UDP"};
    auto& text = bound<DBText>("Titel", "Name");
    int changes = 0;
    // Attached before the first DataSetChanged, so both loads below are counted.
    name.OnChange = [&](Component&) { ++changes; };

    source.DataSetChanged();
    EXPECT_EQ(name.Text(), "Station 1");
    EXPECT_TRUE(aktiv.Checked());
    EXPECT_EQ(art.ItemIndex(), 0);
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_EQ(text.Caption(), "Station 1");
    table.next();
    source.DataSetChanged();
    EXPECT_EQ(name.Text(), "Station 2");
    EXPECT_FALSE(aktiv.Checked());
    EXPECT_EQ(art.Text(), "UDP");
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(changes, 2); // a loaded row fires the edit's change event, as on Windows
    // Loading rows into controls must not look like a user's change, which would have left the
    // table in Edit.
    EXPECT_EQ(table.state(), tbl::State::Browse);
}

TEST_F(DataAware, UserChangesEditTheTableAndAPostStoresThem) {
    auto& name = bound<DBEdit>("Name", "Name");
    auto& aktiv = bound<DBCheckBox>("Aktiv", "Aktiv");
    auto& group = bound<DBRadioGroup>("ArtGroup", "Art");
    // No Values here, so the items themselves are what gets stored: UserSelect(1) writes "UDP".
    group.SetItems({"TCP", "UDP"});
    int afterEdits = 0;
    table.afterEdit = [&](tbl::Table&) { ++afterEdits; };
    // Loads the row first, so that the click below turns a checked box (true in row one) into
    // false.
    source.DataSetChanged();

    name.UserSetText("Presse");
    aktiv.Click();
    group.UserSelect(1);
    EXPECT_EQ(table.state(), tbl::State::Edit);
    // Three changes but one event: the first moves the table to Edit, and the other two find it
    // there already.
    EXPECT_EQ(afterEdits, 1);
    table.post();
    table.close();

    // A second table opened after the first is closed reads what was stored, not the first one's
    // record in memory.
    tbl::Table check;
    check.setDatabaseName(dir.path());
    check.setTableName("S0.db");
    check.open();
    EXPECT_EQ(check.fieldByName("Name").asString(), "Presse");
    EXPECT_FALSE(check.fieldByName("Aktiv").asBoolean());
    EXPECT_EQ(check.fieldByName("Art").asString(), "UDP");
}

TEST_F(DataAware, WithoutAnOpenTableOrWhenDisabledNothingIsWritten) {
    auto& name = bound<DBEdit>("Name", "Name");
    auto& missing = bound<DBEdit>("Missing", "GibtEsNicht");
    source.Enabled = false;
    name.UserSetText("x");
    EXPECT_EQ(table.state(), tbl::State::Browse);
    source.Enabled = true;
    missing.UserSetText("y"); // a field the table lacks
    EXPECT_EQ(table.state(), tbl::State::Browse);
    table.close();
    // With the table closed, the notification empties the control; text typed afterwards stays in
    // the control alone.
    source.DataSetChanged();
    EXPECT_EQ(name.Text(), "");
    name.UserSetText("z");
    EXPECT_EQ(name.Text(), "z");
}

} // namespace

TEST_F(DataAware, TextANumberFieldCannotTakeIsRefusedWithABoxAndNothingChanges) {
    auto& nummer = bound<DBEdit>("Nummer", "Nummer");
    source.DataSetChanged();
    // Must exist before the refused input, so that the error box is recorded in shown.
    ScopedScriptedBoxes boxes;
    nummer.UserSetText("12");
    EXPECT_EQ(table.fieldByName("Nummer").asInteger(), 12);
    nummer.UserSetText("12a");
    // Stops the test if the count is wrong, because the next line indexes shown[0]. One box also
    // proves that "12" raised none.
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].kind, BoxKind::Error);
    EXPECT_EQ(table.fieldByName("Nummer").asInteger(), 12); // the field keeps the last good value
    EXPECT_EQ(nummer.Text(), "12");                         // and the control shows it again
}
