// TRangeEA: the two I/O occupancy maps of the DP master or CPU being edited (input and output byte
// addresses 0 to 255), the range primitives on them, the reserved ranges and DP slave areas of the owner's
// page, the address ranges of modules and the automatic addresses. The owners load the maps from their
// records and write them back (ProfiDPHost, ProfiCpu); the module record occupies and frees its ranges.
// One global instance; main thread only.
#pragma once

#include "configurator/profibus/ProfiDPImage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What occupies a map entry.
enum MapKind : std::uint8_t {
    MapFree = 0,
    MapDP = 1, // a module of a DP slave (decentral periphery)
    MapX = 2,  // a reserved range of the master or CPU page
    MapIP = 3, // an area of the CPU's own DP slave interface (integrated periphery)
    MapP = 4,  // a module of a CPU (central periphery)
};
// The selector of a map.
inline constexpr int InputMap = 1, OutputMap = 2;

// The module type text of the DP master interface module (two blanks before the second word).
inline constexpr const char* DPMasterInterfaceModule = "Q20-DPM01  DPM20 DP";

// A decimal text as a number; nothing for an empty text or one that is no whole number.
std::optional<int> NumberOf(const std::string& text);

class TRangeEA {
public:
    TRangeEA() { ClearMaps(); }

    std::array<std::uint8_t, 256> InputMapEntries{}, OutputMapEntries{};
    // The 16 remembered reserved bounds: input range 1 first, last, input range 2 first, last ... input
    // range 4 last, then the output ranges the same way.
    std::array<std::string, 16> ReservedBounds;
    // The module's address box texts as last tested.
    std::string ModulEAdrText, ModulAAdrText;
    // The 7 remembered DP slave areas of a CPU: input start, input length, output start, output length,
    // PRM start, DIAG start, STATE start.
    std::array<std::string, 7> SlaveAreas;
    std::uint8_t InputLength = 0, OutputLength = 0;

    // Told after every change of an entry (the map window redraws the cell); may be empty.
    std::function<void(int map, int address)> changed;

    std::array<std::uint8_t, 256>& Map(int map) {
        return map == OutputMap ? OutputMapEntries : InputMapEntries;
    }
    const std::array<std::uint8_t, 256>& Map(int map) const {
        return map == OutputMap ? OutputMapEntries : InputMapEntries;
    }

    // --- range primitives
    void ClearMaps();
    // False for an address outside 0..255; otherwise the entry as kind, true when it is not free.
    bool GetCell(int address, int map, int& kind) const;
    // True when first or last lies outside 0..255 or any entry of the range is not free.
    bool RangeOccupied(int first, int last, int map) const;
    // Sets every entry of the range to the kind when both bounds lie in 0..255.
    void SetRange(int first, int last, int kind, int map);
    bool OccupyRange(int first, int last, int kind, int map);
    void ReleaseRange(int first, int last, int map);

    // --- the owners' pages (the parameter form's edits of the current node's page)
    // The page's reserved bounds (and a CPU's DP slave areas) become the remembered ones.
    void StoreReservedRanges();
    // Frees the remembered ranges whose entries hold only free or reserved cells, and a CPU's remembered
    // DP slave areas.
    void ReleaseReservedRanges();
    // Marks the ranges now on the page (kind X) and a CPU's DP slave areas (kind IP); a range that meets
    // an occupied entry or leaves 0..255 has its edits emptied and its remembered bounds cleared.
    void MarkReservedRanges();
    // What the owner's save would refuse of the ranges and areas now on the page: MarkReservedRanges after
    // ReleaseReservedRanges, tried on copies (the maps and the remembered texts stay as they are). Each
    // refused range or area by its first edit, the addresses it would take and those of them that are
    // taken already ("0", "100-101, 103").
    struct Unmarkable {
        std::string edit;
        int first, last;
        std::string taken;
    };
    std::vector<Unmarkable> UnmarkableRanges();

    // --- modules
    // Frees the addresses that the current row of the module table holds.
    void ReleaseModuleAddresses();
    // Tests the address boxes of the module page against the maps: mode 1 tests and occupies with the
    // kind, mode 2 only tests, any other mode tests and empties the boxes on a collision. A collision shows
    // 7011 (input) or 7012 (output) with the box focused; the result is true without one.
    bool CheckModuleAddresses(int mode, int kind);
    // The lowest free input and output addresses from `start` whose whole range fits below 256 into the
    // enabled boxes; 7009 / 7010 and an empty box when there is none.
    void AssignFreeAddresses(int inputs, int outputs, int start);
    // The module page's "A&uto": 7015 without identifier; otherwise frees the module's stored addresses
    // and assigns free ones from 0, or from 128 for an analog module type.
    void AutoAddress();
    // The start of the automatic search for a module type: 128 for the analog module families.
    static int AutoStart(const std::string& moduleType);

    // --- the DP master image of an interface module (walk modes: 2 test, 1 occupy, 5 release)
    // Occupies the addresses of every module inside the image at `path` with kind DP: 0 (also when no file
    // is there), 5604 when it cannot be read or a position in it leads outside it, 5555 when a module
    // collides with the map or with another module of the image, or the last slave has no module; on any
    // failure the maps are as they were. The address boxes end empty and disabled.
    int OccupyMasterImage(const std::string& path);
    // Frees the addresses of every module inside the image at `path`: 0, or 5604 (nothing freed).
    int ReleaseMasterImage(const std::string& path);
    // One module entry of an image into the module page's boxes: the addresses with their markers, the
    // identifier that the slave's GSD file gives for the module name, else the identifier byte in decimal.
    void ReadImageModule(const dpimage::ModuleEntry& entry, const std::string& gsdPath);

private:
    // While UnmarkableRanges tries the marking: the refused ranges go here, and no edit is emptied.
    std::vector<Unmarkable>* trial_ = nullptr;
    // The addresses of first..last that the map holds for something, in runs.
    std::string TakenIn(int first, int last, int map) const;
    void notify(int map, int first, int last);
    // Walks every slave record and module entry of the image in the mode: 0, 5555 or 5604.
    int WalkMasterImage(dpimage::ByteSpan image, int mode);
};

extern TRangeEA RangeEA;

// The colour of a map cell (0x00BBGGRR): free white, reserved red, integrated periphery yellow; a DP
// module aqua or pale aqua, a central module lime or pale lime. A module's cell takes the full colour when
// it lies in the shown module's own range (`ownFirst` over `ownCount` bytes; no own range with
// `ownFirst` < 0) or, without such a range, for DP cells when the module type shown is the DP master
// interface module.
long MapCellColor(int kind, int address, int ownFirst, int ownCount, bool interfaceModuleShown);
