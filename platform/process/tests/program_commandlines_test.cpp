// Every program of the program folder, every simulator and every probe as a user calls it: "--help" and
// "-h" print how to call it and end with 0; an unknown switch, a missing or an extra argument or a value
// out of range is named on standard error and ends it non-zero. Each run starts in a scratch folder (also
// its runtime folder, home and unit folder) that stays empty, and a preloaded probe notes every bind() and
// listen() it makes: a refused or helped command line opens no port and no socket file. A windowed program
// without a display (or with one that is not there) says so in one line and ends with status 1, not with
// a signal.
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path Build(SUITE_BINARY_DIR);

// Every program a user starts: those of the program folder, the simulators and the probes.
const char* const kPrograms[] = {
    "suite/topaxa",  "suite/qevano",  "suite/velmo",      "suite/corla",    "suite/kiola",   "suite/brisko",
    "suite/harvo",   "suite/morvik",  "suite/dpsim",      "sim/s5plc",      "sim/cpstation", "sim/ddeprobe",
    "sim/dzslprobe", "tests/gsddump", "tests/dpimage",    "tests/cpuimage", "tests/h1relay", "tests/h1peer",
    "tests/h1check", "tests/h1probe", "tests/treechange",
};
const char* const kWindowed[] = {"suite/topaxa", "suite/qevano", "suite/velmo", "suite/corla", "suite/kiola"};

// The program to start: the data server from a program folder of its own, since a registration writes
// its registry.ini there; every other program where the build puts it.
fs::path Located(const char* path, const platform::fs::TempDir& own) {
    const fs::path built = Build / path;
    if (built.filename() != "brisko") return built;
    const fs::path copy = own.path() / "brisko";
    if (!fs::exists(copy)) fs::copy_file(built, copy);
    return copy;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The names in a folder, recursively, as one text ("" when it is empty).
std::string Contents(const fs::path& folder) {
    std::string names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        names += it->path().lexically_relative(folder).string() + " ";
    return names;
}

struct Result {
    int status = -1; // the exit status, 128 + the signal of a killed program, -1 when it did not end
    std::string out, err, sockets;
};

// One start of a program in a scratch folder of its own, which is also its runtime folder, its home and
// the unit folder of the data server; `unset` names variables taken from its environment.
class ScratchRun {
public:
    platform::fs::TempDir cwd{"cmdline-cwd"}, logs{"cmdline-logs"};
    std::vector<std::string> extra; // further variables of the environment, "NAME=VALUE"

    Result Run(const fs::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& unset = {}) {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env;
        const std::vector<std::string> ours = {"XDG_RUNTIME_DIR",  "HOME",       "BRISKO_UNIT_DIR",
                                               "LISTEN_PROBE_LOG", "LD_PRELOAD", "ASAN_OPTIONS"};
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e), name = entry.substr(0, entry.find('='));
            if (std::find(ours.begin(), ours.end(), name) == ours.end() &&
                std::find(unset.begin(), unset.end(), name) == unset.end())
                env.push_back(entry);
        }
        const fs::path sockets = logs.path() / "sockets";
        fs::remove(sockets);
        for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "BRISKO_UNIT_DIR"})
            env.push_back(std::string(name) + "=" + cwd.path().string());
        env.insert(env.end(), extra.begin(), extra.end());
        env.push_back("LISTEN_PROBE_LOG=" + sockets.string());
        env.push_back("LD_PRELOAD=" + (Build / "tests" / "listen_probe.so").string());
        // Under the sanitizers their runtime need not come first when the probe is preloaded.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                      "verify_asan_link_order=0");

        std::vector<char*> a, e;
        for (auto& s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : env)
            e.push_back(s.data());
        e.push_back(nullptr);
        const fs::path out = logs.path() / "out", err = logs.path() / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.path().c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        Result r;
        const int spawned = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << program << ": " << std::strerror(spawned);
            return r;
        }
        // A program that reads its command line first ends at once; one that serves instead is ended
        // here, which only a failing case waits for.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        r.sockets = ReadFile(sockets);
        return r;
    }
};

