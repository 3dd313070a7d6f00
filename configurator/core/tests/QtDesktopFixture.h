// Any Topaxa fixture on the real Qt widgets under the offscreen platform. The renderer installs the Qt
// message boxes and dialogs; the fixture puts scripted ones back, so the test answers them itself:
// `qtBoxes` records the boxes shown, `dialogs` and `modal` (of the base fixture) script the rest.
#pragma once

#include "configurator/core/tests/TopaxaFixture.h"
#include "platform/ui/qt/QtRenderer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

template <class Base> class QtDesktop : public Base {
protected:
    // The command line Qt's application object is made with.
    int argc = 1;
    char arg0[8] = "topaxa";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<platform::ui::qt::Renderer> renderer;
    std::unique_ptr<platform::ui::ScopedScriptedBoxes> qtBoxes;

    void SetUp() override {
        Base::SetUp();
        renderer = std::make_unique<platform::ui::qt::Renderer>(argc, argv);
        auto& app = platform::ui::application();
        qtBoxes = std::make_unique<platform::ui::ScopedScriptedBoxes>();
        auto d = std::make_unique<platform::ui::ScriptedFileDialogs>();
        this->dialogs = d.get();
        app.setFileDialogs(std::move(d));
        auto m = std::make_unique<platform::ui::ScriptedModal>();
        this->modal = m.get();
        app.setModal(std::move(m));
    }
    void TearDown() override {
        Base::TearDown();
        qtBoxes.reset();
        renderer.reset();
    }
    // The window of a form, after the pending changes are shown.
    QWidget* window(const char* form) {
        renderer->flush();
        for (auto* top : QApplication::topLevelWidgets())
            if (top->objectName() == form) return top;
        return nullptr;
    }
    // A control of the parameter form's window by name.
    template <class W> W* formWidget(const char* name) {
        QWidget* w = window("DBForm");
        return w ? w->findChild<W*>(name) : nullptr;
    }
    // Clicks an enabled button of a form's window with the mouse.
    void click(const char* form, const char* button) {
        QWidget* w = window(form);
        ASSERT_NE(w, nullptr) << form;
        auto* b = w->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << form << "." << button;
        ASSERT_TRUE(b->isEnabled()) << form << "." << button;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer->flush();
    }
    // Types into a line edit as the user does: everything selected, then the keys.
    void type(QLineEdit* edit, const QString& keys) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        renderer->flush();
    }
    // The same into a line edit of the parameter window by name.
    void type(const char* name, const QString& keys) {
        auto* edit = formWidget<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name;
        type(edit, keys);
    }
    // Opens the drop-down list and picks the item with the keyboard, as the user does.
    void choose(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        box->showPopup();
        box->view()->setCurrentIndex(box->model()->index(row, 0));
        QTest::keyClick(box->view(), Qt::Key_Return);
        renderer->flush();
    }
};
