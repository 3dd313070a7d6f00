// The binding of the capture library qevdll: loaded by name at every capture start, entry points looked
// up by name on every call, freed at stop; its statuses become message numbers.
#pragma once

#include "platform/dynlib/dynlib.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qevano {

inline constexpr const char* CaptureLibraryName = "qevdll.dll";

class CaptureLibrary {
public:
    // Loads "qevdll.dll" from the folder: 0, or 5332 when it cannot be loaded.
    int Load(const std::filesystem::path& folder);
    void Free() { library_.unload(); }
    bool Loaded() const { return library_.loaded(); }

    // Code 2000 calls qev_DriverOpen, 2008 qev_DriverClose; 5333 when the entry point is missing.
    std::uint16_t CallDriverOpenClose(int code);
    // Calls qev_DriverEntry(code, card, block); 5333 when the entry point is missing.
    std::uint16_t CallDriverEntry(int code, int card, std::uint8_t* block);

private:
    platform::dynlib::Library library_;
};

// The message number of a status of open, filter, start or close.
int CaptureStatusMessage(int status);
// Its text from the language library.
std::string CaptureStatusText(int status);

} // namespace qevano
