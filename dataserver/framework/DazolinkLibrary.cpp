/*
 * Loads the Dazolink DLL for the running Windows family and fills a table with the addresses of
 * its exports. Names and addresses share one index, which callers pass to Entry. Unloading clears
 * the table too, so that no address outlives the library.
 */
#include "dataserver/framework/DazolinkLibrary.h"

namespace dataserver::framework {

// The order is part of the interface: moving a name changes what every index after it means.
const std::array<const char*, DazolinkLibrary::kEntryCount> DazolinkLibrary::kNames = {
    "slInit",
    "slShutdown",
    "slTerm",
    "slTerminateLink",
    "slConnLink",
    "slConnLinkRetry",
    "slConnLinkFail",
    "slDisconnLink",
    "slConfigIo",
    "slDeconfigIo",
    "slStartScan",
    "slStopScan",
    "slVerifyIo",
    "slReadData",
    "slWriteData",
    "slSyncTime",
    "slStartHeartbeat",
    "slStopHeartbeat",
    "slOpenServer",
    "slCloseServer",
    "slConnLinkResp",
    "slConfigIoResp",
    "slDeconfigIoResp",
    "slStartScanResp",
    "slStopScanResp",
    "slVerifyIoResp",
    "slUpdExceptData",
    "slReadDataResp",
    "slWriteDataResp",
    "slError",
    "slMemInit",
    "slMemClear",
    "slMemFree",
    "slBuildConfigIo",
    "slBuildIds",
    "slBuildVerifyIo",
    "slBuildWriteData",
    "slBuildIdResp",
    "slBuildVerifyIoResp",
    "slBuildWriteDataResp",
    "slGetSlsError",
    "slChangeAppData",
    "slGetDiags",
    "slConvertFiletimeToString"};

int DazolinkLibrary::Load(const std::filesystem::path& folder, bool ntFamily, bool enabled) {
    // Set before the enabled test, so FileName is right even when nothing is loaded.
    fileName_ = ntFamily ? "DZSL.DLL" : "DZSL_W95.DLL";
    if (!enabled) {
        Unload();
        return 0;
    }
    library_ = platform::dynlib::Library::load(folder, fileName_);
    if (!library_.loaded()) return 1;
    int result = 0;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        entries_[i] = library_.symbol(kNames[i]);
        // The loop goes on after a missing name, so the other entries are still bound.
        if (!entries_[i]) result = 2;
    }
    return result;
}

void DazolinkLibrary::Unload() {
    library_.unload();
    entries_.fill(nullptr);
}

} // namespace dataserver::framework
