/*
 * Runs the application object: its forms, default services, calls posted across threads, and the
 * error handling that keeps its loops going. Until other services are installed, the built-in ones
 * answer as if the user cancelled, while the scripted ones take queued answers from the front.
 * Posted calls wait under postedMutex_ until RunPostedCalls passes them through Dispatch, which
 * sends exceptions to HandleException. The dialog components at the end build a request, hand it
 * to the service held by application(), and take over the answer only when there is one.
 */
#include "platform/ui/Application.h"

#include "platform/fs/fs.h"
#include "platform/ui/MessageBoxService.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace platform::ui {

namespace {
// Without a renderer nobody can answer: dialogs are cancelled, modal forms end at once, help is not shown.
class NoFileDialogs : public FileDialogService {
protected:
    std::optional<std::string> choose(const FileDialogRequest&) override { return std::nullopt; }
};
class NoModal : public ModalService {
public:
    // Nothing is shown, but a result is still set, so the run ends with mrCancel rather than
    // mrNone.
    void run(Form& form) override { form.SetModalResult(mrCancel); }
};
class NoHelp : public HelpService {
public:
    void showContext(const std::string&, int) override {}
};
class NoPrintDialog : public PrintDialogService {
public:
    std::optional<PrintRequest> run(const PrintRequest&) override { return std::nullopt; }
};
class NoFontDialog : public FontDialogService {
public:
    std::optional<FontRequest> run(const FontRequest&) override { return std::nullopt; }
};
} // namespace

// Names the file without its folder: "/data/list.txt" is asked about as "list.txt". A dialog
// language other than "de" gets the English text.
std::string ReplaceFileQuestion(const std::string& file) {
    const std::string name = std::filesystem::path(file).filename().string();
    if (dialogLanguage() == "de") return "Die Datei " + name + " existiert bereits. Soll sie ersetzt werden?";
    return "The file " + name + " exists already. Replace it?";
}

std::string FileDialogTitle(const FileDialogRequest& request) {
    if (!request.title.empty()) return request.title;
    const bool german = dialogLanguage() == "de";
    if (request.save) return german ? "Speichern unter" : "Save As";
    return german ? "Öffnen" : "Open";
}

std::optional<std::string> FileDialogService::run(const FileDialogRequest& request) {
    // The loop changes this copy only, so the question's caption still comes from the caller's
    // request.
    FileDialogRequest shown = request;
    for (;;) {
        auto chosen = choose(shown);
        // A cancel in a later round, after a No, also ends here. An open dialog returns its first
        // choice without a look at the disk.
        if (!chosen || !shown.save) return chosen;
        std::error_code ec;
        if (!std::filesystem::exists(*chosen, ec)) return chosen;
        BoxRequest question;
        question.kind = BoxKind::Warning;
        question.buttons = BoxButtons::YesNo;
        question.text = ReplaceFileQuestion(*chosen);
        question.caption = FileDialogTitle(request);
        if (messageBoxes().show(question) == IdYes) return chosen;
        // Back to the dialog, in the folder and on the name of the file that stays.
        shown.initialDir = std::filesystem::path(*chosen).parent_path().string();
        // After a No on "/tmp/a.txt" the next showing has the folder "/tmp" and the full path as
        // its file name.
        shown.fileName = *chosen;
    }
}

// One save run may take several answers: when the first names an existing file and the question
// gets a No, choose is called again. Each showing is recorded, even one that ends in a cancel.
std::optional<std::string> ScriptedFileDialogs::choose(const FileDialogRequest& request) {
    asked.push_back(request);
    if (answers_.empty()) return std::nullopt;
    auto a = answers_.front();
    answers_.pop_front();
    return a;
}

void ScriptedModal::run(Form& form) {
    shown.push_back(form.Name());
    if (steps_.empty()) {
        form.SetModalResult(mrCancel);
        return;
    }
    // The script leaves the queue before it runs, because it may open another modal form, which
    // comes back into this method and must find the next script.
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step(form);
    // A script that sets no result counts as a cancel; a result it did set is kept.
    if (form.ModalResultValue() == mrNone) form.SetModalResult(mrCancel);
}

std::optional<PrintRequest> ScriptedPrintDialog::run(const PrintRequest&) {
    if (answers_.empty()) return std::nullopt;
    auto a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<FontRequest> ScriptedFontDialog::run(const FontRequest& request) {
    asked.push_back(request);
    if (answers_.empty()) return std::nullopt;
    auto a = answers_.front();
    answers_.pop_front();
    return a;
}

// clock_ must be declared before timers_ in the class: members are initialised in declaration
// order, and Timers is built on *clock_.
Application::Application()
    : clock_(&platform::clock::systemClock()), timers_(std::make_unique<platform::clock::Timers>(*clock_)),
      fileDialogs_(std::make_unique<NoFileDialogs>()), modal_(std::make_unique<NoModal>()),
      help_(std::make_unique<NoHelp>()), print_(std::make_unique<NoPrintDialog>()),
      font_(std::make_unique<NoFontDialog>()) {}

void Application::PostCall(std::function<void()> call) {
    std::function<void()> hook;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(call));
        // The hook is copied under the lock and called after it is released; a hook that posts a
        // call itself would otherwise lock the same mutex twice. The call is queued first, so a
        // loop woken by the hook finds it.
        hook = postedHook_;
    }
    if (hook) hook();
}

