#include "vartable/MDynForms.h"

#include "common/MPath.h"
#include "vartable/MForms.h"

#include <filesystem>

TDynamicForms DynamicForms;

void TDynamicForms::CreateForms(bool) {
    auto& app = ui::application();
    StartForm = &app.CreateForm<TStartForm>(
        VelmoVersionText, (std::filesystem::path(GetProgramDir()) / "icon" / "start.xpm").string());
    ::StartForm = StartForm;
    MessageForm = &app.CreateForm<TMessageForm>();
    ::MessageForm = MessageForm;
    MessageForm->Position = ui::FormPosition::ScreenCenter;
    MessageForm->MessBox.OnDblClick = [](ui::Component&) { MessBoxDblClick(); };
    SymManager = &app.CreateForm<TSymManagerForm>();
    ::SymManagerForm = SymManager;
    OptionForm = &app.CreateForm<TOptionForm>();
    Slots[0] = &app.CreateForm<TViewForm>();
    for (int n = 1; n <= 8; ++n) {
        auto& table = app.CreateForm<TSSVForm>(n);
        table.StayOnTop = true;
        table.LoadLastTable(n);
        table.ReadRecordOptions("Rec" + std::to_string(n) + ".dat", 1);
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
    StartForm->Show();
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
    if (kind == "ADR" && DynamicForms.SymManager) {
        auto& grid = DynamicForms.SymManager->IpAdrGrid;
        grid.SetSelection(1, row);
    } else if (kind == "VAR") {
        if (auto* table = DynamicForms.Table(static_cast<int>(list->Tag))) {
            table->StatusVar.SetFocus();
            table->StatusVar.SetSelection(1, row);
        }
    }
}
