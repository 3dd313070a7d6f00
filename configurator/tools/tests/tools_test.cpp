// The Tools menu on a started Topaxa: tools added, edited and deleted through the two windows as a user
// does it, the INI section read back by another reader, and real scripts started from the menu.
#include "configurator/core/tests/TopaxaFixture.h"
#include "configurator/tools/ToolEigenschaften.h"
#include "configurator/tools/ToolOptions.h"
#include "configurator/wiring/TopaxaWiring.h" // the main block creates the Tools menu's windows
#include "platform/process/process.h"

#include <fstream>
#include <sys/stat.h>

namespace {

// Fixture that works the two windows through their buttons and fields, then checks the menu, the
// INI file and the output of started scripts. A case that starts a script must create the FIFO
// with mkfifo before the click, and read it with answer() afterwards.
class Tools : public Topaxa {
protected:
    // Starting a tool changes our current folder: every case starts and ends in the build folder.
    void SetUp() override {
        Topaxa::SetUp();
        ASSERT_EQ(platform::process::ChangeCurrentDirectory(SUITE_BINARY_DIR), 0);
    }
    void TearDown() override {
        Topaxa::TearDown();
        EXPECT_EQ(platform::process::ChangeCurrentDirectory(SUITE_BINARY_DIR), 0);
    }
    stdfs::path ini() const { return program.path() / "topaxa.ini"; }

    std::vector<std::string> menuCaptions() {
        std::vector<std::string> out;
        for (auto* item : MForm->MMenu_Tools.Items())
            out.push_back(item->Caption());
        return out;
    }
    // Goes through BHinzu and BOK instead of calling ToolAdded, so the clearing of the fields, the
    // Adding flag and the hand-over are covered too.
    void addTool(const std::string& title, const std::string& programPath, const std::string& parameter,
                 const std::string& working) {
        ToolOptionForm->BHinzu.Click();
        ToolForm->ToolTitel.UserSetText(title);
        ToolForm->ToolProgram.UserSetText(programPath);
        ToolForm->ToolParameter.UserSetText(parameter);
        ToolForm->ToolWorking.UserSetText(working);
        ToolForm->BOK.Click();
    }
    void selectTool(int i) { ToolOptionForm->ToolListBox.UserSelect(i); }

