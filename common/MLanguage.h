// The language library: loaded from the folder "Language" below the program folder, swapped at run time,
// and the caption setters of every form run again after a swap.
#pragma once

#include "language/include/LanguageLibrary.h"
#include "platform/dynlib/dynlib.h"

#include <functional>
#include <string>

// The loaded language library, or an empty one.
extern platform::dynlib::Library LanguageLibraryHandle;
// The help file of the application (set with the language).
extern std::string ApplicationHelpFile;

// The library's text lookup, or nullptr without a library.
LanguageTextFn LanguageTextFunction();

// Loads the library that MGlobalRecord.LanguageLibrary names; when that fails, a plain box says
// "Sprach-DLL nicht gefunden / Language-DLL not found" under "Hinweis" and the program goes on without.
void LoadLanguageDll();
// Releases the language library; every lookup then yields "Int. Err. Message not found!".
void UnloadLanguageDll();

// Sets LanguageLibrary, GsdDir and the help file for "German" or "English" (any other value sets
// nothing); returns whether the value was one of the two. Does not load the library.
bool ApplyLanguage(const std::string& language);

// The folder below the program folder that holds the language libraries: "Language", or for a program
// with an overlay catalogue of its own "Language/<program>" (its libraries hold the shared texts with the
// program's texts over them); "" is the program folder itself. Takes effect at the next LoadLanguageDll.
void SetLanguageFolder(const std::string& folder);

// The help files of the two languages, as Windows folder texts below the program folder (the
// configurator's "\Help\topaxa_d.HLP" and "\Help\topaxa_e.HLP" unless a program sets its own).
void SetLanguageHelpFiles(const std::string& german, const std::string& english);
// The language switch of the main window's menu: sets the language, loads its library and translates
// every form.
void SetGerman();
void SetEnglish();

// Every form registers its caption setter once when it is created; TranslateAllForms runs them all.
// The main window registers the tick of its two language menu items the same way.
int RegisterCaptionSetter(std::function<void()> setter);
void UnregisterCaptionSetter(int id);
void TranslateAllForms();
// A form's registration of its caption setter for the form's lifetime (declare it after the controls).
class CaptionSetterRegistration {
public:
    explicit CaptionSetterRegistration(std::function<void()> setter)
        : id_(RegisterCaptionSetter(std::move(setter))) {}
    ~CaptionSetterRegistration() { UnregisterCaptionSetter(id_); }
    CaptionSetterRegistration(const CaptionSetterRegistration&) = delete;
    CaptionSetterRegistration& operator=(const CaptionSetterRegistration&) = delete;

private:
    int id_;
};
void SetLanguageMenuHook(std::function<void(bool german)> tick);
