// The Profibus DP catalogue between the GSD readers, the parameter form and the DP records:
// - TProfiAdress: the pool of station addresses 1 to 126 of one LAN, stored in the LAN record;
// - TGSDSlave: the GSD files of the GSD folder (families, station types) and the slave GSD record that
//   the readers fill;
// - TGSDModul: the module list of the current GSD file, the I/O lengths of configuration identifiers and
//   the conversions between the parameter description grid, the value editors and the parameter bytes.
// One global instance of each; everything runs on the main thread.
#pragma once

#include "common/FormLayout.h"
#include "configurator/profibus/ProfiDpGSD2.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::table {
class Table;
}

// The names of the parameter form's controls that the catalogue, the readers and the conversions fill.
std::span<const ControlRef> GsdControlsUsed();

// The ident number of the maker's own DP slave, whose parameter byte 2 (bit 0) makes the slots of its
// modules count from 1.
inline constexpr std::uint16_t MakerSlaveIdent = 0x07B2;

// --- address pool ---------------------------------------------------------------------------------------

class TProfiAdress {
public:
    TProfiAdress() { ResetPool(); }
    // Entry n-1 holds n while address n is free, 0 while it is taken.
    std::array<std::uint8_t, 126> Pool{};

    void ResetPool();
    // Resets the pool; for a node type other than 0 reads "AdressPool" of the current node's LAN record.
    void LoadPool(int nodeType);
    // For a node type other than 0 writes the pool into "AdressPool" of the current node's LAN record.
    void SavePool(int nodeType);
    // The pool from the first 126 bytes of a stored "AdressPool" field (fewer bytes: the pool stays reset
    // beyond them), and the 255 bytes of the field (bytes 127 to 255 zero).
    void FromField(const std::string& bytes);
    std::string ToField() const;
    // Takes the address (decimal text): 6010 with the address when it is in 1..126 and taken already; it
    // is taken in any case. An empty text, a text that is no number or a number outside 1..126 changes
    // nothing.
    void UseAddress(const std::string& address);
    void ReleaseAddress(const std::string& address);
    bool IsFree(int address) const;
    // Appends every free address, ascending, to the box's items.
    void FillFreeAddresses(ui::ComboBox& box) const;
    // The lowest free address, 0 when none is free.
    int FirstFreeAddress() const;
};

// --- slave catalogue and slave GSD record ---------------------------------------------------------------

class TGSDSlave {
public:
    // The slave GSD record: the data of the GSD file loaded last (GsdFileName). Never cleared: a key that a
    // file lacks keeps the value of the file read before.
    std::string GsdFileName;
    std::uint16_t IdentNumber = 0;
    std::uint8_t FreezeModeSupp = 0, SyncModeSupp = 0;
    std::uint32_t UserPrmDataLen = 0;
    std::array<std::uint8_t, 256> UserPrmData{};
    std::uint32_t MinSlaveInterval = 0, MaxModule = 0, MaxInputLen = 0, MaxOutputLen = 0, MaxDataLen = 0,
                  MaxDiagDataLen = 0, ModulOffset = 0, MaxUserPrmDataLen = 0, MaxTsdr = 0;

    // The GSD folder of the language: the program folder and "GSD/Deutsch" or "GSD/Englisch".
    static std::filesystem::path GsdFolder();
    // The "*.gsd" files of the folder (any case of the extension), sorted ignoring case.
    static std::vector<std::string> GsdFiles();
    // The files of the catalogue: those of GsdFiles that are GSD files (TGSD::CheckGsdFile); a file that is
    // none (another tool's file renamed) is left out with a line on standard error, once per file.
    static std::vector<std::string> CatalogueFiles();
    // The path of a GSD file, its name found ignoring case; empty when there is no such file.
    static std::filesystem::path PathOf(const std::string& file);
    // Why the catalogue's file whose model name is the station type (trailing blanks removed) cannot
    // serve, for a file the catalogue passes over because it cannot be read or has a fault; nothing when
    // no such file is refused.
    static std::optional<TGsdRefusal> RefusalOfModel(const std::string& stationType);

