// A refused open through a make file changes no file.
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
