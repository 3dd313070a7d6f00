/*
 * Holds the analyzer's main window together with the start and end of the program. Menu items and
 * tool buttons share handlers, which reach the other windows through global form pointers and some
 * actions through function slots that may be empty. The start makes the main window, opens
 * settings and language, and then makes the remaining windows, which read both while they are
 * built. Window positions are applied once the windows exist and saved when the main window is
 * asked to close. At the end the forms are destroyed and the pointers, the symbol slot and the
 * language hook are cleared.
 */
#include "analyzer/forms/MQevUnit.h"

#include "analyzer/forms/MPrint.h"
#include "analyzer/forms/MSymManager.h"
#include "analyzer/forms/QevAFilter.h"
#include "analyzer/forms/QevAnalyse.h"
#include "analyzer/forms/QevAufzeichnung.h"
#include "analyzer/forms/QevDetail.h"
#include "analyzer/forms/QevDoku.h"
#include "analyzer/forms/QevDruckbereich.h"
#include "analyzer/forms/QevParameter.h"
#include "analyzer/forms/QevRecord.h"
#include "common/MException.h"
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MProgress.h"
#include "common/MStart.h"
#include "common/MSyntaxMessage.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"
#include "platform/ui/MessageBoxService.h"

#include <cstdio>
#include <filesystem>

// Null until RunMainBlock makes the form and again after DestroyForms, hence the tests before its
// use. The application object destroys the form, not this pointer.
TMForm* MForm = nullptr;
QevanoHandOvers HandOvers;

namespace {

std::unique_ptr<platform::fs::NamedMutex> instanceMutex; // held by the first instance for its whole run

// Returns the new child, so that it can be bound to a member and serve as the parent of further
// items.
ui::MenuItem& item(ui::MenuItem& parent, const char* name, const char* caption) {
    auto& i = parent.add<ui::MenuItem>(name);
    i.SetCaption(caption);
    return i;
}

constexpr int WindowWidth = 628;    // main window and the three windows below it
constexpr int WindowHeight = 425;   // the three windows below the main window
constexpr int BelowMainWindow = 84; // their top below the main window's

} // namespace

void RunHandOver(const std::function<void()>& handOver) {
    // Calling an empty std::function would throw; message 5380 is shown instead.
    if (handOver)
        handOver();
    else
        ShowMessageById(MsgNo(5380));
}

void SetPopupCaptions(ui::PopupMenu& menu) {
    for (auto* item : menu.Items()) {
        const std::string& name = item->Name();
        // Items are recognized by a part of their name, so a renamed item loses its caption here.
        // The tests are independent: a name containing both words ends up with the filter text,
        // which is set last.
        if (name.find("Parameter") != std::string::npos) item->SetCaption(LoadMessage(TextNo(818)));
        if (name.find("Filter") != std::string::npos) item->SetCaption(LoadMessage(TextNo(833)));
    }
}

std::span<const ControlRow> TMForm::Layout() {
    using K = ControlKind;
    // Static because the caller gets a span, which does not keep the rows alive.
    static const std::vector<ControlRow> rows = {
        {K::Panel, "ToolBar", "", 0, 0, 620, 37},        {K::Button, "BBOpen", "ToolBar", 4, 4, 32, 32},
        {K::Button, "BBSave", "ToolBar", 40, 4, 32, 32}, {K::Button, "BBSymbolik", "ToolBar", 76, 4, 32, 32},
        {K::Button, "BBQev", "ToolBar", 112, 4, 32, 32},
    };
    return rows;
}

std::span<const CaptionRow> TMForm::Captions() {
    using T = CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(29), "BBOpen"},           {TextNo(30), "BBSave"},
        {TextNo(31), "BBSymbolik"},       {TextNo(200), "BBOpen", T::Hint},
        {TextNo(204), "BBSave", T::Hint}, {TextNo(209), "BBSymbolik", T::Hint},
        {TextNo(217), "BBQev", T::Hint},
    };
    return rows;
}