    // Adds every family name of the folder once (ignoring case); unreadable files are passed over; the
    // status of the last file read.
    std::uint16_t FillFamilies(std::vector<std::string>& items);
    std::uint16_t FillFamilies(ui::ComboBox& box);
    // Adds the model names of the files whose family is `family` (case counts).
    std::uint16_t FillStationTypes(std::vector<std::string>& items, const std::string& family);
    std::uint16_t FillStationTypes(ui::ComboBox& box, const std::string& family);
    // The first file whose model name is the station type (trailing blanks removed; case counts); the
    // file name is set only when one is found.
    std::uint16_t FindGsdByModel(const std::string& stationType, std::string& file);
    // The first file with that "Ident_Number"; empty when none has.
    void FindGsdByIdent(std::uint16_t ident, std::string& file);
    // Reads the file's slave keys when it exists; GsdFileName := file in any case.
    std::uint16_t LoadGsd(const std::string& file, ui::CheckBox* freeze = nullptr,
                          ui::CheckBox* sync = nullptr);
    std::uint16_t LoadMaxTsdr(const std::string& file, const std::string& baudRate);
    // The family and station-type boxes of the form filled anew (each only while enabled), then the GSD
    // file of the station type loaded.
    std::uint16_t RefreshSlaveLists(const ui::Component& form, const std::string& stationType);
    void LockTypeLists(const ui::Component& form);
    void UnlockTypeLists(const ui::Component& form);
    // The whole parameter data of the current slave: its own bytes (UserPrmDataLen, marked "0" in the
    // image grid) and, from the module table when given, the parameter bytes of each module with
    // parameters, marked "1" and "2" by turns (a module whose first byte is 0 keeps the colour before it).
    // Throws TGsdError when the bytes leave the grid.
    void ShowParameterBytes(ui::StringGrid& slaveGrid, ui::StringGrid& image,
                            const std::filesystem::path& moduleTable);

private:
    // The colour of the module bytes: off when the program starts, never reset.
    bool colourFlag_ = false;
};

// --- module list and parameter bytes --------------------------------------------------------------------

// A whole decimal number in [min, max] (blanks around it allowed); nothing for any other text. The one
// reader of what is typed into a number box or a parameter editor.
bool NumberWithin(const std::string& text, long long min, long long max);

// The values a row of the parameter description may take: its range (columns 7 and 8) or its list of
// values (column 9), within what its data type holds (a Bit 0 or 1, a BitArea the width of its mask, the
// 8-, 16- and 32-bit types their own range); a row with neither takes what its type holds.
struct TParameterValues {
    long long min = 0, max = 0;
    bool isList = false;
    std::vector<long long> list; // the values of a list that the type holds, in the file's order
    // Whether the text typed into the row's editor is a value the row takes.
    bool Takes(const std::string& typed) const;
    // Whether the value is one the row takes.
    bool Holds(long long value) const;
};
// Nothing for a row of no data type the conversions know, or whose limits are no numbers.
std::optional<TParameterValues> ParameterValuesOf(const ui::StringGrid& grid, int row);
// What a data type ("Bit" ... "Signed32") holds, [min, max]; a BitArea as many bits as its mask has from its
// lowest bit among bits 0 to 7 up. Nothing for another type.
std::optional<std::pair<long long, long long>> DataTypeRange(const std::string& type, std::uint32_t mask);

// The user parameter bytes of the slave, module or CPU whose page is shown.
extern std::array<std::uint8_t, 255> ParamBuffer;

// The GSD file that a slave row's file name stands for: the maker's old slave file is replaced by the new
// one.
std::string CurrentGsdName(const std::string& file);

