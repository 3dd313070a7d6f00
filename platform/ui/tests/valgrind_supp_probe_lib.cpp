// A library of ours whose start-up code, which the dynamic loader runs, decides on a value it never set.
#include <cstdio>
#include <cstdlib>

// Reading the unset value is the point: the compiler is not to warn of it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {
struct StartUp {
    StartUp() {
        auto* value = static_cast<volatile int*>(std::malloc(sizeof(int)));
        if (value && *value == 42) std::puts("the value was 42");
        std::free(const_cast<int*>(value));
    }
} startUp;
} // namespace

extern "C" int valgrind_supp_probe_loaded() {
    return 1;
}
