// The screen's mouse cursor. A program shows the hourglass while it works without returning to the loop
// (a copy, an export, a connect that blocks), and puts back the cursor it found. The renderer shows the
// cursor over every window of the program; without a renderer it is only kept, so that tests read it
// back. Main thread only.
#pragma once

#include <functional>

namespace platform::ui {

enum ScreenCursor : int { crDefault = 0, crHourGlass = -11 };

class Screen {
public:
    ScreenCursor Cursor() const { return cursor_; }
    // Setting the cursor shows it at once (the renderer hears of every change).
    void SetCursor(ScreenCursor c);

    // The renderer hears of every change of the cursor.
    std::function<void(ScreenCursor)> CursorHook;

private:
    ScreenCursor cursor_ = crDefault;
};

// The one screen of the program.
Screen& screen();

// Saves the screen cursor and shows the hourglass; the saved cursor comes back when the guard ends, on
// every way out of its scope (a return, an error). Guards nest: an inner one puts back the hourglass.
class HourGlassCursor {
public:
    HourGlassCursor();
    ~HourGlassCursor();
    HourGlassCursor(const HourGlassCursor&) = delete;
    HourGlassCursor& operator=(const HourGlassCursor&) = delete;

    // The cursor that comes back.
    ScreenCursor Saved() const { return saved_; }

private:
    ScreenCursor saved_;
};

} // namespace platform::ui
