// The variable table window TSSVForm ("VAR CP n"): the tool bar with the address box and the buttons, the
// grid StatusVar of 64 item rows, the two timers and the captions; a dockable tool window. A table binds
// to one CP through one virtual connection of the item library (port 7778, change-driven), defines one
// item per filled row on its logical device, reads them cyclically, writes the control values of marked
// rows, feeds the recording of marked rows, and keeps its rows in a variable table file (.var).
#pragma once

#include "libs/itemio/include/Nimbo.h"

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"
#include "vartable/SsvFormat.h"
#include "vartable/SsvRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui = platform::ui;

// One row of the table as its texts define it (at the start, and again whenever the texts changed while
// the table is started). It travels with its row when rows are deleted or inserted.
struct TItemRecord {
    std::string Address; // item address text (DB10DW5), at most 16 characters
    std::string Format;  // display format (KH), at most 8 characters
    bool Active = false;
    int Status = 0; // why the row has no item: the parse status (5941, 5943, 5753, 5756, 7140) or 5902; 0
                    // when none
    std::string Refused;                  // with 5756: the character no operand holds
    int RefusedAt = 0;                    // ... and its place in the operand (from 1)
    std::vector<std::uint8_t> WriteData;  // the last control value as the item's data, in PLC byte order
    std::int32_t LastUpdate = -1;         // the update counter last seen; -1 after a start
    ItemShape Shape;                      // the value's size, a string's characters, the bit
    std::uint32_t Handle = 0;             // item handle of the item library; 0 when none
    std::vector<std::uint8_t> Definition; // the ItemDefinition handed to IPQXNewItem
};

// The buffer a read hands to IPQXReadItem: 16 bytes of time stamp, then up to 4096 bytes of data.
constexpr std::size_t ItemReadBufferSize = 4113;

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
    // Reads the 64 rows of a table file into the grid and the recording marks; the control marks of the
    // rows before go (they belong to the table that was shown). A file that cannot be read gives 5755 with
    // the reason in the program's language in `why` (missing, a folder, a device or pipe, not to be read,
    // bytes that are no text such as a NUL byte or UTF-16 of an odd length, no section Varlist); the grid
    // is then left as it was. 0 when the rows were read.
    int ReadTableFile(const std::string& file, std::string& why);
    // Writes the 64 rows (seven texts and the recording mark each) into section Varlist; false when the
    // file could not be written. A table read from a file in the Windows code page is written in that
    // code page; a character it cannot hold becomes "?" (SaveClick asks first).
    bool WriteTableFile(const std::string& file);
    // The table file the rows came from (loaded, or saved last); the save proposes it. Empty for a table
    // that came from no file.
    std::string TableFile;
    // Whether the table's rows came from a file in the Windows code page (not UTF-8).
    bool TableFileIsCp1252() const { return tableCp1252_; }
    void IpAdresseExit();
    // Close: reading stopped, items, logical device and connection deleted, both buttons released, the
    // address box white, the main bar's button and menu item of the table released (OnTableClosed).
    void FormCloseQuery(bool& canClose);
    // Auto-start on the first activation: connect and start back to back.
    void FormActivate();

    // The connection: the descriptor from the address text (a symbolic name through the address book)
    // and port; 0, or 5820 when the address does not parse (the descriptor then holds the bytes parsed
    // so far).
    int FillVcRecord(const std::string& address, int port);
    // Open: the descriptor and IPQXNewVC (5820 without it when the address does not parse), the watch
    // on success. Close: timers off, Start released, IPQXDelVC, id 0.
    int ConnectVc(bool open, const std::string& address);
    // Open: a logical device (5907 when none). Close: reading off, items and logical device deleted; the
    // connection watch runs on while the table is connected.
    int OpenLogDev(bool open);
    // The row's ItemDefinition and IPQXNewItem; 5902 when no item was made.
    int DefineItem(int row, const std::string& itemAddress);

    // While the table is started its items follow the texts of its rows: when an operand or format
    // changed (typed, a row deleted or inserted, a table loaded), the rows are read again as the start
    // reads them, every row whose item address or shape changed gets a new item (its old value, counter
    // and time go at once), a format changed alone shows the value anew, and the recording file gets a
    // new header when its columns (a recorded row's item or format) changed. Called before every read and
    // write and after every change; the grid's column revisions say at once when no operand or format
    // changed since the rows were last read (a read tick costs nothing then). 0, or the recording's 5600.
    int FollowRows();

    // The buttons as the user presses them (the button is already down or up).
    void ConnectClick();
    void StatVarClick();
    // Writes the control values of the rows with a control mark.
    void SteuVarClick();
    void SaveClick();
    void OpenButtonClick();
    void WatchConnectTimerTimer();
    void ReadItemTimer();
    // The text of one read (empty for a bit row, whose caller shows TRUE or FALSE) and the raw value in
    // host order; only the row's element bytes are read from the buffer.
    std::string ValueText(int row, const std::uint8_t* buffer, std::uint32_t& raw) const;
    void StatusVarDblClick();
    // Ctrl+Del and Ctrl+Ins (taken: the key becomes 0). A text still open in a cell's editor is stored first.
    // Ctrl+Ins is refused (5754) while row 64 holds a text, which it would push out of the table.
    void StatusVarKeyDown(std::uint16_t& key, unsigned shift);

    bool RecordMark[ItemRows + 1] = {};
    bool ControlMark[ItemRows + 1] = {};
    // Per-table data of the connection and the reading.
    std::vector<std::uint8_t> VcRecord = std::vector<std::uint8_t>(NIMBO_VC_SIZE);
    std::uint32_t LogDev = 0;
    // The recording of the marked rows, with the table's recording options.
    TsvRec Rec;
    int RowCount = 0; // 64 once started
    TItemRecord Items[ItemRows + 1];
    std::int32_t ChangeCounter = 0;
    bool AutoStartDone = false;
    // The main bar hears of the close.
    std::function<void(int table)> OnTableClosed;