std::string Describe(const std::string& program, const std::vector<std::string>& args, const Result& r) {
    std::string line = program;
    for (const auto& a : args)
        line += " " + a;
    return line + "\n  status " + std::to_string(r.status) + "\n  out: " + r.out + "\n  err: " + r.err +
           "\n  sockets: " + r.sockets;
}

TEST(ProgramCommandLines, HelpAndUnknownSwitchesStartNothing) {
    platform::fs::TempDir programFolder("cmdline-program");
    for (const char* path : kPrograms) {
        if (!fs::exists(Build / path)) {
            ADD_FAILURE() << Build / path << " is not built";
            continue;
        }
        const fs::path program = Located(path, programFolder);
        const std::string name = program.filename().string();
        std::string help;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--help"}, {"-h"}, {"--no-such-switch"}, {"-q", "--help"}}) {
            ScratchRun run;
            const Result r = run.Run(program, args);
            const std::string what = Describe(path, args, r);
            if (args[0] == "--help" || args[0] == "-h") {
                EXPECT_EQ(r.status, 0) << what;
                EXPECT_EQ(r.out.rfind("usage: " + name, 0), 0u) << what;
                EXPECT_EQ(r.err, "") << what;
                if (args[0] == "--help")
                    help = r.out;
                else
                    EXPECT_EQ(r.out, help) << what;
            } else {
                // The first fault ends the reading: a switch it does not know, before a later --help.
                EXPECT_EQ(r.status, 2) << what;
                EXPECT_NE(r.err.find("unknown switch " + args[0]), std::string::npos) << what;
                EXPECT_NE(r.err.find("usage: " + name), std::string::npos) << what;
                EXPECT_EQ(r.out, "") << what;
            }
            EXPECT_EQ(r.sockets, "") << what;
            EXPECT_EQ(Contents(run.cwd.path()), "") << what;
        }
    }
    // Nothing registered the data server.
    EXPECT_EQ(Contents(programFolder.path()), "brisko ");
}

