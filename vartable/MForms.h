// Velmo's main bar TvlmForm ("Bedienen & Beobachten") and the program's start-up and shut-down: the
// settings file "velmo.ini", the language library, Wenlo and Nimbo, the windows, the language, the
// auto-start of tables at the first activation, the docking of the tool windows, and the end.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"
#include "vartable/VlmDock.h"

#include <memory>
#include <string>

namespace ui = platform::ui;

inline constexpr const char* VelmoTitle = "Velmo";
inline constexpr const char* VelmoVersionText = "Velmo-Version 1.01";
inline constexpr const char* VelmoExeName = "VELMO.EXE";
inline constexpr const char* VelmoIniName = "velmo.ini";
// Velmo's language libraries: the suite's catalogue with Velmo's own wording of the numbers that the
// analyzer uses for other texts ("Language/velmo/Deutsch.so").
inline constexpr const char* VelmoLanguageFolder = "Language/velmo";

// 1 when the running program is Velmo itself ("VELMO.EXE" is `velmo`): the language library comes from
// the folder Language and tables open modeless; 0 under another name: the library comes from the program
// folder and tables open modally.
extern unsigned char Standalone;

class TvlmForm : public ui::Form {
public:
    TvlmForm();
    static std::span<const ControlRow> Layout();
    static std::span<const MenuRow> Menu();
    static std::span<const CaptionRow> Captions();

    ui::Panel &LeftDockPanel, &BottomDockPanel, &TestToolBar;
    ui::Button& BAdressen;
    ui::Button* VarButton[9] = {};
    ui::MainMenu& MainMenu1;
    ui::MenuItem* CP[9] = {};
    ui::MenuItem &DockbareFenster, &Deutsch, &Englisch;
    std::unique_ptr<VlmDocking> Docking;
    bool AutoStartDone = false;

    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    // Shows table n (1 to 8) in its dock host, its panel, or alone.
    void SteuVarFktClick(int n);
    void CP1Click(ui::MenuItem& item);
    void Var1ButtonClick();
    void AdressbuchClick();
    void BeendenClick();
    void DockbareFensterClick();
    void DeutschClick();
    void EnglischClick();
    void InfoClick();
    void Hilfethemen1Click();

private:
    CaptionSetterRegistration captions_;
};

extern TvlmForm* vlmForm;

// The start-up (paths record, settings file, markers and language, standalone flag, language library,
// Wenlo, Nimbo, entry points, IPQXInit); returns the status shown (0 when none). A missing language
// library shows the fixed box and tells the application to end.
int StartUpOperatorPanel(const std::string& programFolder, const std::string& exeName);
// IPQXExit when bound, Language written, the settings file closed, the libraries freed, the end.
void ShutDownOperatorPanel();

// The program block: title, hint pause, the main bar as main form (its creation runs the start-up, the
// windows, the language and the placement), shown (tests may show it themselves, which is the first
// activation).
void RunVelmo(const std::string& programFolder, const std::string& exeName = "velmo", bool show = true);
// Frees every window and library (tests start each case afresh).
void DestroyVelmo();
