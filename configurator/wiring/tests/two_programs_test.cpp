// Two programs on one project: a Topaxa (this test, the composition root in-process) has the Profibus demo
// open, and the test tools that open projects as Topaxa does (treechange, dpimage) run beside it as programs
// of their own. The program that has a project open keeps every other from changing it, and the other is
// named; whatever lies at the hold file's name, no program opens the project without the hold; an OK while
// another program changes the project's tables says so and stores nothing.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"
#include "platform/fs/lock.h"
#include "platform/table/transaction.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>

namespace {

namespace pfs = platform::fs;

// A child process that holds something until told to let go: it runs `take` (true when it holds), says so
// through a pipe and waits for the end of the other pipe.
class Holder {
public:
    explicit Holder(const std::function<bool()>& take) {
        EXPECT_EQ(::pipe(ready_), 0);
        EXPECT_EQ(::pipe(done_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready_[0]);
            ::close(done_[1]);
            const bool held = take();
            if (::write(ready_[1], held ? "h" : "n", 1) != 1) ::_exit(1);
            char c;
            while (::read(done_[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0); // no destructors: what the child holds goes with its end
        }
        ::close(ready_[1]);
        ::close(done_[0]);
        char c = 0;
        held_ = ::read(ready_[0], &c, 1) == 1 && c == 'h';
    }
    ~Holder() { end(); }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }
    // Told to let go (it ends without destructors), or killed with `signal`.
    void end(int signal = 0) {
        if (pid_ <= 0) return;
        if (signal) ::kill(pid_, signal);
        ::close(done_[1]);
        ::close(ready_[0]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

class TwoPrograms : public OpenDemo {
protected:
    // A tool run beside this Topaxa, with what it printed; `as` goes before it (an environment, a user).
    int tool(const std::string& name, const std::string& args, std::string& out, const std::string& as = "") {
        const auto blank = args.find(' ');
        const std::string words = blank == std::string::npos
                                      ? args + " " + project()
                                      : args.substr(0, blank) + " " + project() + args.substr(blank);
        return import_tools::RunTool(as + import_tools::kBin + "/tests/" + name + " " + words, out);
    }
    // A runtime folder of the user's own, as another login of it has.
    std::string runtimeOf(const std::string& name, uid_t user) const {
        const stdfs::path folder = work.path() / name;
        stdfs::create_directory(folder);
        EXPECT_EQ(::chown(folder.c_str(), user, user), 0);
        stdfs::permissions(folder, stdfs::perms::owner_all);
        return "XDG_RUNTIME_DIR=" + folder.string() + " ";
    }
    // Treechange's address change and delete and dpimage's export, run `as`: each is refused before it
    // reads or writes anything, naming this program with its process, and every file stays as it was.
    void expectRefused(const std::string& as) {
        const auto before = files();
        std::string out;
        for (const char* args : {"address 0.0.0 7", "delete 0.0.0"}) {
            SCOPED_TRACE(args);
            EXPECT_EQ(tool("treechange", args, out, as), 1);
            EXPECT_NE(out.find("message=7382"), std::string::npos) << out;
            EXPECT_EQ(out.find("change"), std::string::npos) << out;
        }
        EXPECT_EQ(tool("dpimage", "export 0 " + (work.path() / "m.2bf").string(), out, as), 1);
        EXPECT_NE(out.find("message: " + heldBy(program_invocation_short_name, ::getpid())),
                  std::string::npos)
            << out;
        EXPECT_FALSE(stdfs::exists(work.path() / "m.2bf"));
        EXPECT_EQ(changedSince(before), "");
    }
    stdfs::path holdFile() const { return data / ProjectHoldFile; }
    // Every entry of the data folder: a plain file with its bytes, a link with where it points, anything
    // else by its kind (a FIFO is never opened).
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : stdfs::directory_iterator(data)) {
            std::string& entry = out[e.path().filename().string()];
            const auto kind = e.symlink_status().type();
            if (kind == stdfs::file_type::regular)
                entry = pfs::readFile(e.path()).value_or("<unreadable>");
            else if (kind == stdfs::file_type::symlink)
                entry = "<link to " + stdfs::read_symlink(e.path()).string() + ">";
            else
                entry = "<kind " + std::to_string(static_cast<int>(kind)) + ">";
        }
        return out;
    }
    // The names of the data folder's files that differ from `before` (made, changed or gone), "" for none.
    std::string changedSince(const std::map<std::string, std::string>& before) const {
        const auto now = files();
        std::string out;
        for (const auto& [name, bytes] : now)
            if (!before.count(name) || before.at(name) != bytes) out += " " + name;
        for (const auto& [name, bytes] : before)
            if (!now.count(name)) out += " " + name + "(gone)";
        return out;
    }
    // The bus addresses that the LAN's pool marks taken.
    std::set<int> taken() {
        const auto pool = bytes(*row("LANS.DB"), "AdressPool");
        std::set<int> out;
        for (int a = 1; a <= 126; ++a)
            if (pool.at(static_cast<std::size_t>(a - 1)) == 0) out.insert(a);
        return out;
    }
    // The text of the message that names the program holding the project.
    std::string heldBy(const std::string& program, long pid) const {
        return FormatMessageText(LoadMessage(MsgNo(7382)), {project(), program, std::to_string(pid)});
    }
};

// Topaxa has the demo open: treechange's address change and delete and dpimage's export are refused before
// they read or write anything, naming Topaxa, and every file stays as it was. Topaxa's own OK then keeps the
// pool whole; once Topaxa closes the project, the tool's change is made and Topaxa opens it as changed.
TEST_F(TwoPrograms, TheProgramThatHasTheProjectOpenKeepsTheOthersFromChangingIt) {
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    expectRefused("");

    // Topaxa's OK on the master: the pool is the one on the disk, with the master's new address.
    EXPECT_EQ(taken(), (std::set<int>{2, 3, 4}));
    select(root()->Item(0));
    DBForm->MasterAdresse.SetFocus();
    DBForm->MasterAdresse.UserType("6");
    DBForm->OKBitBtn.SetFocus(); // the box's exit takes the address
    ok();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(taken(), (std::set<int>{3, 4, 6}));

    CloseProject();
    std::string out;
    EXPECT_EQ(tool("treechange", "address 0.0.0 7", out), 0) << out;
    EXPECT_EQ(taken(), (std::set<int>{4, 6, 7}));
    openDemo();
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(lastMessage(), "");
    select(root()->Item(0)->Item(0));
    EXPECT_EQ(DBForm->SlaveAdresse.Text(), "7");
}

// The hold is met by every program on the project, whoever runs it: a tool of this user with a runtime
// folder of its own (another login, a service) is refused as one that shares this program's.
TEST_F(TwoPrograms, AToolWithAnotherRuntimeFolderIsKeptFromTheProject) {
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    expectRefused(runtimeOf("run", ::geteuid()));
}

// A tool of another user, who may read the project but not write its folder, is refused too: it finds the
// hold file readable and names this program.
TEST_F(TwoPrograms, AToolOfAnotherUserIsKeptFromTheProject) {
    if (::geteuid() != 0) GTEST_SKIP() << "running a tool as another user needs root";
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    // The work folder as a user's folder that others may read (made owner-only for the test).
    stdfs::permissions(work.path(), stdfs::perms::others_read | stdfs::perms::others_exec,
                       stdfs::perm_options::add);
    const uid_t nobody = 65534;
    expectRefused(runtimeOf("run-nobody", nobody) + "setpriv --reuid=65534 --regid=65534 --clear-groups ");
}

// Once Topaxa lets go, another user who may read the project but not write it gets it read-only: a change
// there is refused with the read-only folder's message, as Topaxa's event loop shows it, and the tool ends
// with its status instead of on the table layer's error.
TEST_F(TwoPrograms, AChangeByAUserWhoMayNotWriteTheProjectIsNamedAndChangesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "running a tool as another user needs root";
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    CloseProject();
    stdfs::permissions(work.path(), stdfs::perms::others_read | stdfs::perms::others_exec,
                       stdfs::perm_options::add);
    const std::string as =
        runtimeOf("run-nobody", 65534) + "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const auto before = files();
    for (const char* args : {"address 0.0.0 7", "delete 0.0.0"}) {
        SCOPED_TRACE(args);
        std::string out;
        EXPECT_EQ(tool("treechange", args, out, as), 1) << out;
        EXPECT_NE(out.find("message=5311"), std::string::npos) << out;
        EXPECT_EQ(out.find("terminate"), std::string::npos) << out;
    }
    EXPECT_EQ(changedSince(before), "");
}

// Topaxa's hold is the file in the data folder that names it, which every user may read; it goes when
// Topaxa closes the project. A new project's data folder is held as soon as it is made.
TEST_F(TwoPrograms, TheHoldIsAFileInTheDataFolderThatGoesWhenTheProjectCloses) {
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(pfs::readFile(holdFile()),
              std::string(program_invocation_short_name) + " " + std::to_string(::getpid()) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(holdFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    CloseProject();
    EXPECT_FALSE(stdfs::exists(holdFile()));

    // A new project: its data folder, made by the open, takes the hold before anything is made in it.
    modal->script([](ui::Form&) {
        OpenForForm->BusTyp.SetItemIndex(2);
        OpenForForm->OK.Click();
    });
    dialogs->answer((work.path() / "anlage.kpj").string());
    MForm->BBOpen.Click();
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(pfs::readFile(work.path() / "anlage" / ProjectHoldFile),
              std::string(program_invocation_short_name) + " " + std::to_string(::getpid()) + "\n");
    CloseProject();
    EXPECT_FALSE(stdfs::exists(work.path() / "anlage" / ProjectHoldFile));
}

// Another program has the project open: Topaxa does not open it and names that program with its process;
// a hold whose program was killed is taken over.
TEST_F(TwoPrograms, AProjectThatAnotherProgramHoldsIsNotOpenedAndTheProgramIsNamed) {
    CloseProject();
    Holder other([&] {
        auto* hold =
            new pfs::NamedHold(ProjectHoldFile, data, pfs::FileLock::Open::Everyone); // until it ends
        return hold->tryAcquire() == pfs::NamedHold::State::Owned;
    });
    ASSERT_TRUE(other.held());
    const auto before = files();
    lastMessage();
    openDemo();
    EXPECT_EQ(lastMessage(), heldBy(program_invocation_short_name, other.pid()));
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
    EXPECT_EQ(changedSince(before), "");

    // Killed, the holder leaves its file, which holds nothing.
    other.end(SIGKILL);
    EXPECT_TRUE(stdfs::exists(holdFile()));
    openDemo();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(root()->Item(0)->Count(), 2);
    EXPECT_EQ(pfs::readFile(holdFile()),
              std::string(program_invocation_short_name) + " " + std::to_string(::getpid()) + "\n");
}

// A data folder that cannot take the hold file (a read-only medium) is held in the runtime folder, where the
// tools of this user meet it; the project opens for reading.
TEST_F(TwoPrograms, AReadOnlyDataFolderIsHeldInTheRuntimeFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
    CloseProject();
    struct ReadOnly { // the data folder mounted read-only onto itself while it lives
        stdfs::path folder;
        bool made = false;
        explicit ReadOnly(stdfs::path f) : folder(std::move(f)) {
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
            made = ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            if (!made) ::umount2(folder.c_str(), MNT_DETACH);
        }
        ~ReadOnly() {
            if (made) ::umount2(folder.c_str(), MNT_DETACH);
        }
    } readOnly(data);
    if (!readOnly.made) GTEST_SKIP() << "the data folder cannot be mounted read-only";
    const stdfs::path runtimeHold = pfs::runtimeDir() / ProjectHoldName(data.string());
    lastMessage();
    openDemo();
    EXPECT_EQ(lastMessage(), LoadMessage(MsgNo(7020)));
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_FALSE(stdfs::exists(holdFile()));
    EXPECT_TRUE(stdfs::exists(runtimeHold));
    std::string out;
    EXPECT_EQ(tool("treechange", "address 0.0.0 7", out), 1);
    EXPECT_NE(out.find("message=7382"), std::string::npos) << out;
    CloseProject();
    EXPECT_FALSE(stdfs::exists(runtimeHold));
}

// A hand renames another file over Topaxa's hold while it has the project open, or removes it (another
// program may have taken the project since): Topaxa's next OK is refused, naming its hold's file, and
// stores nothing; closing the project leaves a file at the name that is not Topaxa's own.
TEST_F(TwoPrograms, AChangeAfterTheHoldWasReplacedIsRefusedAndTheNewFileStays) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "replaced");
        if (MGlobalRecord.ProjectOpen != 1) openDemo();
        ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
        if (removed) {
            ASSERT_TRUE(pfs::deleteFile(holdFile()));
        } else {
            ASSERT_TRUE(pfs::atomicReplace(data / "tmp", "hand\n"));
            ASSERT_EQ(::rename((data / "tmp").c_str(), holdFile().c_str()), 0);
        }
        const auto before = files();
        lastMessage();
        select(root()->Item(0));
        DBForm->MasterAdresse.SetFocus();
        DBForm->MasterAdresse.UserType("6");
        DBForm->OKBitBtn.SetFocus();
        ok();
        EXPECT_EQ(lastMessage(), FormatMessageText(LoadMessage(MsgNo(5761)), holdFile().string()));
        EXPECT_EQ(changedSince(before), "");
        DBForm->AbbrechenBitBtn.Click();
        CloseProject();
        EXPECT_EQ(pfs::readFile(holdFile()), removed ? std::nullopt : std::optional<std::string>("hand\n"));
        EXPECT_EQ(taken(), (std::set<int>{2, 3, 4}));
        std::error_code ec;
        stdfs::remove(holdFile(), ec);
    }
}

// The project opened again while it is open, after a hand removed or replaced its hold: the open takes the
// hold anew, as a first open does, and the next OK is stored (a lost hold kept would refuse it, 5761).
TEST_F(TwoPrograms, AProjectOpenedAgainAfterItsHoldWasLostTakesTheHoldAnew) {
    const std::string me =
        std::string(program_invocation_short_name) + " " + std::to_string(::getpid()) + "\n";
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "replaced");
        ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
        if (removed) {
            ASSERT_TRUE(pfs::deleteFile(holdFile()));
        } else {
            ASSERT_TRUE(pfs::atomicReplace(data / "tmp", "hand\n"));
            ASSERT_EQ(::rename((data / "tmp").c_str(), holdFile().c_str()), 0);
        }
        openDemo(); // the same project, without closing it first
        ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
        EXPECT_EQ(pfs::readFile(holdFile()), me);
        lastMessage();
        select(root()->Item(0));
        DBForm->MasterAdresse.SetFocus();
        DBForm->MasterAdresse.UserType(removed ? "6" : "7");
        DBForm->OKBitBtn.SetFocus();
        ok();
        EXPECT_EQ(lastMessage(), "");
        EXPECT_EQ(taken(), (std::set<int>{removed ? 6 : 7, 3, 4}));
    }
}

