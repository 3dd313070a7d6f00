/*
 * Runs the main window of the program, from start-up and settings through editing a configuration
 * text to printing its labels. Tables of rows describe controls, buttons, menus and captions; a
 * command name shared by a menu row and a button row leads both to one handler. Loading and saving
 * keep a copy of the lines, and comparing it with the memo decides whether the user is asked
 * before text is lost. A print or preview takes options and font, builds the label table from the
 * memo and hands the report to the output. RunCorla must create the parts in its order, and
 * DestroyCorla takes them down again.
 */
#include "tools/corla/MForm.h"

#include "common/MException.h"
#include "common/MIni.h"
#include "common/MMessage.h"
#include "common/MPath.h"
#include "common/MStart.h"
#include "platform/bytes/codepage.h"
#include "platform/fs/fs.h"
#include "platform/fs/userfile.h"
#include "platform/process/process.h"
#include "platform/report/ReportOutput.h"
#include "platform/ui/MessageBoxService.h"
#include "tools/corla/LabelTable.h"
#include "tools/corla/MOptionen.h"
#include "tools/corla/S7Cnf.h"

#include <filesystem>
#include <memory>

// These pointers own nothing: the application holds the form, and the two unique_ptrs below hold
// the other objects. RunCorla sets them and DestroyCorla clears them.
TMainForm* MainForm = nullptr;
TDataModule1* DataModule1 = nullptr;
TReportEtikett1* ReportEtikett1 = nullptr;

namespace {

// The report is built on the data module's table, so it has to go first. Declaring it second gives
// that order at program exit as well.
std::unique_ptr<TDataModule1> dataModule;
std::unique_ptr<TReportEtikett1> report;

constexpr int MainWidth = 628;
constexpr int MainHeight = 460;

// The panel with the picture and the five buttons above the memo, the status bar below it.
const ControlRow Controls[] = {
    {ControlKind::Panel, "Panel1", "", 0, 0, 620, 44},
    {ControlKind::Image, "Image1", "Panel1", 4, 4, 36, 36},
    {ControlKind::Memo, "Memo", "", 0, 44, 620, 346},
    {ControlKind::StatusBar, "StatusBar1", "", 0, 390, 620, 22},
};

// The order of the rows counts: DesignCaptions and the caption numbers in Captions are matched to
// them by position. The last column is the command name.
const ToolButtonRow Buttons[] = {
    {"BLaden", "Panel1", 48, 4, 110, 36, "open", TextNo(124), "Laden"},
    {"BSpeichern", "Panel1", 160, 4, 110, 36, "save", TextNo(125), "Sichern"},
    {"BDrucken", "Panel1", 272, 4, 110, 36, "print", TextNo(126), "Drucken"},
    {"BAnsicht", "Panel1", 384, 4, 110, 36, "page", TextNo(127), "Seitenansicht"},
    {"BSchriftart", "Panel1", 496, 4, 110, 36, "logo", TextNo(128), "Schriftart"},
};

// The second column names the parent item, and a parent stands before its children. The "-" rows
// are separators and carry no text number, which is how Captions skips them.
const MenuRow Menus[] = {
    {"Datei", "", "&Datei", TextNo(100)},
    {"Laden", "Datei", "&Laden", TextNo(101), "", "Laden"},
    {"Sichern", "Datei", "&Sichern", TextNo(102), "", "Sichern"},
    {"N1", "Datei", "-"},
    {"Drucken", "Datei", "&Drucken", TextNo(104), "", "Drucken"},
    {"Seitenansicht", "Datei", "Seiten&ansicht", TextNo(103), "", "Seitenansicht"},
    {"N2", "Datei", "-"},
    {"Beenden", "Datei", "&Beenden", TextNo(105), "", "Beenden"},
    {"Extras", "", "&Extras", TextNo(109)},
    {"Optionen", "Extras", "&Optionen", TextNo(108), "", "Optionen"},
    {"Schriftart", "Extras", "&Schriftart", TextNo(107), "", "Schriftart"},
    {"N3", "Extras", "-"},
    {"Deutsch", "Extras", "&Deutsch", TextNo(110), "", "Deutsch"},
    {"Englisch", "Extras", "&Englisch", TextNo(111), "", "Englisch"},
    {"Hilfe", "", "&Hilfe", TextNo(116)},
    {"Hilfethemen", "Hilfe", "&Hilfethemen", TextNo(117), "", "Hilfethemen"},
    {"Ueber", "Hilfe", "&Über", TextNo(118), "", "Ueber"},
};

// Shown until the captions of the loaded language are applied; same order as Buttons.
const char* const DesignCaptions[] = {"Laden", "Speichern", "Drucken", "Ansicht", "Schriftart"};

// Creates the controls and returns the form, so that it can run inside the constructor's
// initializer list.
ui::Form& built(ui::Form& f) {
    BuildControls(f, Controls);
    BuildToolButtons(f, Buttons);
    auto& menu = f.add<ui::MainMenu>("MainMenu1");
    BuildMenu(menu, Menus);
    f.Menu = &menu;
    return f;
}

ui::MenuItem& item(ui::Form& f, const char* name) {
    return Need<ui::MenuItem>(f, name);
}

} // namespace