namespace {
// Returns the form so that the call can stand in a member initializer.
ui::Form& built(ui::Form& f) {
    BuildControls(f, TMForm::Layout());
    return f;
}

// The menu captions by number (menu items are no controls of the caption table).
void setMenuCaptions(TMForm& f) {
    const std::pair<ui::MenuItem*, unsigned> menus[] = {
        {&f.MMenu_Datei, TextNo(10)},     {&f.MMenu_Neu, TextNo(11)},
        {&f.MMenu_Speichern, TextNo(12)}, {&f.MMenu_PrintOption, TextNo(15)},
        {&f.MMenu_Beenden, TextNo(18)},   {&f.MMenu_Bearbeiten, TextNo(20)},
        {&f.MMenu_Symbolik, TextNo(41)},  {&f.MMenu_Extras, TextNo(40)},
        {&f.MMenu_Deutsch, TextNo(49)},   {&f.MMenu_Englisch, TextNo(51)},
        {&f.MMenu_Analyser, TextNo(55)},  {&f.MMenu_Netzwerk, TextNo(56)},
        {&f.MMenu_Parameter, TextNo(57)}, {&f.MMenu_Filter, TextNo(58)},
        {&f.MMenu_Hilfe, TextNo(50)},     {&f.MMenu_HelpTopic, TextNo(52)},
        {&f.MMenu_Info, TextNo(54)},
    };
    for (auto [menu, number] : menus)
        menu->SetCaption(LoadMessage(number));
}
} // namespace

// The comma expressions do extra work at a fixed moment: the first builds the tool bar controls
// before the menu is added, and the two others add the separators N1 and N2 just before the item
// that follows them. Members are initialized in the order of their declaration in the class, not
// of this list, so that order decides when an item is added, and a parent menu has to be declared
// before its items.
TMForm::TMForm()
    : ui::Form("MForm"), MainMenu1((built(*this), add<ui::MainMenu>("MainMenu1"))),
      MMenu_Datei(item(MainMenu1, "MMenu_Datei", "&Datei")),
      MMenu_Neu(item(MMenu_Datei, "MMenu_Neu", "&Öffnen")),
      MMenu_Speichern(item(MMenu_Datei, "MMenu_Speichern", "&Speichern")),
      MMenu_PrintOption(
          (item(MMenu_Datei, "N1", "-"), item(MMenu_Datei, "MMenu_PrintOption", "Druckoptionen"))),
      MMenu_Beenden((item(MMenu_Datei, "N2", "-"), item(MMenu_Datei, "MMenu_Beenden", "&Beenden"))),
      MMenu_Bearbeiten(item(MainMenu1, "MMenu_Bearbeiten", "&Bearbeiten")),
      MMenu_Symbolik(item(MMenu_Bearbeiten, "MMenu_Symbolik", "&Symbolik")),
      MMenu_Extras(item(MainMenu1, "MMenu_Extras", "&Extras")),
      MMenu_Deutsch(item(MMenu_Extras, "MMenu_Deutsch", "&Deutsch")),
      MMenu_Englisch(item(MMenu_Extras, "MMenu_Englisch", "&Englisch")),
      MMenu_Analyser(item(MainMenu1, "MMenu_Analyser", "&Analyzer")),
      MMenu_Netzwerk(item(MMenu_Analyser, "MMenu_Netzwerk", "&Netzwerk")),
      MMenu_Parameter(item(MMenu_Analyser, "MMenu_Parameter", "&Parameter")),
      MMenu_Filter(item(MMenu_Analyser, "MMenu_Filter", "&Filter")),
      MMenu_Hilfe(item(MainMenu1, "MMenu_Hilfe", "&?")),
      MMenu_HelpTopic(item(MMenu_Hilfe, "MMenu_HelpTopic", "&Hilfethemen")),
      MMenu_Info(item(MMenu_Hilfe, "MMenu_Info", "&Info")), captions_([this] {
          ApplyCaptionRows(*this, Captions());
          setMenuCaptions(*this);
      }) {
    SetCaption(QevanoTitle);
    Menu = &MainMenu1;
    Border = ui::BorderStyle::Single;
    BorderIcons = ui::biSystemMenu | ui::biMinimize;
    HelpContext = 15;
    SetBounds(0, 0, WindowWidth, BelowMainWindow);
    MMenu_HelpTopic.ShortCut = "F1";
    // The program folder must be known by now, which is why RunMainBlock sets it before it makes
    // this window.
    const std::string icons = (std::filesystem::path(GetProgramDir()) / "icon").string();
    const std::pair<const char*, const char*> glyphs[] = {{"BBOpen", "open.xpm"},
                                                          {"BBSave", "save.xpm"},
                                                          {"BBSymbolik", "symbolik.xpm"},
                                                          {"BBQev", "start.xpm"}};
    for (auto [name, file] : glyphs)
        Need<ui::Button>(*this, name).Glyph = icons + "/" + file;

    // Wraps a function without arguments into the handler type of the menu items, which passes the
    // sender.
    auto on = [](ui::MenuItem& m, std::function<void()> f) {
        m.OnClick = [f = std::move(f)](ui::Component&) { f(); };
    };
    on(MMenu_Neu, [this] { MMenu_ProjektClick(); });
    on(MMenu_Speichern, [this] { MMenu_SpeichernClick(); });
    on(MMenu_PrintOption, [] { RunHandOver(HandOvers.PrintOptions); });
    on(MMenu_Beenden, [this] { Close(); });
    on(MMenu_Symbolik, [] { RunHandOver(HandOvers.Symbolik); });
    on(MMenu_Netzwerk, [this] { MMenu_NetzwerkClick(); });
    on(MMenu_Parameter, [] {
        if (QevParameterForm) QevParameterForm->ShowModal();
    });
    on(MMenu_Filter, [] {
        if (AnzeigeFilterForm) AnzeigeFilterForm->ShowModal();
    });
    on(MMenu_Deutsch, [] { SetGerman(); });
    on(MMenu_Englisch, [] { SetEnglish(); });
    on(MMenu_HelpTopic, [] { ui::application().HelpContext(1); });
    on(MMenu_Info, [] {
        if (StartForm) StartForm->ShowModal();
    });
    Need<ui::Button>(*this, "BBOpen").OnClick = [this](ui::Component&) { MMenu_ProjektClick(); };
    Need<ui::Button>(*this, "BBSave").OnClick = [this](ui::Component&) { MMenu_SpeichernClick(); };
    Need<ui::Button>(*this, "BBSymbolik").OnClick = [](ui::Component&) { RunHandOver(HandOvers.Symbolik); };
    Need<ui::Button>(*this, "BBQev").OnClick = [this](ui::Component&) { MMenu_NetzwerkClick(); };
    // The hook captures this form, so it must not outlive it; DestroyForms clears it. The two
    // language items are ticked as opposites, and the help file is set again because German and
    // English have their own.
    SetLanguageMenuHook([this](bool german) {
        MMenu_Deutsch.SetChecked(german);
        MMenu_Englisch.SetChecked(!german);
        ui::application().HelpFile = ApplicationHelpFile;
    });
    // Saving at the query, before the window closes, finds the forms still alive with their final
    // bounds. The handler leaves the bool argument as it was and so raises no objection to
    // closing.
    OnCloseQuery = [](ui::Component&, bool&) { WriteWindowPositions(); };
    // Closing the main window ends the program, even with other windows open.
    OnClose = [](ui::Component&, ui::CloseAction&) { ui::application().Terminate(); };
}

