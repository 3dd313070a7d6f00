// Two programs on one project: a Topaxa (this test, the composition root in-process) has the Profibus demo
// open, and the test tools that open projects as Topaxa does (treechange, dpimage) run beside it as programs
// of their own. The program that has a project open keeps every other from changing it, and the other is
// named; an OK while another program changes the project's tables says so and stores nothing.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"
#include "platform/fs/lock.h"
#include "platform/table/transaction.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    void end() {
        if (pid_ <= 0) return;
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

class TwoPrograms : public DPRecords {
protected:
    stdfs::path demo;

    // The Profibus demo made in the work folder (as the tools find it) and opened, the tree expanded.
    void SetUp() override {
        DPRecords::SetUp();
        ASSERT_EQ(std::system((import_tools::kBin + "/tools/make_demo_project " + work.path().string() +
                               " >/dev/null")
                                  .c_str()),
                  0);
        demo = work.path() / "Demo";
        data = demo / "Profibus";
        start();
        openDemo();
    }
    void TearDown() override {
        if (MForm && MGlobalRecord.ProjectOpen == 1) CloseProject(); // lets go of the project
        DPRecords::TearDown();
    }
    void openDemo() {
        SetProjectPath(demo.string(), "Profibus.kpj");
        OpenProject(false);
        if (MGlobalRecord.ProjectOpen == 1) TVForm1->ExpandFully(root());
    }
    std::string project() const { return (demo / "Profibus.kpj").string(); }
    // A tool run beside this Topaxa, with what it printed.
    int tool(const std::string& name, const std::string& args, std::string& out) {
        const auto blank = args.find(' ');
        const std::string words = blank == std::string::npos
                                      ? args + " " + project()
                                      : args.substr(0, blank) + " " + project() + args.substr(blank);
        return import_tools::RunTool(import_tools::kBin + "/tests/" + name + " " + words, out);
    }
    // Every file of the data folder with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : stdfs::directory_iterator(data))
            out[e.path().filename().string()] = pfs::readFile(e.path()).value_or("<unreadable>");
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
    const auto before = files();
    const std::string me = program_invocation_short_name;
    std::string out;
    for (const char* args : {"address 0.0.0 7", "delete 0.0.0"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(tool("treechange", args, out), 1);
        EXPECT_NE(out.find("message=7382"), std::string::npos) << out;
        EXPECT_EQ(out.find("change"), std::string::npos) << out;
    }
    EXPECT_EQ(tool("dpimage", "export 0 " + (work.path() / "m.2bf").string(), out), 1);
    EXPECT_NE(out.find("message: " + heldBy(me, ::getpid())), std::string::npos) << out;
    EXPECT_FALSE(stdfs::exists(work.path() / "m.2bf"));
    EXPECT_EQ(files(), before);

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
    EXPECT_EQ(tool("treechange", "address 0.0.0 7", out), 0) << out;
    EXPECT_EQ(taken(), (std::set<int>{4, 6, 7}));
    openDemo();
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(lastMessage(), "");
    select(root()->Item(0)->Item(0));
    EXPECT_EQ(DBForm->SlaveAdresse.Text(), "7");
}

// Another program has the project open: Topaxa does not open it and names that program with its process;
// a hold that its program left when it ended is taken over.
TEST_F(TwoPrograms, AProjectThatAnotherProgramHoldsIsNotOpenedAndTheProgramIsNamed) {
    CloseProject();
    const auto before = files();
    const std::string name = ProjectHoldName(data.string());
    {
        Holder other([&] {
            auto* hold = new pfs::NamedHold(name, pfs::runtimeDir()); // held until the child ends
            return hold->tryAcquire() == pfs::NamedHold::State::Owned;
        });
        ASSERT_TRUE(other.held());
        lastMessage();
        openDemo();
        EXPECT_EQ(lastMessage(), heldBy(program_invocation_short_name, other.pid()));
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
        EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
        EXPECT_EQ(files(), before);
    }
    // The child ended without letting go by hand: its file stays, and holds nothing.
    EXPECT_TRUE(stdfs::exists(pfs::runtimeDir() / name));
    openDemo();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(root()->Item(0)->Count(), 2);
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
        EXPECT_EQ(files(), before);
    }
    ok();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_FALSE(TVForm1->Editing());
    EXPECT_EQ(row("H0.db")->fieldByName("BusAdresse").asInteger(), 6);
    EXPECT_EQ(taken(), (std::set<int>{3, 4, 6}));
}

} // namespace
