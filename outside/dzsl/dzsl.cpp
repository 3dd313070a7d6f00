// Stand-in for the Dazolink library DZSL.DLL, which is not among the deliverables. It exports the 44
// names that the framework binds; there is no Dazolink stream layer on this system, so every call
// fails the way an unbound entry point does (only bits 31 and 24 set), and the framework runs without
// Dazolink.
#include "platform/export/export.h"

#include <cstdint>

#define DZSL_ENTRY(name)                                                                                     \
    SUITE_C_EXPORT std::int32_t name(...) {                               \
        return static_cast<std::int32_t>(0x81000000u);                                                       \
    }

DZSL_ENTRY(slInit)
DZSL_ENTRY(slShutdown)
DZSL_ENTRY(slTerm)
DZSL_ENTRY(slTerminateLink)
DZSL_ENTRY(slConnLink)
DZSL_ENTRY(slConnLinkRetry)
DZSL_ENTRY(slConnLinkFail)
DZSL_ENTRY(slDisconnLink)
DZSL_ENTRY(slConfigIo)
DZSL_ENTRY(slDeconfigIo)
DZSL_ENTRY(slStartScan)
DZSL_ENTRY(slStopScan)
DZSL_ENTRY(slVerifyIo)
DZSL_ENTRY(slReadData)
DZSL_ENTRY(slWriteData)
DZSL_ENTRY(slSyncTime)
DZSL_ENTRY(slStartHeartbeat)
DZSL_ENTRY(slStopHeartbeat)
DZSL_ENTRY(slOpenServer)
DZSL_ENTRY(slCloseServer)
DZSL_ENTRY(slConnLinkResp)
DZSL_ENTRY(slConfigIoResp)
DZSL_ENTRY(slDeconfigIoResp)
DZSL_ENTRY(slStartScanResp)
DZSL_ENTRY(slStopScanResp)
DZSL_ENTRY(slVerifyIoResp)
DZSL_ENTRY(slUpdExceptData)
DZSL_ENTRY(slReadDataResp)
DZSL_ENTRY(slWriteDataResp)
DZSL_ENTRY(slError)
DZSL_ENTRY(slMemInit)
DZSL_ENTRY(slMemClear)
DZSL_ENTRY(slMemFree)
DZSL_ENTRY(slBuildConfigIo)
DZSL_ENTRY(slBuildIds)
DZSL_ENTRY(slBuildVerifyIo)
DZSL_ENTRY(slBuildWriteData)
DZSL_ENTRY(slBuildIdResp)
DZSL_ENTRY(slBuildVerifyIoResp)
DZSL_ENTRY(slBuildWriteDataResp)
DZSL_ENTRY(slGetSlsError)
DZSL_ENTRY(slChangeAppData)
DZSL_ENTRY(slGetDiags)
DZSL_ENTRY(slConvertFiletimeToString)
