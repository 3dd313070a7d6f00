// The data-block file (".s5d") of an S5-family CPU: a program file with one data block DB1 whose text holds
// the CPU's system parameters and its DB1 module-parameter grid, made from the template "img@@@st" of the
// program folder, with the label file of the CPU's modules beside it.
#pragma once

#include "platform/bytes/bytes.h"

#include <string>
#include <vector>

namespace platform::table {
class Table;
}

// Offsets in the program file.
namespace db1file {
inline constexpr std::size_t FileSize = 3200;
inline constexpr std::size_t NameOffsets[] = {8, 256, 2560, 2944};
inline constexpr std::size_t NameWidth = 8;
inline constexpr std::size_t BlockBytes = 333; // text length + 10, little-endian
inline constexpr std::size_t BlockWords = 520; // text length / 2 + 5, big-endian
inline constexpr std::size_t Text = 522;
inline constexpr std::size_t TextRoom = 2560 - 522; // up to the third program name
inline constexpr std::size_t TextWords = 2830;      // text length / 2, big-endian
} // namespace db1file

// The label file of a target: its folder, the first 6 characters of the file name before the first ".",
// then "z0.seq".
std::string DataBlockLabelFileOf(const std::string& target);

// The DB1 parameter text of the CPU values and the grid rows (column 0 the labels, 1 to 16 the values):
// the system line, one line per row while column 1 is not empty, "; END ;", padded to an even length.
std::string DB1Text(int obNr, int zeitraster, int zykluszeit,
                    const std::vector<std::vector<std::string>>& grid);

class TDB1S5d {
public:
    // Writes the file for the CPU row shown on the parameter form, its grid as the form shows it: 0; 5012
    // template missing, unreadable or under 3200 bytes; 5606 the target is its own label file; 5648 the
    // text does not fit its block; -1 a file could not be written (neither is left), which has been
    // named with its reason.
    int Export(const std::string& target);
    // Writes the module label lines into `label` and fills the block's fields: 0, or 5648 for a text over
    // 2038 bytes (the block is then not to be written).
    int BuildDB1(platform::bytes::Bytes& block, const std::string& fileName, std::string& label,
                 platform::table::Table& cpu, const std::vector<std::vector<std::string>>& grid,
                 const std::string& dataDir);
};

extern TDB1S5d DB1S5d;
