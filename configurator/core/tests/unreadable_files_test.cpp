// Files of Topaxa's start that cannot be read. A make file that cannot be read, given at start or handed
// over to a running Topaxa, is named with the reason: nothing is made beside it, it is not written, and
// the project that is open stays open.
#include "TopaxaFixture.h"

#include <fstream>

namespace {

std::string bytesOf(const stdfs::path& file) {
    return platform::fs::readFile(file).value_or("<none>");
}

// A make file that cannot be read, in a folder of its own: `make` makes it there and gives its path.
struct Unreadable {
    const char* name;
    std::function<stdfs::path(const stdfs::path& folder)> make;
    const char* reason; // as the message gives it
};

std::vector<Unreadable> unreadableMakeFiles() {
    return {
        {"UTF-16 of an odd number of bytes",
         [](const stdfs::path& folder) {
             const auto m = folder / "m.ini";
             // "[ZARO]" and a cut line, UTF-16 LE without a mark, one byte short.
             EXPECT_TRUE(platform::fs::atomicReplace(m, std::string("[\0Z\0A\0R\0O\0]\0\r\0\n\0K", 17)));
             return m;
         },
         "UTF-16 text of an odd number of bytes"},
        {"a folder",
         [](const stdfs::path& folder) {
             stdfs::create_directory(folder / "m.mak");
             return folder / "m.mak";
         },
         "it is no file"},
    };
}

// The folder's names with what each file holds, so that a change or a new file shows.
std::string folderState(const stdfs::path& folder) {
    std::string out;
    for (const auto& e : stdfs::recursive_directory_iterator(folder))
        out += e.path().lexically_relative(folder).string() + "=" +
               (e.is_regular_file() ? bytesOf(e.path()) : std::string("<folder>")) + "\n";
    return out;
}

TEST_F(Topaxa, AMakeFileThatCannotBeReadAtStartIsNamedAndNothingIsMade) {
    for (const auto& c : unreadableMakeFiles()) {
        SCOPED_TRACE(c.name);
        const auto folder = work.path() / "start";
        stdfs::remove_all(folder);
        stdfs::create_directory(folder);
        const auto make = c.make(folder);
        const std::string before = folderState(folder);
        boxes->shown.clear();
        start({"-", "-", make.string()});
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7381), {make.string(), c.reason}));
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 0);
        EXPECT_EQ(MForm->Caption(), "Topaxa");
        EXPECT_FALSE(ExternalMakeFile);
        EXPECT_EQ(folderState(folder), before) << "something was made or written beside the make file";
        EXPECT_TRUE(MForm->ExternProject.Enabled()) << "hand-overs are no longer taken";
        stop();
    }
}

TEST_F(Topaxa, AMakeFileThatCannotBeReadHandedOverLeavesTheOpenProjectOpen) {
    const auto m1 = work.path() / "m1.ini";
    std::ofstream(m1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
    start({"-", "-", m1.string()});
    ASSERT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    const auto handOver = [&](const stdfs::path& make) {
        ASSERT_TRUE(HandOverMakeFile(program.path(), make.string()));
        clock.advance(1000);
        platform::ui::application().ProcessTimers();
    };
    for (const auto& c : unreadableMakeFiles()) {
        SCOPED_TRACE(c.name);
        const auto folder = work.path() / "bad";
        stdfs::remove_all(folder);
        stdfs::create_directory(folder);
        const auto make = c.make(folder);
        const std::string before = folderState(folder);
        boxes->shown.clear();
        handOver(make);
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].text, FormatMessageText(LoadMessage(7381), {make.string(), c.reason}));
        EXPECT_EQ(MGlobalRecord.ProjectOpen, 1);
        EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
        EXPECT_EQ(TVForm1->TreeView1.Roots().size(), 1u);
        ASSERT_TRUE(ExternalMakeFile);
        EXPECT_EQ(ExternalMakeFile->fileName(), m1);
        EXPECT_EQ(folderState(folder), before) << "something was made or written beside the make file";
        // The request was taken: it is not opened again at the next poll.
        EXPECT_EQ(read(program.path() / "TmpTopaxa.INI", "ZARO", "NewMakefile"), "0");
        clock.advance(1000);
        platform::ui::application().ProcessTimers();
        EXPECT_EQ(boxes->shown.size(), 1u);
    }
}

} // namespace
