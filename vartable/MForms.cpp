/*
 * Starts and ends the program and ties the main bar's buttons and menu items to the eight tables.
 * RunVelmo loads the settings and libraries first, then creates the bar; the bar's FormCreate
 * makes the other windows, and its first activation opens the tables marked for auto-start.
 * Button, menu item and table share one number from 1 to 8, and their clicks meet in
 * SteuVarFktClick, which picks the window to show. Closing the bar and the Beenden command both
 * close the visible tables before ShutDownOperatorPanel frees the libraries.
 */
#include "vartable/MForms.h"

#include "common/MException.h"
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "platform/dynlib/dynlib.h"
#include "vartable/MDynForms.h"
#include "vartable/MMessage.h"
#include "vartable/SsvClient.h"
#include "vartable/SsvFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

unsigned char Standalone = 0;
TvlmForm* vlmForm = nullptr;

namespace {
std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The message list and the info window keep their design captions when the language changes.
std::unique_ptr<CaptionSetterRegistration> designCaptions;

// Returns the form so that the constructor can create the controls inside its initializer list,
// before the first reference member is bound to one of them.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TvlmForm::Layout());
    return f;
}
} // namespace

std::span<const ControlRow> TvlmForm::Layout() {
    using K = ControlKind;
    // Static, because the returned span only points at the rows and they must outlive the call.
    // Table buttons stand 36 apart from 76: button 8 is at 76 + 7 * 36 = 328.
    static const std::vector<ControlRow> rows = {
        {K::Panel, "TestToolBar", "", 0, 0, 390, 37},
        {K::Button, "BAdressen", "TestToolBar", 0, 1, 71, 36, "Adressen"},
        {K::Button, "Var1Button", "TestToolBar", 76, 1, 36, 36, " CP 1"},
        {K::Button, "Var2Button", "TestToolBar", 112, 1, 36, 36, " CP 2"},
        {K::Button, "Var3Button", "TestToolBar", 148, 1, 36, 36, " CP 3"},
        {K::Button, "Var4Button", "TestToolBar", 184, 1, 36, 36, " CP 4"},
        {K::Button, "Var5Button", "TestToolBar", 220, 1, 36, 36, " CP 5"},
        {K::Button, "Var6Button", "TestToolBar", 256, 1, 36, 36, " CP 6"},
        {K::Button, "Var7Button", "TestToolBar", 292, 1, 36, 36, " CP 7"},
        {K::Button, "Var8Button", "TestToolBar", 328, 1, 36, 36, " CP 8"},
        {K::Image, "Image1", "", 560, 0, 60, 37},
        {K::Panel, "LeftDockPanel", "", 0, 40, 0, 0},
        {K::Panel, "BottomDockPanel", "", 0, 40, 628, 0},
    };
    return rows;
}

std::span<const MenuRow> TvlmForm::Menu() {
    static const MenuRow rows[] = {
        {"Datei", "", "&Datei", TextNo(10)},
        {"Adressen", "Datei", "&Adressen", TextNo(322), "", "Adressbuch"},
        {"Beenden", "Datei", "&Beenden", TextNo(18), "", "Beenden"},
        {"Bearbeiten", "", "&Bearbeiten", TextNo(20)},
        {"CP1", "Bearbeiten", "CP &1"},
        {"CP2", "Bearbeiten", "CP &2"},
        {"CP3", "Bearbeiten", "CP &3"},
        {"CP4", "Bearbeiten", "CP &4"},
        {"CP5", "Bearbeiten", "CP &5"},
        {"CP6", "Bearbeiten", "CP &6"},
        {"CP7", "Bearbeiten", "CP &7"},
        {"CP8", "Bearbeiten", "CP &8"},
        {"N1", "Bearbeiten", "-"},
        {"DockbareFenster", "Bearbeiten", "Dockbare Fenster", TextNo(321), "", "DockbareFenster"},
        {"Extras", "", "&Extras", TextNo(40)},
        {"Deutsch", "Extras", "&Deutsch", TextNo(49), "", "Deutsch"},
        {"Englisch", "Extras", "&Englisch", TextNo(51), "", "Englisch"},
        {"Hilfe", "", "&?", TextNo(50)},
        {"Hilfethemen1", "Hilfe", "&Hilfethemen", TextNo(52), "F1", "Hilfethemen1"},
        {"Info", "Hilfe", "&Info", TextNo(54), "", "Info"},
    };
    return rows;
}

