#include "common/MSyntaxMessage.h"

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "platform/ui/Controls.h"

TMessageForm* MessageForm = nullptr;

namespace {
// The message lines fill the window, also when the user makes it larger.
const ControlRow Controls[] = {
    {ControlKind::ListBox, "MessBox", "", 0, 0, 273, 97, "", 0, {}, true, 0, AnchorsAll},
};
} // namespace

std::span<const ControlRow> TMessageForm::Layout() {
    return Controls;
}

TMessageForm::TMessageForm()
    : ui::Form("MessageForm"),
      MessBox((BuildControls(*this, Layout()), Need<ui::ListBox>(*this, "MessBox"))) {
    SetCaption("Meldungen");
    StayOnTop = true;
    SetBounds(0, 0, 281, 124);
    MessBox.OnDblClick = [this](ui::Component&) { MessBoxDblClick(); };
}

void TMessageForm::SetLines(std::vector<std::string> lines, std::vector<int> rows) {
    rows_ = std::move(rows);
    lines_ = lines;
    MessBox.SetItems(std::move(lines));
}

void TMessageForm::MessBoxDblClick() {
    const int index = MessBox.ItemIndex();
    if (index < 0 || index >= static_cast<int>(MessBox.Items().size())) return;
    int row = 0;
    const std::string& line = MessBox.Items()[static_cast<std::size_t>(index)];
    // The stored rows hold while the box shows the lines they came with.
    if (static_cast<std::size_t>(index) < rows_.size() && lines_ == MessBox.Items()) {
        row = rows_[static_cast<std::size_t>(index)];
    } else if (line.size() >= 9) {
        for (char c : line.substr(6, 3)) {
            if (c < '0' || c > '9') return; // no row number where the line has it
            row = row * 10 + (c - '0');
        }
    } else {
        return;
    }
    if (ShowRow) ShowRow(static_cast<int>(Tag), row);
}

void TMessageForm::SetCaptions() {
    SetCaption(LoadMessage(320));
}
