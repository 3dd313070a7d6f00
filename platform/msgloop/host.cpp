/*
 * Lets a loaded library create, destroy and post to windows through a table of plain C functions
 * that forward to the loop's own API. Each window made here gets a private class, so creating and
 * destroying also register and unregister that class.
 */
#include "platform/msgloop/host.h"

#include "platform/msgloop/msgloop.h"

#include <atomic>
#include <string>

namespace platform::msgloop {
namespace {

std::atomic<unsigned> gClasses{0};

uint32_t HostCreateWindow(uint32_t owner, SuiteHostWindowProc proc, void* context) {
    if (!proc || (owner != 0 && !isWindow(owner))) return 0;
    // One class per window: its procedure carries the window's context.
    std::string name = "SuiteHostWindow#" + std::to_string(++gClasses);
    if (!registerClass(name, [proc, context](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
            return proc(context, h, m, w, l);
        }))
        return 0;
    Hwnd hwnd = createWindow(name, name);
    // Reached when the calling thread has no loop, for example; the class would otherwise stay
    // registered with no window.
    if (!hwnd) unregisterClass(name);
    return hwnd;
}

int HostDestroyWindow(uint32_t hwnd) {
    // Read before destroying, because afterwards the id no longer leads to a name.
    std::string name = windowClassName(hwnd);
    bool ok = destroyWindow(hwnd);
    // The prefix spares classes registered elsewhere, which may serve other windows.
    if (ok && name.rfind("SuiteHostWindow#", 0) == 0) unregisterClass(name);
    return ok ? 1 : 0;
}

int HostPostMessage(uint32_t hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return postMessage(hwnd, message, wParam, lParam) ? 1 : 0;
}

int HostIsWindow(uint32_t hwnd) {
    return isWindow(hwnd) ? 1 : 0;
}

const SuiteMsgLoopHost kHost = {sizeof(SuiteMsgLoopHost), HostCreateWindow, HostDestroyWindow,
                                HostPostMessage, HostIsWindow};

} // namespace
} // namespace platform::msgloop

extern "C" __attribute__((visibility("default"))) const SuiteMsgLoopHost* suite_msgloop_host(void) {
    return &platform::msgloop::kHost;
}