// The command lines of the programs' own switches and words that they refuse, each with the fault named:
// out of range, missing, extra, or a folder that is not there (none is made for it).
TEST(ProgramCommandLines, ValuesOutOfRangeMissingOrExtraAreRefused) {
    platform::fs::TempDir programFolder("cmdline-program");
    const std::string gsd = std::string(SUITE_SOURCE_DIR) + "/data/gsd/BRVI16.GSD";
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string fault; // a part of the line on standard error
    } cases[] = {
        {"sim/s5plc", {"99999"}, 2, "PORT 99999"},
        {"sim/s5plc", {"2000", "2001"}, 2, "unexpected argument 2001"},
        {"sim/s5plc", {"--delay"}, 2, "--delay needs a value"},
        {"sim/s5plc", {"--error", "256"}, 2, "--error 256"},
        {"sim/s5plc", {"--no-tcp"}, 2, "nothing to serve"},
        {"sim/s5plc", {"--ipc", "missing/x.sock"}, 2, "the folder missing does not exist"},
        {"sim/cpstation", {"--port", "99999"}, 2, "--port 99999"},
        {"sim/cpstation", {"--port", "-1"}, 2, "--port -1"},
        {"sim/cpstation", {"--jobs", "x"}, 2, "--jobs x"},
        {"sim/cpstation", {"--record", "missing/requests.txt"}, 2, "the folder missing does not exist"},
        {"sim/cpstation", {"--fault", "nak"}, 2, "--fault without --serial"},
        {"suite/morvik", {"missing/dir/x"}, 2, "the folder missing/dir does not exist"},
        {"suite/morvik", {"a", "b"}, 2, "unexpected argument b"},
        {"suite/dpsim", {"missing/x"}, 2, "the folder missing does not exist"},
        {"suite/harvo", {"--config", "missing.ini"}, 2, "--config missing.ini"},
        {"suite/brisko", {"conf/service"}, 2, "unexpected argument conf/service"},
        {"suite/brisko", {"my-service"}, 2, "unexpected argument my-service"},
        {"suite/brisko", {"-DebugLevel3", "-x"}, 2, "unknown switch -x"},
        {"suite/velmo", {"file.var"}, 2, "unexpected argument file.var"},
        {"suite/topaxa", {"a", "b", "c", "d", "e"}, 2, "unexpected argument d"},
        {"sim/ddeprobe", {"--topic", "PLC1", "poke", "DB10DW4"}, 2, "poke needs 2 words"},
        {"sim/ddeprobe", {"--topic", "PLC1", "read", "DB10DW4"}, 2, "unknown command read"},
        {"sim/ddeprobe", {"request", "DB10DW4"}, 2, "--topic NAME is missing"},
        {"sim/dzslprobe", {"--topic", "PLC1", "read", "x"}, 2, "read x: not a number ID"},
        {"sim/dzslprobe", {"--topic", "PLC1", "--timeout", "5s"}, 2, "--timeout 5s"},
        {"tests/gsddump", {}, 2, "an argument is missing"},
        {"tests/gsddump", {"missing.gsd"}, 1, "missing.gsd: no such file"},
        {"tests/gsddump", {gsd, "no such module"}, 1, "no module \"no such module\""},
        {"tests/h1relay", {"a", "b", "101"}, 2, "LOSS_PERCENT 101"},
        {"tests/h1peer", {"--role", "active", "--peer", "00:11:22:33:44:55", "--size", "x"}, 2, "--size x"},
        {"tests/h1check", {"a.pcap", "b.pcap"}, 2, "unexpected argument b.pcap"},
        {"tests/dpimage", {"export", "x.kpj", "first", "out.2bf"}, 2, "MASTER first"},
        {"tests/cpuimage", {"import", "x.kpj"}, 2, "import needs 2 words"},
        {"tests/treechange", {"delete", "x.kpj", "0.a"}, 2, "NODE 0.a: not a node path"},
        {"tests/h1probe", {"--image", "x.tpx", "--peer", "00:11:22:33:44"}, 2, "--peer 00:11:22:33:44"},
    };
    for (const auto& c : cases) {
        ScratchRun run;
        fs::create_directory(run.cwd.path() / "conf");
        const Result r = run.Run(Located(c.program, programFolder), c.args);
        const std::string what = Describe(c.program, c.args, r);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.sockets, "") << what;
        EXPECT_EQ(Contents(run.cwd.path()), "conf ") << what;
    }
    // "brisko conf/service" installed no unit (the unit folder is the scratch folder) and wrote no
    // registration beside the program.
    EXPECT_EQ(Contents(programFolder.path()), "brisko ");
}

// Without a display (nor one named by the platform the toolkit is told to take) a windowed program says
// so in one line and ends with status 1; with QT_QPA_PLATFORM=offscreen it needs none.
TEST(ProgramCommandLines, WindowedProgramsWithoutADisplaySaySoInOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> unset;
        std::string display; // DISPLAY set to this, when not empty
        std::string why;
    } cases[] = {
        {{}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "", "DISPLAY is not set"},
        {{"-platform", "xcb"}, {"DISPLAY", "WAYLAND_DISPLAY"}, "", "DISPLAY is not set"},
        // An X display that is not there: what the toolkit reports, instead of its abort.
        {{}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "/nonexistent/x11:0", "/nonexistent/x11:0"},
    };
    for (const char* path : kWindowed) {
        for (const auto& c : cases) {
            ScratchRun run;
            if (!c.display.empty()) run.extra = {"DISPLAY=" + c.display};
            const Result r = run.Run(Build / path, c.args, c.unset);
            // (The single-instance lock of the first start may stay in the runtime folder.)
            const std::string what = Describe(path, c.args, r);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what;
            EXPECT_NE(r.err.find("needs a display for its windows ("), std::string::npos) << what;
            EXPECT_NE(r.err.find(c.why), std::string::npos) << what;
            EXPECT_NE(r.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << what;
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(r.sockets, "") << what;
        }
    }
}

} // namespace
