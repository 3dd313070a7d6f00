// Where a project cannot be opened or a file cannot be written, the user learns which file and why: a log
// whose change made the LAN table takes it back, and the folder without it is named (5722); a project
// chosen whose file or data folder cannot serve is named (5724) while the open project stays open; an export
// that cannot write its file names the file and the reason (5607: a read-only folder, a full disk).
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"
#include "platform/bytes/bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <vector>

using namespace import_tools;

namespace {

// A log of the folder's transaction with one record keeping that the file `name` was not there before the
// change (so that the change made it), and no commit: a change cut short.
std::string LogOfAFileMade(const std::string& name) {
    platform::bytes::Writer p;
    p.u8(2).le32(static_cast<std::uint32_t>(name.size())).raw(name).u8(0).le64(0);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t c : p.bytes())
        h = (h ^ c) * 0x100000001b3ull;
    platform::bytes::Writer w;
    w.raw(std::string_view("TBLTXN02", 8));
    w.le32(static_cast<std::uint32_t>(p.bytes().size())).raw(p.bytes()).le64(h);
    return std::string(w.bytes().begin(), w.bytes().end());
}

// What lies below a folder, name by name, without following a link: a plain file's bytes, or its kind.
std::map<std::string, std::string> EntriesOf(const stdfs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(folder)) {
        const auto st = e.symlink_status();
        std::string& entry = out[e.path().lexically_relative(folder).string()];
        if (stdfs::is_symlink(st))
            entry = "link to " + stdfs::read_symlink(e.path()).string();
        else if (stdfs::is_regular_file(st))
            entry = pfs::readFile(e.path()).value_or("(unreadable)");
        else
            entry = stdfs::is_directory(st) ? "folder" : "fifo";
    }
    return out;
}

class NamedFailures : public OpenDemo {
protected:
    std::string out(const std::string& name) const { return (work.path() / name).string(); }
};

// A change cut short that made the LAN table (its log says the table was not there, spelt in another case
// than the file): the open takes the table back, as the log says, and then names the folder that holds the
// project's other tables without it, never a file error. The tools say the same, and nothing else changes.
TEST_F(NamedFailures, ALogThatMadeTheLanTableTakesItBackAndTheFolderWithoutItIsNamed) {
    CloseProject();
    ASSERT_TRUE(pfs::atomicReplace(data / ".tables.txn", LogOfAFileMade("lans.db")));
    auto expected = FolderBytes(demo);
    expected.erase("Profibus/LANS.DB");
    expected.erase("Profibus/.tables.txn");
    const std::string says =
        FormatMessageText(LoadMessage(MsgNo(5722)), {(data / "LANS.DB").string(), "H0.db"});
    lastMessage();
    openDemo();
    EXPECT_EQ(lastMessage(), says);
    EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
    EXPECT_EQ(FolderBytes(demo), expected);
    std::string said;
    EXPECT_EQ(RunTool(kBin + "/tests/dpimage export " + project() + " 0 " + out("m.2bf") + " 2>&1", said), 1);
    EXPECT_NE(said.find("message: " + says), std::string::npos) << said;
    EXPECT_EQ(FolderBytes(demo), expected);
}

// A project chosen in the open dialog whose file or data folder is of a kind that cannot serve is named,
// with the file and why; the project that is open stays open, and nothing is made or changed.
TEST_F(NamedFailures, AProjectThatCannotServeIsNamedAndTheOpenProjectStaysOpen) {
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    const stdfs::path other = work.path() / "Other";
    const stdfs::path kpj = other / "Anlage.kpj", folder = other / "Anlage";
    const auto reason = [](unsigned n) { return LoadMessage(MsgNo(n)); };
    const struct Case {
        const char* what;
        std::function<void()> make;
        stdfs::path named;
        std::string why;
    } cases[] = {
        {"the project file a link to itself", [&] { stdfs::create_symlink("Anlage.kpj", kpj); }, kpj,
         reason(5728)},
        {"the project file a FIFO", [&] { ASSERT_EQ(::mkfifo(kpj.c_str(), 0666), 0); }, kpj, reason(5726)},
        {"the project file a link to an endless device", [&] { stdfs::create_symlink("/dev/zero", kpj); },
         kpj, reason(5726)},
        {"the project file a folder", [&] { stdfs::create_directory(kpj); }, kpj, reason(5725)},
        {"the project file a link that leads nowhere", [&] { stdfs::create_symlink("nowhere/x", kpj); }, kpj,
         reason(5727)},
        {"the data folder a file",
         [&] {
             ASSERT_TRUE(pfs::atomicReplace(kpj, "[PARAM]\nVersion=1\n"));
             ASSERT_TRUE(pfs::atomicReplace(folder, "no folder\n"));
         },
         folder, reason(5729)},
        {"the data folder a FIFO", [&] { ASSERT_EQ(::mkfifo(folder.c_str(), 0666), 0); }, folder,
         reason(5726)},
        {"the data folder a link to itself", [&] { stdfs::create_symlink("Anlage", folder); }, folder,
         reason(5728)},
        {"the data folder a link that leads nowhere", [&] { stdfs::create_symlink("nowhere/x", folder); },
         folder, reason(5727)},
    };
    const std::string open = ProjectFilePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        stdfs::remove_all(other, ec);
        stdfs::create_directory(other);
        c.make();
        const auto before = EntriesOf(other);
        lastMessage();
        dialogs->answer(kpj.string());
        MForm->BBOpen.Click();
        EXPECT_EQ(lastMessage(),
                  FormatMessageText(LoadMessage(MsgNo(5724)), {kpj.string(), c.named.string(), c.why}));
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
        EXPECT_EQ(ProjectFilePath(), open);
        EXPECT_FALSE(TVForm1->TreeView1.Roots().empty());
        EXPECT_EQ(EntriesOf(other), before);
        EXPECT_EQ(::access((other / "Anlage" / ".project.lock").c_str(), F_OK), -1);
    }
}

