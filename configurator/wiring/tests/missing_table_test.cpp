// The tables a project's rows name, beside the demos: one that is missing is named where its rows are
// read, Topaxa makes nothing under it and no image is written from the rest; a parent without children
// (its link empty, no table yet) is none of these. A table that cannot be read ends each test tool with its
// message, never with an abort, and a refused open through a make file changes no file.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"
#include "platform/fs/lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <vector>

using namespace import_tools;

namespace {

// The names of the files that differ between two readings of a folder, "" for none; `ignore` (the hold of
// a program that has the project open) is no file of the project.
std::string Changed(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& now, const std::string& ignore = "") {
    std::string out;
    for (const auto& [name, bytes] : before)
        if (name != ignore && (!now.count(name) || now.at(name) != bytes)) out += " " + name;
    for (const auto& [name, bytes] : now)
        if (name != ignore && !before.count(name)) out += " " + name + " (new)";
    return out;
}

class MissingTable : public OpenDemo {
protected:
    void SetUp() override {
        ASSERT_TRUE(pfs::copyFile(stdfs::path(SUITE_DIR) / "img.2bf", program.path() / "img.2bf"));
        OpenDemo::SetUp();
    }
    stdfs::path cpuData() const { return demo / "Demo"; }
    std::string cpuProject() const { return (demo / "Demo.kpj").string(); }
    std::string out(const std::string& name) const { return (work.path() / name).string(); }
    std::string missing(const stdfs::path& table) const {
        return FormatMessageText(LoadMessage(MsgNo(5721)), table.string());
    }
    // A click as Topaxa's event loop runs it: what it raises is shown by the application's handler.
    static void asUser(ui::Button& button) {
        ui::application().Dispatch([&] { button.Click(); });
    }
};

// Topaxa with the slave table removed: the tree shows the master without slaves and names the table once;
// a new slave is not made under it (the table restored later would meet one made meanwhile), the export
// writes no image; no file is made or changed.
TEST_F(MissingTable, TopaxaNamesTheTableAndMakesNothingUnderIt) {
    CloseProject();
    ASSERT_TRUE(pfs::deleteFile(data / "K0.db"));
    const auto before = FolderBytes(demo);
    lastMessage();
    openDemo();
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    EXPECT_EQ(lastMessage(), missing(data / "K0.db"));
    ui::TreeNode* master = root()->Item(0);
    EXPECT_EQ(master->Count(), 0);
    TVForm1->ExpandFully(root()); // read again: told once
    EXPECT_EQ(lastMessage(), "");

    select(master);
    asUser(TVForm1->BBSlave);
    EXPECT_EQ(lastMessage(), missing(data / "K0.db"));
    EXPECT_EQ(master->Count(), 0);
    EXPECT_FALSE(TVForm1->Editing());

    select(master);
    dialogs->answer(out("m.2bf"));
    asUser(TVForm1->BBExport);
    EXPECT_EQ(lastMessage(), missing(data / "K0.db"));
    EXPECT_FALSE(stdfs::exists(out("m.2bf")));
    CloseProject();
    EXPECT_EQ(Changed(before, FolderBytes(demo)), "");
}

// The tools that export from a project, with one table removed that a row names (the slave table, a
// slave's module table, the CPU table, a CPU's module table): each names it and writes nothing; the
// project stays as it was.
TEST_F(MissingTable, NoImageIsWrittenFromTheRest) {
    CloseProject();
    struct Case {
        const char* what;
        std::string command; // without the project's tables' removal
        stdfs::path table;
        std::string target;
    };
    const Case cases[] = {
        {"the slave table", kBin + "/tests/dpimage export " + project() + " 0 " + out("k.2bf"),
         data / "K0.db", out("k.2bf")},
        {"a slave's modules", kBin + "/tests/dpimage export " + project() + " 0 " + out("m.2bf"),
         data / "M0.db", out("m.2bf")},
        {"the CPU table", kBin + "/tests/cpuimage export " + cpuProject() + " 0 " + out("c.cfg"),
         cpuData() / "C0.db", out("c.cfg")},
        {"a CPU's modules", kBin + "/tests/cpuimage export " + cpuProject() + " 0 " + out("cm.cfg"),
         cpuData() / "M0.db", out("cm.cfg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = *pfs::readFile(c.table);
        ASSERT_TRUE(pfs::deleteFile(c.table));
        const auto before = FolderBytes(demo);
        std::string said;
        EXPECT_EQ(RunTool(c.command, said), 1) << said;
        EXPECT_NE(said.find("message: " + missing(c.table)), std::string::npos) << said;
        EXPECT_NE(said.find("message=5721"), std::string::npos) << said;
        EXPECT_FALSE(stdfs::exists(c.target));
        EXPECT_EQ(Changed(before, FolderBytes(demo)), "");
        ASSERT_TRUE(pfs::atomicReplace(c.table, bytes));
    }
}

// A master whose slaves were all deleted has no slave table and an empty link: it exports as a master
// without slaves, and nothing is named missing.
TEST_F(MissingTable, AMasterWithoutSlavesHasNoTableAndNoneIsMissing) {
    CloseProject();
    std::string said;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(RunTool(kBin + "/tests/treechange delete " + project() + " 0.0.0", said), 0) << said;
    EXPECT_FALSE(stdfs::exists(data / "K0.db"));
    EXPECT_EQ(row("H0.db")->fieldByName("DBSlave").asString(), "");
    EXPECT_EQ(RunTool(kBin + "/tests/dpimage export " + project() + " 0 " + out("m.2bf"), said), 0) << said;
    EXPECT_EQ(said.find("message"), std::string::npos) << said;
    EXPECT_TRUE(stdfs::exists(out("m.2bf")));
}

// The LAN table removed beside the project's other tables: opened as new, the project would hide them and
// its first OK would put an empty LAN table in the lost one's place. Named, and nothing opened or made.
TEST_F(MissingTable, ALanTableMissingBesideTheOthersIsNamedAndNothingOpens) {
    CloseProject();
    ASSERT_TRUE(pfs::deleteFile(data / "LANS.DB"));
    const auto before = FolderBytes(demo);
    const std::string says =
        FormatMessageText(LoadMessage(MsgNo(5722)), {(data / "LANS.DB").string(), "H0.db"});
    lastMessage();
    openDemo();
    EXPECT_EQ(lastMessage(), says);
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
    std::string said;
    EXPECT_EQ(RunTool(kBin + "/tests/dpimage export " + project() + " 0 " + out("m.2bf") + " 2>&1", said), 1);
    EXPECT_NE(said.find("message: " + says), std::string::npos) << said;
    EXPECT_EQ(Changed(before, FolderBytes(demo)), "");
}

// A slave table that cannot be read (a folder in its place, a password named by one bit, a file this user
// may not read) is met while the tools expand the tree as Topaxa does: each ends with the table's message
// and its status, never on an abort, and changes nothing.
TEST_F(MissingTable, ATableThatCannotBeReadEndsEveryToolWithItsMessage) {
    CloseProject();
    const stdfs::path slaves = data / "K0.db";
    const std::string bytes = *pfs::readFile(slaves);
    std::string password = bytes;
    password[0x25] = static_cast<char>(password[0x25] ^ 1);
    // The unreadable table needs a user that the file's mode keeps out: the tools run as another user, with
    // a runtime folder of its own, who may read the work folder.
    const bool root = ::geteuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") == 0;
    std::string nobody;
    if (root) {
        stdfs::permissions(work.path(), stdfs::perms::others_read | stdfs::perms::others_exec,
                           stdfs::perm_options::add);
        const stdfs::path run = work.path() / "run-nobody";
        stdfs::create_directory(run);
        ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
        stdfs::permissions(run, stdfs::perms::owner_all);
        nobody = "XDG_RUNTIME_DIR=" + run.string() + " setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* number; // the message the tools print; nullptr: any
        std::string as;
    };
    const std::vector<Case> cases = {
        {"a folder",
         [&] {
             ASSERT_TRUE(pfs::deleteFile(slaves));
             stdfs::create_directory(slaves);
         },
         nullptr, ""},
        {"a password", [&] { ASSERT_TRUE(pfs::atomicReplace(slaves, password)); }, "message=5391", ""},
        {"not readable by this user",
         [&] {
             ASSERT_TRUE(pfs::atomicReplace(slaves, bytes));
             stdfs::permissions(slaves, stdfs::perms::owner_read | stdfs::perms::owner_write);
         },
         "message=5390", nobody},
    };
    for (const Case& c : cases) {
        if (std::string(c.what) == "not readable by this user" && !root) continue;
        SCOPED_TRACE(c.what);
        c.plant();
        const auto before = FolderBytes(demo);
        for (const std::string& command : {"dpimage export " + project() + " 0 " + out("m.2bf"),
                                           "cpuimage export " + project() + " 0 " + out("m.cfg"),
                                           "treechange address " + project() + " 0.0.0 7"}) {
            SCOPED_TRACE(command);
            std::string said;
            EXPECT_EQ(RunTool(c.as + kBin + "/tests/" + command, said), 1) << said;
            EXPECT_NE(said.find(c.number ? c.number : "message="), std::string::npos) << said;
            EXPECT_EQ(said.find("change"), std::string::npos) << said;
        }
        EXPECT_FALSE(stdfs::exists(out("m.2bf")));
        EXPECT_EQ(Changed(before, FolderBytes(demo)), "");
        std::error_code ec;
        stdfs::remove_all(slaves, ec);
    }
}

// A table rebuilt while treechange opens the project is told before the change, as Topaxa shows it.
TEST_F(MissingTable, TreechangePrintsWhatTheOpenShowed) {
    CloseProject();
    const std::string lans = *pfs::readFile(data / "LANS.DB");
    ASSERT_TRUE(pfs::atomicReplace(data / "LANS.DB", lans.substr(0, lans.size() - 1)));
    std::string said;
    EXPECT_EQ(RunTool(kBin + "/tests/treechange address " + project() + " 0.0.0 7", said), 0) << said;
    const auto rebuilt = said.find("message=5382");
    EXPECT_NE(rebuilt, std::string::npos) << said;
    EXPECT_LT(rebuilt, said.find("change")) << said;
}

// A make file whose project does not open (another program holds it, its log cannot be trusted) changes no
// file: neither the project file's bus type nor the make file's names are written.
TEST_F(MissingTable, ARefusedOpenThroughAMakeFileChangesNoFile) {
    CloseProject();
    const stdfs::path make = demo / "profibus.mak";
    ASSERT_TRUE(pfs::atomicReplace(make, "[ZARO]\r\nKonfigDBName = Profibus.kpj\r\n"));
    const std::string heldBy = FormatMessageText(
        LoadMessage(MsgNo(7382)), {project(), program_invocation_short_name, std::to_string(::getpid())});
    const std::string untrusted = FormatMessageText(
        LoadMessage(MsgNo(5383)), {(data / ".tables.txn").string(), LoadMessage(MsgNo(5384))});
    struct Case {
        const char* what;
        unsigned says;
        std::string text;
    };
    for (const Case& c : {Case{"held by another program", 7382, heldBy},
                          Case{"a log that cannot be trusted", 5383, untrusted}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<pfs::NamedHold> other;
        if (c.says == 7382) {
            other = std::make_unique<pfs::NamedHold>(ProjectHoldFile, data, pfs::FileLock::Open::Everyone);
            ASSERT_EQ(other->tryAcquire(), pfs::NamedHold::State::Owned);
        } else {
            ASSERT_TRUE(pfs::atomicReplace(data / ".tables.txn", "TBLTXN03" + std::string(40, '\x5a')));
        }
        const auto before = FolderBytes(demo);
        boxes->shown.clear();
        ui::application().Dispatch([&] { OpenExternalMakeFile(make.string()); });
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
        EXPECT_EQ(lastMessage(), c.text);
        EXPECT_EQ(Changed(before, FolderBytes(demo), "Profibus/" + std::string(ProjectHoldFile)), "");
        other.reset();
        pfs::deleteFile(data / ".tables.txn");
    }
}

} // namespace