    // A script that writes its folder and arguments into `fifo` (read by answer()).
    stdfs::path script(const stdfs::path& folder) {
        stdfs::create_directories(folder);
        stdfs::path s = folder / "record args.sh";
        // The first line written is the script's working folder, then one line per argument. The
        // brackets make empty arguments and inner blanks visible: an empty one appears as []. The
        // blank in the file name checks that the program path is not split.
        std::ofstream(s) << "#!/bin/sh\n{ echo \"$PWD\"; for a in \"$@\"; do echo \"[$a]\"; done; } > '"
                         << fifo().string() << "'\n";
        stdfs::permissions(s, stdfs::perms::owner_all);
        return s;
    }
    stdfs::path fifo() { return work.path() / "answer"; }
    // Opening a FIFO for reading blocks until the script opens it for writing, and getline ends
    // once the script closes it. That synchronizes the test with the detached process without
    // sleeping; a script that did not start would leave the read waiting.
    std::vector<std::string> answer() {
        std::ifstream in(fifo());
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
};

// Covers the change from no tool to one and back: the separator comes with the first entry and
// goes with the last.
TEST_F(Tools, TheSeparatorFollowsTheFirstAndTheLastTool) {
    start();
    ASSERT_NE(ToolOptionForm, nullptr);
    EXPECT_EQ(menuCaptions(), std::vector<std::string>{"Tools..."});
    MForm->M_Tools.Click();
    EXPECT_TRUE(ToolOptionForm->Visible());
    EXPECT_FALSE(ToolOptionForm->BClear.Enabled());

    addTool("Editor", "/bin/true", "", "/tmp");
    EXPECT_EQ(menuCaptions(), (std::vector<std::string>{"Tools...", "-", "Editor"}));
    EXPECT_EQ(read(ini(), "ToolOptions", "PlugInCount"), "1");
    EXPECT_EQ(read(ini(), "ToolOptions", "PlugInProgram0"), "/bin/true");
    // An added tool without a program is dropped without a message.
    addTool("Leer", "", "", "/tmp");
    EXPECT_EQ(ToolOptionForm->ToolList.size(), 1u);
    EXPECT_TRUE(boxes->shown.empty());

    selectTool(0);
    EXPECT_TRUE(ToolOptionForm->BClear.Enabled());
    ToolOptionForm->BClear.Click();
    EXPECT_EQ(menuCaptions(), std::vector<std::string>{"Tools..."});
    EXPECT_EQ(read(ini(), "ToolOptions", "PlugInCount"), "0");
    EXPECT_FALSE(ToolOptionForm->BClear.Enabled());
}

TEST_F(Tools, DeletingTheFirstOfThreeRenumbersTheSectionAndTheMenuStartsTheRightTools) {
    // The section must be in the file before start(), because FormCreate reads it when the window
    // is created.
    std::ofstream(ini())
        << "[ToolOptions]\nPlugInCount=3\n"
           "PlugInTitel0=A\nPlugInProgram0=/bin/a\nPlugInWorking0=/\nPlugInParameter0=\n"
           "PlugInTitel1=B\nPlugInProgram1=/bin/b\nPlugInWorking1=/tmp\nPlugInParameter1=-x\n"
           "PlugInTitel2=C\nPlugInProgram2=/bin/c\nPlugInWorking2=/var\nPlugInParameter2=-p \"y z\"\n";
    start();
    EXPECT_EQ(menuCaptions(), (std::vector<std::string>{"Tools...", "-", "A", "B", "C"}));
    EXPECT_EQ(ToolOptionForm->ToolListBox.Items(), (std::vector<std::string>{"A", "B", "C"}));
    selectTool(0);
    ToolOptionForm->BClear.Click();
    EXPECT_EQ(menuCaptions(), (std::vector<std::string>{"Tools...", "-", "B", "C"}));

    // Another reader of INI files sees the renumbered section.
    ASSERT_EQ(mkfifo(fifo().c_str(), 0600), 0);
    // Setting optionxform to str keeps the case of the keys; configparser would otherwise turn
    // them into lower case and the comparison would fail.
    std::string py =
        "python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; "
        "c.read(sys.argv[1]); s=c['ToolOptions']; print(' '.join(k+'='+v for k,v in s.items()))\" '" +
        ini().string() + "'";
    FILE* p = popen(py.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[1024] = {};
    std::string out(buf, fread(buf, 1, sizeof buf - 1, p));
    pclose(p);
    // The expected order is the one in which BClearClick writes the keys: the count, then title,
    // program, working folder and parameter of each tool. Reordering those writes changes this
    // text.
    EXPECT_EQ(out,
              "PlugInCount=2 PlugInTitel0=B PlugInProgram0=/bin/b PlugInWorking0=/tmp PlugInParameter0=-x "
              "PlugInTitel1=C PlugInProgram1=/bin/c PlugInWorking1=/var PlugInParameter1=-p \"y z\"\n");

    // Editing keeps the place; the menu's second tool is now the edited one, and it starts.
    stdfs::path folder = work.path() / "tool folder";
    stdfs::path s = script(folder);
    // After A was deleted, C is tool 1.
    selectTool(1);
    ToolOptionForm->BBearbeiten.Click();
    EXPECT_EQ(ToolForm->ToolTitel.Text(), "C");
    EXPECT_EQ(ToolForm->ToolParameter.Text(), "-p \"y z\"");
    ToolForm->ToolProgram.UserSetText(s.string());
    ToolForm->ToolWorking.UserSetText(folder.string());
    ToolForm->ToolTitel.UserSetText("C2");
    ToolForm->BOK.Click();
    EXPECT_EQ(menuCaptions(), (std::vector<std::string>{"Tools...", "-", "B", "C2"}));
    EXPECT_EQ(read(ini(), "ToolOptions", "PlugInTitel1"), "C2");
    // Position 3 is C2, behind the fixed entry, the separator and B.
    MForm->MMenu_Tools.Items().at(3)->Click();
    // The parameter text -p "y z" arrives as two arguments, the second without its quotes but with
    // its blank.
    EXPECT_EQ(answer(), (std::vector<std::string>{folder.string(), "[-p]", "[y z]"}));
}

TEST_F(Tools, AToolGetsItsParametersAsWindowsSplitsThemAndTheFolderBecomesOurs) {
    stdfs::path folder = work.path() / "with blanks" / "bin dir";
    stdfs::path s = script(folder);
    ASSERT_EQ(mkfifo(fifo().c_str(), 0600), 0);
    start();
    struct Case {
        std::string parameter;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"\"\" plain \"two words\"", {"[]", "[plain]", "[two words]"}},
        {R"(\"quoted\" C:\dir\ "end\\")", {"[\"quoted\"]", "[C:\\dir\\]", "[end\\]"}},
    };
    addTool("Script", s.string(), "", folder.string());
    // Each round edits the same tool, so it stays tool 0 at menu position 2 and only its parameter
    // changes.
    for (auto& c : cases) {
        selectTool(0);
        ToolOptionForm->BBearbeiten.Click();
        ToolForm->ToolParameter.UserSetText(c.parameter);
        ToolForm->BOK.Click();
        MForm->MMenu_Tools.Items().at(2)->Click();
        std::vector<std::string> expected{folder.string()};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(answer(), expected) << c.parameter;
    }
    // RunTool changes the folder of the calling process as well, so it is still the tool's folder
    // after the script has ended.
    EXPECT_EQ(platform::process::CurrentDirectory(), folder.string());
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(Tools, ABadFolderOrAProgramThatDoesNotStartSays5830AndAnEmptyOneNothing) {
    start();
    // The three tools fail at different steps of RunTool: entering the missing folder, starting
    // the missing program, and the early return for an empty working folder, which shows no
    // message.
    addTool("Ordner fehlt", "/bin/true", "", (work.path() / "missing").string());
    addTool("Kein Programm", (work.path() / "missing.sh").string(), "", work.path().string());
    addTool("Ohne Ordner", "/bin/true", "", "");
    // Menu positions 2 and 3 belong to the first two tools; the one without a folder is at 4.
    for (int i : {2, 3}) {
        boxes->shown.clear();
        MForm->MMenu_Tools.Items().at(static_cast<std::size_t>(i))->Click();
        EXPECT_EQ(shownMessages({5830}), std::vector<unsigned>{5830}) << i;
    }
    boxes->shown.clear();
    MForm->MMenu_Tools.Items().at(4)->Click();
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(Tools, ChoosingAProgramFillsProgramFolderAndTitle) {
    start();
    ToolOptionForm->BHinzu.Click();
    // The answer is prepared before the click, since BAuswaehlenClick asks for the file and
    // evaluates it in one go.
    dialogs->answer("/usr/bin/env");
    ToolForm->BAuswaehlen.Click();
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_EQ(dialogs->asked.back().initialDir, GetProgramDir());
    EXPECT_EQ(ToolForm->ToolProgram.Text(), "/usr/bin/env");
    EXPECT_EQ(ToolForm->ToolWorking.Text(), "/usr/bin/");
    EXPECT_EQ(ToolForm->ToolTitel.Text(), "env");
    // Cancelling closes the window without calling ToolAdded, so the filled fields do not become a
    // tool.
    ToolForm->BAbbrechen.Click();
    EXPECT_TRUE(ToolOptionForm->ToolList.empty());
    ToolOptionForm->BHilfe.Click();
    ASSERT_FALSE(help->requests.empty());
    EXPECT_EQ(help->requests.back().second, 25);
}

} // namespace