private:
    // Stops the table and closes its connection; the buttons show it (Start and write disabled).
    void disconnect();
    // Deletes the items and the logical device (the timers stay as they are).
    void releaseItems();
    // Deletes the row's item; a control write that waits for the PLC and was said to wait is named as not
    // sent, with the reason `notSent` gives (7159: the row shows another operand; 7162: another format).
    void releaseItem(int row, unsigned notSent = 7159);
    // The row's item made anew (its values go): 0, or 5902 when no item was made.
    int renewItem(int row);
    // The rows whose items wait for their control write to end before they are made anew (see
    // resumeReading), made anew once it has; and the held string writes handed over (see SteuVarClick).
    void renewWaitedItems();
    void handOverHeldWrite(int row, const std::uint8_t* buffer);
    // Row r's operand and format read with the block context of the rows above (`blockNumber` carries it
    // on) into the item's address, format and shape; the cells become what the start shows (the operand
    // normalised, the display format; a block alone loses its format, values and control value). The
    // parse status, 0 also for an empty row.
    int readRow(int row, int& blockNumber, TItemRecord& item);
    // The item address of every row with the recording mark that is read, in row order.
    std::vector<std::string> recordedItems() const;
    // ... with its format: the columns of the recording (a column holds one format).
    std::vector<std::string> recordedColumns() const;
    // Why a row has no item, in words ("VAR nnn" lines, refused writes).
    std::string statusText(const TItemRecord& item) const;
    bool start();
    // After the connection came back: the rows read again on new items (see the source).
    void resumeReading();
    void showStatus(int status);
    // The message of a refused control value: its row, operand and format, and what the format allows.
    std::string refusedControlText(int row, const std::string& control, int status,
                                   const std::string& refused) const;
    std::string timeText(int hour, int minute, int second, int millisecond) const;
    // A line "VAR nnn text" in the message list: added to the lines of this table, in place of another
    // table's.
    void addMessageLine(int row, const std::string& text);
    // The control writes that wait for the PLC: a line for each that was sent, refused or given up since.
    void checkWaitingWrites();
    void checkWaitingWrite(int row);
    // The table lets its items go: a line for each control write that waited and is not sent.
    void dropWaitingWrites();
    // A control write the library has not yet acknowledged: whether the message list said that it waits
    // for the PLC (written while the PLC could not be reached), and the operand and the value as the row
    // shows them. Its end is named when it was said to wait, and always when it was refused or given up.
    // A string of an odd length fills the last word's other byte with what the PLC holds when it is
    // written: while the PLC cannot be reached the table holds the write itself (the library has not got
    // it) until the connection is back and the row's new item has read that byte.
    enum class Held { No, Connection, FirstRead };
    struct WaitingWrite {
        bool waits = false;
        bool told = false;
        std::string operand, value;
        Held held = Held::No;
    };
    WaitingWrite waiting_[ItemRows + 1];
    // What the rows' items were made from: the operand and format texts of each row, the block kind the
    // start began with, and whether the items follow the texts (from a start that read its rows until
    // the items are released).
    std::pair<std::string, std::string> madeFrom_[ItemRows + 1];
    std::uint8_t startBlockKind_ = 1;
    // A row whose typed format its operand does not take reads in the operand's own format, which its cell
    // then shows. A control value meant for the typed format is never written in that one: the row's
    // next write is refused, naming what the operand takes, unless its operand or format was typed anew.
    struct RefusedFormat {
        std::string typed;           // the format as typed
        std::string formats;         // what the operand takes ("KH, KF, KC, KS, KM")
        std::string operand, format; // the row's texts after its format was changed
    };
    std::optional<RefusedFormat> refusedFormat_[ItemRows + 1];
    bool following_ = false;
    // The grid's revisions of the operand and format columns when the rows were last read, and whether a
    // mark moved since (marks are not in the grid's texts).
    std::pair<std::uint64_t, std::uint64_t> followed_{};
    bool marksMoved_ = false;
    bool recording_ = false; // the recording file was prepared by the start
    // The columns (item and format) of the recording file's last header.
    std::vector<std::string> recorded_;
    // A row whose format changed alone: the next read shows its value anew, which is no change of the
    // value (not counted, not recorded as one, its time not the line's).
    bool reshow_[ItemRows + 1] = {};
    // A row whose item is kept after the connection came back because a control write waits on it: the
    // library sends that write once, on that item; the row shows no value until its new item reads one.
    bool renew_[ItemRows + 1] = {};
    bool tableCp1252_ = false;      // the rows were read from a file in the Windows code page
    bool watchFailing_ = false;     // a failing watch is shown once until it answers again
    bool lostWhileReading_ = false; // the watch saw the connection go while the table was reading

    CaptionSetterRegistration captions_;
};