// Save As continues on the copy, which is held from then on, also where the copy makes its data folder or
// empties one for it; the original is let go.
TEST_F(TwoPrograms, SaveAsHoldsTheCopyAndLetsTheOriginalGo) {
    const std::string me =
        std::string(program_invocation_short_name) + " " + std::to_string(::getpid()) + "\n";
    stdfs::path before = data;
    for (const char* name : {"Neu", "Alt"}) {
        SCOPED_TRACE(name);
        const stdfs::path copy = work.path() / name, kpj = work.path() / (std::string(name) + ".kpj");
        if (name == std::string("Alt")) { // a project folder there already: emptied on Yes
            stdfs::create_directory(copy);
            ASSERT_TRUE(pfs::atomicReplace(copy / "X0.db", "alt"));
            boxes->answer(platform::ui::IdYes);
        }
        dialogs->answer(kpj.string());
        MForm->MMenu_Speichern_Unter.Click();
        ASSERT_EQ(MGlobalRecord.ProjectFile, kpj.filename().string());
        EXPECT_FALSE(stdfs::exists(copy / "X0.db"));
        EXPECT_EQ(pfs::readFile(copy / ProjectHoldFile), me);
        EXPECT_FALSE(stdfs::exists(before / ProjectHoldFile));
        std::string out;
        EXPECT_EQ(import_tools::RunTool(
                      import_tools::kBin + "/tests/treechange address " + kpj.string() + " 0.0.0 7", out),
                  1);
        EXPECT_NE(out.find("message=7382"), std::string::npos) << out;
        before = copy;
    }
}