void Application::SetPostedCallHook(std::function<void()> hook) {
    std::lock_guard lock(postedMutex_);
    postedHook_ = std::move(hook);
}

int Application::RunPostedCalls() {
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(postedMutex_);
        // Takes the whole batch at once and frees the lock, so running calls can post more. With
        // three calls queued, one of which posts a fourth, this round returns 3 and the fourth
        // waits.
        calls.swap(posted_);
    }
    for (auto& call : calls)
        Dispatch(call);
    return static_cast<int>(calls.size());
}

// When two forms share a name, the one created first is found.
Form* Application::FindForm(std::string_view name) const {
    for (auto& f : forms_)
        if (platform::fs::iequals(f->Name(), name)) return f.get();
    return nullptr;
}

// The forms stay alive and in forms_ here, unlike in DestroyForms.
void Application::ReleaseLibraries() {
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        (*it)->ReleaseLibraries();
}

void Application::DestroyForms() {
    // The hook must run while the forms are still whole; with no forms left it is not called.
    if (FormsDestroyingHook && !forms_.empty()) FormsDestroyingHook();
    // Cleared before the first form goes, so that a form's destructor asking for MainForm() gets
    // nullptr and not a dying object.
    mainForm_ = nullptr;
    while (!forms_.empty())
        forms_.pop_back();
    terminated_ = false;
}

// Only the address of the clock is kept, so it must outlive its use here.
void Application::setClock(platform::clock::Clock& c) {
    // Timers of existing forms keep their ids only on the old clock; callers set the clock before forms.
    clock_ = &c;
    timers_ = std::make_unique<platform::clock::Timers>(c);
}

void Application::HelpContext(int context) {
    help_->showContext(HelpFile, context);
}

namespace {
// The text of an error, as far as it has one.
std::string errorText(std::exception_ptr error) {
    try {
        // Rethrowing gives access to the exception's type. A null pointer, or something not
        // derived from std::exception, ends in the fixed text below.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}
} // namespace

void Application::HandleException(std::exception_ptr error) noexcept {
    try {
        if (OnException)
            OnException(error);
        else
            ShowException(error);
    } catch (...) {
        // The handler itself failed: the loop still goes on, with a line saying so.
        std::cerr << (Title.empty() ? "program" : Title) << ": error handler failed on \"" << errorText(error)
                  << "\": " << errorText(std::current_exception()) << '\n';
    }
}

void Application::ShowException(std::exception_ptr error) noexcept {
    // The line on standard error comes before the box, so the text is out even when the box fails.
    const std::string text = errorText(error);
    std::cerr << (Title.empty() ? "program" : Title) << ": error in an event handler: " << text << '\n';
    try {
        messageBoxes().show({BoxKind::Error, BoxButtons::Ok, text, Title});
    } catch (...) {
        std::cerr << (Title.empty() ? "program" : Title) << ": the error box could not be shown\n";
    }
}

Application& application() {
    // Never destroyed (see Application.h). The handler registered with it runs at exit, after those of
    // everything made later; the libraries' own state lasts until they are unloaded, after every handler.
    static Application* app = [] {
        auto* made = new Application;
        // atexit takes a plain function without captures, so the handler reaches the object
        // through application(), which is set by then.
        std::atexit([] { application().ReleaseLibraries(); });
        return made;
    }();
    return *app;
}

bool OpenDialog::Execute() {
    // The values follow the field order of FileDialogRequest. save_ is what makes the service ask
    // before a replace.
    FileDialogRequest r{save_, Title, Filter, DefaultExt, InitialDir, FileName};
    auto chosen = application().fileDialogs().run(r);
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

bool PrintDialog::Execute() {
    PrintRequest asked = Request;
    // The count is held twice: Copies wins on the way in, and both take the answer. With Copies 3
    // and a confirmed 2, both end at 2; a cancel leaves both alone.
    asked.copies = Copies;
    auto r = application().printDialog().run(asked);
    if (!r) return false;
    Request = *r;
    Copies = r->copies;
    return true;
}

bool FontDialog::Execute() {
    auto r = application().fontDialog().run(Font);
    if (!r) return false;
    Font = *r;
    return true;
}

} // namespace platform::ui
