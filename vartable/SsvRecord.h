// The recording of a variable table: its options (section AOptions of "velmo.ini", key suffix n = table
// number) and the recorder TsvRec, which writes the values of the rows with the recording mark to a text
// file (lines ended by CR LF). The file is opened, appended to and closed around every write, so it can be
// read between ticks. The file is Windows-1252 text: characters Windows-1252 does not hold become '?'.
//
// File layout, separator 0 (tab): at each start, and when the recorded rows change while the table runs, a
// header block (the file name as configured, an empty line, the header line "\t" + each marked row's item
// address text + "\t" ... + "Timestamp", an empty line), then one numbered line per recorded tick: "%-5d"
// line number, a tab, each value and a tab, the time text.
// Separator 1 (none): no header; every recorded value is a line of its own.
//
// How the table's start and read tick use it (the tick's rules stay the table's):
//   start, once the items are defined:     status = rec.Start(markedItems);                 (0 or 5600)
//   a tick, each marked row read with status 0, in row order:
//                                          rec.AddValue(changed ? shownText : "");
//     with separator 1 and changed:        status = rec.WriteValueLine();                   (0 or 5600)
//   after the loop, with a value pending and separator 0:
//                                          status = rec.WriteTickLine(write, lastTimeText); (0 or 5600)
//   after the loop, nothing pending:       rec.ResetLine();
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::ini {
class IniFile;
}

// Status of a recording file that cannot be created, opened or closed.
inline constexpr int RecFileError = 5600;

// The recording options of one table.
struct TRecOptions {
    std::string Datei;         // Datei<n>: the recording file, relative to the current directory
    std::uint8_t Aufzeich = 1; // Aufzeich<n>: 0 cyclic (every tick), 1 on change
    std::uint8_t Format = 0;   // Format<n>: 0 ASCII, 1 binary; kept, not otherwise used
    std::uint8_t Trenner = 0;  // Trenner<n>: 0 tab (header and numbered lines), 1 none (a value a line)
    int Intervall = 100;       // Intervall<n>: the read timer's interval in ms, taken at each start
    bool AufzAend = false;     // AufzAend<n>: in mode 1, unchanged values are recorded as empty fields
    bool ClearFile = true;     // ClearFile<n>: the file is deleted at each start
    bool AutoStart = false;    // AutoStart<n>: shown, connected and started when the program starts
};

// The options of a table whose keys were never written: "Rec" + n + ".dat", on change, tab, 100 ms,
// clear file.
TRecOptions DefaultRecOptions(int n);
// Table n's options from section AOptions, absent keys as DefaultRecOptions. A byte key outside 0 to 255,
// and an interval that is not a number of at least 10 ms, read as its default.
TRecOptions ReadRecOptions(const platform::ini::IniFile& ini, int n);
// Writes table n's options to AOptions in one batch (the interval only when `writeInterval`); false when
// the file could not be written.
bool WriteRecOptions(platform::ini::IniFile& ini, int n, const TRecOptions& options,
                     bool writeInterval = true);

class TsvRec {
public:
    TRecOptions Options; // the table's options: read at creation, replaced by the options dialog

    // --- What the table calls ---

    // The table's start, after its items are defined. `markedItems`: the item address text of every row
    // with the recording mark, in row order ("DB10DW5"); empty when no row is marked. Deletes the file
    // when ClearFile is set, then (with a mark) opens it, writes the header block (separator 0) and closes
    // it. Returns 0, or 5600 when the file cannot be created, opened or closed.
    int Start(const std::vector<std::string>& markedItems);
    // As Start without deleting the file: the header block again, for the marked rows read now (the
    // table's rows changed while it records), the lines counted from 1 again under it.
    int NewHeader(const std::vector<std::string>& markedItems);
    // Separator 1: the current line (the value just added) written at once as a line of its own: open,
    // write, close. Returns 0, or 5600 when the file cannot be opened or closed.
    int WriteValueLine();
    // The end of a tick that added a value, separator 0: opens the file; with `write` the time text
    // ("HH:MM:SS.mmm", the last formed in the tick) ends the current line and the line is written (mode 0
    // always; mode 1 when a row changed in the tick and the items read are fewer than the table change
    // counter), else the line is reset; closes the file. Returns 0, or 5600 when the file cannot be opened
    // (the line is then reset) or closed.
    int WriteTickLine(bool write, const std::string& timeText);

    // --- The recorder's steps ---

    // Active when at least one row carries the recording mark.
    void Prepare(bool anyMark) { active_ = anyMark; }
    bool Active() const { return active_; }
    // Opens the file for appending (created when missing) when active; 0 or 5600.
    int Open();
    // Sets the separator and the first line; with separator 0 writes the four header lines (when active).
    int WriteHeader(const std::vector<std::string>& markedItems);
    // Separator 1: the current line becomes the text; else the text and the separator are appended.
    void AddValue(const std::string& text);
    // Appends the time text to the current line (separator 0 only).
    void AddTime(const std::string& timeText);
    // Writes the current line (when the file is open), counts it and starts the next (ResetLine).
    void WriteLine();
    // The current line becomes the line number ("%-5d") and the separator; empty for separator 1.
    void ResetLine();
    // Closes the file when open; 0, or 5600 when a write or the close failed.
    int Close();

    const std::string& CurrentLine() const { return line_; }
    int LineCounter() const { return lineCounter_; }

private:
    bool active_ = false;
    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
    std::string separator_ = "\t";
    std::string line_;
    int lineCounter_ = 1;

    void writeText(const std::string& text);

public:
    TsvRec() = default;
    TsvRec(const TsvRec&) = delete;
    TsvRec& operator=(const TsvRec&) = delete;
    ~TsvRec();
};
