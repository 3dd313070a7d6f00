// The stand-in of the framework's dialog library: the revision check and the driver-name extension.
#include "outside/dured32a/include/dured32a.h"

#include "platform/dynlib/dynlib.h"
#include "platform/ini/ini.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr std::size_t kExtensionMax = 80;
}

int DZVerifyComDlgRev(const char* driverName, int revision) {
    if (!driverName || !*driverName) return 0;
    return revision >= 1 && revision <= DURED32A_REVISION ? 1 : 0;
}

int DZGetDriverNameExtension(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string ext;
    // An exception must not cross the C interface, so any failure to find or read the settings
    // counts as no extension.
    try {
        // The function's own address locates the folder of this library, not that of the program
        // that loaded it.
        auto folder = platform::dynlib::folderOf(reinterpret_cast<const void*>(&DZGetDriverNameExtension));
        platform::ini::IniFile ini(folder / "DURED32A.ini");
        ext = ini.ReadString("DURED32A", "DriverNameExtension", "");
    } catch (...) {
        ext.clear();
    }
    if (ext.size() > kExtensionMax) ext.resize(kExtensionMax);
    // One byte is kept for the terminator, so a size of 1 yields an empty text and returns 0.
    std::size_t n = std::min(ext.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, ext.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
