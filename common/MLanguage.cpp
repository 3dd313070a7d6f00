/*
 * Keeps the current language and everything that depends on it: the library, the help file, the
 * menu tick and the captions of the forms. A switch runs in a fixed order: set the names, load the
 * library they point to, then run the registered caption setters. At start-up ApplyLanguage does
 * only the first step, so LoadLanguageDll must follow it. The state is held in unguarded globals.
 */
#include "common/MLanguage.h"

#include "common/MPath.h"
#include "platform/clock/datelanguage.h"
#include "platform/fs/fs.h"
#include "platform/ui/MessageBoxService.h"

#include <map>

platform::dynlib::Library LanguageLibraryHandle;
std::string ApplicationHelpFile;

namespace {
LanguageTextFn languageText = nullptr;
// Keyed by rising ids, so the setters run in the order of their registration.
std::map<int, std::function<void()>> captionSetters;
int nextSetterId = 1;
std::function<void(bool)> languageMenuTick;
std::string languageFolder = "Language";

struct LanguageValues {
    const char* value;
    const char* library;
    const char* gsdDir;
    const char* helpFile;
};
constexpr LanguageValues kGerman{"German", "Deutsch.Dll", "\\GSD\\Deutsch", "\\Help\\topaxa_d.HLP"};
constexpr LanguageValues kEnglish{"English", "Englisch.Dll", "\\GSD\\Englisch", "\\Help\\topaxa_e.HLP"};

std::string germanHelp = kGerman.helpFile, englishHelp = kEnglish.helpFile;

// `v` must be kGerman or kEnglish itself, not a copy, because the address decides the help file
// and the tick. ProgramDir must be set before, as the help path is built from it.
void apply(const LanguageValues& v) {
    MGlobalRecord.LanguageLibrary = v.library;
    MGlobalRecord.GsdDir = v.gsdDir;
    const std::string& help = &v == &kGerman ? germanHelp : englishHelp;
    ApplicationHelpFile = MGlobalRecord.ProgramDir + "/" + platform::fs::fromWindowsRelative(help).string();
    if (languageMenuTick) languageMenuTick(&v == &kGerman);
}

void switchTo(const LanguageValues& v) {
    apply(v);
    LoadLanguageDll();
    TranslateAllForms();
}
} // namespace

void SetLanguageFolder(const std::string& folder) {
    languageFolder = folder;
}

// Takes effect at the next apply, so a program sets its own files before it applies the language.
void SetLanguageHelpFiles(const std::string& german, const std::string& english) {
    germanHelp = german;
    englishHelp = english;
}

LanguageTextFn LanguageTextFunction() {
    return languageText;
}

void UnloadLanguageDll() {
    // The pointer leads into the library's code, so it is cleared before the library goes.
    languageText = nullptr;
    LanguageLibraryHandle.unload();
}

void LoadLanguageDll() {
    UnloadLanguageDll();
    if (!MGlobalRecord.LanguageLibrary.empty()) {
        auto folder = languageFolder.empty()
                          ? std::filesystem::path(MGlobalRecord.ProgramDir)
                          : platform::fs::resolvePath(MGlobalRecord.ProgramDir, languageFolder);
        LanguageLibraryHandle = platform::dynlib::Library::load(folder, MGlobalRecord.LanguageLibrary);
        languageText = LanguageLibraryHandle.bind<LanguageTextFn>("LanguageText");
        if (!languageText)
            LanguageLibraryHandle.unload(); // a library without the lookup is no language library
    }
    // The platform's own dialogs (box buttons, file dialog) speak the language of the library.
    platform::ui::setDialogLanguage(MGlobalRecord.LanguageLibrary == kGerman.library ? "de" : "en");
    // Dates and times the program writes (a station's or CPU's creation date) in the language's form.
    platform::clock::setDateLanguage(platform::ui::dialogLanguage());
    // Reached with an empty library name too. The text is fixed and in both languages, since no
    // catalogue is there to supply it.
    if (!languageText) {
        platform::ui::BoxRequest r;
        r.kind = platform::ui::BoxKind::Warning;
        r.text = "Sprach-DLL nicht gefunden / Language-DLL not found";
        r.caption = "Hinweis";
        platform::ui::messageBoxes().show(r);
    }
}

// The comparison is exact: "german" matches neither value, and the current settings stay as they
// are.
bool ApplyLanguage(const std::string& language) {
    if (language == kGerman.value)
        apply(kGerman);
    else if (language == kEnglish.value)
        apply(kEnglish);
    else
        return false;
    return true;
}

void SetGerman() {
    switchTo(kGerman);
}
void SetEnglish() {
    switchTo(kEnglish);
}

int RegisterCaptionSetter(std::function<void()> setter) {
    int id = nextSetterId++;
    captionSetters[id] = std::move(setter);
    return id;
}

void UnregisterCaptionSetter(int id) {
    captionSetters.erase(id);
}

void TranslateAllForms() {
    // A setter must not unregister itself while it runs, since that would erase the map entry the
    // loop stands on.
    for (auto& [id, setter] : captionSetters)
        setter();
}

// The hook is not called here; it first hears of the language at the next apply.
void SetLanguageMenuHook(std::function<void(bool)> tick) {
    languageMenuTick = std::move(tick);
}
