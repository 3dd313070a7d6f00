// The form layer's base objects: a Component has a name, a tag and an owner that owns it; a Control is a
// component that shows on a form (geometry, visibility, enabled state, hint, focus, key and click events).
// Logic works on these objects only; a renderer watches them through one view hook per object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::ui {

// The edges of its parent that a control keeps its distance to when the parent changes size: anchored left
// and right it grows and shrinks in width with its parent, anchored right alone it moves; top and bottom
// alike. The default keeps its place at the top left.
enum AnchorFlag : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Font styles of a control's font and of the font dialog, as flags.
enum FontStyleFlag : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class Component;
class Control;
class Form;
class PopupMenu;

// The handler shape of most events: the sender.
using NotifyEvent = std::function<void(Component& sender)>;

// Shift state bits of key and mouse events.
enum Shift : unsigned { ShiftNone = 0, ShiftShift = 1, ShiftAlt = 2, ShiftCtrl = 4 };

// Virtual key codes the programs look at, numbered as on Windows.
enum Key : std::uint16_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_APPS = 0x5D,
    VK_F1 = 0x70,
};

using KeyEvent = std::function<void(Component& sender, std::uint16_t& key, unsigned shift)>;
using KeyPressEvent = std::function<void(Component& sender, char& key)>;
// A mouse button pressed at a point of the control (pixels from its top left), with the shift state.
using MouseEvent = std::function<void(Component& sender, int x, int y, unsigned shift)>;

class Component {
public:
    Component(Component* owner, std::string name);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const std::string& Name() const { return name_; }
    Component* Owner() const { return owner_; }
    long Tag = 0;

    // The components this one owns, in creation order.
    const std::vector<std::unique_ptr<Component>>& Components() const { return owned_; }

    // Creates a component owned by this one.
    template <class T, class... Args> T& add(std::string name, Args&&... args) {
        auto c = std::make_unique<T>(this, std::move(name), std::forward<Args>(args)...);
        T& ref = *c;
        owned_.push_back(std::move(c));
        childAdded(ref);
        added(ref);
        return ref;
    }

    // The owned component of that name (at any depth; names compare without regard to case, as the
    // system finds them), or nullptr.
    Component* findComponent(std::string_view name) const;
    template <class T> T* findChild(std::string_view name) const {
        return dynamic_cast<T*>(findComponent(name));
    }

    // The view hook: a renderer sets it to hear of every property change of this object.
    void setViewHook(std::function<void()> hook) { view_ = std::move(hook); }

protected:
    void changed() const {
        if (view_) view_();
    }
    virtual void childAdded(Component&) {}
    // Tells the application's renderer of a new component.
    static void added(Component& c);

private:
    Component* owner_;
    std::string name_;
    std::vector<std::unique_ptr<Component>> owned_;
    std::function<void()> view_;
};

// The control of that name on a form (or below any component); nullptr when there is none or it is of
// another kind.
template <class T> T* control(const Component& owner, std::string_view name) {
    return owner.findChild<T>(name);
}

class Control : public Component {
public:
    Control(Component* owner, std::string name);

    // The control it sits on (its owner when that is a control), or nullptr on a form's client area.
    Control* Parent() const;
    // The form it sits on.
    Form* ParentForm() const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(std::string text);
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string text);
    bool ShowHint = true;
    int HelpContext = 0;
    // The pop-up menu of a right click or the context-menu key on this control; a control without one
    // shows its parent's. Its items' shortcuts work while the focus is on the control.
    class PopupMenu* PopupMenu = nullptr;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    // The size changed (after SetBounds has taken it, and after the anchored children followed): a form
    // fires its OnResize.
    virtual void Resized() {}
    unsigned Anchors = akLeft | akTop;

    // RGB colour as 0x00BBGGRR, as the system writes colours; -1 for the default.
    long Color() const { return color_; }
    void SetColor(long c);

    bool Focused() const;
    void SetFocus();

    // The font: a name and a height in pixels (0: the window system's), and whether every character is
    // of one width (the hex dumps line up their columns with it; the renderer takes the system's
    // fixed-pitch font when it has no font of that name).
    std::string FontName;
    int FontHeight = 0;
    bool FontFixedPitch = false;
    // The font's style: FontStyle flags or'ed (0: regular).
    unsigned FontStyle = 0;

    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    NotifyEvent OnEnter;
    NotifyEvent OnExit;
    KeyEvent OnKeyDown;
    KeyEvent OnKeyUp;
    KeyPressEvent OnKeyPress;
    MouseEvent OnMouseDown;

    // The user's actions, as the renderer reports them (and tests play them): each fires the events the
    // Windows controls fire for it.
    virtual void Click();
    void DblClick();
    void KeyDown(std::uint16_t key, unsigned shift = ShiftNone);
    void KeyUp(std::uint16_t key, unsigned shift = ShiftNone);
    void KeyPress(char key);
    void MouseDown(int x, int y, unsigned shift = ShiftNone);

protected:
    // What the user typed may go in: the form's OnUserText lets it, or the form has none. A refused text
    // leaves the control as it was and has its view show that again.
    bool userTextAccepted(const std::string& text, int col = -1, int row = -1);

private:
    // The children follow their anchors when this control grew by dw and dh.
    void followAnchors(int dw, int dh);
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    std::string hint_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    long color_ = -1;
};

} // namespace platform::ui