std::span<const ControlRow> TMainForm::Layout() {
    return Controls;
}
std::span<const MenuRow> TMainForm::MenuLayout() {
    return Menus;
}
std::span<const ToolButtonRow> TMainForm::ToolButtons() {
    return Buttons;
}

// The rows are put together on the first call and kept in a static vector, so the returned span
// stays valid.
std::span<const CaptionRow> TMainForm::Captions() {
    // The menus' captions and the buttons' hints from their rows, the buttons' captions 119 to 123.
    static const std::vector<CaptionRow> rows = [] {
        std::vector<CaptionRow> all;
        for (const auto& row : Menus)
            if (row.text) all.push_back({row.text, row.name});
        const unsigned captions[] = {TextNo(119), TextNo(120), TextNo(121), TextNo(122), TextNo(123)};
        // By position: BLaden gets 119, and so on to BSchriftart with 123.
        for (std::size_t i = 0; i < std::size(Buttons); ++i)
            all.push_back({captions[i], Buttons[i].name});
        // A button appears twice under the same name; the target tells its hint from its caption.
        for (const auto& row : Buttons)
            all.push_back({row.hint, row.name, CaptionTarget::Hint});
        all.push_back({TextNo(7457), "OpenDialog1"});
        all.push_back({TextNo(7458), "SaveDialog1"});
        return all;
    }();
    return rows;
}

