// A copy of the Profibus demo with a transaction log the programs cannot trust beside its tables, opened by
// Topaxa (on its real windows) and by the tools that open a project as Topaxa does (dpimage, cpuimage,
// treechange): each changes nothing and fails (Topaxa and dpimage, which prints the messages' texts, show the
// log named with what is wrong with it); every file of the project stays byte for byte. A LAN table cut short
// is rebuilt with the rows it still holds, and each rebuild keeps its own backup.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"
#include "configurator/core/tests/QtDesktopFixture.h"

#include <gtest/gtest.h>

#include <QTreeView>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace import_tools;
namespace stdfs = std::filesystem;

namespace {

class RefusedLog : public ::testing::Test {
protected:
    pfs::TempDir work{"refused-log"};
    stdfs::path demo, data;

    void SetUp() override {
        ASSERT_TRUE(MakeDemoProject(work.path()));
        demo = work.path() / "Demo";
        data = demo / "Profibus";
    }
    std::string project() const { return (demo / "Profibus.kpj").string(); }
    std::string out(const std::string& name) const { return (work.path() / name).string(); }
    // The tools that open a project as Topaxa does, each with a command that would change or export it.
    struct Tool {
        const char* name;
        std::string command;
    };
    std::vector<Tool> Tools() const {
        return {
            {"dpimage", kBin + "/tests/dpimage export " + project() + " 0 " + out("o.2bf")},
            {"cpuimage", kBin + "/tests/cpuimage export " + project() + " 0 " + out("o.cpu")},
            {"treechange", kBin + "/tests/treechange address " + project() + " 0.0.0 7"},
        };
    }
};

// Logs the programs cannot trust: what each is, and what the message says is wrong with it (in German, and
// the number of that text).
struct Log {
    const char* what;
    std::string log;
    const char* says;
    unsigned reason;
};

std::vector<Log> RefusedLogs() {
    std::mt19937 rng(72);
    auto random = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    };
    // A record of our form whose checksum fails, with another behind it (a bit flipped in the first).
    std::string flipped("TBLTXN02", 8);
    for (int i = 0; i < 2; ++i)
        flipped += std::string("\x0a\0\0\0\x01\x05\0\0\0H0.db", 14) + std::string(9, '\x01');
    std::string earlier("TBLTXN01\001\0\0\0\0\0\0\0", 16);
    std::string later = "TBLTXN03" + random(40);
    std::string bytes = random(200);
    return {
        {"earlier form naming no table", earlier, "früheren Form", 5386},
        {"later form", later, "späteren Version", 5384},
        {"random bytes", bytes, "späteren Version", 5384},
        {"a flipped record", flipped, "beschädigt", 5385},
    };
}

TEST_F(RefusedLog, EveryToolNamesTheLogAndLeavesTheProjectAsItIs) {
    const std::vector<Log> logs = RefusedLogs();
    const std::vector<Tool> tools = Tools();
    for (const auto& log : logs)
        for (const auto& tool : tools) {
            SCOPED_TRACE(std::string(tool.name) + ", " + log.what);
            ASSERT_TRUE(pfs::atomicReplace(data / ".tables.txn", log.log));
            const auto before = FolderBytes(demo);
            std::string said;
            EXPECT_NE(RunTool(tool.command + " 2>&1", said), 0) << said;
            EXPECT_EQ(FolderBytes(demo), before);
            // dpimage prints the text of the messages shown (the others only their numbers).
            if (std::string(tool.name) == "dpimage") {
                EXPECT_NE(said.find((data / ".tables.txn").string()), std::string::npos) << said;
                EXPECT_NE(said.find(log.says), std::string::npos) << said;
            }
        }
}

// A LAN table cut inside its block is rebuilt with the row it still holds whole; cut again elsewhere, it is
// rebuilt again, and the first backup stays beside the second.
TEST_F(RefusedLog, ARebuildTakesOverTheRowsLeftAndKeepsEveryBackup) {
    const stdfs::path lans = data / "LANS.DB";
    const std::string whole = *pfs::readFile(lans);
    std::vector<std::string> cut;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string now = *pfs::readFile(lans);
        cut.push_back(now.substr(0, now.size() - 1 - static_cast<std::size_t>(round)));
        ASSERT_TRUE(pfs::atomicReplace(lans, cut.back()));
        std::string said;
        EXPECT_EQ(RunTool(kBin + "/tests/dpimage export " + project() + " 0 " + out("o.2bf") + " 2>&1", said),
                  0)
            << said;
        EXPECT_NE(said.find("message: Eine beschädigte Projekttabelle wurde neu angelegt"), std::string::npos)
            << said;
    }
    EXPECT_EQ(pfs::readFile(data / "backup" / "LANS.DB"), cut[0]);
    EXPECT_EQ(pfs::readFile(data / "backup" / "LANS-1.DB"), cut[1]);
}

