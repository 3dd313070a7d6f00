/* Preloaded into a program by the command-line tests: notes each bind() and listen() the program makes,
 * one line each ("bind" or "listen" and the socket's family), in the file LISTEN_PROBE_LOG, so that a
 * test sees a port or a socket file opened even by a program that closed it again at once. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void note(const char* what, int family) {
    const char* file = getenv("LISTEN_PROBE_LOG");
    if (!file || !*file) return;
    char line[64];
    const int n = snprintf(line, sizeof line, "%s %d\n", what, family);
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, line, (size_t)n) < 0) { /* the test sees the line missing */
    }
    close(fd);
}

static int familyOf(int fd) {
    struct sockaddr_storage a;
    socklen_t len = sizeof a;
    memset(&a, 0, sizeof a);
    return getsockname(fd, (struct sockaddr*)&a, &len) == 0 ? a.ss_family : -1;
}

int bind(int fd, const struct sockaddr* address, socklen_t length) {
    int (*real)(int, const struct sockaddr*, socklen_t) =
        (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
    note("bind", address ? address->sa_family : -1);
    return real(fd, address, length);
}

int listen(int fd, int backlog) {
    int (*real)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "listen");
    note("listen", familyOf(fd));
    return real(fd, backlog);
}
