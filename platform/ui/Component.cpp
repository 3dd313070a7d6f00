/*
 * Implements the tree of components, in which owners destroy what they own, and the controls'
 * state on top of it. Setters return early on an unchanged value and otherwise store it before
 * calling changed(), so the view hook reads the new state. A resize travels down the tree, since
 * SetBounds and followAnchors call each other for anchored children. Focus and the check of typed
 * text go the other way, up the owners to the form.
 */
#include "platform/ui/Component.h"

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <algorithm>
#include <cctype>

namespace platform::ui {

namespace {
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

Component::Component(Component* owner, std::string name) : owner_(owner), name_(std::move(name)) {}

void Component::added(Component& c) {
    if (auto& hook = application().ComponentAddedHook) hook(c);
}

Component::~Component() {
    // Children go first, last created first, so none outlives what it was made after.
    while (!owned_.empty())
        owned_.pop_back();
}

// Direct children are compared before any deeper search, so a direct child wins over a deeper one
// of the same name. The component itself is not compared.
Component* Component::findComponent(std::string_view name) const {
    for (auto& c : owned_)
        if (sameName(c->Name(), name)) return c.get();
    for (auto& c : owned_)
        if (auto* found = c->findComponent(name)) return found;
    return nullptr;
}

Control::Control(Component* owner, std::string name) : Component(owner, std::move(name)) {}

Control* Control::Parent() const {
    return dynamic_cast<Control*>(Owner());
}

Form* Control::ParentForm() const {
    // The walk starts at the control itself and stops at the nearest form among its owners.
    for (const Component* c = this; c; c = c->Owner())
        if (auto* f = dynamic_cast<const Form*>(c)) return const_cast<Form*>(f);
    return nullptr;
}

bool Control::userTextAccepted(const std::string& text, int col, int row) {
    Form* form = ParentForm();
    if (!form || !form->OnUserText) return true;
    // The view is told first: a box that answers the text shows over the text the control keeps.
    changed();
    return form->OnUserText(*this, text, col, row);
}

void Control::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed();
}

void Control::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    changed();
}

void Control::SetCaption(std::string text) {
    if (caption_ == text) return;
    caption_ = std::move(text);
    changed();
}

void Control::SetHint(std::string text) {
    if (hint_ == text) return;
    hint_ = std::move(text);
    changed();
}

void Control::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    const bool sized = width != width_ || height != height_;
    // A control that had no size yet is being laid out: its children were placed for the size it gets.
    const int dw = width_ > 0 ? width - width_ : 0, dh = height_ > 0 ? height - height_ : 0;
    // All four values are stored before changed(), so the view never reads half a move.
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    changed();
    // A mere move leaves the children's own coordinates as they are.
    if (!sized) return;
    // Children are placed before Resized(), so a resize handler finds them in their new positions.
    followAnchors(dw, dh);
    Resized();
}

void Control::followAnchors(int dw, int dh) {
    if (dw == 0 && dh == 0) return;
    for (auto& child : Components()) {
        auto* c = dynamic_cast<Control*>(child.get());
        // A form owned by a control keeps its own bounds.
        if (!c || dynamic_cast<Form*>(c)) continue;
        // A tab sheet is as large as its page control's page: its controls follow the page control.
        if (dynamic_cast<TabSheet*>(c)) {
            c->followAnchors(dw, dh);
            continue;
        }
        const unsigned a = c->Anchors;
        int left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
        // Take a child at left 10, 100 wide, and dw 50: anchored left and right it becomes 150
        // wide, anchored right alone it moves to 60, and without akRight it stays.
        if (a & akRight) (a & akLeft ? width : left) += dw;
        if (a & akBottom) (a & akTop ? height : top) += dh;
        // Shrinking past nothing stops at size 0. The child's SetBounds works out its own change,
        // so grandchildren follow the child's growth and not dw and dh directly.
        c->SetBounds(left, top, std::max(width, 0), std::max(height, 0));
    }
}

void Control::SetColor(long c) {
    if (color_ == c) return;
    color_ = c;
    changed();
}

// The form holds the focus as a single pointer, so a control without a form is never focused.
bool Control::Focused() const {
    auto* form = ParentForm();
    return form && form->ActiveControl() == this;
}

void Control::SetFocus() {
    if (auto* form = ParentForm()) form->SetActiveControl(this);
}

void Control::Click() {
    if (OnClick) OnClick(*this);
}

void Control::DblClick() {
    if (OnDblClick) OnDblClick(*this);
}

void Control::KeyDown(std::uint16_t key, unsigned shift) {
    // The handler gets a reference to this method's own copy of key; what it writes there does not
    // reach the caller.
    if (OnKeyDown) OnKeyDown(*this, key, shift);
}

void Control::MouseDown(int x, int y, unsigned shift) {
    if (OnMouseDown) OnMouseDown(*this, x, y, shift);
}

void Control::KeyUp(std::uint16_t key, unsigned shift) {
    if (OnKeyUp) OnKeyUp(*this, key, shift);
}

void Control::KeyPress(char key) {
    if (OnKeyPress) OnKeyPress(*this, key);
}

} // namespace platform::ui