// Panel1 is the first member, and the comma expression builds all controls before its reference is
// bound; the lookups after it would otherwise find nothing. The caption callback is registered
// last, when everything it may touch exists, and being the last member it is also removed first.
TMainForm::TMainForm()
    : ui::Form("MainForm"), Panel1((built(*this), Need<ui::Panel>(*this, "Panel1"))),
      Image1(Need<ui::Image>(*this, "Image1")), Memo(Need<ui::Memo>(*this, "Memo")),
      StatusBar1(Need<ui::StatusBar>(*this, "StatusBar1")), BLaden(Need<ui::Button>(*this, "BLaden")),
      BSpeichern(Need<ui::Button>(*this, "BSpeichern")), BDrucken(Need<ui::Button>(*this, "BDrucken")),
      BAnsicht(Need<ui::Button>(*this, "BAnsicht")), BSchriftart(Need<ui::Button>(*this, "BSchriftart")),
      MainMenu1(Need<ui::MainMenu>(*this, "MainMenu1")), Datei(item(*this, "Datei")),
      Laden(item(*this, "Laden")), Sichern(item(*this, "Sichern")), Drucken(item(*this, "Drucken")),
      Seitenansicht(item(*this, "Seitenansicht")), Beenden(item(*this, "Beenden")),
      Extras(item(*this, "Extras")), Optionen(item(*this, "Optionen")), Schriftart(item(*this, "Schriftart")),
      Deutsch(item(*this, "Deutsch")), Englisch(item(*this, "Englisch")), Hilfe(item(*this, "Hilfe")),
      Hilfethemen(item(*this, "Hilfethemen")), Ueber(item(*this, "Ueber")),
      OpenDialog1(add<ui::OpenDialog>("OpenDialog1")), SaveDialog1(add<ui::SaveDialog>("SaveDialog1")),
      FontDialog1(add<ui::FontDialog>("FontDialog1")), PrintDialog1(add<ui::PrintDialog>("PrintDialog1")),
      captions_([this] { ApplyCaptionRows(*this, Captions()); }) {
    SetCaption(CorlaCaption);
    Position = ui::FormPosition::ScreenCenter;
    HelpContext = 11;
    SetBounds(0, 0, MainWidth, MainHeight);
    OpenDialog1.Filter = " Projekt Datei  (*.cfg )|*.cfg";
    OpenDialog1.Title = "Laden";
    SaveDialog1.Title = "Speichern";
    Memo.WordWrap = false; // the configuration lines scroll both ways
    const auto icons = std::filesystem::path(GetProgramDir()) / "icon";
    Image1.Stretch = true;
    Image1.SetPicture((icons / "logo.xpm").string());
    for (std::size_t i = 0; i < std::size(Buttons); ++i) {
        auto& b = Need<ui::Button>(*this, Buttons[i].name);
        b.Glyph = (icons / (std::string(Buttons[i].glyph) + ".xpm")).string();
        b.BitBtn = true; // the caption beside the picture
        b.SetCaption(DesignCaptions[i]);
    }
    // The menu item "Laden" and the button BLaden both carry the command "Laden", so one entry
    // here serves both. A new command needs its name in the row and in this list.
    BindCommands(*this, Menus, Buttons,
                 {{"Laden", [this] { LadenClick(); }},
                  {"Sichern", [this] { SichernClick(); }},
                  {"Drucken", [this] { DruckenClick(); }},
                  {"Seitenansicht", [this] { SeitenansichtClick(); }},
                  {"Beenden", [this] { BeendenClick(); }},
                  {"Optionen", [this] { OptionenClick(); }},
                  {"Schriftart", [this] { SchriftartClick(); }},
                  {"Deutsch", [this] { DeutschClick(); }},
                  {"Englisch", [this] { EnglischClick(); }},
                  {"Hilfethemen", [this] { HilfethemenClick(); }},
                  {"Ueber", [this] { UeberClick(); }}});
    // Matches the "German" that ReadProgramIni falls back on.
    Deutsch.SetChecked(true);
    OnCreate = [this](ui::Component&) { FormCreate(); };
    OnCloseQuery = [this](ui::Component&, bool& canClose) { FormCloseQuery(canClose); };
    // The hook keeps this window's address, so the destructor has to take it out again.
    SetLanguageMenuHook([this](bool german) {
        Deutsch.SetChecked(german);
        Englisch.SetChecked(!german);
        ui::application().HelpFile = ApplicationHelpFile;
    });
}

TMainForm::~TMainForm() {
    SetLanguageMenuHook(nullptr);
}

// The order matters: the settings file is opened before it is read, and reading it selects the
// library that is then loaded.
void TMainForm::FormCreate() {
    SetWidth(MainWidth);
    OpenProgramIni();
    ReadProgramIni();
    LoadLanguageDll();
}

void TMainForm::OpenProgramIni() {
    Ini = std::make_unique<platform::ini::IniFile>(platform::fs::resolve(GetProgramDir(), CorlaIniName));
}

void TMainForm::CloseProgramIni() {
    // Every write went to the file at once; the object stays for the dialogs until the window goes.
}

