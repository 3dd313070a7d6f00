// A make file handed over by a second start while the running Topaxa still opens a project (its boxes wait
// for the user there) is opened at the next poll: the request that arrives meanwhile is never wiped.
#include "TopaxaFixture.h"

#include "configurator/wiring/TopaxaWiring.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace {

// Boxes as the fixture scripts them; while one is up, a second start hands its make file over, once per
// project that is opening. Installed in place of the fixture's boxes, which it keeps and asks; the
// fixture puts its own service back at the end.
class HandOverWhileABoxIsUp : public platform::ui::MessageBoxService {
public:
    HandOverWhileABoxIsUp(stdfs::path programFolder, std::map<std::string, stdfs::path> nextOf)
        : folder_(std::move(programFolder)), nextOf_(std::move(nextOf)),
          scripted_(platform::ui::setMessageBoxService(nullptr)) {}
    int show(const platform::ui::BoxRequest& r) override {
        if (auto it = nextOf_.find(MGlobalRecord.ProjectFile); it != nextOf_.end()) {
            handedOver.push_back(it->second.filename().string());
            EXPECT_TRUE(HandOverMakeFile(folder_, it->second.string()));
            nextOf_.erase(it);
        }
        return scripted_->show(r);
    }
    std::vector<std::string> handedOver;

private:
    stdfs::path folder_;
    std::map<std::string, stdfs::path> nextOf_;
    std::unique_ptr<platform::ui::MessageBoxService> scripted_;
};

class HandOver : public Topaxa {
protected:
    // The shipped wiring: the LAN's record class rebuilds a damaged table.
    void SetUp() override {
        Topaxa::SetUp();
        wiring = [] { WireTopaxa(); };
        if (const char* before = std::getenv("XDG_RUNTIME_DIR")) runtimeBefore = before;
    }
    // A make file in its own folder naming `name`.kpj, whose LAN table cannot be read: opening the
    // project rebuilds it and tells the user with a box.
    stdfs::path damagedProject(const std::string& name) {
        const auto folder = work.path() / name;
        stdfs::create_directories(folder / name);
        std::ofstream(folder / (name + ".kpj")) << "[PARAM]\nTOPOLOGIE=CPULan\n";
        std::ofstream(folder / name / "LANS.DB") << std::string(700, '\x5a');
        const auto make = folder / (name + ".ini");
        std::ofstream(make) << "[ZARO]\nKonfigDBName=" << name << ".kpj\n";
        return make;
    }
    void TearDown() override {
        Topaxa::TearDown();
        ReleaseSingleInstance();
        if (runtimeBefore)
            setenv("XDG_RUNTIME_DIR", runtimeBefore->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // The program's start: the single-instance check (with a runtime folder of the test's own), then the
    // main block.
    void startFirst(std::vector<std::string> args) {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ASSERT_EQ(CheckSingleInstance(args, program.path()), InstanceStart::First);
        start(std::move(args));
    }
    std::optional<std::string> runtimeBefore;
    std::string flag() { return read(program.path() / "TmpTopaxa.INI", "ZARO", "NewMakefile"); }
    platform::fs::TempDir runtime{"topaxa-runtime"};
    void poll() {
        clock.advance(1000);
        platform::ui::application().ProcessTimers();
    }
};

TEST_F(HandOver, AMakeFileHandedOverWhileAProjectOpensIsOpenedAtTheNextPoll) {
    const auto eins = damagedProject("eins"), zwei = damagedProject("zwei"), drei = damagedProject("drei");
    // A request left over from an earlier run is not this run's: it is cleared before the first open.
    ASSERT_TRUE(HandOverMakeFile(program.path(), drei.string()));
    // The second start comes while the command line's project opens, the third while the handed-over one
    // opens.
    auto service = std::make_unique<HandOverWhileABoxIsUp>(
        program.path(), std::map<std::string, stdfs::path>{{"eins.kpj", zwei}, {"zwei.kpj", drei}});
    auto* handing = service.get();
    platform::ui::setMessageBoxService(std::move(service));

    startFirst({"a", "b", eins.string()});
    EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
    EXPECT_EQ(handing->handedOver, std::vector<std::string>{"zwei.ini"});
    EXPECT_EQ(flag(), "1") << "the request that came while the project opened was wiped";
    ASSERT_TRUE(MForm->ExternProject.Enabled());

    poll();
    EXPECT_EQ(MForm->Caption(), "Topaxa - zwei.kpj");
    EXPECT_EQ(handing->handedOver, (std::vector<std::string>{"zwei.ini", "drei.ini"}));
    EXPECT_EQ(flag(), "1") << "the request that came while the handed-over project opened was wiped";

    poll();
    EXPECT_EQ(MForm->Caption(), "Topaxa - drei.kpj");
    EXPECT_EQ(flag(), "0");
    poll();
    EXPECT_EQ(MForm->Caption(), "Topaxa - drei.kpj");
    // Every open told the user about its rebuilt table.
    EXPECT_EQ(boxes->shown.size(), 3u);
}

TEST_F(HandOver, ARequestLeftFromAnEarlierRunIsNotOpened) {
    auto make1 = work.path() / "m1.ini";
    std::ofstream(make1) << "[ZARO]\nKonfigDBName=eins.kpj\n";
    ASSERT_TRUE(HandOverMakeFile(program.path(), (work.path() / "alt.ini").string()));
    startFirst({"a", "b", make1.string()});
    EXPECT_EQ(flag(), "0");
    poll();
    EXPECT_EQ(MForm->Caption(), "Topaxa - eins.kpj");
}

} // namespace
