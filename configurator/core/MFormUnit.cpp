#include "configurator/core/MFormUnit.h"

#include "common/MConst.h"
#include "common/MException.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MProgress.h"
#include "common/MStart.h"
#include "common/MSyntaxMessage.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/EAMapForm.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/fs/writeblock.h"
#include "platform/report/ReportOutput.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

TMForm* MForm = nullptr;
std::vector<std::string> CommandLine;

namespace {

const char* const MutexName = "tpx2000Mutex";
// Serialises the start of an instance with a second start's hand-over (beside the mutex).
const char* const StartLockName = "tpx2000Mutex.start";
// The text of the mutex file of an instance that takes hand-overs (one started with a make file).
const char* const TakesHandOvers = "make file hand-overs\n";
std::unique_ptr<platform::fs::NamedMutex> instanceMutex; // held by the first instance for its whole run
// The hand-over file still raised a request from an earlier run after the start: it could not be cleared.
bool staleRequestLeft = false;

// A form of a later part found by name; nullptr while that part does not exist.
ui::Form* formNamed(const char* name) {
    return ui::application().FindForm(name);
}

// The window of a command; a window that is not built yet says "not available" (5380).
ui::Form* commandForm(const char* name) {
    ui::Form* form = formNamed(name);
    if (!form) ShowMessageById(MsgNo(5380));
    return form;
}

bool printOptionTicked(const char* name) {
    auto* printForm = formNamed("PrintForm");
    auto* box = printForm ? ui::control<ui::CheckBox>(*printForm, name) : nullptr;
    return box && box->Checked();
}

void showCentred(ui::Form& form) {
    form.Position = ui::FormPosition::ScreenCenter;
    form.PlaceOnScreen(ui::application().ScreenWidth, ui::application().ScreenHeight);
    form.Show();
}

// Sets an online window's address controls for the protocol of the protocol window: serial (2, 3) or
// H1 and IP.
void prepareOnlineForm(ui::Form& form) {
    long protocol = ProgramIni ? ProgramIni->ReadInteger("OnlineAdressen", "Protokoll", 1) : 1;
    if (auto* init = formNamed("CPInitForm"))
        if (auto* box = ui::control<ui::ItemsControl>(*init, "Protokoll"); box && box->ItemIndex() >= 0)
            protocol = box->ItemIndex();
    bool serial = protocol == 2 || protocol == 3;
    if (auto* l = ui::control<ui::Control>(form, "LAdress"))
        l->SetCaption(serial ? "Port" : LoadMessage(691));
    auto show = [&](const char* name, bool visible) {
        if (auto* c = ui::control<ui::Control>(form, name)) c->SetVisible(visible);
    };
    show("CpAdress", !serial);
    show("BConnectH1TCP", !serial);
    show("SSComboBox", serial);
    show("BConnectSerial", serial);
}

// The main window as data: the tool bar with its buttons and the logo, the menu bar with its menus. Items
// and buttons that do the same name the same command.
const ControlRow ToolBarRows[] = {
    {ControlKind::Panel, "ToolBar", "", 0, 0, 620, 39},
};
const ToolButtonRow ToolButtonRows[] = {
    {"BBOpen", "ToolBar", 4, 4, 32, 32, "open", TextNo(200), "Projekt"},
    {"BBClose", "ToolBar", 40, 4, 32, 32, "close", TextNo(202), "Schliessen"},
    {"BBSave", "ToolBar", 76, 4, 32, 32, "save", TextNo(204), "Speichern"},
    {"BBPrint", "ToolBar", 112, 4, 32, 32, "print", TextNo(206), "Drucken"},
    {"BBPage", "ToolBar", 148, 4, 32, 32, "page", TextNo(208), "Seitenansicht"},
    {"BBSymbolik", "ToolBar", 184, 4, 32, 32, "symbolik", TextNo(209), "Symbolik"},
    {"BBCpTrans", "ToolBar", 220, 4, 32, 32, "cptrans", TextNo(214), "Transfer"},
    {"BBCpTest", "ToolBar", 256, 4, 32, 32, "cptest", TextNo(215), "Test"},
};
const ControlRow LogoRows[] = {
    {ControlKind::Image, "Picture", "ToolBar", 620 - 140, 2, 136, 36, ProductName},
};
const MenuRow MainMenuRows[] = {
    {"MMenu_Datei", "", "&Datei", TextNo(10)},
    {"MMenu_Neu", "MMenu_Datei", "&Neu", TextNo(11), "", "Projekt"},
    {"MMenu_Speichern", "MMenu_Datei", "&Speichern", TextNo(12), "", "Speichern"},
    {"MMenu_Speichern_Unter", "MMenu_Datei", "Speichern &unter", TextNo(13), "", "SpeichernUnter"},
    {"MMenu_Schliessen", "MMenu_Datei", "S&chließen", TextNo(14), "", "Schliessen"},
    {"N1", "MMenu_Datei", "-"},
    {"MMenu_PrintOption", "MMenu_Datei", "Druckoptionen", TextNo(15), "", "Druckoptionen"},
    {"MMenu_Page", "MMenu_Datei", "Seitenansicht", TextNo(16), "", "Seitenansicht"},
    {"MMenu_Print", "MMenu_Datei", "&Drucken", TextNo(17), "", "Drucken"},
    {"N2", "MMenu_Datei", "-"},
    {"MMenu_Beenden", "MMenu_Datei", "&Beenden", TextNo(18), "", "Beenden"},
    {"MMenu_Bearbeiten", "", "&Bearbeiten", TextNo(20)},
    {"MMenu_Symbolik", "MMenu_Bearbeiten", "&Symbolik", TextNo(41), "", "Symbolik"},
    {"MMenu_Online", "", "&Online", TextNo(26)},
    {"MMenu_Transfer_Cp", "MMenu_Online", "&Transfer", TextNo(30), "", "Transfer"},
    {"MMenu_Test_Cp", "MMenu_Online", "T&est", TextNo(32), "", "Test"},
    {"MMenu_Extras", "", "&Extras", TextNo(40)},
    {"MMenu_Form", "MMenu_Extras", "&Fenster", TextNo(46), "", "Fenster"},
    {"N3", "MMenu_Extras", "-"},
    {"MMenu_Deutsch", "MMenu_Extras", "&Deutsch", TextNo(49), "", "Deutsch"},
    {"MMenu_Englisch", "MMenu_Extras", "&Englisch", TextNo(51), "", "Englisch"},
    {"N4", "MMenu_Extras", "-"},
    {"CPU", "MMenu_Extras", "&SystemQ20", 0, "Ctrl+S", "SystemQ20"},
    {"Eth", "MMenu_Extras", "Ether&net", 0, "Ctrl+N", "Ethernet"},
    {"Profi", "MMenu_Extras", "&Profibus", 0, "Ctrl+P", "Profibus"},
    {"MMenu_Tools", "", "Tools"},
    {"M_Tools", "MMenu_Tools", "Tools...", 0, "", "Tools"},
    {"MMenu_Hilfe", "", "&?", TextNo(50)},
    {"MMenu_HelpTopic", "MMenu_Hilfe", "&Hilfethemen", TextNo(52), "F1", "Hilfethemen"},
    {"MMenu_Info", "MMenu_Hilfe", "&Info", TextNo(54), "", "Info"},
};

// Builds the tool bar and the menu bar; the members then find them by name.
ui::Panel& BuildMainWindow(ui::Form& form) {
    BuildControls(form, ToolBarRows);
    BuildToolButtons(form, ToolButtonRows);
    BuildControls(form, LogoRows);
    BuildMenu(form.add<ui::MainMenu>("MainMenu"), MainMenuRows);
    return Need<ui::Panel>(form, "ToolBar");
}

struct Geometry {
    int top, left, width, height;
};

Geometry mainWindowDefault(int screenW, int screenH) {
    if (screenH < 600) return {0, 0, 628, 86};
    return {(screenH - 506) / 2, (screenW - 628) / 2, 628, 86};
}

// The window positions of the layout: main window, tree, I/O map, parameter form. Each default that
// depends on another window uses that window's position as just set.
struct LayoutWindow {
    ui::Form* form;
    const char* prefix;
    bool crossed; // the "High" key holds the width, the "Width" key the height
};

std::vector<LayoutWindow> layoutWindows() {
    return {{MForm, "MForm", false},
            {TVForm1, "TVForm", true},
            {EAMapForm, "EAForm", true},
            {DBForm, "DBForm", true}};
}

Geometry lowerDefault(const LayoutWindow& w, int screenH) {
    const int top = MForm->Top() + 86;
    const int left = screenH < 600 ? 0 : MForm->Left();
    if (w.form == DBForm) return {top, TVForm1->Left() + 275, 353, 420};
    return {top, left, 275, 420};
}

// A window's place and size as they may be stored and restored: never smaller than the form's own size
// (a parameter form too short for its OK, Abbrechen and Hilfe), never off the screen (moved onto it, as
// near to where it was as it fits).
Geometry onScreen(Geometry g, const Geometry& own) {
    const auto& app = ui::application();
    g.width = std::max(g.width, own.width);
    g.height = std::max(g.height, own.height);
    if (app.ScreenWidth > 0) g.left = std::max(0, std::min(g.left, app.ScreenWidth - g.width));
    if (app.ScreenHeight > 0) g.top = std::max(0, std::min(g.top, app.ScreenHeight - g.height));
    return g;
}

Geometry defaultGeometry(const LayoutWindow& w) {
    auto& app = ui::application();
    return w.form == MForm ? mainWindowDefault(app.ScreenWidth, app.ScreenHeight)
                           : lowerDefault(w, app.ScreenHeight);
}

void applyLayout(bool fromFile) {
    for (auto& w : layoutWindows()) {
        const Geometry own = defaultGeometry(w);
        Geometry g = own;
        if (fromFile && ProgramIni) {
            std::string p = w.prefix;
            g.top = static_cast<int>(ProgramIni->ReadInteger("WINDOWS", p + "Top", g.top));
            g.left = static_cast<int>(ProgramIni->ReadInteger("WINDOWS", p + "Left", g.left));
            int high = static_cast<int>(
                ProgramIni->ReadInteger("WINDOWS", p + "High", w.crossed ? g.width : g.height));
            int wide = static_cast<int>(
                ProgramIni->ReadInteger("WINDOWS", p + "Width", w.crossed ? g.height : g.width));
            g.width = w.crossed ? high : wide;
            g.height = w.crossed ? wide : high;
            g = onScreen(g, own);
        }
        w.form->SetBounds(g.left, g.top, g.width, g.height);
    }
}
} // namespace