// The user parameter bytes of a slave row, as its page shows them and its DP master image carries them:
// the bytes of its `Parameter` field as they stand. A field of zero bytes reads as empty (the file keeps no
// mark apart from the bytes): its bytes are zeros, which the user may have chosen, never a stand-in.
std::array<std::uint8_t, 255> SlaveParameterBytes(platform::table::Table& row);

class TGSDModul {
public:
    std::uint8_t InputLength = 0, OutputLength = 0;
    int ParamRowCount = 0;
    // Offset and minimum of the "[SlotNumber]" parameter of the parameter description read last.
    std::string SlotOffset, SlotMinimum;
    // The position the module being described takes among its slave's modules in the network tree (set
    // by the composition root; 0 while unset).
    std::function<int()> SlotPosition;
    // While the page reads a module row stored without a slot position (a project made before the program
    // knew its block as the slot number): the slot number is the one the row holds, shown and stored again
    // as it is, not one from the module's place (SlotOffset and SlotMinimum stay empty).
    bool KeepStoredSlot = false;

    // Decodes configuration identifiers into input and output byte counts; true when a special-format
    // identifier was seen. Throws TGsdError for an item that is no byte or a total above 255.
    bool GetIOLengths(const std::string& identifiers, int& inputs, int& outputs);
    std::uint16_t FillModuleTypes(ui::ComboBox& box);
    // The parameter description of the module (the slave's own with an empty name) into the grid;
    // ParamRowCount receives the rows. With a byte grid the current ParamBuffer is shown in it.
    std::uint16_t ReadUserParameters(const std::string& module, ui::StringGrid& grid,
                                     ui::StringGrid* byteGrid = nullptr);
    std::uint16_t FillValueTexts(ui::ComboBox& box, int row, const ui::StringGrid& grid);
    std::uint16_t ValueOfText(const std::string& table, const std::string& text, std::string& value);
    std::uint16_t GetModuleIdentifier(const std::string& module, std::string& identifiers);
    // The editors' values ("edValue_<row>" below `editors`) into the byte grid and ParamBuffer: a row's
    // value is its editor's text where the row takes it (TParameterValues, or a text of its text table),
    // its default otherwise. Throws TGsdError for a row whose bytes leave ParamBuffer.
    void GridToParameterBytes(const ui::Component& editors, const ui::StringGrid& grid,
                              ui::StringGrid& bytes);
    // ParamBuffer into column 12 of the grid's rows and into the byte grid.
    void ParameterBytesToGrid(int rows, ui::StringGrid& grid, ui::StringGrid& bytes);
    void ClearParameterBuffer();
    // The slot number of the first module of the current module's (or the current slave's) slave: 1 where
    // the maker's slave counts its slots from 1 (its parameter byte 2, bit 0), else 0.
    int FirstSlotNumber() const;
    // The slot number of a slave's first module by the slave's parameter bytes and the current GSD record.
    static int FirstSlotOf(std::span<const std::uint8_t> slaveBytes);
    // Writes the slot number of every module of the current module's slave into its parameter bytes
    // ("SlotPos", "SlotMin" of the module records), posts them and returns to the record of `index`.
    // Throws TGsdError for a slot position above 254 or a slot number above 255.
    void NumberSlots(int index);
    // The same on a module table of its own, the first module taking `first`; a row whose number stands
    // already is not written.
    static void NumberSlotsIn(platform::table::Table& modules, int first);

private:
    // The path of the current GSD file (GsdFileName); empty when it does not exist.
    std::filesystem::path current() const;
    std::uint16_t shown(std::uint16_t status) const;
};

extern TProfiAdress ProfiAdress;
extern TGSDSlave GSDSlave;
extern TGSDModul GSDModul;

// The byte grids show eight bytes a row: byte i in column (i mod 8) + 1, row (i div 8) + 1.
void SetGridByte(ui::StringGrid& grid, int index, const std::string& text);
std::string GridByte(const ui::StringGrid& grid, int index);
