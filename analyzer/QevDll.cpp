/*
 * Loads the capture library and calls its entry points by name, looked up anew at each call so
 * that no pointer outlives the library. Failures here come back as message numbers through the
 * same value as the driver's status.
 */
#include "analyzer/QevDll.h"

#include "common/MMessage.h"
#include "common/MMethoden.h"
#include "outside/qevdll/include/qevdll.h"

namespace qevano {

int CaptureLibrary::Load(const std::filesystem::path& folder) {
    library_ = platform::dynlib::Library::load(folder, CaptureLibraryName);
    return library_.loaded() ? 0 : MsgNo(5332);
}

std::uint16_t CaptureLibrary::CallDriverOpenClose(int code) {
    // A code other than QEV_OPEN closes the driver.
    if (code == QEV_OPEN) {
        auto open = GetProcByName<QevDriverOpenFn>(&library_, "qev_DriverOpen");
        return open ? open() : MsgNo(5333);
    }
    auto close = GetProcByName<QevDriverCloseFn>(&library_, "qev_DriverClose");
    return close ? close() : MsgNo(5333);
}

// The block goes over without its length, so the caller must size it for the command.
std::uint16_t CaptureLibrary::CallDriverEntry(int code, int card, std::uint8_t* block) {
    auto entry = GetProcByName<QevDriverEntryFn>(&library_, "qev_DriverEntry");
    if (!entry) return MsgNo(5333);
    return entry(static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(card), block);
}

int CaptureStatusMessage(int status) {
    switch (status) {
    case 1:
        return MsgNo(5250);
    case 2:
        return MsgNo(5251);
    case 3:
        return MsgNo(5252);
    case 4:
    case 6:
        return MsgNo(5255);
    case 5:
        return MsgNo(5254);
    case 7:
        return MsgNo(5256);
    case 8:
        return MsgNo(5257);
    case 5332:
        return MsgNo(5332);
    case 5333:
        return MsgNo(5333);
    // A status of 0 would end here too, so callers test for success first.
    default:
        return MsgNo(9);
    }
}

std::string CaptureStatusText(int status) {
    return LoadMessage(static_cast<unsigned>(CaptureStatusMessage(status)));
}

} // namespace qevano
