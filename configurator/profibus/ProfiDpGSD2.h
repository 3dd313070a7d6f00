// TGSD: the GSD file readers. Each opens one GSD file given by its full path, reads it from the start,
// answers one question and closes it again; nothing is cached, except inside a TGsdReadScope. A reader
// returns 0 or 5851 (the file is missing or unreadable, a value does not fit, a number does not convert);
// what it wrote before a failure (record fields, grid cells, list items, check boxes) stays. A file with a
// fault anywhere (TGSD::FaultOf) is refused whole by every reader; TGSD::RefusalOf says why, by file, line
// and reason.
#pragma once

#include "configurator/profibus/ProfiDPGSDParse.h"
#include "platform/ui/Controls.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ui = platform::ui;

// Columns of the parameter description grid ParaGrid, one row per user-parameter byte range.
enum ParaColumn : int {
    ParaLength = 0,   // row 0: length of the parameter data
    ParaOffset = 1,   // byte offset in the parameter data
    ParaRef = 2,      // number of the ExtUserPrmData block; empty for a constant byte
    ParaName = 3,     // parameter name
    ParaType = 4,     // "Bit", "BitArea", "Unsigned8" ... "Signed32"
    ParaMask = 5,     // mask or span
    ParaDefault = 6,  // default value
    ParaMin = 7,      // minimum
    ParaMax = 8,      // maximum
    ParaList = 9,     // the values a row of a list may take, decimal, separated by ','; empty for a range
    ParaTextRef = 10, // number of the PrmText table naming the values
    ParaDefaultText = 11,
    ParaValue = 12, // current value, read back from the parameter bytes
    ParaValueText = 13,
};

// A GSD file refused whole when it was read: its path and the fault.
class TGsdFaultError : public TGsdError {
public:
    TGsdFaultError(std::filesystem::path path, TGsdFault fault);
    std::filesystem::path path;
    TGsdFault fault;
};

// Why a slave's GSD file cannot serve, as a message: 5871 (missing; the file's name and the GSD folder),
// 5870 (faulty; the path, the line and the reason's text) or 5851 (unreadable; the path after the text).
struct TGsdRefusal {
    unsigned number = 0;
    std::vector<std::string> arguments;
    std::string words; // the same in plain words, for the tools
};

class TGSD {
public:
    // Whether the file is a GSD file: every one names its maker, its model and its ident number. Status
    // 5851 when it cannot be read; `missing` receives the first of "Vendor_Name", "Model_Name" and
    // "Ident_Number" that the file lacks, empty when it has all three.
    std::uint16_t CheckGsdFile(const std::filesystem::path& path, std::string& missing);
    // The family name of the first "Slave_Family" value; empty when the file has none.
    std::uint16_t ReadSlaveFamily(const std::filesystem::path& path, std::string& family);
    // True when a line's "Ident_Number" is the ident; false when none is and on every failure.
    bool HasIdentNumber(const std::filesystem::path& path, std::uint16_t ident);
    // The quoted text of the first "Model_Name" line.
    std::uint16_t ReadModelName(const std::filesystem::path& path, std::string& name);
    // Fills the slave GSD record (GSDSlave) and sets the freeze and sync check boxes when given.
    std::uint16_t ReadSlaveKeys(const std::filesystem::path& path, ui::CheckBox* freeze = nullptr,
                                ui::CheckBox* sync = nullptr);
    // MaxTsdr of the record from the baud rate's "MaxTsdr_..." key.
    std::uint16_t ReadMaxTsdr(const std::filesystem::path& path, const std::string& baudRate);
    // The name of every module, trailing blanks removed, in file order.
    std::uint16_t ReadModuleNames(const std::filesystem::path& path, std::vector<std::string>& names);
    std::uint16_t ReadModuleNames(const std::filesystem::path& path, ui::ComboBox& box);
    // The configuration identifier list of the named module (case counts).
    std::uint16_t ReadModuleIdentifier(const std::filesystem::path& path, const std::string& module,
                                       std::string& identifiers);
    // The parameter description grid of the slave (empty module name) or of one module; count receives
    // the number of rows (unchanged on failure). A block referred to at several offsets describes each of
    // them; a default that is no number or lies outside what its data type holds fails the read, as do
    // allowed values that are neither a range nor a list of numbers. A block's name is taken without the
    // blanks around it inside its quotes, so "[SlotNumber]" padded is the slot number. Each row with a text
    // table finds its default's text wherever its table stands; the text tables are read once for all rows.
    // With a byte grid, the current parameter bytes (ParamBuffer) are shown in it and read back into
    // column 12.
    std::uint16_t ReadExtUserPrmData(const std::filesystem::path& path, const std::string& module, int& count,
                                     ui::StringGrid& grid, ui::StringGrid* byteGrid = nullptr);
    // The texts of the PrmText table that the grid row names, of the values the row takes (its range or
    // list within its data type); a text entry whose number is no number fails the read. The text tables
    // are read once inside a TGsdReadScope.
    std::uint16_t ReadPrmTexts(const std::filesystem::path& path, std::vector<std::string>& texts,
                               const ui::StringGrid& grid, int row);
    std::uint16_t ReadPrmTexts(const std::filesystem::path& path, ui::ComboBox& box,
                               const ui::StringGrid& grid, int row);
    // The number of the text in PrmText table `table`; empty when there is none.
    std::uint16_t FindPrmTextValue(const std::filesystem::path& path, const std::string& table,
                                   const std::string& text, std::string& value);
    // "Ext_Module_Prm_Data_Len" of the named module; 0 when the module or the key is missing.
    std::uint16_t ReadModuleParamLength(const std::filesystem::path& path, const std::string& module,
                                        int& length);

