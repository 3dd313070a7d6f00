/* Preloaded into a server by the settings tests: the first time the program opens a file named
 * SETTINGS_SWAP_NAME, the file SETTINGS_SWAP_NEXT is renamed over it once the open has returned, as an
 * editor or an installer replaces a settings file while the server starts. What the program reads through
 * that open is the file as it was; whatever it opens or looks at later is the new file. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static int swapped = 0;

static void swapAfterOpen(const char* path, int fd) {
    const char* name = getenv("SETTINGS_SWAP_NAME");
    const char* next = getenv("SETTINGS_SWAP_NEXT");
    if (fd < 0 || swapped || !name || !next || !path) return;
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    if (strcmp(base, name) != 0) return;
    swapped = 1;
    rename(next, path);
}

static mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = real(path, flags, mode);
    swapAfterOpen(path, fd);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    const int fd = real(path, flags, mode);
    swapAfterOpen(path, fd);
    return fd;
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    const int fd = real(dir, path, flags, mode);
    swapAfterOpen(path, fd);
    return fd;
}