// Another program changes the project's tables under a transaction while Topaxa confirms a page: the OK
// says that another program is changing the project (not a file error), stores nothing and keeps the
// edit; once the other is done, the same OK stores it.
TEST_F(TwoPrograms, AnOkWhileAnotherProgramChangesTheTablesSaysSoAndStoresNothing) {
    select(root()->Item(0));
    DBForm->MasterAdresse.SetFocus();
    DBForm->MasterAdresse.UserType("6");
    DBForm->OKBitBtn.SetFocus(); // the box's exit takes the address
    const auto before = files();
    {
        Holder other([&] {
            try {
                new platform::table::FolderTransaction(data); // held until the child ends
                return true;
            } catch (const platform::table::TableError&) {
                return false;
            }
        });
        ASSERT_TRUE(other.held());
        ok();
        EXPECT_EQ(lastMessage(), LoadMessage(MsgNo(7383)));
        EXPECT_TRUE(TVForm1->Editing());
        EXPECT_EQ(changedSince(before), "");
    }
    ok();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(row("H0.db")->fieldByName("BusAdresse").asInteger(), 6);
    EXPECT_EQ(taken(), (std::set<int>{3, 4, 6}));
}

// Whatever lies at the hold file's name, no program opens the project beside it without a hold: a plain
// file (empty, or left by a program that was killed, or whose text is no holder's) is taken over; a folder,
// a link (dangling, to another file, to an endless device) or a FIFO is named with what it is, Topaxa and
// every tool open nothing and change no file, and nothing blocks. The tools run with a runtime folder of
// their own, as another login: a hold taken only there would not keep them from the project.
TEST_F(TwoPrograms, WhateverLiesAtTheHoldFileNoProgramOpensTheProjectWithoutTheHold) {
    CloseProject();
    const stdfs::path other = work.path() / "other.txt";
    ASSERT_TRUE(pfs::atomicReplace(other, "keep"));
    // A process that has ended, whose number names no program any more.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    struct Form {
        const char* what;
        std::function<void(const stdfs::path&)> plant;
        unsigned reason; // 0: a plain file, taken over
    };
    const auto text = [](std::string t) {
        return [t](const stdfs::path& f) { ASSERT_TRUE(pfs::atomicReplace(f, t)); };
    };
    const std::vector<Form> forms = {
        {"empty", text(""), 0},
        {"left by a killed holder", text("topaxa " + std::to_string(ended) + "\n"), 0},
        {"no holder's text", text(std::string("\x01\xff\0garbage", 11)), 0},
        {"a folder", [](const stdfs::path& f) { stdfs::create_directory(f); }, 7540},
        {"a dangling link", [](const stdfs::path& f) { stdfs::create_symlink("nowhere", f); }, 7541},
        {"a link to another file", [&](const stdfs::path& f) { stdfs::create_symlink(other, f); }, 7541},
        {"a link to an endless device", [](const stdfs::path& f) { stdfs::create_symlink("/dev/zero", f); },
         7541},
        {"a FIFO", [](const stdfs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, 7542},
    };
    const std::string as = runtimeOf("run", ::geteuid());
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        form.plant(holdFile());
        const auto before = files();
        const std::string refused = FormatMessageText(
            LoadMessage(MsgNo(5720)), {project(), holdFile().string(), LoadMessage(MsgNo(form.reason))});
        for (int round = 0; round < 2; ++round) {
            lastMessage();
            openDemo();
            if (form.reason == 0) {
                EXPECT_EQ(lastMessage(), "");
                EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
                CloseProject();
                EXPECT_FALSE(stdfs::exists(holdFile())); // the hold goes with the program that took it
                form.plant(holdFile());
            } else {
                EXPECT_EQ(lastMessage(), refused);
                EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
                EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
            }
            EXPECT_EQ(changedSince(before), "");
        }
        if (form.reason != 0) {
            std::string out;
            for (const char* args : {"address 0.0.0 7", "delete 0.0.0"}) {
                EXPECT_EQ(tool("treechange", args, out, as), 1) << args;
                EXPECT_NE(out.find("message=5720"), std::string::npos) << args << ": " << out;
                EXPECT_EQ(out.find("change"), std::string::npos) << out;
            }
            EXPECT_EQ(tool("dpimage", "export 0 " + (work.path() / "m.2bf").string(), out, as), 1);
            EXPECT_NE(out.find("message: " + refused), std::string::npos) << out;
            EXPECT_FALSE(stdfs::exists(work.path() / "m.2bf"));
            EXPECT_EQ(changedSince(before), "");
        }
        EXPECT_EQ(pfs::readFile(other), std::string("keep"));
        std::error_code ec;
        stdfs::remove(holdFile(), ec);
    }
    openDemo();
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
}

