// The message window "Meldungen" (TMessageForm): one list box of message lines, staying on top. Shared by
// the GUI programs.
#pragma once

#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Form.h"

#include <functional>
#include <string>
#include <vector>

namespace ui = platform::ui;

class TMessageForm : public ui::Form {
public:
    TMessageForm();
    ui::ListBox& MessBox;
    void SetCaptions();

    // The lines and the table row that each names. The double-click goes by the stored row, so a line
    // prefix of any length finds it; the window's Tag says which table the lines are about.
    void SetLines(std::vector<std::string> lines, std::vector<int> rows);
    // Double-click on a line: ShowRow with the Tag and the line's row (for a line without a stored row,
    // the number in its characters 7 to 9).
    void MessBoxDblClick();
    std::function<void(int tag, int row)> ShowRow;
    static std::span<const ControlRow> Layout();

private:
    std::vector<int> rows_;          // the row of each line given to SetLines
    std::vector<std::string> lines_; // those lines
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

extern TMessageForm* MessageForm;
