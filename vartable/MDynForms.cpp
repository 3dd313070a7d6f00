#include "vartable/MDynForms.h"

#include "common/MIni.h"
#include "common/MPath.h"
#include "vartable/MForms.h"

#include <filesystem>

TDynamicForms DynamicForms;

namespace {
constexpr int MessageListWidth = 520;
} // namespace

void TDynamicForms::CreateForms(bool) {
    auto& app = ui::application();
    StartForm = &app.CreateForm<TStartForm>(
        VelmoVersionText, (std::filesystem::path(GetProgramDir()) / "icon" / "start.xpm").string());
    ::StartForm = StartForm;
    MessageForm = &app.CreateForm<TMessageForm>();
    ::MessageForm = MessageForm;
    MessageForm->Position = ui::FormPosition::ScreenCenter;
    // Wide enough for a whole line: "VAR 007 " and the longest text a table start or the address book
    // gives (the list box follows the window's width).
    MessageForm->SetBounds(MessageForm->Left(), MessageForm->Top(), MessageListWidth, MessageForm->Height());
    MessageForm->MessBox.OnDblClick = [](ui::Component&) { MessBoxDblClick(); };
    SymManager = &app.CreateForm<TSymManagerForm>();
    ::SymManagerForm = SymManager;
    OptionForm = &app.CreateForm<TOptionForm>();
    Slots[0] = &app.CreateForm<TViewForm>();
    for (int n = 1; n <= 8; ++n) {
        auto& table = app.CreateForm<TSSVForm>(n);
        table.StayOnTop = true;
        table.LoadLastTable(n);
        table.Rec.Options = ProgramIni ? ReadRecOptions(*ProgramIni, n) : DefaultRecOptions(n);
        // The options dialog edits this table's options; the viewer shows its recording file.
        table.Optionen.OnClick = [this, n](ui::Component&) {
            if (auto* t = Table(n)) OptionForm->Edit(n, t->Rec.Options);
        };
        table.Aufzeichnung.OnClick = [this, n](ui::Component&) {
            if (auto* t = Table(n); t && Viewer()) Viewer()->ShowRecording(t->Rec.Options.Datei);
        };
        SymManager->FillAddressBox(n, table.IpAdresse);
        table.SetCaption("VAR CP " + std::to_string(n));
        table.SetBounds(30 * n - 30, 50 * n + 35, 628, table.Height());
        table.StatVar.SetEnabled(false);
        table.SteuVar.SetEnabled(false);
        Slots[n] = &table;
    }
    SymManager->RefillAddressBoxes = [this] {
        for (int n = 1; n <= 8; ++n)
            if (auto* t = Table(n)) SymManager->FillAddressBox(n, t->IpAdresse);
    };
    StartForm->ShowAtStartUp();
}

TSSVForm* TDynamicForms::Table(int n) const {
    return n >= 1 && n <= 8 ? static_cast<TSSVForm*>(Slots[n]) : nullptr;
}

TViewForm* TDynamicForms::Viewer() const {
    return static_cast<TViewForm*>(Slots[0]);
}

void MessBoxDblClick() {
    auto* list = DynamicForms.MessageForm;
    if (!list) return;
    const int index = list->MessBox.ItemIndex();
    if (index < 0 || index >= static_cast<int>(list->MessBox.Items().size())) return;
    const std::string& line = list->MessBox.Items()[static_cast<std::size_t>(index)];
    if (line.size() < 7) return;
    int row = 0;
    try {
        row = std::stoi(line.substr(4, 3));
    } catch (...) {
        return;
    }
    const std::string kind = line.substr(0, 3);
    // Columns 1 and 2 of the row: the address and its name, or the operand and its format.
    const ui::StringGrid::Rect cells{1, row, 2, row};
    if (kind == "ADR" && DynamicForms.SymManager) {
        auto& grid = DynamicForms.SymManager->IpAdrGrid;
        grid.SetSelection(cells);
        // A row outside the eight below the top row becomes the top row.
        if (row < grid.TopRow() || row > grid.TopRow() + 8) grid.SetTopRow(row);
    } else if (kind == "VAR") {
        if (auto* table = DynamicForms.Table(static_cast<int>(list->Tag))) {
            table->StatusVar.SetFocus();
            table->StatusVar.SetSelection(cells);
        }
    }
}