std::span<const CaptionRow> TvlmForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(773), ""},
        {TextNo(323), "BAdressen"},
        {TextNo(324), "BAdressen", T::Hint},
    };
    return rows;
}

// Members are initialized in the order of their declaration, not of this list. LeftDockPanel is
// declared first, so its initializer builds all controls before any Need looks one up; MainMenu1
// likewise builds the menu before the three menu item references are found. Moving these members
// in the class would look up controls that do not exist yet.
TvlmForm::TvlmForm()
    : ui::Form("vlmForm"), LeftDockPanel((built(*this), Need<ui::Panel>(*this, "LeftDockPanel"))),
      BottomDockPanel(Need<ui::Panel>(*this, "BottomDockPanel")),
      TestToolBar(Need<ui::Panel>(*this, "TestToolBar")), BAdressen(Need<ui::Button>(*this, "BAdressen")),
      MainMenu1((BuildMenu(add<ui::MainMenu>("MainMenu1"), Menu()), Need<ui::MainMenu>(*this, "MainMenu1"))),
      DockbareFenster(*findChild<ui::MenuItem>("DockbareFenster")),
      Deutsch(*findChild<ui::MenuItem>("Deutsch")), Englisch(*findChild<ui::MenuItem>("Englisch")),
      captions_([this] {
          ApplyCaptionRows(*this, Captions());
          // Rows without a text number, such as CP1 or the separator N1, keep the caption written
          // in the table.
          for (const auto& row : Menu())
              if (row.text)
                  if (auto* item = findChild<ui::MenuItem>(row.name)) item->SetCaption(LoadMessage(row.text));
      }) {
    SetCaption("Bedienen & Beobachten");
    // The qualification is needed: the static function Menu of this class hides the base class's
    // member of that name.
    ui::Form::Menu = &MainMenu1;
    Border = ui::BorderStyle::Single;
    BorderIcons = ui::biSystemMenu | ui::biMinimize;
    HelpContext = 12;
    // Both arrays have nine places so that n can be the index itself; place 0 stays null.
    for (int n = 1; n <= 8; ++n) {
        VarButton[n] = &Need<ui::Button>(*this, "Var" + std::to_string(n) + "Button");
        VarButton[n]->AllowAllUp = true;
        VarButton[n]->Tag = n;
        CP[n] = findChild<ui::MenuItem>("CP" + std::to_string(n));
        CP[n]->Tag = n;
        CP[n]->OnClick = [this, n](ui::Component&) { CP1Click(*CP[n]); };
        // Button 6 has its own handler, which also checks the menu item CP6; the lambda for the
        // others only sets the button.
        if (n == 6)
            VarButton[n]->OnClick = [this](ui::Component&) { Var1ButtonClick(); };
        else
            VarButton[n]->OnClick = [this, n](ui::Component&) {
                // Set down whatever the click left behind, so that a second click on an open
                // table's button keeps it pressed. OnTableClosed releases it.
                VarButton[n]->SetDown(true);
                SteuVarFktClick(n);
            };
    }
    BindCommands(*this, Menu(), {},
                 {{"Adressbuch", [this] { AdressbuchClick(); }},
                  {"Beenden", [this] { BeendenClick(); }},
                  {"DockbareFenster", [this] { DockbareFensterClick(); }},
                  {"Deutsch", [this] { DeutschClick(); }},
                  {"Englisch", [this] { EnglischClick(); }},
                  {"Hilfethemen1", [this] { Hilfethemen1Click(); }},
                  {"Info", [this] { InfoClick(); }}});
    BAdressen.OnClick = [this](ui::Component&) { AdressbuchClick(); };
    // Must exist before FormCreate runs, which registers the message window and the tables with
    // it.
    Docking = std::make_unique<VlmDocking>(*this, LeftDockPanel, BottomDockPanel);
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnActivate = [this](ui::Component&) { FormActivate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
}

// The order matters: CreateForms fills DynamicForms, whose windows are dereferenced right after
// it, and the language is chosen last, when the windows and the menu hook are in place.
void TvlmForm::FormCreate() {
    auto& app = ui::application();
    DynamicForms.CreateForms(DockbareFenster.Checked());
    // The info window keeps its design caption in both languages; the message window speaks the chosen one.
    designCaptions = std::make_unique<CaptionSetterRegistration>([] {
        if (DynamicForms.StartForm) DynamicForms.StartForm->SetCaption(VelmoVersionText);
    });
    Docking->RegisterDockable(*DynamicForms.MessageForm);
    for (int n = 1; n <= 8; ++n) {
        auto* table = DynamicForms.Table(n);
        Docking->RegisterDockable(*table);
        table->OnTableClosed = [this](int t) {
            // Keeps a number outside 1 to 8 away from the arrays; place 0 would be a null pointer.
            if (t < 1 || t > 8) return;
            VarButton[t]->SetDown(false);
            CP[t]->SetChecked(false);
            Docking->ClientClosed(*DynamicForms.Table(t));
        };
    }
    SetLanguageMenuHook([this, &app](bool german) {
        Deutsch.SetChecked(german);
        Englisch.SetChecked(!german);
        app.HelpFile = ApplicationHelpFile;
    });
    // Without a settings file or an entry the language is German; any value other than "German"
    // selects English.
    const std::string language =
        ProgramIni ? ProgramIni->ReadString("Parameter", "Language", "German") : "German";
    if (language == "German")
        SetGerman();
    else
        SetEnglish();
    // As wide as the tables. With a height of 84 the bar ends just above table 1, which
    // CreateForms puts at 50 * 1 + 35 = 85.
    SetBounds(0, 0, 628, 84);
}

void TvlmForm::FormActivate() {
    if (AutoStartDone) return;
    // Set before the loop: showing a table, modally when Standalone is 0, can activate the bar
    // again while the loop still runs, and the tables would then be started twice.
    AutoStartDone = true;
    for (int n = 1; n <= 8; ++n) {
        if (!ProgramIni || !ProgramIni->ReadBool("AOptions", "AutoStart" + std::to_string(n), false))
            continue;
        VarButton[n]->SetDown(true);
        CP[n]->SetChecked(true);
        SteuVarFktClick(n);
    }
}

void TvlmForm::FormCloseQuery(bool&) {
    // The tables are closed while the libraries are still loaded; ShutDownOperatorPanel unloads
    // them. canClose is left as it came.
    for (int n = 1; n <= 8; ++n)
        if (auto* t = DynamicForms.Table(n); t && t->Visible()) t->Close();
    ShutDownOperatorPanel();
}

// Looks for the window that holds the table, in this order: tab host, side host, dock panel, and
// last the table itself. A number outside 1 to 8 gives no table and does nothing.
void TvlmForm::SteuVarFktClick(int n) {
    auto* table = DynamicForms.Table(n);
    if (!table) return;
    auto show = [](ui::Form& f) {
        if (Standalone)
            f.Show();
        else
            f.ShowModal();
    };
    if (auto* tab = Docking->TabHostOf(*table)) {
        table->SetVisible(true);
        show(*tab);
        return;
    }
    // A hidden side host is only brought back here; the code then goes on and shows the table as
    // well.
    if (auto* side = Docking->SideHostOf(*table); side && !side->Visible()) {
        table->SetVisible(true);
        side->Show();
        Docking->RetitleSideHost(*side);
    }
    ui::Control* site = table->HostDockSite();
    if (site == &LeftDockPanel || site == &BottomDockPanel) {
        // A panel with no height or width is collapsed, as both are in Layout (0 x 0 and 628 x 0),
        // so the panel is opened around the table instead of showing the table alone.
        if (site->Height() == 0 || site->Width() == 0) {
            Docking->ShowDockPanel(*static_cast<ui::Panel*>(site), true, table);
            return;
        }
    }
    show(*table);
}

// Serves all eight CP items; the item's Tag carries the table number.
void TvlmForm::CP1Click(ui::MenuItem& item) {
    item.SetChecked(true);
    const int n = static_cast<int>(item.Tag);
    if (n >= 1 && n <= 8) VarButton[n]->SetDown(true);
    SteuVarFktClick(n);
}

void TvlmForm::Var1ButtonClick() {
    VarButton[6]->SetDown(true);
    CP[6]->SetChecked(true);
    SteuVarFktClick(6);
}

void TvlmForm::AdressbuchClick() {
    if (DynamicForms.SymManager) DynamicForms.SymManager->Show();
}

void TvlmForm::BeendenClick() {
    for (int n = 1; n <= 8; ++n)
        if (auto* t = DynamicForms.Table(n); t && t->Visible()) t->Close();
    ShutDownOperatorPanel();
    ui::application().Terminate();
}

void TvlmForm::DockbareFensterClick() {
    DockbareFenster.SetChecked(!DockbareFenster.Checked());
    Docking->DockingOn = DockbareFenster.Checked();
}

void TvlmForm::DeutschClick() {
    SetGerman();
}

void TvlmForm::EnglischClick() {
    SetEnglish();
}

void TvlmForm::InfoClick() {
    if (DynamicForms.StartForm) DynamicForms.StartForm->Show();
}

void TvlmForm::Hilfethemen1Click() {
    ui::application().HelpContext(1);
}

// Each loading step runs only while status is 0, so the first failure is the one shown and
// returned: Nimbo is not tried without Wenlo, and Init not without bound entries.
int StartUpOperatorPanel(const std::string& programFolder, const std::string& exeName) {
    std::string dir = programFolder;
    // Drops trailing separators of either kind, so "/opt/velmo//" becomes "/opt/velmo"; the size
    // check keeps a lone "/".
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    SetProjectPath(dir, "cp.kpj");
    SetProgramDir(dir);
    // OpenProgramIni and ReadProgramIni: the markers, then Language; another value chooses no library.
    ProgramIni = std::make_unique<platform::ini::IniFile>(std::filesystem::path(dir) / VelmoIniName);
    // Cleared before the settings are read, so that no library name from an earlier start remains.
    MGlobalRecord.LanguageLibrary.clear();
    SetLanguageHelpFiles("\\Help\\Velmo_d.HLP", "\\Help\\Velmo_e.HLP");
    ReadProgramIni();
    // Compared without regard to case. The result must be known before LoadLanguageDll, since it
    // decides the language folder.
    Standalone = upper(exeName) == upper(platform::dynlib::programFileName(VelmoExeName)) ? 1 : 0;
    SetLanguageFolder(Standalone ? VelmoLanguageFolder : "");
    LoadLanguageDll();
    if (!LanguageTextFunction()) ui::application().Terminate(); // no message can be shown without it
    int status = 0;
    S5Format.Module = platform::dynlib::Library::load(dir, "wenlo.dll");
    if (!S5Format.Module.loaded()) {
        status = MsgNo(5952);
    } else {
        SvClient.Module = platform::dynlib::Library::load(dir, "Nimbo.dll");
        if (!SvClient.Module.loaded()) status = MsgNo(5953);
    }
    if (status == 0) {
        status = SvClient.BindEntries();
        if (status == 0) status = SvClient.Init();
    }
    if (status != 0) TMess::ShowMessageNr(static_cast<unsigned>(status));
    // The item library shows nothing: a CP request port it could not open is told here, where the user
    // looks. The tables work without it.
    std::string port, why;
    // Reported apart from status, so a port problem does not change the returned value.
    if (const unsigned problem = SvClient.CpServerProblem(port, why))
        ShowMessageByIdFmt(problem, {port, why});
    return status;
}

// IPQXExit is called while its library is still loaded, and the settings are written before the
// language library goes, because a write error still needs its message text. A second call finds
// no ProgramIni and skips the writing.
void ShutDownOperatorPanel() {
    if (SvClient.Module.loaded() && SvClient.IPQXExit) SvClient.IPQXExit();
    if (ProgramIni && !WriteProgramIni()) ShowIniWriteError(*ProgramIni);
    ProgramIni.reset();
    UnloadLanguageDll();
    S5Format.Module.unload();
    SvClient.Release();
    ui::application().Terminate();
}

void RunVelmo(const std::string& programFolder, const std::string& exeName, bool show) {
    auto& app = ui::application();
    app.Title = VelmoTitle;
    app.HintHidePause = 8000;
    InstallApplicationExceptionHandler();
    // The main bar's creation runs the start-up first, then makes the other windows.
    struct StartFirst {
        // The status is not used here: the bar is created even after a failed start-up.
        StartFirst(const std::string& folder, const std::string& exe) { StartUpOperatorPanel(folder, exe); }
    };
    StartFirst start(programFolder, exeName);
    vlmForm = &app.CreateForm<TvlmForm>();
    if (show) vlmForm->Show();
}

// The windows go first, while the libraries and global pointers they may use are still there; the
// pointers are cleared afterwards so that none refers to a destroyed window.
void DestroyVelmo() {
    ui::application().DestroyForms();
    designCaptions.reset();
    vlmForm = nullptr;
    ::StartForm = nullptr;
    ::MessageForm = nullptr;
    ::SymManagerForm = nullptr;
    DynamicForms.Clear();
    // The hook captured the main bar, which no longer exists.
    SetLanguageMenuHook(nullptr);
    ProgramIni.reset();
    UnloadLanguageDll();
    S5Format.Module.unload();
    SvClient.Release();
    // Undoes the folder that StartUpOperatorPanel chose.
    SetLanguageFolder("Language");
}
