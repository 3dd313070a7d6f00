// How a shared object of the suite exports its C entry points: it is built with hidden visibility
// (suite_shared_library), and only what carries SUITE_EXPORT leaves it.
#pragma once

#define SUITE_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define SUITE_C_EXPORT extern "C" SUITE_EXPORT
#else
#define SUITE_C_EXPORT SUITE_EXPORT
#endif
