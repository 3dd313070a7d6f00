/*
 * Guards the symbol lookup: a null or unloaded library yields nullptr.
 */
#include "common/MMethoden.h"

void* GetProcByName(const platform::dynlib::Library* module, const char* name) {
    if (!module || !module->loaded()) return nullptr;
    return module->symbol(name);
}
