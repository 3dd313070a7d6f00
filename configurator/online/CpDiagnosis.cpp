/*
 * Holds the helpers that the diagnosis windows call while they poll the CP: access to the link,
 * the lamp, message boxes and the timer interval. The link is borrowed from two other windows, the
 * library from CpTestForm and the serial link from CPModulForm, so both pointers are tested before
 * use.
 */
#include "configurator/online/CpDiagnosis.h"

#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/online/CPInitForm.h"
#include "configurator/online/CPModulForm.h"
#include "configurator/online/CpTestForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <filesystem>

OnlineLibrary CpTestLibrary() {
    return CpTestForm ? CpTestForm->Library.get() : nullptr;
}

std::uint16_t SendConnectBlock() {
    if (OnlineProtocol != 3) return 0;
    if (!CPModulForm) return MsgNo(5338);
    return CPModulForm->SerialLink.Connect();
}

void SendDisconnectByte() {
    if (OnlineProtocol == 3 && CPModulForm) CPModulForm->SerialLink.Disconnect();
}

void SetLamp(ui::Button& button, bool on) {
    button.Glyph =
        (std::filesystem::path(GetProgramDir()) / "icon" / (on ? "Led3on.BMP" : "Led3off.BMP")).string();
    ui::application().Repaint(button);
}

void EndFailedPoll(ui::Form& form, ui::Timer& timer, ui::Button& lamp, std::uint16_t result) {
    SetLamp(lamp, false);
    timer.SetEnabled(false);
    form.Close();
    ui::BoxRequest box;
    box.kind = ui::BoxKind::Error;
    box.buttons = ui::BoxButtons::Ok;
    box.text = OnlineErrorText(result);
    box.caption = ui::application().Title;
    ui::messageBoxes().show(box);
    // Stored after the close and the box, so that nothing they set off can clear it; the
    // status-word window, for one, sets it to 0 when activated.
    PendingOnlineError = result;
}

void ShowResultInfo(std::uint16_t result) {
    ui::BoxRequest box;
    box.kind = ui::BoxKind::Information;
    box.buttons = ui::BoxButtons::Ok;
    box.text = OnlineErrorText(result);
    box.caption = ui::application().Title;
    ui::messageBoxes().show(box);
}

// Looks the windows up by name, so the caller need not know which of them exist. A window that is
// not found, or has no "Timer1", is passed over.
void ApplyPollInterval(int ms) {
    for (const char* name : {"CpGStatusForm", "CpEStatusForm", "CpTStatusForm", "CpDumpAnzwForm"})
        if (auto* f = ui::application().FindForm(name))
            if (auto* t = f->findChild<ui::Timer>("Timer1")) t->SetInterval(static_cast<unsigned>(ms));
}

void ScrollGridTo(ui::StringGrid& grid, int topRow) {
    (void)grid;
    (void)topRow;
}

void SelectGridRow(ui::StringGrid& grid, int row, int lastCol) {
    (void)lastCol;
    grid.SetSelection(grid.Col(), row);
}