// The rows of every table of a data folder, one text a row, by table.
std::map<std::string, std::vector<std::string>> RowsOf(const stdfs::path& data) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& e : stdfs::directory_iterator(data)) {
        if (pfs::toLowerAscii(e.path().extension().string()) != ".db") continue;
        Table t;
        t.setDatabaseName(data);
        t.setTableName(e.path().filename().string());
        t.open();
        auto& rows = out[e.path().filename().string()];
        for (t.first(); !t.eof(); t.next()) {
            std::string row;
            for (int i = 0; i < t.fieldCount(); ++i)
                row += t.field(i).asString() + ";";
            rows.push_back(row);
        }
    }
    return out;
}

// A new module whose OK is refused (a box left empty, a value out of range) leaves nothing: the tool drops
// it with Abbrechen, as a user does, and every table keeps exactly its rows.
TEST_F(NamedFailures, ATreechangeAddWhoseOkIsRefusedLeavesNothing) {
    CloseProject();
    const auto rows = RowsOf(data);
    const struct {
        const char* what;
        std::string types;
        unsigned message;
    } cases[] = {
        {"its input address left empty", "type ModulTyp '8DI DC24V' type ModulEAdr ''", 7230},
        {"its input address out of range", "type ModulTyp '8DI DC24V' type ModulEAdr 99999", 7210},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        EXPECT_EQ(RunTool(kBin + "/tests/treechange add " + project() + " 0.0.0 BBModul " + c.types, said),
                  1);
        EXPECT_NE(said.find("message=" + std::to_string(c.message) + "\n"), std::string::npos) << said;
        EXPECT_EQ(RowsOf(data), rows);
    }
}

// An export whose file cannot be written names the file and why, and leaves no file there: a folder on a
// read-only medium, a full disk. Each runs in a mount namespace of its own on a small memory file system,
// which needs root.
TEST_F(NamedFailures, AnExportThatCannotWriteNamesTheFileAndWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "a read-only medium and a full disk are mounted, which needs root";
    if (RunTool("unshare -m true") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    CloseProject();
    const stdfs::path target = work.path() / "medium";
    stdfs::create_directory(target);
    const std::string readOnly = "mount -o remount,ro " + target.string() + " &&";
    const std::string full = "dd if=/dev/zero of=" + (target / "fill").string() + " bs=1k 2>/dev/null;";
    const struct Case {
        const char* what;
        std::string tool, project, file, written, medium;
        unsigned reason;
    } cases[] = {
        {"a DP master image on a read-only medium", "dpimage", project(), "m.2bf", "m.seq", readOnly, 5608},
        {"a DP master image on a full disk", "dpimage", project(), "m.2bf", "m.seq", full, 5609},
        {"a CPU image on a read-only medium", "cpuimage", (demo / "Demo.kpj").string(), "c.cfg", "c.cfg",
         readOnly, 5608},
        {"a CPU image on a full disk", "cpuimage", (demo / "Demo.kpj").string(), "c.cfg", "c.cfg", full,
         5609},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string inside = "mount -t tmpfs -o size=64k none " + target.string() + " && " + c.medium +
                                   " " + kBin + "/tests/" + c.tool + " export " + c.project + " 0 " +
                                   (target / c.file).string() + " 2>&1; echo status=$?; ls -A " +
                                   target.string();
        std::string said;
        RunTool("unshare -m sh -c '" + inside + "'", said);
        const std::string says = FormatMessageText(
            LoadMessage(MsgNo(5607)), {(target / c.written).string(), LoadMessage(MsgNo(c.reason))});
        EXPECT_NE(said.find("message: " + says + "\nmessage=5607\n"), std::string::npos) << said;
        EXPECT_NE(said.find("status=1\n"), std::string::npos) << said;
        // Nothing is left on the medium but what filled it.
        EXPECT_TRUE(said.ends_with("status=1\n") || said.ends_with("status=1\nfill\n")) << said;
        EXPECT_TRUE(stdfs::is_empty(target)); // the medium was the namespace's alone
    }
}

} // namespace