    // The text of a GSD file for the readers: read from the disk each time, inside a TGsdReadScope once.
    // Throws TGsdError when it cannot be read, TGsdFaultError when it has a fault (FaultOf).
    static TGsdFile::Text FileText(const std::filesystem::path& path);
    // The first fault of a GSD file's text that the readers refuse it for, wherever it stands: a number
    // with a character glued on (in a value, a key's parentheses, a list or a data-type line), a value
    // beyond what its key takes, a parameter row naming a block (ExtUserPrmData) or text table (PrmText)
    // the file lacks, a data-type line, list or identifier list that cannot be read. Nothing for a whole
    // file.
    static std::optional<TGsdFault> FaultOf(const std::string& text);
    // Why the GSD file `file` of the GSD folder (TGSDSlave::PathOf) cannot serve; nothing when it is there
    // and whole. An empty name is missing too.
    static std::optional<TGsdRefusal> RefusalOf(const std::string& file);
    // The same for a file by its path.
    static std::optional<TGsdRefusal> RefusalOfPath(const std::filesystem::path& path);
    // The refusal as a message box; its number.
    static unsigned Show(const TGsdRefusal& refusal);
    // The family name of a "Slave_Family" number (its low byte counts).
    static std::string FamilyName(long long value);
    // The key "MaxTsdr_<suffix>" of a baud-rate text; "MaxTsdr" for another text.
    static std::string MaxTsdrKey(const std::string& baudRate);
};

extern TGSD GSD;

// While one lives, the GSD folder and its files count as unchanged: the folder's listing, a file's place,
// a file's text (read from the disk once), and the answers of the slave-key, model-name, family,
// module-name, module-identifier and module parameter-length readers are read once and given again (with
// the same effect on the record and the boxes) until the outermost scope ends. An image import, which adds
// module after module of one slave, lives in one. Main thread only, like the readers.
class TGsdReadScope {
public:
    TGsdReadScope();
    ~TGsdReadScope();
    TGsdReadScope(const TGsdReadScope&) = delete;
    TGsdReadScope& operator=(const TGsdReadScope&) = delete;

    // Inside a scope, the value that read() made for `key` the first time; outside one, read() each time.
    template <class T, class F> static T Kept(const std::string& key, F&& read) {
        if (!Open()) return read();
        if (const std::any* kept = Find(key)) return std::any_cast<T>(*kept);
        T value = read();
        Keep(key, value);
        return value;
    }

private:
    static bool Open();
    static const std::any* Find(const std::string& key);
    static void Keep(const std::string& key, std::any value);
};
