// Test support for a program's windows on the real Qt widgets under the offscreen platform: one renderer
// for a whole test suite (made before its first case, deleted after its last), and lookups of the real
// widgets by the object names the form layer gives them. Only tests include this header.
#pragma once

#include "platform/ui/qt/QtRenderer.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace platform::ui::qt::testing {

// The top-level window whose object name is `name`, or null.
inline QWidget* TopWindow(const char* name) {
    for (auto* top : QApplication::topLevelWidgets())
        if (top->objectName() == name) return top;
    return nullptr;
}

// The widget `name` of type W inside the top-level window `window`, or null.
template <class W> W* WidgetIn(const char* window, const char* name) {
    QWidget* top = TopWindow(window);
    return top ? top->findChild<W*>(name) : nullptr;
}

// A fixture base whose test suite shares one renderer (Qt allows one application object at a time).
class SuiteRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "suite-test";
        static char* argv[] = {arg0, nullptr};
        renderer_ = new Renderer(argc, argv);
    }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }
    static Renderer& renderer() { return *renderer_; }
    inline static Renderer* renderer_ = nullptr;
};

} // namespace platform::ui::qt::testing
