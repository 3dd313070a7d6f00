// Topaxa started on make files as editors save them: the demo project's make file with a UTF-8 mark and
// CR LF line ends, and a make file handed over by a second start in UTF-16. Each opens the project it
// names, and each make file keeps its form when Topaxa writes its names back.
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace stdfs = std::filesystem;
using platform::ini::TextForm;

namespace {

// Polls for what another process does, up to a generous limit that only guards against a hang.
template <class F> bool eventually(F condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A started program; ended at the end of the test when still running.
class Started {
public:
    Started(const stdfs::path& program, std::vector<std::string> args, const std::vector<std::string>& env) {
        args.insert(args.begin(), program.string());
        std::vector<char*> a, e;
        for (auto& s : args)
            a.push_back(s.data());
        a.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (auto& s : envCopy)
            e.push_back(s.data());
        e.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    }
    ~Started() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once it has ended by itself.
    std::optional<int> ended() {
        int st = 0;
        if (status_ < 0 && pid_ > 0 && ::waitpid(pid_, &st, WNOHANG) == pid_)
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_ < 0 ? std::nullopt : std::optional<int>(status_);
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

std::uint64_t inodeOf(const stdfs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The text (LF) with other line ends, a mark and an encoding.
std::string Stored(const std::string& text, const TextForm& form) {
    std::string withEnds;
    for (char c : text)
        withEnds += c == '\n' ? form.lineEnd : std::string(1, c);
    return platform::ini::EncodeText(withEnds, form);
}

} // namespace

TEST(MarkedMakeFile, TopaxaOpensTheProjectsOfMarkedMakeFilesAndKeepsTheirForm) {
    const stdfs::path suite = SUITE_DIR;
    platform::fs::TempDir program("topaxa-copy"), runtime("topaxa-runtime"), work("topaxa-work");
    // The program (linked where the file system allows it, else copied) with its languages, icons and GSD
    // files.
    std::error_code linked;
    stdfs::create_hard_link(suite / "topaxa", program.path() / "topaxa", linked);
    if (linked) stdfs::copy_file(suite / "topaxa", program.path() / "topaxa");
    for (const char* folder : {"Language", "icon", "GSD"})
        stdfs::copy(suite / folder, program.path() / folder, stdfs::copy_options::recursive);
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                 "HOME=" + work.path().string()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);

    const stdfs::path demo = work.path() / "Demo";
    stdfs::copy(suite / "Demo", demo, stdfs::copy_options::recursive);
    const auto make = demo / "Demo.mak";
    const std::string marked = Stored(*platform::fs::readFile(make), {TextForm::Bytes, true, "\r\n"});
    ASSERT_TRUE(platform::fs::atomicReplace(make, marked));
    const auto before = inodeOf(make);

    Started first(program.path() / "topaxa", {"-", "-", make.string()}, env);
    // Opening the project writes its names back into the make file: in the form it had.
    ASSERT_TRUE(eventually([&] { return inodeOf(make) != before; })) << "the make file was not opened";
    EXPECT_EQ(*platform::fs::readFile(make), marked);

    // A second start hands over a make file saved as UTF-16; the first opens its project next.
    stdfs::create_directory(work.path() / "zwei");
    const auto m2 = work.path() / "zwei" / "m2.ini";
    const std::string utf16 = Stored("[ZARO]\nKonfigDBName=zwei.kpj\n", {TextForm::Utf16LE, true, "\r\n"});
    ASSERT_TRUE(platform::fs::atomicReplace(m2, utf16));
    Started second(program.path() / "topaxa", {"-", "-", m2.string()}, env);
    EXPECT_TRUE(eventually([&] { return second.ended().has_value(); }));
    EXPECT_EQ(second.ended(), 0);
    EXPECT_TRUE(eventually([&] { return stdfs::is_directory(work.path() / "zwei" / "zwei"); }))
        << "the handed-over project was not opened";
    // Written once the project has opened.
    const std::string written = Stored("[ZARO]\nKonfigDBName=zwei.kpj\n\n[INFORMATION]\nHARDWARE=db1.cfg\n",
                                       {TextForm::Utf16LE, true, "\r\n"});
    EXPECT_TRUE(eventually([&] { return platform::fs::readFile(m2) == written; }));
    EXPECT_EQ(*platform::fs::readFile(m2), written);

    // Neither make file was taken for one without a project name.
    for (const auto& folder : {demo, work.path() / "zwei"}) {
        EXPECT_FALSE(stdfs::exists(folder / "SystemQ20.kpj")) << folder;
        EXPECT_FALSE(stdfs::exists(folder / "SystemQ20")) << folder;
    }
    EXPECT_FALSE(first.ended().has_value()) << "the first instance ended";
}
