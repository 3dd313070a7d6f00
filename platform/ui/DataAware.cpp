/*
 * Moves values between table fields and the controls bound to them. Towards the screen,
 * DataSetChanged calls DataChange on each link, which reads the field and sets the control. In the
 * other direction, the handlers for user input reach the field through fieldForWrite, which first
 * asks the source for edit mode, and then let the base control take the change. A source and its
 * links hold plain pointers to each other, so both destructors undo the connection.
 */
#include "platform/ui/DataAware.h"

#include "platform/ui/MessageBoxService.h"

#include <algorithm>

namespace platform::ui {

namespace tbl = platform::table;

DataSource::~DataSource() {
    // Clears source_ directly, because SetDataSource would erase from links_ while this loop walks
    // it.
    for (auto* link : links_)
        link->source_ = nullptr;
}

// The loop runs over links_ itself, so a DataChange must not bind or unbind a link of this source.
void DataSource::DataSetChanged() {
    for (auto* link : links_)
        link->DataChange();
}

tbl::Field* DataSource::field(const std::string& name) const {
    if (!DataSet || !DataSet->active() || name.empty()) return nullptr;
    return DataSet->findField(name);
}

bool DataSource::beginEdit() const {
    // Enabled blocks only writing; field() does not test it, so a disabled source still supplies
    // values to show.
    if (!Enabled || !DataSet || !DataSet->active()) return false;
    if (DataSet->state() == tbl::State::Browse) DataSet->edit();
    // The state is read again because edit() need not have led to edit mode. A row being inserted
    // is writable as it is and never goes through edit().
    return DataSet->state() == tbl::State::Edit || DataSet->state() == tbl::State::Insert;
}

DataLink::~DataLink() {
    SetDataSource(nullptr);
}

void DataLink::SetDataSource(DataSource* source) {
    // Leaving the old source first keeps a link from being listed twice when the same source is
    // set again. The control is not refreshed here; it shows the new source's value at the next
    // DataChange.
    if (source_) std::erase(source_->links_, this);
    source_ = source;
    if (source_) source_->links_.push_back(this);
}

tbl::Field* DataLink::fieldForWrite() const {
    // Looking for the field first keeps an unknown field name from putting the table into edit
    // mode.
    if (!source_ || !field()) return nullptr;
    try {
        return source_->beginEdit() ? field() : nullptr;
    } catch (const tbl::TableError&) {
        return nullptr; // a table that cannot go into edit mode keeps the control read-only
    }
}

bool DataLink::writeUserText(std::string_view text) const {
    auto* f = fieldForWrite();
    if (!f) return true; // nothing bound: the control keeps the text as an unbound one would
    try {
        f->setAsString(text);
        return true;
    } catch (const tbl::TableError& e) {
        BoxRequest r;
        r.kind = BoxKind::Error;
        r.caption = "Fehler / Error";
        r.text = "\"" + std::string(text) + "\": " + e.what();
        messageBoxes().show(r);
        return false;
    }
}

namespace {
// The width of an alpha field, in characters; 0 for a field of another type.
int textWidth(const tbl::Field* f) {
    return f && f->type() == tbl::FieldType::Alpha ? f->size() : 0;
}
// The text cut to at most `max` characters (UTF-8; 0: no limit).
std::string cutToLength(std::string text, int max) {
    if (max <= 0) return text;
    int chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the first byte of a character is counted, so the cut never splits one: "aäb" with
        // max 2 passes over the second byte of "ä" and stops at "b", giving "aä".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue; // continuation byte
        if (chars++ == max) return text.substr(0, i);
    }
    return text;
}
} // namespace

void DBEdit::UserSetText(std::string text) {
    if (ReadOnly || !userTextAccepted(text)) return;
    // The edit takes no more characters than its field holds, so what it shows is what is stored.
    if (const int width = textWidth(field()); width > 0) MaxLength = width;
    text = cutToLength(std::move(text), MaxLength);
    // The text is cut before it is written, so field and control get the same string.
    if (!writeUserText(text)) {
        DataChange(); // the control shows the field's value again
        return;
    }
    SetText(std::move(text));
}

void DBEdit::DataChange() {
    auto* f = field();
    // A width of 0 leaves MaxLength alone, so a limit set on the control stays in force for a
    // field that is not alpha.
    if (const int width = textWidth(f); width > 0) MaxLength = width;
    SetText(f ? f->asString() : std::string());
}

void DBText::DataChange() {
    auto* f = field();
    SetCaption(f ? f->asString() : std::string());
}

void DBCheckBox::Click() {
    // The field gets the negated state before CheckBox::Click runs, so code called from there
    // already reads the new value.
    if (auto* f = fieldForWrite()) f->setAsBoolean(!Checked());
    CheckBox::Click();
}

void DBCheckBox::DataChange() {
    auto* f = field();
    SetChecked(f && !f->isNull() && f->asBoolean());
}

void DBComboBox::UserSelect(int index) {
    // An index outside the list, such as -1, writes nothing and goes straight to the base class.
    if (index >= 0 && index < static_cast<int>(Items().size()) &&
        !writeUserText(Items()[static_cast<std::size_t>(index)])) {
        DataChange();
        return;
    }
    ComboBox::UserSelect(index);
}

void DBComboBox::UserType(std::string text) {
    if (!userTextAccepted(text)) return;
    if (!writeUserText(text)) {
        DataChange();
        return;
    }
    ComboBox::UserType(std::move(text));
}

void DBComboBox::DataChange() {
    auto* f = field();
    std::string text = f ? f->asString() : std::string();
    auto it = std::find(Items().begin(), Items().end(), text);
    if (it != Items().end())
        SetItemIndex(static_cast<int>(it - Items().begin()));
    else {
        // A value missing from the list is still shown, as text with no item chosen.
        SetItemIndex(-1);
        SetText(text);
    }
}

std::string DBRadioGroup::valueOf(int index) const {
    const auto& list = Values.empty() ? Items() : Values;
    // When Values is shorter than Items, the items beyond its end stand for an empty text.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : "";
}

void DBRadioGroup::UserSelect(int index) {
    // Unlike the combo box, an index outside the list writes an empty text to the field.
    if (!writeUserText(valueOf(index))) {
        DataChange();
        return;
    }
    RadioGroup::UserSelect(index);
}

void DBRadioGroup::DataChange() {
    auto* f = field();
    std::string value = f ? f->asString() : std::string();
    int found = -1;
    // Compares stored values, not captions: with Items "Yes", "No" and Values "Y", "N", a field
    // holding "N" selects index 1, and "X" selects -1. Of equal values the first wins.
    for (int i = 0; i < static_cast<int>(Items().size()); ++i)
        if (valueOf(i) == value) {
            found = i;
            break;
        }
    SetItemIndex(found);
}

} // namespace platform::ui
