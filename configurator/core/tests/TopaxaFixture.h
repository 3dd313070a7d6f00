// A Topaxa started in-process on a temporary program folder with the real language libraries, scripted
// message boxes, file dialogs, modal runs and help, a fake clock and a 1024 x 768 screen.
#pragma once

#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "configurator/core/MFormUnit.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"

#include <gtest/gtest.h>

namespace stdfs = std::filesystem;

class Topaxa : public ::testing::Test {
protected:
    platform::fs::TempDir program{"topaxa-program"};
    platform::fs::TempDir work{"topaxa-work"};
    platform::ui::ScopedScriptedBoxes boxes;
    platform::ui::ScriptedFileDialogs* dialogs = nullptr;
    platform::ui::ScriptedModal* modal = nullptr;
    platform::ui::RecordingHelp* help = nullptr;
    platform::clock::FakeClock clock;

    void SetUp() override {
        stdfs::create_directories(program.path() / "Language");
        for (auto lib : {"Deutsch.so", "Englisch.so"})
            ASSERT_TRUE(platform::fs::copyFile(stdfs::path(SUITE_DIR) / "Language" / lib,
                                               program.path() / "Language" / lib));
        if (stdfs::exists(stdfs::path(SUITE_DIR) / "icon"))
            stdfs::copy(stdfs::path(SUITE_DIR) / "icon", program.path() / "icon",
                        stdfs::copy_options::recursive);
        auto& app = platform::ui::application();
        app.setClock(clock);
        app.ScreenWidth = 1024;
        app.ScreenHeight = 768;
        auto d = std::make_unique<platform::ui::ScriptedFileDialogs>();
        dialogs = d.get();
        app.setFileDialogs(std::move(d));
        auto m = std::make_unique<platform::ui::ScriptedModal>();
        modal = m.get();
        app.setModal(std::move(m));
        auto h = std::make_unique<platform::ui::RecordingHelp>();
        help = h.get();
        app.setHelp(std::move(h));
    }

    void TearDown() override { stop(); }

    // The composition root the main block runs; the frame's tests install only the tree's dispatch host.
    std::function<void()> wiring = [] { SetDispatchHost(&TVForm1->Host()); };

    // Runs the main block as the program does, with the given command line.
    void start(std::vector<std::string> args = {}) {
        CommandLine = std::move(args);
        RunMainBlock(program.path().string(), {}, wiring);
    }

    // Ends the run without the close handling (a test closes the main window itself where it matters).
    void stop() {
        DestroyForms();
        UnloadLanguageDll();
        ProgramIni.reset();
        ExternalMakeFile.reset();
        RecentProjects.fill(EmptySlot);
        MGlobalRecord = TMGlobalRecord{};
        platform::ui::application().setClock(platform::clock::systemClock());
    }

    void restart(std::vector<std::string> args = {}) {
        MForm->Close(); // the close handling writes layout and recent list
        DestroyForms();
        UnloadLanguageDll();
        ProgramIni.reset();
        RecentProjects.fill(EmptySlot);
        auto& app = platform::ui::application();
        app.setClock(clock);
        start(std::move(args));
    }

    static std::string read(const stdfs::path& ini, const char* section, const char* key) {
        return platform::ini::IniFile(ini).ReadString(section, key, "<none>");
    }

    // The message numbers whose texts were shown, in order.
    std::vector<unsigned> shownMessages(std::initializer_list<unsigned> candidates) {
        std::vector<unsigned> out;
        for (auto& r : boxes->shown)
            for (unsigned n : candidates)
                if (r.text == LoadMessage(n)) out.push_back(n);
        return out;
    }
};
