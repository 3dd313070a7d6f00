// Corla's main window TMainForm and the program block: the configuration text in a memo (load, edit,
// save; edits not saved are asked about before the text is closed or replaced), the label run of the shown
// text to the printer or the preview, the label font, the options dialog, the language switch, and the
// settings file "corla.ini" in the program folder.
#pragma once

#include "common/CaptionTable.h"
#include "common/FormLayout.h"
#include "common/MLanguage.h"
#include "platform/ini/ini.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "tools/corla/RepEtikett1.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ui = platform::ui;

inline constexpr const char* CorlaIniName = "corla.ini";
inline constexpr const char* CorlaCaption = "Corla";
inline constexpr const char* CorlaVersionText = "Corla-Version 1.01";

class TMainForm : public ui::Form {
public:
    TMainForm();
    ~TMainForm() override;
    static std::span<const ControlRow> Layout();
    static std::span<const MenuRow> MenuLayout();
    static std::span<const ToolButtonRow> ToolButtons();
    static std::span<const CaptionRow> Captions();

    ui::Panel& Panel1;
    ui::Image& Image1;
    ui::Memo& Memo;
    ui::StatusBar& StatusBar1;
    ui::Button &BLaden, &BSpeichern, &BDrucken, &BAnsicht, &BSchriftart;
    ui::MainMenu& MainMenu1;
    ui::MenuItem &Datei, &Laden, &Sichern, &Drucken, &Seitenansicht, &Beenden;
    ui::MenuItem &Extras, &Optionen, &Schriftart, &Deutsch, &Englisch;
    ui::MenuItem &Hilfe, &Hilfethemen, &Ueber;
    ui::OpenDialog& OpenDialog1;
    ui::SaveDialog& SaveDialog1;
    ui::FontDialog& FontDialog1;
    ui::PrintDialog& PrintDialog1;

    // "corla.ini", open while the main window exists.
    std::unique_ptr<platform::ini::IniFile> Ini;
    LabelFont Font;

    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void LadenClick();
    void SichernClick();
    void DruckenClick();
    void SeitenansichtClick();
    void SchriftartClick();
    void OptionenClick();
    void DeutschClick();
    void EnglischClick();
    void HilfethemenClick();
    void UeberClick();
    void BeendenClick();

    void OpenProgramIni();
    void CloseProgramIni();
    // The marker files, Language, the label font.
    void ReadProgramIni();
    // Language after the loaded library; false when the file could not be written.
    bool WriteProgramIni();
    // Loads the chosen language library; without one the fixed box is shown and the program ends.
    void LoadLanguageDll();
    void SetLanguageGerman();
    void SetLanguageEnglish();

    // The text shown differs from the one last loaded or saved.
    bool Edited() const;

private:
    // Builds the label table of a run from the text shown; false when the run ends (a message said why).
    bool buildLabels();
    // The save dialog and the save; false when nothing was saved (cancelled, refused or failed).
    bool save();
    // Before the shown text is closed or replaced: with edits not saved, asks whether to save them (6170).
    // True when the caller may go on (saved, or dropped by the user); false keeps the text and the window.
    bool keepEdits();
    void setLanguage(const char* value);
    // The file shown was Windows-1252 text (as the Windows tools write it): saved the same way.
    bool fileIsCp1252_ = false;
    // The lines as last loaded or saved (none before the first load).
    std::vector<std::string> savedLines_;
    CaptionSetterRegistration captions_;
};

extern TMainForm* MainForm;
extern TDataModule1* DataModule1;
extern TReportEtikett1* ReportEtikett1;

// The program block: the main window (which reads the settings and loads the language library), the
// report, the data module, the info window and the options dialog, the captions; the info window shown.
// False when the program ends at once (no language library).
bool RunCorla(const std::string& programFolder);
void DestroyCorla();
