// Qevano's main window `TMForm` and the program block: the single-instance guard, the start-up in its
// fixed order (paths record, settings file, language library, the windows), the window positions of
// section WINDOWS and the main window's commands.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ui/Application.h"

#include <functional>
#include <string>

namespace ui = platform::ui;

inline constexpr const char* QevanoTitle = "Qevano";
inline constexpr const char* QevanoVersionText = "Qevano-Version 1.13";
inline constexpr const char* QevanoMutexName = "qevMutex";
inline constexpr const char* AlreadyRunningText =
    "Anwendung läuft bereits ! - Application is already running ! ";

class TMForm : public ui::Form {
public:
    TMForm();

    ui::MainMenu& MainMenu1;
    ui::MenuItem &MMenu_Datei, &MMenu_Neu, &MMenu_Speichern, &MMenu_PrintOption, &MMenu_Beenden;
    ui::MenuItem &MMenu_Bearbeiten, &MMenu_Symbolik;
    ui::MenuItem &MMenu_Extras, &MMenu_Deutsch, &MMenu_Englisch;
    ui::MenuItem &MMenu_Analyser, &MMenu_Netzwerk, &MMenu_Parameter, &MMenu_Filter;
    ui::MenuItem &MMenu_Hilfe, &MMenu_HelpTopic, &MMenu_Info;

    // The main window's commands.
    void MMenu_ProjektClick();   // Open: load a capture file, then show and analyse it
    void MMenu_SpeichernClick(); // Save the ring to a capture file
    void MMenu_NetzwerkClick();  // Analyzer: the capture window with its filter captions
    // The captions of the capture window and the frame list that say which filters are on.
    void MMenu_NetzwerkCaptions();

    static std::span<const ControlRow> Layout();
    static std::span<const CaptionRow> Captions();

private:
    CaptionSetterRegistration captions_;
};

extern TMForm* MForm;

// The parts that this program hands over to and that are not built here (printing, the address symbol
// manager); an unset one says "not available in this version" (5380).
struct QevanoHandOvers {
    std::function<void()> PrintOptions; // the print data dialog
    std::function<void()> Symbolik;     // the symbol manager
    std::function<void()> PrintPairs;   // the capture window's station pairs
    std::function<void()> PrintList;    // the frame list (print range dialog)
    std::function<void()> PrintDetail;  // the detail window's frame
};
extern QevanoHandOvers HandOvers;
// Runs a hand-over, or says that it is not available.
void RunHandOver(const std::function<void()>& handOver);

// The captions of a window's pop-up menu QevFunktionen: Parameter (818) and Filter (833).
void SetPopupCaptions(ui::PopupMenu& menu);

// "qevMutex": true for the first instance; a second one writes the text to stderr and gets false.
bool CheckSingleInstance();
void ReleaseSingleInstance();
// The second instance's box with the same text; returns once the user has answered it.
void ShowAlreadyRunning();

// The program block: title, the windows in their order, start-up, window positions, captions, the main
// window and the info window. `paint` lets the renderer show the info window before the rest is made.
void RunMainBlock(const std::string& programFolder, const std::function<void()>& paint = {});
void DestroyForms();

// Section WINDOWS: the main window and the capture, frame list and detail windows.
void ReadWindowPositions();
void WriteWindowPositions();
