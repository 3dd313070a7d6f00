/*
 * Keeps the program's one cursor value and calls CursorHook only when it differs, so nested
 * hourglass guards cause no repeated calls.
 */
#include "platform/ui/Screen.h"

namespace platform::ui {

void Screen::SetCursor(ScreenCursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    if (CursorHook) CursorHook(c);
}

Screen& screen() {
    static Screen s;
    return s;
}

HourGlassCursor::HourGlassCursor() : saved_(screen().Cursor()) {
    screen().SetCursor(crHourGlass);
}

HourGlassCursor::~HourGlassCursor() {
    screen().SetCursor(saved_);
}

} // namespace platform::ui
