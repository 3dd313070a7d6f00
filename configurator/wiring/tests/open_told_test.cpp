// What the user is told where a project does not open or export as asked: a project chosen in a folder that
// does not exist is named and the open one stays open; a refused open ends the test tools with its message
// alone.
#include "configurator/wiring/tests/DPRecordsFixture.h"
#include "configurator/wiring/tests/ImportTools.h"

#include "common/MMessage.h"

using namespace import_tools;

namespace {

class OpenTold : public OpenDemo {};

// Datei -> Neu and Datei -> Öffnen (both ask by the open dialog) with a project in a folder that is not
// there, or that is a file: the folder is named, the open project stays open and nothing is made.
TEST_F(OpenTold, AProjectInAFolderThatIsNotThereIsNamedAndTheOpenOneStays) {
    ASSERT_EQ(MGlobalRecord.ProjectOpen, 1);
    ASSERT_TRUE(pfs::atomicReplace(work.path() / "file", "x"));
    for (const stdfs::path& folder :
         {work.path() / "nowhere", work.path() / "nowhere" / "deeper", work.path() / "file"}) {
        SCOPED_TRACE(folder.string());
        const std::size_t roots = TVForm1->TreeView1.Roots().size();
        lastMessage();
        dialogs->answer((folder / "Neu.kpj").string());
        MForm->MMenu_ProjektClick();
        EXPECT_EQ(lastMessage(), FormatMessageText(LoadMessage(MsgNo(5723)), {folder.string(), "Neu.kpj"}));
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
        EXPECT_EQ(MGlobalRecord.ProjectFile, "Profibus.kpj");
        EXPECT_EQ(TVForm1->TreeView1.Roots().size(), roots);
        EXPECT_EQ(stdfs::exists(folder), folder.filename() == "file");
    }
}

// A project whose transaction log cannot be trusted: the test tools print its message and stop, with no
// word of a project without a Profibus LAN.
TEST_F(OpenTold, ARefusedOpenIsTheToolsOnlyWord) {
    CloseProject();
    ASSERT_TRUE(pfs::atomicReplace(data / ".tables.txn", "TBLTXN03" + std::string(40, '\x5a')));
    for (const std::string& command :
         {"dpimage export " + project() + " 0 " + (work.path() / "m.2bf").string(),
          "cpuimage export " + project() + " 0 " + (work.path() / "m.cfg").string(),
          "treechange address " + project() + " 0.0.0 7"}) {
        SCOPED_TRACE(command);
        std::string said;
        EXPECT_EQ(RunTool(kBin + "/tests/" + command + " 2>&1", said), 1) << said;
        EXPECT_NE(said.find("message=5383"), std::string::npos) << said;
        EXPECT_EQ(said.find("project has no"), std::string::npos) << said;
    }
}

// A paste the tree does not offer (a DP slave or master is not copied): the tool names the refusal, says
// no "change", ends with status 1 and leaves every table as it was.
TEST_F(OpenTold, APasteTheTreeDoesNotOfferIsRefusedByName) {
    CloseProject();
    // The bytes of every table and blob file of the project.
    const auto tables = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : stdfs::directory_iterator(data)) {
            const std::string ext = pfs::toLowerAscii(e.path().extension().string());
            if (ext == ".db" || ext == ".mb") out[e.path().filename()] = pfs::readFile(e.path()).value_or("");
        }
        return out;
    };
    const auto before = tables();
    ASSERT_FALSE(before.empty());
    for (const char* nodes : {"0.0.0 0.0", "0.0.0 0.0.0", "0.0 0"}) {
        SCOPED_TRACE(nodes);
        std::string said;
        // Its standard error into what it printed.
        EXPECT_EQ(
            RunTool("sh -c '" + kBin + "/tests/treechange paste " + project() + " " + nodes + " 2>&1'", said),
            1)
            << said;
        EXPECT_NE(said.find("treechange: the tree offers no Einfügen of that node"), std::string::npos)
            << said;
        EXPECT_EQ(said.find("change\n"), std::string::npos) << said;
        EXPECT_EQ(tables(), before);
    }
}

} // namespace