// --- single instance and hand-over ---

std::unique_ptr<platform::ini::IniFile> HandOverFile() {
    return std::make_unique<platform::ini::IniFile>(platform::fs::resolve(
        GetProgramDir().empty() ? platform::fs::executableDir().string() : GetProgramDir(),
        HandOverFileName));
}

namespace {
// The start lock's file beside the mutex; empty without a runtime folder.
std::filesystem::path startLockFile() {
    const auto folder = platform::fs::runtimeDir();
    return folder.empty() ? folder : folder / StartLockName;
}

// Ends the instance: its mutex and the start lock go from the runtime folder with it, as the system's
// mutex goes with its last handle. Run under the start lock `step`; each file is removed while it is held,
// so a start that opened it just before locks a file without a name, finds that out and locks the new one
// (FileLock looks), and two starts never hold two different files.
void endInstance(platform::fs::FileLock& step) {
    std::error_code ec;
    if (instanceMutex && !instanceMutex->file().empty()) std::filesystem::remove(instanceMutex->file(), ec);
    instanceMutex.reset();
    if (step.held()) std::filesystem::remove(startLockFile(), ec);
    step.release();
}
} // namespace

InstanceStart CheckSingleInstance(const std::vector<std::string>& args,
                                  const std::filesystem::path& programFolder, bool canRun) {
    // Taking the mutex and clearing an earlier run's request is one step, and so is a second start's
    // finding the mutex held and raising its request: a second start that comes while this instance
    // starts hands over after the clear, never before it.
    platform::fs::FileLock step;
    if (const auto file = startLockFile(); !file.empty())
        step = platform::fs::FileLock(file, true, platform::fs::FileLock::Wait::Yes, 0600);
    auto mutex = std::make_unique<platform::fs::NamedMutex>(MutexName);
    switch (mutex->tryAcquire()) {
    case platform::fs::NamedMutex::State::Owned:
        instanceMutex = std::move(mutex);
        if (!canRun) {
            // Within the same step: no other start has seen this one as the running instance.
            endInstance(step);
            return InstanceStart::NotStarted;
        }
        // A request left from an earlier run is not for this one; only an instance started with a make
        // file polls for requests, and says so in its mutex file for the starts that find it running
        // (a file left by an instance that ended holds no lock, and its text is written over here).
        (void)instanceMutex->setContent(args.size() >= 3 ? TakesHandOvers : "");
        if (args.size() >= 3) {
            platform::ini::IniFile handOver(platform::fs::resolve(programFolder, HandOverFileName));
            staleRequestLeft = !handOver.WriteInteger("ZARO", "NewMakefile", 0);
        }
        return InstanceStart::First;
    case platform::fs::NamedMutex::State::Unavailable:
        // No mutex file can be made: run rather than refuse to start.
        return canRun ? InstanceStart::First : InstanceStart::NotStarted;
    case platform::fs::NamedMutex::State::HeldElsewhere:
        break;
    }
    if (args.size() >= 3) {
        // A running instance started without a make file never polls: a request raised for it would wait
        // in the hand-over file for a later instance to open. Its mutex file says which kind runs; both
        // were written and are read under the start lock.
        if (platform::fs::readFile(mutex->file()).value_or("") != TakesHandOvers) {
            std::fprintf(stderr,
                         "topaxa: the running Topaxa was started without a make file and takes no hand-over: "
                         "the make file %s is not opened\n",
                         args[2].c_str());
            return InstanceStart::NoHandOver;
        }
        // The running instance reads the path in its own working folder: a relative one is made whole here.
        std::error_code ec;
        const auto whole = args[2].empty() ? std::filesystem::path() : std::filesystem::absolute(args[2], ec);
        if (!HandOverMakeFile(programFolder, ec || whole.empty() ? args[2] : whole.string()))
            return InstanceStart::NotHandedOver;
    }
    return InstanceStart::Second;
}

