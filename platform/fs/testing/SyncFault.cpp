/*
 * Defines fsync inside the program, so that calls resolve here first. The installed hook may
 * answer in its place; otherwise the call passes to the next fsync in lookup order, found once and
 * kept.
 */
#include "platform/fs/testing/SyncFault.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform::fs::testing {

namespace {

// Built on first use, so a sync during static initialisation already finds a constructed hook.
SyncHook& Hook() {
    static SyncHook hook;
    return hook;
}

} // namespace

void SetSyncHook(SyncHook hook) {
    Hook() = std::move(hook);
}

std::string PathOf(int fd) {
    char target[4096];
    // readlink writes no terminator, so its count sets the length.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool IsFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform::fs::testing

extern "C" int fsync(int fd) {
    if (const auto& hook = platform::fs::testing::Hook())
        if (const std::optional<int> answer = hook(fd)) return *answer;
    using Fn = int (*)(int);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}
