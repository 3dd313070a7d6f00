/* A Dazolink client in C that knows only dzsl.h: it starts the library, builds a request, fails to link
 * to a server that is not there, and converts a time. Exit 0 when every call answered as documented. */
#include "outside/dzsl/include/dzsl.h"

#include <stdio.h>

static void OnEvent(SL_HIOT hiot, uint16_t code, void* appData, const void* data) {
    (void)hiot;
    (void)code;
    (void)appData;
    (void)data;
}

int main(void) {
    static const uint16_t app[] = {'N', 'o', 'b', 'o', 'd', 'y', 0};
    static const uint16_t address[] = {'T', '!', 'I', 0};
    static uint8_t linkInfo[SL_LINKINFO_SIZE];
    SL_HMEM mem = 0;
    SL_HIOT hiot = 0;
    uint16_t text[64];
    if (slInit(0, 14) != SL_OK) return 1;
    if (slMemInit(&mem, 16) != SL_OK) return 2;
    if (slBuildConfigIo(mem, 1, address) != SL_OK) return 3;
    if (SL_ERRCODE(slBuildConfigIo(mem, 2, address)) != SL_ERR_BUFFER_FULL) return 4;
    linkInfo[SL_LI_MAJOR] = SL_VERSION_MAJOR;
    if (SL_ERRCODE(slConnLink("not.an.address", app, linkInfo, OnEvent, 0, &hiot)) != SL_ERR_BAD_ARGUMENT)
        return 5;
    if (slConvertFiletimeToString(116444736000000000ull, text, 64) != SL_OK || text[0] != '1') return 6;
    if (slMemFree(mem) != SL_OK || slTerm() != SL_OK) return 7;
    puts("ok");
    return 0;
}