namespace {
// What keeps the hand-over file from taking a request, for the line of a second start that cannot hand
// over.
std::string handOverProblem(const platform::ini::IniFile& handOver) {
    const auto& file = handOver.fileName();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return file.string() + " is a folder";
    if (std::string problem = handOver.ReadProblem(); !problem.empty()) return problem;
    const auto folder = file.parent_path();
    switch (platform::fs::writeBlockOf(folder)) {
    case platform::fs::WriteBlock::ReadOnly:
        return file.string() + " cannot be written: the folder " + folder.string() + " is read-only";
    case platform::fs::WriteBlock::NoSpace:
        return file.string() + " cannot be written: there is no space left on the disk";
    case platform::fs::WriteBlock::None:
        break;
    }
    return file.string() + " cannot be written";
}
} // namespace

bool HandOverMakeFile(const std::filesystem::path& programFolder, const std::string& makeFile) {
    platform::ini::IniFile handOver(platform::fs::resolve(programFolder, HandOverFileName));
    // Both keys in one replace: the running Topaxa never sees the flag with another make file.
    platform::ini::IniFile::Batch request(handOver);
    request.WriteString("ZARO", "Makefile", makeFile);
    request.WriteInteger("ZARO", "NewMakefile", 1);
    if (request.Commit()) return true;
    std::fprintf(stderr, "topaxa: the make file %s cannot be handed over to the running Topaxa: %s\n",
                 makeFile.c_str(), handOverProblem(handOver).c_str());
    return false;
}

