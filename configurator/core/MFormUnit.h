// Topaxa's main window TMForm: a small bar with the menu and the tool buttons, from which the user opens,
// closes and copies projects, prints, switches bus type and language and opens the other windows. The
// unit also holds the start-up (single instance, hand-over of a make file, the order in which forms are
// created) and the positions of the four main windows.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "configurator/core/HandOver.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ui = platform::ui;

// The three bus types of the Extras menu; exactly one is ticked.
enum class BusType { Cpu, Ethernet, Profibus };

class TMForm : public ui::Form {
public:
    TMForm();
    ~TMForm() override;

    ui::Panel& ToolBar;
    ui::Button &BBOpen, &BBClose, &BBSave, &BBPrint, &BBPage, &BBSymbolik, &BBCpTrans, &BBCpTest;
    ui::Image& Picture;

    ui::MainMenu& MainMenu;
    ui::MenuItem &MMenu_Datei, &MMenu_Neu, &MMenu_Speichern, &MMenu_Speichern_Unter, &MMenu_Schliessen,
        &MMenu_PrintOption, &MMenu_Page, &MMenu_Print, &MMenu_Beenden;
    ui::MenuItem &MMenu_Bearbeiten, &MMenu_Symbolik;
    ui::MenuItem &MMenu_Online, &MMenu_Transfer_Cp, &MMenu_Test_Cp;
    ui::MenuItem &MMenu_Extras, &MMenu_Form, &MMenu_Deutsch, &MMenu_Englisch, &CPU, &Eth, &Profi;
    ui::MenuItem &MMenu_Tools, &M_Tools;
    ui::MenuItem &MMenu_Hilfe, &MMenu_HelpTopic, &MMenu_Info;

    ui::SaveDialog& SaveDialog;
    ui::OpenDialog& OpenDialog;
    ui::PrintDialog& MPrintDialog;
    ui::Timer& ExternProject;

    // 1 while the online test or transfer window is open; 1 while the Profibus transfer window is open.
    unsigned char OnlineFormOpen = 0;
    unsigned char ProfiTransOpen = 0;

    // The three button states.
    void DisableButtons();
    void ButtonsNoProject();
    void ButtonsProjectOpen();

    // The bus-type switch (also called without a sender by the project lifecycle).
    void CPUClick();
    void EthClick();
    void ProfiClick();
    BusType CurrentBusType() const;
    // Ticks one bus type and unticks the others, nothing more.
    void TickBusType(BusType bus);
    // The online controls as the bus type wants them.
    void SetOnlineControls(BusType bus);

    // Commands.
    void MMenu_ProjektClick();
    // The tables are written while the user edits: Save only says so where they cannot be written.
    void MMenu_SpeichernClick();
    void MMenu_PageClick();
    void MMenu_PrintClick();
    void MMenu_SymbolikClick();
    void MMenu_Transfer_CpClick();
    void MMenu_Test_CpClick();
    void M_ToolsClick();
    void ExternProjectTimer();

    // The caption setter of the main window.
    void SetCaptions();
    static std::span<const CaptionRow> CaptionRows();
    // The menu bar and the tool buttons as data (with their commands).
    static std::span<const MenuRow> MenuLayout();
    static std::span<const ToolButtonRow> ToolButtons();

private:
    void selectBusType(BusType bus);
    CaptionSetterRegistration captions_{[this] { SetCaptions(); }};
};

// The global instance, created at start-up.
extern TMForm* MForm;

// The hand-over file of the second instance, in the program folder.
inline constexpr const char* HandOverFileName = "TmpTopaxa.INI";
std::unique_ptr<platform::ini::IniFile> HandOverFile();

// The program's command line without the program name (ParamStr 1 ...).
extern std::vector<std::string> CommandLine;