void TMForm::MMenu_ProjektClick() {
    if (!AufzeichnungForm) return;
    const int status = AufzeichnungForm->LoadCaptureFile();
    if (status == 0) {
        // The load analysed the whole file already; the capture window and the list show it.
        AufzeichnungForm->Show();
        if (AnalyseForm) AnalyseForm->Show();
        return;
    }
    // A cancelled dialog is no failure; a failure was said by the load.
}

void TMForm::MMenu_SpeichernClick() {
    if (!AufzeichnungForm) return;
    // A status other than 0 is the number of the message to show. Loading differs: there the
    // called form has reported the failure itself.
    if (const int status = AufzeichnungForm->SaveCaptureFile())
        ShowMessageById(static_cast<unsigned>(status));
}

void TMForm::MMenu_NetzwerkCaptions() {
    if (AufzeichnungForm) AufzeichnungForm->ShowFilterCaption();
    if (AnalyseForm) AnalyseForm->ShowFilterCaption();
}

void TMForm::MMenu_NetzwerkClick() {
    // The filter captions are brought up to date before the capture window appears.
    MMenu_NetzwerkCaptions();
    // The info window of the start-up gives way to the working window.
    if (StartForm) StartForm->EndStartUpShow();
    if (!AufzeichnungForm) return;
    AufzeichnungForm->ShowRecordBox();
    AufzeichnungForm->Show();
}