void ShowNoHandOver(const std::filesystem::path& programFolder, const std::string& makeFile) {
    // The language as the running Topaxa's settings hold it; a marker is left for the instance that takes it.
    SetProgramDir(programFolder.string());
    const platform::ini::IniFile settings(platform::fs::resolve(programFolder, ProgramIniName));
    ApplyLanguage(settings.ReadString("Parameter", "Language", "German"));
    LoadLanguageDll();
    ShowMessageByIdFmt(MsgNo(7391), makeFile);
    UnloadLanguageDll();
}

void ReleaseSingleInstance() {
    if (instanceMutex) {
        // Under the start lock, as the mutex was taken.
        platform::fs::FileLock step;
        if (const auto file = startLockFile(); !file.empty())
            step = platform::fs::FileLock(file, false, platform::fs::FileLock::Wait::Yes);
        endInstance(step);
    }
    staleRequestLeft = false;
}

// --- the main window ---

std::span<const MenuRow> TMForm::MenuLayout() {
    return MainMenuRows;
}

std::span<const ToolButtonRow> TMForm::ToolButtons() {
    return ToolButtonRows;
}

TMForm::TMForm()
    : ui::Form("MForm"), ToolBar(BuildMainWindow(*this)), BBOpen(Need<ui::Button>(*this, "BBOpen")),
      BBClose(Need<ui::Button>(*this, "BBClose")), BBSave(Need<ui::Button>(*this, "BBSave")),
      BBPrint(Need<ui::Button>(*this, "BBPrint")), BBPage(Need<ui::Button>(*this, "BBPage")),
      BBSymbolik(Need<ui::Button>(*this, "BBSymbolik")), BBCpTrans(Need<ui::Button>(*this, "BBCpTrans")),
      BBCpTest(Need<ui::Button>(*this, "BBCpTest")), Picture(Need<ui::Image>(*this, "Picture")),
      MainMenu(Need<ui::MainMenu>(*this, "MainMenu")), MMenu_Datei(Need<ui::MenuItem>(*this, "MMenu_Datei")),
      MMenu_Neu(Need<ui::MenuItem>(*this, "MMenu_Neu")),
      MMenu_Speichern(Need<ui::MenuItem>(*this, "MMenu_Speichern")),
      MMenu_Speichern_Unter(Need<ui::MenuItem>(*this, "MMenu_Speichern_Unter")),
      MMenu_Schliessen(Need<ui::MenuItem>(*this, "MMenu_Schliessen")),
      MMenu_PrintOption(Need<ui::MenuItem>(*this, "MMenu_PrintOption")),
      MMenu_Page(Need<ui::MenuItem>(*this, "MMenu_Page")),
      MMenu_Print(Need<ui::MenuItem>(*this, "MMenu_Print")),
      MMenu_Beenden(Need<ui::MenuItem>(*this, "MMenu_Beenden")),
      MMenu_Bearbeiten(Need<ui::MenuItem>(*this, "MMenu_Bearbeiten")),
      MMenu_Symbolik(Need<ui::MenuItem>(*this, "MMenu_Symbolik")),
      MMenu_Online(Need<ui::MenuItem>(*this, "MMenu_Online")),
      MMenu_Transfer_Cp(Need<ui::MenuItem>(*this, "MMenu_Transfer_Cp")),
      MMenu_Test_Cp(Need<ui::MenuItem>(*this, "MMenu_Test_Cp")),
      MMenu_Extras(Need<ui::MenuItem>(*this, "MMenu_Extras")),
      MMenu_Form(Need<ui::MenuItem>(*this, "MMenu_Form")),
      MMenu_Deutsch(Need<ui::MenuItem>(*this, "MMenu_Deutsch")),
      MMenu_Englisch(Need<ui::MenuItem>(*this, "MMenu_Englisch")), CPU(Need<ui::MenuItem>(*this, "CPU")),
      Eth(Need<ui::MenuItem>(*this, "Eth")), Profi(Need<ui::MenuItem>(*this, "Profi")),
      MMenu_Tools(Need<ui::MenuItem>(*this, "MMenu_Tools")), M_Tools(Need<ui::MenuItem>(*this, "M_Tools")),
      MMenu_Hilfe(Need<ui::MenuItem>(*this, "MMenu_Hilfe")),
      MMenu_HelpTopic(Need<ui::MenuItem>(*this, "MMenu_HelpTopic")),
      MMenu_Info(Need<ui::MenuItem>(*this, "MMenu_Info")), SaveDialog(add<ui::SaveDialog>("SaveDialog")),
      OpenDialog(add<ui::OpenDialog>("OpenDialog")), MPrintDialog(add<ui::PrintDialog>("MPrintDialog")),
      ExternProject(add<ui::Timer>("ExternProject")) {
    SetCaption(ProductName);
    Menu = &MainMenu;
    Border = ui::BorderStyle::Single;
    BorderIcons = ui::biSystemMenu | ui::biMinimize;
    HelpContext = 17;
    BBOpen.HelpContext = 17;
    SetBounds(0, 0, 628, 86);
    Eth.SetChecked(true);

    SaveDialog.Title = "Projekt";
    SaveDialog.DefaultExt = "kpj";
    OpenDialog.Title = "Projekt ";
    OpenDialog.DefaultExt = "kpj";
    ExternProject.SetInterval(1000);
    ExternProject.SetEnabled(false);

    auto on = [this](void (TMForm::*handler)()) { return [this, handler] { (this->*handler)(); }; };
    BindCommands(*this, MainMenuRows, ToolButtonRows,
                 {{"Projekt", on(&TMForm::MMenu_ProjektClick)},
                  {"Speichern", on(&TMForm::MMenu_SpeichernClick)},
                  {"SpeichernUnter", [] { SaveProjectAs(); }},
                  {"Schliessen", [] { CloseProject(); }},
                  {"Beenden", [this] { Close(); }},
                  {"Druckoptionen",
                   [] {
                       if (auto* f = commandForm("PrintForm")) {
                           f->Position = ui::FormPosition::ScreenCenter;
                           f->PlaceOnScreen(ui::application().ScreenWidth, ui::application().ScreenHeight);
                           f->ShowModal();
                       }
                   }},
                  {"Seitenansicht", on(&TMForm::MMenu_PageClick)},
                  {"Drucken", on(&TMForm::MMenu_PrintClick)},
                  {"Symbolik", on(&TMForm::MMenu_SymbolikClick)},
                  {"Transfer", on(&TMForm::MMenu_Transfer_CpClick)},
                  {"Test", on(&TMForm::MMenu_Test_CpClick)},
                  {"Fenster", [] { ArrangeWindows(); }},
                  {"Deutsch", [] { SetGerman(); }},
                  {"Englisch", [] { SetEnglish(); }},
                  {"SystemQ20", on(&TMForm::CPUClick)},
                  {"Ethernet", on(&TMForm::EthClick)},
                  {"Profibus", on(&TMForm::ProfiClick)},
                  {"Tools", on(&TMForm::M_ToolsClick)},
                  {"Hilfethemen", [] { ui::application().HelpContext(1); }},
                  {"Info", [] {
                       if (!StartForm) return;
                       StartForm->Position = ui::FormPosition::ScreenCenter;
                       StartForm->PlaceOnScreen(ui::application().ScreenWidth,
                                                ui::application().ScreenHeight);
                       StartForm->ShowModal();
                   }}});
    ExternProject.OnTimer = [this](ui::Component&) { ExternProjectTimer(); };

    OnShow = [this](ui::Component&) {
        bool profi = Profi.Checked();
        BBCpTrans.SetEnabled(true);
        BBCpTest.SetEnabled(!profi);
        if (profi) {
            MMenu_Transfer_Cp.SetEnabled(true);
            MMenu_Test_Cp.SetEnabled(false);
        }
    };
    // While a record is being edited the main window is disabled, but its close box still asks what
    // becomes of the typed change: stored (as OK does; a refused check keeps the edit and the window),
    // dropped (as cancel does), or kept with the window open.
    CloseQueryWhileDisabled = true;
    OnCloseQuery = [](ui::Component&, bool& canClose) {
        if (!TVForm1 || !TVForm1->Editing() || !DBForm) return;
        switch (ShowQuestionWithCancel(MsgNo(6012))) {
        case 6:
            DBForm->OKBitBtnClick();
            break;
        case 7:
            DBForm->AbbrechenBitBtnClick();
            break;
        default:
            break;
        }
        canClose = !TVForm1->Editing();
    };
    OnClose = [](ui::Component&, ui::CloseAction&) {
        const bool layoutSaved = SaveWindowLayout();
        CloseProject();
        if (!WriteProgramIni() || !layoutSaved) ShowIniWriteError(*ProgramIni);
    };

    SetLanguageMenuHook([this](bool german) {
        MMenu_Deutsch.SetChecked(german);
        MMenu_Englisch.SetChecked(!german);
        ui::application().HelpFile = ApplicationHelpFile;
    });
    SetRecentProjectHooks({ReadRecentProjects, WriteRecentProjects});
}

