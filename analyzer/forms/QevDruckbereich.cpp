/*
 * Asks for a range of frame numbers and starts the print of that range, either as list lines or
 * frame by frame in detail. `ShowForList` fills the boxes from the frame list and shows the
 * dialog; OK checks both boxes and their order, calls the matching print routine and closes.
 */
#include "analyzer/forms/QevDruckbereich.h"

#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevDoku.h"
#include "common/MMessage.h"

#include <charconv>

TDruckBereichForm* DruckBereichForm = nullptr;

// The rows are static because the returned span points into them. The names must match those the
// constructor looks up.
std::span<const ControlRow> TDruckBereichForm::Layout() {
    using K = ControlKind;
    static const std::vector<ControlRow> rows = {
        {K::Label, "LabelVonFrame", "", 12, 16, 90, 18, "Von Frame:"},
        {K::Edit, "VonFrame", "", 110, 12, 90, 24},
        {K::Label, "LabelBisFrame", "", 12, 48, 90, 18, "Bis Frame:"},
        {K::Edit, "BisFrame", "", 110, 44, 90, 24},
        {K::CheckBox, "DruckDetail", "", 12, 80, 188, 20, "Detail"},
        {K::Button, "BOK", "", 12, 112, 90, 30, "OK"},
        {K::Button, "BAbbruch", "", 110, 112, 90, 30, "Abbrechen"},
    };
    return rows;
}

std::span<const CaptionRow> TDruckBereichForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(940), ""},
        {TextNo(941), "DruckDetail"},
        {TextNo(942), "LabelVonFrame"},
        {TextNo(943), "LabelBisFrame"},
        {TextNo(1), "BOK"},
        {TextNo(3), "BAbbruch"},
        {TextNo(944), "DruckDetail", T::Hint},
    };
    return rows;
}

namespace {
// Called inside the first member initializer, so the controls exist before the reference members
// are bound to them.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TDruckBereichForm::Layout());
    return f;
}

// The box's frame number; a box without one is said.
std::optional<long> boxNumber(const ui::Edit& box) {
    const std::string& text = box.Text();
    long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && *b == ' ')
        ++b;
    while (e > b && e[-1] == ' ')
        --e;
    auto [p, ec] = std::from_chars(b, e, v);
    if (b != e && ec == std::errc() && p == e) return v;
    ShowMessageById(MsgNo(7340));
    return std::nullopt;
}
} // namespace

TDruckBereichForm::TDruckBereichForm()
    : ui::Form("DruckBereichForm"), LabelVonFrame(Need<ui::Label>(built(*this), "LabelVonFrame")),
      LabelBisFrame(Need<ui::Label>(*this, "LabelBisFrame")), VonFrame(Need<ui::Edit>(*this, "VonFrame")),
      BisFrame(Need<ui::Edit>(*this, "BisFrame")), DruckDetail(Need<ui::CheckBox>(*this, "DruckDetail")),
      BOK(Need<ui::Button>(*this, "BOK")), BAbbruch(Need<ui::Button>(*this, "BAbbruch")),
      captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetCaption("Druckbereich");
    SetBounds(0, 0, 220, 180);
    Position = ui::FormPosition::ScreenCenter;
    Border = ui::BorderStyle::Dialog;
    BOK.OnClick = [this](ui::Component&) { BOKClick(); };
    BAbbruch.OnClick = [this](ui::Component&) { Close(); };
}

// An empty list empties both boxes, so OK then reports a missing number. Without the list window
// the boxes keep their last texts.
void TDruckBereichForm::ShowForList() {
    if (AnalyseForm) {
        const auto& lines = AnalyseForm->List.lines();
        VonFrame.SetText(lines.empty() ? "" : lines.front().cells[0]);
        BisFrame.SetText(lines.empty() ? "" : lines.back().cells[0]);
    }
    ShowModal();
}

void TDruckBereichForm::BOKClick() {
    // A box without a number, or a range that runs backwards (it holds no frame), stops the print with a
    // word why; the dialog stays.
    const auto from = boxNumber(VonFrame);
    // Returning before the second box is read keeps it to one message per click.
    if (!from) return;
    const auto to = boxNumber(BisFrame);
    if (!to) return;
    // Equal numbers pass, so 7 to 7 prints the single frame 7.
    if (*from > *to) {
        ShowMessageById(MsgNo(7341));
        return;
    }
    // The print runs before the dialog closes. The print routines return nothing, so the dialog
    // also closes when no preview was opened.
    if (DruckDetail.Checked())
        PrintDetailRange(*from, *to);
    else
        PrintListRange(*from, *to);
    Close();
}