void TMainForm::ReadProgramIni() {
    // The installation's language marker, taken for every program of the folder.
    const std::string marked = TakeLanguageMarker(GetProgramDir(), *Ini);
    MGlobalRecord.LanguageLibrary.clear(); // a value other than the two selects no library
    // The installation's marker wins over the stored language; without either it is German.
    ApplyLanguage(marked.empty() ? Ini->ReadString("Parameter", "Language", "German") : marked);
    ui::application().HelpFile = ApplicationHelpFile;
    // Size and name come from the settings with 8 and ARIAL as defaults. The style is not stored,
    // so every start begins with 0.
    Font.Size = static_cast<int>(Ini->ReadInteger("Font", "Fontsize", 8));
    Font.Name = Ini->ReadString("Font", "Fontname", "ARIAL");
    Font.Style = 0;
    FontDialog1.Font = {Font.Name, Font.Size, Font.Style};
}

// With neither of the two libraries selected, nothing is written and the stored language stays;
// that counts as success.
bool TMainForm::WriteProgramIni() {
    if (MGlobalRecord.LanguageLibrary == "Englisch.Dll")
        return Ini->WriteString("Parameter", "Language", "English");
    if (MGlobalRecord.LanguageLibrary == "Deutsch.Dll")
        return Ini->WriteString("Parameter", "Language", "German");
    return true;
}

void TMainForm::LoadLanguageDll() {
    ::LoadLanguageDll(); // shows the fixed box when the library cannot be loaded
    // RunCorla looks at the terminated state right after creating this form and then stops.
    if (!LanguageTextFunction()) ui::application().Terminate();
}

// The library has to be selected and loaded before the forms are translated, since the texts come
// from it.
void TMainForm::setLanguage(const char* value) {
    ApplyLanguage(value);
    LoadLanguageDll();
    TranslateAllForms();
}

void TMainForm::SetLanguageGerman() {
    setLanguage("German");
}
void TMainForm::SetLanguageEnglish() {
    setLanguage("English");
}

// Only unsaved edits can hold the window open; a settings file that cannot be written is reported,
// and the window still closes.
void TMainForm::FormCloseQuery(bool& canClose) {
    if (!keepEdits()) {
        canClose = false;
        return;
    }
    if (!WriteProgramIni()) ShowIniWriteError(*Ini);
    CloseProgramIni();
}

// Compares contents and keeps no changed flag, so an edit that is typed and then undone does not
// count.
bool TMainForm::Edited() const {
    return Memo.Lines() != savedLines_;
}

bool TMainForm::keepEdits() {
    if (!Edited()) return true;
    // 6 is Yes and 7 is No, as Windows numbers its message box answers. After Yes the result is
    // that of save, so cancelling the save dialog also keeps the text.
    switch (ShowQuestionWithCancel(MsgNo(6170))) {
    case 6:
        return save();
    case 7:
        return true;
    default:
        return false;
    }
}