void TMForm::MMenu_SpeichernClick() {
    if (MGlobalRecord.ProjectOpen == 1 && ProjectIsReadOnly()) ShowMessageById(MsgNo(7020));
}

TMForm::~TMForm() {
    SetLanguageMenuHook(nullptr);
    SetRecentProjectHooks({});
}

std::span<const CaptionRow> TMForm::CaptionRows() {
    // The menu items' captions and the tool buttons' hints, as their rows name them.
    static const std::vector<CaptionRow> rows = [] {
        std::vector<CaptionRow> all;
        for (const auto& row : MainMenuRows)
            if (row.text) all.push_back({row.text, row.name});
        for (const auto& row : ToolButtonRows)
            if (row.hint) all.push_back({row.hint, row.name, CaptionTarget::Hint});
        all.push_back({TextNo(315), "SaveDialog"});
        all.push_back({TextNo(315), "OpenDialog"});
        all.push_back({TextNo(7589), "SaveDialog", CaptionTarget::Filter});
        all.push_back({TextNo(7589), "OpenDialog", CaptionTarget::Filter});
        return all;
    }();
    return rows;
}

namespace {
// The bus type whose name the tree window's caption shows, once a bus-type switch has set it.
std::optional<BusType> treeCaptionBus;
} // namespace

void TMForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
    // The tree window's caption is made at run time from texts 1700 and 1709: a language switch makes it
    // again, so it does not keep the old language until the next project.
    if (treeCaptionBus)
        SetTreeCaption(*treeCaptionBus);
    else if (TVForm1)
        TVForm1->SetCaption(LoadMessage(TextNo(7592))); // no bus chosen yet
}

void TMForm::DisableButtons() {
    for (auto* b : {&BBOpen, &BBClose, &BBSave, &BBPrint, &BBPage})
        b->SetEnabled(false);
    for (auto* m :
         {&MMenu_Neu, &MMenu_Speichern, &MMenu_Speichern_Unter, &MMenu_Schliessen, &MMenu_Page, &MMenu_Print})
        m->SetEnabled(false);
    if (Profi.Checked()) {
        BBCpTrans.SetEnabled(false);
        BBCpTest.SetEnabled(false);
    }
}

void TMForm::ButtonsNoProject() {
    BBOpen.SetEnabled(true);
    MMenu_Neu.SetEnabled(true);
    for (auto* b : {&BBClose, &BBSave, &BBPrint, &BBPage})
        b->SetEnabled(false);
    for (auto* m : {&MMenu_Speichern, &MMenu_Speichern_Unter, &MMenu_Schliessen, &MMenu_Page, &MMenu_Print})
        m->SetEnabled(false);
}

void TMForm::ButtonsProjectOpen() {
    for (auto* b : {&BBOpen, &BBClose, &BBSave, &BBPrint, &BBPage})
        b->SetEnabled(true);
    for (auto* m :
         {&MMenu_Neu, &MMenu_Speichern, &MMenu_Speichern_Unter, &MMenu_Schliessen, &MMenu_Page, &MMenu_Print})
        m->SetEnabled(true);
}

BusType TMForm::CurrentBusType() const {
    if (CPU.Checked()) return BusType::Cpu;
    if (Profi.Checked()) return BusType::Profibus;
    return BusType::Ethernet;
}

void TMForm::TickBusType(BusType bus) {
    CPU.SetChecked(bus == BusType::Cpu);
    Eth.SetChecked(bus == BusType::Ethernet);
    Profi.SetChecked(bus == BusType::Profibus);
}

