// The parameter window driven as a user drives it, with what a test of typed values reads back: the
// messages shown since a moment, OK pressed, keys typed into a box, a parameter set by its editor, the
// bytes a table keeps and the DP master image the tree's export button writes.
#pragma once

#include "configurator/wiring/tests/ParameterWindowFixture.h"

#include "common/MMessage.h"
#include "configurator/core/MProjekt.h"
#include "configurator/profibus/ProfiDPImage.h"
#include "platform/bytes/bytes.h"

#include <QToolButton>

// The Profibus demo: master 2 with slave "3 - Kompakt" (two modules) and slave "4 - Ventilinsel" (one
// module).
inline const Path Master = {0, 0}, Kompakt = {0, 0, 0}, Ventilinsel = {0, 0, 1};

class TypedWindow : public ParameterWindow {
protected:
    std::string project;

    bool openDemo(const char* name, const std::function<void(const stdfs::path&)>& prepare = {}) {
        project = name;
        if (!ParameterWindow::openDemo(name, prepare)) return false;
        (*qtBoxes)->shown.clear();
        return true;
    }
    // Closed with the main window's button and opened again, every node shown.
    void reopen() {
        QWidget* main = window("MForm");
        ASSERT_NE(main, nullptr);
        auto* close = main->findChild<QToolButton*>("BBClose");
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        renderer->flush();
        ASSERT_TRUE(TVForm1->TreeView1.Roots().empty());
        SetProjectPath((work.path() / "Demo").string(), project);
        OpenProject(false);
        for (auto& lan : TVForm1->TreeView1.Roots())
            TVForm1->ExpandFully(lan.get());
        activate();
    }
    std::vector<std::string> shownSince(std::size_t from) const {
        std::vector<std::string> texts;
        for (std::size_t i = from; i < (*qtBoxes)->shown.size(); ++i)
            texts.push_back((*qtBoxes)->shown[i].text);
        return texts;
    }
    std::string caption(const char* box) { return DBForm->FieldCaption(Need<ui::Control>(*DBForm, box)); }
    static std::string text(unsigned number, std::initializer_list<std::string> args) {
        return FormatMessageText(LoadMessage(number), args);
    }
    // OK clicked: the messages it showed.
    std::vector<std::string> pressOk() {
        const std::size_t from = (*qtBoxes)->shown.size();
        clickButton("OKBitBtn");
        return shownSince(from);
    }
    // Types key by key into a box of the window, then Tab.
    void typeKeys(const std::string& box, const QString& keys) {
        QLineEdit* edit = lineEditOf(box);
        ASSERT_NE(edit, nullptr) << box;
        ASSERT_TRUE(edit->isVisible()) << box;
        typeInto(edit, keys);
        QTest::keyClick(edit, Qt::Key_Tab);
        renderer->flush();
    }

    // The value editor of the parameter of that name on the page shown; empty when there is none.
    std::string editorOf(const std::string& parameter) {
        for (int r = 0; r < DBForm->ParaGrid.RowCount(); ++r)
            if (auto* name = ui::control<ui::Edit>(*DBForm, "edName_" + std::to_string(r));
                name && name->Visible() && name->Text() == parameter)
                return "edValue_" + std::to_string(r);
        return {};
    }
    // A parameter set as the user sets it: the editor entered, a text of its list picked from the opened
    // list, a number typed; then Tab.
    void setParameter(const std::string& parameter, const QString& value) {
        const std::string editor = editorOf(parameter);
        ASSERT_FALSE(editor.empty()) << parameter;
        auto* box = formWidget<QComboBox>(editor.c_str());
        ASSERT_NE(box, nullptr) << editor;
        box->lineEdit()->setFocus();
        renderer->flush(); // entering the editor fills its list
        if (box->findText(value) >= 0) {
            choose(box, value);
            QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
            renderer->flush();
        } else {
            typeKeys(editor, value);
        }
    }
    std::string shownValue(const std::string& parameter) {
        const std::string editor = editorOf(parameter);
        auto* box = editor.empty() ? nullptr : formWidget<QComboBox>(editor.c_str());
        return box ? box->currentText().toStdString() : "<no editor>";
    }
    std::vector<std::uint8_t> stored(const std::string& table, int row, const char* field, std::size_t n) {
        auto t = open(data, table);
        t->first();
        t->moveBy(row);
        const auto b = t->fieldByName(field).asBytes();
        return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size()))};
    }
    // The first `n` bytes of the hex grid of a slave's or module's page.
    static std::vector<std::uint8_t> gridBytes(const ui::StringGrid& grid, std::size_t n) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(
                std::stoi(grid.Cell(static_cast<int>(i % 8) + 1, static_cast<int>(i / 8) + 1), nullptr, 16)));
        return out;
    }
    // The user parameter bytes of the image's slave `k` (its own, then its modules'), `n` of them.
    static std::vector<std::uint8_t> imageParameters(const platform::bytes::Bytes& image, std::size_t k,
                                                     std::size_t n) {
        const auto records = dpimage::SlaveRecords(image);
        if (!records || records->size() <= k) return {};
        const std::size_t at = (*records)[k].position + dpimage::HeaderSize + dpimage::UserParams;
        if (at + n > image.size()) return {};
        return {image.begin() + static_cast<std::ptrdiff_t>(at),
                image.begin() + static_cast<std::ptrdiff_t>(at + n)};
    }
    // The master's image written by the tree's export button.
    std::optional<platform::bytes::Bytes> exportMaster(const Path& master, const std::string& file) {
        if (!stdfs::exists(program.path() / "img.2bf")) {
            EXPECT_TRUE(
                platform::fs::copyFile(stdfs::path(SUITE_DIR) / "img.2bf", program.path() / "img.2bf"));
        }
        select(nodeAt(master));
        const std::size_t from = (*qtBoxes)->shown.size();
        dialogs->answer((work.path() / file).string());
        click("TVForm1", "BBExport");
        const auto answers = shownSince(from);
        EXPECT_TRUE(answers.empty()) << answers.front();
        const auto bytes = platform::fs::readFile(work.path() / file);
        if (!bytes) return std::nullopt;
        return platform::bytes::Bytes(bytes->begin(), bytes->end());
    }
};
