/*
 * Starts programs through a short-lived intermediate child, splits a Windows-style parameter text
 * into arguments, and reads or sets the current folder. A start first fills a plan with argv, file
 * actions and signal settings, then forks; the child spawns the real program from that plan and
 * sends the result through a pipe, and the caller reads it and reaps the child before returning.
 */
#include "platform/process/process.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::process {

namespace {

// Everything the start needs, made before the fork: the child of a threaded program may not allocate.
struct SpawnPlan {
    // Points into the caller's strings, which must live as long as the plan.
    std::vector<char*> argv;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int error = 0;

    SpawnPlan(const std::string& program, const std::vector<std::string>& args,
              const std::string& workingDir) {
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        if (!workingDir.empty()) error = posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
        // No handle of ours is inherited: only standard input, output and error stay open.
        if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // Blocked and ignored signals would otherwise pass on to the program. The two sets take
        // effect only through the flags set below.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (error == 0) error = posix_spawnattr_setsigmask(&attr, &none);
        if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &all);
        if (error == 0)
            error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnPlan() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnPlan(const SpawnPlan&) = delete;
    SpawnPlan& operator=(const SpawnPlan&) = delete;
};

} // namespace

int SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir) {
    if (program.empty()) return ENOENT;
    SpawnPlan plan(program, args, workingDir);
    if (plan.error != 0) return plan.error;
    // The program runs as a grandchild: the intermediate child ends at once and is reaped here, so the
    // program belongs to init and leaves no zombie behind when it ends. The start's errno comes back
    // through a pipe.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
    pid_t child = fork();
    if (child < 0) {
        int e = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        return e;
    }
    if (child == 0) {
        // A new session detaches the program from the caller's terminal; the intermediate child,
        // not the program, is its leader.
        setsid();
        pid_t pid = 0;
        int rc = posix_spawn(&pid, plan.argv[0], &plan.actions, &plan.attr, plan.argv.data(), environ);
        ssize_t ignored = write(pipeFds[1], &rc, sizeof rc);
        (void)ignored;
        // _exit skips the exit handlers and the buffered output copied from the parent, which
        // exit() would run and write a second time.
        _exit(0);
    }
    // Must close before the read: with this write end open, a child that died without writing
    // would leave the read waiting for ever.
    close(pipeFds[1]);
    int rc = EIO;
    ssize_t n;
    do {
        n = read(pipeFds[0], &rc, sizeof rc);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof rc)) rc = EIO;
    close(pipeFds[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return rc;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < n && blank(s[i]))
            ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(s[i]))) {
            if (s[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && s[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give 3 / 2 = 1 backslash and, as 3 is odd, a
                // literal quote; two give one backslash and a quote that opens or closes a group.
                if (i < n && s[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // An even count leaves the quote to the quote rule below.
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (s[i] == '"') {
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += s[i++];
        }
        // Pushed even when empty, so a bare pair of quotes yields an argument; a group left open
        // runs to the end of the text.
        out.push_back(std::move(arg));
    }
    return out;
}

// The current folder belongs to the whole process, so relative paths used by other threads shift
// with it.
int ChangeCurrentDirectory(const std::string& folder) {
    if (folder.empty()) return ENOENT;
    return chdir(folder.c_str()) == 0 ? 0 : errno;
}

std::string CurrentDirectory() {
    char buf[PATH_MAX];
    // An empty result means the folder could not be read, for instance because it was removed or
    // its path exceeds the buffer.
    if (!getcwd(buf, sizeof buf)) return {};
    return buf;
}

} // namespace platform::process