void TMForm::SetOnlineControls(BusType bus) {
    const bool eth = bus == BusType::Ethernet;
    const bool transfer = bus != BusType::Cpu;
    BBCpTrans.SetEnabled(transfer);
    MMenu_Transfer_Cp.SetEnabled(transfer);
    for (auto* b : {&BBCpTest, &BBSymbolik})
        b->SetEnabled(eth);
    for (auto* m : {&MMenu_Test_Cp, &MMenu_Symbolik})
        m->SetEnabled(eth);
}

void TMForm::selectBusType(BusType bus) {
    TickBusType(bus);
    SetOnlineControls(bus);
    WriteTopology(MGlobalRecord.ProjectFile, bus == BusType::Cpu ? 4 : bus == BusType::Ethernet ? 1 : 2);
    if (TVForm1) TVForm1->TreeView1Click();
    SetTreeCaption(bus);
}

void TMForm::CPUClick() {
    selectBusType(BusType::Cpu);
}
void TMForm::EthClick() {
    selectBusType(BusType::Ethernet);
}
void TMForm::ProfiClick() {
    selectBusType(BusType::Profibus);
}

void SetTreeCaption(BusType bus) {
    if (!TVForm1) return;
    treeCaptionBus = bus;
    const char* name = bus == BusType::Cpu        ? " System Q20"
                       : bus == BusType::Ethernet ? " Ethernet"
                                                  : " Profibus";
    TVForm1->SetCaption(LoadMessage(1700) + name + LoadMessage(1709));
}

void TMForm::MMenu_ProjektClick() {
    OpenProject(true);
}

void TMForm::MMenu_PageClick() {
    TVForm1->SelectLastSibling();
    if (printOptionTicked("PrintEtiketten") && TVForm1->CurrentNodeType() == 9) {
        PrintCommands.previewLabels();
    } else {
        PrintCommands.previewReport();
    }
}

void TMForm::MMenu_PrintClick() {
    if (!MPrintDialog.Execute()) return;
    for (int copy = 0; copy < MPrintDialog.Copies; ++copy) {
        if (printOptionTicked("PrintEtiketten") && TVForm1->CurrentNodeType() == 9) {
            PrintCommands.printLabels();
        } else if (printOptionTicked("PrintAll")) {
            // Every table's report goes into one print job, in tree order.
            platform::report::PrintJob job;
            TVForm1->PrintAllNodes();
            job.finish();
        } else {
            PrintCommands.printReport();
        }
    }
}

void TMForm::MMenu_SymbolikClick() {
    auto* f = commandForm("SymManagerForm");
    if (!f) return;
    PrintCommands.fillSymbolGrids();
    showCentred(*f);
}

void TMForm::MMenu_Transfer_CpClick() {
    if (TVForm1) TVForm1->FromTree = 0;
    if (Profi.Checked()) {
        if (ProfiTransOpen == 1) return;
        if (auto* f = commandForm("ProfiDPTransForm")) {
            ProfiTransOpen = 1;
            showCentred(*f);
        }
    } else if (Eth.Checked()) {
        if (OnlineFormOpen == 1) return;
        if (auto* f = commandForm("CPModulForm")) {
            OnlineFormOpen = 1;
            prepareOnlineForm(*f);
            showCentred(*f);
        }
    }
}

void TMForm::MMenu_Test_CpClick() {
    if (OnlineFormOpen == 1) return;
    if (auto* f = commandForm("CpTestForm")) {
        prepareOnlineForm(*f);
        showCentred(*f);
    }
}

void TMForm::M_ToolsClick() {
    if (auto* f = commandForm("ToolOptionForm")) showCentred(*f);
}

void TMForm::ExternProjectTimer() {
    auto handOver = HandOverFile();
    if (handOver->ReadInteger("ZARO", "NewMakefile", 0) != 1) return;
    const std::string makeFile = handOver->ReadString("ZARO", "Makefile", "");
    // The request is taken before the project opens: a make file handed over while it opens (its boxes
    // wait for the user) is a new request for the next poll, not one to be wiped afterwards.
    const bool cleared = handOver->WriteInteger("ZARO", "NewMakefile", 0);
    // The flag stays set otherwise: polling on would open the same make file every second.
    if (!cleared) ExternProject.SetEnabled(false);
    OpenExternalMakeFile(makeFile);
    if (!cleared) ShowIniWriteError(*handOver);
}

MainWindowCommands PrintCommands;

TMainBlockParts& MainBlockParts() {
    // Made on first use, so that the wiring can fill it while the program is being loaded.
    static TMainBlockParts parts;
    return parts;
}

// --- start-up ---

