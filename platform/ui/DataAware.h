// Data-aware controls: an edit, label, check box, combo box or radio group bound to a field of a table
// through a data source. They show the field of the table's current row; a user's change puts the table
// into edit mode (which fires the table's after-edit event) and writes the field. Whoever moves the
// table's cursor or reloads its row calls DataSource::DataSetChanged so that every bound control shows
// the row again (as the Windows data links do on scrolling).
#pragma once

#include "platform/table/table.h"
#include "platform/ui/Controls.h"

namespace platform::ui {

class DataLink;

class DataSource : public Component {
public:
    using Component::Component;
    ~DataSource() override;
    platform::table::Table* DataSet = nullptr;
    bool Enabled = true;
    // Every bound control shows the current row again.
    void DataSetChanged();
    // The field of the current row, or nullptr when the table is closed or has no such field.
    platform::table::Field* field(const std::string& name) const;
    // Puts the table into edit mode when it browses; false when it cannot be edited.
    bool beginEdit() const;

private:
    friend class DataLink;
    std::vector<DataLink*> links_;
};

// The binding of one control: its data source and field name.
class DataLink {
public:
    virtual ~DataLink();
    DataSource* Source() const { return source_; }
    void SetDataSource(DataSource* source);
    std::string DataField;
    virtual void DataChange() = 0;

protected:
    platform::table::Field* field() const { return source_ ? source_->field(DataField) : nullptr; }
    // Edit mode and the field for a user's change, or nullptr when it cannot be written.
    platform::table::Field* fieldForWrite() const;
    // Writes a user's text into the field. A text the field cannot take (letters in a number field) is
    // refused with an error box and leaves the field as it was; returns whether it was written.
    bool writeUserText(std::string_view text) const;

private:
    friend class DataSource;
    DataSource* source_ = nullptr;
};

// An edit bound to an alpha field takes the field's width as its maximum length: a longer text is cut
// there, as the field would cut it.
class DBEdit : public Edit, public DataLink {
public:
    using Edit::Edit;
    void UserSetText(std::string text) override;
    void DataChange() override;
};

class DBText : public Label, public DataLink {
public:
    using Label::Label;
    void DataChange() override;
};

// Checked when the field is true.
class DBCheckBox : public CheckBox, public DataLink {
public:
    using CheckBox::CheckBox;
    void Click() override;
    void DataChange() override;
};

// The field holds the text of the chosen item (or the text typed).
class DBComboBox : public ComboBox, public DataLink {
public:
    using ComboBox::ComboBox;
    void UserSelect(int index) override;
    void UserType(std::string text) override;
    void DataChange() override;
};

// The field holds Values[index] when Values are given, else the item's text.
class DBRadioGroup : public RadioGroup, public DataLink {
public:
    using RadioGroup::RadioGroup;
    std::vector<std::string> Values;
    void UserSelect(int index) override;
    void DataChange() override;

private:
    std::string valueOf(int index) const;
};

} // namespace platform::ui