// The single-instance check, run before any form exists: the first instance holds the mutex
// "tpx2000Mutex" (an flock'ed file in the runtime folder) for its whole run and, started with a make file,
// clears a request that an earlier run left in the hand-over file of `programFolder`; a second instance
// writes its third argument into that file and must end at once. A start that cannot run (`canRun` false:
// it has no display) hands over as a second one does, but never becomes the instance: where none runs it
// ends with nothing of it left in the runtime folder. NotHandedOver: a second start whose make file could
// not be written into the hand-over file (said on standard error); it ends with a status other than 0.
// NoHandOver: a second start with a make file while an instance started without one runs, which never
// takes a hand-over (said on standard error); the hand-over file is left as it was, and the start ends
// with a status other than 0 once it has told the user (ShowNoHandOver).
enum class InstanceStart { First, Second, NotHandedOver, NotStarted, NoHandOver };
InstanceStart CheckSingleInstance(const std::vector<std::string>& args,
                                  const std::filesystem::path& programFolder = platform::fs::executableDir(),
                                  bool canRun = true);
// What a second instance does with its make file: names it in the hand-over file of the program folder
// and raises the flag, in one write; false when the file cannot be written, with a line on standard error
// that says why (a folder in its place, a file that cannot be read, a read-only folder).
bool HandOverMakeFile(const std::filesystem::path& programFolder, const std::string& makeFile);
// The box of a start refused with NoHandOver, in the language of the program folder's settings: the
// running Topaxa takes no hand-over, the make file is not opened.
void ShowNoHandOver(const std::filesystem::path& programFolder, const std::string& makeFile);
// Releases the mutex at the end of the instance; its files leave the runtime folder with it.
void ReleaseSingleInstance();

// The two halves of the start-up and the main block's form creation.
void CreateMainForms();
void StartupBeforeSplash(const std::string& programFolder);
void CreateRemainingForms();
void StartupAfterForms();
// Steps 1 to 6 of the main block, everything but the message loop; `paint` shows the info window at once,
// `wire` is the composition root, run once every form exists and before the second half of the start-up.
void RunMainBlock(const std::string& programFolder, const std::function<void()>& paint = {},
                  const std::function<void()>& wire = {});
// Destroys every form and clears the global instances (the end of a run, and between tests).
void DestroyForms();

// The forms of the parts built on the frame that the main block creates among its own, in its order, and
// forgets with them: the CPU list report after the tree window, the CPU detail report after the I/O map,
// the other reports, the print options and the Tools menu's windows after the progress window. The
// program's wiring fills them before any main block runs; a frame started without them has none of those
// forms.
struct TMainBlockParts {
    static constexpr const char* G = "MainBlock";
    HandOver<void()> createCpuListReport{G, "createCpuListReport", SlotKind::Query},
        createCpuDetailReport{G, "createCpuDetailReport", SlotKind::Query},
        createRemainingForms{G, "createRemainingForms", SlotKind::Query},
        // Clears the parts' global instances once every form is destroyed.
        forgetForms{G, "forgetForms", SlotKind::Query};
};
TMainBlockParts& MainBlockParts();

// What the preview, print and symbol-manager commands hand to the reports, the module labels and the
// symbol manager; those set them when they are built.
struct MainWindowCommands {
    static constexpr const char* G = "TMForm";
    HandOver<void()> previewReport{G, "previewReport", SlotKind::Command},
        previewLabels{G, "previewLabels", SlotKind::Command},
        printReport{G, "printReport", SlotKind::Command}, printLabels{G, "printLabels", SlotKind::Command},
        fillSymbolGrids{G, "fillSymbolGrids", SlotKind::Command};
};
extern MainWindowCommands PrintCommands;

void ProcessCommandLine();
void LoadWindowLayout();
// One batch of the WINDOWS keys; false when the program INI file could not be written.
[[nodiscard]] bool SaveWindowLayout();
void ArrangeWindows();
// Sets the caption of the tree window for the bus type (text 1700 + bus name + text 1709).
void SetTreeCaption(BusType bus);
