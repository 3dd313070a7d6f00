// Tables the project's rows name that cannot be read end each test tool with their message, never with an
// abort, and a refused open through a make file changes no file.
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
};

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