bool CheckSingleInstance() {
    auto mutex = std::make_unique<platform::fs::NamedMutex>(QevanoMutexName);
    switch (mutex->tryAcquire()) {
    case platform::fs::NamedMutex::State::Owned:
        // Moving the mutex into the file-level pointer keeps it held after this function returns;
        // left in the local variable, it would be destroyed here and a second instance could
        // start.
        instanceMutex = std::move(mutex);
        return true;
    case platform::fs::NamedMutex::State::Unavailable:
        // The local mutex object is dropped in this case, so instanceMutex stays empty and nothing
        // is held for this run.
        return true; // no mutex file can be made: run rather than refuse to start
    case platform::fs::NamedMutex::State::HeldElsewhere:
        break;
    }
    std::fprintf(stderr, "%s\n", AlreadyRunningText);
    return false;
}

void ReleaseSingleInstance() {
    // Does nothing when no mutex is held, so it may also be called after a start without one.
    instanceMutex.reset();
}

void ShowAlreadyRunning() {
    ui::BoxRequest r;
    r.kind = ui::BoxKind::Error;
    r.text = AlreadyRunningText;
    r.caption = QevanoTitle;
    ui::messageBoxes().show(r);
}

void ReadWindowPositions() {
    auto& app = ui::application();
    const bool small = app.ScreenHeight < 600;
    // Centres the main window and the window below it as one block. A screen of 1280 by 800 gives
    // a top of (800 - 84 - 425) / 2 = 145 and a left of (1280 - 628) / 2 = 326. Below a height of
    // 600 both start at 0.
    const int defaultTop = small ? 0 : (app.ScreenHeight - BelowMainWindow - WindowHeight) / 2;
    const int defaultLeft = small ? 0 : (app.ScreenWidth - WindowWidth) / 2;
    // Without a settings file the default is the answer, so the windows still get usable bounds.
    auto read = [](const char* key, int def) {
        return ProgramIni ? ProgramIni->ReadInteger("WINDOWS", key, def) : def;
    };
    // The main window's values are read first because the defaults of the other windows build on
    // them: with a main top of 100 a window without a stored top goes to 184.
    const int top = read("MFormTop", defaultTop);
    const int left = read("MFormLeft", defaultLeft);
    const int width = read("MFormWidth", WindowWidth);
    // The height is not taken from the settings; the window keeps the one its constructor set.
    if (MForm) MForm->SetBounds(left, top, width, MForm->Height());
    // The keys ending in High hold the windows' widths and those ending in Width their heights.
    const std::pair<ui::Form*, const char*> windows[] = {
        {AufzeichnungForm, "Aufzeichnung"}, {AnalyseForm, "Analyse"}, {DetailForm, "Detail"}};
    for (auto [form, prefix] : windows) {
        if (!form) continue;
        const std::string p = prefix;
        form->SetBounds(read((p + "Left").c_str(), left), read((p + "Top").c_str(), top + BelowMainWindow),
                        read((p + "High").c_str(), WindowWidth), read((p + "Width").c_str(), WindowHeight));
    }
}

void WriteWindowPositions() {
    if (!ProgramIni || !MForm) return;
    // The values of all windows go into one batch, so there is a single commit and at most one
    // error message from it.
    platform::ini::IniFile::Batch batch(*ProgramIni);
    batch.WriteInteger("WINDOWS", "MFormTop", MForm->Top());
    batch.WriteInteger("WINDOWS", "MFormLeft", MForm->Left());
    batch.WriteInteger("WINDOWS", "MFormWidth", MForm->Width());
    batch.WriteInteger("WINDOWS", "MFormHigh", MForm->Height());
    const std::pair<ui::Form*, const char*> windows[] = {
        {AufzeichnungForm, "Aufzeichnung"}, {AnalyseForm, "Analyse"}, {DetailForm, "Detail"}};
    for (auto [form, prefix] : windows) {
        if (!form) continue;
        const std::string p = prefix;
        batch.WriteInteger("WINDOWS", p + "Top", form->Top());
        batch.WriteInteger("WINDOWS", p + "Left", form->Left());
        // Width goes under High and height under Width, matching ReadWindowPositions. Changing one
        // side alone would exchange width and height at the next start, as would changing both
        // with a settings file already written.
        batch.WriteInteger("WINDOWS", p + "High", form->Width());
        batch.WriteInteger("WINDOWS", p + "Width", form->Height());
    }
    if (!batch.Commit()) ShowIniWriteError(*ProgramIni);
}

