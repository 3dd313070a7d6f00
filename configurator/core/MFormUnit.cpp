#include "configurator/core/MFormUnit.h"

#include "common/MConst.h"
#include "common/MException.h"
#include "common/MIni.h"
#include "common/MLanguage.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MStart.h"
#include "configurator/core/DBForm.h"
#include "configurator/core/EAMapForm.h"
#include "configurator/core/MOpenFor.h"
#include "configurator/core/MProgress.h"
#include "configurator/core/MProjekt.h"
#include "configurator/core/MSyntaxMessage.h"
#include "configurator/reports/NodeReports.h"
#include "configurator/reports/RepCPUDetail.h"
#include "configurator/reports/RepCPUListe.h"
#include "configurator/tools/ToolEigenschaften.h"
#include "configurator/tools/ToolOptions.h"
#include "configurator/core/TVForm1.h"
#include "platform/fs/fs.h"
#include "platform/fs/lock.h"

#include <cstdio>
#include <memory>

TMForm* MForm = nullptr;
std::vector<std::string> CommandLine;

namespace {

const char* const MutexName = "tpx2000Mutex";
std::unique_ptr<platform::fs::NamedMutex> instanceMutex; // held by the first instance for its whole run

ui::MenuItem& item(ui::MenuItem& parent, const char* name, const char* caption) {
    auto& i = parent.add<ui::MenuItem>(name);
    i.SetCaption(caption);
    return i;
}

ui::Button& toolButton(ui::Panel& bar, const char* name, const char* glyph) {
    auto& b = bar.add<ui::Button>(name);
    b.Glyph = glyph;
    return b;
}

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

void applyLayout(bool fromFile) {
    auto& app = ui::application();
    for (auto& w : layoutWindows()) {
        Geometry g = w.form == MForm ? mainWindowDefault(app.ScreenWidth, app.ScreenHeight)
                                     : lowerDefault(w, app.ScreenHeight);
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

bool CheckSingleInstance(const std::vector<std::string>& args) {
    auto mutex = std::make_unique<platform::fs::NamedMutex>(MutexName);
    switch (mutex->tryAcquire()) {
    case platform::fs::NamedMutex::State::Owned:
        instanceMutex = std::move(mutex);
        return true;
    case platform::fs::NamedMutex::State::Unavailable:
        return true; // no mutex file can be made: run rather than refuse to start
    case platform::fs::NamedMutex::State::HeldElsewhere:
        break;
    }
    if (args.size() >= 3) {
        platform::ini::IniFile handOver(
            platform::fs::resolve(platform::fs::executableDir(), HandOverFileName));
        // Both keys in one replace: the running Topaxa never sees the flag with another make file.
        platform::ini::IniFile::Batch makeFile(handOver);
        makeFile.WriteString("ZARO", "Makefile", args[2]);
        makeFile.WriteInteger("ZARO", "NewMakefile", 1);
        if (!makeFile.Commit())
            std::fprintf(stderr, "The make file %s cannot be handed over: %s cannot be written\n",
                         args[2].c_str(), handOver.fileName().c_str());
    }
    return false;
}

void ReleaseSingleInstance() {
    instanceMutex.reset();
}

// --- the main window ---

// The menus are made in menu order by the member initializers; where a separator precedes an item,
// "(separator, item)" makes the separator first and binds the member to the item.

TMForm::TMForm()
    : ui::Form("MForm"), ToolBar(add<ui::Panel>("ToolBar")), BBOpen(toolButton(ToolBar, "BBOpen", "open")),
      BBClose(toolButton(ToolBar, "BBClose", "close")), BBSave(toolButton(ToolBar, "BBSave", "save")),
      BBPrint(toolButton(ToolBar, "BBPrint", "print")), BBPage(toolButton(ToolBar, "BBPage", "page")),
      BBSymbolik(toolButton(ToolBar, "BBSymbolik", "symbolik")),
      BBCpTrans(toolButton(ToolBar, "BBCpTrans", "cptrans")),
      BBCpTest(toolButton(ToolBar, "BBCpTest", "cptest")), Picture(ToolBar.add<ui::Image>("Picture")),
      MainMenu(add<ui::MainMenu>("MainMenu")), MMenu_Datei(item(MainMenu, "MMenu_Datei", "&Datei")),
      MMenu_Neu(item(MMenu_Datei, "MMenu_Neu", "&Neu")),
      MMenu_Speichern(item(MMenu_Datei, "MMenu_Speichern", "&Speichern")),
      MMenu_Speichern_Unter(item(MMenu_Datei, "MMenu_Speichern_Unter", "Speichern &unter")),
      MMenu_Schliessen(item(MMenu_Datei, "MMenu_Schliessen", "S&chließen")),
      MMenu_PrintOption(
          (item(MMenu_Datei, "N1", "-"), item(MMenu_Datei, "MMenu_PrintOption", "Druckoptionen"))),
      MMenu_Page(item(MMenu_Datei, "MMenu_Page", "Seitenansicht")),
      MMenu_Print(item(MMenu_Datei, "MMenu_Print", "&Drucken")),
      MMenu_Beenden((item(MMenu_Datei, "N2", "-"), item(MMenu_Datei, "MMenu_Beenden", "&Beenden"))),
      MMenu_Bearbeiten(item(MainMenu, "MMenu_Bearbeiten", "&Bearbeiten")),
      MMenu_Symbolik(item(MMenu_Bearbeiten, "MMenu_Symbolik", "&Symbolik")),
      MMenu_Online(item(MainMenu, "MMenu_Online", "&Online")),
      MMenu_Transfer_Cp(item(MMenu_Online, "MMenu_Transfer_Cp", "&Transfer")),
      MMenu_Test_Cp(item(MMenu_Online, "MMenu_Test_Cp", "T&est")),
      MMenu_Extras(item(MainMenu, "MMenu_Extras", "&Extras")),
      MMenu_Form(item(MMenu_Extras, "MMenu_Form", "&Fenster")),
      MMenu_Deutsch((item(MMenu_Extras, "N3", "-"), item(MMenu_Extras, "MMenu_Deutsch", "&Deutsch"))),
      MMenu_Englisch(item(MMenu_Extras, "MMenu_Englisch", "&Englisch")),
      CPU((item(MMenu_Extras, "N4", "-"), item(MMenu_Extras, "CPU", "&SystemQ20"))),
      Eth(item(MMenu_Extras, "Eth", "Ether&net")), Profi(item(MMenu_Extras, "Profi", "&Profibus")),
      MMenu_Tools(item(MainMenu, "MMenu_Tools", "Tools")), M_Tools(item(MMenu_Tools, "M_Tools", "Tools...")),
      MMenu_Hilfe(item(MainMenu, "MMenu_Hilfe", "&?")),
      MMenu_HelpTopic(item(MMenu_Hilfe, "MMenu_HelpTopic", "&Hilfethemen")),
      MMenu_Info(item(MMenu_Hilfe, "MMenu_Info", "&Info")), SaveDialog(add<ui::SaveDialog>("SaveDialog")),
      OpenDialog(add<ui::OpenDialog>("OpenDialog")), MPrintDialog(add<ui::PrintDialog>("MPrintDialog")),
      ExternProject(add<ui::Timer>("ExternProject")) {
    SetCaption(ProductName);
    Menu = &MainMenu;
    Border = ui::BorderStyle::Single;
    HelpContext = 17;
    BBOpen.HelpContext = 17;
    SetBounds(0, 0, 628, 86);
    ToolBar.SetBounds(0, 0, 628, 40);
    int left = 4;
    for (auto* b : {&BBOpen, &BBClose, &BBSave, &BBPrint, &BBPage, &BBSymbolik, &BBCpTrans, &BBCpTest}) {
        b->SetBounds(left, 4, 32, 32);
        left += 36;
    }
    Picture.SetBounds(628 - 140, 2, 136, 36);
    Picture.SetCaption(ProductName);

    CPU.ShortCut = "Ctrl+S";
    Eth.ShortCut = "Ctrl+N";
    Profi.ShortCut = "Ctrl+P";
    Eth.SetChecked(true);
    MMenu_HelpTopic.ShortCut = "F1";

    SaveDialog.Title = "Projekt";
    SaveDialog.DefaultExt = "kpj";
    SaveDialog.Filter = " ProjektDatei ( *.kpj)|*.kpj";
    OpenDialog.Title = "Projekt ";
    OpenDialog.DefaultExt = "kpj";
    OpenDialog.Filter = " Projekt Datei  (*.kpj )|*.kpj";
    ExternProject.SetInterval(1000);
    ExternProject.SetEnabled(false);

    auto on = [this](void (TMForm::*handler)()) {
        return [this, handler](ui::Component&) { (this->*handler)(); };
    };
    BBOpen.OnClick = MMenu_Neu.OnClick = on(&TMForm::MMenu_ProjektClick);
    BBSave.OnClick = MMenu_Speichern.OnClick = on(&TMForm::MMenu_SpeichernClick);
    MMenu_Speichern_Unter.OnClick = [](ui::Component&) { SaveProjectAs(); };
    BBClose.OnClick = MMenu_Schliessen.OnClick = [](ui::Component&) { CloseProject(); };
    MMenu_Beenden.OnClick = [this](ui::Component&) { Close(); };
    MMenu_PrintOption.OnClick = [](ui::Component&) {
        if (auto* f = commandForm("PrintForm")) {
            f->Position = ui::FormPosition::ScreenCenter;
            f->PlaceOnScreen(ui::application().ScreenWidth, ui::application().ScreenHeight);
            f->ShowModal();
        }
    };
    BBPage.OnClick = MMenu_Page.OnClick = on(&TMForm::MMenu_PageClick);
    BBPrint.OnClick = MMenu_Print.OnClick = on(&TMForm::MMenu_PrintClick);
    BBSymbolik.OnClick = MMenu_Symbolik.OnClick = on(&TMForm::MMenu_SymbolikClick);
    BBCpTrans.OnClick = MMenu_Transfer_Cp.OnClick = on(&TMForm::MMenu_Transfer_CpClick);
    BBCpTest.OnClick = MMenu_Test_Cp.OnClick = on(&TMForm::MMenu_Test_CpClick);
    MMenu_Form.OnClick = [](ui::Component&) { ArrangeWindows(); };
    MMenu_Deutsch.OnClick = [](ui::Component&) { SetGerman(); };
    MMenu_Englisch.OnClick = [](ui::Component&) { SetEnglish(); };
    CPU.OnClick = on(&TMForm::CPUClick);
    Eth.OnClick = on(&TMForm::EthClick);
    Profi.OnClick = on(&TMForm::ProfiClick);
    M_Tools.OnClick = on(&TMForm::M_ToolsClick);
    MMenu_HelpTopic.OnClick = [](ui::Component&) { ui::application().HelpContext(1); };
    MMenu_Info.OnClick = [](ui::Component&) {
        if (!StartForm) return;
        StartForm->Position = ui::FormPosition::ScreenCenter;
        StartForm->PlaceOnScreen(ui::application().ScreenWidth, ui::application().ScreenHeight);
        StartForm->ShowModal();
    };
    ExternProject.OnTimer = on(&TMForm::ExternProjectTimer);

    OnShow = [this](ui::Component&) {
        bool profi = Profi.Checked();
        BBCpTrans.SetEnabled(true);
        BBCpTest.SetEnabled(!profi);
        if (profi) {
            MMenu_Transfer_Cp.SetEnabled(true);
            MMenu_Test_Cp.SetEnabled(false);
        }
    };
    // While a record is being edited the main window is disabled: it does not close then, so the typed
    // change is neither dropped nor saved unasked; OK or cancel on the parameter form ends the edit.
    OnCloseQuery = [](ui::Component&, bool& canClose) {
        if (TVForm1 && TVForm1->Editing()) canClose = false;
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

TMForm::~TMForm() {
    SetLanguageMenuHook(nullptr);
    SetRecentProjectHooks({});
}

std::span<const CaptionRow> TMForm::CaptionRows() {
    using enum CaptionTarget;
    static const CaptionRow rows[] = {
        {TextNo(10), "MMenu_Datei"},       {TextNo(11), "MMenu_Neu"},
        {TextNo(12), "MMenu_Speichern"},   {TextNo(13), "MMenu_Speichern_Unter"},
        {TextNo(14), "MMenu_Schliessen"},  {TextNo(15), "MMenu_PrintOption"},
        {TextNo(16), "MMenu_Page"},        {TextNo(17), "MMenu_Print"},
        {TextNo(18), "MMenu_Beenden"},     {TextNo(20), "MMenu_Bearbeiten"},
        {TextNo(41), "MMenu_Symbolik"},    {TextNo(26), "MMenu_Online"},
        {TextNo(30), "MMenu_Transfer_Cp"}, {TextNo(32), "MMenu_Test_Cp"},
        {TextNo(40), "MMenu_Extras"},      {TextNo(46), "MMenu_Form"},
        {TextNo(49), "MMenu_Deutsch"},     {TextNo(51), "MMenu_Englisch"},
        {TextNo(50), "MMenu_Hilfe"},       {TextNo(52), "MMenu_HelpTopic"},
        {TextNo(54), "MMenu_Info"},        {TextNo(200), "BBOpen", Hint},
        {TextNo(202), "BBClose", Hint},    {TextNo(204), "BBSave", Hint},
        {TextNo(206), "BBPrint", Hint},    {TextNo(208), "BBPage", Hint},
        {TextNo(209), "BBSymbolik", Hint}, {TextNo(214), "BBCpTrans", Hint},
        {TextNo(215), "BBCpTest", Hint},
    };
    return rows;
}

void TMForm::SetCaptions() {
    ApplyCaptionRows(*this, CaptionRows());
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
            TVForm1->PrintAllNodes();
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
    OpenExternalMakeFile(handOver->ReadString("ZARO", "Makefile", ""));
    if (!handOver->WriteInteger("ZARO", "NewMakefile", 0)) {
        // The flag stays set: polling on would open the same make file every second.
        ExternProject.SetEnabled(false);
        ShowIniWriteError(*handOver);
    }
}

MainWindowCommands PrintCommands;

// --- start-up ---

void CreateMainForms() {
    auto& app = ui::application();
    MForm = &app.CreateForm<TMForm>();
    DBForm = &app.CreateForm<TDBForm>();
    MessageForm = &app.CreateForm<TMessageForm>();
    TVForm1 = &app.CreateForm<TTVForm1>();
    app.CreateForm<TReportCPUListe>();
    EAMapForm = &app.CreateForm<TEAMapForm>();
    app.CreateForm<TReportCPUDetail>();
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
    // The reports, online windows, symbol manager, print options and tool windows join here, in the
    // order of the main block, as they are built.
    auto& app = ui::application();
    ProgressForm = &app.CreateForm<TProgressForm>();
    CreateReportForms();
    app.CreateForm<TToolOptionForm>();
    app.CreateForm<TToolForm>();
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
    ToolOptionForm = nullptr;
    ToolForm = nullptr;
    ForgetReportForms();
}

void ProcessCommandLine() {
    if (CommandLine.size() < 3) return;
    OpenExternalMakeFile(CommandLine[2]);
    auto handOver = HandOverFile();
    if (!handOver->WriteInteger("ZARO", "NewMakefile", 0)) {
        // A flag left from before would reopen a make file every second: no polling then.
        ShowIniWriteError(*handOver);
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
        layout.WriteInteger("WINDOWS", p + "Top", w.form->Top());
        layout.WriteInteger("WINDOWS", p + "Left", w.form->Left());
        layout.WriteInteger("WINDOWS", p + "High", w.crossed ? w.form->Width() : w.form->Height());
        layout.WriteInteger("WINDOWS", p + "Width", w.crossed ? w.form->Height() : w.form->Width());
    }
    return layout.Commit();
}
