// Whether a window shows all of its controls: a form's Width and Height are those of its window frame
// (title bar and borders included), so a control placed below Height less the frame is cut off, and in a
// window of fixed size the user never reaches it. Each program's desktop test runs `ExpectFormsFit` over
// every form it made, so a window that does not fit fails there.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace formfit {

// The frame a form's bounds include: 4 pixels of border on each side and a title bar of 23; a main
// menu's bar takes 20 more (as tall as the Qt renderer draws it). A tab sheet is its page control less
// the page frame and the row of tabs, as the Qt renderer draws them.
inline constexpr int FrameWidth = 8, FrameHeight = 27, MenuBarHeight = 20;
inline constexpr int SheetWidthLoss = 4, SheetHeightLoss = 28;

struct Area {
    int width = 0, height = 0;
};

// The client area of a form: what its frame and its menu bar leave.
inline Area ClientArea(const platform::ui::Form& form) {
    using platform::ui::BorderStyle;
    if (form.Border == BorderStyle::None) return {form.Width(), form.Height()};
    int height = form.Height() - FrameHeight;
    if (form.Menu && !form.Menu->Items().empty()) height -= MenuBarHeight;
    return {form.Width() - FrameWidth, height};
}

// The area the children of a control are placed in.
inline Area InnerArea(const platform::ui::Control& c) {
    if (dynamic_cast<const platform::ui::TabSheet*>(&c)) {
        if (auto* pages = c.Parent())
            return {pages->Width() - SheetWidthLoss, pages->Height() - SheetHeightLoss};
    }
    return {c.Width(), c.Height()};
}

namespace detail {
inline void collect(const platform::ui::Form& form, const platform::ui::Component& owner,
                    std::vector<std::string>& out) {
    for (auto& child : owner.Components()) {
        auto* c = dynamic_cast<const platform::ui::Control*>(child.get());
        if (!c || dynamic_cast<const platform::ui::Form*>(c)) continue;
        // The controls on a hidden page or panel count too: it shows when its record or command does.
        collect(form, *c, out);
        // A tab sheet takes its page control's place; a control never given a size is not drawn at its
        // bounds (the renderer keeps its own), so neither has a rectangle of its own to check.
        if (!c->Visible() || dynamic_cast<const platform::ui::TabSheet*>(c)) continue;
        if (c->Width() <= 0 || c->Height() <= 0) continue;
        const platform::ui::Control* parent = c->Parent();
        if (parent == &form) parent = nullptr; // on the client area
        const Area area = parent ? InnerArea(*parent) : ClientArea(form);
        if (c->Left() >= 0 && c->Top() >= 0 && c->Left() + c->Width() <= area.width &&
            c->Top() + c->Height() <= area.height)
            continue;
        out.push_back(c->Name() + " (" + std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " +
                      std::to_string(c->Width()) + "x" + std::to_string(c->Height()) + ") outside " +
                      (parent ? parent->Name() : std::string("the client area")) + " of " +
                      std::to_string(area.width) + "x" + std::to_string(area.height));
    }
}
} // namespace detail

// The visible controls of a form that lie (partly) outside the area of their parent or of the form's
// client area, one line each.
inline std::vector<std::string> ControlsOutside(const platform::ui::Form& form) {
    std::vector<std::string> out;
    detail::collect(form, form, out);
    return out;
}

// Every form the application made shows all of its visible controls; the forms are named in `checked`
// so that a test notices when one it means to check was not made.
inline void ExpectFormsFit(std::vector<std::string>* checked = nullptr) {
    for (auto& form : platform::ui::application().Forms()) {
        SCOPED_TRACE(form->Name() + " " + std::to_string(form->Width()) + "x" +
                     std::to_string(form->Height()));
        if (checked) checked->push_back(form->Name());
        EXPECT_EQ(ControlsOutside(*form), std::vector<std::string>{});
    }
}

} // namespace formfit