// The order of the steps matters: paths before the main window, settings before the language, both
// before the other windows, and the bounds before anything is shown.
void RunMainBlock(const std::string& programFolder, const std::function<void()>& paint) {
    auto& app = ui::application();
    app.Title = QevanoTitle;
    // Installed ahead of the window creation, so the steps below already run with the handler in
    // place.
    InstallApplicationExceptionHandler();
    // The paths record: project folder and file, program folder, exchange folder and file.
    SetProgramDir(programFolder);
    SetProjectPath(programFolder, "cp.kpj");
    SetExchangeFile(programFolder, "cp.tpx", 0);
    MGlobalRecord.ProjectOpen = 0;
    SetLanguageHelpFiles("\\Help\\Qevano_d.HLP", "\\Help\\Qevano_e.HLP");
    // Qevano's libraries: the shared texts with its own under the numbers other programs use otherwise.
    SetLanguageFolder("Language/qevano");
    // Made before the language is loaded, because its constructor installs the hook that ticks the
    // language item and sets the help file.
    MForm = &app.CreateForm<TMForm>();
    // The settings file and the language (the switch of the menu is not written back).
    OpenProgramIni();
    MGlobalRecord.LanguageLibrary.clear(); // a value of Language that names no language loads none
    ReadProgramIni();
    LoadLanguageDll();
    app.HelpFile = ApplicationHelpFile;
    // The windows read the settings file and the language library while they are made; the capture
    // window reads the parameter and filter dialogs.
    AnzeigeFilterForm = &app.CreateForm<TAnzeigeFilterForm>();
    QevParameterForm = &app.CreateForm<TQevParameterForm>();
    // The Values of both dialogs are passed to the constructor, so the two pointers must be set by
    // now.
    AufzeichnungForm = &app.CreateForm<TAufzeichnungForm>(QevParameterForm->Values, AnzeigeFilterForm->Values,
                                                          programFolder);
    RecordForm = &app.CreateForm<TRecordForm>();
    AnalyseForm = &app.CreateForm<TAnalyseForm>();
    DetailForm = &app.CreateForm<TDetailForm>();
    ProgressForm = &app.CreateForm<TProgressForm>();
    MessageForm = &app.CreateForm<TMessageForm>();
    SymManagerForm = &app.CreateForm<TSymManagerForm>();
    // The symbol manager is called without a null test. The slot is therefore filled after that
    // form is made, and DestroyForms empties it again; in between, the menu item and the tool
    // button both lead here.
    HandOvers.Symbolik = [] {
        if (StartForm) StartForm->EndStartUpShow();
        SymManagerForm->Symbolik();
    };
    PrintForm = &app.CreateForm<TPrintForm>();
    DruckBereichForm = &app.CreateForm<TDruckBereichForm>();
    CreatePrintModules();
    StartForm = &app.CreateForm<TStartForm>(
        QevanoVersionText, (std::filesystem::path(programFolder) / "icon" / "start.xpm").string());
    // F8 does not close the info window; any other key does.
    StartForm->OnKeyDown = [](ui::Component& sender, std::uint16_t& key, unsigned) {
        // Function keys have consecutive codes, so F1 + 7 is F8.
        if (key != ui::VK_F1 + 7) static_cast<ui::Form&>(sender).Close();
    };
    // ShowMainWindows.
    ReadWindowPositions();
    // Waits until the last form exists, so that one call reaches them together.
    TranslateAllForms();
    MForm->Show();
    StartForm->ShowAtStartUp();
    // The callback is optional; an empty one is skipped.
    if (paint) paint();
    MGlobalRecord.ProjectOpen = 0;
}

void DestroyForms() {
    // The print modules go first, while the forms still exist.
    DestroyPrintModules();
    ui::application().DestroyForms();
    // From the destruction of the forms until these assignments the pointers dangle, so nothing
    // that uses them may run in between. Afterwards the null tests in the handlers and in the
    // position functions work again.
    MForm = nullptr;
    AufzeichnungForm = nullptr;
    AnalyseForm = nullptr;
    DetailForm = nullptr;
    QevParameterForm = nullptr;
    AnzeigeFilterForm = nullptr;
    RecordForm = nullptr;
    StartForm = nullptr;
    ProgressForm = nullptr;
    PrintForm = nullptr;
    DruckBereichForm = nullptr;
    SymManagerForm = nullptr;
    MessageForm = nullptr;
    // An emptied slot makes RunHandOver show its message; the old function would call the symbol
    // manager through a null pointer.
    HandOvers.Symbolik = nullptr;
    // The hook still refers to the destroyed main form, and a language switch must not reach it.
    SetLanguageMenuHook(nullptr);
}
