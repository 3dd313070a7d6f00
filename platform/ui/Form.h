// A form: a top-level window with a caption, a menu, controls found by name and the life cycle of the
// Windows forms (create, show, activate, close, modal run). Closing a form hides it; forms live until
// the application ends.
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"

namespace platform::ui {

enum class CloseAction { None, Hide, Free, Minimize };
enum class FormPosition { Designed, ScreenCenter, DesktopCenter, MainFormCenter };
enum class BorderStyle { Sizeable, Single, Dialog, ToolWindow, None };
// The boxes in a window's title bar: the close box (with the system menu), minimise, maximise, help.
enum BorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

class Form : public Control {
public:
    explicit Form(std::string name);

    MainMenu* Menu = nullptr;
    FormPosition Position = FormPosition::Designed;
    BorderStyle Border = BorderStyle::Sizeable;
    unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize;
    bool StayOnTop = false;
    bool KeyPreview = false;
    int ModalResultValue() const { return modalResult_; }
    void SetModalResult(int r);
    bool Modal() const { return modal_; }

    // The program ends without destroying its windows (exit() from anywhere, also from the toolkit when
    // its display goes): a form that holds a library's handle or a connection through one ends it here,
    // before the libraries themselves go. It touches nothing else: no control, no box, no toolkit, which
    // may be gone by then. (A program that ends normally destroys its forms first; then this is not
    // called.)
    virtual void ReleaseLibraries() {}

    void Show();
    void Hide();
    // Runs the form modally through the application's modal service; returns the modal result.
    int ShowModal();
    // OnCloseQuery, then OnClose with action Hide (a modal form gets mrCancel unless it has a result).
    void Close();
    // The form becomes the active window: OnActivate.
    void Activate();
    // The user asks the window to close (its close box, the window manager): a disabled window (unless
    // CloseQueryWhileDisabled) and one without a close box (no biSystemMenu) stay, any other closes as
    // Close does; true when the form was hidden.
    bool UserClose();
    // The close box of this window is heard while it is disabled: its close query decides (a main window
    // that asks what becomes of a pending edit).
    bool CloseQueryWhileDisabled = false;
    // Places the form by its Position on a screen of that size (centred on the main form for
    // MainFormCenter). Showing a form does it, as on Windows.
    void PlaceOnScreen(int screenWidth, int screenHeight);

    // Tool-window docking: a docked form shows inside the host control (a panel of another form) and
    // floats as its own window again after ManualFloat.
    Control* HostDockSite() const { return dockHost_; }
    void ManualDock(Control* host);
    void ManualFloat() { ManualDock(nullptr); }
    NotifyEvent OnDockChange;

    Control* ActiveControl() const { return active_; }
    void SetActiveControl(Control* c);

    // Asked before what the user types goes into an edit, an editable combo box or a cell of an editable
    // grid of the form (col and row -1 but for a cell): false refuses the text. The handler has told the
    // user why; the control keeps the text it had, and its view shows that again.
    std::function<bool(Control& control, const std::string& text, int col, int row)> OnUserText;

    NotifyEvent OnCreate;
    NotifyEvent OnShow;
    NotifyEvent OnHide;
    NotifyEvent OnActivate;
    // The window's size changed: by the user, the window manager or the program.
    NotifyEvent OnResize;
    void Resized() override {
        if (OnResize) OnResize(*this);
    }
    std::function<void(Component& sender, CloseAction& action)> OnClose;
    std::function<void(Component& sender, bool& canClose)> OnCloseQuery;

    // A key the user pressed in the form (on `target`, the focused control or the form): a shortcut of
    // the pop-up menu of the control (or of the nearest parent that has one) clicks its item and takes
    // the key; otherwise the form's OnKeyDown first when KeyPreview is set, then the control's; F1 that
    // nobody took opens the help at the help context of the control, or else of the form. Returns the
    // key as the handlers left it: 0 when one took it (the control then does nothing with it).
    std::uint16_t UserKeyDown(Control* target, std::uint16_t key, unsigned shift = ShiftNone);
    // A character the user typed: the form's OnKeyPress first when KeyPreview is set, then the
    // control's; returns the character as they left it, 0 when one took it.
    char UserKeyPress(Control* target, char key);
    // A key the user released: the form's OnKeyUp when KeyPreview is set, then the control's.
    void UserKeyUp(Control* target, std::uint16_t key, unsigned shift = ShiftNone);

    // Runs OnCreate once; the application calls it when it creates the form.
    void Created();

    void SetVisible(bool v) override;

private:
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool created_ = false;
    Control* active_ = nullptr;
    Control* dockHost_ = nullptr;
};

} // namespace platform::ui