// Topaxa itself on its real windows, opening the demo through the main window's button beside each log:
// it shows 5383 naming the log and what is wrong with it, the project is not opened, and once Topaxa is
// closed every file of the project is as it was.
class TopaxaRefusedLog : public QtDesktop<DPRecords> {
protected:
    stdfs::path demo;

    void SetUp() override {
        QtDesktop<DPRecords>::SetUp();
        ASSERT_EQ(
            std::system((kBin + "/tools/make_demo_project " + work.path().string() + " >/dev/null").c_str()),
            0);
        demo = work.path() / "Demo";
        data = demo / "Profibus";
    }
    // The names of the files that differ between two readings of the project, with their bytes. Topaxa's
    // hold on the project it has open (".project.lock", gone when it closes it) is no file of the project.
    static std::string changed(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& now) {
        const auto hold = [](const std::string& name) {
            return stdfs::path(name).filename() == ".project.lock";
        };
        std::string out;
        for (const auto& [name, bytes] : before)
            if (!hold(name) && (!now.count(name) || now.at(name) != bytes)) out += " " + name;
        for (const auto& [name, bytes] : now)
            if (!hold(name) && !before.count(name)) out += " " + name + " (new)";
        return out;
    }
    // The texts of the boxes shown since the last call.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& b : (*qtBoxes)->shown)
            out.push_back(b.text);
        (*qtBoxes)->shown.clear();
        return out;
    }
};

TEST_F(TopaxaRefusedLog, OpeningTheProjectNamesTheLogAndLeavesEveryFileAsItIs) {
    const stdfs::path log = data / ".tables.txn";
    start();
    std::map<std::string, std::string> before;
    for (const Log& l : RefusedLogs()) {
        SCOPED_TRACE(l.what);
        ASSERT_TRUE(pfs::atomicReplace(log, l.log));
        before = FolderBytes(demo);
        shown();
        dialogs->answer((demo / "Profibus.kpj").string());
        click("MForm", "BBOpen");
        const std::string says =
            FormatMessageText(LoadMessage(MsgNo(5383)), {log.string(), LoadMessage(MsgNo(l.reason))});
        const auto texts = shown();
        EXPECT_TRUE(std::find(texts.begin(), texts.end(), says) != texts.end())
            << (texts.empty() ? std::string("no message") : texts.back());
        // The project is not opened: no tree shows a row of it.
        EXPECT_TRUE(TVForm1->TreeView1.Roots().empty());
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
        QWidget* treeWindow = window("TVForm1");
        QTreeView* tree = treeWindow ? treeWindow->findChild<QTreeView*>() : nullptr;
        EXPECT_TRUE(!tree || !treeWindow->isVisible() || tree->model()->rowCount() == 0);
        EXPECT_EQ(changed(before, FolderBytes(demo)), "");
    }
    // Topaxa closed by its window's close box: still nothing of the project changed.
    window("MForm")->close();
    renderer->flush();
    EXPECT_EQ(changed(before, FolderBytes(demo)), "");
}

} // namespace

namespace {

// The lines message=N a tool printed, in order.
std::vector<std::string> NumbersIn(const std::string& said) {
    std::vector<std::string> out;
    for (std::size_t at = said.find("message="); at != std::string::npos; at = said.find("message=", at + 1))
        out.push_back(said.substr(at, said.find('\n', at) - at));
    return out;
}

// Each tool that opens a project as Topaxa does prints the number of the message it showed, whose text
// carries the log's or the table's name and what is wrong: 5383 for a log it cannot trust, whatever is
// wrong with it, 5391 for a table with a password; once, and no other, and the project stays as it was.
TEST_F(RefusedLog, EveryToolNumbersTheRefusalItShowed) {
    const std::string lans = *pfs::readFile(data / "LANS.DB");
    std::string password = lans;
    password[0x25] = 1; // the old place of the password's key
    struct Case {
        std::string what;
        const char* file; // in the data folder
        std::string bytes;
        const char* number;
    };
    std::vector<Case> cases;
    for (const Log& log : RefusedLogs())
        cases.push_back({std::string("log: ") + log.what, ".tables.txn", log.log, "message=5383"});
    cases.push_back({"LAN table with a password", "LANS.DB", password, "message=5391"});
    const std::vector<Tool> tools = Tools();
    for (const auto& c : cases) {
        ASSERT_TRUE(pfs::deleteFile(data / ".tables.txn"));
        ASSERT_TRUE(pfs::atomicReplace(data / "LANS.DB", lans));
        ASSERT_TRUE(pfs::atomicReplace(data / c.file, c.bytes));
        for (const auto& tool : tools) {
            SCOPED_TRACE(std::string(tool.name) + ", " + c.what);
            const auto before = FolderBytes(demo);
            std::string said;
            EXPECT_EQ(RunTool(tool.command, said), 1) << said;
            EXPECT_EQ(NumbersIn(said), std::vector<std::string>{c.number}) << said;
            EXPECT_EQ(FolderBytes(demo), before);
        }
    }
}

} // namespace