// A holder that may only read the project (another user) cannot write its name into the hold file: the
// text there is the one an earlier holder left, whose process has ended or runs another program now. The
// program that finds the project held names no process then (7384), rather than one that holds nothing.
TEST_F(TwoPrograms, AHolderThatMayOnlyReadIsNotNamedByTheTextTheLastHolderLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "a holder of another user needs root";
    CloseProject();
    stdfs::permissions(work.path(), stdfs::perms::others_read | stdfs::perms::others_exec,
                       stdfs::perm_options::add);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    struct Case {
        const char* what;
        std::function<std::string(pid_t holder)> text;
        bool named;
    };
    const std::string me = program_invocation_short_name;
    const Case cases[] = {
        {"a process that has ended", [&](pid_t) { return "topaxa " + std::to_string(ended) + "\n"; }, false},
        {"a process of another program",
         [](pid_t holder) { return "topaxa " + std::to_string(holder) + "\n"; }, false},
        {"the holder itself", [&](pid_t holder) { return me + " " + std::to_string(holder) + "\n"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The holder: a user who may not write the folder, whose hold opens the file for reading only.
        Holder reader([&] {
            if (!pfs::atomicReplace(holdFile(), c.text(::getpid()))) return false;
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
            auto* hold =
                new pfs::NamedHold(ProjectHoldFile, data, pfs::FileLock::Open::Everyone); // until it ends
            return hold->tryAcquire() == pfs::NamedHold::State::Owned;
        });
        ASSERT_TRUE(reader.held());
        const std::string text = *pfs::readFile(holdFile());
        lastMessage();
        openDemo();
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
        const std::string said = lastMessage();
        if (c.named)
            EXPECT_EQ(said, heldBy(me, reader.pid()));
        else
            EXPECT_EQ(said, FormatMessageText(LoadMessage(MsgNo(7384)), project())) << text;
    }
}

// A hold file this user may not read (another user's, kept from others) cannot be taken, and the project
// is not opened beside it with a hold of this user's runtime folder alone: named, and nothing exported.
TEST_F(TwoPrograms, AHoldFileThisUserMayNotReadIsNamedAndNothingOpens) {
    if (::geteuid() != 0) GTEST_SKIP() << "running a tool as another user needs root";
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    CloseProject();
    stdfs::permissions(work.path(), stdfs::perms::others_read | stdfs::perms::others_exec,
                       stdfs::perm_options::add);
    ASSERT_TRUE(pfs::atomicReplace(holdFile(), "topaxa 1\n"));
    stdfs::permissions(holdFile(), stdfs::perms::owner_read | stdfs::perms::owner_write);
    const auto before = files();
    const std::string as =
        runtimeOf("run-nobody", 65534) + "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    std::string out;
    EXPECT_EQ(tool("dpimage", "export 0 " + (work.path() / "m.2bf").string(), out, as), 1);
    EXPECT_NE(
        out.find("message: " + FormatMessageText(LoadMessage(MsgNo(5720)),
                                                 {project(), holdFile().string(), LoadMessage(MsgNo(7544))})),
        std::string::npos)
        << out;
    EXPECT_FALSE(stdfs::exists(work.path() / "m.2bf"));
    EXPECT_EQ(changedSince(before), "");
}

} // namespace
