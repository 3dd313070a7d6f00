// TCpu: the record class of node type 10, a CPU below a LAN of the CPU bus. A CPU table ("C<n>.db") holds
// one row per CPU: type code, system parameters of the S5 and the IEC family, reserved input and output
// ranges, the areas a CPU with a DP slave interface gives its master, the two I/O occupancy maps and the
// name of its module table. Also the CPU model table and the DB1 module-parameter grid.
#pragma once

#include "common/FormLayout.h"
#include "configurator/profibus/DPRecord.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform::table {
class Table;
}

class TCpu : public TDPRecord {
public:
    TCpu();

    // The type code of the CPU record loaded last (0 before one is).
    int LoadedType = 0;

    void SetDefaults(int kind, int position, const std::string& caption) override;
    bool SaveRecord(int kind) override;
    void CancelEdit(int kind) override;
    void LoadRecord(int kind, int position) override;
    void ShowPage(int kind) override;
    void AddChildNodes(TTreeNodeRef parent, const std::string& dir, const std::string& table) override;
    // The S5 or IEC system parameters (first failure), then the process image (last failure).
    int CheckRecord(int kind) override;

    void ReadMaps(int kind);
    void WriteMaps(int kind);
    // The DB1 module-parameter grid of the CPU shown, from its record and its module table.
    void FillCpuGrid();

    static std::span<const ControlRef> ControlsUsed();
};

extern TCpu Cpu;

// The CPU model names in code order and the code of a text (its first 11 characters count; -1: none).
std::vector<std::string> CpuModelNames();
int CpuCodeOf(const std::string& text);
// The model name of a code (code 0: text 1615); empty for a code not in the table.
std::string CpuTypeText(int code);

// The DB1 module-parameter grid of a CPU row: 64 rows of 17 cells (column 0 the line labels, then 16
// values); the modules are read from `moduleTable` when it is given.
std::vector<std::vector<std::string>> CpuGridRows(platform::table::Table& cpu,
                                                  const std::filesystem::path& moduleTable);

// A CPU's module row keeps its parameter bytes in the layout that the DB1 grid, the CPU image and the image's
// import share: byte 0 the number of bytes + 2, byte 1 the module's position, then the bytes as the module's
// GSD description lays them out (its slot number among them). The module page works on the GSD layout.
inline constexpr int CpuModuleParameterHead = 2;
// The row's bytes of `gsdBytes` for the module at `position`; all zero without bytes. More than 253 bytes
// cannot be counted in byte 0: the rest is cut.
std::array<std::uint8_t, 255> CpuModuleParameter(std::span<const std::uint8_t> gsdBytes, int position);
// The GSD bytes of a row's `stored` bytes into `buffer`, zeros after them; none when byte 0 is below 2.
void CpuModuleParameterBytes(std::span<const std::uint8_t> stored, std::span<std::uint8_t> buffer);
