// Binding of library entry points by name.
#pragma once

#include "platform/dynlib/dynlib.h"

// The address of the entry point `name` of the library, or nullptr when the library is not loaded or
// has no such entry point.
void* GetProcByName(const platform::dynlib::Library* module, const char* name);

template <class F> F GetProcByName(const platform::dynlib::Library* module, const char* name) {
    return reinterpret_cast<F>(GetProcByName(module, name));
}
