// Corla as a user meets it, under the offscreen Qt platform with real input events: the program block in a
// temporary program folder (its own "corla.ini", the real language libraries), the file dialogs, the print
// and font dialogs scripted, previews kept and prints written to real PDF files; configuration texts that
// the tests load.
#pragma once

#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MStart.h"
#include "common/tests/FormFit.h"
#include "common/tests/LanguageCheck.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/process/process.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/qt/QtReport.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxService.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "tools/corla/MForm.h"
#include "tools/corla/MOptionen.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace rep = platform::report;

// The wanted slave at DPADDRESS 3: a DE16 at IN 4 (two labels), then seven DE8 at IN 10 to 16 (one label
// each), nine labels in all; a foreign slave at DPADDRESS 30 with a DA8 at OUT 9.
inline std::string labelsCfg() {
    std::string s = "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\", \"Telkar\"\n"
                    "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"6ES7 321-1BH02-0AA0\", \"DE16\"\n"
                    "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  4, 0, 2, 0, 0, 0\n"
                    "  SYMBOL  I , 0, \"Motor1_Ein\", \"Motor 1 ein\"\nEND\n";
    for (int i = 0; i < 7; ++i)
        s += "DPSUBSYSTEM 1, DPADDRESS 3, SLOT " + std::to_string(5 + i) +
             ", \"6ES7 321-1BF02\", \"DE8\"\nBEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  " +
             std::to_string(10 + i) + ", 0, 1, 0, 0, 0\nEND\n";
    s += "DPSUBSYSTEM 1, DPADDRESS 30, \"OTHER.GSD\", \"Foreign\"\n"
         "DPSUBSYSTEM 1, DPADDRESS 30, SLOT 4, \"6ES7 322\", \"DA8\"\n"
         "BEGIN\n  LOCAL_OUT_ADDRESSES\n    ADDRESS  9, 0, 1, 0, 0, 0\n"
         "  SYMBOL  O , 0, \"Ventil\", \"Ventil auf\"\nEND\n";
    return s;
}

// A DE16 at IN 4 (a German type text) and a DI8 at IN 6 (an English one).
inline constexpr const char* LanguageCfg =
    "DPSUBSYSTEM 1, DPADDRESS 3, \"TELKAR07.GSD\", \"Telkar\"\n"
    "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 4, \"A\", \"DE16\"\n"
    "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  4, 0, 2, 0, 0, 0\nEND\n"
    "DPSUBSYSTEM 1, DPADDRESS 3, SLOT 5, \"B\", \"DI8\"\n"
    "BEGIN\n  LOCAL_IN_ADDRESSES\n    ADDRESS  6, 0, 1, 0, 0, 0\nEND\n";

inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string slurp(const fs::path& p) {
    return platform::fs::readFile(p).value_or("");
}

// Previews are kept; prints go to the real PDF output and are kept too.
class TestOutput : public rep::OutputService {
public:
    bool print(const rep::Document& d, const ui::PrintRequest& r) override {
        printed.push_back(d);
        return rep::qt::Print(d, r);
    }
    void preview(const rep::Document& d) override { previewed.push_back(d); }
    std::vector<rep::Document> printed, previewed;
};

// The texts of one element of every label, in label order.
inline std::vector<std::string> column(const rep::Document& d, const std::string& element) {
    std::vector<std::string> out;
    for (const auto* r : d.texts("Label"))
        if (r->element == element) out.push_back(r->text);
    return out;
}
inline const rep::Run* firstRun(const rep::Document& d, const std::string& element) {
    for (const auto* r : d.texts("Label"))
        if (r->element == element) return r;
    return nullptr;
}

using platform::ui::qt::testing::TopWindow;
template <class W> W* widget(const char* window, const char* name) {
    return platform::ui::qt::testing::WidgetIn<W>(window, name);
}

class Corla : public platform::ui::qt::testing::SuiteRenderer {
protected:
    void SetUp() override {
        fs::create_directories(program_.path() / "Language");
        for (const char* lib : {"Deutsch.so", "Englisch.so"})
            ASSERT_TRUE(platform::fs::copyFile(fs::path(SUITE_DIR) / "Language" / lib,
                                               program_.path() / "Language" / lib));
        fs::create_directory_symlink(fs::path(SUITE_DIR) / "icon", program_.path() / "icon");
        previousDir_ = platform::process::CurrentDirectory();
        useWorkFolder(work_.path());
        auto out = std::make_unique<TestOutput>();
        output_ = out.get();
        rep::setOutput(std::move(out));
        auto files = std::make_unique<ui::ScriptedFileDialogs>();
        files_ = files.get();
        ui::application().setFileDialogs(std::move(files));
        auto print = std::make_unique<ui::ScriptedPrintDialog>();
        print_ = print.get();
        ui::application().setPrintDialog(std::move(print));
        auto help = std::make_unique<ui::RecordingHelp>();
        help_ = help.get();
        ui::application().setHelp(std::move(help));
        auto font = std::make_unique<ui::ScriptedFontDialog>();
        font_ = font.get();
        ui::application().setFontDialog(std::move(font));
        MGlobalRecord = TMGlobalRecord{};
    }
    void TearDown() override {
        DestroyCorla();
        UnloadLanguageDll();
        MGlobalRecord = TMGlobalRecord{};
        rep::setOutput(nullptr);
        platform::process::ChangeCurrentDirectory(previousDir_);
    }
    void useWorkFolder(const fs::path& dir) {
        ASSERT_EQ(platform::process::ChangeCurrentDirectory(dir.string()), 0);
    }
    void writeIni(const std::string& text) { std::ofstream(program_.path() / CorlaIniName) << text; }
    platform::ini::IniFile ini() const { return platform::ini::IniFile(program_.path() / CorlaIniName); }

    // Starts the program block and lets the windows appear.
    void start() {
        ASSERT_TRUE(RunCorla(program_.path().string()));
        renderer_->flush();
        ASSERT_NE(TopWindow("MainForm"), nullptr);
    }
    static void clickButton(const char* name) {
        auto* b = widget<QToolButton>("MainForm", name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        renderer_->flush();
    }
    static void menu(const char* name) {
        auto* a = widget<QAction>("MainForm", name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
        renderer_->flush();
    }
    // Loads the file through the Laden button and the (scripted) open dialog.
    void load(const fs::path& cfg) {
        files_->answer(cfg.string());
        clickButton("BLaden");
    }
    rep::Document preview() {
        const auto before = output_->previewed.size();
        clickButton("BAnsicht");
        EXPECT_EQ(output_->previewed.size(), before + 1);
        return output_->previewed.empty() ? rep::Document{} : output_->previewed.back();
    }

    platform::fs::TempDir program_{"corla_program"};
    platform::fs::TempDir work_{"corla_work"};
    std::string previousDir_;
    TestOutput* output_ = nullptr;
    ui::ScriptedFileDialogs* files_ = nullptr;
    ui::ScriptedPrintDialog* print_ = nullptr;
    ui::ScriptedFontDialog* font_ = nullptr;
    ui::RecordingHelp* help_ = nullptr;
};