void TMainForm::LadenClick() {
    // Asked before the file dialog, so the old text is settled before a new file is chosen.
    if (!keepEdits()) return;
    if (!OpenDialog1.Execute()) return;
    // A file that is gone is passed over silently; one of a kind that cannot be read (a FIFO would hold the
    // window up until something writes into it) or that cannot be read is named, and the memo stays.
    const auto file = platform::fs::openUserFile(OpenDialog1.FileName, platform::fs::Want::File);
    auto text = file.readAll();
    if (!text) {
        // A file that did open but gave no text failed while reading; otherwise the refusal from
        // opening is the reason shown.
        if (file.refusal() != platform::fs::Refusal::Missing)
            ShowFileNotOpened(OpenDialog1.FileName, file ? platform::fs::Refusal::Failed : file.refusal());
        return;
    }
    // The memo holds UTF-8; a Windows-1252 file is shown converted and saved back in its code page.
    fileIsCp1252_ = !platform::bytes::isValidUtf8(*text);
    // Pure ASCII is valid UTF-8 and needs no conversion. A lone byte FC, the "ü" of Windows-1252,
    // is not valid, so such a file is converted.
    if (fileIsCp1252_) text = platform::bytes::cp1252ToUtf8(*text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at line feeds and drops a carriage return before them: "a\r\nb" gives "a" and "b".
    // Blank lines are kept, but a line feed at the very end adds no empty line, because start then
    // equals the size.
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // Copied before the lines are moved into the memo, so that the text counts as unedited from
    // here on.
    savedLines_ = lines;
    Memo.SetLines(std::move(lines));
    SetCaption(std::string(CorlaCaption) + "   " + OpenDialog1.FileName);
}

void TMainForm::SichernClick() {
    save();
}

bool TMainForm::save() {
    // The open dialog's file name serves as the name of the current file, so the save dialog
    // proposes it.
    SaveDialog1.FileName = OpenDialog1.FileName;
    // The dialog itself asks before it replaces a file.
    if (!SaveDialog1.Execute()) return false;
    std::string text;
    // Every line, the last included, ends in CR LF, whatever line ends the loaded file had.
    for (const auto& line : Memo.Lines())
        text += line + "\r\n";
    bool lossy = false;
    if (fileIsCp1252_) {
        // A character the file's code page cannot hold is saved as "?": only when the user says so, and
        // the window then shows what the file holds.
        std::string encoded = platform::bytes::utf8ToCp1252(text);
        // Converting there and back shows a loss: "Ω" becomes "?" and comes back as "?", so the
        // texts differ.
        lossy = platform::bytes::cp1252ToUtf8(encoded) != text;
        // Any answer but Yes (6) leaves before the file, the memo and the saved lines are touched.
        if (lossy && ShowMessageById(MsgNo(6014)) != 6) return false;
        text = std::move(encoded);
    }
    // Replaced as a whole, so that a failed write leaves the old file as it was.
    if (!platform::fs::atomicReplace(SaveDialog1.FileName, text)) {
        ShowMessageById(MsgNo(5302));
        return false;
    }
    if (lossy) {
        std::vector<std::string> shown;
        for (const auto& line : Memo.Lines())
            shown.push_back(platform::bytes::cp1252ToUtf8(platform::bytes::utf8ToCp1252(line)));
        Memo.SetLines(std::move(shown));
    }
    // Taken after the memo may have been replaced, so Edited is false even when characters were
    // lost.
    savedLines_ = Memo.Lines();
    SetCaption(std::string(CorlaCaption) + "   " + SaveDialog1.FileName);
    // The file just written becomes the current one, and the next save proposes its name.
    OpenDialog1.FileName = SaveDialog1.FileName;
    return true;
}

bool TMainForm::buildLabels() {
    // The reader's language follows the menu's check mark, which the language hook keeps in step.
    SCnf.German = Deutsch.Checked();
    try {
        // The labels of the text as the window shows it, edits included.
        return BuildLabelTableFromText(DataModule1->Table1, platform::process::CurrentDirectory(),
                                       Memo.Text(), CurrentLabelOptions, SCnf) == 1;
    } catch (const LabelRunError&) {
        // Both known failures end the run with their own message; other exceptions pass through to
        // the caller.
        ShowMessageById(MsgNo(5971));
    } catch (const CnfError&) {
        ShowMessageById(MsgNo(5970));
    }
    return false;
}

void TMainForm::DruckenClick() {
    OptionForm->TakeOptions();
    ReportEtikett1->ApplyLabelFont(Font);
    // Asked before the table is built, so a cancelled print leaves the label table of the last run
    // alone.
    if (!PrintDialog1.Execute()) return;
    if (!buildLabels()) return;
    // The report runs only after buildLabels has filled the table it reads.
    platform::report::output().print(ReportEtikett1->Run(), PrintDialog1.Request);
}

// The same run as printing, without the printer dialog.
void TMainForm::SeitenansichtClick() {
    OptionForm->TakeOptions();
    ReportEtikett1->ApplyLabelFont(Font);
    if (!buildLabels()) return;
    platform::report::output().preview(ReportEtikett1->Run());
}

void TMainForm::SchriftartClick() {
    // The dialog opens on the font in force, not on a choice from an earlier, cancelled call.
    FontDialog1.Font = {Font.Name, Font.Size, Font.Style};
    if (!FontDialog1.Execute()) return;
    Font = {FontDialog1.Font.name, FontDialog1.Font.size, FontDialog1.Font.style};
    // Both values go to the file in one commit. The chosen style is not written and holds until
    // the program ends.
    platform::ini::IniFile::Batch batch(*Ini);
    batch.WriteInteger("Font", "Fontsize", Font.Size);
    batch.WriteString("Font", "Fontname", Font.Name);
    if (!batch.Commit()) ShowIniWriteError(*Ini);
}

void TMainForm::OptionenClick() {
    OptionForm->ShowModal();
}

void TMainForm::DeutschClick() {
    SetLanguageGerman();
}
void TMainForm::EnglischClick() {
    SetLanguageEnglish();
}

void TMainForm::HilfethemenClick() {
    ui::application().HelpContext(1);
}

void TMainForm::UeberClick() {
    // The info window is created after this one, so the pointer may still be null.
    if (StartForm) StartForm->ShowModal();
}

void TMainForm::BeendenClick() {
    Close();
}

// The program folder and help files are set before the main window is created, because its
// constructor and FormCreate use them.
bool RunCorla(const std::string& programFolder) {
    auto& app = ui::application();
    app.Title = CorlaCaption;
    InstallApplicationExceptionHandler();
    SetProgramDir(programFolder);
    SetLanguageHelpFiles("\\Help\\Corla_d.HLP", "\\Help\\Corla_e.HLP");
    MainForm = &app.CreateForm<TMainForm>();
    if (app.Terminated()) return false; // no language library: the box was shown
    dataModule = std::make_unique<TDataModule1>();
    DataModule1 = dataModule.get();
    // Needs the data module's table, so the data module is created just before.
    report = std::make_unique<TReportEtikett1>(DataModule1->Table1);
    ReportEtikett1 = report.get();
    StartForm = &app.CreateForm<TStartForm>(
        CorlaVersionText, (std::filesystem::path(programFolder) / "icon" / "start.xpm").string());
    // F7 shows the hidden information label instead of closing the info window.
    auto& info = StartForm->add<ui::Label>("InfoLabel");
    info.SetBounds(8, 172, 344, 20);
    info.SetCaption(std::string(CorlaVersionText) + "  " + programFolder);
    info.SetVisible(false);
    // VK_F1 + 6 is F7; any other key closes the window. The label belongs to the same form as the
    // handler, so the captured reference lives long enough.
    StartForm->OnKeyDown = [&info](ui::Component& sender, std::uint16_t& key, unsigned) {
        if (key == ui::VK_F1 + 6)
            info.SetVisible(true);
        else
            static_cast<ui::Form&>(sender).Close();
    };
    // Works on the main window's settings object, which therefore has to exist already and stay
    // while this dialog does.
    OptionForm = &app.CreateForm<TOptionForm>(*MainForm->Ini);
    // Comes after the last form is created, so that all of them get the loaded language.
    TranslateAllForms();
    MainForm->Show();
    StartForm->Show();
    return true;
}

void DestroyCorla() {
    // The forms go first, while the report and the data module they may use still exist.
    ui::application().DestroyForms();
    MainForm = nullptr;
    OptionForm = nullptr;
    StartForm = nullptr;
    ReportEtikett1 = nullptr;
    // The report is released before the table it was built on is closed and freed.
    report.reset();
    // There is no data module when RunCorla stopped early for want of a language library, so this
    // can be called then too.
    if (dataModule) dataModule->Table1.close();
    DataModule1 = nullptr;
    dataModule.reset();
    SetLanguageMenuHook(nullptr);
}