void CreateMainForms() {
    auto& app = ui::application();
    MForm = &app.CreateForm<TMForm>();
    DBForm = &app.CreateForm<TDBForm>();
    MessageForm = &app.CreateForm<TMessageForm>();
    TVForm1 = &app.CreateForm<TTVForm1>();
    MainBlockParts().createCpuListReport();
    EAMapForm = &app.CreateForm<TEAMapForm>();
    MainBlockParts().createCpuDetailReport();
    OpenForForm = &app.CreateForm<TOpenForForm>();
}

void StartupBeforeSplash(const std::string& programFolder) {
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    SetProjectPath(folder, DefaultProjectFile);
    SetProgramDir(folder);
    SetExchangeFile(folder, DefaultEthernetExchangeFile, ExchangeEthernet);
    SetExchangeFile(folder, DefaultProfibusExchangeFile, ExchangeProfibus);
    SetExchangeFile(folder, DefaultCpuExchangeFile, ExchangeCpu);
    // The tree's icons with the pictures of its buttons, the main window's buttons and its picture.
    if (TVForm1) TVForm1->LoadTreeIcons();
    for (auto* b : {&MForm->BBOpen, &MForm->BBClose, &MForm->BBSave, &MForm->BBPrint, &MForm->BBPage,
                    &MForm->BBSymbolik, &MForm->BBCpTrans, &MForm->BBCpTest})
        b->Glyph = (std::filesystem::path(folder) / "icon" / (b->Glyph + ".xpm")).string();
    if (auto logo = platform::fs::findCaseInsensitive(std::filesystem::path(folder) / "icon", "logo.xpm"))
        MForm->Picture.SetPicture(logo->string());
    MForm->DisableButtons();
    OpenProgramIni();
    ReadProgramIni();
    LoadLanguageDll();
}

void CreateRemainingForms() {
    // The reports, the print options and the tool windows join here, in the order of the main block,
    // from the parts that the wiring hands over.
    auto& app = ui::application();
    ProgressForm = &app.CreateForm<TProgressForm>();
    MainBlockParts().createRemainingForms();
}

void StartupAfterForms() {
    MForm->SetBounds(MForm->Left(), MForm->Top(), 628, 86);
    LoadWindowLayout();
    TranslateAllForms();
    MForm->Show();
    if (StartForm) StartForm->Close();
    MGlobalRecord.ProjectOpen = 0;
    ProcessCommandLine();
    MForm->BBOpen.SetEnabled(true);
    MForm->MMenu_Neu.SetEnabled(true);
}

void RunMainBlock(const std::string& programFolder, const std::function<void()>& paint,
                  const std::function<void()>& wire) {
    auto& app = ui::application();
    app.Title = "Topaxa";
    app.HintHidePause = 8000;
    InstallApplicationExceptionHandler();
    CreateMainForms();
    StartupBeforeSplash(programFolder);
    StartForm = &app.CreateForm<TStartForm>(
        VersionText, (std::filesystem::path(programFolder) / "icon" / "start.xpm").string());
    StartForm->PlaceOnScreen(app.ScreenWidth, app.ScreenHeight);
    StartForm->Show();
    if (paint) paint();
    CreateRemainingForms();
    if (wire) wire();
    StartupAfterForms();
}

void DestroyForms() {
    ui::application().DestroyForms();
    MForm = nullptr;
    DBForm = nullptr;
    MessageForm = nullptr;
    TVForm1 = nullptr;
    EAMapForm = nullptr;
    OpenForForm = nullptr;
    ProgressForm = nullptr;
    StartForm = nullptr;
    treeCaptionBus.reset();
    MainBlockParts().forgetForms();
}

void ProcessCommandLine() {
    if (CommandLine.size() < 3) return;
    // A request left from an earlier run was cleared when this instance took the mutex; one raised since
    // (a second start while this one starts or opens its project) is opened at the first poll.
    OpenExternalMakeFile(CommandLine[2]);
    if (staleRequestLeft) {
        // A flag left from before would reopen a make file every second: no polling then.
        ShowIniWriteError(*HandOverFile());
        return;
    }
    MForm->ExternProject.SetEnabled(true);
}

void LoadWindowLayout() {
    applyLayout(true);
}

void ArrangeWindows() {
    applyLayout(false);
}

bool SaveWindowLayout() {
    if (!ProgramIni) return true;
    platform::ini::IniFile::Batch layout(*ProgramIni);
    for (auto& w : layoutWindows()) {
        std::string p = w.prefix;
        const Geometry g =
            onScreen({w.form->Top(), w.form->Left(), w.form->Width(), w.form->Height()}, defaultGeometry(w));
        layout.WriteInteger("WINDOWS", p + "Top", g.top);
        layout.WriteInteger("WINDOWS", p + "Left", g.left);
        layout.WriteInteger("WINDOWS", p + "High", w.crossed ? g.width : g.height);
        layout.WriteInteger("WINDOWS", p + "Width", w.crossed ? g.height : g.width);
    }
    return layout.Commit();
}
