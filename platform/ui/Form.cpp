/*
 * Carries a form through showing, modal running and closing, and hands key events to its handlers.
 * Show, Hide, ShowModal and Close all change visibility through SetVisible, which fires the
 * events. Close behaves differently while modal_ is set: it only leaves a result, and ShowModal
 * hides the form once the modal run returns.
 */
#include "platform/ui/Form.h"

#include "platform/ui/Application.h"

namespace platform::ui {

Form::Form(std::string name) : Control(nullptr, std::move(name)) {
    // Starting hidden makes the first Show a real change, which SetVisible would otherwise ignore.
    Control::SetVisible(false);
}

void Form::Created() {
    if (created_) return;
    // Set before the handler runs, so a nested call cannot fire OnCreate twice.
    created_ = true;
    if (OnCreate) OnCreate(*this);
}

void Form::SetModalResult(int r) {
    modalResult_ = r;
    changed();
}

void Form::SetVisible(bool v) {
    if (v == Visible()) return;
    Control::SetVisible(v);
    if (v) {
        // OnShow comes before placing, so a size set in the handler counts for the centring. A
        // docked form is not placed.
        if (OnShow) OnShow(*this);
        if (Position != FormPosition::Designed && !dockHost_)
            PlaceOnScreen(application().ScreenWidth, application().ScreenHeight);
        Activate();
    } else if (OnHide) {
        OnHide(*this);
    }
}

void Form::Show() {
    SetVisible(true);
}

void Form::Hide() {
    SetVisible(false);
}

void Form::Activate() {
    if (OnActivate) OnActivate(*this);
}

int Form::ShowModal() {
    // Reset before the form is shown, so an old result cannot carry over while one set in OnShow
    // is kept.
    modalResult_ = mrNone;
    modal_ = true;
    SetVisible(true);
    application().modal().run(*this);
    modal_ = false;
    // Settled before hiding, so OnHide already sees the final result.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    SetVisible(false);
    return modalResult_;
}

void Form::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
    if (!canClose) return;
    CloseAction action = CloseAction::Hide;
    if (OnClose) OnClose(*this, action);
    // Only None keeps the form open; Free and Minimize take the same path as Hide.
    if (action == CloseAction::None) return;
    if (modal_) {
        if (modalResult_ == mrNone) SetModalResult(mrCancel);
        return; // the modal run ends and hides the form
    }
    SetVisible(false);
    if (application().MainForm() == this) application().Terminate();
}

bool Form::UserClose() {
    // A window without a close box stays too: some window managers show one whatever the window asks.
    if ((!Enabled() && !CloseQueryWhileDisabled) || !(BorderIcons & biSystemMenu)) return false;
    Close();
    // A modal form is still visible here, since ShowModal does the hiding, so the answer is false
    // even when the close was accepted.
    return !Visible();
}

void Form::PlaceOnScreen(int screenWidth, int screenHeight) {
    // A 400 x 300 form on a 1920 x 1080 screen goes to 760, 390.
    if (Position == FormPosition::ScreenCenter || Position == FormPosition::DesktopCenter)
        SetBounds((screenWidth - Width()) / 2, (screenHeight - Height()) / 2, Width(), Height());
    Form* main = application().MainForm();
    // The main form itself, or a form shown while there is no main form, keeps its bounds.
    if (Position == FormPosition::MainFormCenter && main && main != this)
        SetBounds(main->Left() + (main->Width() - Width()) / 2, main->Top() + (main->Height() - Height()) / 2,
                  Width(), Height());
}

void Form::ManualDock(Control* host) {
    if (host == dockHost_ || host == this) return;
    dockHost_ = host;
    changed();
    if (OnDockChange) OnDockChange(*this);
}

void Form::SetActiveControl(Control* c) {
    if (c == active_) return;
    Control* old = active_;
    // Changed before the events, so both handlers find the new control in ActiveControl.
    active_ = c;
    if (old && old->OnExit) old->OnExit(*old);
    if (c && c->OnEnter) c->OnEnter(*c);
}

std::uint16_t Form::UserKeyDown(Control* target, std::uint16_t key, unsigned shift) {
    // Pop-up menu shortcuts come before the key events, as menu keys do on Windows.
    for (Control* c = target ? target : this; c;) {
        // The nearest pop-up menu ends the search even if it lacks the shortcut; menus of outer
        // parents are not asked.
        if (c->PopupMenu) {
            if (c->PopupMenu->IsShortCut(key, shift)) return 0;
            break;
        }
        if (c == this) break;
        // A parent chain that ends without meeting this form continues at the form, so its own
        // menu is still asked and the loop ends.
        c = c->Parent() ? c->Parent() : this;
    }
    if (KeyPreview && OnKeyDown) OnKeyDown(*this, key, shift);
    // A key the form's handler set to 0 does not reach the control. With the form itself as
    // target, OnKeyDown runs only under KeyPreview.
    if (key != 0 && target && target != this && target->OnKeyDown) target->OnKeyDown(*target, key, shift);
    if (key == VK_F1) {
        // A control's help context of 0 falls back to the form's; if that is 0 too, no help opens.
        int context = target && target->HelpContext ? target->HelpContext : HelpContext;
        if (context) application().HelpContext(context);
    }
    return key;
}

char Form::UserKeyPress(Control* target, char key) {
    if (KeyPreview && OnKeyPress) OnKeyPress(*this, key);
    if (key != 0 && target && target != this && target->OnKeyPress) target->OnKeyPress(*target, key);
    return key;
}

void Form::UserKeyUp(Control* target, std::uint16_t key, unsigned shift) {
    if (KeyPreview && OnKeyUp) OnKeyUp(*this, key, shift);
    if (key != 0 && target && target != this && target->OnKeyUp) target->OnKeyUp(*target, key, shift);
}

} // namespace platform::ui
