// A started variable table driven with real key events against the simulated PLC on port 7778 (the real
// Nimbo.so and wenlo.so): rows typed into the real grid, control values marked with a double-click, the
// writes the PLC served as s5plc prints them.
#pragma once

#include "vartable/tests/LiveTable.h"

#include <mutex>
#include <string>
#include <vector>

namespace velmo_testing {

class ShownTable : public LiveTable {
protected:
    struct Row {
        const char* operand;
        const char* format;
    };
    TSSVForm& table() { return *DynamicForms.Table(1); }
    // The table's grid, its window the active one (as after a click into it): the message list that a
    // table shows takes the keys while it is.
    QTableView* grid() {
        QTableView* view = shownGrid(table());
        if (view) {
            view->window()->activateWindow();
            QApplication::setActiveWindow(view->window());
        }
        return view;
    }
    // The rows typed into table 1's grid from row 1 on (operand and format, each ended with Return).
    void typeRows(const std::vector<Row>& rows) {
        QTableView* view = grid();
        ASSERT_NE(view, nullptr);
        int r = 1;
        for (const auto& row : rows) {
            if (*row.operand) typeInto(view, r, 1, row.operand, Qt::Key_Return);
            if (*row.format) typeInto(view, r, 2, row.format, Qt::Key_Return);
            ++r;
        }
    }
    // The cell emptied as a user does: F2 opens its editor, the text is selected and erased, Return.
    void eraseCell(int row, int col) {
        QTableView* view = grid();
        ASSERT_NE(view, nullptr);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row, col));
        QTest::keyClick(view, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, view);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Return);
        renderer().flush();
    }
    // Ctrl+Del (or Ctrl+Ins) on a row of the real grid, the row selected with a click.
    void ctrlKey(int row, Qt::Key key) {
        QTableView* view = grid();
        ASSERT_NE(view, nullptr);
        clickCell("SSVForm1", "StatusVar", row, 1);
        view->setFocus();
        QTest::keyClick(view, key, Qt::ControlModifier);
        renderer().flush();
    }
    // A control value typed into the row's column 4 and the cell double-clicked to mark it.
    void control(int row, const char* value) {
        QTableView* view = grid();
        ASSERT_NE(view, nullptr);
        typeInto(view, row, 4, value, Qt::Key_Return);
        if (!table().ControlMark[row]) doubleClickCell(table(), row, 4);
        ASSERT_TRUE(table().ControlMark[row]);
    }
    // The PLC stopped, and the table's address box red once the connection watch sees it gone.
    bool plcAway() {
        plc.stop();
        return until([&] { return table().IpAdresse.Color() == 0x0000FF; });
    }
    bool started() {
        if (!connected(1)) return false;
        click("SSVForm1", "StatVar");
        return table().StatVar.Down();
    }
    void SetUp() override {
        plc.setWriteObserver([this](std::uint8_t area, std::uint8_t db, std::uint32_t offset,
                                    std::span<const std::uint8_t> data) {
            std::string text =
                std::to_string(area) + ":" + std::to_string(db) + ":" + std::to_string(offset) + " ";
            static const char* hex = "0123456789ABCDEF";
            for (auto b : data)
                text += std::string{hex[b >> 4], hex[b & 15]};
            std::lock_guard lock(writesMutex_);
            writes_.push_back(text);
        });
        LiveTable::SetUp();
    }
    // The writes the PLC served since the last clearWrites(), as s5plc prints them: "AREA:DB:OFFSET HEX".
    std::vector<std::string> writes() {
        std::lock_guard lock(writesMutex_);
        return writes_;
    }
    void clearWrites() {
        std::lock_guard lock(writesMutex_);
        writes_.clear();
    }
    // What the PLC holds: each data word of DB10 and DB11 holds its block and number (DB10 DW200 is 0AC8),
    // each flag byte its own address.
    void fillPlc() {
        for (std::uint8_t db : {10, 11}) {
            std::vector<std::uint8_t> words;
            for (int w = 0; w < 256; ++w) {
                words.push_back(db);
                words.push_back(static_cast<std::uint8_t>(w));
            }
            plc.setBytes(dataserver::AreaDB, db, 0, words);
        }
        std::vector<std::uint8_t> flags;
        for (int b = 0; b < 256; ++b)
            flags.push_back(static_cast<std::uint8_t>(b));
        plc.setBytes(dataserver::AreaFlags, 0, 0, flags);
    }

private:
    std::mutex writesMutex_; // guards writes_, filled on the PLC's connection threads
    std::vector<std::string> writes_;
};

} // namespace velmo_testing
