// What the test window and its diagnosis windows (identification, status words, overall and single status,
// trace) share: the test window's online library, the serial connect block and disconnect byte under
// protocol 3, the lamp picture of the status buttons, the end of a poll that failed, and the poll interval
// of their timers. Main thread only.
#pragma once

#include "configurator/online/OnlineFct.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <cstdint>

namespace ui = platform::ui;

// The online library of the test window (none while it is not connected over H1 or IP).
OnlineLibrary CpTestLibrary();
// Protocol 3: the connect block through the transfer window's serial link (0, or its result); under the
// other protocols nothing is sent and the result is 0.
std::uint16_t SendConnectBlock();
// Protocol 3: the disconnect byte; nothing under the other protocols.
void SendDisconnectByte();

// The status button's lamp: "Led3on.BMP" or "Led3off.BMP" of the folder "icon" below the program folder.
void SetLamp(ui::Button& button, bool on);
// A poll that failed: lamp off, timer off, the window closes, the result's text in an error box with OK,
// and the result becomes the pending error that the test or transfer window reports next.
void EndFailedPoll(ui::Form& form, ui::Timer& timer, ui::Button& lamp, std::uint16_t result);
// The text of a result in an information box with OK.
void ShowResultInfo(std::uint16_t result);

// The grid's top row (the first scrollable row shown); the cells of one row from column 0 to lastCol as
// its selected range.
void ScrollGridTo(ui::StringGrid& grid, int topRow);
void SelectGridRow(ui::StringGrid& grid, int row, int lastCol);

// The timers of the overall status, single status, trace and status-word windows take the poll interval
// (100 ms at start).
void ApplyPollInterval(int ms);
