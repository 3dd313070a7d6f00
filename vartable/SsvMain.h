// The variable table window TSSVForm ("VAR CP n"): the tool bar with the address box and the buttons, the
// grid StatusVar of 64 item rows, the two timers, the table file of its last run and the captions. A
// dockable tool window. Connecting, starting, reading and writing are the tables' own work (not built
// here); this is the window as the frame creates, docks, shows and closes it.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

namespace ui = platform::ui;

class TSSVForm : public ui::Form {
public:
    explicit TSSVForm(int number);
    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();
    static constexpr int ItemRows = 64;

    ui::ComboBox& IpAdresse;
    ui::Button &Connect, &StatVar, &SteuVar, &Save, &Load, &Optionen, &Aufzeichnung, &Help;
    ui::StringGrid& StatusVar;
    ui::Timer &WatchConnect, &ReadItem;
    ui::OpenDialog& OpenDialog1;
    ui::SaveDialog& SaveDialog1;

    // Loads the table file named by VarFile/VarList<n> when it exists, then the address text.
    void LoadLastTable(int n);
    // Reads the 64 rows of a table file into the grid and the recording marks.
    void ReadTableFile(const std::string& file);
    void IpAdresseExit();
    // Close: both buttons released, the address box white, the main bar's button and menu item of the
    // table released (through OnTableClosed).
    void FormCloseQuery(bool& canClose);

    bool RecordMark[ItemRows + 1] = {};
    bool ControlMark[ItemRows + 1] = {};
    // The main bar hears of the close.
    std::function<void(int table)> OnTableClosed;

private:
    CaptionSetterRegistration captions_;
};
