// The process's message loop for libraries loaded into it by name. Such a library must not link the loop
// itself (it would carry a second window table, and its windows would be unknown to the host's loops);
// it finds these entry points in the host program by name (platform::dynlib::processSymbol) instead.
// Plain C, so that a library built from its own header alone can use them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t (*SuiteHostWindowProc)(void* context, uint32_t hwnd, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam);

typedef struct SuiteMsgLoopHost {
    uint32_t size; /* sizeof(SuiteMsgLoopHost) */
    /* A window of its own class on the calling thread's loop (the thread must own `owner`, when given,
       and have a loop); its messages go to proc(context, ...). 0 on failure. */
    uint32_t (*createWindow)(uint32_t owner, SuiteHostWindowProc proc, void* context);
    int (*destroyWindow)(uint32_t hwnd);
    int (*postMessage)(uint32_t hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
    int (*isWindow)(uint32_t hwnd);
} SuiteMsgLoopHost;

/* The name under which the host exports its loop. */
#define SUITE_MSGLOOP_HOST_SYMBOL "suite_msgloop_host"
typedef const SuiteMsgLoopHost* (*SuiteMsgLoopHostFn)(void);

#ifdef __cplusplus
}
#endif
